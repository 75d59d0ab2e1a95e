/*
 * Tests the report procedures by calling them by name against reports stored by the shared
 * fixture. A typical test stores an example, changes some of its rows with plain SQL to reach the
 * state it needs, calls the procedure, and then reads the tables or builds the report's statement
 * to see the effect. The test tables are made anew in SetUp, while each test stores the reports it
 * needs. Cases that must be refused are expected to throw DbError.
 */
#include "db/db_error.h"
#include "report_fixture.h"
#include "server/reports/proc_reports.h"
#include "server/reports/report_sql.h"
#include "server/reports/report_sql_dialect.h"

using namespace rztest;
using namespace rpt;

namespace
{

class ReportProceduresTest : public DbTest
{
protected:
    // The base SetUp comes first because makeTables() needs the connection that a() returns.
    void SetUp() override
    {
        DbTest::SetUp();
        makeTables(a());
    }
    // Gives empty rows when the procedure returns no result set, so procedures that only change
    // data can be called the same way as those that list something.
    db::Rows call(const char* name, const db::ProcArgs& args)
    {
        const db::ProcResult r = a().call(QString::fromLatin1(name), args);
        return r.resultSets.isEmpty() ? db::Rows{} : r.rows();
    }
    // Counts the detail rows of one report. The table name is put into the text because a name
    // cannot be bound as a parameter. It works for tables with an RPG_ID column; P_RPG is keyed by
    // ID, so the tests query it directly.
    int count(const char* table, int id)
    {
        return a()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE RPG_ID = ?")
                        .arg(QString::fromLatin1(table)),
                    {id})
            .toInt();
    }
};
RZ_INSTANTIATE_DB_TEST(ReportProceduresTest);

} // namespace

TEST_P(ReportProceduresTest, DeletesWorkOnOneReportById)
{
    // Two reports under one number in two regions.
    const int first = standardExample(a(), false, 5);
    const int second = standardExample(a(), false, 5);
    // Both reports were stored with the same number, system and region, so this moves the second
    // to a region of its own for the last delete to tell them apart.
    a().exec(QStringLiteral("UPDATE P_RPG SET Region_Id = 1301 WHERE ID = ?"), {second});
    call("USP_RPT_DeleteReportExceptP_RPG", {{QStringLiteral("@REP_NO"), 5},
                                             {QStringLiteral("@SystemID"), 7},
                                             {QStringLiteral("@Region_Id"), QStringLiteral("0")},
                                             {QStringLiteral("@RPG_ID"), first}});
    EXPECT_EQ(count("P_RPG_Fields", first), 0);
    EXPECT_EQ(count("P_RPG_Condition_Group", first), 0);
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT COUNT(*) FROM P_RPG WHERE ID = ?"), {first}).toInt(), 1);
    // The four fields of standardExample(), name, amount, the doubled amount and the group field,
    // are still there although this report has number 5 too: the id decided.
    EXPECT_EQ(count("P_RPG_Fields", second), 4);
    // A number that is not the report's removes nothing.
    call("USP_RPT_DeleteReport", {{QStringLiteral("@REP_NO"), 6},
                                  {QStringLiteral("@SystemID"), 7},
                                  {QStringLiteral("@Region_Id"), QStringLiteral("0")},
                                  {QStringLiteral("@RPG_ID"), second}});
    EXPECT_EQ(count("P_RPG_Fields", second), 4);
    // By number, system and region when no id is given.
    call("USP_RPT_DeleteReport", {{QStringLiteral("@REP_NO"), 5},
                                  {QStringLiteral("@SystemID"), 7},
                                  {QStringLiteral("@Region_Id"), QStringLiteral("1301")}});
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT COUNT(*) FROM P_RPG WHERE ID = ?"), {second}).toInt(), 0);
    EXPECT_EQ(count("P_RPG_Fields", second), 0);
    // The first report also has number 5 and system 7, but not region 1301, so its P_RPG row must
    // remain.
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT COUNT(*) FROM P_RPG WHERE ID = ?"), {first}).toInt(), 1);
}

