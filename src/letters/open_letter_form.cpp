#include "letters/open_letter_form.h"

#include "foundation/session.h"
#include "letters/select_sign_form.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

namespace letters
{

TSelectSignFrm& selectSignForm(db::Connection& a, const foundation::Session& session,
                               QWidget* parent)
{
    static QPointer<TSelectSignFrm> form;
    if (!form) form = new TSelectSignFrm(a, session.RegionId, parent);
    return *form;
}

TFrmSignification* openLetterForm(QMdiArea* area, db::Connection& a,
                                  const foundation::Session& session, const AccessCheck& access)
{
    SqlCondition condition;
    if (!selectSignForm(a, session, area).ExecuteSignFilter(condition)) return nullptr;
    TFrmSignification* form = nullptr;
    QMdiSubWindow* sub = nullptr;
    for (QMdiSubWindow* w : area->subWindowList())
        if ((form = qobject_cast<TFrmSignification*>(w->widget()))) {
            sub = w;
            break;
        }
    if (!form) {
        form = new TFrmSignification(a, session, access);
        sub = area->addSubWindow(form);
    }
    form->SetSignHeadFilter(condition);
    sub->showMaximized();
    area->setActiveSubWindow(sub);
    return form;
}

} // namespace letters
