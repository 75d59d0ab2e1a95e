#include "exchange/files/stored_query.h"

#include "db/connection.h"
#include "db/transaction.h"

#include <optional>

namespace exchange
{

db::Rows readOnlyRows(db::Connection& a, const QString& sql, const QVariantList& params,
                      int timeoutSeconds)
{
    std::optional<db::Tx> guard;
    if (a.dialect().isPostgres())
        guard.emplace(a, QStringLiteral("SELECT set_config('transaction_read_only', 'on', true), "
                                        "set_config('statement_timeout', '%1', true)")
                             .arg(timeoutSeconds * 1000));
    return a.queryReadOnly(sql, params);
}

} // namespace exchange
