#pragma once

#include <QStringList>
#include <QVariantList>
#include <functional>

class QSqlQuery;

namespace db
{

class Connection;

// As Connection::query(), but the rows are handed over one at a time as they are read (forward
// only): `columns` gets the column names and the row count when the driver knows it (else -1),
// then `row` the query at each row, whose values it reads. Failures throw DbError.
void queryEach(Connection& a, const QString& sql, const QVariantList& params,
               const std::function<void(const QStringList& columns, int rowCount)>& columns,
               const std::function<void(const QSqlQuery& row)>& row);

} // namespace db
