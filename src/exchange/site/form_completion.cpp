/*
 * Works out which statistical forms each unit of a region must fill, compares them with the ticks
 * held at the site and sends new ticks back. The steps share two temporary tables on one
 * connection and need this order: create the tables, fill the units, build the unit and form
 * pairs, review against the site, then send. The review marks single forms and then whole units as
 * complete; the send relies on those marks to decide which rows go into b_org_form_completed
 * before that table is copied to the site.
 */
#include "exchange/site/form_completion.h"

#include "core/region_scope.h"
#include "core/session.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "db/transaction.h"
#include "exchange/site/site_queries.h"
#include "exchange/site/sync_class.h"
#include "exchange/site/web_connection.h"
#include "platform/result_set.h"
#include "server/common/condition_sql.h"
#include "server/common/typed_condition.h"

namespace exchange
{

namespace
{

// For statements whose failure must not stop the run, such as one row of many. Only database
// errors are swallowed; a tick that fails to be stored just leaves its form counted as not
// completed.
void quietly(db::Connection& a, const QString& sql, const QVariantList& params = {})
{
    try {
        a.exec(sql, params);
    } catch (const db::DbError&) {
    }
}

// A null or non-numeric value reads as 0.
qint64 columnInteger(const platform::ResultSet& rs, int row, const QString& name)
{
    return rs.value(row, name).toLongLong();
}

} // namespace

// The tables live on this connection, so the later steps must be given the same one. st_transfer
// and st_send stay null until a step sets them, which is why the queries wrap them in COALESCE.
void createCompletionTables(db::Connection& a)
{
    quietly(a, QStringLiteral("DROP TABLE IF EXISTS temp_form"));
    quietly(a, QStringLiteral("DROP TABLE IF EXISTS temp_b_org_form_completed"));
    quietly(a, QStringLiteral("CREATE TEMP TABLE temp_form (org_id BIGINT, org_name VARCHAR(200), "
                              "st_transfer INTEGER)"));
    quietly(a, QStringLiteral("CREATE TEMP TABLE temp_b_org_form_completed (form_id INTEGER, "
                              "statistic_id INTEGER, org_id BIGINT, year_id INTEGER, "
                              "completed INTEGER, st_send INTEGER)"));
}

void fillCompletionUnits(db::Connection& a, int regionId, int yearId)
{
    // A null destroy_types_id counts as 1000, so the unit stays for a yearId below that. With
    // yearId 90, a unit holding 90 is left out and one holding 91 is kept.
    a.exec(QStringLiteral("INSERT INTO temp_form (org_id, org_name) SELECT id, name FROM b_orgs "
                          "WHERE COALESCE(destroy_types_id, 1000) > ? AND COALESCE(tajzie, 0) = 0 "
                          "AND COALESCE(org_types_id, 0) NOT IN (24, 35) AND region_id = ?"),
           {yearId, regionId});
}

// Tests every form of the statistic against every unit not yet marked complete, one query per
// pair, so the time grows with forms times units. The step callback is called before each form and
// once at the end.
void buildCompletionForms(db::Connection& a, int statisticId, int yearId, int regionId,
                          const CompletionStep& step)
{
    const db::Rows forms =
        a.query(QStringLiteral("SELECT * FROM b_org_detail_forms WHERE id IN (SELECT form_id FROM "
                               "b_org_detail_form_statistics WHERE statistic_id = ?) ORDER BY id"),
                {statisticId});
    const db::Rows units =
        a.query(QStringLiteral("SELECT org_id FROM temp_form WHERE COALESCE(st_transfer, 0) = 0 "
                               "ORDER BY org_id"));
    QList<qint64> applying;
    // Matches are only collected while the read-only run is open; they are written after its block
    // has ended.
    QList<QPair<qint64, qint64>> pairs; // form, unit
    {
        db::ReadOnlyRun scope(a, server::kConditionTimeoutMs);
        for (int f = 0; f < forms.size(); ++f) {
            if (step) step(f, forms.size());
            // What runs is the condition as read, kept to the region.
            const server::ConditionRead read =
                server::readCondition(a, {{QStringLiteral("b_orgs"), QStringLiteral("O")}},
                                      forms[f].text(QStringLiteral("condition_sql")), regionId);
            // An unreadable condition drops the form for all units, whereas a query that fails
            // further down drops only that one pair.
            if (!read.ok()) continue;
            // The unit's placeholder comes first, so its value must precede read.values when the
            // query is bound. The brackets keep an OR in the condition from escaping the unit
            // test, and the line break keeps the closing bracket out of a trailing -- comment.
            const QString sql =
                QStringLiteral("SELECT 1 FROM b_orgs O WHERE O.id = ?") +
                (read.sql.isEmpty() ? QString()
                                    : QStringLiteral(" AND (") + read.sql + QStringLiteral("\n)"));
            for (int u = 0; u < units.size(); ++u) {
                const qint64 unit = units[u][0].toLongLong();
                try {
                    if (scope.exists(sql, QVariantList{unit} + read.values))
                        pairs.append({forms[f].integer(QStringLiteral("id")), unit});
                } catch (const db::DbError&) {
                }
            }
        }
    }
    for (const auto& p : pairs)
        quietly(a,
                QStringLiteral("INSERT INTO temp_b_org_form_completed (form_id, statistic_id, "
                               "org_id, year_id, completed) VALUES (?, ?, ?, ?, 0)"),
                {p.first, statisticId, p.second, yearId});
    // When no form applied to any unit, the subquery is empty and this clears the whole list.
    a.exec(QStringLiteral("DELETE FROM temp_form WHERE org_id NOT IN (SELECT org_id FROM "
                          "temp_b_org_form_completed)"));
    if (step) step(forms.size(), forms.size());
}

db::Rows completionUnits(db::Connection& a)
{
    // Completed units come first; a null st_transfer sorts together with 0.
    return a.query(QStringLiteral("SELECT st_transfer, org_id, org_name FROM temp_form "
                                  "ORDER BY COALESCE(st_transfer, 0) DESC, org_id"));
}

// The left join keeps a pair whose form has no row in b_org_detail_forms, with code and name null.
db::Rows completionForms(db::Connection& a, qint64 orgId)
{
    return a.query(QStringLiteral("SELECT tof.form_id AS form_id, bof.code AS code, bof.name AS "
                                  "name, tof.completed AS completed, tof.org_id AS org_id "
                                  "FROM temp_b_org_form_completed tof LEFT JOIN "
                                  "b_org_detail_forms bof ON tof.form_id = bof.id "
                                  "WHERE tof.org_id = ? ORDER BY tof.form_id"),
                   {orgId});
}

void setCompletedFormsOK(db::Connection& a, const foundation::Session& s, int value)
{
    const QString v = QString::number(value);
    const int region = foundation::dataRegionOf(a, s);
    if (region != 0) {
        // A region's review says how that region's forms stand, not the installation's.
        db::Tx tx(a);
        // The insert runs only when the update touched no row, and the transaction keeps the two
        // together.
        if (a.exec(QStringLiteral("UPDATE al_parameter_details SET paramvalue_detail = ? WHERE "
                                  "paramname_detail = 'CompletedFormsOK' AND region_id = ?"),
                   {v, region}) == 0)
            a.exec(
                QStringLiteral("INSERT INTO al_parameter_details (paramname_detail, "
                               "paramvalue_detail, region_id) VALUES ('CompletedFormsOK', ?, ?)"),
                {v, region});
        tx.commit();
        return;
    }
    if (a.query(QStringLiteral("SELECT paramname FROM al_parameters WHERE paramname = "
                               "'CompletedFormsOK'"))
            .size() > 0)
        a.exec(QStringLiteral("UPDATE al_parameters SET paramvalue = ? WHERE paramname = "
                              "'CompletedFormsOK'"),
               {v});
    else
        a.exec(QStringLiteral("INSERT INTO al_parameters (paramname, paramvalue) VALUES "
                              "('CompletedFormsOK', ?)"),
               {v});
}

// The list must not be empty, or the condition would read "in ()". For units 5 and 8 it becomes
// "org_id in (?,?) and statistic_id = ? and year_id = ?", with the values 5, 8, the statistic and
// the year in that order.
TransferRequest completionSendRequest(const foundation::Session& s, const QList<qint64>& units)
{
    TransferRequest r;
    r.TableName = QStringLiteral("b_org_form_completed");
    r.IdOffset = 10000000;
    r.Keys = {QStringLiteral("org_id"), QStringLiteral("form_id"), QStringLiteral("statistic_id"),
              QStringLiteral("year_id")};
    r.UseIndy = s.UseIndyClient;
    QStringList marks;
    QVariantList values;
    for (const qint64 unit : units) {
        marks << QStringLiteral("?");
        values << unit;
    }
    values << s.StatisticId << s.YearId;
    r.WhereText = SyncWhere(QStringLiteral(" org_id in (") + marks.join(u',') +
                                QStringLiteral(") and statistic_id = ? and year_id = ?"),
                            values);
    r.AllColumns = true;
    r.EndpointKind = 1;
    r.LogAtSite = 0;
    r.ImportType = 1;
    r.Direction = 2;
    return r;
}

CompletionReview reviewCompletion(db::Connection& a, TWebConnectionEx& site,
                                  const foundation::Session& s, const CompletionStep& step)
{
    CompletionReview out;
    platform::ResultSet ticks;
    // The site's statement text, its numbers written in from the session's integers.
    const QString sql = completedFormsQuery(s.RegionId, s.YearId, s.StatisticId);
    // A negative result is a failed read, and the review ends before any local row has changed.
    // Zero ticks is a valid answer and goes on.
    if (site.SelectAtSite(sql, ticks) < 0) {
        out.error = QStringLiteral("خطا در دريافت اطلاعات ") + site.GetConnectionLastError();
        return out;
    }
    // The ten extra steps keep the progress short of its end while the closing statements run: 40
    // ticks give a maximum of 50, the loop stops at 39 and the last call reports 50.
    const int total = ticks.rowCount() + 10;
    for (int r = 0; r < ticks.rowCount(); ++r) {
        if (step) step(r, total);
        // A tick for a pair that is not in the temporary table matches no row and is passed over.
        quietly(a,
                QStringLiteral("UPDATE temp_b_org_form_completed SET completed = 1 WHERE "
                               "org_id = ? AND form_id = ? AND COALESCE(completed, 0) = 0"),
                {columnInteger(ticks, r, QStringLiteral("org_id")),
                 columnInteger(ticks, r, QStringLiteral("form_id"))});
    }
    a.call(QStringLiteral("sp_FilterForm"), {{QStringLiteral("@mode"), 1}});
    // completed is 0 or 1, so the sum equals the count only when every form is ticked: three forms
    // with two ticks give 3 against 2, and the unit stays open.
    a.exec(QStringLiteral("UPDATE temp_form SET st_transfer = 1 WHERE org_id IN (SELECT tf.org_id "
                          "FROM temp_form tf INNER JOIN temp_b_org_form_completed tfc ON "
                          "tf.org_id = tfc.org_id GROUP BY tf.org_id HAVING COUNT(*) = "
                          "SUM(COALESCE(tfc.completed, 0)))"));
    if (step) step(total, total);
    out.ok = true;
    out.formsLeft = a.query(QStringLiteral("SELECT 1 FROM temp_b_org_form_completed WHERE "
                                           "COALESCE(completed, 0) = 0"))
                        .size() > 0;
    setCompletedFormsOK(a, s, out.formsLeft ? 0 : 1);
    return out;
}

// Changes the local table first and commits, then copies it to the site. If the copy fails, false
// is returned with the local rows already replaced.
bool sendCompletion(db::Connection& a, const foundation::Session& s, const QList<qint64>& units,
                    QString* error)
{
    {
        db::Tx tx(a);
        // Units already complete are not marked; their rows still go out through the completed
        // test of the insert below.
        for (const qint64 unit : units)
            a.exec(QStringLiteral("UPDATE temp_b_org_form_completed SET st_send = 1 WHERE "
                                  "org_id = ? AND org_id NOT IN (SELECT org_id FROM temp_form "
                                  "WHERE COALESCE(st_transfer, 0) = 1)"),
                   {unit});
        // The table is shared by every user of the database: only the region's rows of the
        // year and period are replaced.
        a.exec(QStringLiteral("DELETE FROM b_org_form_completed WHERE org_id IN (SELECT id FROM "
                              "b_orgs WHERE region_id = ?) AND statistic_id = ? AND year_id = ?"),
               {s.RegionId, s.StatisticId, s.YearId});
        // Each row is written with completed 1. If a unit has form 1 ticked and form 2 not,
        // choosing it sends both, and leaving it unchosen sends only form 1.
        a.exec(QStringLiteral("INSERT INTO b_org_form_completed (form_id, statistic_id, org_id, "
                              "year_id, completed) SELECT form_id, statistic_id, org_id, year_id, "
                              "1 FROM temp_b_org_form_completed WHERE COALESCE(st_send, 0) = 1 "
                              "OR COALESCE(completed, 0) = 1"));
        tx.commit();
    }
    TSyncClass sync(a, s);
    sync.OfflineMode = false;
    // Only the units this office holds: the site's rows of units it does not hold (made at the
    // site or by another office) stay as they are.
    const db::Rows held = a.query(
        QStringLiteral("SELECT id FROM b_orgs WHERE region_id = ? ORDER BY id"), {s.RegionId});
    // With no units there is nothing to copy, and the request's list of placeholders would be
    // empty.
    if (held.isEmpty()) return true;
    QList<qint64> ids;
    for (int i = 0; i < held.size(); ++i)
        ids << held[i][0].toLongLong();
    // The request covers all units held for the region, not just the chosen ones, in line with the
    // rows replaced above.
    TransferRequest r = completionSendRequest(s, ids);
    QStringList log;
    r.Log = &log;
    sync.TransferTable(r);
    // error may be null; the result alone then tells of the failure.
    if (sync.Failed && error) *error = sync.LastError;
    return !sync.Failed;
}

} // namespace exchange
