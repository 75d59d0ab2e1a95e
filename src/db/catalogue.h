#pragma once

#include "db/dialect.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace db
{

class Connection;

// What the database itself says of its tables, views, columns and indexes, for both
// backends: the database's own schema (PostgreSQL's current schema, SQLite's main and
// temporary databases), names as stored. SQLite's own tables are left out.

enum class Relations { Tables, Views, TablesAndViews };

// Names of the tables and/or views, in no particular order.
QStringList relationNames(Connection& a, Relations kinds);
// Whether a table (not a view) of the name exists; the name is compared without regard to case.
bool tableExists(Connection& a, const QString& name);
// Whether the table has a column of exactly this name.
bool columnExists(Connection& a, const QString& table, const QString& column);
// Whether an index of exactly this name exists.
bool indexExists(Connection& a, const QString& name);
// The schema that unqualified names reach ("main" on SQLite).
QString currentSchema(Connection& a);

struct CatalogueColumn {
    QString name; // as stored
    QString
        declaredType; // SQLite: as declared; PostgreSQL: with its length ("character varying(50)")
    QString typeName; // SQLite: as declared; PostgreSQL: information_schema's data_type
    int length = 0;   // of a character type with a length; else 0
    bool key = false; // part of the primary key
    bool identity = false;  // a key the database generates (AUTOINCREMENT, identity, serial)
    bool generated = false; // computed by the database; never written
};
// The columns of a table in their declared order; empty when there is no such table.
// `withSessionTables`: also a temporary table of this session (on SQLite always).
QList<CatalogueColumn> catalogueColumns(Connection& a, const QString& table,
                                        bool withSessionTables = false);

// A SELECT of one row per foreign-key column, "table2.field2 refers to table1.field1"
// (columns table1, field1, table2, field2), to stand in a view.
QString foreignKeyColumnsSelect(const Dialect& dialect);

// A script that makes the view again as it is now: on SQLite its drop and stored CREATE VIEW,
// on PostgreSQL CREATE OR REPLACE VIEW with its definition. Empty when there is no such view.
QString viewScript(Connection& a, const QString& name);
// Makes the view `name` (a name checked by the caller) read `select`, replacing one of that
// name; throws DbError when the database refuses. One transaction.
void createOrReplaceView(Connection& a, const QString& name, const QString& select);
// Builds every index of the database's own schema again.
void reindexAll(Connection& a);
// Has the planner count the table's rows afresh, where it plans on such counts (PostgreSQL);
// nothing on SQLite.
void refreshPlannerCounts(Connection& a, const QString& table);
// After many rows were written: has the planner gather its statistics afresh (ANALYZE), of the
// tables named (names checked by the caller) or, with none, of every table of the database's own
// schema. Outside the writing transaction, so that it sees the rows written.
void analyseTables(Connection& a, const QStringList& tables = {});
// After many rows were written to the tables named (names checked by the caller): the planner's
// counts of them and the statistics of their indexed columns, what SQLite's ANALYZE gathers; on
// PostgreSQL the other columns' follow with the server's own analysis. Outside the writing
// transaction.
void analyseIndexedColumns(Connection& a, const QStringList& tables);

} // namespace db
