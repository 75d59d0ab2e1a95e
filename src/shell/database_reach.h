#pragma once

#include <QString>

namespace db
{
class DbError;
struct ConnectionSettings;
} // namespace db

namespace shell
{

// Why the login's database could not be reached, in Persian (the login or password refused,
// the server not answering, the database missing), from the error of the connection's open.
QString unreachableMessage(const db::DbError& error, const db::ConnectionSettings& where);

// The same for a command's output: the cause, then the server's own text behind "»".
QString unreachableLines(const db::DbError& error, const db::ConnectionSettings& where);

} // namespace shell
