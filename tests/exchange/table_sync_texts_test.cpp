// The texts a table copy sends to the site, and its condition with bound values.
#include "exchange/site/sync_statements.h"
#include "exchange/site/sync_where.h"
#include "exchange/site/sync_xml.h"
#include "support/demo_session.h"

#include <QDateTime>
#include <QLocale>
#include <cmath>
#include <gtest/gtest.h>

using namespace exchange;

namespace
{

// Compares, character by character, the SQL and XML texts that the site builders make from a
// column shape, a row of values and a condition. No database is opened, so spacing and letter case
// count as much as meaning. A row is a plain list whose positions must match the shape's columns;
// each test builds its shape or field list, passes it with the row to a builder and compares the
// returned string. Tests that hold a PersianLocale run with Persian as Qt's default locale, which
// would expose numbers or dates formatted through that default.
struct PersianLocale {
    PersianLocale() { QLocale::setDefault(QLocale(QLocale::Persian, QLocale::Iran)); }
    // The default locale belongs to the whole process, so without this reset the tests that run
    // later would inherit Persian. It goes back to C, not to whatever was set before.
    ~PersianLocale() { QLocale::setDefault(QLocale::c()); }
};

// Import type 2 gives the update-or-insert statement and 1 the plain insert. Changing the column
// order here means changing kRow and the indexes below with it.
RowStatementShape unitShape(int importType)
{
    RowStatementShape s;
    s.table = QStringLiteral("b_orgs");
    s.syncRegionId = rztest::demo::kRegion;
    s.importType = importType;
    s.columnText =
        QStringLiteral("[id],[name],[active],[tajzie_date],[a_first_floor],[found_year],[pass]");
    s.columns = {{QStringLiteral("id"), SyncKind::BigInt, true},
                 {QStringLiteral("name"), SyncKind::Text},
                 {QStringLiteral("active"), SyncKind::Bit},
                 {QStringLiteral("tajzie_date"), SyncKind::DateTime},
                 {QStringLiteral("a_first_floor"), SyncKind::Float},
                 {QStringLiteral("found_year"), SyncKind::Integer},
                 {QStringLiteral("pass"), SyncKind::Text}};
    // Keys and offset columns are positions in the column list, not names. The key gives the "id=
    // 10000005" term of the condition, and the offset list adds the second "id=10000005" without
    // the space.
    s.keys = {0};
    s.offsetColumns = {0};
    // Added to offset columns only: id 5 becomes 10000005, while found_year 1380 stays as it is.
    s.idOffset = 10000000;
    return s;
}

// Chosen so that the conversions show: the quote is doubled, 12.34567 is rounded to 12.346, the
// time 10:20 disappears from the date, and the invalid last value becomes NULL.
const QVariantList kRow = {
    qlonglong(5), QStringLiteral("O'Brien"), true,      QDateTime(QDate(2024, 3, 1), QTime(10, 20)),
    12.34567,     qlonglong(1380),           QVariant()};

} // namespace

TEST(TableSyncTexts, RowStatementOfUpdateOrInsert)
{
    PersianLocale persian;
    // The two halves write the same value differently: the float is bare after "set" but quoted in
    // the values list, and the "convert" spacing differs too. The region leads both lists.
    EXPECT_EQ(rowStatement(unitShape(2), kRow).toStdString(),
              "if (exists(select 1 from b_orgs where 1=1 and id= 10000005 and id=10000005))  "
              "update b_orgs set  "
              "sync_region_id = 1301,id=cast(10000005 as bigint),name='O''Brien',active=1,"
              "tajzie_date=convert(datetime , '2024/03/01',102),a_first_floor= 12.346,found_year= "
              "1380,pass=NULL  "
              "where 1=1 and id= 10000005 and id=10000005 else   insert into b_orgs ( "
              "sync_region_id ,[id],[name],"
              "[active],[tajzie_date],[a_first_floor],[found_year],[pass]) values (1301 "
              ",cast(10000005 as bigint) ,"
              "'O''Brien',1,convert(datetime ,'2024/03/01',102),'12.346',1380,NULL )");
}

