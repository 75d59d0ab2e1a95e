/*
 * Opens the windows of the sign check: the limit dialog runs modally until it is closed, while the
 * check window is built without a parent and then placed either in the hooks' MDI area or as a
 * window of its own. The overload that takes a text only parses it and passes on to the other. A
 * null result means that no window was shown and the user has already had a message.
 */
#include "letters/check_signs_open.h"

#include "db/db_error.h"
#include "db/error_text.h"
#include "letters/check_signs_form.h"
#include "letters/check_signs_limit_form.h"
#include "widgets/child_window.h"
#include "widgets/persian_dialogs.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

namespace letters
{

void openCheckSignsLimit(QWidget* parent, db::Connection& a, const foundation::Session& session,
                         const CheckSignsHooks& hooks)
{
    TFrmCheckSignsLimit dialog(parent, a, session, hooks);
    dialog.exec();
}

TfrmCheckSigns* openCheckSigns(QWidget* parent, db::Connection& a,
                               const foundation::Session& session, const SignFilter& filter,
                               bool logRun, bool autoRun, const CheckSignsHooks& hooks)
{
    TfrmCheckSigns* form = nullptr;
    try {
        form = new TfrmCheckSigns(nullptr, a, session, filter, logRun, autoRun, hooks);
    } catch (const db::DbError& e) {
        ShowMessageWithDetails(db::FormatDbErrorText(a, e.text()), e.text());
        return nullptr;
    }
    if (QMdiArea* area = hooks.mdiArea) {
        // The activation callback can outlive the form, so it holds a QPointer, which turns null
        // once the form is destroyed.
        QPointer<TfrmCheckSigns> guard(form);
        const QMdiSubWindow* sub = foundation::showChildWindow(
            area, form, {.maximised = true, .activation = [guard](bool active) {
                             if (!guard) return;
                             active ? guard->FormActivate() : guard->FormDeactivate();
                         }});
        if (area->activeSubWindow() == sub) form->FormActivate();
    } else {
        // setParent hides the widget, so it has to come before showMaximized.
        form->setParent(parent, Qt::Window);
        form->showMaximized();
    }
    return form;
}

TfrmCheckSigns* openCheckSigns(QWidget* parent, db::Connection& a,
                               const foundation::Session& session, const QString& filterText,
                               bool logRun, bool autoRun, const CheckSignsHooks& hooks)
{
    const auto filter = parseSignFilter(filterText);
    if (!filter) {
        ShowMessageWithDetails(QStringLiteral("شرط داده شده براي كنترل ابلاغها معتبر نيست"),
                               filterText);
        return nullptr;
    }
    return openCheckSigns(parent, a, session, *filter, logRun, autoRun, hooks);
}

} // namespace letters
