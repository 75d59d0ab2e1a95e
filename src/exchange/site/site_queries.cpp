/*
 * Builds the statement texts, and one transfer request, for the central site; nothing is sent from
 * here. A caller passes a text on to a site call, as the tester form does with centralBaseQuery
 * and SelectAtSite. Values go straight into the text, so each kind has its own way in: integers
 * through QString::number or arg, id lists through idList, nullable numbers through numberOrNull
 * and texts through quoted. The functions keep no state and can be called in any order.
 */
#include "exchange/site/site_queries.h"

#include "core/session.h"
#include "exchange/site/sync_class.h"
#include "exchange/site/unit_exchange.h"

#include <QStringList>

namespace exchange
{

namespace
{

// Joins the ids without spaces: 3 and 7 give "3,7". An empty list gives an empty text, which
// leaves "in ( )" in the statement, a syntax error in SQL, so callers need at least one id.
QString idList(const QList<qint64>& ids)
{
    QStringList parts;
    for (qint64 id : ids)
        parts << QString::number(id);
    return parts.join(QLatin1Char(','));
}

// A text as the site's literal.
QString quoted(const QString& text)
{
    // The outer quotes are added after the doubling, otherwise they would be doubled too: O'Neil
    // becomes 'O''Neil'.
    return QLatin1Char('\'') + doubledQuotes(text) + QLatin1Char('\'');
}

// Only a null value gives NULL; a value that is set but cannot be read as a number becomes 0.
QString numberOrNull(const QVariant& v)
{
    return v.isNull() ? QStringLiteral("NULL") : QString::number(v.toLongLong());
}

} // namespace

QString siteYearQuery()
{
    // Two scalar subselects make one row, read by position because the columns have no names. A
    // parameter that is missing gives null in its column, and the row still comes back.
    return QStringLiteral("select (select paramvalue from al_parameters where paramname = "
                          "'THISYEAR') ,(select paramvalue from al_parameters where paramname "
                          "= 'THISYEARSTATISTIC')");
}

QString sendWindowQuery(int regionId)
{
    return QStringLiteral(
               "SELECT arst.StartDay, arst.EndDay, arst.OutsideTimeStart, "
               "arst.OutsideTimeEnd  FROM al_RangeSendTable arst WHERE arst.RegionID = ") +
           QString::number(regionId);
}

QString activeUsersQuery()
{
    // Not a select: the bare word goes through SelectAtSite in the place of a query, and the
    // tester form reads the count from the first cell of the answer.
    return QStringLiteral("users");
}

QString centralBaseQuery()
{
    return QStringLiteral("select * from who");
}

QString duplicateUnitsQuery(int regionId)
{
    // Joins the view to itself by id with only the d1 side bound to the region, so a unit gives
    // one row for each other region's entry: a unit of regions 5, 7 and 9 asked for 5 gives (5,7)
    // and (5,9). A null tajzie counts as 0 on both sides.
    return QStringLiteral("select d1.id id ,d1.name name1 ,d1.region_id region_id1 ,d2.region_id "
                          "region_id2  from v_b_orgs_codes d1 , v_b_orgs_codes d2  where d1.id = "
                          "d2.id  and isnull(d1.tajzie,0) =0 and isnull(d2.tajzie,0) =0  and "
                          "d1.region_id <> d2.region_id  and d1.region_id= ") +
           QString::number(regionId);
}

QString sendLogsQuery(int regionId, bool mine, const QString& userCode)
{
    // The left join keeps log rows whose table is not in al_tables; they show the raw table name
    // as their alias. The 30 days are counted by the site's clock.
    QString sql =
        QStringLiteral(
            "select l.* , isnull(t.table_title , l.table_name) as table_alias from paygah_logs l "
            "left outer join al_tables t  on  upper(t.table_name) = upper(l.table_name) where "
            "l.region_id = ") +
        QString::number(regionId) + QStringLiteral(" and  logdate >= getdate() - 30 ");
    // Continues the where clause, relying on the space that ends the text above. Without `mine`
    // the user code is ignored.
    if (mine) sql += QStringLiteral("AND L.USERNAME=") + quoted(userCode);
    return sql;
}

QString completedFormsQuery(int regionId, int yearId, int statisticId)
{
    // Each arg fills the lowest marker left, so the calls must stay in the order region, year,
    // statistic.
    return QStringLiteral("select * from b_org_form_completed where  org_id in (select id from "
                          "b_orgs where region_id =  %1)and isnull(completed,0)=1  and year_id = "
                          "%2 and statistic_id = %3")
        .arg(regionId)
        .arg(yearId)
        .arg(statisticId);
}

QString regionStatisticsQuery(int regionId, int yearId, int statisticId)
{
    // Unlike completedFormsQuery, this leaves out units whose tajzie is set to anything but 0.
    return QStringLiteral("select * from b_org_details where org_id in (select id from b_orgs "
                          "where isnull(tajzie , 0 ) = 0 and region_id = ") +
           QString::number(regionId) + QStringLiteral(") and year_id =") + QString::number(yearId) +
           QStringLiteral(" and statistic_id = ") + QString::number(statisticId);
}

QString personRegionsQuery(qint64 code)
{
    return QStringLiteral(" select sync_region_id from p_master_1_region where f_cod = ") +
           QString::number(code);
}

QString personHomeRegionQuery(qint64 code)
{
    return QStringLiteral(" select f_mna from p_master_1 where f_cod = ") + QString::number(code);
}

QString personNameQuery(qint64 code)
{
    return QStringLiteral(" select f_nam, f_fam  from p_master_1  where f_cod = ") +
           QString::number(code);
}

QString approvedNewOrgsQuery(int regionId)
{
    // Units already received are not filtered out: `proceed` comes back as a column, null as 0,
    // for the reader to tell them apart. newOrgsReceivedStatement sets it to 1.
    return QStringLiteral(
               "select ID , name , address_type_id ,region_id  ,ISNULL(proceed,0) proceed  from "
               "Kx_new_orgs  where  admin_confirmed =  1 and region_id =") +
           QString::number(regionId);
}

QString newOrgsReceivedStatement(const QList<qint64>& ids, const QString& day)
{
    return QStringLiteral(" update Kx_new_orgs set proceed=1 ,downloads_date = ") + quoted(day) +
           QStringLiteral("  where id in (") + idList(ids) + QStringLiteral(" )");
}

QString requestedNameQuery(int regionId, const QString& name)
{
    // A count gives one row even when nothing matches, so "none" is the value 0, not an empty
    // result.
    return QStringLiteral("select count(*) from b_new_orgs where region_id = ") +
           QString::number(regionId) + QStringLiteral(" and name = ") + quoted(name);
}

QString monhalRequestQuery(qint64 id)
{
    return QStringLiteral("select id ,confirmed , processed ,user_name , process_date , "
                          "request_date from b_monhal_orgs where  id = ") +
           QString::number(id);
}

QString monhalWithdrawStatement(qint64 id)
{
    return QStringLiteral("delete b_monhal_orgs where id = ") + QString::number(id);
}

QString monhalRequestStatement(bool replace, const QVariant& id, const QVariant& sectionId,
                               const QVariant& regionId, const QString& name, const QString& day)
{
    // The parentheses round the choice are needed: without them the insert would belong to the
    // empty branch alone, and `replace` would send only the delete. The two zeros start the
    // request as neither confirmed nor processed.
    return (replace ? monhalWithdrawStatement(id.toLongLong()) + QLatin1Char('\n') : QString()) +
           QStringLiteral("insert into b_monhal_orgs (id , section_id , region_id , name , "
                          "confirmed ,processed ,request_date) values (") +
           numberOrNull(id) + QLatin1Char(',') + numberOrNull(sectionId) + QLatin1Char(',') +
           numberOrNull(regionId) + QLatin1Char(',') + quoted(name) + QStringLiteral(",0,0,") +
           quoted(day) + QLatin1Char(')');
}

QString confirmedMonhalQuery(int regionId)
{
    // A null `processed` counts as not processed. A request leaves this list once
    // monhalProcessedStatement has set it to 1.
    return QStringLiteral("select id from b_monhal_orgs where confirmed =1 and isnull(processed , "
                          "0)  = 0  and region_id = ") +
           QString::number(regionId);
}

QString reactivateUnitsStatement(const QList<qint64>& ids)
{
    // Clearing tajzie along with the dissolution columns matters: regionStatisticsQuery skips
    // units where it is not 0.
    return QStringLiteral("update b_orgs set active = 1 , destroy_types_id = null , "
                          "destroy_reason = null , tajzie =0, tajzie_region_id =null, "
                          "tajzie_date =null where id in (") +
           idList(ids) + QStringLiteral(" )");
}

QString monhalProcessedStatement(const QList<qint64>& ids, const QString& userName,
                                 const QString& day)
{
    return QStringLiteral("update b_monhal_orgs set processed = 1 , user_name =") +
           quoted(userName) + QStringLiteral(" ,process_date =") + quoted(day) +
           QStringLiteral("  where id in (") + idList(ids) + QStringLiteral(" )");
}

TransferRequest siteRulesRequest(const foundation::Session& s)
{
    TransferRequest r;
    r.SchemaId = 0;
    r.TableName = QStringLiteral("b_samandehi_setad");
    r.Direction = 1;
    r.SelectFlag = 1;
    r.ImportType = 2;
    r.LogAtSite = 0;
    // The value of kDataCenterEndpoint.
    r.EndpointKind = 4;
    r.AllColumns = true;
    // The values stand in the order of the question marks: province first, then region.
    r.WhereText =
        SyncWhere(QStringLiteral(" state_id = ?  and  region_id = ?"), {s.StateId, s.RegionId});
    r.UseIndy = s.UseIndyClient;
    r.Keys = {QStringLiteral("id")};
    r.IdOffset = 10000000;
    return r;
}

} // namespace exchange
