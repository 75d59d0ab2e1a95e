#pragma once

// Runs every command of the main window that the session is offered, from its action, as a
// user would one after the other: each child window and each new top window it opens is handed
// to the caller and closed; each modal window is handed over once it is laid out, then answered
// as safely as it allows (a year chosen, the letter filter taken as it stands, "No", "Cancel" or
// "OK", else rejected). A modal window still open five seconds after its answer is noted and
// closed, so one window that does not close cannot stop the walk.

#include "letters/select_sign_form.h"
#include "shell/main_actions.h"
#include "shell/main_commands.h"
#include "shell/main_window.h"
#include "shell/small_forms.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <functional>

namespace rztest
{

struct CommandWalk {
    // Commands not run.
    QSet<QString> leftOut;
    // A modal window, laid out, before it is answered; true when the hook answered it itself.
    std::function<bool(QWidget* modal, const QString& command)> onModal;
    // After the command ran: opens more of what its windows offer.
    std::function<void(shell::Tadmin& w, const QString& command)> afterCommand;
    // Each child window (its QMdiSubWindow) and each new top window, before it is closed.
    std::function<void(QWidget* window, const QString& command)> onWindow;

    // What the walk saw.
    QStringList stuck; // modal windows that did not close when answered
    QStringList
        inTransaction; // modal windows shown while the main connection's transaction was open

    void run(shell::Tadmin& w)
    {
        QString command;
        QPointer<QWidget> answered;
        QElapsedTimer answeredAt;
        QTimer modal;
        QObject::connect(&modal, &QTimer::timeout, [&] {
            // a window kept for the whole run (the letter filter) is met again each time it shows
            for (QWidget* top : QApplication::topLevelWidgets())
                if (!top->isVisible() && top->property("rzWalkSeen").toBool()) {
                    top->setProperty("rzWalkSeen", false);
                    top->setProperty("rzWalkDone", false);
                }
            QWidget* m = QApplication::activeModalWidget();
            if (!m || !m->isVisible()) return;
            if (m->property("rzWalkDone").toBool()) {
                if (m == answered && answeredAt.elapsed() > 5000) {
                    stuck << command + u' ' + QLatin1String(m->metaObject()->className());
                    if (auto* d = qobject_cast<QDialog*>(m))
                        d->reject();
                    else
                        m->close();
                }
                return;
            }
            if (!m->property("rzWalkSeen").toBool()) {
                m->setProperty("rzWalkSeen", true); // met once it has been laid out
                if (w.a.transactionDepth() > 0)
                    inTransaction << command + u' ' + QLatin1String(m->metaObject()->className());
                return;
            }
            m->setProperty("rzWalkDone", true);
            answered = m;
            answeredAt.start();
            if (auto* fd = qobject_cast<QFileDialog*>(m)) {
                fd->reject();
                return;
            }
            if (onModal && onModal(m, command)) return;
            answer(m, w.s.YearId);
        });
        modal.start(15);

        for (const shell::CommandDef& c : shell::mainCommands()) {
            command = QString::fromLatin1(c.name);
            if (!c.form || leftOut.contains(command)) continue;
            QAction* act = w.actions()->action(command);
            if (!act || !act->isVisible() || !act->isEnabled()) continue;
            const QList<QWidget*> before = QApplication::topLevelWidgets();
            act->trigger();
            QTest::qWait(30);
            QApplication::setActiveWindow(&w);
            if (afterCommand) afterCommand(w, command);
            for (QMdiSubWindow* sub : w.mdiArea()->subWindowList()) {
                if (sub->widget() && onWindow) onWindow(sub, command);
                sub->close();
            }
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (top == &w || !top->isVisible() || before.contains(top) ||
                    top->windowType() == Qt::Popup || top->windowType() == Qt::ToolTip)
                    continue;
                if (onWindow) onWindow(top, command);
                top->close();
            }
            QTest::qWait(10);
        }
        modal.stop();
    }

    // The safest answer a modal window allows.
    static void answer(QWidget* m, int yearId)
    {
        if (auto* chooser = qobject_cast<shell::TSelectFrm*>(m)) {
            for (int i = 0; i < chooser->List->count(); ++i)
                if (chooser->List->item(i)->data(Qt::UserRole).toInt() == yearId)
                    chooser->List->setCurrentRow(i);
            chooser->Accepted = chooser->List->currentRow() >= 0;
            QMetaObject::invokeMethod(chooser, "accept", Qt::QueuedConnection);
            return;
        }
        if (auto* filter = qobject_cast<letters::TSelectSignFrm*>(m)) {
            for (QPushButton* b : filter->findChildren<QPushButton*>())
                if (b->text() == QStringLiteral("انتخاب")) {
                    QMetaObject::invokeMethod(b, "click", Qt::QueuedConnection);
                    return;
                }
        }
        for (const char* name : {"No", "Cancel", "OK"})
            if (auto* b = m->findChild<QPushButton*>(QLatin1String(name))) {
                QMetaObject::invokeMethod(b, "click", Qt::QueuedConnection);
                return;
            }
        if (auto* d = qobject_cast<QDialog*>(m))
            QMetaObject::invokeMethod(d, "reject", Qt::QueuedConnection);
        else
            m->close();
    }
};

} // namespace rztest
