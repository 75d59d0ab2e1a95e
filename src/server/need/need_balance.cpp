/*
 * Computes the balance of teaching hours for a region and year, and holds the date and SQL pieces
 * that the need forms share with it. A run goes from the year parameter to the criterion day and
 * then to computeBalance, which replaces the stored rows with one large INSERT built from named
 * subqueries. The SQL helpers return text with positional placeholders, so their values have to be
 * bound in the order in which the pieces appear. Trouble with the year or the day is thrown as
 * DbError before the balance is touched.
 */
#include "server/need/need_balance.h"

#include "db/connection.h"
#include "db/db_error.h"
#include "db/locks.h"
#include "db/parameters.h"
#include "db/procedures.h"
#include "db/transaction.h"
#include "db/values.h"
#include "server/common/school_year.h"

#include <QRegularExpression>

namespace server
{

namespace
{

const char16_t* const kBadCriterionDate = u" تاريخ ملاك سيستم ، درست وارد نشده مثال 1389/07/01";

// A stored date as Jalali text: Jalali text stays, a Gregorian date or date-time is turned.
QString persianDate(const QVariant& value)
{
    // The Jalali reading is tried first, on the first ten characters with dashes turned to
    // slashes, so "1389-07-01" comes back as "1389/07/01". Text that fails it is read as a
    // Gregorian ISO date.
    if (value.isNull()) return {};
    if (value.typeId() == QMetaType::QDate || value.typeId() == QMetaType::QDateTime)
        return jalaliText(db::toDate(value));
    QString text = value.toString().trimmed().left(10);
    text.replace(u'-', u'/');
    if (jalaliInput(text).isValid()) return text;
    text.replace(u'/', u'-');
    return jalaliText(QDate::fromString(text, Qt::ISODate));
}

QString numberText(const QString& expr)
{
    // Rounds first and then casts to an integer, so the text shows whole hours without a decimal
    // part. The length in the cast makes it valid on databases that want one.
    return QStringLiteral("CAST(CAST(ROUND(%1) AS INTEGER) AS VARCHAR(20))").arg(expr);
}

} // namespace

QDate jalaliInput(const QString& text)
{
    // Month and day need two digits: "1389/7/1" and "1389-07-01" both fail here, before the
    // calendar is asked whether the day exists.
    static const QRegularExpression shape(QStringLiteral("^([0-9]{4})/([0-9]{2})/([0-9]{2})$"));
    const QRegularExpressionMatch m = shape.match(text.trimmed());
    if (!m.hasMatch()) return {};
    return jalaliDay(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
}

QString defaultCriterionDate(db::Connection& a, int yearId, int regionId)
{
    const db::Rows stored =
        a.query(QStringLiteral("SELECT paramvalue_detail FROM al_parameter_details "
                               "WHERE paramname_detail = 'PAYROLLMONTH_STARTDATE' AND "
                               "region_id = ? AND year_id = ? ORDER BY id"),
                {regionId, yearId});
    // The stored row with the smallest id decides. Once there is one, the payroll month below is
    // not tried, even if the stored value gives no usable day.
    if (!stored.isEmpty()) return persianDate(stored.first());

    const QVariant item =
        a.scalar(QStringLiteral("SELECT item_id FROM al_education_years WHERE id = ?"), {yearId});
    bool ok = false;
    const int month = db::ParameterValue(a, QStringLiteral("PAYROLLMONTH")).trimmed().toInt(&ok);
    // An unknown school year, a payroll month that is not a number or one outside 1 to 12 gives
    // empty text; needCriterionDay turns that into an error.
    if (item.isNull() || !ok || month < 1 || month > 12) return {};
    int year = item.toInt();
    // The year may be stored in short form: 89 becomes 1389, while 1389 stays as it is.
    if (year < 1300) year += 1300;
    // The school year starts in month 7: its months 1 to 6 belong to the next Jalali year.
    if (month <= 6) ++year;
    // For the school year 1389, month 7 gives "1389/07/01" and month 3 gives "1390/03/01".
    return QStringLiteral("%1/%2/01").arg(year).arg(month, 2, 10, QLatin1Char('0'));
}

int needYearId(db::Connection& a)
{
    bool ok = false;
    // Read on the caller's connection: a connection of its own costs a new server session
    // (about 0.1 s on PostgreSQL) at every call of every need procedure.
    const int year = db::ParameterValue(a, QStringLiteral("THISYEAR")).trimmed().toInt(&ok);
    // Zero and negative years are refused like a missing one, because the year goes into the
    // filters of the deletes and inserts that follow.
    if (!ok || year <= 0)
        throw db::DbError(
            QStringLiteral("سال تحصيلي جاري (THISYEAR) در پارامترهاي سيستم تعريف نشده است"));
    return year;
}

QDate needCriterionDay(db::Connection& a, const QVariant& jalali, int yearId, int regionId)
{
    QString text = jalali.isNull() ? QString() : jalali.toString().trimmed();
    // The default is used for null or blank input only. Text that is given but unreadable does not
    // fall back to it; it fails below.
    if (text.isEmpty()) text = defaultCriterionDate(a, yearId, regionId);
    const QDate day = jalaliInput(text);
    if (!day.isValid()) throw db::DbError(QString::fromUtf16(kBadCriterionDate));
    return day;
}

QString inForceSql(const QString& start, const QString& end)
{
    // With the same day in all eight places, the first case is the ordinary one, start and end
    // around the day. The last two match a row that ends or starts exactly on it. A comparison
    // with null does not hold, so a row without an end matches only on its start day.
    return QStringLiteral("((%1 <= ? AND %2 >= ?) OR (%1 >= ? AND %2 <= ?) OR "
                          "(%2 >= ? AND %2 <= ?) OR (%1 >= ? AND %1 <= ?))")
        .arg(start, end);
}

QVariantList inForceParams(const QDate& day)
{
    QVariantList out;
    // One value for each placeholder of inForceSql. The two functions must change together, or the
    // parameters after them shift.
    for (int i = 0; i < 8; ++i)
        out << day;
    return out;
}

QString countedHoursSql(const QString& field, const QString& hours)
{
    // Field 0 with hours 0 counts 36, field 5 with hours 0 counts 0, and field 0 with hours 12
    // counts 12. Null is treated as 0 in both columns.
    return QStringLiteral("CASE WHEN COALESCE(%1, 0) = 0 AND COALESCE(%2, 0) = 0 THEN 36 "
                          "ELSE COALESCE(%2, 0) END")
        .arg(field, hours);
}

QString rowLetterGroupSql()
{
    // The subquery reads the aliases d and h of the statement it is put into, so that statement
    // must define both. Without a matching need line the result is 0.
    return QStringLiteral(
        "CASE WHEN COALESCE(d.grp, 0) <> 0 THEN d.grp ELSE COALESCE((SELECT MIN(COALESCE(nl.grp, "
        "0)) FROM b_need nl WHERE nl.org_id = d.org_id AND nl.train_group_id = d.train_group_id "
        "AND nl.year_id = h.year_id), 0) END");
}

QString balanceTraceSql(const QString& need, const QString& persons, const QString& bound,
                        const QString& unbound, const QString& purchased, const QString& deviation)
{
    // The expressions are joined with ||, where one null makes the whole text null, so callers
    // pass expressions that have a value.
    const QString personsText =
        persons.isEmpty() ? QString()
                          : QStringLiteral(" || ' (' || %1 || ' نفر)'").arg(numberText(persons));
    return QStringLiteral("'نياز ' || %1%2 || ' - موظف ' || %3 || ' - غير موظف ' || %4 || "
                          "' - خريد خدمت ' || %5 || ' = انحراف ' || %6")
        .arg(numberText(need), personsText, numberText(bound), numberText(unbound),
             numberText(purchased), numberText(deviation));
}

int computeBalance(db::Connection& a, int regionId, int yearId, const QDate& day, bool needRun)
{
    // The delete and the insert share one transaction, so a failure in the long statement below
    // leaves the former balance in place.
    db::Tx tx(a);
    // Two windows computing the same region at once must not both insert.
    db::lockForTransaction(a, QStringLiteral("b_balance:%1:%2").arg(regionId).arg(yearId));
    a.exec(QStringLiteral("DELETE FROM b_balance WHERE region_id = ? AND year_id = ?"),
           {regionId, yearId});

    // The rows are summed per stored key first, so that the lookups below (unit, first letter
    // group, named post) run once per key rather than once per row.
    const QString lump = QStringLiteral("COALESCE(r.status, 0) IN (10, 91, 92)");
    // These statuses are taken off their unit and put on the region itself, written as -1. A real
    // value is used instead of null because the joins below compare with =, which does not match
    // nulls.
    const QString unit =
        QStringLiteral("CASE WHEN %1 THEN -1 ELSE COALESCE(r.unit, -1) END").arg(lump);
    const QString hours =
        countedHoursSql(QStringLiteral("d.train_field_id"), QStringLiteral("d.hours"));
    // Values are appended right after the piece of SQL that holds their placeholders. Moving a
    // subquery means moving its params line too.
    QVariantList params;
    QString sql = QStringLiteral(
        "INSERT INTO b_balance (region_id, year_id, org_id, train_group_id, post_id, grp, "
        "reqhrscount, reqpostcount, curhrscountbound, curhrscountunbound, curoutsource, "
        "sumcurhrscount, rejectempty, trace, criterion_date) "
        // The need lines of the region's units and of the region itself.
        "WITH lines AS (SELECT COALESCE(n.org_id, -1) AS org_id, n.train_group_id AS group_id, "
        "COALESCE(n.post_id, -1) AS post_id, COALESCE(n.grp, 0) AS grp, SUM(COALESCE(n.hours, 0)) "
        "AS hours, "
        "SUM(COALESCE(n.cnt, 0)) AS persons FROM b_need n LEFT JOIN b_orgs o ON o.id = n.org_id "
        "WHERE n.year_id = ? AND n.train_group_id IS NOT NULL AND ((n.org_id IS NOT NULL AND "
        "COALESCE(o.region_id, n.region_id) = ?) OR (n.org_id IS NULL AND n.region_id = ?)) "
        "GROUP BY n.org_id, n.train_group_id, n.post_id, COALESCE(n.grp, 0)), "
        "named AS (SELECT DISTINCT org_id, group_id, post_id FROM lines "
        "WHERE post_id <> -1), ");
    // The year comes first, then the region twice: once for lines with a unit, whose own region
    // wins over the line's, and once for lines without a unit.
    params << yearId << regionId << regionId;
    // Confirmed rows in force on the day, summed per header region and stored key.
    sql +=
        QStringLiteral(
            "raw AS (SELECT d.org_id AS unit, h.region_id AS head_region, d.status_in_tovra AS "
            "status, d.train_group_id AS group_id, d.post_id AS post, d.grp AS grp, "
            "SUM(CASE WHEN d.train_type_id = 1 THEN %1 ELSE 0 END) AS bound, "
            "SUM(CASE WHEN d.train_type_id = 1 THEN 0 ELSE %1 END) AS unbound "
            "FROM b_significations_detail d INNER JOIN b_significations_head h ON h.id = d.hid "
            "WHERE h.year_id = ? AND d.isconfirmed = 1 AND d.train_group_id IS NOT NULL AND "
            "COALESCE(d.status_in_tovra, 0) <> 17 AND %2 "
            "GROUP BY h.region_id, d.org_id, d.status_in_tovra, d.train_group_id, d.post_id, "
            "d.grp), ")
            .arg(hours, inForceSql(QStringLiteral("d.start_date"), QStringLiteral("d.end_date")));
    // The day values fill the in-force condition at %2. Hours of train type 1 are summed as bound
    // and those of other types, null included, as unbound. Status 17 is left out altogether.
    params << yearId << inForceParams(day);
    // The rows of the region (lump-sum statuses count for the region itself); a row counts for
    // its post where a need line of the unit and group names it, else for the group; its letter
    // group is its own, else the first of its unit's need lines of the group.
    sql += QStringLiteral(
               "given AS (SELECT %1 AS org_id, r.group_id, CASE WHEN m.post_id IS NULL THEN -1 "
               "ELSE r.post END AS post_id, CASE WHEN %2 OR COALESCE(r.grp, 0) <> 0 THEN "
               "COALESCE(r.grp, 0) ELSE COALESCE((SELECT MIN(COALESCE(nl.grp, 0)) FROM b_need nl "
               "WHERE nl.org_id = r.unit AND nl.train_group_id = r.group_id AND nl.year_id = ?), "
               "0) END AS grp, r.bound, r.unbound FROM raw r LEFT JOIN b_orgs o ON o.id = r.unit "
               "LEFT JOIN named m ON m.org_id = %1 AND m.group_id = r.group_id AND m.post_id = "
               "r.post WHERE (%2 AND r.head_region = ?) OR (NOT %2 AND "
               "COALESCE(o.region_id, r.head_region) = ?)), ")
               .arg(unit, lump);
    // The year belongs to the letter group subquery. The two regions serve the two halves of the
    // WHERE: lump statuses go by the header's region, other rows by the unit's region, or the
    // header's when the unit has none.
    params << yearId << regionId << regionId;
    // Purchased hours in force on the day, on the first letter group of their key.
    sql += QStringLiteral(
        "bought0 AS (SELECT s.org_id, s.train_group_id AS group_id, CASE WHEN m.post_id IS NULL "
        "THEN -1 ELSE s.post_id END AS post_id, SUM(COALESCE(s.hours, 0)) AS hours "
        "FROM b_outsources s LEFT JOIN b_orgs o ON o.id = s.org_id LEFT JOIN named m ON "
        "m.org_id = s.org_id AND m.group_id = s.train_group_id AND m.post_id = s.post_id "
        "WHERE s.year_id = ? AND s.org_id IS NOT NULL AND COALESCE(o.region_id, s.region_id) = ? "
        "AND s.train_group_id IS NOT NULL AND s.start_date <= ? AND s.end_date >= ? "
        "GROUP BY s.org_id, s.train_group_id, CASE WHEN m.post_id IS NULL THEN -1 ELSE "
        "s.post_id END), "
        "bought AS (SELECT b.org_id, b.group_id, b.post_id, COALESCE(MIN(k.grp), 0) AS grp, "
        "b.hours FROM bought0 b LEFT JOIN (SELECT org_id, group_id, post_id, grp FROM lines "
        "UNION ALL SELECT org_id, group_id, post_id, grp FROM given) k ON k.org_id = b.org_id "
        "AND k.group_id = b.group_id AND k.post_id = b.post_id "
        "GROUP BY b.org_id, b.group_id, b.post_id, b.hours), ");
    // Purchases carry no letter group, so bought joins them to the smallest one known for their
    // key. With groups 1 and 2 on a key, the hours land on 1 and are counted once. A key known
    // nowhere else gets group 0.
    params << yearId << regionId << day << day;
    // One row per key of the three.
    sql += QStringLiteral(
        "figures AS (SELECT org_id, group_id, post_id, grp, SUM(need) AS need, SUM(persons) AS "
        "persons, SUM(bound) AS bound, SUM(unbound) AS unbound, SUM(bought) AS bought FROM ("
        "SELECT org_id, group_id, post_id, grp, hours AS need, persons, 0 AS bound, 0 AS unbound, "
        "0 AS bought FROM lines "
        "UNION ALL SELECT org_id, group_id, post_id, grp, 0, 0, bound, unbound, 0 FROM given "
        "UNION ALL SELECT org_id, group_id, post_id, grp, 0, 0, 0, 0, hours FROM bought) x "
        "GROUP BY org_id, group_id, post_id, grp) ");
    // NULLIF turns the -1 marks back into null. With a need of 100, 40 bound, 20 unbound and 10
    // bought, the sum is 70 and the deviation 30; a negative deviation means more hours than
    // needed.
    sql += QStringLiteral("SELECT ?, ?, NULLIF(org_id, -1), group_id, NULLIF(post_id, -1), grp, "
                          "need, persons, bound, "
                          "unbound, bought, bound + unbound + bought, "
                          "need - (bound + unbound + bought), %1, ? FROM figures")
               .arg(balanceTraceSql(QStringLiteral("need"), QStringLiteral("persons"),
                                    QStringLiteral("bound"), QStringLiteral("unbound"),
                                    QStringLiteral("bought"),
                                    QStringLiteral("need - (bound + unbound + bought)")));
    // Region and year fill the first two columns of the SELECT and the day fills its last,
    // criterion_date.
    params << regionId << yearId << day;
    const int rows = int(a.exec(sql, params));

    // The change mark is reset inside the transaction, so it stays set if the new balance is not
    // committed.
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
                      // The year is read first because the default criterion date is looked up by
                      // year and region.
                      const QDate day = needCriterionDay(
                          a, call[QStringLiteral("@PAYROLLMONTH_Input")], year, region);
                      computeBalance(a, region, year, day,
                                     call[QStringLiteral("@deleteinsert")].toInt() == 1);
                  }});

    db::Procedure persian{QStringLiteral("Get_PersianDate"),
                          {in("@date", "text")},
                          [](db::Connection&, db::ProcCall& call) {
                              call.result.returnValue = persianDate(call[QStringLiteral("@date")]);
                          }};
    persian.returnType = QStringLiteral("text");
    registry.add(std::move(persian));
}

} // namespace server
