/*
 * Moves the site database to unit codes kept per region and gives it one sample row; the view
 * v_b_orgs_codes reads b_orgs and the new table together.
 */
#include "send_region_schema.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <stdexcept>

namespace site
{

QStringList sendRegionUpgrade()
{
    // The order matters: the old view must exist to be dropped, and its replacement reads the
    // table made first. UNION ALL keeps the rows of both tables.
    return {
        QStringLiteral("CREATE TABLE b_orgs_region_codes (id BIGINT NOT NULL, name VARCHAR(200), "
                       "region_id INTEGER NOT NULL, tajzie INTEGER, PRIMARY KEY (id, region_id))"),
        QStringLiteral("DROP VIEW v_b_orgs_codes"),
        QStringLiteral(
            "CREATE VIEW v_b_orgs_codes AS SELECT id, name, region_id, tajzie FROM b_orgs "
            "UNION ALL SELECT id, name, region_id, tajzie FROM b_orgs_region_codes"),
    };
}

void addSendRegionDemoData(QSqlDatabase& db)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral(
        "INSERT INTO b_orgs_region_codes (id, name, region_id, tajzie) VALUES (?, ?, ?, ?)"));
    q.addBindValue(130102);
    q.addBindValue(QStringLiteral("دبيرستان فردوسي"));
    q.addBindValue(1302);
    q.addBindValue(0);
    if (!q.exec()) throw std::runtime_error(q.lastError().text().toStdString());
}

} // namespace site
