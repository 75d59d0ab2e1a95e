/*
 * Builds a table and a temporary table, then compares the names and types that columnTypes reports
 * with a list per table. The expected types depend on the dialect, since PostgreSQL and SQLite
 * describe the same declaration differently.
 */
#include "db/column_types.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "support/db_fixture.h"

using namespace rztest;

namespace
{

class ColumnTypesTest : public DbTest
{
};
RZ_INSTANTIATE_DB_TEST(ColumnTypesTest);

// A table's columns in their order with their types, a temporary table's too; none for a
// table that is not there; a name that is not plain is refused.
TEST_P(ColumnTypesTest, ColumnsInOrderWithTheirTypes)
{
    const bool postgres = a().dialect().isPostgres();
    a().exec(QStringLiteral("CREATE TABLE t_Types (id INTEGER NOT NULL PRIMARY KEY, Name "
                            "VARCHAR(20), amount NUMERIC(10, 2), day TIMESTAMP, big BIGINT)"));
    // PostgreSQL keeps a dropped column in its catalogue, marked as dropped, so big must be left
    // out on purpose and the expected list ends at day.
    a().exec(QStringLiteral("ALTER TABLE t_types DROP COLUMN big"));
    a().exec(QStringLiteral("CREATE TEMPORARY TABLE t_session (n INTEGER)"));
    struct Case {
        const char* table;
        QStringList names;
        QStringList types;
    };
    // The lookup says T_TYPES although the table was made as t_Types, and the column declared as
    // Name is expected as name. PostgreSQL reports VARCHAR(20) as character varying without the
    // length; SQLite hands back the declared text.
    const Case cases[] = {
        {"T_TYPES",
         {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("amount"),
          QStringLiteral("day")},
         postgres
             ? QStringList{QStringLiteral("integer"), QStringLiteral("character varying"),
                           QStringLiteral("numeric"), QStringLiteral("timestamp without time zone")}
             : QStringList{QStringLiteral("INTEGER"), QStringLiteral("VARCHAR(20)"),
                           QStringLiteral("NUMERIC(10, 2)"), QStringLiteral("TIMESTAMP")}},
        {"t_session", {QStringLiteral("n")}, {postgres ? QStringLiteral("integer") : "INTEGER"}},
        {"t_none", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        QStringList names, types;
        for (const db::ColumnType& column : db::columnTypes(a(), QLatin1String(c.table))) {
            names << column.name;
            types << column.declaredType;
        }
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(types, c.types);
    }
    // Must throw, not return the empty list that an absent table such as t_none gives.
    EXPECT_THROW(db::columnTypes(a(), QStringLiteral("t_types; drop table t_types")), db::DbError);
}

} // namespace