TEST_P(ReportProceduresTest, ConvertToStandardTurnsGroupsIntoBlocks)
{
    const int id = advancedExample(a());
    call("USP_RPT_ConvertToStandart", {{QStringLiteral("@Id"), id}});
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT IsAdvanced FROM P_RPG WHERE ID = ?"), {id}).toInt(),
              1);
    const server::ReportSqlTexts t =
        server::assembleReportSql(server::buildReportStatement(a(), id),
                                  server::BracketReportDialect(), server::ReportValues::Inline);
    // The two conditions of group 1 are joined by AND inside one pair of brackets, and the title
    // condition of group 2 follows after OR in its own pair.
    EXPECT_EQ(t.where.text, QStringLiteral(" Where ([Person].sex IS NULL AND [Person].name IS NOT "
                                           "NULL)OR([Unit].title IS NOT NULL)"));
}

TEST_P(ReportProceduresTest, RepairPutsUngroupedConditionsInGroupOne)
{
    const int id = advancedExample(a());
    // Takes all three conditions out of their groups, including title, which was in group 2.
    a().exec(QStringLiteral("UPDATE P_RPG_Condition SET BoxId1 = 0, BoxId2 = 0 WHERE RPG_ID = ?"),
             {id});
    call("USP_RPT_Repair_BoxId_Need", {{QStringLiteral("@RPG_ID"), id}});
    EXPECT_EQ(
        a().scalar(QStringLiteral(
                       "SELECT COUNT(*) FROM P_RPG_Condition WHERE RPG_ID = ? AND BoxId1 = 1"),
                   {id})
            .toInt(),
        3);
}

TEST_P(ReportProceduresTest, ListsAndLinksComeFromTheDictionary)
{
    const int id = standardExample(a());
    const db::Rows ops = call("USP_RPT_GetOperandList", {{QStringLiteral("@RPG_ID"), id}});
    // Only the condition on active is listed. The one on kind belongs to group 1 and comes from
    // the group procedure below.
    ASSERT_EQ(ops.size(), 1);
    EXPECT_EQ(ops[0].text(QStringLiteral("field_name")), QStringLiteral("active"));
    // The text ends with an opening quote, ready for the value to be put after it.
    EXPECT_EQ(ops[0].text(QStringLiteral("OP")), QStringLiteral(" = '"));
    const db::Rows group = call("USP_RPT_GetOperandList_Group",
                                {{QStringLiteral("@ID"), id}, {QStringLiteral("@GroupNO"), 1}});
    ASSERT_EQ(group.size(), 1);
    EXPECT_EQ(group[0].text(QStringLiteral("field_name")), QStringLiteral("kind"));

    // The argument is a field id, here 9103001 for RT_KIND.id, not a table id.
    const db::Rows in = call("USP_RPT_GetINStatement", {{QStringLiteral("@id"), f(kKind, 1)}});
    ASSERT_EQ(in.size(), 1);
    EXPECT_EQ(in[0].text(QStringLiteral("Statement")), QStringLiteral("(SELECT id FROM RT_KIND)"));

    const db::Rows relations = call("USP_RPT_GetTableRelations",
                                    {{QStringLiteral("@Id"), kT2}, {QStringLiteral("@M"), 7}});
    // One row for each link of T2: t1_code to T1, then kind and kind2 to RT_KIND.
    ASSERT_EQ(relations.size(), 3);
    EXPECT_EQ(relations[0].integer(QStringLiteral("شناسه2")), T1_code);

    // The x is not a number and must be passed over without an error. T1 is not in the list, so
    // the link from t1_code plays no part.
    const db::Rows codes =
        call("Get_RelationCodes", {{QStringLiteral("@TableList"), QStringLiteral("9102,9103,x")}});
    ASSERT_EQ(codes.size(), 1);
    // Both linking fields come first and then the field they share, which makes
    // 9102003,9102004,9103001.
    EXPECT_EQ(codes[0].text(QStringLiteral("F1")),
              QStringLiteral("%1,%2,%3").arg(T2_kind).arg(T2_kind2).arg(f(kKind, 1)));

    const db::Rows linked =
        call("GetLinkedFields", {{QStringLiteral("@TableID"), kKind},
                                 {QStringLiteral("@Alias"), QStringLiteral("m1.")},
                                 {QStringLiteral("@Seperator"), QStringLiteral(" ")}});
    // The alias is passed with its dot and is put straight before the describing column, title.
    EXPECT_EQ(linked[0].text(QStringLiteral("F")), QStringLiteral("m1.title"));
    // The alias becomes part of the returned SQL text, so one that is more than a plain prefix
    // must be refused.
    EXPECT_THROW(
        call("GetLinkedFields", {{QStringLiteral("@TableID"), kKind},
                                 {QStringLiteral("@Alias"), QStringLiteral("x; DROP TABLE T1 --.")},
                                 {QStringLiteral("@Seperator"), QStringLiteral(" ")}}),
        db::DbError);
}

