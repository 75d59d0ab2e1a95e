#pragma once

#include <QString>
#include <exception>

namespace db
{

class Connection;

// The Persian text of a database error, described by the database function getErrorDesc.
// Never throws: when the description cannot be had, the raw message is used.
QString FormatDbErrorText(Connection& a, const QString& message);
// The same for an exception (a DbError's database text, or what() of any other); the text
// is also written to `out`.
QString FormatExceptionDbError(Connection& a, const std::exception& e, QString& out);

// The reasons the session's standing refuses an action with (core/session_guard.h); a
// database error carrying one is shown as it stands.
QString userGoneRefusal();
QString regionGoneRefusal();
QString unitGoneRefusal();
bool isStandingRefusal(const QString& text);

// The description alone: the server's getErrorDesc, or an empty optional text on failure.
bool DescribeDbError(Connection& a, const QString& message, QString& description);

} // namespace db
