/*
 * Checks two jobs around table descriptions: turning the structure of a live database table into
 * rows of al_tables and al_fields, and editing designed tables kept in g_table and g_field. The
 * first two tests need no database and call the type and title mapping directly. The others run on
 * a fixture whose SetUp creates t_new without describing it, so that importTableStructure has
 * something to import. Steps within a test build on each other, since a later check often reads
 * the rows an earlier call has written. The last test drives the same import through the form's
 * button, with the table chooser passed in as a function.
 */
#include "core/abort.h"
#include "core/data_set.h"
#include "core/session.h"
#include "db/id_sequences.h"
#include "dict_fixture.h"
#include "orgs/create_table_form.h"
#include "orgs/table_builder_logic.h"
#include "orgs/table_structure.h"

#include <QPushButton>

using namespace rztest;
using orgs::TableBuilderData;

namespace
{

// declared doubles as the failure message, which is why it stays a plain C string that gtest can
// stream. size is 0 where no text length applies.
struct TypeCase {
    const char* declared;
    const char* word;
    int size;
};

} // namespace

// The word depends on more than the type's name. VARCHAR(200) gives string with size 200, while
// character varying without a length is unbounded and becomes memo with 0. A bare CHAR holds one
// character, so its size is 1. The scale decides for numerics: numeric(10,0) is int, NUMERIC(6,2)
// is float. The array suffix counts too, so integer[] is other and not int.
TEST(TableStructureTypes, DeclaredTypesGiveTheDictionaryWords)
{
    const TypeCase cases[] = {
        {"VARCHAR(200)", "string", 200},
        {"character varying(40)", "string", 40},
        {"character(3)", "string", 3},
        {"CHAR", "string", 1},
        {"nvarchar(12)", "string", 12},
        {"character varying", "memo", 0},
        {"TEXT", "memo", 0},
        {"INTEGER", "int", 0},
        {"smallint", "int", 0},
        {"numeric(10,0)", "int", 0},
        {"NUMERIC", "int", 0},
        {"BIGINT", "LongInt", 0},
        {"int8", "LongInt", 0},
        {"NUMERIC(6,2)", "float", 0},
        {"double precision", "float", 0},
        {"REAL", "float", 0},
        {"boolean", "bit", 0},
        {"BIT", "bit", 0},
        {"DATE", "datetime", 0},
        {"TIMESTAMP", "datetime", 0},
        {"timestamp(3) without time zone", "datetime", 0},
        {"time with time zone", "datetime", 0},
        {"BLOB", "blob", 0},
        {"bytea", "blob", 0},
        {"uuid", "other", 0},
        {"integer[]", "other", 0},
        {"", "other", 0},
    };
    for (const TypeCase& c : cases) {
        const QString declared = QString::fromLatin1(c.declared);
        EXPECT_EQ(orgs::dictionaryTypeWord(declared), QString::fromLatin1(c.word)) << c.declared;
        EXPECT_EQ(orgs::declaredTextSize(declared), c.size) << c.declared;
    }
}

// Column names match whatever their case, as NAME shows. A column without a known title, such as
// hours, gets its own name back instead of an empty title.
TEST(TableStructureTypes, UsualColumnsGetTheirTitles)
{
    const QList<QPair<QString, QString>> cases = {
        {QStringLiteral("id"), QStringLiteral("کد")},
        {QStringLiteral("NAME"), QStringLiteral("نام")},
        {QStringLiteral("description"), QStringLiteral("توضيحات")},
        {QStringLiteral("region_id"), QStringLiteral("سازمان")},
        {QStringLiteral("state_id"), QStringLiteral("استان")},
        {QStringLiteral("org_id"), QStringLiteral("واحد سازماني")},
        {QStringLiteral("lastuser"), QStringLiteral("کاربر تغيير دهنده")},
        {QStringLiteral("lastchangedate"), QStringLiteral("تاريخ آخرين تغيير")},
        {QStringLiteral("user_id"), QStringLiteral("کاربر")},
        {QStringLiteral("hours"), QStringLiteral("hours")},
    };
    for (const auto& [column, title] : cases)
        EXPECT_EQ(orgs::importedColumnTitle(column), title) << column.toStdString();
}