TEST(TableSyncTexts, RowStatementOfInsertOnlyAndOfFlagsAndFloats)
{
    PersianLocale persian;
    RowStatementShape s = unitShape(1);
    // Region 0 leaves sync_region_id out of both the column list and the values.
    s.syncRegionId = 0;
    // The list and the column's own flag are separate settings, so both are cleared before id is
    // expected unshifted as 7.
    s.offsetColumns.clear();
    s.columns[0].offset = false;
    s.columns[4].offset = true; // a float offset column is quoted and shifted
    // 1234567.5 plus the offset 10000000 gives 11234567.5, which stays quoted even in the update,
    // unlike the unshifted float of the previous test.
    const QVariantList row = {qlonglong(7),  QStringLiteral("a"), false, QVariant(), 1234567.5,
                              qlonglong(-3), QStringLiteral("")};
    EXPECT_EQ(rowStatement(s, row).toStdString(),
              " insert into b_orgs ( "
              "[id],[name],[active],[tajzie_date],[a_first_floor],[found_year],[pass]) values "
              "(cast(7 as bigint) ,'a',0,NULL ,'11234567.5',-3,'')");
    s.importType = 2;
    // The third argument holds positions to leave out of the update: with 1, name is missing from
    // the "set" list. The comparison stops at "where", so the insert half is not checked here.
    const QString update = rowStatement(s, row, {1});
    EXPECT_TRUE(update.startsWith(
        QStringLiteral("if (exists(select 1 from b_orgs where 1=1 and id= 7))  update b_orgs "
                       "set id=cast(7 as bigint),active= 0,tajzie_date=NULL ,"
                       "a_first_floor= '11234567.5',found_year= -3,pass='' where")))
        << update.toStdString();
}

TEST(TableSyncTexts, KeysByTheirKind)
{
    RowStatementShape s;
    s.table = QStringLiteral("t");
    s.importType = 2;
    s.columnText = QStringLiteral("[a],[b],[c]");
    s.columns = {{QStringLiteral("a"), SyncKind::Text},
                 {QStringLiteral("b"), SyncKind::Bit},
                 {QStringLiteral("c"), SyncKind::DateTime}};
    s.keys = {0, 1, 2};
    // As a key, a date is compared as plain quoted text without "convert", a flag as a bare 0, and
    // a text with its quote doubled.
    const QString text = rowStatement(s, {QStringLiteral("x'y"), false, QDate(2023, 12, 31)});
    EXPECT_TRUE(text.startsWith(QStringLiteral(
        "if (exists(select 1 from t where 1=1 and a='x''y' and b= 0 and c='2023/12/31'))")))
        << text.toStdString();
}

