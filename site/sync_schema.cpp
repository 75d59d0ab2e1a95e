/*
 * Supplies one index statement for the site schema's upgrade and runs single bound statements; the
 * demo rows here go through that same runner, so the first insert that fails throws and the later
 * ones are not tried.
 */
#include "sync_schema.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <stdexcept>

namespace site
{

void runSiteStatement(QSqlDatabase& db, const QString& sql, const QVariantList& values)
{
    QSqlQuery q(db);
    bool ok = q.prepare(sql);
    for (const QVariant& v : values)
        q.addBindValue(v);
    // A failed prepare is remembered while the values are bound and then skips exec, so both kinds
    // of failure end in one throw, with the SQL in front of the error text.
    if (!ok || !q.exec())
        throw std::runtime_error((sql + QStringLiteral(": ") + q.lastError().text()).toStdString());
}

// The unit columns the clients send come with the program's exchanged tables (version 16).
QStringList syncTablesUpgrade()
{
    return {QStringLiteral(
        "CREATE INDEX ix_site_b_haghtad_allowed ON b_haghtad_allowed (region_id, year_id)")};
}

void addSyncDemoData(QSqlDatabase& db)
{
    const QString sql =
        QStringLiteral("INSERT INTO b_haghtad_allowed (id, region_id, year_id, personnel_id, "
                       "allowed_hours, sync_region_id) VALUES (?, ?, ?, ?, ?, ?)");
    runSiteStatement(db, sql, {1, 1301, 6, 1001, 8, 1301});
    runSiteStatement(db, sql, {2, 1301, 6, 1002, 6, 1301});
    runSiteStatement(db, sql, {3, 1302, 6, 5001, 4, 1302});
}

} // namespace site
