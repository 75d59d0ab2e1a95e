/*
 * Pulls the cursor of a masked line edit back to its first blank when a left click ends beyond it;
 * the event itself is always passed on.
 */
#include "widgets/masked_edit_clicks.h"

#include <QEvent>
#include <QLineEdit>
#include <QMouseEvent>

int MaskedEditClicks::firstFreePlace(const QLineEdit& edit)
{
    const QString mask = edit.inputMask();
    if (mask.isEmpty()) return -1;
    // inputMask() gives "mask;blank"
    const int semicolon = mask.lastIndexOf(u';');
    // A mask such as "0000/00/00;_" gives '_'; with nothing after the semicolon the blank is a
    // space.
    const QChar blank =
        semicolon >= 0 && semicolon + 1 < mask.size() ? mask.at(semicolon + 1) : QChar(u' ');
    return edit.displayText().indexOf(blank);
}

bool MaskedEditClicks::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::MouseButtonRelease) return false;
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (!edit || edit->isReadOnly() || edit->hasSelectedText() ||
        static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
        return false;
    const int free = firstFreePlace(*edit);
    if (free >= 0 && edit->cursorPosition() > free) edit->setCursorPosition(free);
    return false;
}
