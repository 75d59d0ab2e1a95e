#pragma once

// Answers the next modal dialog from inside its event loop.

#include "support/typing.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

// Runs action on the next modal widget once it is shown. A dialog still open after a few seconds
// is closed, so a failing test never hangs. A test that may see no dialog stops the wait with
// stopModalAnswer, so that the answer does not reach a later dialog.
inline QPointer<QTimer> answerNextModal(std::function<void(QWidget*)> action)
{
    auto* poll = new QTimer;
    auto waited = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, waited, action] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            poll->stop();
            poll->deleteLater();
            QPointer<QWidget> guard(modal);
            action(modal);
            QTimer::singleShot(5000, [guard] {
                if (guard && guard->isVisible()) guard->close();
            });
            return;
        }
        if (++*waited > 500) {
            poll->stop();
            poll->deleteLater();
        }
    });
    poll->start(10);
    return poll;
}

inline void stopModalAnswer(const QPointer<QTimer>& pending)
{
    if (!pending) return;
    pending->stop();
    pending->deleteLater();
}

// The first non-empty label of a dialog (a message box's text).
inline QString dialogText(QWidget* dialog)
{
    for (QLabel* label : dialog->findChildren<QLabel*>())
        if (!label->text().isEmpty()) return label->text();
    return {};
}

// Answers the next message box by closing it and keeps its text.
inline void answerMessage(QString* shown)
{
    answerNextModal([shown](QWidget* w) {
        *shown = dialogText(w);
        w->close();
    });
}

using rztest::typeText;

template <typename T> T* findNamed(QWidget* parent, const char* name)
{
    return parent->findChild<T*>(QString::fromLatin1(name));
}