TEST_P(ReportProceduresTest, FileReportKeepsItsIdWhenSavedAgain)
{
    const int id = standardExample(a());
    server::storeReportSql(a(), id, 0, true);
    // A report saved as a file gets a table id made from a fixed base plus its own id, so the
    // number can be worked out here without reading it back.
    const int table = server::kReportFileTableBase + id;
    // Changes the title in the report's own rows only; the dictionary still has to take it over.
    a().exec(
        QStringLiteral("UPDATE P_RPG_Fields SET Field_Tilte = ? WHERE RPG_ID = ? AND Field_ID = ?"),
        {QStringLiteral("مبلغ كل"), id, T2_amount});
    server::storeReportSql(a(), id, 0, false);
    // Passes the number the file already has, so the same entry must be updated and no new number
    // given.
    call("USP_RPT_CREATE_FileReport", {{QStringLiteral("@RPG_ID"), id},
                                       {QStringLiteral("@SystemId"), 7},
                                       {QStringLiteral("@FileReportNO"), table},
                                       {QStringLiteral("@NewField"), 1}});
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT FileReportNO FROM P_RPG WHERE ID = ?"), {id}).toInt(),
        table);
    // c2 is the second column of the file, and amount is the second field that standardExample()
    // adds, so the new title must appear there.
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT field_title FROM v_al_fields WHERE table_id = ? AND "
                                  "field_name = 'c2'"),
                   {table})
            .toString(),
        QStringLiteral("مبلغ كل"));
    // A view name or report that is not there registers nothing.
    EXPECT_THROW(call("USP_RPT_CREATE_FileReport", {{QStringLiteral("@RPG_ID"), id + 100},
                                                    {QStringLiteral("@SystemId"), 7},
                                                    {QStringLiteral("@FileReportNO"), 0},
                                                    {QStringLiteral("@NewField"), 1}}),
                 db::DbError);
}

TEST_P(ReportProceduresTest, CreateViewIsBlankForADefinitionThatCannotBeBuilt)
{
    const int id = standardExample(a());
    // Puts a subselect into the computed field with id -1, which makes the definition one that
    // cannot be built.
    a().exec(
        QStringLiteral(
            "UPDATE P_RPG_Fields SET CalculateL = '(select 1)' WHERE RPG_ID = ? AND Field_ID = -1"),
        {id});
    const db::Rows r =
        call("USP_RPT_CreateView", {{QStringLiteral("@Rpg_Id"), id},
                                    {QStringLiteral("@SystemId"), 7},
                                    {QStringLiteral("@Region_Id"), QStringLiteral("0")}});
    // The failure is reported as one row with an empty text; no error reaches the caller.
    ASSERT_EQ(r.size(), 1);
    EXPECT_TRUE(r[0].text(QStringLiteral("F1")).isEmpty());
}

TEST_P(ReportProceduresTest, FixTablesIdTakesTheTableOfTheAliasFields)
{
    const int id = standardExample(a());
    // 77777 is a table id that the fixture does not describe. Both places that hold the table of
    // this alias are spoiled, while the report's fields and relation still name fields of T2, from
    // which the right table can be found.
    a().exec(QStringLiteral(
                 "UPDATE P_RPG_AlTables SET Tableid = 77777 WHERE RPG_ID = ? AND AliasName = ?"),
             {id, QStringLiteral("[ب]")});
    a().exec(QStringLiteral(
                 "UPDATE P_RPG_Tables SET Table_id = 77777 WHERE RPG_ID = ? AND Table_id = ?"),
             {id, kT2});
    call("USP_RPT_FixTablesID", {{QStringLiteral("@RPG_ID"), id}});
    EXPECT_EQ(a().scalar(QStringLiteral(
                             "SELECT COUNT(*) FROM P_RPG_Tables WHERE RPG_ID = ? AND Table_id = ?"),
                         {id, kT2})
                  .toInt(),
              1);
    // Building the statement needs tables that fit the fields, so this checks the repair as a
    // whole and not only the row counted above.
    EXPECT_NO_THROW(server::buildReportStatement(a(), id));
}

