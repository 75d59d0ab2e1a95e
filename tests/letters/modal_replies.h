#pragma once

#include "db/connection.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <functional>

namespace rztest
{

// Answers the real modal dialogs that open while it lives, from inside their own event loop:
// a question box with the next of `answers` ("Yes" or "No"; Yes when none is left), any other
// dialog with its first button. Notes what each dialog showed and how many transactions were
// open on the connection while it waited.
class ModalReplies : public QObject
{
public:
    struct Seen {
        QString text;
        int openTransactions = 0;
    };

    explicit ModalReplies(db::Connection& a) : m_a(a)
    {
        connect(&m_timer, &QTimer::timeout, this, &ModalReplies::check);
        m_timer.start(10);
    }

    QStringList answers;
    // A dialog the test answers itself.
    QWidget* leave = nullptr;
    // Runs while a dialog is open, before it is answered.
    std::function<void()> whileOpen;
    QList<Seen> seen;

    QStringList texts() const
    {
        QStringList out;
        for (const Seen& s : seen)
            out << s.text;
        return out;
    }
    int count(const QString& part) const
    {
        int n = 0;
        for (const Seen& s : seen)
            n += s.text.contains(part) ? 1 : 0;
        return n;
    }
    int maxOpenTransactions() const
    {
        int n = 0;
        for (const Seen& s : seen)
            n = qMax(n, s.openTransactions);
        return n;
    }

private:
    void check()
    {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog == leave || !dialog->isVisible() ||
            dialog->property("rzReplied").toBool())
            return;
        dialog->setProperty("rzReplied", true);
        Seen s;
        QStringList parts;
        for (QLabel* l : dialog->findChildren<QLabel*>())
            if (!l->text().isEmpty()) parts << l->text();
        for (QTableWidget* t : dialog->findChildren<QTableWidget*>())
            for (int r = 0; r < t->rowCount(); ++r)
                for (int c = 0; c < t->columnCount(); ++c)
                    if (t->item(r, c)) parts << t->item(r, c)->text();
        s.text = parts.join(u'|');
        s.openTransactions = m_a.transactionDepth();
        seen << s;
        if (whileOpen) whileOpen();
        QPushButton* yes = dialog->findChild<QPushButton*>(QStringLiteral("Yes"));
        QPushButton* no = dialog->findChild<QPushButton*>(QStringLiteral("No"));
        QPushButton* button = nullptr;
        if (yes && no) {
            const QString answer = answers.isEmpty() ? QStringLiteral("Yes") : answers.takeFirst();
            button = answer == QLatin1String("No") ? no : yes;
        } else {
            const QList<QPushButton*> buttons = dialog->findChildren<QPushButton*>();
            for (QPushButton* b : buttons)
                if (b->isVisible() && b->objectName() != QLatin1String("showdetail")) {
                    button = b;
                    break;
                }
        }
        if (button)
            QTest::mouseClick(button, Qt::LeftButton);
        else
            dialog->accept();
    }

    db::Connection& m_a;
    QTimer m_timer;
};

} // namespace rztest
