#pragma once

// The structure import of the table builder: describes in the data dictionary a table of the
// database that it does not describe yet, with titles and type words read from the backend's
// own catalogue.

#include <QList>
#include <QString>
#include <QStringList>

namespace db
{
class Connection;
}

namespace orgs
{

// A column as its table declares it.
struct DeclaredColumn {
    QString name;
    QString declaredType; // "VARCHAR(200)", "character varying(200)", "bigint", ...
};

// The columns of a table in their order; empty when there is no such table.
QList<DeclaredColumn> declaredColumns(db::Connection& a, const QString& table);

// The dictionary type word of a declared type ("string", "int", "LongInt", "float", "bit",
// "datetime", "memo", "blob" or "other").
QString dictionaryTypeWord(const QString& declaredType);
// The size of a text type, 0 when it has none.
int declaredTextSize(const QString& declaredType);
// The Persian title of a usual column ("region_id": "سازمان"); other columns keep their name.
QString importedColumnTitle(const QString& column);

// Names of the database's own tables (no system tables) or views, from its catalogue, sorted
// without regard to case.
QStringList catalogObjectNames(db::Connection& a, bool views);

// The tables of the database (no system tables, no views) that the dictionary does not
// describe, names compared without regard to case; sorted.
QStringList undescribedTables(db::Connection& a);

// Describes the table in al_tables and al_fields in one transaction, ids from the dictionary's
// sequences, and returns its new dictionary id. Throws Abort when the table is gone or is
// described already.
int importTableStructure(db::Connection& a, const QString& table);

} // namespace orgs