class TableBuilderTest : public DictTest
{
protected:
    void SetUp() override
    {
        // The base fixture goes first, so t_new is added on top of what it prepares.
        DictTest::SetUp();
        // The columns are chosen to reach different branches of the import: known and unknown
        // titles, text with and without a length, both integer widths, a numeric with a scale and
        // two date types. Changing one means changing the expected map in the import test and the
        // field count in the sequence test.
        a().exec(QStringLiteral(
            "CREATE TABLE t_new (id BIGINT NOT NULL PRIMARY KEY, name VARCHAR(40), "
            "region_id INTEGER, org_id BIGINT, lastchangedate TIMESTAMP, amount NUMERIC(8,2), "
            "note TEXT, code CHAR(3), created DATE, hours INTEGER)"));
    }

    // size stays a QVariant so that a NULL in the dictionary can be told from a stored 0.
    struct Described {
        QString title;
        QString type;
        QVariant size;
    };
    // The map sorts by field name, so the table's own column order is lost here and has to be
    // checked with a separate query. Two rows with the same name would collapse into one entry.
    QMap<QString, Described> describedColumns(int tableId)
    {
        QMap<QString, Described> out;
        const db::Rows rows =
            a().query(QStringLiteral("SELECT field_name, field_title, datatype, field_size "
                                     "FROM al_fields WHERE table_id = ? ORDER BY id"),
                      {tableId});
        for (int i = 0; i < rows.size(); ++i)
            out.insert(rows[i].text(QStringLiteral("field_name")),
                       {rows[i].text(QStringLiteral("field_title")),
                        rows[i].text(QStringLiteral("datatype")), rows[i]["field_size"]});
        return out;
    }

    // Adds designed tables with ids 1.. and returns them.
    QList<int> designTables(const QStringList& names)
    {
        // The ids come back in the order of the names, so ids[0] belongs to the first name. The
        // captions share a common word after the name, which the filter test relies on.
        QList<int> ids;
        for (const QString& name : names)
            ids << a().scalar(QStringLiteral("INSERT INTO g_table (g_tablename, g_tablecaption) "
                                             "VALUES (?, ?) RETURNING g_tableid"),
                              {name, name + QStringLiteral(" عنوان")})
                       .toInt();
        return ids;
    }
};
// A TEST_P suite runs only when it is instantiated, so without this the cases below would not be
// executed.
RZ_INSTANTIATE_DB_TEST(TableBuilderTest);

