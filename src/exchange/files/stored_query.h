#pragma once

#include "db/rows.h"

#include <QString>
#include <QVariantList>

namespace db
{
class Connection;
}

namespace exchange
{

// Runs a query stored in a layout or map so that it can only read: on PostgreSQL in a
// read-only savepoint or transaction with a statement time-out, on SQLite refused when it
// would write.
db::Rows readOnlyRows(db::Connection& a, const QString& sql, const QVariantList& params,
                      int timeoutSeconds);

} // namespace exchange