TEST(TableSyncTexts, SiteDeleteReceiveQueryAndLogRow)
{
    struct Case {
        QString where;
        int region;
        const char* del;
        const char* query;
    };
    // The cases are condition with region, region alone and condition alone (region 0). The delete
    // matches the region exactly, while the query turns a null sync_region_id into -100 and
    // accepts that too, so rows without a region are also received.
    const Case cases[] = {
        {QStringLiteral("region_id = 1301"), 1301,
         "delete   from b_orgs where (region_id = 1301) and   ( sync_region_id = 1301)",
         "select  [id] from b_orgs F  where region_id = 1301   and (isnull(sync_region_id , -100 ) "
         "in (-100,1301 ))"},
        {QString(), 1301, "delete   from b_orgs where ( sync_region_id = 1301)",
         "select  [id] from b_orgs F  where (isnull(sync_region_id , -100 ) in (-100,1301 ))"},
        {QStringLiteral("id = 5"), 0, "delete   from b_orgs where (id = 5)",
         "select  [id] from b_orgs F  where id = 5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(siteDeleteStatement(QStringLiteral("b_orgs"), c.where, c.region).toStdString(),
                  c.del);
        EXPECT_EQ(receiveQuery(QStringLiteral("[id]"), QStringLiteral("b_orgs"), c.where, c.region)
                      .toStdString(),
                  c.query);
    }
    // The insert runs only if no row exists for this region, day and table, so a repeat on the
    // same day adds nothing. The user name is not part of that test.
    EXPECT_EQ(
        paygahLogStatement(1301, QStringLiteral("b_orgs"), QStringLiteral("ad'min"), 120)
            .toStdString(),
        "if(not(exists(select 1 from paygah_logs where region_id = 1301 and  logdate =   "
        "convert(varchar , "
        "getdate() , 111)  and table_name = 'b_orgs')))insert into paygah_logs(region_id , logdate "
        ", "
        "table_name , username , recordcount ) values (1301, convert(varchar , getdate() , 111) , "
        "'b_orgs','ad''min',120)");
    // In the fragment checked here, the last argument shows as one more space before "convert".
    EXPECT_TRUE(paygahLogStatement(1, QStringLiteral("t"), QStringLiteral("u"), 1, true)
                    .contains(QStringLiteral(" and  logdate =    convert(varchar")));
}

TEST(TableSyncTexts, ConditionKeepsValuesApart)
{
    PersianLocale persian;
    // Values are matched to the question marks by position. siteText() writes them in as literals,
    // whereas withoutAlias() keeps the marks.
    const SyncWhere w(QStringLiteral("F.region_id = ? and f.name = ? and year_id =?"),
                      {1301, QStringLiteral("O'Brien"), 6.5});
    EXPECT_TRUE(w.check().isEmpty());
    EXPECT_EQ(w.siteText().toStdString(),
              "F.region_id = 1301 and f.name = 'O''Brien' and year_id =6.5");
    EXPECT_EQ(w.withoutAlias().text.toStdString(), "region_id = ? and name = ? and year_id =?");
    // The prefix goes in either letter case, but only as a whole name: the f that ends "ref." must
    // stay.
    EXPECT_EQ(removeAliasPrefix(QStringLiteral("ref.id = F.id")).toStdString(), "ref.id = id");
    // check() returns an empty text for an acceptable condition. These must be refused: a quoted
    // literal, a second statement, a comment, two marks for one value, and dollar quoting.
    for (const char* bad : {"name = 'x'", "id = 1; drop table b_orgs", "id = 1 -- x",
                            "id = ? and b = ?", "id = $$x$$"})
        EXPECT_FALSE(SyncWhere(QString::fromUtf8(bad), {1}).check().isEmpty()) << bad;
    EXPECT_TRUE(SyncWhere().isEmpty());
    // Extending an empty condition returns the added text unchanged, with no "and" in front.
    EXPECT_EQ(
        SyncWhere().extended(QString(), QStringLiteral(" ( ID  is not null ) ")).text.toStdString(),
        " ( ID  is not null ) ");
}

TEST(TableSyncTexts, XmlDocumentKeepsEveryValue)
{
    PersianLocale persian;
    XmlBatchWriter w({{QStringLiteral("id"), SyncKind::BigInt},
                      {QStringLiteral("name"), SyncKind::Text},
                      {QStringLiteral("active"), SyncKind::Bit},
                      {QStringLiteral("d"), SyncKind::DateTime},
                      {QStringLiteral("f"), SyncKind::Float}});
    // Line break and tab must become character references, because an XML parser turns raw ones
    // inside an attribute into spaces. The words TRUE and False are text here and must not be
    // converted like the flag.
    w.addRow({qlonglong(1), QStringLiteral("a'b\"c<d>&e\nTRUE\tFalse 😀 فارسي"), true,
              QDateTime(QDate(2024, 3, 1), QTime(8, 5, 9)), 1.5});
    // Null values lose their attribute altogether, while false is still written as 0, so the two
    // remain distinguishable.
    w.addRow({qlonglong(2), QVariant(), false, QVariant(), QVariant()});
    const QString doc = w.finish();
    EXPECT_TRUE(doc.contains(
        QStringLiteral("<z_row id=\"1\" name=\"a&apos;b&quot;c&lt;d&gt;&amp;e&#10;TRUE&#9;False 😀 "
                       "فارسي\" active=\"1\" "
                       "d=\"2024-03-01T08:05:09\" f=\"1.5\"/>")))
        << doc.toStdString();
    EXPECT_TRUE(doc.contains(QStringLiteral("<z_row id=\"2\" active=\"0\"/>")))
        << doc.toStdString();
    // The batch scripts put the document inside an N'...' literal, which a raw apostrophe would
    // end early.
    EXPECT_FALSE(doc.contains(QLatin1Char('\'')));
    // finish() also empties the writer.
    EXPECT_EQ(w.rowCount(), 0);
}