TEST_P(TableBuilderTest, ImportDescribesANewTableWithTitlesAndTypes)
{
    // The offer leaves out tables that are described already as well as the dictionary's and the
    // schema's own tables.
    const QStringList offered = orgs::undescribedTables(a());
    EXPECT_TRUE(offered.contains(QStringLiteral("t_new")));
    EXPECT_FALSE(offered.contains(QStringLiteral("t_items"))) << "described already";
    EXPECT_FALSE(offered.contains(QStringLiteral("al_tables")));
    EXPECT_FALSE(offered.contains(QStringLiteral("rz_schema_version")));

    // The returned id is the key of the new al_tables row, and the al_fields rows point to it
    // through table_id.
    const int id = orgs::importTableStructure(a(), QStringLiteral("t_new"));
    const db::Rows table = a().query(
        QStringLiteral("SELECT table_name, table_title, tovra FROM al_tables WHERE id = ?"), {id});
    // Stops the test here when the row is missing, because table[0] below would have nothing to
    // read.
    ASSERT_EQ(table.size(), 1);
    EXPECT_EQ(table[0].text(QStringLiteral("table_name")), QStringLiteral("t_new"));
    // The database gives no title for a table, so the table's name stands in for it.
    EXPECT_EQ(table[0].text(QStringLiteral("table_title")), QStringLiteral("t_new"));
    EXPECT_EQ(table[0].integer(QStringLiteral("tovra")), 1);

    const auto columns = describedColumns(id);
    // Only the two bounded text columns carry a size: 40 for name and 3 for code. The others hold
    // NULL, not the 0 that declaredTextSize returns, and the precision of amount NUMERIC(8,2) is
    // not stored as a size.
    const QMap<QString, Described> expected = {
        {QStringLiteral("id"), {QStringLiteral("کد"), QStringLiteral("LongInt"), QVariant()}},
        {QStringLiteral("name"), {QStringLiteral("نام"), QStringLiteral("string"), 40}},
        {QStringLiteral("region_id"),
         {QStringLiteral("سازمان"), QStringLiteral("int"), QVariant()}},
        {QStringLiteral("org_id"),
         {QStringLiteral("واحد سازماني"), QStringLiteral("LongInt"), QVariant()}},
        {QStringLiteral("lastchangedate"),
         {QStringLiteral("تاريخ آخرين تغيير"), QStringLiteral("datetime"), QVariant()}},
        {QStringLiteral("amount"), {QStringLiteral("amount"), QStringLiteral("float"), QVariant()}},
        {QStringLiteral("note"), {QStringLiteral("note"), QStringLiteral("memo"), QVariant()}},
        {QStringLiteral("code"), {QStringLiteral("code"), QStringLiteral("string"), 3}},
        {QStringLiteral("created"),
         {QStringLiteral("created"), QStringLiteral("datetime"), QVariant()}},
        {QStringLiteral("hours"), {QStringLiteral("hours"), QStringLiteral("int"), QVariant()}},
    };
    // Both key lists are sorted by the map, so this compares the sets of columns. It must pass
    // before the loop, where value() would return an empty Described for a missing column.
    ASSERT_EQ(columns.keys(), expected.keys());
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        const Described& got = columns.value(it.key());
        EXPECT_EQ(got.title, it->title) << it.key().toStdString();
        EXPECT_EQ(got.type, it->type) << it.key().toStdString();
        // Compared apart from the number, because toInt() turns NULL into 0 and would hide the
        // difference.
        EXPECT_EQ(got.size.isNull(), it->size.isNull()) << it.key().toStdString();
        if (!it->size.isNull()) {
            EXPECT_EQ(got.size.toInt(), it->size.toInt());
        }
    }
    // The columns come in the table's order and the browser opens the table by them.
    const db::Rows order = a().query(
        QStringLiteral("SELECT field_name FROM al_fields WHERE table_id = ? ORDER BY id"), {id});
    // Ascending ids stand for the order of insertion, so the first and last rows must be the first
    // and last columns of CREATE TABLE.
    EXPECT_EQ(order[0].text(QStringLiteral("field_name")), QStringLiteral("id"));
    EXPECT_EQ(order[order.size() - 1].text(QStringLiteral("field_name")), QStringLiteral("hours"));

    EXPECT_FALSE(orgs::undescribedTables(a()).contains(QStringLiteral("t_new")));
    // The table is now described as t_new, so importing it as T_NEW has to be refused as a
    // duplicate. The count over upper(table_name) further down confirms that the refused call
    // added no second row.
    EXPECT_THROW(orgs::importTableStructure(a(), QStringLiteral("T_NEW")), Abort);
    EXPECT_THROW(orgs::importTableStructure(a(), QStringLiteral("t_missing")), Abort);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM al_tables WHERE upper(table_name) = ?"),
                    {QStringLiteral("T_NEW")}),
              1);
}

TEST_P(TableBuilderTest, TablesDescribedUnderAnotherCaseAreNotOffered)
{
    a().exec(QStringLiteral("CREATE TABLE t_other (id INTEGER PRIMARY KEY)"));
    // The dictionary spells the name T_OTHER while the table was created as t_other, so an exact
    // comparison would offer it a second time.
    table(9010, "T_OTHER", u"ديگر");
    EXPECT_FALSE(orgs::undescribedTables(a()).contains(QStringLiteral("t_other")));
}

