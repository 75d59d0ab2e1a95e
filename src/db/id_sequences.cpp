/*
 * Hands out integer keys from the al_seqs table and checks them against the keys already in the
 * target table. GetNextSeqId is the case of one key; GetNextSeqIds opens a transaction, takes the
 * sequence's lock, then either advances the stored number or rebuilds it from the table. The lock
 * must come before the first read, or two clients could start from the same stored number.
 */
#include "db/id_sequences.h"

#include "db/connection.h"
#include "db/db_error.h"
#include "db/locks.h"
#include "db/transaction.h"

namespace db
{

namespace
{
qint64 nextFromTable(Connection& a, const QString& table, const QString& key)
{
    const QVariant v =
        a.scalar(QStringLiteral("SELECT MAX(%1) + 1 FROM %2 WHERE %1 < ?").arg(key, table),
                 {kForeignKeyFloor});
    bool ok = false;
    const qint64 b = v.toLongLong(&ok);
    // An empty table gives a NULL maximum, which ends up as key 1.
    return (!ok || b == 0) ? 1 : b;
}
} // namespace

qint64 GetNextSeqId(Connection& a, const QString& sequence, const QString& table,
                    const QString& keyColumn)
{
    return GetNextSeqIds(a, sequence, table, keyColumn, 1);
}

qint64 GetNextSeqIds(Connection& a, const QString& sequence, const QString& table,
                     const QString& keyColumn, qint64 count)
{
    if (count < 1) count = 1;
    const QString t = a.dialect().quoteIdentifier(table);
    const QString k = a.dialect().quoteIdentifier(keyColumn);

    Tx tx(a);
    lockForTransaction(a, QStringLiteral("al_seqs:") + sequence);

    const Rows seq =
        a.query(QStringLiteral("SELECT nextval FROM al_seqs WHERE seqname = ?"), {sequence});
    bool readable = false;
    qint64 stored = 0;
    if (!seq.isEmpty() && !seq.first().isNull()) stored = seq.first().toLongLong(&readable);

    const qint64 threshold = readable ? stored + 1 : 1;
    const qint64 taken =
        a.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 >= ?").arg(t, k), {threshold})
            .toLongLong();

    qint64 result;
    if (readable && taken == 0) {
        // The stored number is one below the next key. With stored 10 and count 3 the keys are 11,
        // 13 and 15, and 16 is written, so the next call starts at 17.
        a.exec(QStringLiteral("UPDATE al_seqs SET nextval = ? WHERE seqname = ?"),
               {stored + 2 * count, sequence});
        result = stored + 1;
    } else {
        result = nextFromTable(a, t, k);
        a.exec(QStringLiteral("DELETE FROM al_seqs WHERE seqname = ?"), {sequence});
        // The same rule seen from the first key: result 21 with count 3 gives 21, 23, 25 and
        // stores 26.
        a.exec(QStringLiteral("INSERT INTO al_seqs (seqname, nextval) VALUES (?, ?)"),
               {sequence, result + 2 * count - 1});
    }
    // The floor itself is foreign too, so a step that reaches it is repaired as well.
    if (result + 2 * (count - 1) >= kForeignKeyFloor) {
        result = nextFromTable(a, t, k);
        a.exec(QStringLiteral("UPDATE al_seqs SET nextval = ? WHERE seqname = ?"),
               {result + 2 * count - 1, sequence});
    }
    if (result < 1) {
        // Negative keys in the table can bring the maximum plus one below 1; keys start at 1
        // regardless.
        result = 1;
        a.exec(QStringLiteral("UPDATE al_seqs SET nextval = ? WHERE seqname = ?"),
               {2 * count, sequence});
    }
    // Still too high after the rebuild: the throw leaves before commit.
    if (result + 2 * (count - 1) >= kForeignKeyFloor)
        throw DbError(QStringLiteral("شناسه آزادي كمتر از %2 براي جدول %3 (دنباله %1) باقي "
                                     "نمانده است")
                          .arg(sequence)
                          .arg(kForeignKeyFloor)
                          .arg(table));
    tx.commit();
    return result;
}

} // namespace db
