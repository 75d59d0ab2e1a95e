#pragma once

#include <QString>

namespace db
{

class Connection;

// Keys at or above this value come from elsewhere; the allocator never hands them out.
constexpr qint64 kForeignKeyFloor = 100000000;

// The next key of a named sequence in al_seqs for the given table and key column.
// Successive keys advance by 2; a sequence that lags behind the table's keys, or is
// missing or unreadable, is rebuilt from the table. The whole call holds the sequence's
// lock, so two clients never receive the same key. Table and column must be plain
// identifiers of the schema.
qint64 GetNextSeqId(Connection& a, const QString& sequence, const QString& table,
                    const QString& keyColumn);

// Reserves `count` keys of the sequence in one locked step: the result and the keys after it
// with the sequence's step of 2 (result, result + 2, ...), as many single calls would give.
qint64 GetNextSeqIds(Connection& a, const QString& sequence, const QString& table,
                     const QString& keyColumn, qint64 count);

} // namespace db