TEST_P(ReportProceduresTest, FixTablesIdGivesARelationWithoutTablesThoseOfItsFields)
{
    const int id = standardExample(a());
    const db::Rows kept = a().query(
        QStringLiteral("SELECT Table1_id, Table2_id FROM P_Rpg_Relation WHERE RPG_ID = ?"), {id});
    ASSERT_EQ(kept.size(), 1);
    // Without this check, nulls on both sides could make the comparisons at the end pass without
    // proving anything.
    ASSERT_FALSE(kept[0][QStringLiteral("Table1_id")].isNull());
    a().exec(QStringLiteral("UPDATE P_Rpg_Relation SET Table1_id = NULL, Table2_id = NULL WHERE "
                            "RPG_ID = ?"),
             {id});
    // A relation of another report keeps what it has.
    const int other = standardExample(a(), false, 2);
    a().exec(QStringLiteral("UPDATE P_Rpg_Relation SET Table2_id = NULL WHERE RPG_ID = ?"),
             {other});
    call("USP_RPT_FixTablesID", {{QStringLiteral("@RPG_ID"), id}});
    const db::Rows now = a().query(
        QStringLiteral("SELECT Table1_id, Table2_id FROM P_Rpg_Relation WHERE RPG_ID = ?"), {id});
    EXPECT_EQ(now[0].integer(QStringLiteral("Table1_id")),
              kept[0].integer(QStringLiteral("Table1_id")));
    EXPECT_EQ(now[0].integer(QStringLiteral("Table2_id")),
              kept[0].integer(QStringLiteral("Table2_id")));
    // The procedure was given only the first report's id, so the null set in the other report must
    // still be there.
    EXPECT_TRUE(
        a().scalar(QStringLiteral("SELECT Table2_id FROM P_Rpg_Relation WHERE RPG_ID = ?"), {other})
            .isNull());
}

TEST_P(ReportProceduresTest, SeparatorTakesTheRegionAndRefusesATakenOrBadNumber)
{
    // An invalid QVariant leaves @Region_Id out of the call altogether, which is how the tests ask
    // for a separator without a region.
    const auto separator = [&](int number, const QVariant& region) {
        db::ProcArgs args = {{QStringLiteral("@RepName"), QStringLiteral("جدا کننده")},
                             {QStringLiteral("@systemid"), 7},
                             {QStringLiteral("@RepNO"), number}};
        if (region.isValid()) args.push_back({QStringLiteral("@Region_Id"), region});
        call("USP_RPT_Create_Seperator", args);
    };
    separator(40, 12);
    separator(40, 13); // the same number in another region
    // Number 40 is already taken in region 12. The next two calls show that a number must be above
    // zero.
    EXPECT_THROW(separator(40, 12), db::DbError);
    EXPECT_THROW(separator(0, 12), db::DbError);
    EXPECT_THROW(separator(-1, 12), db::DbError);
    // A separator for the whole system clashes with a number used in any region, and 40 is in use
    // in regions 12 and 13.
    EXPECT_THROW(separator(40, QVariant()), db::DbError); // without a region: the whole system
    // 41 is free in every region, so this one is stored, with a null region.
    separator(41, QVariant());
    const db::Rows r = a().query(
        QStringLiteral("SELECT RepNO, Region_Id FROM P_RPG WHERE systemid = 7 ORDER BY RepNO, "
                       "Region_Id"));
    // Only the three accepted calls left a row: 40 in region 12, 40 in region 13 and 41 without a
    // region. Sorting by number first keeps the null region last, however the database orders
    // nulls.
    ASSERT_EQ(r.size(), 3);
    EXPECT_EQ(r[0].integer(QStringLiteral("Region_Id")), 12);
    EXPECT_EQ(r[1].integer(QStringLiteral("Region_Id")), 13);
    EXPECT_TRUE(r[2][QStringLiteral("Region_Id")].isNull());
}
