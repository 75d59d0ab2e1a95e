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

bool UserInputHold::active()
{
    return g_holds > 0;
}

bool UserInputHold::eventFilter(QObject* watched, QEvent* event)
{
    if (!isUserInput(event->type())) return false;
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != m_modalAtStart) {
        if (watched == modal->windowHandle()) return false;
        const auto* target = qobject_cast<QWidget*>(watched);
        if (target && (target == modal || modal->isAncestorOf(target))) return false;
    }
    return true;
}

} // namespace exchange
