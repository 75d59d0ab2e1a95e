/*
 * Shows running table copies twice over: as a system tray icon and as a small notice inside the
 * main window, both fed from the same frames and one timer. The constructor draws the frames,
 * builds the hidden notice and registers callbacks with the exchange, which then drive begin,
 * show, stop and end. The m_run flag decides what stop does: inside a run the display stays up for
 * the next copy, outside one deactivate clears it. The destructor withdraws the callbacks, because
 * they capture this object.
 */
#include "shell/transfer_tray.h"

#include "exchange/site/sync_class.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>

namespace shell
{

namespace
{

// A frame of the transfer icon: an arrow (down receiving, up sending) whose dot moves along it.
QPixmap frame(bool sending, int step)
{
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = sending ? QColor(0xd0, 0x70, 0x20) : QColor(0x30, 0x80, 0xc0);
    painter.setPen(QPen(color, 2));
    painter.drawLine(8, 2, 8, 14);
    if (sending) {
        painter.drawLine(8, 2, 4, 6);
        painter.drawLine(8, 2, 12, 6);
    } else {
        painter.drawLine(8, 14, 4, 10);
        painter.drawLine(8, 14, 12, 10);
    }
    painter.setBrush(color.darker(130));
    painter.setPen(Qt::NoPen);
    // The dot travels from the arrow's tail to its head, 3 pixels a step. For steps 0 to 3,
    // receiving gives y = 3, 6, 9, 12 and sending gives 12, 9, 6, 3.
    const int y = sending ? 12 - step * 3 : 3 + step * 3;
    painter.drawEllipse(QPointF(8, y), 2.5, 2.5);
    return p;
}

} // namespace

TransferTray::TransferTray(QMainWindow* host) : QObject(host), m_host(host)
{
    // List 0 gets the four receiving frames and list 1 the four sending ones. m_images picks the
    // list, so it must stay 0 or 1.
    for (int list = 0; list < 2; ++list)
        for (int step = 0; step < 4; ++step)
            m_frames[list] << frame(list == 1, step);
    // Without a tray m_icon stays null, and each method that touches the icon tests for that
    // first.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_icon = new QSystemTrayIcon(this);
        m_icon->setObjectName(QStringLiteral("TrayIcon"));
        m_icon->setIcon(QIcon(m_frames[0].first()));
    }
    m_notice = new QFrame(host);
    m_notice->setObjectName(QStringLiteral("transferNotice"));
    m_notice->setLayoutDirection(Qt::RightToLeft);
    m_notice->setFrameShape(QFrame::StyledPanel);
    m_notice->setAutoFillBackground(true);
    m_noticeIcon = new QLabel(m_notice);
    m_noticeText = new QLabel(m_notice);
    auto* row = new QHBoxLayout(m_notice);
    row->setContentsMargins(6, 1, 6, 1);
    row->addWidget(m_noticeIcon);
    row->addWidget(m_noticeText);
    m_notice->hide();
    m_timer = new QTimer(this);
    m_timer->setInterval(150);
    connect(m_timer, &QTimer::timeout, this, &TransferTray::step);
    // The notice belongs to no layout of the host, so it has to be placed again by hand when the
    // host is resized.
    host->installEventFilter(this);

    // The last argument identifies this registration; the destructor passes the same pointer to
    // withdraw it.
    exchange::setTransferTray(
        {[this](const QString& hint, int images, bool animate) { show(hint, images, animate); },
         [this] { stop(); }, [this] { end(); }, [this](const QString& hint) { begin(hint); }},
        this);
}

TransferTray::~TransferTray()
{
    exchange::clearTransferTray(this);
}

bool TransferTray::animating() const
{
    return m_timer->isActive();
}

void TransferTray::begin(const QString& hint)
{
    // Must be set for the stop after each single copy to leave the icon and notice standing until
    // end.
    m_run = true;
    show(hint, 0, true);
}

void TransferTray::show(const QString& hint, int images, bool animate)
{
    m_active = true;
    m_hint = hint;
    // Any value but 1 counts as receiving, so 7 becomes 0 and the index stays within the two
    // lists.
    m_images = images == 1 ? 1 : 0;
    m_frame = 0;
    if (m_icon) {
        m_icon->setToolTip(hint);
        m_icon->setIcon(QIcon(m_frames[m_images].first()));
        m_icon->show();
    }
    m_noticeIcon->setPixmap(m_frames[m_images].first());
    m_noticeText->setText(hint);
    // The order matters: the text determines the size, and place computes the position from that
    // size.
    m_notice->adjustSize();
    place();
    m_notice->show();
    m_notice->raise();
    if (animate)
        m_timer->start();
    else
        m_timer->stop();
    emit changed();
}

void TransferTray::stop()
{
    m_timer->stop();
    // No run was begun, so this was a lone copy and the display goes at once. In a run of three
    // copies, each stop keeps the last hint visible and end clears it.
    if (!m_run) {
        deactivate();
        return;
    }
    emit changed();
}

void TransferTray::end()
{
    m_run = false;
    m_timer->stop();
    deactivate();
}

void TransferTray::deactivate()
{
    m_active = false;
    m_hint.clear();
    m_images = 0;
    m_frame = 0;
    if (m_icon) {
        m_icon->setToolTip(QString());
        m_icon->setIcon(QIcon(m_frames[0].first()));
        m_icon->hide();
    }
    m_notice->hide();
    m_noticeText->clear();
    emit changed();
}

void TransferTray::step()
{
    // With four frames the index runs 0, 1, 2, 3, 0; at 150 ms a tick one sweep takes 600 ms.
    m_frame = (m_frame + 1) % int(m_frames[m_images].size());
    if (m_icon) m_icon->setIcon(QIcon(m_frames[m_images][m_frame]));
    m_noticeIcon->setPixmap(m_frames[m_images][m_frame]);
}

QString TransferTray::noticeText() const
{
    // isHidden looks at the notice's own state, so the text is still returned while the host
    // itself is not on screen.
    return m_notice->isHidden() ? QString() : m_noticeText->text();
}

void TransferTray::place()
{
    // Over the status bar, where it covers no window's buttons.
    const auto* bar = m_host->findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly);
    if (bar && bar->isVisible()) {
        const QRect r = bar->geometry();
        // The notice is never taller than the bar: a hint of 30 pixels in a bar of 22 is cut to
        // 22, and the centring offset below becomes 0.
        m_notice->resize(m_notice->width(), qMin(m_notice->sizeHint().height(), r.height()));
        m_notice->move(r.left() + 2, r.top() + (r.height() - m_notice->height()) / 2);
        return;
    }
    // With no visible status bar the notice goes to the bottom right corner, 8 pixels in, of the
    // central widget or else of the whole host.
    const QWidget* area = m_host->centralWidget();
    const QRect r = area ? area->geometry() : m_host->rect();
    m_notice->move(r.right() - m_notice->width() - 8, r.bottom() - m_notice->height() - 8);
}

bool TransferTray::eventFilter(QObject* watched, QEvent* event)
{
    // The resize is only observed; the base filter returns false, so the host still handles it.
    if (watched == m_host && event->type() == QEvent::Resize && m_notice->isVisible()) place();
    return QObject::eventFilter(watched, event);
}

} // namespace shell
