/*
 * Creates two id/name code tables and enters each in the data dictionary, one al_tables row plus
 * two al_fields rows. The tables are created first, then described one after the other, with
 * dictionary ids taken from the current maximum of the table being written.
 */
#include "db/connection.h"
#include "server/schema/schema.h"
#include "server/schema/upgrades.h"

namespace server
{

namespace
{

// The next free id of a dictionary table, above the ids the demo dictionary uses.
qint64 nextDictionaryId(db::Connection& a, const QString& table)
{
    // An empty table gives 0 and so 1001; a highest id of 943 also gives 1001, and 1500 gives
    // 1501. The table name is concatenated because SQL cannot bind an identifier.
    return qMax<qint64>(
               a.scalar(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM ") + table).toLongLong(),
               1000) +
           1;
}

void describeCodeList(db::Connection& a, const QString& table, const QString& title,
                      const QString& nameTitle)
{
    // A table already described, in whatever letter case, keeps its rows, and no fields are added
    // to it.
    if (!a.scalar(QStringLiteral("SELECT id FROM al_tables WHERE upper(table_name) = upper(?)"),
                  {table})
             .isNull())
        return;
    const qint64 id = nextDictionaryId(a, QStringLiteral("al_tables"));
    a.exec(QStringLiteral("INSERT INTO al_tables (id, table_name, table_title, tovra, personneli, "
                          "isreport) VALUES (?, ?, ?, 1, 0, 1)"),
           {id, table, title});
    const struct {
        const char* name;
        QString title;
        const char* type;
        int size;
        bool identifier;
    } fields[] = {{"id", QStringLiteral("كد"), "int", 0, false},
                  {"name", nameTitle, "string", 200, true}};
    // The id is computed anew on each pass, so the second field counts above the row just
    // inserted. A size of 0 is stored as NULL.
    for (const auto& f : fields)
        a.exec(QStringLiteral("INSERT INTO al_fields (id, table_id, field_name, field_title, "
                              "datatype, field_size, hidden, identifier) "
                              "VALUES (?, ?, ?, ?, ?, ?, 0, ?)"),
               {nextDictionaryId(a, QStringLiteral("al_fields")), id, QLatin1String(f.name),
                f.title, QLatin1String(f.type), f.size ? QVariant(f.size) : QVariant(),
                f.identifier ? 1 : 0});
}

} // namespace

// Employment types and employment statuses of persons, read by the letter filter and the
// service history.
void upgrade060EmployeeTypes(db::Connection& a)
{
    execAll(a, {
                   QStringLiteral("CREATE TABLE b_employee_types (id INTEGER NOT NULL PRIMARY "
                                  "KEY, name VARCHAR(200) NOT NULL)"),
                   QStringLiteral("CREATE TABLE p_employee_types (id INTEGER NOT NULL PRIMARY "
                                  "KEY, name VARCHAR(200) NOT NULL)"),
               });
    describeCodeList(a, QStringLiteral("b_employee_types"), QStringLiteral("انواع استخدام"),
                     QStringLiteral("نوع استخدام"));
    describeCodeList(a, QStringLiteral("p_employee_types"), QStringLiteral("وضعيتهاي استخدام"),
                     QStringLiteral("وضعيت استخدام"));
}

} // namespace server
