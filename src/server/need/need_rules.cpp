/*
 * Turns a region's stored staffing rules and pupil statistics into rows of b_need, and registers
 * the procedures that run those steps. Stored conditions become sets of unit ids through
 * UnitConditions, unitCounts supplies the quantities, and the resulting RuleNeedLine values pass
 * through LineWriter to a bulk insert; the teaching-hours step does all of this in one SQL
 * statement instead. The evaluators only append to b_need, so the caller decides when earlier
 * lines are removed and which transaction surrounds a run. A condition that is refused or fails
 * stops the whole step with a DbError naming its rule.
 */
#include "server/need/need_rules.h"

#include "db/bulk_copy.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "db/parameters.h"
#include "db/procedures.h"
#include "db/transaction.h"
#include "db/values.h"
#include "server/common/condition_sql.h"
#include "server/common/proc_foundation.h"
#include "server/common/school_year.h"
#include "server/common/typed_condition.h"
#include "server/need/need_balance.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace server
{

namespace
{

// Students and classes of a statistics row.
const char* const kStudentsSql =
    "COALESCE(d.sumstudent_count, d.student_count, COALESCE(d.boystudent_count, 0) + "
    "COALESCE(d.girlstudent_count, 0))";
// Takes class_count before the sum column, the reverse of the order used for students, and gives 0
// when both are null. Both fragments name the alias d, so a query that uses them must give
// b_org_details that alias.
const char* const kClassesSql = "COALESCE(d.class_count, d.sumclass_count, 0)";

// The values serve twice: they are compared with channel_id in the band table and they index the
// arrays returned by unitCounts. Renumbering them therefore means changing the order in which that
// function fills its slots; slot 0 belongs to no channel and holds 0.
enum Channel { Students = 1, Classes = 2, Rooms = 3 };

// One future row of b_need. A null org makes the line count for the region as a whole, and a null
// post or group is written as it stands, which is why these three are QVariant and not integers.
struct RuleNeedLine {
    QVariant org;
    QVariant post;
    QVariant group;
    int grp = 0;
    double hours = 0;
    int persons = 0;
    QString trace;
};

// A null state_id becomes 0. The rule queries compare COALESCE(state_id, 0) with IN (?, 0), so
// such a region still gets the rules that name no state.
int regionState(db::Connection& a, int regionId)
{
    return a.scalar(QStringLiteral("SELECT state_id FROM b_regions WHERE code = ?"), {regionId})
        .toInt();
}

// A parameter that does not hold a whole number gives 0, and the statistics queries then look for
// rows with statistic_id 0 instead of failing.
int statisticId(db::Connection& a)
{
    return db::ParameterValue(a, QStringLiteral("THISYEARSTATISTIC")).trimmed().toInt();
}

// Used for trace texts: up to ten significant digits without trailing zeros, so 36.0 reads "36"
// and the result of 0.1 + 0.2 reads "0.3".
QString number(double v)
{
    return QString::number(v, 'g', 10);
}

// The region's alive units for which a stored condition over O holds (all of them when the
// condition is empty); `org` limits the answer to one unit.
class UnitConditions
{
public:
    // An org of 0 means the whole region. The year is not a filter on statistics here; it is
    // compared with the unit's destroy_types_id to decide whether the unit is alive.
    UnitConditions(db::Connection& a, int regionId, int yearId, qint64 org = 0)
        : m_a(a), m_region(regionId), m_year(yearId), m_org(org)
    {
    }

    // Answers are remembered by trimmed condition text, so rules that share a text cost one query
    // per object. The returned reference points into the hash and may become invalid at the next
    // call that adds a text: use it at once or copy it. `owner` describes the rule for the error
    // message and plays no part in the lookup.
    const QSet<qint64>& matching(const QString& condition, const QString& owner)
    {
        const QString text = condition.trimmed();
        auto found = m_memo.find(text);
        if (found != m_memo.end()) return *found;
        // A unit without a destroy_types_id counts as 1000 and passes for year ids below that;
        // otherwise the stored value must be greater than the year id, so a unit whose value
        // equals the year is already out.
        QString sql = QStringLiteral("SELECT O.id FROM b_orgs O WHERE O.region_id = ? AND "
                                     "COALESCE(O.destroy_types_id, 1000) > ?");
        QVariantList params{m_region, m_year};
        if (m_org) {
            sql += QStringLiteral(" AND O.id = ?");
            params << m_org;
        }
        QSet<qint64> units;
        if (!text.isEmpty()) {
            // What runs is the condition as read, kept to the run's region.
            const ConditionRead read = readCondition(
                m_a, {{QStringLiteral("b_orgs"), QStringLiteral("O")}}, text, m_region);
            // A refused condition must stop the run. Treating it as empty would select all alive
            // units, and treating it as false would silently drop the rule's need.
            if (!read.ok())
                throw db::DbError(QStringLiteral("%1 اجرا نمي شود: %2").arg(owner, read.refusal));
            // The parentheses keep an OR inside the condition from bypassing the region and alive
            // tests. The line break keeps the closing parenthesis out of a line comment at the end
            // of the text. The condition's values come last because its placeholders do.
            sql += QStringLiteral(" AND (") + read.sql + QStringLiteral("\n)");
            params += read.values;
        }
        try {
            db::Rows rows;
            if (text.isEmpty()) {
                rows = m_a.query(sql, params);
            } else {
                // Stored text runs inside a read-only scope with a time limit. The branch above
                // has no stored text in its SQL, so it uses the connection directly.
                db::ReadOnlyRun scope(m_a, kConditionTimeoutMs);
                rows = scope.query(sql, params);
            }
            for (int i = 0; i < rows.size(); ++i)
                units.insert(rows.value(i, 0).toLongLong());
        } catch (const db::DbError&) {
            // The database's own message is replaced by the general failure text; the owner is
            // what tells the user which rule to look at. Nothing has been remembered at this
            // point, so a later call with the same text tries again.
            throw db::DbError(
                QStringLiteral("%1 اجرا نمي شود: %2").arg(owner, conditionRunFailure()));
        }
        return *m_memo.insert(text, units);
    }

private:
    db::Connection& m_a;
    int m_region, m_year;
    qint64 m_org;
    QHash<QString, QSet<qint64>> m_memo;
};

// The default id 0 stands for "no class", which is what classifyId returns for a unit missing from
// the map.
struct ClassRow {
    int id = 0;
    QString name;
};

// The class of each alive unit of the region (or of the one unit) on the day; `stateId` is
// the region's state.
QHash<qint64, ClassRow> classesOfUnits(db::Connection& a, int regionId, int stateId, int yearId,
                                       const QDate& day, qint64 org = 0)
{
    // The order decides which class wins, because the loop below keeps the first match. Rows of
    // the region come before general ones (region 1000), dated rows before undated ones, later
    // start dates before earlier ones, and the id settles ties. Both date limits are inclusive.
    const db::Rows classes = a.queryCached(
        QStringLiteral(
            "SELECT id, name, orgsqltext FROM b_classifies WHERE "
            "COALESCE(region_id, 1000) IN (?, 1000) AND COALESCE(state_id, 0) IN (?, 0) "
            "AND (from_date IS NULL OR from_date <= ?) AND (to_date IS NULL OR "
            "to_date >= ?) ORDER BY CASE WHEN COALESCE(region_id, 1000) = 1000 THEN 1 "
            "ELSE 0 END, CASE WHEN from_date IS NULL THEN 1 ELSE 0 END, from_date DESC, id"),
        {regionId, stateId, day, day});
    UnitConditions conditions(a, regionId, yearId, org);
    QHash<qint64, ClassRow> out;
    for (int i = 0; i < classes.size(); ++i) {
        const ClassRow c{int(classes[i].integer(QStringLiteral("id"))),
                         classes[i].text(QStringLiteral("name"))};
        const QString owner = QStringLiteral("شرط طبقه «%1» (شماره %2)").arg(c.name).arg(c.id);
        // The first class to claim a unit keeps it: if unit 7 matches the region's class 12 and
        // the general class 3, it gets 12. A class with an empty condition takes all units still
        // free, so classes sorted after it receive none.
        for (qint64 unit :
             conditions.matching(classes[i].text(QStringLiteral("orgsqltext")), owner))
            if (!out.contains(unit)) out.insert(unit, c);
    }
    return out;
}

// A unit's students and classes: the larger of its rows without a grade and its rows per
// grade (a form of the whole unit and a form per grade both count the same pupils).
QHash<qint64, std::array<double, 4>> unitCounts(db::Connection& a, int regionId, int yearId)
{
    // The sums are subqueries, not joins, so a unit without statistics still gets a row and the
    // grade and non-grade rows cannot multiply each other. The bound values are four pairs of year
    // and statistic in the order of the subqueries, then the region.
    const db::Rows rows = a.query(
        QStringLiteral("SELECT o.id, (SELECT SUM(%1) FROM b_org_details d WHERE d.org_id = o.id "
                       "AND d.year_id = ? AND d.statistic_id = ? AND d.base_id IS NULL), "
                       "(SELECT SUM(%1) FROM b_org_details d WHERE d.org_id = o.id AND d.year_id "
                       "= ? AND d.statistic_id = ? AND d.base_id IS NOT NULL), (SELECT SUM(%2) "
                       "FROM b_org_details d WHERE d.org_id = o.id AND d.year_id = ? AND "
                       "d.statistic_id = ? AND d.base_id IS NULL), (SELECT SUM(%2) FROM "
                       "b_org_details d WHERE d.org_id = o.id AND d.year_id = ? AND "
                       "d.statistic_id = ? AND d.base_id IS NOT NULL), COALESCE(o.c_classrooms, 0) "
                       "FROM b_orgs o WHERE o.region_id = ?")
            .arg(QLatin1String(kStudentsSql), QLatin1String(kClassesSql)),
        {yearId, statisticId(a), yearId, statisticId(a), yearId, statisticId(a), yearId,
         statisticId(a), regionId});
    QHash<qint64, std::array<double, 4>> out;
    // With 120 students on the row without a grade and 40 + 45 + 30 = 115 on the grade rows, the
    // unit counts 120, not 235. A sum over no rows is null and reads as 0. The slots follow
    // Channel: students, classes, rooms.
    for (const QVariantList& v : rows.values)
        out.insert(v.at(0).toLongLong(),
                   {0, qMax(v.at(1).toDouble(), v.at(2).toDouble()),
                    qMax(v.at(3).toDouble(), v.at(4).toDouble()), v.at(5).toDouble()});
    return out;
}

// Written in bulk (one COPY on PostgreSQL, one prepared insert on SQLite), in the order given.
int writeLines(db::Connection& a, int regionId, int yearId, const QList<RuleNeedLine>& lines)
{
    if (lines.isEmpty()) return 0;
    // The column list and the values put below must stay in the same order, since they are matched
    // by position.
    db::BulkInsert out(a, QStringLiteral("b_need"),
                       {QStringLiteral("region_id"), QStringLiteral("org_id"),
                        QStringLiteral("post_id"), QStringLiteral("train_group_id"),
                        QStringLiteral("year_id"), QStringLiteral("grp"), QStringLiteral("hours"),
                        QStringLiteral("cnt"), QStringLiteral("trace")});
    for (const RuleNeedLine& l : lines)
        out.put({regionId, l.org, l.post, l.group, yearId, l.grp, l.hours, l.persons, l.trace});
    out.finish();
    return int(lines.size());
}

// Lines kept until a few thousand are ready, then written, so that memory does not grow with
// the region.
class LineWriter
{
public:
    LineWriter(db::Connection& a, int regionId, int yearId)
        : m_a(a), m_region(regionId), m_year(yearId)
    {
    }
    // Writes as soon as 5000 lines are waiting. With 12000 lines the batches are 5000, 5000 and
    // 2000, so a later failure can come after earlier batches have already gone to the database.
    void add(RuleNeedLine line)
    {
        m_lines << std::move(line);
        if (m_lines.size() >= kLines) flush();
    }
    // Must be called once the last line is added: there is no destructor that writes the
    // remainder, so up to 4999 lines would be lost without it. Returns the total over all batches.
    int finish()
    {
        flush();
        return m_written;
    }

private:
    static constexpr int kLines = 5000;
    void flush()
    {
        m_written += writeLines(m_a, m_region, m_year, m_lines);
        m_lines.clear();
    }
    db::Connection& m_a;
    int m_region, m_year;
    QList<RuleNeedLine> m_lines;
    int m_written = 0;
};

// A channel outside the enum can come from the band table; its number then appears in the trace
// text instead of a name.
QString channelName(int channel)
{
    switch (channel) {
    case Students:
        return QStringLiteral("دانش آموز");
    case Classes:
        return QStringLiteral("کلاس");
    case Rooms:
        return QStringLiteral("اتاق کلاس");
    }
    return QString::number(channel);
}

// Null, 0 and text that is not a number all mean a factor of 1, so an unfilled coefficient leaves
// the hours unchanged instead of cancelling the rule.
double multiplierOf(const QVariant& v)
{
    const double m = v.toDouble();
    return v.isNull() || m == 0 ? 1 : m;
}

} // namespace

// Returns an invalid date for null, for text of another shape and for days that do not exist;
// callers have to test isValid().
QDate needDayArgument(const QVariant& value)
{
    if (value.isNull()) return {};
    if (value.typeId() == QMetaType::QDate || value.typeId() == QMetaType::QDateTime)
        return db::toDate(value);
    // Anchored at the start only, so a time of day after the date is ignored. Month and day need
    // two digits: 1403/7/1 does not match, 1403/07/01 does.
    static const QRegularExpression shape(
        QStringLiteral("^([0-9]{4})[/-]([0-9]{2})[/-]([0-9]{2})"));
    const QRegularExpressionMatch m = shape.match(value.toString().trimmed());
    if (!m.hasMatch()) return {};
    const int y = m.captured(1).toInt(), mo = m.captured(2).toInt(), d = m.captured(3).toInt();
    // The year tells the calendars apart: 1403/07/01 is read as a Jalali day, 2024-10-05 as a
    // Gregorian one.
    return y < 1500 ? jalaliDay(y, mo, d) : QDate(y, mo, d);
}

// Returns 0 for an unknown unit, a unit without a region, an invalid day or a unit no class
// claims. It uses the same class search as evaluateClassify, limited to one unit, so both apply
// the same precedence between classes.
int classifyId(db::Connection& a, qint64 orgId, const QDate& day)
{
    // The unit's region, its state and the school year in one read on this connection (the
    // year read on a connection of its own opened a server session per call).
    const db::Rows unit = a.queryCached(
        QStringLiteral("SELECT o.region_id, r.state_id, (SELECT p.paramvalue FROM al_parameters p "
                       "WHERE p.paramname = ?) FROM b_orgs o LEFT JOIN b_regions r ON r.code = "
                       "o.region_id WHERE o.id = ?"),
        {QStringLiteral("THISYEAR"), orgId});
    if (unit.isEmpty() || unit.value(0, 0).isNull() || !day.isValid()) return 0;
    bool ok = false;
    int year = unit.value(0, 2).toString().trimmed().toInt(&ok);
    if (!ok || year <= 0) year = needYearId(a); // says that the year is missing
    const int region = unit.value(0, 0).toInt();
    const QHash<qint64, ClassRow> found =
        classesOfUnits(a, region, unit.value(0, 1).toInt(), year, day, orgId);
    return found.value(orgId).id;
}

// A table name cannot be bound as a parameter and is pasted into the SQL, so names must pass
// through here first. The result is trimmed and in lower case: " TMP_NEED_CHART_12 " becomes
// "tmp_need_chart_12", while a suffix that is not one to nine digits is refused.
QString checkedChartTable(const QString& name)
{
    static const QRegularExpression valid(QStringLiteral("^tmp_need_chart(_[0-9]{1,9})?$"));
    const QString t = name.trimmed().toLower();
    if (!valid.match(t).hasMatch())
        throw db::DbError(QStringLiteral("جدول كاري نامعتبر است: %1").arg(name.left(100)));
    return t;
}

// A temporary table belongs to its session, so filling it and saving from it must use the same
// connection. Dropping first lets a window start again with an empty table; what it held before is
// gone.
void createChartTable(db::Connection& a, const QString& name)
{
    const QString t = checkedChartTable(name);
    a.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(t));
    a.exec(QStringLiteral("CREATE TEMP TABLE %1 (child_traingroupsid INTEGER NOT NULL, "
                          "child_traingroupsname VARCHAR(300), parent_traingroupsid INTEGER NOT "
                          "NULL, parent_traingroupsname VARCHAR(300))")
               .arg(t));
}

