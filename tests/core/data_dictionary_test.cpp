/*
 * Checks that table and field descriptions are read correctly from the dictionary tables al_tables
 * and al_fields, and that data type words turn into the right field kinds. One test writes its own
 * small description with awkward ids; the others look up missing entries or go through the whole
 * demo dictionary and hold it against the real tables. The type word test works on a plain
 * FieldClass without a database.
 */
#include "core/data_dictionary.h"
#include "db/connection.h"
#include "support/db_fixture.h"

using namespace rztest;

class DataDictionaryTest : public DemoDbTest
{
};
RZ_INSTANTIATE_DB_TEST(DataDictionaryTest);

// The table is asked for in capitals but stored in small letters, and TableName must return the
// stored spelling. The field lookup at the end ignores case in the same way.
TEST_P(DataDictionaryTest, NameLookupIgnoresCaseAndFieldsComeInIdOrder)
{
    a().exec(QStringLiteral(
                 "INSERT INTO al_tables (id, table_name, table_title) VALUES (500, 'b_demo', ?)"),
             {QStringLiteral("جدول نمونه")});
    // Ids against the column order of the table.
    a().exec(
        QStringLiteral("INSERT INTO al_fields (id, table_id, field_name, field_title, datatype) "
                       "VALUES (3, 500, 'name', ?, 'string')"),
        {QStringLiteral("نام")});
    // Inserted second but with the lower id, 1 against 3, so only an order by id puts this field
    // first.
    a().exec(
        QStringLiteral("INSERT INTO al_fields (id, table_id, field_name, field_title, datatype, "
                       "sequencename, masterfield, field_size, hidden) "
                       "VALUES (1, 500, 'code', ?, 'INT', 'DEMO', 7, 12, 1)"),
        {QStringLiteral("كد")});
    const TableClass t(a(), QStringLiteral("B_DEMO"));
    EXPECT_EQ(t.Id, 500);
    EXPECT_EQ(t.TableName, QStringLiteral("b_demo"));
    EXPECT_EQ(t.TableTitle, QStringLiteral("جدول نمونه"));
    ASSERT_EQ(t.Fields.count(), 2);
    EXPECT_EQ(t.Fields[0].FieldName, QStringLiteral("code"));
    EXPECT_EQ(t.Fields[0].SequenceName, QStringLiteral("DEMO"));
    EXPECT_EQ(t.Fields[0].MasterField, 7);
    EXPECT_EQ(t.Fields[0].FieldSize, 12);
    EXPECT_TRUE(t.Fields[0].Hidden);
    EXPECT_EQ(t.Fields[1].FieldName, QStringLiteral("name"));
    // The insert for this field left out masterfield and hidden; they must read as 0 and false.
    EXPECT_EQ(t.Fields[1].MasterField, 0);
    EXPECT_FALSE(t.Fields[1].Hidden);
    EXPECT_EQ(t.Fields.find(QStringLiteral("NAME"))->FieldTitle, QStringLiteral("نام"));
}

// A missing table is no error: by name and by id alike the result is an empty object with Id 0,
// which callers can test.
TEST_P(DataDictionaryTest, UnknownTableGivesAnEmptyDescription)
{
    const TableClass t(a(), QStringLiteral("no_such_table"));
    EXPECT_EQ(t.Id, 0);
    EXPECT_TRUE(t.TableName.isEmpty());
    EXPECT_TRUE(t.TableTitle.isEmpty());
    EXPECT_EQ(t.Fields.count(), 0);
    EXPECT_EQ(TableClass::byId(a(), 123456).Id, 0);
}

TEST_P(DataDictionaryTest, DemoDictionaryDescribesEveryDemoTableAndItsColumns)
{
    const db::Rows tables =
        a().query(QStringLiteral("SELECT id, table_name FROM al_tables ORDER BY id"));
    // Also keeps the loop below from passing on an empty list.
    ASSERT_GE(tables.size(), 18);
    for (int i = 0; i < tables.size(); ++i) {
        const QString name = tables[i].text(QStringLiteral("table_name"));
        const TableClass t(a(), name);
        // Fatal, because without fields the select below would have no columns and fail for a
        // misleading reason.
        ASSERT_GT(t.Fields.count(), 0) << name.toStdString();
        // Every described column exists: selecting them all must work.
        QStringList cols;
        for (const auto& f : t.Fields)
            cols << a().dialect().quoteIdentifier(f->FieldName);
        // WHERE 1 = 0 returns no rows, yet the database must still resolve the table and each
        // column, so a described column that does not exist throws.
        EXPECT_NO_THROW(a().query(QStringLiteral("SELECT %1 FROM %2 WHERE 1 = 0")
                                      .arg(cols.join(u','), a().dialect().quoteIdentifier(name))))
            << name.toStdString();
        for (const auto& f : t.Fields) {
            EXPECT_FALSE(f->FieldTitle.isEmpty());
            // 0 stands for no master field; any other value must be the id of exactly one row in
            // al_fields.
            if (f->MasterField) {
                EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM al_fields WHERE id = ?"),
                                     {f->MasterField})
                              .toInt(),
                          1)
                    << f->FieldName.toStdString();
            }
        }
    }
    // Fixed ids of the demo dictionary; renumbering its tables fails here.
    EXPECT_EQ(TableClass(a(), QStringLiteral("b_regions")).Id, 2);
    EXPECT_EQ(TableClass(a(), QStringLiteral("p_states")).Id, 73);
    EXPECT_EQ(TableClass(a(), QStringLiteral("al_education_years")).Id, 36);
}

// Case does not matter, as "INT" and "LongInt" show, and an empty or unknown word such as "money"
// falls back to Text.
TEST(CreateFieldForType, TypeWordsGiveTheirKinds)
{
    const struct {
        const char* word;
        FieldKind kind;
    } cases[] = {
        {"string", FieldKind::Text},     {"int", FieldKind::Integer},
        {"INT", FieldKind::Integer},     {"float", FieldKind::Float},
        {"bit", FieldKind::Boolean},     {"memo", FieldKind::Memo},
        {"blob", FieldKind::Blob},       {"datetime", FieldKind::DateTime},
        {"LongInt", FieldKind::LongInt}, {"longint", FieldKind::LongInt},
        {"", FieldKind::Text},           {"money", FieldKind::Text},
    };
    for (const auto& c : cases) {
        FieldClass f;
        f.FieldName = QStringLiteral("c");
        f.FieldTitle = QStringLiteral("عنوان");
        f.DataType = QString::fromLatin1(c.word);
        f.FieldSize = 30;
        f.Hidden = true;
        // Title and size must carry over whatever the kind, and Hidden = true must come out as
        // visible = false.
        const Field field = CreateFieldForType(f);
        EXPECT_EQ(field.kind, c.kind) << c.word;
        EXPECT_EQ(field.title, QStringLiteral("عنوان"));
        EXPECT_EQ(field.size, 30);
        EXPECT_FALSE(field.visible);
    }
}
