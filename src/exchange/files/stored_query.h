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

// Runs a query stored in a layout or map so that it can only read (db::readOnlyQuery).
db::Rows readOnlyRows(db::Connection& a, const QString& sql, const QVariantList& params,
                      int timeoutSeconds);

} // namespace exchange
