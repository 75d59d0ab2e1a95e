/*
 * Replaces the local b_haghtad_allowed rows with the site's for the session's region and year. The
 * request is built from the session alone, and after a yes from the user a TSyncClass runs it and
 * fills the log that the notice shows.
 */
#include "exchange/site/haghtad_download.h"

#include "core/session.h"
#include "exchange/site/sync_class.h"
#include "widgets/persian_dialogs.h"

#include <QStringList>

namespace exchange
{

TransferRequest haghtadAllowedRequest(const foundation::Session& session)
{
    TransferRequest r;
    r.TableName = QStringLiteral("b_haghtad_allowed");
    r.EndpointKind = 4;
    r.SelectFlag = 0;
    r.UseIndy = session.UseIndyClient;
    // The values fill the placeholders by position, so RegionId must stay ahead of YearId.
    r.WhereText = {QStringLiteral("region_id = ? and year_id =?"),
                   {session.RegionId, session.YearId}};
    r.KeyColumn = QStringLiteral("id");
    return r;
}

void RieciveHaghtadAllowed(
    db::Connection& a, const foundation::Session& session,
    const std::function<void(const QString& title, const QString& text)>& notice)
{
    // Asked before anything is read or written: the copy replaces the local rows.
    if (PersianRemovalDlg(QStringLiteral("فهرست غير موظف مجاز گروه ابلاغ 1و2 منطقه در سال جاري "
                                         "که در اين پايگاه داده است با فهرست دريافتي از سايت "
                                         "جايگزين مي شود . آيا ادامه مي دهيد ؟"),
                          MsgDlgType::Confirmation,
                          MsgDlgButton::Yes | MsgDlgButton::No) != ModalResult::Yes)
        return;
    QStringList log;
    TSyncClass sync(a, session);
    sync.OfflineMode = false;
    TransferRequest r = haghtadAllowedRequest(session);
    // The request holds a pointer, so the log must live until the download returns.
    r.Log = &log;
    sync.DownloadTableXml(r);
    // Calling an empty std::function throws, so a caller that passes none just gets no message.
    if (notice) notice(QStringLiteral("سيستم ورناس"), log.join(QLatin1Char('\n')));
}

} // namespace exchange
