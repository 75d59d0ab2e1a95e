#include "reports/report_region.h"

#include "core/access.h"
#include "core/session.h"
#include "db/catalogue.h"
#include "db/connection.h"
#include "db/sql_tokenizer.h"
#include "reports/report_layout.h"
#include "server/common/region_reach.h"
#include "server/reports/report_sql.h"
#include "server/reports/report_sql_dialect.h"

#include <QHash>
#include <QSet>

namespace reports
{

int reportRegionFor(db::Connection& a, const foundation::Session& s)
{
    const QString text = s.RegionIdText.trimmed();
    if (s.IsAdmin || text == QLatin1String("0")) return 0;
    if (foundation::HasAccess(a, s, AllRegionsUnit)) return 0;
    // A session without its region text yet keeps to its region all the same.
    return text.isEmpty() ? s.RegionId : text.toInt();
}

QString reportQueryFor(db::Connection& a, int reportId, const QString& stored, int regionId)
{
    if (regionId == 0) return stored;
    return server::assembleReportSql(server::buildReportStatement(a, reportId, regionId),
                                     server::reportDialectOf(a), server::ReportValues::Inline)
        .query.text;
}

namespace
{

QString refusedForRegion()
{
    return QStringLiteral("اين گزارش اطلاعات همه مناطق را مي خواند و براي کاربر منطقه قابل "
                          "نمايش نيست");
}

QString unquotedName(QStringView token, db::SqlTokenKind kind)
{
    if (kind != db::SqlTokenKind::QuotedName || token.size() < 2) return token.toString().toLower();
    return token.mid(1, token.size() - 2).toString().toLower();
}

} // namespace

QString keepSqlToRegion(db::Connection& a, const QString& sql, int regionId)
{
    if (regionId == 0) return sql;
    const QList<db::SqlToken> tokens = db::tokenizeSql(sql, a.dialect().tokenDialect());
    QSet<QString> relations;
    for (const QString& name : db::relationNames(a, db::Relations::TablesAndViews))
        relations.insert(name.toLower());
    QHash<QString, int> dictionary;
    const db::Rows tables = a.query(QStringLiteral("SELECT id, lower(table_name) FROM al_tables"));
    for (int i = 0; i < tables.size(); ++i)
        dictionary.insert(tables.value(i, 1).toString().trimmed(), tables.value(i, 0).toInt());

    QStringList withs;
    QSet<QString> shadowed;
    const QString schema = db::currentSchema(a);
    const server::ReportSqlDialect& d = server::reportDialectOf(a);
    const QString region = QString::number(regionId);
    QStringView previous;
    bool first = true;
    for (const db::SqlToken& t : tokens) {
        if (db::isSqlTrivia(t.kind)) continue;
        const QStringView text = t.text(sql);
        const bool named =
            t.kind == db::SqlTokenKind::Word || t.kind == db::SqlTokenKind::QuotedName;
        if (first && named && text.compare(QLatin1String("with"), Qt::CaseInsensitive) == 0)
            throw ReportLayoutError(refusedForRegion());
        first = false;
        const QString name = named ? unquotedName(text, t.kind) : QString();
        if (named && relations.contains(name)) {
            if (previous == QLatin1String(".") || !dictionary.contains(name))
                throw ReportLayoutError(refusedForRegion());
            if (!shadowed.contains(name)) {
                shadowed.insert(name);
                if (const auto reach = server::regionReachOf(a, dictionary.value(name))) {
                    const QString own = d.name(schema) + u'.' + d.name(name);
                    QString where = d.name(reach->column);
                    if (reach->throughTable.isEmpty())
                        where += QStringLiteral(" = ") + region;
                    else
                        where += QStringLiteral(" IN (SELECT ") + d.name(reach->throughKey) +
                                 QStringLiteral(" FROM ") + d.name(schema) + u'.' +
                                 d.name(reach->throughTable) + QStringLiteral(" WHERE ") +
                                 d.name(reach->throughRegion) + QStringLiteral(" = ") + region +
                                 u')';
                    withs << d.name(name) + QStringLiteral(" AS (SELECT * FROM ") + own +
                                 QStringLiteral(" WHERE ") + where + u')';
                }
            }
        }
        previous = text;
    }
    if (withs.isEmpty()) return sql;
    return QStringLiteral("WITH ") + withs.join(QStringLiteral(", ")) + u' ' + sql;
}

} // namespace reports
