/*
 * Moves the weekly attendance marks of a letter row between permanent storage and a working table,
 * and looks for clashes with the person's other rows. A mark is one of twelve hour columns on a
 * weekday. Filling copies stored marks into the working table and totals each day; storing writes
 * the marked days back. timepieceColumns supplies the column names for all of these statements,
 * and the working table's name passes through checkedDetailHoursTable before it becomes part of
 * the SQL.
 */
#include "server/letters/detail_hours.h"

#include "db/connection.h"
#include "db/db_error.h"
#include "db/procedures.h"
#include "db/rows.h"
#include "db/transaction.h"

#include <QRegularExpression>

namespace server
{

namespace
{

// Leaves the output flag unset, so the output parameter @OrgName is written out in full instead.
db::ProcParam hoursParam(const char* name, const char* type, const QVariant& fallback = {})
{
    return {QLatin1String(name), QLatin1String(type), fallback};
}

const QString kDefaultTable = QStringLiteral("tmp_detailhours");

// Gives an SQL expression, not a number. Each column is wrapped in COALESCE because a single null
// would make the whole sum null.
QString marksSum()
{
    QStringList parts;
    for (const QString& c : timepieceColumns())
        parts << QStringLiteral("COALESCE(%1, 0)").arg(c);
    return parts.join(QStringLiteral(" + "));
}

// Loads the stored marks of a row into the working table (days without stored marks are
// cleared), then recomputes every day's total.
void fillDetailHours(db::Connection& a, const QString& table, qint64 detailId)
{
    const QStringList& cols = timepieceColumns();
    // With an id of 0 or less the marks in the working table stay as they are and only the totals
    // are recomputed.
    if (detailId > 0) {
        QStringList clear;
        for (const QString& c : cols)
            clear << QStringLiteral("%1 = 0").arg(c);
        // Clears every day first, since the loop below touches only weekdays that have a stored
        // row.
        a.exec(QStringLiteral("UPDATE %1 SET %2").arg(table, clear.join(QStringLiteral(", "))));
        const db::Rows stored =
            a.query(QStringLiteral("SELECT weekday, %1 FROM b_significations_detail_hours "
                                   "WHERE detail_id = ?")
                        .arg(cols.join(QStringLiteral(", "))),
                    {detailId});
        QStringList set;
        for (const QString& c : cols)
            set << QStringLiteral("%1 = ?").arg(c);
        // This only updates: a stored weekday takes effect only if the working table already has a
        // row for it.
        const QString update = QStringLiteral("UPDATE %1 SET %2 WHERE weekday = ?")
                                   .arg(table, set.join(QStringLiteral(", ")));
        for (int i = 0; i < stored.size(); ++i) {
            QVariantList values;
            // Column 0 is the weekday, so the marks start at 1. Any nonzero value becomes 1, which
            // makes the day's total a count of marked hours.
            for (int c = 1; c <= cols.size(); ++c)
                values << (stored.value(i, c).toInt() != 0 ? 1 : 0);
            // Bound last, to match the placeholder in the WHERE clause after those of the marks.
            values << stored.value(i, 0);
            a.exec(update, values);
        }
    }
    a.exec(QStringLiteral("UPDATE %1 SET sumtimepiece = %2").arg(table, marksSum()));
}

// Replaces the stored marks of a row by the working table's days that have a mark.
void storeDetailHours(db::Connection& a, const QString& table, qint64 detailId)
{
    const QString cols = timepieceColumns().join(QStringLiteral(", "));
    // The delete and the insert belong together: if the insert fails, the commit is not reached
    // and the old marks are not replaced.
    db::Tx tx(a);
    a.exec(QStringLiteral("DELETE FROM b_significations_detail_hours WHERE detail_id = ?"),
           {detailId});
    // The sum is worked out afresh from the marks, so an outdated sumtimepiece cannot decide which
    // days are kept. Days without marks get no row.
    a.exec(QStringLiteral("INSERT INTO b_significations_detail_hours (detail_id, weekday, %1) "
                          "SELECT ?, weekday, %1 FROM %2 WHERE %3 > 0")
               .arg(cols, table, marksSum()),
           {detailId});
    tx.commit();
}

// Another row of the same person whose period overlaps the row's, marked on the same day and
// hour: the name of its unit, empty when there is none.
QString clashingUnit(db::Connection& a, qint64 personId, qint64 detailId, int weekday,
                     int timepiece)
{
    // The column name comes from the fixed list, as a name cannot be bound as a parameter. An hour
    // or weekday out of range gives an empty result, the same as no clash.
    const QString column = timepieceColumn(timepiece);
    if (column.isEmpty() || weekday < 1 || weekday > 7) return {};
    // Periods overlap when each starts no later than the other ends, so one ending on the day the
    // other starts counts. The row itself is excluded, and an id that is not stored finds nothing
    // because of the inner join on self. A unit without a name is given by its id.
    const db::Rows r = a.query(
        QStringLiteral(
            "SELECT COALESCE(o.name, CAST(d.org_id AS VARCHAR(20))) FROM b_significations_detail d "
            "INNER JOIN b_significations_head h ON h.id = d.hid "
            "INNER JOIN b_significations_detail_hours m ON m.detail_id = d.id "
            "INNER JOIN b_significations_detail self ON self.id = ? "
            "LEFT JOIN b_orgs o ON o.id = d.org_id "
            "WHERE h.personnel_id = ? AND d.id <> self.id AND m.weekday = ? AND m.%1 <> 0 "
            "AND d.start_date <= self.end_date AND d.end_date >= self.start_date "
            "ORDER BY d.id LIMIT 1")
            .arg(column),
        {detailId, personId, weekday});
    return r.isEmpty() ? QString() : r.value(0, 0).toString();
}

} // namespace

// Built once on first use, in the order firsttimepiece1, firsttimepiece2, secondtimepiece1 and so
// on to sixthtimepiece2. timepieceColumn depends on this order.
const QStringList& timepieceColumns()
{
    static const QStringList cols = [] {
        QStringList out;
        for (const char* p : {"first", "second", "third", "fourth", "fifth", "sixth"})
            for (int h = 1; h <= 2; ++h)
                out << QStringLiteral("%1timepiece%2").arg(QLatin1String(p)).arg(h);
        return out;
    }();
    return cols;
}

// Numbering starts at 2: 2 gives firsttimepiece1, 5 gives secondtimepiece2 and 13 gives
// sixthtimepiece2. Other numbers give an empty string.
QString timepieceColumn(int timepiece)
{
    const int i = timepiece - 2;
    return i >= 0 && i < timepieceColumns().size() ? timepieceColumns().at(i) : QString();
}

// Accepts the default name, alone or with an underscore and one to nine digits, ignoring case and
// outer spaces: " TMP_DetailHours_12" becomes tmp_detailhours_12. An empty name means the default
// table, and anything else throws.
QString checkedDetailHoursTable(const QString& name)
{
    static const QRegularExpression valid(QStringLiteral("^tmp_detailhours(_[0-9]{1,9})?$"));
    const QString t = name.trimmed().toLower();
    if (t.isEmpty()) return kDefaultTable;
    if (!valid.match(t).hasMatch())
        throw db::DbError(QStringLiteral("جدول ساعات حضور نامعتبر است: %1").arg(name.left(100)));
    return t;
}

void registerDetailHoursProcedures(db::ProcedureRegistry& registry)
{
    registry.add(
        {QStringLiteral("Sp_FillTempTable_DetailHours"),
         {hoursParam("@Detail_id", "bigint", 0), hoursParam("@TableName", "text", kDefaultTable)},
         [](db::Connection& a, db::ProcCall& call) {
             fillDetailHours(a,
                             checkedDetailHoursTable(call[QStringLiteral("@TableName")].toString()),
                             call[QStringLiteral("@Detail_id")].toLongLong());
         }});
    registry.add(
        {QStringLiteral("SP_InsertUpdate_b_significations_detail_hours"),
         {hoursParam("@Detail_id", "bigint", 0), hoursParam("@TableName", "text", kDefaultTable)},
         [](db::Connection& a, db::ProcCall& call) {
             storeDetailHours(
                 a, checkedDetailHoursTable(call[QStringLiteral("@TableName")].toString()),
                 call[QStringLiteral("@Detail_id")].toLongLong());
         }});
    registry.add({QStringLiteral("SP_CheckValidTimepiece"),
                  {hoursParam("@personnel_id", "bigint", 0),
                   hoursParam("@RegionID", "int"),
                   hoursParam("@Detail_id", "bigint", 0),
                   hoursParam("@Weekday", "int", 0),
                   hoursParam("@Timepiece", "int", 0),
                   {QStringLiteral("@OrgName"), QStringLiteral("text"), QString(), true}},
                  [](db::Connection& a, db::ProcCall& call) {
                      const QString unit =
                          clashingUnit(a, call[QStringLiteral("@personnel_id")].toLongLong(),
                                       call[QStringLiteral("@Detail_id")].toLongLong(),
                                       call[QStringLiteral("@Weekday")].toInt(),
                                       call[QStringLiteral("@Timepiece")].toInt());
                      call.setOutput(QStringLiteral("@OrgName"), unit.left(200));
                      // Returns 1 for a clash and 0 otherwise, while @OrgName carries at most 200
                      // characters of the unit.
                      call.result.returnValue = unit.isEmpty() ? 0 : 1;
                  }});
}

} // namespace server