// Replaces the class's whole chart. The delete and the insert share a transaction so that a failed
// insert does not leave the class without its old chart; an empty working table does clear it.
void saveTrainGroupsChart(db::Connection& a, int classId, const QString& chartTable)
{
    const QString t = checkedChartTable(chartTable);
    db::Tx tx(a);
    a.exec(QStringLiteral("DELETE FROM al_train_groups_chart WHERE classifies_id = ?"), {classId});
    // Rows whose child is -1 are not stored. Grouping keeps one row per child, with the smallest
    // parent id: child 5 listed under parents 9 and 3 is saved under 3.
    a.exec(QStringLiteral("INSERT INTO al_train_groups_chart (classifies_id, child_traingroupsid, "
                          "parent_traingroupsid) SELECT ?, child_traingroupsid, "
                          "MIN(parent_traingroupsid) FROM %1 WHERE child_traingroupsid <> -1 "
                          "GROUP BY child_traingroupsid")
               .arg(t),
           {classId});
    tx.commit();
}

// Gives each classified unit the staff of one band per channel and returns the number of lines
// written. Units without a class get no lines, and neither does a channel in which no band fits.
int evaluateClassify(db::Connection& a, const QDate& day, int regionId)
{
    const int year = needYearId(a);
    const QHash<qint64, ClassRow> classes =
        classesOfUnits(a, regionId, regionState(a, regionId), year, day);
    if (classes.isEmpty()) return 0;
    const QHash<qint64, std::array<double, 4>> counts = unitCounts(a, regionId, year);

    struct Band {
        int id, channel;
        // Inclusive upper limit; null means no limit. There is no lower limit: it follows from the
        // bands tried earlier.
        QVariant toCount;
    };
    QHash<int, QList<Band>> bandsOf; // by class, in channel and priority order
    // Priority must follow rising limits for the first-fit search below. With limits 100, 200 and
    // null, a count of 150 lands in the second band; if the band without a limit came first, it
    // would take all counts.
    const db::Rows bands = a.query(
        QStringLiteral("SELECT id, classifies_id, channel_id, to_count FROM b_classify_details "
                       "ORDER BY classifies_id, channel_id, COALESCE(priority, 0), id"));
    for (const QVariantList& v : bands.values)
        bandsOf[v.at(1).toInt()] << Band{v.at(0).toInt(), v.at(2).toInt(), v.at(3)};

    struct Staff {
        QVariant post, group, cnt, hours;
        int grp;
        QString condition;
        int id;
    };
    QHash<int, QList<Staff>> staffOf; // by band
    // The staff row's own group goes before the post's group. The left join keeps rows whose post
    // is empty or unknown.
    const db::Rows staff = a.query(QStringLiteral(
        "SELECT h.classifiy_detail_id, h.post_id, COALESCE(h.train_group_id, p.train_group_id), "
        "h.cnt, h.hours, COALESCE(h.grp, 0), h.org_condition, h.id FROM b_classify_hrs h "
        "LEFT JOIN al_organ_posts p ON p.id = h.post_id ORDER BY h.id"));
    for (const QVariantList& v : staff.values)
        staffOf[v.at(0).toInt()] << Staff{v.at(1),        v.at(2),         v.at(3),
                                          v.at(4),        v.at(5).toInt(), v.at(6).toString(),
                                          v.at(7).toInt()};

    UnitConditions conditions(a, regionId, year);
    LineWriter lines(a, regionId, year);
    // QHash has no fixed order, so sorting makes the lines come out in the same order on repeated
    // runs.
    QList<qint64> units = classes.keys();
    std::sort(units.begin(), units.end());
    for (qint64 unit : units) {
        const ClassRow& c = classes[unit];
        const std::array<double, 4> count = counts.value(unit);
        int lastChannel = -1;
        // The search relies on bands of one channel being adjacent, because only the last chosen
        // channel is remembered. Channels are independent: a unit can receive staff from its
        // student band, its class band and its room band together.
        for (const Band& b : bandsOf.value(c.id)) {
            if (b.channel == lastChannel) continue; // a band of this channel was chosen
            // The range test protects the array index. A channel outside 1 to 3 counts as 0 and so
            // falls into its first band whose limit is null or not negative.
            const double n = b.channel >= 1 && b.channel <= 3 ? count[b.channel] : 0;
            // With a limit of 100, a count of 100 stays in this band and 101 goes on to the next.
            if (!b.toCount.isNull() && b.toCount.toDouble() < n) continue;
            lastChannel = b.channel;
            for (const Staff& s : staffOf.value(b.id)) {
                if (!s.condition.trimmed().isEmpty()) {
                    const QString owner =
                        QStringLiteral("شرط توزيع نيروي طبقه «%1» (شماره %2، رديف %3)")
                            .arg(c.name)
                            .arg(c.id)
                            .arg(s.id);
                    // The answer covers the whole region and is remembered, so the query runs once
                    // per distinct text, not once per unit.
                    if (!conditions.matching(s.condition, owner).contains(unit)) continue;
                }
                RuleNeedLine l{unit, s.post, s.group, s.grp, 0, 0, {}};
                l.persons = s.cnt.toInt();
                // Hours use the count with its fraction, while persons is a whole number: a count
                // of 2 at 24 hours gives 48 hours, and 1.5 at 24 gives 36.
                l.hours = s.cnt.toDouble() * s.hours.toDouble();
                l.trace = QStringLiteral("درجه بندي: طبقه %1 «%2»، %3 %4 تا %5: %6 نفر x %7 ساعت")
                              .arg(c.id)
                              .arg(c.name, channelName(b.channel), number(n),
                                   b.toCount.isNull() ? QStringLiteral("-") : b.toCount.toString())
                              .arg(l.persons)
                              .arg(number(s.hours.toDouble()));
                lines.add(std::move(l));
            }
        }
    }
    return lines.finish();
}

