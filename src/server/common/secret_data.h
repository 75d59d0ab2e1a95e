#pragma once

// The secrets the database holds, in one list, which no reader but the administrator's shows:
// the users table (its password hashes), each unit's site password, and the hashes of the
// administrator key and the maintenance code among the parameters. (The database's own
// password is a setting of the ini file, never a row.)

#include <QString>
#include <QStringList>

namespace server
{

// A table whose every row is the administrator's alone (al_users).
bool isSecretTable(const QString& table);
// A column no one else reads: every column of a secret table, and the units' site password.
bool isSecretColumn(const QString& table, const QString& column);
// The names of the secret columns, as a typed statement may not name them anywhere.
QStringList secretColumnNames();

// The rows of a table that are secret: those whose `column` holds one of `values` (compared
// in upper case). A table without such rows has an empty column.
struct SecretRows {
    QString column; // lower case
    QStringList values;
};
SecretRows secretRowsOf(const QString& table);
// "upper(<qualifier.>column) NOT IN (?, ...)" for a table with secret rows, else empty; its
// values are secretRowsOf(table).values.
QString publicRowsCondition(const QString& table, const QString& quotedColumn);

} // namespace server