TEST_P(TableBuilderTest, NewIdsComeFromTheDictionarySequences)
{
    a().exec(QStringLiteral("CREATE TABLE t_second (id INTEGER PRIMARY KEY, name VARCHAR(10))"));
    // Read before the imports, since afterwards the new rows would themselves be the maximum.
    const qint64 maxTable =
        a().scalar(QStringLiteral("SELECT MAX(id) FROM al_tables")).toLongLong();
    // Keys at or above the sequences' floor come from elsewhere.
    const qint64 maxField = a().scalar(QStringLiteral("SELECT MAX(id) FROM al_fields WHERE id < ?"),
                                       {db::kForeignKeyFloor})
                                .toLongLong();
    const int first = orgs::importTableStructure(a(), QStringLiteral("t_new"));
    const int second = orgs::importTableStructure(a(), QStringLiteral("t_second"));
    EXPECT_GT(first, maxTable);
    // Keys of a sequence step by two, where max + 1 would give first + 1.
    EXPECT_EQ(second, first + 2);
    // Draws one more key from the same sequence to show that the imports used it. If first is 11,
    // second is 13 and this call gives 15.
    EXPECT_EQ(db::GetNextSeqId(a(), QStringLiteral("ALTABLES"), QStringLiteral("al_tables"),
                               QStringLiteral("id")),
              second + 2);
    const db::Rows fields =
        a().query(QStringLiteral("SELECT id FROM al_fields WHERE table_id IN (?, ?) ORDER BY id"),
                  {first, second});
    // Ten columns of t_new and two of t_second.
    ASSERT_EQ(fields.size(), 12);
    // The rows are sorted by id, so checking the first against the old maximum and the last
    // against the floor bounds the ones between as well.
    EXPECT_GT(fields[0].integer(QStringLiteral("id")), maxField);
    EXPECT_LT(fields[fields.size() - 1].integer(QStringLiteral("id")), db::kForeignKeyFloor);
}

TEST_P(TableBuilderTest, OpeningMovesToTheTableAndShowsItsFields)
{
    const QList<int> ids = designTables({QStringLiteral("a"), QStringLiteral("b")});
    // The row stores the lookup table and its two fields as ids. The data set is expected to show
    // them as names: kMaster as t_master, kMasterCode as code and 900102 as name.
    a().exec(QStringLiteral("INSERT INTO g_field (g_tableid, g_fieldname, g_fieldcaption, "
                            "g_fieldlookuptableid, g_fieldlookupfieldkeyid, "
                            "g_fieldlookupfilednameid) VALUES (?, 'master', 'پايه', ?, ?, ?)"),
             {ids[1], kMaster, kMasterCode, 900102});
    TableBuilderData b(a());
    // Opens the second table, so that a designer which simply stayed on the first row would fail
    // the next check.
    b.OpenTableDesigner(ids[1]);
    EXPECT_EQ(b.tables().value(QStringLiteral("g_tableid")).toInt(), ids[1]);
    DataSet& f = b.fields();
    ASSERT_EQ(f.recordCount(), 1);
    EXPECT_EQ(f.text(QStringLiteral("fieldlookuptablename")), QStringLiteral("t_master"));
    EXPECT_EQ(f.text(QStringLiteral("fieldlookupfieldkey_name")), QStringLiteral("code"));
    EXPECT_EQ(f.text(QStringLiteral("fieldlookupfiledname_name")), QStringLiteral("name"));
    EXPECT_EQ(f.field(f.fieldIndex(QStringLiteral("fieldlookuptablename"))).title,
              QStringLiteral("نام جدول مستر"));
    EXPECT_EQ(f.field(f.fieldIndex(QStringLiteral("g_fieldname"))).title,
              QStringLiteral("نام فيلد"));
    // The formula column is part of the data set but is kept out of the grid.
    EXPECT_FALSE(f.field(f.fieldIndex(QStringLiteral("g_fieldcalcformula"))).visible);

    // An id that no row has leaves the first row current.
    b.OpenTableDesigner(999999);
    EXPECT_EQ(b.tables().value(QStringLiteral("g_tableid")).toInt(), ids[0]);
    EXPECT_EQ(b.fields().recordCount(), 0);
    // Moves from the first table, which has no fields, to the second, which has one. No further
    // OpenTableDesigner call is made, so the scroll itself must refresh the fields.
    b.tables().next();
    EXPECT_EQ(b.fields().recordCount(), 1) << "scrolling reopens the fields";
}

