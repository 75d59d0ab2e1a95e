#pragma once

// Head-office receive schemas made for a test, as the schema window saves them.

#include "db/connection.h"
#include "exchange/site/sync_schemas.h"

#include <gtest/gtest.h>

namespace rztest
{

inline int dictionaryTableId(db::Connection& a, const QString& table)
{
    return a.scalar(QStringLiteral("SELECT id FROM al_tables WHERE table_name = ?"), {table})
        .toInt();
}

inline QVariant dictionaryFieldId(db::Connection& a, const QString& table, const QString& field)
{
    return a.scalar(QStringLiteral("SELECT f.id FROM al_fields f JOIN al_tables t ON t.id = "
                                   "f.table_id WHERE t.table_name = ? AND f.field_name = ?"),
                    {table, field});
}

// A receive schema over `table` (every column) that updates or inserts by `key`, kept to
// `condition`; saved with no author, as the schemas saved before authors were kept.
inline int storeReceiveSchema(db::Connection& a, const QString& table, const QString& key,
                              const QString& condition, int importType, int seq = 1)
{
    exchange::SyncSchema s;
    s.name = table;
    s.tableId = dictionaryTableId(a, table);
    s.seq = seq;
    s.runType = 2;
    s.periodType = 1;
    s.periodCount = 1;
    s.targetType = 1;
    s.importType = importType;
    s.starFields = true;
    s.whereSql = condition;
    s.masterField[0] = dictionaryFieldId(a, table, key);
    EXPECT_TRUE(exchange::prepareSyncSchema(s, 1, 0).isEmpty());
    return exchange::saveSyncSchema(a, s);
}

} // namespace rztest
