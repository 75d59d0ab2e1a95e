#pragma once

// The one answerer of real modal dialogs for the tests: it polls the active modal window from
// inside that window's own event loop, notes what it showed, and answers it as a user would.

#include "db/connection.h"
#include "support/file_dialog_answer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

namespace rztest
{

// While it lives, answers each modal window that opens, once:
// - a file dialog with the next of `files` (none left, or an empty entry: cancelled);
// - while `captions` holds entries, any window by clicking the button with the next caption
//   (closed when it has none);
// - with `otherDialogs` Accept, every other dialog by accepting it;
// - else a question box (buttons "Yes" and "No") with the next of `answers` ("Yes" when none
//   left), and any other dialog with its first visible button.
// A window that `leave` names is the test's own. What each window showed is noted in `seen`,
// with the transactions open on `connection` (when given) while it waited.
class ModalAnswers : public QObject
{
public:
    enum class Other { FirstButton, Accept };
    struct Seen {
        QString text;       // labels and table cells, joined with '|'
        QStringList labels; // the labels alone
        QString details;    // the text of a details box
        int openTransactions = 0;
    };

    explicit ModalAnswers(db::Connection* connection = nullptr) : m_a(connection)
    {
        m_clock.start();
        connect(&m_timer, &QTimer::timeout, this, &ModalAnswers::check);
        m_timer.start(10);
    }
    explicit ModalAnswers(db::Connection& connection) : ModalAnswers(&connection) {}

    QStringList answers;
    QStringList captions;
    QStringList files;
    Other otherDialogs = Other::FirstButton;
    // A dialog accepted before its loop began stays open; it is accepted again after half a
    // second (Other::Accept and file dialogs only).
    bool answerAgain = false;
    QWidget* leave = nullptr;
    // Runs while a dialog is open, before it is answered.
    std::function<void()> whileOpen;
    // Runs after a window is noted.
    std::function<void(const Seen&)> noted;
    // Called once `captions` ran out (after the last was used).
    std::function<void()> captionsDone;
    QList<Seen> seen;
    int fileDialogs = 0;

    // The texts of the windows seen, one string each.
    QStringList texts() const
    {
        QStringList out;
        for (const Seen& s : seen)
            out << s.text;
        return out;
    }
    // The labels of the windows seen, one string each.
    QStringList messages() const
    {
        QStringList out;
        for (const Seen& s : seen)
            out << s.labels.join(u'|');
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
    void note(QWidget* w)
    {
        Seen s;
        QStringList parts;
        for (QLabel* l : w->findChildren<QLabel*>())
            if (!l->text().isEmpty()) s.labels << l->text();
        parts = s.labels;
        for (QTableWidget* t : w->findChildren<QTableWidget*>())
            for (int r = 0; r < t->rowCount(); ++r)
                for (int c = 0; c < t->columnCount(); ++c)
                    if (t->item(r, c)) parts << t->item(r, c)->text();
        s.text = parts.join(u'|');
        if (auto* memo = w->findChild<QPlainTextEdit*>()) s.details = memo->toPlainText();
        s.openTransactions = m_a ? m_a->transactionDepth() : 0;
        seen << s;
        if (noted) noted(s);
    }

    void check()
    {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || w == leave) return;
        const QVariant at = w->property("rzAnsweredAt");
        const qint64 now = m_clock.elapsed();
        if (at.isValid()) {
            if (!w->property("rzAnswerAgain").toBool() || now - at.toLongLong() < 500) return;
            w->setProperty("rzAnsweredAt", now);
            if (auto* fd = qobject_cast<QFileDialog*>(w)) {
                const QString file = fd->property("rzFile").toString();
                file.isEmpty() ? fd->reject() : answerFileDialog(fd, file);
            } else if (auto* dialog = qobject_cast<QDialog*>(w)) {
                dialog->accept();
            }
            return;
        }
        if (auto* fd = qobject_cast<QFileDialog*>(w)) {
            w->setProperty("rzAnsweredAt", now);
            w->setProperty("rzAnswerAgain", true);
            ++fileDialogs;
            const QString file = files.isEmpty() ? QString() : files.takeFirst();
            fd->setProperty("rzFile", file);
            file.isEmpty() ? fd->reject() : answerFileDialog(fd, file);
            return;
        }
        if (!captions.isEmpty()) {
            w->setProperty("rzAnsweredAt", now);
            note(w);
            const QString caption = captions.takeFirst();
            QAbstractButton* button = nullptr;
            for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
                if (b->text() == caption) {
                    button = b;
                    break;
                }
            button ? button->click() : (void)w->close();
            if (captions.isEmpty() && captionsDone) captionsDone();
            return;
        }
        auto* dialog = qobject_cast<QDialog*>(w);
        if (!dialog || !dialog->isVisible()) return;
        w->setProperty("rzAnsweredAt", now);
        note(dialog);
        if (whileOpen) whileOpen();
        if (otherDialogs == Other::Accept) {
            dialog->setProperty("rzAnswerAgain", answerAgain);
            dialog->accept();
            return;
        }
        QPushButton* yes = dialog->findChild<QPushButton*>(QStringLiteral("Yes"));
        QPushButton* no = dialog->findChild<QPushButton*>(QStringLiteral("No"));
        if (yes && no) {
            const QString answer = answers.isEmpty() ? QStringLiteral("Yes") : answers.takeFirst();
            QTest::mouseClick(answer == QLatin1String("No") ? no : yes, Qt::LeftButton);
            return;
        }
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->isVisible() && b->objectName() != QLatin1String("showdetail")) {
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
        dialog->accept();
    }

    db::Connection* m_a = nullptr;
    QTimer m_timer;
    QElapsedTimer m_clock;
};

// Answers the modal windows that open one after the other by clicking the button with each
// caption in turn (closing one that has none); the labels of each are added to the list
// returned. It gives up five seconds after the last window it answered.
inline std::shared_ptr<QStringList> answerInOrder(QStringList captions,
                                                  std::shared_ptr<QStringList> seen = {})
{
    if (!seen) seen = std::make_shared<QStringList>();
    if (captions.isEmpty()) return seen;
    auto* answers = new ModalAnswers;
    answers->captions = captions;
    auto* idle = new QTimer(answers);
    idle->setSingleShot(true);
    QObject::connect(idle, &QTimer::timeout, answers, &QObject::deleteLater);
    idle->start(5000);
    answers->noted = [seen, idle](const ModalAnswers::Seen& s) {
        *seen << s.labels.join(u'|');
        idle->start(5000);
    };
    answers->captionsDone = [answers] { answers->deleteLater(); };
    return seen;
}

// Runs `act` once on the first modal window of type T that opens.
template <class T> void onModal(std::function<void(T*)> act)
{
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        auto* w = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!w) return;
        timer->stop();
        timer->deleteLater();
        act(w);
    });
    timer->start(30);
}

// Answers the next modal windows in turn, each with its own step: a step that returns false
// leaves the window to the next tick (it was not the one it waits for).
using ModalStep = std::function<bool(QWidget*)>;
inline void answerModals(QList<ModalStep> steps, int everyMs = 30)
{
    auto shared = std::make_shared<QList<ModalStep>>(std::move(steps));
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [timer, shared] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || shared->isEmpty()) return;
        if (shared->first()(modal)) shared->removeFirst();
        if (shared->isEmpty()) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(everyMs);
}

} // namespace rztest
