#include "db/connection.h"
#include "core/data_dictionary.h"
#include "core/table_catalog.h"
#include "server/schema.h"
#include "support/db_fixture.h"

using namespace rztest;

namespace
{

// Kept out of the dictionary on purpose.
const QStringList kUndescribedTables = {QStringLiteral("rz_schema_version")};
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
                if (!f) {
                    ADD_FAILURE() << "no al_fields row: " << table.toStdString() << "."
                                  << c.name.toStdString();
                    continue;
                }
                EXPECT_FALSE(f->FieldTitle.trimmed().isEmpty()) << c.name.toStdString();
                EXPECT_FALSE(f->DataType.isEmpty()) << c.name.toStdString();
            }
            for (const auto& f : t.Fields) {
                EXPECT_TRUE(columns.contains(f->FieldName.toLower()))
                    << "described but missing: " << table.toStdString() << "."
                    << f->FieldName.toStdString();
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
    const QList<QPair<int, const char*>> ids = {
        {2, "b_regions"},
        {12, "al_train_fields"},
        {19, "al_organ_posts"},
        {21, "b_sex_types"},
        {27, "b_school_types"},
        {29, "b_shift_types"},
        {36, "al_education_years"},
        {37, "al_sections"},
        {39, "b_orgs"},
        {40, "b_personeli_states"},
        {41, "b_employee_states"},
        {42, "b_tovra_states"},
        {45, "b_train_hour_types"},
        {60, "b_personnels_v"},
        {73, "p_states"},
        {211, "b_significations_head"},
        {212, "b_significations_detail"},
        {301, "p_master_1"},
        {100005, "b_orgs_search_view"},
    };
    for (const auto& [id, name] : ids)
        EXPECT_EQ(tableOf(id), QLatin1String(name)) << id;
    // The personnel code column that other tables' person columns refer to.
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT field_name FROM al_fields WHERE id = 2086 AND "
                                        "table_id = 301"))
                  .toString(),
              QStringLiteral("f_cod"));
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

TEST_P(DictionaryRowsTest, DISABLED_AnOlderDatabaseGetsTheRowsAndKeepsItsOwn)
{
    // A database from before the dictionary upgrade, whose own title for one table and one
    // column must survive.
    a().exec(QStringLiteral("DELETE FROM al_fields WHERE table_id <> 73"));
    a().exec(QStringLiteral("DELETE FROM al_tables WHERE id <> 73"));
    a().exec(QStringLiteral("UPDATE al_tables SET table_title = ? WHERE id = 73"),
             {QStringLiteral("استانهاي كشور")});
    a().exec(QStringLiteral("UPDATE al_fields SET field_title = ? WHERE table_id = 73 AND "
                            "field_name = 'name'"),
             {QStringLiteral("استان")});
    a().exec(QStringLiteral("DELETE FROM al_fields WHERE table_id = 73 AND field_name = 'id'"));
    a().exec(QStringLiteral("DELETE FROM rz_schema_version WHERE version = 50"));
    server::ensureSchema(a());

    expectCompleteDictionary();
    const TableClass states(a(), QStringLiteral("p_states"));
    EXPECT_EQ(states.TableTitle, QStringLiteral("استانهاي كشور"));
    EXPECT_EQ(states.Fields.find(QStringLiteral("name"))->FieldTitle, QStringLiteral("استان"));
    EXPECT_EQ(states.Fields.find(QStringLiteral("id"))->FieldTitle, QStringLiteral("كد"));
    EXPECT_EQ(tableOf(39), QStringLiteral("b_orgs"));
}
