#pragma once

#include <QStringList>

// The tables the program exchanges with the site (every table a sync schema, a table copy, a
// send or a download can name), with the program's own columns: read from the program's
// schema when the site is built (exchanged_tables_dump.cpp), never kept by hand.
namespace site
{

// The exchanged tables in the program's dictionary order, each with its column definitions
// ("name" TYPE, the site's placeholders %DT% and %BIN% for dates and bytes).
struct ExchangedTable {
    QString name;
    QString columns;
};
QList<ExchangedTable> exchangedTables();

// Site schema version 16: each exchanged table the site lacks, and each column of one it has,
// with the site's region column (sync_region_id) on every one. `earlier` are the statements of
// the versions before it.
QStringList exchangedTablesUpgrade(const QStringList& earlier);

} // namespace site
