#pragma once

#include <QString>

namespace db
{

class Connection;

// Waits for and takes a lock named by `key` until the open transaction ends, so that two
// connections doing the same work one after the other (PostgreSQL: an advisory lock of the
// transaction; SQLite: nothing more, its write transaction already holds the whole database).
// Call inside a db::Tx.
void lockForTransaction(Connection& a, const QString& key);
// As above, by a number (a lock other program versions take by the same number).
void lockForTransaction(Connection& a, qint64 key);

// After rows with explicit values in an identity column were written: moves the column's
// generator past the largest value so that the next generated key does not meet them
// (PostgreSQL's sequence; SQLite's AUTOINCREMENT moves by itself).
void moveIdentityPast(Connection& a, const QString& table, const QString& column);

} // namespace db
