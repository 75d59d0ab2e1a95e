/*
 * Shows a message panel over the lower left of a host widget and hides it on a click, on its
 * button or when its timer runs out. showIn is the way in: it finds the host's existing panel or
 * makes one, fills it, sizes it, places it and restarts the timer. Hiding does not delete the
 * panel, so it is used again, and an event filter on the host moves it when the host is resized.
 */
#include "widgets/window_notice.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{
constexpr int kTextWidth = 420; // the text wraps at this width; the title never wraps
}

WindowNotice::WindowNotice(QWidget* host) : QFrame(host)
{
    setObjectName(QStringLiteral("windowNotice"));
    setLayoutDirection(Qt::RightToLeft);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("WindowNotice { background: #fffbe6; border: 1px solid #b0a060; "
                                 "border-radius: 4px; }"));
    m_title = new QLabel(this);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    // Plain text keeps markup characters in a message as they are.
    m_title->setTextFormat(Qt::PlainText);
    m_text = new QLabel(this);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    // A notice says how it goes away: its own button, beside the title.
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("windowNoticeClose"));
    m_close->setText(QStringLiteral("بستن"));
    m_close->setAutoRaise(true);
    m_close->setCursor(Qt::PointingHandCursor);
    // The timer is made further down; the lambda reads the member only when the button is clicked.
    connect(m_close, &QToolButton::clicked, this, [this] {
        m_timer->stop();
        hide();
    });
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(12, 8, 12, 10);
    auto* top = new QHBoxLayout;
    top->addWidget(m_title, 1);
    top->addWidget(m_close, 0, Qt::AlignTop);
    l->addLayout(top);
    l->addWidget(m_text);
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &QWidget::hide);
    host->installEventFilter(this);
}

WindowNotice* WindowNotice::showIn(QWidget* host, const QString& title, const QString& text, int ms)
{
    // Direct children only, so that a notice belonging to a widget nested in the host is not taken
    // for the host's own.
    auto* notice =
        host->findChild<WindowNotice*>(QStringLiteral("windowNotice"), Qt::FindDirectChildrenOnly);
    if (!notice) notice = new WindowNotice(host);
    notice->m_title->setText(title);
    notice->m_text->setText(text);
    // The text wraps only when it is wider than both the title and the usual width.
    const int titleWidth =
        notice->m_title->sizeHint().width() + notice->m_close->sizeHint().width();
    const int textWidth = notice->m_text->fontMetrics().horizontalAdvance(text) + 4;
    // With a title line of 200, a text of 300 gets 300 and stays on one line, while a text of 900
    // gets 420 and wraps. A title line of 500 lets the text grow to 500.
    notice->m_text->setFixedWidth(qMin(textWidth, qMax(titleWidth, kTextWidth)));
    // The size must be settled before place(), which works from the notice's height.
    notice->adjustSize();
    notice->place();
    notice->show();
    notice->raise();
    // Starting a running timer restarts it, so a new message gets its full time.
    notice->m_timer->start(ms);
    return notice;
}

QString WindowNotice::title() const
{
    return m_title->text();
}

QString WindowNotice::text() const
{
    return m_text->text();
}

void WindowNotice::place()
{
    const QWidget* host = parentWidget();
    // In a host 600 high, a notice of 100 goes to y = 600 - 100 - 40 = 460. In a host too low for
    // it, it stays at the top edge.
    move(10, qMax(0, host->height() - height() - 40));
}

bool WindowNotice::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) place();
    return QFrame::eventFilter(watched, event);
}

void WindowNotice::mousePressEvent(QMouseEvent*)
{
    m_timer->stop();
    hide();
}