// Multiplies weekly hours by the number of classes of the matching grade, and of the field when
// the rule names one, then adds up per unit, teaching group and grp. Rules of several posts can
// merge into one line, so post_id is null. Results without a group or without positive hours are
// dropped. Returns the statement's row count.
int evaluateTrainHours(db::Connection& a, int regionId)
{
    const int year = needYearId(a);
    const int stat = statisticId(a);
    // Adding 23 before the integer division by 24 rounds persons up: 48 hours give 71 / 24 = 2,
    // and 60 give 83 / 24 = 3. Rules are counted as DISTINCT because one rule joins several
    // statistics rows. The year is bound three times: for the new row, the alive test and the
    // statistics.
    return int(a.exec(
        QStringLiteral(
            "INSERT INTO b_need (region_id, org_id, post_id, train_group_id, year_id, grp, hours, "
            "cnt, trace) SELECT ?, org_id, NULL, group_id, ?, grp, hours, "
            "(CAST(hours AS INTEGER) + 23) / 24, 'ساعات تدريس هفتگي x تعداد کلاس (رديف ' || "
            "CAST(first_rule AS VARCHAR(20)) || CASE WHEN rules > 1 THEN ' و ' || "
            "CAST(rules - 1 AS VARCHAR(20)) || ' رديف ديگر' ELSE '' END || ')' FROM ("
            "SELECT d.org_id, COALESCE(t.train_group_id, p.train_group_id) AS group_id, "
            "COALESCE(t.grp, 0) AS grp, SUM(COALESCE(t.week_sum_hours, 0) * %1) AS hours, "
            "MIN(t.id) AS first_rule, COUNT(DISTINCT t.id) AS rules FROM b_train_hours t "
            "INNER JOIN b_org_details d ON d.base_id = t.grade_id AND (t.course_field_id IS NULL "
            "OR d.field_id = t.course_field_id) INNER JOIN b_orgs o ON o.id = d.org_id "
            "LEFT JOIN al_organ_posts p ON p.id = t.post_id WHERE o.region_id = ? AND "
            "COALESCE(o.destroy_types_id, 1000) > ? AND d.year_id = ? AND d.statistic_id = ? "
            "GROUP BY d.org_id, COALESCE(t.train_group_id, p.train_group_id), COALESCE(t.grp, 0)) "
            "x "
            "WHERE group_id IS NOT NULL AND hours > 0")
            .arg(QLatin1String(kClassesSql)),
        {regionId, year, regionId, year, year, stat}));
}

