/*
 * Guards the main thread while it waits for a site call. The constructor takes the input hold,
 * filters the application's events and starts a one-shot timer; if the call is still running when
 * it fires, showWindow puts up the cancel window, and the destructor takes everything down. The
 * timer needs events to be processed during the call.
 */
#include "exchange/site/site_wait.h"

#include "exchange/site/input_hold.h"
#include "platform/site_http_client.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

namespace exchange
{

namespace
{
// A quick reply shows nothing.
constexpr int kShowAfterMs = 1500;
// Counts for the whole program and is not reset here, so a caller compares it with the value it
// read before its run.
int g_cancels = 0;
} // namespace

const char* SiteWait::windowName()
{
    return "siteWait";
}

bool SiteWait::available()
{
    // Under a hold (a copy with its local transaction) the wait's window alone takes input: its
    // one button only cancels the call, which the copy then rolls back as any failure.
    return qobject_cast<QApplication*>(QCoreApplication::instance()) &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

int SiteWait::cancels()
{
    return g_cancels;
}

SiteWait::SiteWait(platform::SiteCall* call) : m_call(call)
{
    // Where no window can be shown, m_hold stays empty, and the destructor takes that as the sign
    // that there is nothing to undo.
    if (!available()) return;
    m_hold.emplace();
    qApp->installEventFilter(this);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &SiteWait::showWindow);
    m_timer.start(kShowAfterMs);
}

SiteWait::~SiteWait()
{
    if (!m_hold) return;
    qApp->removeEventFilter(this);
    // The window may already be gone with its parent; the QPointer is then null and the delete
    // does nothing.
    delete m_window.data();
}

void SiteWait::showWindow()
{
    auto* box = new QDialog(QApplication::activeWindow(), Qt::Tool | Qt::WindowStaysOnTopHint);
    box->setObjectName(QLatin1String(windowName()));
    box->setWindowTitle(QStringLiteral("ارتباط با سايت"));
    auto* text = new QLabel(QStringLiteral("در انتظار پاسخ سايت ..."), box);
    auto* cancel = new QPushButton(QStringLiteral("انصراف"), box);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    auto* v = new QVBoxLayout(box);
    v->addWidget(text);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(cancel);
    row->addStretch();
    v->addLayout(row);
    connect(cancel, &QPushButton::clicked, box, [this, cancel, text] {
        // Disabled first, so that one wait is counted and cancelled only once.
        cancel->setEnabled(false);
        text->setText(QStringLiteral("لغو انتظار ..."));
        ++g_cancels;
        if (m_call) m_call->cancel();
    });
    m_window = box;
    m_hold->allow(box);
    UserInputHold::allowEverywhere(box);
    box->adjustSize();
    if (QWidget* over = box->parentWidget()) {
        const QRect area = over->window()->geometry();
        box->move(area.center() - QPoint(box->width() / 2, box->height() / 2));
    }
    box->show();
    box->raise();
}

bool SiteWait::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_window ||
        (watched != m_window && !m_window->isAncestorOf(qobject_cast<QWidget*>(watched))))
        return false;
    // The window stays until the call ends; Esc on it cancels as its button does.
    if (event->type() == QEvent::Close) return true;
    // Esc is swallowed here, or the dialog would close itself. Once the button is disabled,
    // click() does nothing, so a second Esc has no effect.
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        if (auto* b = m_window->findChild<QPushButton*>(QStringLiteral("btnCancel"))) b->click();
        return true;
    }
    return false;
}

} // namespace exchange
