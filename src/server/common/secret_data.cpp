/*
 * Answers by name which tables, columns and rows are secret, ignoring case and outer spaces, and
 * builds the SQL condition that leaves the secret rows out.
 */
#include "server/common/secret_data.h"

namespace server
{

namespace
{

QString lowerName(const QString& name)
{
    return name.trimmed().toLower();
}

} // namespace

bool isSecretTable(const QString& table)
{
    return lowerName(table) == QLatin1String("al_users");
}

bool isSecretColumn(const QString& table, const QString& column)
{
    const QString t = lowerName(table);
    const QString c = lowerName(column);
    return isSecretTable(t) || (t == QLatin1String("al_users") && c == QLatin1String("password")) ||
           (t == QLatin1String("b_orgs") && c == QLatin1String("pass"));
}

QStringList secretColumnNames()
{
    return {QStringLiteral("password"), QStringLiteral("pass")};
}

// The values must stay in upper case, because publicRowsCondition compares them with upper() of
// the column.
SecretRows secretRowsOf(const QString& table)
{
    if (lowerName(table) == QLatin1String("al_parameters"))
        return {QStringLiteral("paramname"),
                {QStringLiteral("ADMINKEY"), QStringLiteral("MAINTENANCECODE")}};
    return {};
}

// Writes one mark per value, to be bound in list order: al_parameters with p.paramname gives
// "upper(p.paramname) NOT IN (?, ?)".
QString publicRowsCondition(const QString& table, const QString& quotedColumn)
{
    const SecretRows rows = secretRowsOf(table);
    if (rows.column.isEmpty()) return {};
    QStringList marks;
    for (qsizetype i = 0; i < rows.values.size(); ++i)
        marks << QStringLiteral("?");
    return QStringLiteral("upper(") + quotedColumn + QStringLiteral(") NOT IN (") +
           marks.join(QStringLiteral(", ")) + u')';
}

} // namespace server
