#include "letters/open_letter_form.h"

#include "core/region_scope.h"
#include "core/session.h"
#include "db/connection.h"
#include "letters/print_signs_form.h"
#include "letters/select_sign_form.h"
#include "widgets/child_window.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <memory>

namespace letters
{

TSelectSignFrm& selectSignForm(db::Connection& a, const foundation::Session& session,
                               QWidget* parent)
{
    // kept by the parent (the main window's area) for the rest of the run
    auto* form = parent->findChild<TSelectSignFrm*>(QString(), Qt::FindDirectChildrenOnly);
    if (!form)
        form =
            new TSelectSignFrm(a, session.RegionId, foundation::dataRegionOf(a, session), parent);
    return *form;
}

namespace
{
// The open letter form (or a new one) as a maximised child, on the given header condition.
TFrmSignification* showLetterForm(QMdiArea* area, db::Connection& a,
                                  const foundation::Session& session, const AccessCheck& access,
                                  const SqlCondition& condition)
{
    TFrmSignification* form = nullptr;
    for (QMdiSubWindow* w : area->subWindowList()) {
        form = qobject_cast<TFrmSignification*>(w->widget());
        // a form shown full screen has left its child window for the while
        if (!form)
            form = qobject_cast<TFrmSignification*>(w->property("letterForm").value<QObject*>());
        if (form) {
            if (form->fullScreenShown()) form->toggleFullScreen();
            break;
        }
    }
    std::unique_ptr<TFrmSignification> made;
    if (!form) {
        made = std::make_unique<TFrmSignification>(a, session, access);
        form = made.get();
    }
    // A new form whose letters cannot be read is not left behind.
    form->SetSignHeadFilter(condition);
    made.release();
    // a child of the area is never the active window itself: the area tells
    QPointer<TFrmSignification> guard(form);
    foundation::showChildWindow(area, form, {.maximised = true, .activation = [guard](bool active) {
                                                 if (!guard) return;
                                                 if (active)
                                                     guard->FormActivate();
                                                 else
                                                     guard->FormDeactivate();
                                             }});
    return form;
}
} // namespace

TFrmSignification* openLetterForm(QMdiArea* area, db::Connection& a,
                                  const foundation::Session& session, const AccessCheck& access)
{
    SqlCondition condition;
    if (!selectSignForm(a, session, area).ExecuteSignFilter(condition)) return nullptr;
    return showLetterForm(area, a, session, access, condition);
}

bool openLettersOfPerson(QMdiArea* area, db::Connection& a, const foundation::Session& session,
                         const AccessCheck& access, const QVariant& personCode)
{
    if (personCode.isNull()) {
        // the letter form on its default filter, as the error list has no person to show
        TFrmSignification* form = showLetterForm(area, a, session, access, SqlCondition{});
        return form && !form->sets().header().isEmpty();
    }
    const bool any =
        !a.query(QStringLiteral("SELECT 1 FROM b_significations_head WHERE personnel_id = ? "
                                "AND year_id = ? AND region_id = ?"),
                 {personCode, session.YearId, session.RegionId})
             .isEmpty();
    if (!any) return false;
    return showLetterForm(area, a, session, access,
                          {QStringLiteral("(h.personnel_id = ?)"), {personCode}}) != nullptr;
}

TFrmPrintSigns* openPrintSigns(QMdiArea* area, db::Connection& a,
                               const foundation::Session& session)
{
    SqlCondition condition;
    if (!selectSignForm(a, session, area).ExecuteSignFilter(condition)) return nullptr;
    auto form = std::make_unique<TFrmPrintSigns>(a, session);
    form->OpenPrintList(condition);
    foundation::showChildWindow(area, form.get(), {.maximised = true});
    return form.release();
}

} // namespace letters
