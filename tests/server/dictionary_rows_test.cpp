/*
 * Compares the data dictionary held in al_tables and al_fields with the tables and columns that
 * the database really has. The fixture walks the live catalogue and checks the dictionary in both
 * directions, and the tests run that walk on a fresh schema, after tables were renumbered, and
 * after an old database was upgraded. Other checks pin the fixed table ids and the rows that refer
 * to them by number. The upgrade tests first rewrite the dictionary or the schema, then run the
 * server's upgrade code, then look at the result.
 */
#include "core/data_dictionary.h"
#include "core/table_catalog.h"
#include "db/connection.h"
#include "server/schema/schema.h"
#include "server/schema/upgrades.h"
#include "support/db_fixture.h"

using namespace rztest;

namespace
{

// Kept out of the dictionary on purpose.
const QStringList kUndescribedTables = {QStringLiteral("rz_schema_version")};
// Entries are matched exactly as table.column, so each must be spelled the way the catalogue
// reports the names. A listed column must have no dictionary row; finding one fails the walk.
const QStringList kUndescribedColumns = {QStringLiteral("al_users.password"),
                                         QStringLiteral("b_orgs.pass")};

} // namespace

class DictionaryRowsTest : public DbTest
{
protected:
    // Every table and view of the database catalogue has its al_tables row with a title, every
    // column its al_fields row with a title and a type, and every described column and master
    // exists.
    void expectCompleteDictionary()
    {
        const QStringList tables = schemaTables(a());
        // A catalogue query that returned little or nothing would let the loop below pass without
        // checking anything, so a minimum is demanded first.
        ASSERT_GT(tables.size(), 40);
        for (const QString& table : tables) {
            if (kUndescribedTables.contains(table)) continue;
            const TableClass t(a(), table);
            EXPECT_NE(t.Id, 0) << "no al_tables row: " << table.toStdString();
            EXPECT_FALSE(t.TableTitle.trimmed().isEmpty()) << table.toStdString();
            QStringList columns;
            for (const CatalogColumn& c : tableColumns(a(), table)) {
                columns << c.name;
                const FieldClass* f = t.Fields.find(c.name);
                if (kUndescribedColumns.contains(table + u'.' + c.name)) {
                    EXPECT_EQ(f, nullptr) << table.toStdString() << "." << c.name.toStdString();
                    continue;
                }
                // ADD_FAILURE records the gap and lets the walk go on, so one run reports each
                // missing row; the continue keeps the null f from being read below.
                if (!f) {
                    ADD_FAILURE() << "no al_fields row: " << table.toStdString() << "."
                                  << c.name.toStdString();
                    continue;
                }
                EXPECT_FALSE(f->FieldTitle.trimmed().isEmpty()) << c.name.toStdString();
                EXPECT_FALSE(f->DataType.isEmpty()) << c.name.toStdString();
            }
            // The reverse direction: a dictionary row whose column is gone from the table. The
            // row's name is lowered before the lookup, since its case may differ from the
            // catalogue's.
            for (const auto& f : t.Fields) {
                EXPECT_TRUE(columns.contains(f->FieldName.toLower()))
                    << "described but missing: " << table.toStdString() << "."
                    << f->FieldName.toStdString();
                // Zero means the column refers to no master. Otherwise the number must be the id
                // of an existing al_fields row, which may belong to another table: 2086 below
                // belongs to table 301.
                if (f->MasterField) {
                    EXPECT_EQ(
                        a().scalar(QStringLiteral("SELECT COUNT(*) FROM al_fields WHERE id = ?"),
                                   {f->MasterField})
                            .toInt(),
                        1)
                        << f->FieldName.toStdString();
                }
            }
        }
    }

    QString tableOf(int id)
    {
        return a()
            .scalar(QStringLiteral("SELECT table_name FROM al_tables WHERE id = ?"), {id})
            .toString();
    }
};
RZ_INSTANTIATE_DB_TEST(DictionaryRowsTest);

TEST_P(DictionaryRowsTest, EveryTableAndColumnOfTheSchemaIsDescribed)
{
    expectCompleteDictionary();
}

