#pragma once

#include <QList>
#include <QString>
#include <QVariant>

// The statement texts the site features send to the central site besides those of table
// copies (sync_statements.h, sync_xml.h): written exactly as the site expects them. Numbers
// are integers the client has itself; texts are written as the site's literals, their quotes
// doubled.
namespace foundation
{
struct Session;
}

namespace exchange
{

struct TransferRequest;

// ---- the site's settings and logs ----
QString siteYearQuery();                   // the site's THISYEAR and THISYEARSTATISTIC
QString sendWindowQuery(int regionId);     // the region's send window
QString activeUsersQuery();                // the count of active users ("users")
QString centralBaseQuery();                // the central base's name
QString duplicateUnitsQuery(int regionId); // units of the region kept by another region too
// The region's sends of the last 30 days; `mine`: only those of the user `userCode`.
QString sendLogsQuery(int regionId, bool mine, const QString& userCode);

// ---- form completion, unit details, teaching-fee personnel ----
QString completedFormsQuery(int regionId, int yearId, int statisticId);
QString regionStatisticsQuery(int regionId, int yearId, int statisticId);
QString personRegionsQuery(qint64 code);    // regions that sent the person
QString personHomeRegionQuery(qint64 code); // the person's own region
QString personNameQuery(qint64 code);

// ---- new units ----
QString approvedNewOrgsQuery(int regionId);
// The new units received, marked at the site with the day (Gregorian yyyy/MM/dd).
QString newOrgsReceivedStatement(const QList<qint64>& ids, const QString& day);
// How many new units of the region the site holds by that name.
QString requestedNameQuery(int regionId, const QString& name);

// ---- re-activation of dissolved units ----
QString monhalRequestQuery(qint64 id);
QString monhalWithdrawStatement(qint64 id);
// The request of a unit (its id, section and region: numbers or null) on the Jalali day;
// `replace` deletes the site's earlier request of the unit first, in the same batch.
QString monhalRequestStatement(bool replace, const QVariant& id, const QVariant& sectionId,
                               const QVariant& regionId, const QString& name, const QString& day);
QString confirmedMonhalQuery(int regionId);
// The units made active again, at the site.
QString reactivateUnitsStatement(const QList<qint64>& ids);
// The requests of the units marked processed by the user on the Jalali day.
QString monhalProcessedStatement(const QList<qint64>& ids, const QString& userName,
                                 const QString& day);

// ---- staffing rules ----
// The receive of the headquarters' staffing rules of the session's province and region
// (b_samandehi_setad, by id; no log or progress set).
TransferRequest siteRulesRequest(const foundation::Session& s);

} // namespace exchange
