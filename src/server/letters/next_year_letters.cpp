/*
 * Copies a region's letters, or one person's rows, into the following school year with dates moved
 * one Jalali year on. The region copy clears next year, numbers the qualifying headers and rows in
 * temporary tables, reserves that many ids and inserts with SQL that derives each new id from the
 * position. If inserting everything at once fails, the same statements run once per header and the
 * failures are collected. The person copy inserts row by row and ends by refreshing the target
 * header's summary. Both take their dates from nextYearDate.
 */
#include "server/letters/next_year_letters.h"

#include "db/connection.h"
#include "db/db_error.h"
#include "db/id_sequences.h"
#include "db/transaction.h"
#include "db/values.h"
#include "server/common/school_year.h"
#include "server/letters/sign_summary.h"

#include <QAtomicInt>
#include <QDateTime>

namespace server
{

QDate nextYearDate(const QDate& day)
{
    if (!day.isValid()) return {};
    const QString text = jalaliText(day);
    // Comparing text works because the year comes first with four digits: "1349/12/29" sorts
    // before "1350", while "1350/01/01" is longer than "1350" and passes. The length check also
    // guarantees the fixed positions cut out below.
    if (text.size() != 10 || text < QLatin1String("1350")) return {};
    const int year = text.left(4).toInt();
    const int month = text.mid(5, 2).toInt();
    const int dayOfMonth = text.mid(8, 2).toInt();
    // Only the year changes, so 1403/05/12 becomes 1404/05/12, while 1403/12/30 has no counterpart
    // because 1404 is not a leap year.
    return jalaliDay(year + 1, month, dayOfMonth);
}

int nextYearLetterCount(db::Connection& a, int yearId, int regionId)
{
    return a
        .scalar(QStringLiteral("SELECT COUNT(*) FROM b_significations_head "
                               "WHERE year_id = ? AND region_id = ?"),
                {yearId + 1, regionId})
        .toInt();
}

namespace
{

// Takes the year to clear itself, not the year before it as the public functions do, and leaves
// the transaction to its callers. The rows go first because they are found through their headers;
// with the headers gone the subquery would match nothing. The result counts headers, not rows.
int deleteInTransaction(db::Connection& a, int nextYear, int regionId)
{
    a.exec(QStringLiteral("DELETE FROM b_significations_detail WHERE hid IN (SELECT id FROM "
                          "b_significations_head WHERE year_id = ? AND region_id = ?)"),
           {nextYear, regionId});
    return int(a.exec(QStringLiteral("DELETE FROM b_significations_head "
                                     "WHERE year_id = ? AND region_id = ?"),
                      {nextYear, regionId}));
}

// Work tables of one run, on the run's own connection; names unique to the run.
struct CopyTables {
    // heads and rows map each old id to its position rn, counted from 1; days maps an old date to
    // its next-year date.
    QString heads, rows, days;
    explicit CopyTables(int run)
        : heads(QStringLiteral("nyc_heads_%1").arg(run)),
          rows(QStringLiteral("nyc_rows_%1").arg(run)), days(QStringLiteral("nyc_days_%1").arg(run))
    {
    }
};

QString bigint()
{
    // The placeholder stands inside an arithmetic expression, so the cast states its type instead
    // of leaving it to be inferred.
    return QStringLiteral("CAST(? AS BIGINT)");
}

// Keeps a key of 1 and above, else NULL.
QString keyOrNull(const QString& column)
{
    // A null column fails the comparison and, as the CASE has no ELSE, also gives NULL. So 5 stays
    // 5, and 0 or -1 becomes NULL.
    return QStringLiteral("CASE WHEN %1 >= 1 THEN %1 END").arg(column);
}

// Builds the header copy; its parameters are the first reserved id and the new year, in that
// order. New ids go up by 2 from the first: with 101 reserved first, positions 1, 2 and 3 get 101,
// 103 and 105. Letter number, letter date and confirmation are not in the column list, so the copy
// does not inherit them. The text ends without a WHERE, which lets the caller append one for a
// single header.
QString headInsert(const CopyTables& t)
{
    return QStringLiteral(
               "INSERT INTO b_significations_head (id, year_id, region_id, personnel_id, hours, "
               "mainorg_id, maintrain_field_id, maintrain_type_id, maintrain_group_id, post_id) "
               "SELECT %1 + 2 * (m.rn - 1), CAST(? AS INTEGER), h.region_id, h.personnel_id, "
               "h.hours, %2, %3, %4, %5, %6 FROM b_significations_head h "
               "INNER JOIN %7 m ON m.old_id = h.id")
        .arg(bigint(), keyOrNull(QStringLiteral("h.mainorg_id")),
             keyOrNull(QStringLiteral("h.maintrain_field_id")),
             keyOrNull(QStringLiteral("h.maintrain_type_id")),
             keyOrNull(QStringLiteral("h.maintrain_group_id")),
             keyOrNull(QStringLiteral("h.post_id")), t.heads);
}

// Builds the row copy; its parameters are the first reserved row id and then the first reserved
// header id, one for each use of %1. The hid formula repeats the id formula of headInsert and must
// change together with it, or rows would point at the wrong header. The date joins are LEFT joins
// so that a row without a date, or with a day that next year lacks, is still copied, with that
// date null.
QString rowInsert(const CopyTables& t)
{
    return QStringLiteral(
               "INSERT INTO b_significations_detail (id, hid, org_id, train_field_id, "
               "train_type_id, start_date, end_date, train_group_id, hours, status_in_hokm, "
               "post_id, status_in_personeli, status_in_tovra, grp) "
               "SELECT %1 + 2 * (r.rn - 1), %1 + 2 * (m.rn - 1), d.org_id, %2, %3, s.new_day, "
               "e.new_day, %4, d.hours, %5, %6, %7, %8, %9 "
               "FROM b_significations_detail d INNER JOIN %10 r ON r.old_id = d.id "
               "INNER JOIN %11 m ON m.old_id = r.old_hid "
               "LEFT JOIN %12 s ON s.old_day = d.start_date "
               "LEFT JOIN %12 e ON e.old_day = d.end_date")
        .arg(bigint(), keyOrNull(QStringLiteral("d.train_field_id")),
             keyOrNull(QStringLiteral("d.train_type_id")),
             keyOrNull(QStringLiteral("d.train_group_id")),
             keyOrNull(QStringLiteral("d.status_in_hokm")), keyOrNull(QStringLiteral("d.post_id")),
             keyOrNull(QStringLiteral("d.status_in_personeli")),
             keyOrNull(QStringLiteral("d.status_in_tovra")), keyOrNull(QStringLiteral("d.grp")))
        .arg(t.rows, t.heads, t.days);
}

// The days of the rows to copy and their next-year days, worked out once per distinct value.
void fillDays(db::Connection& a, const CopyTables& t)
{
    // UNION drops duplicates within and between start and end dates, which the primary key on
    // old_day requires.
    const db::Rows days = a.query(
        QStringLiteral("SELECT d.start_date FROM b_significations_detail d INNER JOIN %1 r ON "
                       "r.old_id = d.id WHERE d.start_date IS NOT NULL UNION "
                       "SELECT d.end_date FROM b_significations_detail d INNER JOIN %1 r ON "
                       "r.old_id = d.id WHERE d.end_date IS NOT NULL")
            .arg(t.rows));
    // Bounds the parameters of one statement to 400, two for each day. With 450 days the batches
    // are 0 to 199, 200 to 399 and 400 to 449; with no days nothing is inserted.
    constexpr int kBatch = 200;
    for (int start = 0; start < days.size(); start += kBatch) {
        const int end = qMin(days.size(), start + kBatch);
        QStringList marks;
        QVariantList params;
        for (int i = start; i < end; ++i) {
            const QVariant old = days.value(i, 0);
            const QDate next = nextYearDate(db::toDate(old));
            marks << QStringLiteral("(?, ?)");
            // The old day is bound as it was read, not as the converted QDate, because rowInsert
            // joins on equality with the stored value.
            params << old << (next.isValid() ? QVariant(next) : QVariant());
        }
        a.exec(QStringLiteral("INSERT INTO %1 (old_day, new_day) VALUES ").arg(t.days) +
                   marks.join(QLatin1Char(',')),
               params);
    }
}

} // namespace

int deleteNextYearLetters(db::Connection& a, int yearId, int regionId)
{
    db::Tx tx(a);
    const int n = deleteInTransaction(a, yearId + 1, regionId);
    tx.commit();
    return n;
}

NextYearCopyResult copyLettersToNextYear(db::Connection& a, int yearId, int regionId)
{
    static QAtomicInt runs;
    // The fetch returns the count before the addition, so the first run in the process gets 1. The
    // atomic counter gives simultaneous runs different numbers.
    const CopyTables t(runs.fetchAndAddRelaxed(1) + 1);
    const int nextYear = yearId + 1;
    NextYearCopyResult out;

    db::Tx tx(a);
    // Shares the run's transaction with the copies, so the removal of the old next-year letters is
    // committed together with their replacements.
    out.deleted = deleteInTransaction(a, nextYear, regionId);

    for (const QString& sql :
         {QStringLiteral("CREATE TEMP TABLE %1 (old_id BIGINT NOT NULL PRIMARY KEY, "
                         "personnel_id BIGINT, rn BIGINT NOT NULL)")
              .arg(t.heads),
          QStringLiteral("CREATE TEMP TABLE %1 (old_id BIGINT NOT NULL PRIMARY KEY, "
                         "old_hid BIGINT NOT NULL, rn BIGINT NOT NULL)")
              .arg(t.rows),
          QStringLiteral("CREATE TEMP TABLE %1 (old_day TIMESTAMP NOT NULL PRIMARY KEY, "
                         "new_day TIMESTAMP)")
              .arg(t.days)})
        a.exec(sql);

    // EXISTS and IN test without multiplying rows: a header with three type-1 rows is still listed
    // once, as the primary key on old_id demands. ROW_NUMBER leaves no gaps, so the highest rn
    // equals the number of ids to reserve.
    a.exec(QStringLiteral("INSERT INTO %1 (old_id, personnel_id, rn) SELECT h.id, h.personnel_id, "
                          "ROW_NUMBER() OVER (ORDER BY h.id) FROM b_significations_head h "
                          "WHERE h.year_id = ? AND h.region_id = ? AND EXISTS (SELECT 1 FROM "
                          "b_significations_detail d WHERE d.hid = h.id AND d.train_type_id = 1) "
                          "AND h.personnel_id IN (SELECT p.f_cod FROM p_master_1 p INNER JOIN "
                          "p_employee_types e ON e.id = p.f_vsh WHERE e.darsad_eblagh > 0)")
               .arg(t.heads),
           {yearId, regionId});
    // Joining the selected headers limits this to their rows, and the type is tested again because
    // such a header may also hold rows of other types. The positions run through all headers
    // together, not anew for each one.
    a.exec(QStringLiteral("INSERT INTO %1 (old_id, old_hid, rn) SELECT d.id, d.hid, "
                          "ROW_NUMBER() OVER (ORDER BY d.id) FROM b_significations_detail d "
                          "INNER JOIN %2 m ON m.old_id = d.hid WHERE d.train_type_id = 1")
               .arg(t.rows, t.heads),
           {});
    out.selected = a.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(t.heads)).toInt();
    const int rowCount = a.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(t.rows)).toInt();
    fillDays(a, t);

    if (out.selected > 0) {
        const qint64 firstHead = db::GetNextSeqIds(a, QStringLiteral("SIGNIFICATIONSHEAD"),
                                                   QStringLiteral("b_significations_head"),
                                                   QStringLiteral("id"), out.selected);
        const qint64 firstRow = rowCount > 0
                                    ? db::GetNextSeqIds(a, QStringLiteral("SIGNIFICATIONSDETAIL"),
                                                        QStringLiteral("b_significations_detail"),
                                                        QStringLiteral("id"), rowCount)
                                    : 0;
        const QString heads = headInsert(t);
        const QString rows = rowInsert(t);
        // One pair of statements for the whole region is tried first; whole stays false when
        // either of them throws. The fallback inserts the same ids again, so it depends on nothing
        // of this attempt remaining.
        bool whole = false;
        try {
            db::Tx all(a);
            a.exec(heads, {firstHead, nextYear});
            a.exec(rows, {firstRow, firstHead});
            all.commit();
            whole = true;
        } catch (const db::DbError&) {
            // Some header cannot be written: header by header, leaving out those that fail.
        }
        if (whole) {
            out.copied = out.selected;
            out.rows = rowCount;
        } else {
            const db::Rows list = a.query(
                QStringLiteral("SELECT old_id, personnel_id FROM %1 ORDER BY rn").arg(t.heads));
            // The ids still come from rn, so a header gets the same id as in the full attempt. If
            // the second of three headers fails with 101 as first id, the others get 101 and 105,
            // and 103 stays unused.
            const QString oneHead = heads + QStringLiteral(" WHERE m.old_id = ?");
            const QString oneRows = rows + QStringLiteral(" WHERE m.old_id = ?");
            for (int i = 0; i < list.size(); ++i) {
                const qint64 old = list[i].integer(QStringLiteral("old_id"));
                try {
                    db::Tx one(a);
                    a.exec(oneHead, {firstHead, nextYear, old});
                    const qint64 n = a.exec(oneRows, {firstRow, firstHead, old});
                    one.commit();
                    // Counted after the commit, so a header whose rows fail does not count as
                    // copied. Thus copied plus the number of failures equals selected.
                    ++out.copied;
                    out.rows += int(n);
                } catch (const db::DbError& e) {
                    out.failures << NextYearFailure{
                        old, list[i].integer(QStringLiteral("personnel_id")), e.text()};
                }
            }
        }
    }

    // Temporary tables last as long as the connection, so they are removed here instead of piling
    // up from run to run.
    for (const QString& table : {t.heads, t.rows, t.days})
        a.exec(QStringLiteral("DROP TABLE %1").arg(table));
    tx.commit();
    return out;
}

