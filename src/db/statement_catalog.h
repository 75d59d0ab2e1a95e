#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// The names a parsed statement may use: tables and views with their columns, from the
// statements that create them or added one by one. Never read from the statement itself.
namespace sqltree
{

struct CatalogTable {
    QString name;        // lower case, as the database knows it
    QStringList columns; // lower case, in order
    bool view = false;
    QSet<QString> columnSet; // the same names, for look-ups (filled by Catalog::add)
    QStringList types;       // a table's declared column types, as columns (upper case)
};

class Catalog
{
public:
    // The tables of CREATE TABLE and CREATE VIEW statements (others are passed over).
    static Catalog fromStatements(const QStringList& statements);
    void add(const CatalogTable& table);

    // The table of a name, ignoring case; null when there is no such table.
    const CatalogTable* table(QStringView name) const;
    bool hasColumn(const CatalogTable& table, QStringView column) const;
    // The catalogue's own (lower case) name of a column, ignoring case; null when the table
    // has no such column.
    const QString* column(const CatalogTable& table, QStringView column) const;
    QList<const CatalogTable*> tables() const;

private:
    QHash<QString, CatalogTable> tables_;
};

} // namespace sqltree