TEST_P(DictionaryRowsTest, FixedIdsNameTheirTables)
{
    // Kept in ascending id order, because the loop below pairs entry i with row i of a query
    // sorted by id. A new entry also has to go into the IN list, or the size check fails.
    const QList<QPair<int, const char*>> ids = {
        {6, "b_personnel_details"},
        {19, "al_organ_posts"},
        {26, "al_grades"},
        {28, "al_course_fields"},
        {32, "b_train_hours"},
        {39, "b_orgs"},
        {43, "b_org_details"},
        {62, "al_courses"},
        {118, "b_form_groups"},
        {211, "b_significations_head"},
        {212, "b_significations_detail"},
        {301, "p_master_1"},
    };
    const db::Rows found = a().query(QStringLiteral(
        "SELECT id, table_name FROM al_tables WHERE id IN (6,19,26,28,32,39,43,62,118,211,212,301) "
        "ORDER BY id"));
    ASSERT_EQ(found.size(), ids.size());
    for (int i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].integer(QStringLiteral("id")), ids[i].first);
        EXPECT_EQ(found[i].text(QStringLiteral("table_name")).toLower(),
                  QLatin1String(ids[i].second));
        // each with its columns described
        EXPECT_GT(a().scalar(QStringLiteral("SELECT COUNT(*) FROM al_fields WHERE table_id = ?"),
                             {ids[i].first})
                      .toInt(),
                  1)
            << ids[i].second;
    }
    for (const auto& [id, name] : ids)
        EXPECT_EQ(tableOf(id), QLatin1String(name)) << id;
    // The personnel code column that other tables' person columns refer to.
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT field_name FROM al_fields WHERE id = 2086 AND "
                                        "table_id = 301"))
                  .toString(),
              QStringLiteral("f_cod"));
    // A person column stores the al_fields id of the column it refers to, so personnel_id of table
    // 211 has to hold 2086, the id just checked to be f_cod.
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT masterfield FROM al_fields WHERE table_id = 211 "
                                        "AND field_name = 'personnel_id'"))
                  .toInt(),
              2086);
    // Sequences and readable meanings.
    EXPECT_EQ(TableClass(a(), QStringLiteral("b_significations_head"))
                  .Fields.find(QStringLiteral("id"))
                  ->SequenceName,
              QStringLiteral("SIGNIFICATIONSHEAD"));
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM al_fields WHERE table_id = 39 AND "
                                        "identifier = 1"))
                  .toInt(),
              1);
}

TEST_P(DictionaryRowsTest, TablesUnderOtherIdsMoveToTheFixedOnesWithTheirReferences)
{
    // An office database that described the grades under 101 and the statistics rows under
    // 1000, with an event and a table design naming them by number, and another table at 26.
    const auto move = [&](int from, int to) {
        // The table row is copied under the new id before the column rows are pointed at it, and
        // the old row goes last, so at no step does a column row name a table id that is absent.
        a().exec(
            QStringLiteral(
                "INSERT INTO al_tables (id, table_name, table_title, tovra, "
                "personneli, isreport) SELECT CAST(? AS INTEGER), table_name, table_title, tovra, "
                "personneli, isreport FROM al_tables WHERE id = ?"),
            {to, from});
        a().exec(QStringLiteral("UPDATE al_fields SET table_id = ? WHERE table_id = ?"),
                 {to, from});
        a().exec(QStringLiteral("DELETE FROM al_tables WHERE id = ?"), {from});
    };
    move(26, 101);
    move(43, 1000);
    // Number 26 had to be emptied first. It is now in use again, but by the wrong table, so the
    // upgrade cannot simply put the grades there.
    move(19, 26); // posts sit at the grades' number
    const int gradeFields =
        a().scalar(QStringLiteral("SELECT COUNT(*) FROM al_fields WHERE table_id = 101")).toInt();
    ASSERT_GT(gradeFields, 1);
    // Each event must follow its table: 1000 becomes 43, 101 becomes 26 and 26 becomes 19. The
    // last two form a chain, so an upgrade that changed 101 to 26 and then 26 to 19 would carry
    // event 92 on to 19 as well.
    a().exec(QStringLiteral("INSERT INTO p_versionevents (id, eventcode, eventid_1, estekhdamtype) "
                            "VALUES (91, 1000, 1000, 1), (92, 101, 101, 1), (93, 26, 26, 1)"));
    server::upgrade171FixedTableIds(a());

    EXPECT_EQ(tableOf(26), QStringLiteral("al_grades"));
    EXPECT_EQ(tableOf(43), QStringLiteral("b_org_details"));
    EXPECT_EQ(tableOf(19), QStringLiteral("al_organ_posts"));
    EXPECT_TRUE(tableOf(101).isEmpty());
    EXPECT_TRUE(tableOf(1000).isEmpty());
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT COUNT(*) FROM al_fields WHERE table_id = 26")).toInt(),
        gradeFields);
    const auto eventTable = [&](int id) {
        return a()
            .scalar(QStringLiteral("SELECT eventcode FROM p_versionevents WHERE id = ?"), {id})
            .toInt();
    };
    EXPECT_EQ(eventTable(91), 43);
    EXPECT_EQ(eventTable(92), 26);
    EXPECT_EQ(eventTable(93), 19);
    expectCompleteDictionary();
    // a second run changes nothing
    server::upgrade171FixedTableIds(a());
    EXPECT_EQ(tableOf(26), QStringLiteral("al_grades"));
    EXPECT_EQ(eventTable(91), 43);
}

