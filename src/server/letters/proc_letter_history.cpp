/*
 * Keeps the change log of the letter tables and copies letters into the archive tables. Writing
 * and reading the log both pass through checkedLogTable, which admits just the tables listed here.
 * The C++ functions do the work, and registerLetterHistoryProcedures offers them as named
 * procedures by unpacking the call's parameters. Other letter code calls recTableLog directly, so
 * that its entry belongs to the same transaction as the change.
 */
#include "server/letters/proc_letter_history.h"

#include "db/connection.h"
#include "db/db_error.h"
#include "db/procedures.h"
#include "db/rows.h"
#include "db/transaction.h"
#include "server/common/school_year.h"
#include "server/letters/sign_check.h"
#include "server/schema/letter_columns.h"

#include <QDateTime>

namespace server
{

namespace
{

// The tables whose rows the change log keeps, with their key columns.
struct LoggedTable {
    // Both names must be written in lower case, because checkedLogTable lowers its input before
    // comparing.
    const char* table;
    const char* key;
};
// An entry added here opens that table for writing log entries and for reading them through
// tableLogs.
constexpr LoggedTable kLoggedTables[] = {
    {"b_significations_head", "id"},
    {"b_significations_detail", "id"},
};

db::ProcParam historyParam(const char* name, const char* type, const QVariant& fallback = {})
{
    return {QLatin1String(name), QLatin1String(type), fallback};
}

} // namespace

// Table and key column must match the same entry. Blanks around the names and letter case do not
// matter: " B_Significations_Head " with "ID" returns "b_significations_head". Callers should go
// on with the returned name, since that is the spelling stored in the log and searched for later.
QString checkedLogTable(const QString& table, const QString& keyColumn)
{
    const QString t = table.trimmed().toLower();
    const QString k = keyColumn.trimmed().toLower();
    for (const LoggedTable& l : kLoggedTables)
        if (t == QLatin1String(l.table) && k == QLatin1String(l.key)) return t;
    // The names come from the caller, so they are cut to keep the message short.
    throw db::DbError(QStringLiteral("جدول يا ستون نامعتبر براي ثبت سوابق: %1.%2")
                          .arg(table.left(100), keyColumn.left(50)));
}

void recTableLog(db::Connection& a, const QString& table, const QString& keyColumn, qint64 keyValue,
                 const QString& logType, int userId)
{
    const QString t = checkedLogTable(table, keyColumn);
    // Normalized before the check, so " update " is accepted and stored as UPDATE; anything but
    // the two types throws before a row is written.
    const QString type = logType.trimmed().toUpper();
    if (type != QLatin1String("UPDATE") && type != QLatin1String("DELETE"))
        throw db::DbError(QStringLiteral("نوع سابقه نامعتبر است: %1").arg(logType.left(50)));
    a.exec(
        QStringLiteral("INSERT INTO al_table_logs (table_name, table_id_name, table_id_val, "
                       "log_type, user_id, log_date) VALUES (?, ?, ?, ?, ?, ?)"),
        {t, keyColumn.trimmed().toLower(), keyValue, type, userId, QDateTime::currentDateTime()});
}

db::Rows tableLogs(db::Connection& a, const QString& table, qint64 keyValue, const QDate& from,
                   const QDate& thru)
{
    // Without a key column the call uses the default declared for that parameter.
    const QString t = checkedLogTable(table);
    // The LEFT JOIN keeps entries whose user is not in al_users; their usercode and user_name are
    // null.
    QString sql = QStringLiteral(
        "SELECT l.id, l.table_name, l.table_id_val, l.log_type, l.log_date, l.user_id, "
        "u.usercode, u.name AS user_name FROM al_table_logs l "
        "LEFT JOIN al_users u ON u.id = l.user_id WHERE l.table_name = ? AND l.table_id_val = ?");
    QVariantList params{t, keyValue};
    // An invalid date leaves that side of the period open. Each condition is added together with
    // its parameter, which keeps the placeholders and values in the same order.
    if (from.isValid()) {
        sql += QStringLiteral(" AND l.log_date >= ?");
        params << QDateTime(from, QTime(0, 0));
    }
    if (thru.isValid()) {
        sql += QStringLiteral(" AND l.log_date < ?");
        // Comparing with the start of the following day includes the whole last day: for 10 March
        // the bound is 11 March 00:00, so an entry at 23:59:59 on the 10th is found.
        params << QDateTime(thru.addDays(1), QTime(0, 0));
    }
    // The id gives entries with the same time a fixed order.
    sql += QStringLiteral(" ORDER BY l.log_date, l.id");
    return a.query(sql, params);
}

// Copies the header first, because the archive's own key id_num comes from that insert and ties
// the copied rows to this particular copy. The original id and hid are kept beside it.
qint64 copySignificationsToArchive(db::Connection& a, qint64 headerId)
{
    db::Tx tx(a);
    const QDateTime now = QDateTime::currentDateTime();
    const QString head = QLatin1String(kSignHeadColumns);
    // The column list fills both the INSERT and the SELECT, so the two cannot drift apart. The
    // three time columns come from one reading of the clock and agree with each other.
    const db::Rows made = a.query(
        QStringLiteral("INSERT INTO b_significations_head_archive (id, %1, registerdatetime, "
                       "registerdatetime_fa, registertime) SELECT id, %1, ?, ?, ? "
                       "FROM b_significations_head WHERE id = ? RETURNING id_num")
            .arg(head),
        {now, jalaliText(now.date()), now.time().toString(QStringLiteral("HH:mm:ss")), headerId});
    // No returned row means there is no header with this id; 0 tells the caller that nothing was
    // archived.
    if (made.isEmpty()) return 0;
    const qint64 idNum = made.first().toLongLong();
    const QString detail = QLatin1String(kSignDetailColumns);
    a.exec(QStringLiteral("INSERT INTO b_significations_detail_archive (id_num, id, hid, %1) "
                          "SELECT ?, id, hid, %1 FROM b_significations_detail WHERE hid = ?")
               .arg(detail),
           {idNum, headerId});
    tx.commit();
    return idNum;
}

// Each handler reads its parameters by the same text under which they are declared, so a name such
// as @TrhuDate has to be changed in both places at once.
void registerLetterHistoryProcedures(db::ProcedureRegistry& registry)
{
    registry.add({QStringLiteral("RecTableLog"),
                  {historyParam("@TableName", "text"), historyParam("@TableIdName", "text"),
                   historyParam("@TableIdVal", "bigint"), historyParam("@LogType", "text"),
                   historyParam("@UserId", "int", 0)},
                  [](db::Connection& a, db::ProcCall& call) {
                      recTableLog(a, call[QStringLiteral("@TableName")].toString(),
                                  call[QStringLiteral("@TableIdName")].toString(),
                                  call[QStringLiteral("@TableIdVal")].toLongLong(),
                                  call[QStringLiteral("@LogType")].toString(),
                                  call[QStringLiteral("@UserId")].toInt());
                  }});

    registry.add({QStringLiteral("showTableLogs"),
                  {historyParam("@TableName", "text"), historyParam("@TableIdVal", "bigint"),
                   historyParam("@FromDate", "date"), historyParam("@TrhuDate", "date"),
                   historyParam("@UserId", "int", 0)},
                  [](db::Connection& a, db::ProcCall& call) {
                      // The dates are converted by dateFromText before tableLogs sees them, and
                      // the rows go out as one result set.
                      call.result.resultSets
                          << tableLogs(a, call[QStringLiteral("@TableName")].toString(),
                                       call[QStringLiteral("@TableIdVal")].toLongLong(),
                                       dateFromText(call[QStringLiteral("@FromDate")]),
                                       dateFromText(call[QStringLiteral("@TrhuDate")]));
                  }});

    registry.add({QStringLiteral("SP_CopySignificationsToArchive"),
                  {historyParam("@ID", "bigint", 0)},
                  [](db::Connection& a, db::ProcCall& call) {
                      // Hands back the id_num of the archive copy, or 0 when the header does not
                      // exist.
                      call.result.returnValue =
                          copySignificationsToArchive(a, call[QStringLiteral("@ID")].toLongLong());
                  }});
}

} // namespace server