TEST_P(TableBuilderTest, AFieldSavedBelongsToTheCurrentTable)
{
    const QList<int> ids = designTables({QStringLiteral("a"), QStringLiteral("b")});
    TableBuilderData b(a());
    b.OpenTableDesigner(ids[0]);
    DataSet& f = b.fields();
    f.append();
    f.set(QStringLiteral("g_fieldname"), QStringLiteral("x"));
    // Sets a different table on purpose. Posting must overwrite it with the current table, so the
    // row is counted under ids[0].
    f.set(QStringLiteral("g_tableid"), ids[1]);
    f.set(QStringLiteral("g_fieldtype"), QStringLiteral("int"));
    f.post();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM g_field WHERE g_tableid = ? AND "
                                   "g_fieldname = 'x'"),
                    {ids[0]}),
              1);
    // A new table gets its id when it is posted; its fields follow it.
    b.tables().append();
    b.tables().set(QStringLiteral("g_tablename"), QStringLiteral("c"));
    // The appended table has no id before it is posted, so a field would have no table to belong
    // to and the attempt ends in Abort.
    EXPECT_THROW(
        {
            b.fields().append();
            b.fields().set(QStringLiteral("g_fieldname"), QStringLiteral("y"));
            b.fields().post();
        },
        Abort);
    // Drops the refused field before the table is posted, so that the new table starts with no
    // fields, as checked below.
    b.fields().cancel();
    b.tables().post();
    const int created = b.tables().value(QStringLiteral("g_tableid")).toInt();
    EXPECT_GT(created, ids[1]);
    EXPECT_EQ(b.fields().recordCount(), 0);
}

TEST_P(TableBuilderTest, EachFilterEditReplacesTheFilterOfItsGrid)
{
    designTables({QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma")});
    TableBuilderData b(a());
    b.OpenTableDesigner(0);
    // The first argument picks the column to search, 1 for the name and 2 for the caption. The
    // text may stand anywhere in it: "ta" is found at the end of beta and in neither alpha nor
    // gamma.
    b.filterTables(1, QStringLiteral("ta"));
    EXPECT_EQ(b.tables().recordCount(), 1);
    EXPECT_EQ(b.tables().text(QStringLiteral("g_tablename")), QStringLiteral("beta"));
    // The caption filter alone: every caption holds "عنوان".
    b.filterTables(2, QStringLiteral("عنوان"));
    // Three rows show that the name filter is gone. Had the two been combined, only beta would
    // remain.
    EXPECT_EQ(b.tables().recordCount(), 3);
    b.filterTables(2, QStringLiteral("gam"));
    EXPECT_EQ(b.tables().recordCount(), 1);
    // An empty text lifts the filter instead of matching empty captions.
    b.filterTables(2, QString());
    EXPECT_EQ(b.tables().recordCount(), 3);
}

TEST_P(TableBuilderTest, ImportButtonDescribesTheChosenTable)
{
    foundation::Session s;
    s.IsAdmin = true;
    QStringList offered;
    // The function stands in for the chooser dialog: it keeps the list it was offered and picks
    // t_new at once.
    orgs::TFrmCreateTable form(a(), s, [&](const QStringList& names) {
        offered = names;
        return QStringLiteral("t_new");
    });
    form.OpenTableDesigner(2);
    // Has to be set up before the click, because click() runs the whole import before it returns.
    // The texts shown meanwhile are collected in seen.
    const auto seen = answerInOrder({QStringLiteral("تاييد")});
    form.btnImport->click();
    EXPECT_TRUE(offered.contains(QStringLiteral("t_new")));
    ASSERT_EQ(seen->size(), 1);
    EXPECT_TRUE(seen->first().contains(QStringLiteral("t_new"))) << seen->first().toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM al_tables WHERE table_name = 't_new'")),
              1);

    // A cancelled chooser changes nothing.
    a().exec(QStringLiteral("CREATE TABLE t_left (id INTEGER PRIMARY KEY)"));
    // An empty choice means cancelled. t_left exists and is undescribed, so the missing row can't
    // be put down to a lack of tables to offer.
    orgs::TFrmCreateTable cancelled(a(), s, [](const QStringList&) { return QString(); });
    cancelled.btnImport->click();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM al_tables WHERE table_name = 't_left'")),
              0);
}
