#pragma once

// Rows planted at the site's own database for a test of a download.

#include "db/connection.h"
#include "db/rows.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace rztest
{

// Puts the site's copy of the local row of `table` whose `key` is `id` (every column the site
// has), then applies `more` (a SET list, its values `values`) to it.
inline void copyRowToSite(db::Connection& local, db::Connection& site, const QString& table,
                          const QString& key, qint64 id, const QString& more = {},
                          const QVariantList& values = {})
{
    const db::Rows here =
        local.query(QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(table, key), {id});
    ASSERT_EQ(here.size(), 1);
    const db::Rows there = site.query(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(table));
    QStringList columns, marks;
    QVariantList row;
    for (const QString& c : there.columns) {
        const int at = here.columns.indexOf(c);
        if (at < 0) continue;
        columns << c;
        marks << QStringLiteral("?");
        row << here.value(0, at);
    }
    site.exec(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(table, key), {id});
    site.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(table, columns.join(u','), marks.join(u',')),
              row);
    if (!more.isEmpty())
        site.exec(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?").arg(table, more, key),
                  values + QVariantList{id});
}

// Another region's row planted at the site as a row of 1302: a whole row of 1302 of the site's
// `table` takes the key `id` (`more`, a SET list after a comma, sets other columns to `values`).
inline void plantAsRegion1302(db::Connection& site, const QString& table, qint64 id,
                              const QString& more = {}, const QVariantList& values = {})
{
    const qint64 donor =
        site.scalar(QStringLiteral("SELECT MIN(id) FROM %1 WHERE region_id = 1302").arg(table))
            .toLongLong();
    ASSERT_GT(donor, 0) << table.toStdString();
    site.exec(QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(table), {id});
    site.exec(QStringLiteral("UPDATE %1 SET id = ?%2 WHERE id = ?").arg(table, more),
              QVariantList{id} + values + QVariantList{donor});
}

} // namespace rztest
