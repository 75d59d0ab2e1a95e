#pragma once

#include <QString>

namespace db
{

class Connection;

// Texts that must be one statement: stored conditions, export and report queries, formula
// conditions and each statement of an SQL console script.

// Throws DbError with a Persian text when `sql` is not exactly one statement by the backend's
// rules (an unclosed quote or comment counts as more), or when it begins or ends a transaction.
// On PostgreSQL the server's own parser is asked as well, through the extended protocol, which
// takes one statement only. The text then runs as it stands, without bound values.
void requireOneStatement(Connection& a, const QString& sql);

// As requireOneStatement(), for a statement with bound values: returns the text to prepare.
// On PostgreSQL the '?' placeholders become $1, $2, ... and no other '?' is left in the text
// (in comments it becomes a blank, in strings an escape), so that the text the server checked
// is the text that runs.
QString oneStatementText(Connection& a, const QString& sql);

} // namespace db
