/*
 * Makes a whole form view-only by disabling its actions and letting its data sets refuse changes.
 * LockFormReadOnly() also marks the form with a property, which IsFormLocked() looks for. Only
 * actions and data sets present at the call are covered, so it belongs after the form is built.
 */
#include "widgets/form_lock.h"

#include "core/abort.h"
#include "core/data_set.h"

#include <QAction>
#include <QWidget>

namespace foundation
{

void AbortEdit(DataSet&)
{
    // The user is told why his change is refused.
    throw Abort(QStringLiteral("اين پنجره براي شما فقط براي مشاهده است: قوانين را فقط مدير سيستم "
                               "تغيير مي دهد"));
}

namespace
{
const char* const kLockedProperty = "rzReadOnlyLock";
}

void LockFormReadOnly(QWidget* form)
{
    form->setProperty(kLockedProperty, true);
    // An action can be added to the form without being its child, so both lists are joined.
    QList<QAction*> actions = form->findChildren<QAction*>();
    for (QAction* action : form->actions())
        if (!actions.contains(action)) actions << action;
    for (QAction* action : actions)
        action->setEnabled(false);
    for (DataSet* set : form->findChildren<DataSet*>()) {
        set->beforeInsert = AbortEdit;
        set->beforeEdit = AbortEdit;
        set->beforeDelete = AbortEdit;
        set->beforePost = AbortEdit;
    }
}

bool IsFormLocked(const QWidget* widget)
{
    // The search climbs through the parents, so a widget inside a locked form counts as locked
    // too.
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (w->property(kLockedProperty).toBool()) return true;
    return false;
}

} // namespace foundation
