/*
 * Passes stored queries to db::readOnlyQuery, turning the timeout from seconds into milliseconds:
 * 30 becomes 30000.
 */
#include "exchange/files/stored_query.h"

#include "db/read_only.h"

namespace exchange
{

db::Rows readOnlyRows(db::Connection& a, const QString& sql, const QVariantList& params,
                      int timeoutSeconds)
{
    return db::readOnlyQuery(a, sql, params, timeoutSeconds * 1000);
}

} // namespace exchange
