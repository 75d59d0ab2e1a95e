/*
 * Widens dialogs and MDI child windows, as they are shown, when their title needs more width than
 * they have. One event filter on the application object sees the events of the widgets, picks out
 * these windows and resizes them to the width measured from the title font.
 */
#include "widgets/title_fit.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QMdiSubWindow>

namespace
{

// Room of the frame beside the title: the window's icon and its three buttons.
constexpr int kFrameButtons = 130;

class TitleFit : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(watched);
        const bool dialog = w->isWindow() && qobject_cast<QDialog*>(w);
        const bool child = qobject_cast<QMdiSubWindow*>(w) != nullptr;
        if ((!dialog && !child) || w->windowTitle().isEmpty() ||
            (w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
            return false;
        const int need = titleFitWidth(w);
        // A window whose maximum width is below the need keeps its width, as resize could not
        // reach it. The height stays.
        if (w->width() < need && w->maximumWidth() >= need) w->resize(need, w->height());
        // False lets the show event go on to the window.
        return false;
    }
};

} // namespace

int titleFitWidth(const QWidget* window)
{
    QFont font = qobject_cast<const QMdiSubWindow*>(window)
                     ? QApplication::font("QMdiSubWindowTitleBar")
                     : QApplication::font();
    font.setBold(true); // window managers often draw titles bold
    return QFontMetrics(font).horizontalAdvance(window->windowTitle()) + kFrameButtons;
}

void installTitleFit(QObject* application)
{
    // The application is the parent of the filter and deletes it.
    application->installEventFilter(new TitleFit(application));
}
