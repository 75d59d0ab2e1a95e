#pragma once

// Stand-ins for forms that the main window opens, to watch how it opens them.

#include "core/data_set.h"

#include <QAction>
#include <QDialog>
#include <QTimer>
#include <QWidget>

namespace rztest
{

class FakeListForm : public QWidget
{
    Q_OBJECT
public:
    explicit FakeListForm(QWidget* parent = nullptr) : QWidget(parent) { ++created; }
    static inline int created = 0;
    int reused = 0;
};

// Derives from the list above, as one list form of the original derives from another.
class FakeDerivedListForm : public FakeListForm
{
    Q_OBJECT
public:
    using FakeListForm::FakeListForm;
};

// A rule editor with a data set and an action of its own.
class FakeRuleForm : public QWidget
{
    Q_OBJECT
public:
    FakeRuleForm(db::Connection& a, QWidget* parent = nullptr)
        : QWidget(parent), rows(new DataSet(a, this)),
          save(new QAction(QStringLiteral("ثبت"), this))
    {
        rows->setTable(QStringLiteral("al_logs"));
        rows->open();
    }
    DataSet* rows;
    QAction* save;
};

// A modal form that closes as soon as it shows.
class FakeDialog : public QDialog
{
    Q_OBJECT
public:
    explicit FakeDialog(QWidget* parent = nullptr) : QDialog(parent) { ++created; }
    static inline int created = 0;

protected:
    void showEvent(QShowEvent* e) override
    {
        QDialog::showEvent(e);
        QTimer::singleShot(0, this, &QDialog::accept);
    }
};

} // namespace rztest
