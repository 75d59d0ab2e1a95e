#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

// The names a site statement may use: the tables and views the site's upgrades create, with
// their columns. Read from the upgrades' own statements, never from a request.
namespace site
{

struct CatalogTable {
    QString name;        // lower case, as the database knows it
    QStringList columns; // lower case, in order
    bool view = false;
    QSet<QString> columnSet; // the same names, for look-ups (filled by SiteCatalog::add)
    QStringList types;       // a table's declared column types, as columns (upper case)
};

class SiteCatalog
{
public:
    // The tables of CREATE TABLE and CREATE VIEW statements (others are passed over).
    static SiteCatalog fromStatements(const QStringList& statements);
    void add(const CatalogTable& table);

    // The table of a name, ignoring case; null when the site has no such table.
    const CatalogTable* table(QStringView name) const;
    bool hasColumn(const CatalogTable& table, QStringView column) const;
    // The catalogue's own (lower case) name of a column, ignoring case; null when the table
    // has no such column.
    const QString* column(const CatalogTable& table, QStringView column) const;
    QList<const CatalogTable*> tables() const;

private:
    QHash<QString, CatalogTable> tables_;
};

// Provinces 1 to this number may have their statistics table.
inline constexpr int kProvinceTables = 99;
QString provinceTableName(int stateId);

// The catalogue of the site schema at its latest version, with the provinces' tables.
const SiteCatalog& siteCatalog();

} // namespace site