int copyPersonRowsToNextYear(db::Connection& a, qint64 headerId, qint64 personnelId, int yearId,
                             int userId)
{
    db::Tx tx(a);
    // There is no condition on region or hour type: the person's rows from every header of that
    // year end up under the one headerId. COALESCE turns a missing post or field into group 0,
    // which the choice of the group below relies on.
    const db::Rows rows = a.query(
        QStringLiteral("SELECT d.org_id, d.hours, d.train_field_id, d.train_type_id, d.post_id, "
                       "d.status_in_personeli, d.status_in_tovra, d.status_in_hokm, "
                       "d.start_date, d.end_date, COALESCE(op.train_group_id, 0) AS post_group, "
                       "COALESCE(f.train_group_id, 0) AS field_group "
                       "FROM b_significations_detail d "
                       "INNER JOIN b_significations_head h ON h.id = d.hid "
                       "LEFT JOIN al_organ_posts op ON op.id = d.post_id "
                       "LEFT JOIN al_train_fields f ON f.id = d.train_field_id "
                       "WHERE h.personnel_id = ? AND h.year_id = ? ORDER BY d.id"),
        {personnelId, yearId});
    // With nothing to copy, no ids are reserved and the target header's summary is left as it is.
    if (rows.isEmpty()) return 0;
    qint64 id = db::GetNextSeqIds(a, QStringLiteral("SIGNIFICATIONSDETAIL"),
                                  QStringLiteral("b_significations_detail"), QStringLiteral("id"),
                                  rows.size());
    // Does in C++ what keyOrNull does in SQL: a null converts to 0 and so also ends up null.
    const auto positive = [](const QVariant& v) { return v.toLongLong() > 0 ? v : QVariant(); };
    const auto shifted = [](const QVariant& v) {
        const QDate d = nextYearDate(db::toDate(v));
        return d.isValid() ? QVariant(d) : QVariant();
    };
    const QDateTime now = QDateTime::currentDateTime();
    // The ids advance by 2 as in the region copy, so a first id of 201 is followed by 203 and 205.
    for (int i = 0; i < rows.size(); ++i, id += 2) {
        const db::Row r = rows[i];
        // Post group 0 with field group 4 gives 4; when both are 0 the column is stored as null.
        const qint64 group = r.integer(QStringLiteral("post_group"))
                                 ? r.integer(QStringLiteral("post_group"))
                                 : r.integer(QStringLiteral("field_group"));
        a.exec(QStringLiteral(
                   "INSERT INTO b_significations_detail (id, hid, org_id, hours, train_field_id, "
                   "train_type_id, post_id, status_in_personeli, status_in_tovra, status_in_hokm, "
                   "start_date, end_date, train_group_id, isconfirmed, lastuser, lastchangedate) "
                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?)"),
               {id, headerId, r[QStringLiteral("org_id")], r[QStringLiteral("hours")],
                positive(r[QStringLiteral("train_field_id")]),
                positive(r[QStringLiteral("train_type_id")]),
                positive(r[QStringLiteral("post_id")]),
                positive(r[QStringLiteral("status_in_personeli")]),
                positive(r[QStringLiteral("status_in_tovra")]),
                positive(r[QStringLiteral("status_in_hokm")]),
                shifted(r[QStringLiteral("start_date")]), shifted(r[QStringLiteral("end_date")]),
                group > 0 ? QVariant(group) : QVariant(), userId, now});
    }
    // Has to follow the inserts, since the summary must take in the new rows.
    UpdateSignHInfo(a, headerId);
    tx.commit();
    return rows.size();
}

} // namespace server
