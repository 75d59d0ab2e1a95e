/*
 * Issues the PostgreSQL statements for transaction locks and identity sequences; on other backends
 * these functions execute nothing.
 */
#include "db/locks.h"

#include "db/connection.h"

namespace db
{

void lockForTransaction(Connection& a, const QString& key)
{
    if (a.dialect().isPostgres())
        a.exec(QStringLiteral("SELECT pg_advisory_xact_lock(hashtext(?))"), {key});
}

void lockForTransaction(Connection& a, qint64 key)
{
    if (a.dialect().isPostgres()) a.exec(QStringLiteral("SELECT pg_advisory_xact_lock(?)"), {key});
}

void moveIdentityPast(Connection& a, const QString& table, const QString& column)
{
    const QString t = a.dialect().quoteIdentifier(table);
    const QString c = a.dialect().quoteIdentifier(column);
    // After setval the next key is one higher: a maximum of 7 gives 8. GREATEST keeps an empty
    // table at 1, since a default sequence refuses 0.
    if (a.dialect().isPostgres())
        a.query(
            QStringLiteral("SELECT setval(pg_get_serial_sequence(?, ?), GREATEST(COALESCE(MAX(") +
                c + QStringLiteral("), 0), 1)) FROM ") + t,
            {table.toLower(), column});
}

} // namespace db
