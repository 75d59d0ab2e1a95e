/*
 * Looks up al_parameters by trimmed name and returns the first matching row's value, either on the
 * given connection or on a clone that lives for one lookup.
 */
#include "db/parameters.h"

#include "db/connection.h"
#include "platform/trim.h"

namespace db
{

QString ParameterValue(Connection& a, const QString& name)
{
    const Rows rows =
        a.query(QStringLiteral("SELECT paramvalue FROM al_parameters WHERE paramname = ?"),
                {trimText(name)});
    return rows.isEmpty() ? QString() : rows.first().toString();
}

QString GetParameterValue(const Connection& a, const QString& name)
{
    auto own = a.clone();
    return ParameterValue(*own, name);
}

} // namespace db