TEST_P(DictionaryRowsTest, AnOlderDatabaseGetsTheRowsAndKeepsItsOwn)
{
    // A database from before the dictionary upgrade (every later upgrade not yet applied
    // either), whose own title for one table and one column must survive.
    if (a().dialect().isPostgres()) {
        a().exec(QStringLiteral("DROP SCHEMA public CASCADE"));
        a().exec(QStringLiteral("CREATE SCHEMA public"));
    } else {
        // With the foreign key checks off the tables can be dropped in whatever order the
        // catalogue lists them. Names starting with sqlite are SQLite's own and cannot be dropped.
        a().exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
        for (const char* type : {"view", "table"}) {
            const db::Rows rows = a().query(QStringLiteral("SELECT name FROM sqlite_master WHERE "
                                                           "type = ? AND name NOT LIKE 'sqlite%'"),
                                            {QLatin1String(type)});
            for (int i = 0; i < rows.size(); ++i)
                a().exec(QStringLiteral("DROP %1 %2")
                             .arg(QLatin1String(type), rows[i].text(QStringLiteral("name"))));
        }
    }
    a().exec(QStringLiteral(
        "CREATE TABLE rz_schema_version (version INTEGER NOT NULL, applied TIMESTAMP)"));
    for (const server::Upgrade& u : server::upgrades()) {
        // Upgrades below 50 are applied and recorded one by one, as a database of that age would
        // hold them. The break relies on the list being in ascending version order.
        if (u.version >= 50) break;
        u.apply(a());
        a().exec(QStringLiteral("INSERT INTO rz_schema_version (version) VALUES (?)"), {u.version});
    }
    // Its own row of the states table, with a column described and one not.
    ASSERT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM al_tables")).toInt(), 0);
    a().exec(
        QStringLiteral("INSERT INTO al_tables (id, table_name, table_title, tovra, personneli, "
                       "isreport) VALUES (73, 'p_states', ?, 1, 0, 0)"),
        {QStringLiteral("استانهاي كشور")});
    a().exec(
        QStringLiteral("INSERT INTO al_fields (id, table_id, field_name, field_title, datatype, "
                       "hidden, identifier) VALUES (73002, 73, 'name', ?, 'string', 0, 1)"),
        {QStringLiteral("استان")});
    // Runs the remaining upgrades over the two hand-made rows. The column row for name exists and
    // must keep its title, while id has none and must be given one.
    server::ensureSchema(a());
    ASSERT_EQ(server::schemaVersion(a()), server::programSchemaVersion());

    expectCompleteDictionary();
    const TableClass states(a(), QStringLiteral("p_states"));
    EXPECT_EQ(states.TableTitle, QStringLiteral("استانهاي كشور"));
    const FieldClass* name = states.Fields.find(QStringLiteral("name"));
    const FieldClass* id = states.Fields.find(QStringLiteral("id"));
    ASSERT_TRUE(name && id);
    EXPECT_EQ(name->FieldTitle, QStringLiteral("استان"));
    EXPECT_EQ(id->FieldTitle, QStringLiteral("كد"));
    EXPECT_EQ(tableOf(39), QStringLiteral("b_orgs"));
}
