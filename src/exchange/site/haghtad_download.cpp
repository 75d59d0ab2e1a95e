#include "exchange/site/haghtad_download.h"

#include "core/session.h"
#include "exchange/site/sync_class.h"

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
    r.WhereText = {QStringLiteral("region_id = ? and year_id =?"),
                   {session.RegionId, session.YearId}};
    r.KeyColumn = QStringLiteral("id");
    return r;
}

void RieciveHaghtadAllowed(
    db::Connection& a, const foundation::Session& session,
    const std::function<void(const QString& title, const QString& text)>& notice)
{
    QStringList log;
    TSyncClass sync(a, session);
    sync.OfflineMode = false;
    TransferRequest r = haghtadAllowedRequest(session);
    r.Log = &log;
    sync.DownloadTableXml(r);
    if (notice) notice(QStringLiteral("سيستم ورناس"), log.join(QLatin1Char('\n')));
}

} // namespace exchange
