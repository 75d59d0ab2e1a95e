/*
 * Compares, for one region and school year, the hours needed with the hours given by signification
 * rows and bought in, and stores one b_balance row per unit, group, post and grp. A run settles
 * the year first, then the criterion day, because the default day is looked up by year and region,
 * and then rebuilds the region's rows in one transaction. The balance itself is a single INSERT
 * over chained CTEs, assembled from the small SQL builders above it. Their placeholders are
 * positional, so the values are appended beside each piece of text in the same order.
 */
#include "server/need_balance.h"

#include "db/connection.h"
#include "db/db_error.h"
#include "db/parameters.h"
#include "db/procedures.h"
#include "db/transaction.h"
#include "db/values.h"
#include "server/school_year.h"

#include <QRegularExpression>

namespace server
{

namespace
{

const char16_t* const kBadCriterionDate = u" تاريخ ملاك سيستم ، درست وارد نشده مثال 1389/07/01";

// A stored date as Jalali text: Jalali text stays, a Gregorian date or date-time is turned.
QString persianDate(const QVariant& value)
{
    if (value.isNull()) return {};
    if (value.typeId() == QMetaType::QDate || value.typeId() == QMetaType::QDateTime)
        return jalaliText(db::toDate(value));
    // Ten characters hold the day, so the time part of "2010-09-23 00:00:00" is cut off here.
    QString text = value.toString().trimmed().left(10);
    text.replace(u'-', u'/');
    // The Jalali reading comes first; the text is read as a Gregorian ISO date when jalaliInput
    // refuses it, which is why the dashes are put back below.
    if (jalaliInput(text).isValid()) return text;
    text.replace(u'/', u'-');
    return jalaliText(QDate::fromString(text, Qt::ISODate));
}

// SQL that prints a figure as a whole number. The inner cast to INTEGER matters on SQLite, where
// ROUND gives a real and 36 would otherwise print as "36.0".
QString numberText(const QString& expr)
{
    return QStringLiteral("CAST(CAST(ROUND(%1) AS INTEGER) AS VARCHAR(20))").arg(expr);
}

// Equality of the four key columns. Inside the balance statement a missing unit or post is -1
// (keys are positive), so the keys join by plain equality, which SQLite can index.
QString sameKey(const QString& left, const QString& right)
{
    // For left "l" and right "k" the result begins "l.org_id = k.org_id AND l.group_id =
    // k.group_id". Plain equality never matches NULL, so both sides must already carry -1 for a
    // missing unit or post.
    QStringList parts;
    for (const char* column : {"org_id", "group_id", "post_id", "grp"})
        parts << QStringLiteral("%1.%3 = %2.%3").arg(left, right, QLatin1String(column));
    return parts.join(QStringLiteral(" AND "));
}

} // namespace

// Month and day need two digits: "1389/07/01" is read, while "1389/7/1" gives an invalid date.
// Callers test isValid(), as nothing is thrown here.
QDate jalaliInput(const QString& text)
{
    static const QRegularExpression shape(QStringLiteral("^([0-9]{4})/([0-9]{2})/([0-9]{2})$"));
    const QRegularExpressionMatch m = shape.match(text.trimmed());
    if (!m.hasMatch()) return {};
    return jalaliDay(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
}

// Takes the region's stored start date for the year, the lowest id winning when there are several,
// and otherwise builds the first day of the PAYROLLMONTH month. Returns an empty text when the
// year has no item_id or the month is not 1 to 12; needCriterionDay turns that into its error.
QString defaultCriterionDate(db::Connection& a, int yearId, int regionId)
{
    const db::Rows stored =
        a.query(QStringLiteral("SELECT paramvalue_detail FROM al_parameter_details "
                               "WHERE paramname_detail = 'PAYROLLMONTH_STARTDATE' AND "
                               "region_id = ? AND year_id = ? ORDER BY id"),
                {regionId, yearId});
    if (!stored.isEmpty()) return persianDate(stored.first());

    const QVariant item =
        a.scalar(QStringLiteral("SELECT item_id FROM al_education_years WHERE id = ?"), {yearId});
    bool ok = false;
    const int month = db::GetParameterValue(a, QStringLiteral("PAYROLLMONTH")).trimmed().toInt(&ok);
    if (item.isNull() || !ok || month < 1 || month > 12) return {};
    int year = item.toInt();
    // A short year is completed: item 89 with month 7 gives 1389/07/01, and with month 3 it gives
    // 1390/03/01.
    if (year < 1300) year += 1300;
    // The school year starts in month 7: its months 1 to 6 belong to the next Jalali year.
    if (month <= 6) ++year;
    return QStringLiteral("%1/%2/01").arg(year).arg(month, 2, 10, QLatin1Char('0'));
}

// A missing, non-numeric or non-positive THISYEAR stops the run here, before computeBalance
// deletes anything.
int needYearId(db::Connection& a)
{
    bool ok = false;
    const int year = db::GetParameterValue(a, QStringLiteral("THISYEAR")).trimmed().toInt(&ok);
    if (!ok || year <= 0)
        throw db::DbError(QStringLiteral("سال تحصيلي جاري (THISYEAR) در پارامترهاي سيستم تعريف نشده است"));
    return year;
}

// A blank input falls back to the default date, and both pass through jalaliInput, so an empty
// default and a mistyped date end in the same DbError.
QDate needCriterionDay(db::Connection& a, const QVariant& jalali, int yearId, int regionId)
{
    QString text = jalali.isNull() ? QString() : jalali.toString().trimmed();
    if (text.isEmpty()) text = defaultCriterionDate(a, yearId, regionId);
    const QDate day = jalaliInput(text);
    if (!day.isValid()) throw db::DbError(QString::fromUtf16(kBadCriterionDate));
    return day;
}

// Condition for a row's start and end against a period, with eight placeholders. With one day in
// every place it holds when the day lies between start and end, or equals either of them, so a row
// with no end date counts on its start day alone.
QString inForceSql(const QString& start, const QString& end)
{
    return QStringLiteral("((%1 <= ? AND %2 >= ?) OR (%1 >= ? AND %2 <= ?) OR "
                          "(%2 >= ? AND %2 <= ?) OR (%1 >= ? AND %1 <= ?))")
        .arg(start, end);
}

// The count of eight must match the placeholders in inForceSql; one more or less would shift every
// value bound after it.
QVariantList inForceParams(const QDate& day)
{
    QVariantList out;
    for (int i = 0; i < 8; ++i)
        out << day;
    return out;
}

// Hours count as 36 when both the field and the hours are empty or 0. With field 12 and no hours
// the result is 0, and with no field and 24 hours it is 24.
QString countedHoursSql(const QString& field, const QString& hours)
{
    return QStringLiteral("CASE WHEN COALESCE(%1, 0) = 0 AND COALESCE(%2, 0) = 0 THEN 36 "
                          "ELSE COALESCE(%2, 0) END")
        .arg(field, hours);
}

// The row's own grp wins when it is not 0; otherwise the smallest grp among the need lines of the
// same unit, group and year, or 0 if there are none. The text relies on the aliases d and h of the
// statement around it.
QString rowLetterGroupSql()
{
    return QStringLiteral(
        "CASE WHEN COALESCE(d.grp, 0) <> 0 THEN d.grp ELSE COALESCE((SELECT MIN(COALESCE(nl.grp, "
        "0)) FROM b_need nl WHERE nl.org_id = d.org_id AND nl.train_group_id = d.train_group_id "
        "AND nl.year_id = h.year_id), 0) END");
}

// Builds an SQL expression, not the text itself. A NULL operand would make the whole text NULL, so
// the figures passed in must be coalesced. Each figure is rounded separately: need 10.4 and bound
// 5.6 print as 10 and 6, with a deviation of 5 (from 4.8).
QString balanceTraceSql(const QString& need, const QString& persons, const QString& bound,
                        const QString& unbound, const QString& purchased,
                        const QString& deviation)
{
    const QString personsText =
        persons.isEmpty() ? QString()
                          : QStringLiteral(" || ' (' || %1 || ' نفر)'").arg(numberText(persons));
    return QStringLiteral("'نياز ' || %1%2 || ' - موظف ' || %3 || ' - غير موظف ' || %4 || "
                          "' - خريد خدمت ' || %5 || ' = انحراف ' || %6")
        .arg(numberText(need), personsText, numberText(bound), numberText(unbound),
             numberText(purchased), numberText(deviation));
}

// Replaces the b_balance rows of one region and year and returns the count from the INSERT. The
// lock comes before the DELETE and lasts until the transaction ends, so a second run waits and
// then deletes the first run's rows instead of adding to them.
int computeBalance(db::Connection& a, int regionId, int yearId, const QDate& day, bool needRun)
{
    db::Tx tx(a);
    // Two windows computing the same region at once must not both insert.
    if (a.dialect().isPostgres())
        a.exec(QStringLiteral("SELECT pg_advisory_xact_lock(hashtext(?))"),
               {QStringLiteral("b_balance:%1:%2").arg(regionId).arg(yearId)});
    a.exec(QStringLiteral("DELETE FROM b_balance WHERE region_id = ? AND year_id = ?"),
           {regionId, yearId});

    // The COALESCE keeps this from being NULL, so its negation also works: a row with no status
    // takes the NOT branch below instead of dropping out of both.
    const QString lump = QStringLiteral("COALESCE(d.status_in_tovra, 0) IN (10, 91, 92)");
    QVariantList params;
    QString sql = QStringLiteral(
        "INSERT INTO b_balance (region_id, year_id, org_id, train_group_id, post_id, grp, "
        "reqhrscount, reqpostcount, curhrscountbound, curhrscountunbound, curoutsource, "
        "sumcurhrscount, rejectempty, trace, criterion_date) "
        // The need lines of the region's units and of the region itself.
        "WITH lines AS (SELECT COALESCE(n.org_id, -1) AS org_id, n.train_group_id AS group_id, "
        "COALESCE(n.post_id, -1) AS post_id, COALESCE(n.grp, 0) AS grp, SUM(COALESCE(n.hours, 0)) AS hours, "
        "SUM(COALESCE(n.cnt, 0)) AS persons FROM b_need n LEFT JOIN b_orgs o ON o.id = n.org_id "
        "WHERE n.year_id = ? AND n.train_group_id IS NOT NULL AND ((n.org_id IS NOT NULL AND "
        "COALESCE(o.region_id, n.region_id) = ?) OR (n.org_id IS NULL AND n.region_id = ?)) "
        "GROUP BY n.org_id, n.train_group_id, n.post_id, COALESCE(n.grp, 0)), "
        "named AS (SELECT DISTINCT org_id, group_id, post_id FROM lines "
        "WHERE post_id <> -1), ");
    // A line's region is that of its unit when known, else the line's own; a line without a unit
    // goes by its own region.
    params << yearId << regionId << regionId;
    // Confirmed rows in force on the day; lump-sum statuses count for the region.
    sql += QStringLiteral("letters AS (SELECT CASE WHEN %1 THEN -1 ELSE COALESCE(d.org_id, -1) END "
                          "AS org_id, d.train_group_id AS group_id, COALESCE(d.post_id, -1) AS "
                          "post_id, CASE WHEN %1 THEN COALESCE(d.grp, 0) "
                          "ELSE %4 END AS grp, "
                          "CASE WHEN d.train_type_id = 1 THEN 1 ELSE 0 END AS bound, %2 AS hours "
                          "FROM b_significations_detail d INNER JOIN b_significations_head h "
                          "ON h.id = d.hid LEFT JOIN b_orgs o ON o.id = d.org_id "
                          "WHERE h.year_id = ? AND d.isconfirmed = 1 AND d.train_group_id IS NOT "
                          "NULL AND COALESCE(d.status_in_tovra, 0) <> 17 AND ((%1 AND "
                          "h.region_id = ?) OR (NOT %1 AND COALESCE(o.region_id, h.region_id) = "
                          "?)) AND %3), ")
               .arg(lump, countedHoursSql(QStringLiteral("d.train_field_id"),
                                          QStringLiteral("d.hours")),
                    inForceSql(QStringLiteral("d.start_date"), QStringLiteral("d.end_date")),
                    rowLetterGroupSql());
    // Year, region for the lump-sum branch, region for the unit branch, then the eight days of
    // inForceSql.
    params << yearId << regionId << regionId << inForceParams(day);
    // A row counts for its post where a need line names the post, else for the group.
    sql += QStringLiteral(
        "given AS (SELECT org_id, group_id, post_id, grp, "
        "SUM(CASE WHEN bound = 1 THEN hours ELSE 0 END) AS bound, "
        "SUM(CASE WHEN bound = 1 THEN 0 ELSE hours END) AS unbound FROM (SELECT l.org_id, "
        "l.group_id, CASE WHEN EXISTS (SELECT 1 FROM named m WHERE m.org_id = l.org_id AND "
        "m.group_id = l.group_id AND m.post_id = l.post_id) THEN l.post_id ELSE -1 END AS post_id, l.grp, l.bound, l.hours FROM letters l) x "
        "GROUP BY org_id, group_id, post_id, grp), ");
    // Purchased hours in force on the day, with the first letter group of their key.
    sql += QStringLiteral(
        "bought0 AS (SELECT org_id, group_id, post_id, SUM(hours) AS hours FROM (SELECT "
        "s.org_id, s.train_group_id AS group_id, CASE WHEN EXISTS (SELECT 1 FROM named m WHERE "
        "m.org_id = s.org_id AND m.group_id = s.train_group_id AND m.post_id = s.post_id) THEN "
        "s.post_id ELSE -1 END AS post_id, COALESCE(s.hours, 0) AS hours FROM b_outsources s "
        "LEFT JOIN b_orgs o ON o.id = s.org_id WHERE s.year_id = ? AND s.org_id IS NOT NULL AND "
        "COALESCE(o.region_id, s.region_id) = ? AND s.train_group_id IS NOT NULL AND "
        "s.start_date <= ? AND s.end_date >= ?) x GROUP BY org_id, group_id, post_id), "
        "bought AS (SELECT b.org_id, b.group_id, b.post_id, COALESCE((SELECT MIN(k.grp) FROM "
        "(SELECT org_id, group_id, post_id, grp FROM lines UNION ALL SELECT org_id, group_id, "
        "post_id, grp FROM given) k WHERE k.org_id = b.org_id AND k.group_id = b.group_id AND "
        "k.post_id = b.post_id), 0) AS grp, b.hours FROM bought0 b), "
        "keys AS (SELECT org_id, group_id, post_id, grp FROM lines UNION SELECT org_id, "
        "group_id, post_id, grp FROM given UNION SELECT org_id, group_id, post_id, grp FROM "
        "bought), ");
    // Purchases carry no grp, so their hours go whole to the smallest one under their key: with
    // grp 1 and 2 present, 12 bought hours land on 1. Joining them to both would count them twice.
    // Their dates take a plain between test, hence two days and not eight.
    params << yearId << regionId << day << day;
    // The keys come from needs, letters and purchases together, so hours given where nothing is
    // needed still get a row, with need 0 and a negative deviation. Each joined set has one row
    // per key, which keeps the joins from multiplying figures.
    sql += QStringLiteral("figures AS (SELECT k.org_id, k.group_id, k.post_id, k.grp, "
                          "COALESCE(l.hours, 0) AS need, COALESCE(l.persons, 0) AS persons, "
                          "COALESCE(g.bound, 0) AS bound, COALESCE(g.unbound, 0) AS unbound, "
                          "COALESCE(b.hours, 0) AS bought FROM keys k "
                          "LEFT JOIN lines l ON %1 LEFT JOIN given g ON %2 "
                          "LEFT JOIN bought b ON %3) ")
               .arg(sameKey(QStringLiteral("l"), QStringLiteral("k")),
                    sameKey(QStringLiteral("g"), QStringLiteral("k")),
                    sameKey(QStringLiteral("b"), QStringLiteral("k")));
    // The -1 markers become NULL again on storing. Need 72, bound 36, unbound 0 and bought 12 give
    // a sum of 48 and a deviation of 24, which is stored in rejectempty; a positive value means
    // hours are short.
    sql += QStringLiteral("SELECT ?, ?, NULLIF(org_id, -1), group_id, NULLIF(post_id, -1), grp, "
                          "need, persons, bound, "
                          "unbound, bought, bound + unbound + bought, "
                          "need - (bound + unbound + bought), %1, ? FROM figures")
               .arg(balanceTraceSql(QStringLiteral("need"), QStringLiteral("persons"),
                                    QStringLiteral("bound"), QStringLiteral("unbound"),
                                    QStringLiteral("bought"),
                                    QStringLiteral("need - (bound + unbound + bought)")));
    params << regionId << yearId << day;
    const int rows = int(a.exec(sql, params));

    // Clears the flag that the b_org_details trigger sets to '1', in the same transaction as the
    // new figures, so the two change together.
    if (needRun)
        a.exec(QStringLiteral("UPDATE al_parameter_details SET paramvalue_detail = '0' WHERE "
                              "paramname_detail = 'CHANGEORGDETAILS' AND region_id = ? AND "
                              "year_id = ?"),
               {regionId, yearId});
    tx.commit();
    return rows;
}

void registerBalanceProcedures(db::ProcedureRegistry& registry)
{
    const auto in = [](const char* name, const char* type, const QVariant& fallback = {}) {
        return db::ProcParam{QLatin1String(name), QLatin1String(type), fallback};
    };
    // @st_work is accepted and not used.
    registry.add({QStringLiteral("ComputeBalanceSP"),
                  {in("@deleteinsert", "int", 0), in("@st_work", "int", 1),
                   in("@PAYROLLMONTH_Input", "text"), in("@ThisRegion_Multi", "int", 0)},
                  [](db::Connection& a, db::ProcCall& call) {
                      const int region = call[QStringLiteral("@ThisRegion_Multi")].toInt();
                      const int year = needYearId(a);
                      const QDate day = needCriterionDay(
                          a, call[QStringLiteral("@PAYROLLMONTH_Input")], year, region);
                      // The old rows are replaced whatever @deleteinsert holds; the value 1 adds
                      // the reset of the change flag.
                      computeBalance(a, region, year, day,
                                     call[QStringLiteral("@deleteinsert")].toInt() == 1);
                  }});

    db::Procedure persian{QStringLiteral("Get_PersianDate"),
                          {in("@date", "text")},
                          [](db::Connection&, db::ProcCall& call) {
                              call.result.returnValue = persianDate(call[QStringLiteral("@date")]);
                          }};
    // Set before the add, since the procedure is moved into the registry there.
    persian.returnType = QStringLiteral("text");
    registry.add(std::move(persian));
}

} // namespace server
