/*
 * Drops the user's input application-wide: each hold installs itself as an event filter on the
 * application object, where returning true ends an event before its target sees it. A counter
 * shared by the holds answers active(), and one shared pointer names the window exempt under every
 * hold, while each hold keeps its own allowed window and the modal it started under.
 */
#include "exchange/site/input_hold.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace exchange
{

namespace
{

int g_holds = 0;
QPointer<QWidget> g_everywhere;

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::InputMethod:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
        return true;
    default:
        return false;
    }
}

} // namespace

// Remembers the modal dialog already open, so eventFilter can tell it from a later one: the
// earlier dialog stays blocked, the later one can be answered.
UserInputHold::UserInputHold() : m_modalAtStart(QApplication::activeModalWidget())
{
    ++g_holds;
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

UserInputHold::~UserInputHold()
{
    --g_holds;
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

void UserInputHold::allow(QWidget* window)
{
    m_allowed = window;
}

void UserInputHold::allowEverywhere(QWidget* window)
{
    g_everywhere = window;
}

bool UserInputHold::active()
{
    return g_holds > 0;
}

namespace
{
bool reaches(QWidget* window, QObject* watched)
{
    if (!window) return false;
    // Window-system input reaches the QWindow before Qt passes it to a widget, so the handle must
    // be let through too, or an allowed button would never see its click.
    if (watched == window->windowHandle()) return true;
    const auto* target = qobject_cast<QWidget*>(watched);
    return target && (target == window || window->isAncestorOf(target));
}
} // namespace

bool UserInputHold::eventFilter(QObject* watched, QEvent* event)
{
    if (!isUserInput(event->type())) return false;
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != m_modalAtStart && reaches(modal, watched)) return false;
    // Nested holds each filter the event, so it passes only when every one of them lets it;
    // allow() on one hold does not open another.
    return !reaches(m_allowed, watched) && !reaches(g_everywhere, watched);
}

} // namespace exchange
