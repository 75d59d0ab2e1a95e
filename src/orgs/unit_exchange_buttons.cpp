/*
 * Runs the organisation form's four exchange buttons, which send or fetch the current unit or its
 * annexes. The fetching cases close the affected set first and refresh the form afterwards, and a
 * message in the result is shown at the end.
 */
#include "core/session.h"
#include "exchange/site/unit_exchange.h"
#include "orgs/org_form.h"
#include "widgets/persian_dialogs.h"

namespace orgs
{

void TOrgForm::siteButtonClick(int index)
{
    OrgRegister& r = *m_reg;
    const qint64 unit = r.unitId();
    if (unit <= 0) return;
    exchange::UnitExchangeResult result;
    switch (index) {
    case 0:
        // A pending edit is posted before the unit is sent; if that fails, nothing is sent.
        if (!guarded([&] {
                if (r.orgs().isEditing()) r.orgs().post();
            }))
            return;
        result = exchange::SendUnitToSite(m_a, m_s, unit, [&] {
            if (r.yearProperties().isEditing()) r.yearProperties().cancel();
        });
        break;
    case 1:
        // Closing loses the current row, so the reopened set is moved back to the id taken at the
        // start. This happens whatever the result says.
        r.orgs().close();
        result = exchange::FetchUnitFromSite(m_a, m_s, unit);
        guarded([&] {
            r.orgs().open();
            r.orgs().locate(QStringLiteral("id"), unit);
            r.unitSelected();
        });
        break;
    case 2:
        result = exchange::SendUnitAppends(m_a, m_s, unit);
        break;
    case 3:
        // Asked before anything is read or written: the site's annexes replace the unit's.
        if (PersianRemovalDlg(exchange::UnitAppendsQuestion(unit), MsgDlgType::Confirmation,
                              MsgDlgButton::Yes | MsgDlgButton::No) != ModalResult::Yes)
            return;
        r.appends().close();
        result = exchange::FetchUnitAppends(m_a, m_s, unit);
        guarded([&] { r.unitSelected(); });
        break;
    default:
        return;
    }
    if (!result.message.isEmpty()) ShowPersianMessage(result.message);
}

} // namespace orgs
