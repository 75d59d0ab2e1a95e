#include "db/parameters.h"

#include "db/connection.h"

namespace db {

namespace {
QString trimmedName(const QString& name)
{
    // Only characters up to U+0020 count as blanks here.
    int b = 0, e = int(name.size());
    while (b < e && name.at(b).unicode() <= 0x20)
        ++b;
    while (e > b && name.at(e - 1).unicode() <= 0x20)
        --e;
    return name.mid(b, e - b);
}
} // namespace

QString ParameterValue(Connection& a, const QString& name)
{
    const Rows rows = a.query(QStringLiteral("SELECT paramvalue FROM al_parameters WHERE paramname = ?"),
                              {trimmedName(name)});
    return rows.isEmpty() ? QString() : rows.first().toString();
}

QString GetParameterValue(const Connection& a, const QString& name)
{
    auto own = a.clone();
    return ParameterValue(*own, name);
}

} // namespace db
