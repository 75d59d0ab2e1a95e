#pragma once

#include <QDate>
#include <QList>
#include <QVariant>

namespace db
{
class Connection;
}

namespace server
{

// The person's letter header of the school year and region, inside the caller's transaction:
// the existing one (MIN id) takes new rows, loses its confirmation and keeps a number or date
// it already has; otherwise a new unconfirmed header. Logged as a change. `created` tells
// which. An empty letter number or an invalid date is stored as null.
qint64 headerForPerson(db::Connection& a, qint64 personnelId, int yearId, int regionId,
                       const QString& letterNo, const QDate& letterDate, int userId,
                       bool* created = nullptr);

// Deletes letter rows in one transaction: each row is kept in the deleted-letter store, logged
// and deleted; each affected header is unconfirmed and its summary recomputed. Missing rows
// are skipped. Returns the number of rows deleted.
int deleteLetterRows(db::Connection& a, const QList<qint64>& rowIds, int userId);

} // namespace server
