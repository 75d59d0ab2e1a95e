#include "exchange/site/input_hold.h"

#include <QCoreApplication>
#include <QEvent>

namespace exchange
{

namespace
{

int g_holds = 0;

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

UserInputHold::UserInputHold()
{
    ++g_holds;
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

UserInputHold::~UserInputHold()
{
    --g_holds;
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool UserInputHold::active()
{
    return g_holds > 0;
}

bool UserInputHold::eventFilter(QObject*, QEvent* event)
{
    return isUserInput(event->type());
}

} // namespace exchange