// Applies the rules in force on the day, from b_samandehi_setad when `site` is set and from
// b_samandehi otherwise. hour_type selects what the hours are multiplied by: 1 nothing, one line
// for the region; 2 each unit; 3 its students; 4 its classes. Returns the number of lines written.
int evaluateSamandehi(db::Connection& a, const QDate& day, int regionId, bool site)
{
    const int year = needYearId(a);
    const QString table =
        site ? QStringLiteral("b_samandehi_setad") : QStringLiteral("b_samandehi");
    // A rule with null or 0 hours is left out here, even if it names a number of employees. As
    // with the classes, region 1000 and state 0 stand for rules that are not tied to one.
    const db::Rows rules = a.query(
        QStringLiteral("SELECT r.id, r.title, r.grp, r.hours, r.number_employees, r.post_id, "
                       "COALESCE(r.train_group_id, p.train_group_id) AS group_id, r.hour_type, "
                       "r.hour_type_zarib, r.vahed, r.orgsqltext FROM %1 r LEFT JOIN "
                       "al_organ_posts p ON p.id = r.post_id WHERE COALESCE(r.region_id, 1000) IN "
                       "(?, 1000) AND COALESCE(r.state_id, 0) IN (?, 0) AND (r.fromdate IS NULL OR "
                       "r.fromdate <= ?) AND (r.thrudate IS NULL OR r.thrudate >= ?) AND "
                       "COALESCE(r.hours, 0) <> 0 ORDER BY r.id")
            .arg(table),
        {regionId, regionState(a, regionId), day, day});
    if (rules.isEmpty()) return 0;

    // The course, field and grade choices of the region's rules.
    struct Choice {
        // An empty set puts no limit on its column; any() tells whether the rule needs the
        // detailed statistics at all.
        QSet<int> courses, fields, grades;
        bool any() const { return !courses.isEmpty() || !fields.isEmpty() || !grades.isEmpty(); }
    };
    QHash<qint64, Choice> choices;
    // The choices refer to ids of b_samandehi. The other table has its own ids, and an equal
    // number there would pick up choices that belong to a different rule.
    if (!site)
        for (const QVariantList& v :
             a.query(QStringLiteral("SELECT samandehi_id, course_id, field_id, grade_id "
                                    "FROM b_samandehi_cond"))
                 .values) {
            // Rows of one rule are merged column by column, so pairs are not kept: course 1 with
            // field 2 and course 3 with field 4 also admit course 1 with field 4.
            Choice& c = choices[v.at(0).toLongLong()];
            if (!v.at(1).isNull()) c.courses.insert(v.at(1).toInt());
            if (!v.at(2).isNull()) c.fields.insert(v.at(2).toInt());
            if (!v.at(3).isNull()) c.grades.insert(v.at(3).toInt());
        }
    const QHash<qint64, std::array<double, 4>> totals = unitCounts(a, regionId, year);
    struct StatRow {
        QVariant course, field, grade;
        double students, classes;
    };
    QHash<qint64, QList<StatRow>> statRows;
    bool statsRead = false;
    // Reads the detailed statistics at the first rule that has choices, and once per run. The flag
    // is separate from the map so that a region without statistics is not queried again for each
    // such rule.
    const auto readStats = [&] {
        if (statsRead) return;
        statsRead = true;
        const db::Rows r = a.query(
            QStringLiteral("SELECT d.org_id, d.course_id, d.field_id, d.base_id, SUM(%1), SUM(%2) "
                           "FROM b_org_details d INNER JOIN b_orgs o ON o.id = d.org_id WHERE "
                           "o.region_id = ? AND d.year_id = ? AND d.statistic_id = ? GROUP BY "
                           "d.org_id, d.course_id, d.field_id, d.base_id")
                .arg(QLatin1String(kStudentsSql), QLatin1String(kClassesSql)),
            {regionId, year, statisticId(a)});
        for (const QVariantList& v : r.values)
            statRows[v.at(0).toLongLong()]
                << StatRow{v.at(1), v.at(2), v.at(3), v.at(4).toDouble(), v.at(5).toDouble()};
    };
    // A null in the statistics row passes only when the rule leaves that column open.
    const auto inSet = [](const QSet<int>& set, const QVariant& v) {
        return set.isEmpty() || (!v.isNull() && set.contains(v.toInt()));
    };

    UnitConditions conditions(a, regionId, year);
    const QString kind =
        site ? QStringLiteral("قانون ساماندهي منطقه اي") : QStringLiteral("قانون ساماندهي");
    LineWriter lines(a, regionId, year);
    for (int i = 0; i < rules.size(); ++i) {
        const db::Row r = rules[i];
        const qint64 id = r.integer(QStringLiteral("id"));
        const QString title = r.text(QStringLiteral("title"));
        // Values below 1 count as 1 and values above 4 as 4, so the branches below need no default
        // case.
        const int basis = qBound(1, int(r.integer(QStringLiteral("hour_type"))), 4);
        const double hours = r[QStringLiteral("hours")].toDouble();
        const double persons = r[QStringLiteral("number_employees")].toDouble();
        RuleNeedLine base{QVariant(),
                          r[QStringLiteral("post_id")],
                          r[QStringLiteral("group_id")],
                          int(r.integer(QStringLiteral("grp"))),
                          0,
                          0,
                          {}};
        const QString head = QStringLiteral("%1 %2 «%3»: ").arg(kind).arg(id).arg(title);
        // The region-wide basis ignores the unit condition, the choices and the coefficient: 120
        // hours and 5 persons are written just so, with no unit.
        if (basis == 1) {
            RuleNeedLine l = base;
            l.hours = hours;
            l.persons = int(persons);
            l.trace = head + QStringLiteral("%1 ساعت در کل منطقه").arg(number(hours));
            lines.add(std::move(l));
            continue;
        }
        const double coefficient = multiplierOf(r[QStringLiteral("hour_type_zarib")]);
        const QString owner = QStringLiteral("شرط %1 «%2» (شماره %3)").arg(kind, title).arg(id);
        QList<qint64> units =
            conditions.matching(r.text(QStringLiteral("orgsqltext")), owner).values();
        std::sort(units.begin(), units.end());
        const Choice choice = choices.value(id);
        if (choice.any()) readStats();
        // When set, the units are added up into one line without a unit instead of getting a line
        // each.
        const bool total = r.integer(QStringLiteral("vahed")) == 1;
        RuleNeedLine sum = base;
        double sumCount = 0;
        for (qint64 unit : units) {
            double n = 1;
            if (basis >= 3) {
                if (!choice.any()) {
                    n = totals.value(unit)[basis == 3 ? Students : Classes];
                } else {
                    n = 0;
                    for (const StatRow& s : statRows.value(unit))
                        if (inSet(choice.courses, s.course) && inSet(choice.fields, s.field) &&
                            inSet(choice.grades, s.grade))
                            n += basis == 3 ? s.students : s.classes;
                }
            }
            // With 2 hours, a coefficient of 0.5 and 30 students the factor is 15, giving 30
            // hours. Since multiplierOf does not return 0, a factor of 0 normally means the unit
            // has nothing to count, and it gets no line.
            const double factor = coefficient * n;
            if (factor == 0) continue;
            if (total) {
                sum.hours += hours * factor;
                // Persons are rounded per unit before adding, so three units at 0.4 persons give 0
                // and not 1. Hours are added unrounded.
                sum.persons += int(std::lround(persons * factor));
                sumCount += n;
                continue;
            }
            RuleNeedLine l = base;
            l.org = unit;
            l.hours = hours * factor;
            l.persons = int(std::lround(persons * factor));
            l.trace = head + (basis == 2 ? QStringLiteral("%1 ساعت x ضريب %2 بازاي واحد")
                                               .arg(number(hours), number(coefficient))
                                         : QStringLiteral("%1 ساعت x ضريب %2 x %3 %4")
                                               .arg(number(hours), number(coefficient), number(n),
                                                    basis == 3 ? QStringLiteral("دانش آموز")
                                                               : QStringLiteral("کلاس")));
            lines.add(std::move(l));
        }
        if (total && sum.hours != 0) {
            // The unit count in the trace covers all units the condition matched, including those
            // skipped above for a count of 0.
            sum.trace = head + QStringLiteral("%1 ساعت x ضريب %2، سرجمع %3 واحد (%4)")
                                   .arg(number(hours), number(coefficient))
                                   .arg(units.size())
                                   .arg(number(basis == 2 ? units.size() : sumCount));
            lines.add(std::move(sum));
        }
    }
    return lines.finish();
}