TEST(TableSyncTexts, BatchScripts)
{
    // d_strdate is expected in none of the script's column lists, though it is passed in with the
    // others.
    const QList<XmlField> fields = {{QStringLiteral("id"), SyncKind::BigInt},
                                    {QStringLiteral("name"), SyncKind::Text},
                                    {QStringLiteral("d_strdate"), SyncKind::Text},
                                    {QStringLiteral("sync_region_id"), SyncKind::Integer}};
    const QString doc = QStringLiteral("<xml>\n<rs_data>\n</rs_data>\n</xml>\n");
    const QStringList exported =
        exportBatchScript(QStringLiteral("b_orgs"), QStringLiteral("id"), fields, doc);
    // Order matters: the document handle must exist before OPENXML reads it and is released last.
    // Deleting the incoming ids before the insert makes existing rows be replaced instead of
    // duplicated. Each line of the document becomes its own entry.
    const QStringList expected = {
        QStringLiteral("DECLARE @idoc int"),
        QStringLiteral("EXEC sp_xml_preparedocument @idoc OUTPUT, N'"),
        QStringLiteral("<xml>"),
        QStringLiteral("<rs_data>"),
        QStringLiteral("</rs_data>"),
        QStringLiteral("</xml>"),
        QStringLiteral("'"),
        QStringLiteral("delete b_orgs where id in ("),
        QStringLiteral(" SELECT   isnull( id,0)  from "),
        QStringLiteral(" OPENXML (@idoc, '/xml/rs_data/z_row',1) "),
        QStringLiteral(" WITH (id  bigint '@id' ,name  varchar(200) '@name' ,sync_region_id  float "
                       "'@sync_region_id'   ))"),
        QStringLiteral("insert into b_orgs(id,name,sync_region_id )"),
        QStringLiteral(" SELECT    id,name,sync_region_id   from "),
        QStringLiteral(" OPENXML (@idoc, '/xml/rs_data/z_row',1) "),
        QStringLiteral(" WITH (id  bigint '@id' ,name  varchar(200) '@name' ,sync_region_id  float "
                       "'@sync_region_id'   )"),
        QStringLiteral("EXEC sp_xml_removedocument @idoc"),
    };
    EXPECT_EQ(exported, expected);

    const QStringList updated = updateInsertBatchScript(
        QStringLiteral("b_orgs"), QStringLiteral("id"), fields.mid(0, 2), doc);
    // Skips the seven opening entries: the declaration, the prepare call, four document lines and
    // the closing quote.
    const QStringList tail = updated.mid(7);
    // New ids are inserted first, then rows with matching ids are updated, with the key left out
    // of "set". The isnull in the subquery matters because a single null in a "not in" list would
    // keep every row from being inserted.
    const QStringList expectedTail = {
        QStringLiteral("insert into b_orgs([id],[name] )"),
        QStringLiteral(" SELECT    [id],[name]   from "),
        QStringLiteral(" OPENXML (@idoc, '/xml/rs_data/z_row',1) "),
        QStringLiteral(" WITH ([id]  bigint '@id' ,[name]  varchar(200) '@name'   )"),
        QStringLiteral(" where id not in  ( select isnull(id,0) from  b_orgs)"),
        QStringLiteral("update  b_orgs set [name] = xmlquery.[name]  from ("),
        QStringLiteral(" SELECT    [id],[name]   from "),
        QStringLiteral(" OPENXML (@idoc, '/xml/rs_data/z_row',1) "),
        QStringLiteral(" WITH ([id]  bigint '@id' ,[name]  varchar(200) '@name'   )) xmlquery "),
        QStringLiteral(" where b_orgs.id=xmlquery.id"),
        QStringLiteral("EXEC sp_xml_removedocument @idoc"),
    };
    EXPECT_EQ(tail, expectedTail);
}

