#pragma once

#include <QList>
#include <QString>

namespace db
{
class Connection;
}

// The columns of a local table as a table copy sees them: names and kinds from the database's
// own catalogue.
namespace exchange
{

enum class SyncKind { Text, Memo, Integer, BigInt, Float, Bit, DateTime, Blob };

struct SyncColumn {
    QString name; // lower-case, as the catalogue holds it
    SyncKind kind = SyncKind::Text;
    bool identity = false; // filled by the database
    bool readOnly = false; // computed by the database
};

// The columns of a local table in their declared order; empty when there is no such table or
// its name is not a plain identifier. An integer column that the data dictionary describes as
// "bit" is a bit, since flags are stored as integers.
QList<SyncColumn> syncTableColumns(db::Connection& a, const QString& table);
// Index of the column with the name (compared without regard to case and surrounding blanks);
// -1 when there is none.
int findSyncColumn(const QList<SyncColumn>& columns, const QString& name);

// Columns that never travel: the audit columns and the site's checksum.
bool isUntransferredColumn(const QString& name);

// The type a column takes in the column list of an XML batch script.
QString FieldSqlType(SyncKind kind);

} // namespace exchange
