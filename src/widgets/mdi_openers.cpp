#include "widgets/mdi_openers.h"

#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>

MdiOpeners::MdiOpeners(QMdiArea* area) : QObject(area), m_area(area)
{
    connect(area, &QMdiArea::subWindowActivated, this, &MdiOpeners::activated);
}

QMdiSubWindow* MdiOpeners::openerOf(QMdiSubWindow* sub) const
{
    return m_openers.value(sub);
}

void MdiOpeners::activated(QMdiSubWindow* sub)
{
    if (sub && !m_openers.contains(sub)) {
        m_openers.insert(sub, m_current != sub ? m_current : QPointer<QMdiSubWindow>());
        sub->installEventFilter(this);
        if (QWidget* form = sub->widget()) {
            form->installEventFilter(this);
            m_formSubs.insert(form, sub);
            connect(form, &QObject::destroyed, this,
                    [this, s = QPointer<QMdiSubWindow>(sub)](QObject* gone) {
                        m_formSubs.remove(gone);
                        if (s) closeIfFormClosed(s, nullptr);
                    });
        }
        connect(sub, &QObject::destroyed, this, [this](QObject* gone) { m_openers.remove(gone); });
    }
    if (sub) m_current = sub;
}

void MdiOpeners::closeIfFormClosed(QMdiSubWindow* sub, QObject* form)
{
    // Checked once the event has settled: a minimised or shaded window hides its form too, and
    // a form taken out of its window (to be shown on its own) is not closed.
    QTimer::singleShot(
        0, this, [sub = QPointer<QMdiSubWindow>(sub), form = QPointer<QObject>(form)] {
            if (!sub || !sub->isVisible() || sub->isMinimized() || sub->isShaded()) return;
            const bool gone = !form;
            if (gone ? !sub->widget() : sub->widget() == form && sub->widget()->isHidden())
                sub->close();
        });
}

bool MdiOpeners::eventFilter(QObject* watched, QEvent* event)
{
    if (auto* sub = qobject_cast<QMdiSubWindow*>(watched)) {
        if (event->type() == QEvent::Close) {
            // Back to the opener once the area has finished with the closed window (a form
            // that refused to close keeps its window open and active).
            QTimer::singleShot(
                0, this,
                [this, closed = QPointer<QMdiSubWindow>(sub), opener = m_openers.value(sub)] {
                    if (closed && closed->isVisible()) return;
                    if (opener && opener->isVisible()) m_area->setActiveSubWindow(opener);
                });
        }
        return false;
    }
    if (event->type() == QEvent::Hide)
        if (QPointer<QMdiSubWindow> sub = m_formSubs.value(watched))
            closeIfFormClosed(sub, watched);
    return false;
}