TEST(TableSyncTexts, FieldTypesOfTheScripts)
{
    EXPECT_EQ(FieldSqlType(SyncKind::Text), QStringLiteral("varchar(200)"));
    EXPECT_EQ(FieldSqlType(SyncKind::Memo), QStringLiteral("varchar(200)"));
    // Whole numbers are declared as float in the WITH clause, as sync_region_id is in the export
    // script above.
    EXPECT_EQ(FieldSqlType(SyncKind::Integer), QStringLiteral("float"));
    EXPECT_EQ(FieldSqlType(SyncKind::Float), QStringLiteral("float"));
    EXPECT_EQ(FieldSqlType(SyncKind::Bit), QStringLiteral("bit"));
    EXPECT_EQ(FieldSqlType(SyncKind::BigInt), QStringLiteral("bigint"));
    EXPECT_EQ(FieldSqlType(SyncKind::DateTime), QStringLiteral("datetime"));
    EXPECT_EQ(FieldSqlType(SyncKind::Blob), QStringLiteral("varchar(2000)"));
}

// Numbers and days are written as the standard conversions write them, however they are made.
TEST(TableSyncTexts, NumbersAndDaysAsTheStandardConversionsWriteThem)
{
    // The reference rounds to three decimals, then prints up to 15 significant digits: 12.3456
    // becomes 12346 / 1000, so 12.346. The zero test turns the -0 left by -0.0004 into a plain 0.
    const auto standard = [](double v) {
        const double rounded = std::round(v * 1000.0) / 1000.0;
        return QString::number(rounded == 0.0 ? 0.0 : rounded, 'g', 15);
    };
    // Covers both signs around the rounding limit 0.0005, and sizes where 15 digits run out: 1e14
    // is still written in full, 1e20 with an exponent.
    QList<double> values{
        0.0,  -0.0,  0.0004,      -0.0004,  0.0005, 0.001,      -0.001,          0.1,
        0.25, 1.5,   12.3456,     -12.3456, 100.0,  1e10 + 0.5, 99999999999.999, 123456789012.5,
        1e14, -1e14, 1e15 + 0.25, 1e20,     2.675,  1.0005,     -7.0105};
    // Dividing by 997 gives long fractions, spread from about -501.5 to 15376.
    for (int i = 0; i < 2000; ++i)
        values << (double(i) * 7919.0 - 500000.0) / 997.0;
    for (const double v : values)
        EXPECT_EQ(exchange::siteFloat(v), standard(v)) << v;
    for (const QDate d : {QDate(2024, 3, 1), QDate(1999, 12, 31), QDate(2026, 1, 9),
                          QDate(999, 5, 6), QDate(10000, 1, 1)}) {
        EXPECT_EQ(exchange::siteDate(QVariant(d)), d.toString(QStringLiteral("yyyy/MM/dd")));
        // Qt's ISO text covers years only up to 9999 and is empty beyond, so year 10000 is tested
        // as a date value alone.
        if (d.year() < 10000) { // the stored text of a day
            EXPECT_EQ(exchange::siteDate(QVariant(d.toString(Qt::ISODate))),
                      d.toString(QStringLiteral("yyyy/MM/dd")));
        }
    }
}