// Binds procedure names to the functions above. The handlers convert arguments and leave the work
// to those functions; errors reach the caller as DbError.
void registerNeedRuleProcedures(db::ProcedureRegistry& registry)
{
    const auto in = [](const char* name, const char* type, const QVariant& fallback = {}) {
        return db::ProcParam{QLatin1String(name), QLatin1String(type), fallback};
    };
    // Stops a procedure before it reads or writes when its date cannot be understood. The handlers
    // capture this helper by value because they are called after this function has returned.
    const auto day = [](db::ProcCall& call, const char* name) {
        const QDate d = needDayArgument(call[QLatin1String(name)]);
        if (!d.isValid()) throw db::DbError(QStringLiteral("تاريخ محاسبه نياز درست نيست"));
        return d;
    };
    db::ProcParam result = in("@Result", "int", 0);
    result.output = true;
    registry.add({QStringLiteral("GetClassifyID"),
                  {in("@OrgId", "bigint"), in("@CurrentDate", "text"), result},
                  [day](db::Connection& a, db::ProcCall& call) {
                      const int id = classifyId(a, call[QStringLiteral("@OrgId")].toLongLong(),
                                                day(call, "@CurrentDate"));
                      call.setOutput(QStringLiteral("@Result"), id);
                  }});
    registry.add(
        {QStringLiteral("SP_Save_TrainGroupsChart"),
         {in("@Classifies_Id", "int"), in("@TableName", "text", QStringLiteral("tmp_need_chart"))},
         [](db::Connection& a, db::ProcCall& call) {
             saveTrainGroupsChart(a, call[QStringLiteral("@Classifies_Id")].toInt(),
                                  call[QStringLiteral("@TableName")].toString());
             call.result.returnValue = 0;
         }});
    // The region is the run's; without one, the first of THISREGION.
    db::Procedure date{QStringLiteral("get_this_date_for_tovra_fns"),
                       {in("@region_id", "int", 0)},
                       [](db::Connection& a, db::ProcCall& call) {
                           int region = call[QStringLiteral("@region_id")].toInt();
                           if (region == 0)
                               region = db::ParameterValue(a, QStringLiteral("THISREGION"))
                                            .section(u',', 0, 0)
                                            .trimmed()
                                            .toInt();
                           call.result.returnValue = defaultCriterionDate(a, needYearId(a), region);
                       }};
    date.returnType = QStringLiteral("text");
    registry.add(std::move(date));
    // The evaluator's line count is not passed on to the procedure's caller, here or in the steps
    // below. The region has no default in these steps, unlike in the date procedure above.
    registry.add({QStringLiteral("sp_tovra_samandehi_classify"),
                  {in("@date", "text"), in("@region_id", "int")},
                  [day](db::Connection& a, db::ProcCall& call) {
                      evaluateClassify(a, day(call, "@date"),
                                       call[QStringLiteral("@region_id")].toInt());
                  }});
    // Takes no date, since the teaching-hours rules are not limited to a period.
    registry.add({QStringLiteral("sp_tovra_samandehi_train_hours"),
                  {in("@region_id", "int")},
                  [](db::Connection& a, db::ProcCall& call) {
                      evaluateTrainHours(a, call[QStringLiteral("@region_id")].toInt());
                  }});
    registry.add({QStringLiteral("sp_tovra_samandehi_samandehi"),
                  {in("@date", "text"), in("@region_id", "int")},
                  [day](db::Connection& a, db::ProcCall& call) {
                      evaluateSamandehi(a, day(call, "@date"),
                                        call[QStringLiteral("@region_id")].toInt(), false);
                  }});
    registry.add({QStringLiteral("sp_tovra_samandehi_samandehi_setad"),
                  {in("@date", "text"), in("@region_id", "int")},
                  [day](db::Connection& a, db::ProcCall& call) {
                      evaluateSamandehi(a, day(call, "@date"),
                                        call[QStringLiteral("@region_id")].toInt(), true);
                  }});
    // No optional-need code has a meaning in this edition: nothing is written.
    registry.add({QStringLiteral("sp_tovra_samandehi_other"),
                  {in("@date", "text"), in("@year_id", "int"), in("@region_id", "int")},
                  [day](db::Connection&, db::ProcCall& call) { day(call, "@date"); }});
}

} // namespace server
