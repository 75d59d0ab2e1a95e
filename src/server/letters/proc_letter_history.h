#pragma once

#include <QDate>
#include <QString>

namespace db
{
class Connection;
class ProcedureRegistry;
class Rows;
} // namespace db

namespace server
{

// RecTableLog, showTableLogs and SP_CopySignificationsToArchive.
void registerLetterHistoryProcedures(db::ProcedureRegistry& registry);

// The logged table's name in lower case; throws DbError for a table or key column the change
// log does not keep.
QString checkedLogTable(const QString& table, const QString& keyColumn = QStringLiteral("id"));

// Writes one change-log entry; the log type is "UPDATE" or "DELETE".
void recTableLog(db::Connection& a, const QString& table, const QString& keyColumn, qint64 keyValue,
                 const QString& logType, int userId);

// The entries of one row, oldest first; an invalid date leaves that side open.
db::Rows tableLogs(db::Connection& a, const QString& table, qint64 keyValue, const QDate& from,
                   const QDate& thru);

// Copies a header and its rows into the archive in one transaction; the archive entry's
// id_num, or 0 when the header does not exist.
qint64 copySignificationsToArchive(db::Connection& a, qint64 headerId);

} // namespace server
