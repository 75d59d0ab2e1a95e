/*
 * Turns the table list compiled in from a generated include into the SQL statements that bring the
 * site's catalogue up to it. The catalogue is rebuilt from the earlier statements alone, so no
 * database is opened here. Each listed table is then compared with it by name and yields a CREATE
 * TABLE, some ALTER TABLE statements or nothing.
 */
#include "exchanged_schema.h"

#include "site_catalog.h"

namespace site
{

namespace
{

struct Entry {
    const char* name;
    const char* columns;
};

const Entry kExchanged[] = {
#include "exchanged_tables.inc"
};

// The name of each "name" TYPE part of a column list.
QList<std::pair<QString, QString>> columnParts(const QString& columns)
{
    QList<std::pair<QString, QString>> out;
    int depth = 0;
    qsizetype start = 0;
    // Takes the text from start up to end; a part that doesn't open with a quoted name is dropped,
    // so an empty list gives no columns.
    const auto add = [&](qsizetype end) {
        const QString part = columns.mid(start, end - start).trimmed();
        const qsizetype close = part.indexOf(QLatin1Char('"'), 1);
        if (part.startsWith(QLatin1Char('"')) && close > 0)
            out.append({part.mid(1, close - 1), part});
    };
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const QChar c = columns[i];
        if (c == QLatin1Char('(')) ++depth;
        if (c == QLatin1Char(')')) --depth;
        // Only a comma outside parentheses ends a column: "a" NUMERIC(10,2), "b" TEXT gives two
        // parts, not three.
        if (c == QLatin1Char(',') && depth == 0) {
            add(i);
            start = i + 1;
        }
    }
    // The last column has no comma after it, so it is added here.
    add(columns.size());
    return out;
}

} // namespace

QList<ExchangedTable> exchangedTables()
{
    QList<ExchangedTable> out;
    for (const Entry& e : kExchanged)
        out.append({QString::fromUtf8(e.name), QString::fromUtf8(e.columns)});
    return out;
}

QStringList exchangedTablesUpgrade(const QStringList& earlier)
{
    const SiteCatalog before = SiteCatalog::fromStatements(earlier);
    QStringList out;
    const QString region = QStringLiteral("sync_region_id");
    for (const ExchangedTable& t : exchangedTables()) {
        const QList<std::pair<QString, QString>> parts = columnParts(t.columns);
        const CatalogTable* site = before.table(t.name);
        if (site && site->view) continue; // a view of the site's own keeps its name
        if (!site) {
            QStringList columns;
            bool hasRegion = false;
            for (const auto& [name, part] : parts) {
                columns << part;
                hasRegion = hasRegion || name == region;
            }
            if (!hasRegion) columns << QStringLiteral("\"sync_region_id\" INTEGER");
            out << QStringLiteral("CREATE TABLE \"%1\" (%2)")
                       .arg(t.name, columns.join(QStringLiteral(", ")));
            continue;
        }
        for (const auto& [name, part] : parts)
            if (!site->columnSet.contains(name))
                out << QStringLiteral("ALTER TABLE \"%1\" ADD COLUMN %2").arg(t.name, part);
        // The catalogue isn't updated by the loop above, so the table's own parts are checked too;
        // otherwise a listed sync_region_id would be added twice.
        if (!site->columnSet.contains(region) &&
            std::none_of(parts.begin(), parts.end(),
                         [&](const auto& p) { return p.first == region; }))
            out << QStringLiteral("ALTER TABLE \"%1\" ADD COLUMN \"sync_region_id\" INTEGER")
                       .arg(t.name);
    }
    return out;
}

} // namespace site
