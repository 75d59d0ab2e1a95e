#pragma once

// Answers the real modal dialogs of the report windows from inside their own event loops.

#include "db/connection.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

namespace rztest
{

class ReportModals : public QObject
{
public:
    // What to do with the next dialog: click the button of this name, or run the action.
    struct Step {
        QString button;
        std::function<void(QDialog*)> action;
    };

    explicit ReportModals(db::Connection& a) : m_a(a)
    {
        connect(&m_timer, &QTimer::timeout, this, &ReportModals::check);
        m_timer.start(10);
    }

    QList<Step> steps;
    QStringList texts;
    int maxOpenTransactions = 0;

private:
    void check()
    {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || dialog->property("rzSeen").toBool()) return;
        // A wait panel closes by itself; answering it would take the step of the next dialog.
        if (dialog->objectName() == QLatin1String("pnlWait")) return;
        dialog->setProperty("rzSeen", true);
        QStringList parts;
        for (QLabel* l : dialog->findChildren<QLabel*>())
            if (!l->text().isEmpty()) parts << l->text();
        texts << parts.join(u'|');
        maxOpenTransactions = qMax(maxOpenTransactions, m_a.transactionDepth());
        const Step step = steps.isEmpty() ? Step{QStringLiteral("OK"), {}} : steps.takeFirst();
        QPointer<QDialog> guard(dialog);
        // Answered from a later event, so that a dialog the answer opens is seen too.
        QTimer::singleShot(0, dialog, [guard, step] {
            if (!guard) return;
            if (step.action) {
                step.action(guard);
            } else if (auto* b = guard->findChild<QPushButton*>(step.button)) {
                QTest::mouseClick(b, Qt::LeftButton);
            } else {
                guard->accept();
            }
        });
        QTimer::singleShot(5000, [guard] {
            if (guard && guard->isVisible()) guard->reject();
        });
    }

    db::Connection& m_a;
    QTimer m_timer;
};

} // namespace rztest
