/*
 * Keeps the weekday marks of one letter row in a temporary table while a window edits them. open()
 * builds the table with seven day rows and has a server procedure fill it. days() and total() read
 * it back, setMark() changes one cell, and store() hands the table's name to the procedure that
 * saves it. The table is the working state between these calls, so open() has to come first.
 */
#include "letters/detail_hours.h"

#include "db/connection.h"
#include "db/procedures.h"
#include "db/rows.h"
#include "server/letters/detail_hours.h"

#include <atomic>

namespace letters
{

namespace
{

const char16_t* const kDayNames[] = {u"شنبه",      u"يك شنبه",  u"دو شنبه", u"سه شنبه",
                                     u"چهار شنبه", u"پنج شنبه", u"جمعه"};

// Takes the number from a counter shared by the whole process, so two open sheets get different
// tables: tmp_detailhours_1, then tmp_detailhours_2. The counter is atomic, so sheets made on
// different threads do not get the same number.
QString newTableName()
{
    static std::atomic<int> next{1};
    return QStringLiteral("tmp_detailhours_%1").arg(next++);
}

} // namespace

DetailHoursSheet::DetailHoursSheet(db::Connection& a, qint64 personId, qint64 detailId,
                                   int rowHours)
    : m_a(a), m_person(personId), m_detail(detailId), m_hours(rowHours), m_table(newTableName())
{
}

DetailHoursSheet::~DetailHoursSheet()
{
    // Set by open() once the table exists; a sheet that was not opened sends no statement here.
    if (!m_created) return;
    // An exception leaving a destructor would end the program, so a failed drop is swallowed.
    try {
        m_a.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(m_table));
    } catch (...) {
    }
}

void DetailHoursSheet::open()
{
    QStringList marks;
    for (const QString& c : server::timepieceColumns())
        marks << QStringLiteral("%1 INTEGER NOT NULL DEFAULT 0").arg(c);
    // Lets open() be called again on the same sheet: the earlier table has to go before CREATE can
    // use its name.
    m_a.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(m_table));
    m_a.exec(QStringLiteral("CREATE TEMP TABLE %1 (weekday INTEGER NOT NULL PRIMARY KEY, "
                            "weekdaydesc VARCHAR(9), %2, sumtimepiece INTEGER)")
                 .arg(m_table, marks.join(QStringLiteral(", "))));
    m_created = true;
    // Weekdays count from 1 and the names from 0: d = 0 writes weekday 1 with the first name. The
    // hour columns are not listed and take their default of 0.
    for (int d = 0; d < 7; ++d)
        m_a.exec(QStringLiteral("INSERT INTO %1 (weekday, weekdaydesc, sumtimepiece) "
                                "VALUES (?, ?, 0)")
                     .arg(m_table),
                 {d + 1, QString::fromUtf16(kDayNames[d])});
    m_a.call(QStringLiteral("Sp_FillTempTable_DetailHours"),
             {{"@Detail_id", m_detail}, {"@TableName", m_table}});
}

QList<DetailHoursSheet::Day> DetailHoursSheet::days() const
{
    const QStringList& cols = server::timepieceColumns();
    // The hour columns are selected in the order of cols, which the loop below relies on: hour c
    // is result column 2 + c, and the sum follows the last hour, at 14 for twelve columns.
    const db::Rows rows = m_a.query(
        QStringLiteral("SELECT weekday, weekdaydesc, %1, sumtimepiece FROM %2 ORDER BY weekday")
            .arg(cols.join(QStringLiteral(", ")), m_table));
    QList<Day> out;
    for (int i = 0; i < rows.size(); ++i) {
        Day d;
        d.weekday = rows.value(i, 0).toInt();
        d.name = rows.value(i, 1).toString();
        for (int c = 0; c < cols.size(); ++c)
            d.marks << (rows.value(i, 2 + c).toInt() != 0);
        d.sum = rows.value(i, 2 + int(cols.size())).toInt();
        out << d;
    }
    return out;
}

int DetailHoursSheet::total() const
{
    return m_a.scalar(QStringLiteral("SELECT SUM(sumtimepiece) FROM %1").arg(m_table)).toInt();
}

QString DetailHoursSheet::setMark(int weekday, int hour, bool on)
{
    // Hour 0 asks for column 2 and hour 11 for column 13. The name is put into the SQL text, so it
    // is taken from the lookup; an empty name or a day outside 1..7 ends the call before any
    // statement.
    const QString column = server::timepieceColumn(hour + 2);
    if (column.isEmpty() || weekday < 1 || weekday > 7) return {};
    if (on) {
        const db::ProcResult r =
            m_a.call(QStringLiteral("SP_CheckValidTimepiece"), {{"@personnel_id", m_person},
                                                                {"@Detail_id", m_detail},
                                                                {"@Weekday", weekday},
                                                                {"@Timepiece", hour + 2}});
        // An empty result means there is no clash, so a clash whose unit has no name is returned
        // as "-".
        if (r.returnValue.toInt() > 0) {
            const QString unit = r.output(QStringLiteral("@OrgName")).toString();
            return unit.isEmpty() ? QStringLiteral("-") : unit;
        }
    }
    m_a.exec(QStringLiteral("UPDATE %1 SET %2 = ? WHERE weekday = ?").arg(m_table, column),
             {on ? 1 : 0, weekday});
    // Runs after the update so that the procedure works on the new mark; the id passed is 0 here,
    // where open() passes the row's own.
    m_a.call(QStringLiteral("Sp_FillTempTable_DetailHours"),
             {{"@Detail_id", 0}, {"@TableName", m_table}});
    return {};
}

bool DetailHoursSheet::store()
{
    // Reaching the limit is allowed: with 6 row hours a total of 6 is stored and 7 is refused.
    if (m_hours < total()) return false;
    m_a.call(QStringLiteral("SP_InsertUpdate_b_significations_detail_hours"),
             {{"@Detail_id", m_detail}, {"@TableName", m_table}});
    return true;
}

} // namespace letters
