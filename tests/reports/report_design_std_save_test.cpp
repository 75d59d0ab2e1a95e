/*
 * Builds one standard report design in memory, puts it through the checks and steps of a save, and
 * compares what reaches the database with what was designed. A shared fixture supplies the
 * session, the save state, the example design and the save sequence. Each test alters the design
 * or the state, saves, and then reads the tables, the rebuilt SQL or the reloaded design. The save
 * state carries the report id from one save to the next, so within a test the order of saves
 * decides whether a report is created, overwritten or copied.
 */
#include "../server/report_fixture.h"
#include "core/session.h"
#include "db/db_error.h"
#include "reports/report_design_std_save.h"
#include "server/reports/report_sql_dialect.h"
#include "support/db_fixture.h"
#include "support/demo_session.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

using namespace reports;

namespace
{

QString id(int v)
{
    return QString::number(v);
}

// Starts from a blank row so that cells not named here keep their blank values. The operator goes
// in twice, as the code in op and as the caption in opName, and the two must be given as a
// matching pair.
QStringList conditionRow(const QString& file, const QString& title, int field, const QString& op,
                         const QString& opName, const QString& value, const QString& type)
{
    QStringList r = DesignRows::blankRow();
    r[cOpen] = "-";
    r[cFile] = file;
    r[cTitle] = title;
    r[cOperatorName] = opName;
    r[cValue] = value;
    r[cClose] = "-";
    r[cFieldId] = id(field);
    r[cOperator] = op;
    r[cDataType] = type;
    r[cBox] = "1";
    return r;
}

class StdSaveTest : public rztest::DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        rpt::makeTables(a());
        s.RegionId = 5;
        s.RegionIdText = "5";
        s.UserId = rztest::demo::kClerk;
        // With all regions on, the WHERE text holds nothing but the design's own conditions, which
        // the exact comparison in the worked example relies on. The region clause has its own
        // test, which turns this off.
        st.allRegions = true;
    }

    // The worked example built as a user builds it: two files (the relation comes by itself),
    // four columns, a main condition and one condition group.
    StdDesign example()
    {
        StdDesign d;
        d.number = "41";
        d.title = "نمونه";
        d.comment = "توضيح";
        addDesignFile(d.files, d.aliases, id(rpt::kT1), "الف");
        addDesignFile(d.files, d.aliases, id(rpt::kT2), "ب");
        // T1 names no master in T2: no automatic relation; the relation is picked.
        EXPECT_FALSE(addAutomaticRelation(a(), d.files, d.relations));
        // Row 1 is the first data row; the comparisons skip row 0. The first four cells are
        // captions and the last four are the matching table and field ids.
        d.relations.rows[1] =
            QStringList{"[الف]",          "كد",         "[ب]",         "كد الف", id(rpt::kT1),
                        id(rpt::T1_code), id(rpt::kT2), id(rpt::T2_t1)};
        // The literal gives only eight cells. The padding brings the row to the full width that
        // expectSameCells walks.
        while (d.relations.rows[1].size() < kDesignCells)
            d.relations.rows[1] << QString();
        const auto field = [&d](int row, const QString& file, const QString& title,
                                const QString& type, const QString& fieldId) {
            d.fields.setCell(row, fSerial, id(row));
            d.fields.setCell(row, fFile, file);
            d.fields.setCell(row, fTitle, title);
            d.fields.setCell(row, fType, type);
            d.fields.setCell(row, fFieldId, fieldId);
        };
        field(1, "[الف]", "نام", "A", id(rpt::T1_name));
        d.fields.setCell(1, fSort, id(NextSortNumber(d.fields)));
        d.fields.setCell(1, fSortType, kSortAscending);
        d.fields.setCell(1, fPaging, kPagingMark);
        field(2, "[ب]", "مبلغ", "N", id(rpt::T2_amount));
        // Asking for the function after an empty one yields the first choice for a numeric column,
        // which the worked example finds stored as "sum".
        d.fields.setCell(2, fFunction, nextFunction("N", ""));
        d.fields.setCell(2, fLevel, "+1");
        // A computed column belongs to no file, so it has a fixed file caption and field id -1.
        // Its formula is kept twice: once with the titles the user sees and once with the database
        // column names, and it is the second that appears in the SELECT.
        field(3, kComputedFile, "دو برابر", "N", "-1");
        d.fields.setCell(3, fKind, "1");
        d.fields.setCell(3, fFormula, "[ب].[مبلغ]*2");
        d.fields.setCell(3, fSqlFormula, "[ب].[amount]*2");
        field(4, kGroupFile, "تعداد نوع1", "N", "-2");
        d.fields.setCell(4, fKind, "-2");
        // Group numbers count from 1 while groups and groupCaptions count from 0, so group 1 takes
        // its condition from groups[0] and its caption from groupCaptions[0].
        d.fields.setCell(4, fGroupNo, "1");
        d.fields.setCell(4, fFormula, "1");
        d.fields.setCell(4, fSqlFormula, "1");
        d.groupCaptions[0] = "تعداد نوع1";
        // Filling row 1 in place uses up the blank row the grid starts with. Tests that append
        // further conditions therefore find them from row 2 on.
        d.groups[0].rows[1] = conditionRow("[ب]", "نوع", rpt::T2_kind, "0", "مساوي", "2", "int");
        d.conditions.rows[1] =
            conditionRow("[الف]", "فعال", rpt::T1_active, "0", "مساوي", "1", "int");
        return d;
    }

    // The checks and steps of a save, as the window runs them; the count test's row count.
    qint64 save(StdDesign& d)
    {
        // These steps change the caller's design, not a copy. A test that later compares a
        // reloaded design with d compares it with the tidied cells.
        CompactSortNumbers(d.fields);
        RenumberSerials(d.fields);
        DropEmptyGroupColumns(d.fields, d.groups);
        const DesignCheck c =
            ValidateDefinition(d.permission(), d.files, d.fields, d.conditions, d.relations);
        // EXPECT is used because an ASSERT cannot stand in a function that returns a value. A
        // refused check is recorded as a failure, but the save still goes on.
        EXPECT_TRUE(c.ok) << c.message.toStdString();
        EXPECT_TRUE(ValidateGroupConditions(d.groups).ok);
        ComputeTempTags(d.fields);
        // The result is a row number, with -1 meaning that no row holds a bad date.
        EXPECT_EQ(DatesValid(d.conditions), -1);
        // The number check is skipped only when an existing report is saved under the number it
        // was opened with. With a report id set and 41 opened, saving as 41 skips it and saving as
        // 42 runs it.
        if (st.reportId == 0 || d.number.toInt() != st.openedRepNo) {
            EXPECT_FALSE(reportNumberTaken(a(), s, st, d.number.toInt()));
        }
        // The write also puts the report's id into st.reportId, which the tests read afterwards
        // and the next save starts from.
        const StdSaveResult r = writeStdReport(a(), s, st, d);
        // The count test runs between the write and the finish, with its values passed as
        // parameters, not written into the text.
        const db::Rows count = a().query(r.bound.countTest.text, r.bound.countTest.params);
        EXPECT_TRUE(finishStdReport(a(), s, st, d));
        return count.first().toLongLong();
    }

    server::ReportSqlTexts bracket(int reportId)
    {
        // The statement is built from the stored rows of the report, not from the design in
        // memory, so it shows what was really saved. Inline values put the constants into the
        // text, where they can be compared.
        return server::assembleReportSql(server::buildReportStatement(a(), reportId),
                                         server::BracketReportDialect(),
                                         server::ReportValues::Inline);
    }

    // Every cell the window shows or keeps, the ones the save computes (level tag, column
    // expression) aside.
    static void expectSameCells(const DesignRows& x, const DesignRows& y, const char* what)
    {
        ASSERT_EQ(x.rowCount(), y.rowCount()) << what;
        for (int r = 1; r < x.rowCount(); ++r)
            for (int c = 0; c < kDesignCells; ++c) {
                // Cell numbers mean different things in each grid, so the exemption holds only for
                // the grid passed as "fields". Another label would make the two computed cells
                // count.
                if (std::string(what) == "fields" && (c == fTempTag || c == fExpression)) continue;
                EXPECT_EQ(x.cell(r, c), y.cell(r, c)) << what << " row " << r << " cell " << c;
            }
    }

    foundation::Session s;
    StdSaveState st;
};
RZ_INSTANTIATE_DB_TEST(StdSaveTest);

} // namespace

TEST_P(StdSaveTest, WorkedExampleStoresTheTextsRunsAndReopensTheSameCells)
{
    StdDesign d = example();
    EXPECT_EQ(save(d), 3); // the active people's amounts
    ASSERT_NE(st.reportId, 0);
    const server::ReportSqlTexts t = bracket(st.reportId);
    // The amount column appears without its function: "sum" is stored with the field and does not
    // enter this SELECT.
    const QString select = QStringLiteral(
        " SELECT TOP 10000000000  [الف].name as [نام] , [ب].amount as [مبلغ] , [ب].[amount]*2 as "
        "[دو برابر] ,  CASE WHEN ([ب].kind = '2') THEN 1 END  as [تعداد نوع1]");
    // The join condition opens with 1=1, so the relation can follow with a plain "and".
    const QString from = QStringLiteral(
        " FROM T1 as [الف] INNER JOIN T2 as [ب] ON 1=1  and [الف].code = [ب].t1_code");
    EXPECT_EQ(t.select.text, select);
    EXPECT_EQ(t.from.text, from);
    EXPECT_EQ(t.where.text, QStringLiteral(" WHERE ([الف].active = '1')"));
    EXPECT_EQ(t.orderBy.text, QStringLiteral(" ORDER BY 1 ASC "));

    const db::Rows header = a().query(
        "SELECT RepQuery, IsAdvanced, OwnerID, Region_Id, Permission, ViewRpgName, Comment FROM "
        "P_RPG WHERE ID = ?",
        {st.reportId});
    EXPECT_EQ(header[0].integer("IsAdvanced"), 1);
    EXPECT_EQ(header[0].integer("OwnerID"), 3);
    EXPECT_EQ(header[0].integer("Region_Id"), 5);
    EXPECT_EQ(header[0].integer("Permission"), 7);
    EXPECT_FALSE(header[0].text("ViewRpgName").isEmpty());
    EXPECT_EQ(header[0].text("Comment"), "توضيح");
    // The stored query runs as it stands, without parameters, and must give the same three rows as
    // the count test.
    EXPECT_EQ(a().query(header[0].text("RepQuery")).size(), 3);
    // Ordering by serial makes f[0] design row 1 and f[1] design row 2, the summed amount.
    const db::Rows f = a().query("SELECT fn, Paging, ShowLevel, TempTag, Sort FROM P_RPG_Fields "
                                 "WHERE RPG_ID = ? ORDER BY Select_Serial",
                                 {st.reportId});
    EXPECT_EQ(f[1].text("fn"), "sum");
    EXPECT_EQ(f[1].text("ShowLevel"), "+1");
    EXPECT_EQ(f[1].text("TempTag"), ",1,");
    EXPECT_EQ(f[0].integer("Paging"), 1);
    EXPECT_EQ(f[1].text("Sort").trimmed(), "");

    StdDesign back;
    back.number = d.number;
    back.title = d.title;
    back.comment = d.comment;
    loadStdDesign(a(), st.reportId, back);
    EXPECT_EQ(back.files.alias, d.files.alias);
    EXPECT_EQ(back.files.join, d.files.join);
    EXPECT_EQ(back.files.tableId, d.files.tableId);
    EXPECT_EQ(back.aliases.aliasName, d.aliases.aliasName);
    EXPECT_EQ(back.aliases.listNo, d.aliases.listNo);
    expectSameCells(back.fields, d.fields, "fields");
    expectSameCells(back.conditions, d.conditions, "conditions");
    expectSameCells(back.relations, d.relations, "relations");
    for (int k = 0; k < kConditionGroups; ++k)
        expectSameCells(back.groups[k], d.groups[k], "groups");
    EXPECT_EQ(back.groupCaptions, d.groupCaptions);
    // Equal signatures mean that a report just reopened does not differ from the one saved.
    EXPECT_EQ(DefinitionSignature(back), DefinitionSignature(d));
}

TEST_P(StdSaveTest, DatesShowJalaliAndStoreGregorianInConditionsAndGroups)
{
    StdDesign d = example();
    // The short year is typed on purpose: 79/1/1 must become 1379/01/01 in the design and
    // 2000/03/20 in the table.
    d.conditions.rows << conditionRow("[الف]", "تاريخ تولد", rpt::T1_born, "3", "بزرگتر يا مساوي",
                                      "79/1/1", "datetime");
    d.groups[0].rows << conditionRow("[الف]", "تاريخ تولد", rpt::T1_born, "0", "مساوي",
                                     "1379/01/01", "datetime");
    // The value of this operator is not a date although the column is one, so it must come through
    // the conversion both ways unchanged.
    d.groups[0].rows << conditionRow("[الف]", "تاريخ تولد", rpt::T1_born, "14", "خالي باشد",
                                     "IS NULL", "datetime");
    save(d);
    EXPECT_EQ(d.conditions.cell(2, cValue), "1379/01/01");
    EXPECT_EQ(a().scalar("SELECT Condition FROM P_RPG_Condition WHERE RPG_ID = ? AND Field_ID = ?",
                         {st.reportId, rpt::T1_born})
                  .toString(),
              "2000/03/20");
    StdDesign back;
    loadStdDesign(a(), st.reportId, back);
    EXPECT_EQ(back.conditions.cell(2, cValue), "1379/01/01");
    EXPECT_EQ(back.groups[0].cell(2, cValue), "1379/01/01");
    EXPECT_EQ(back.groups[0].cell(3, cValue), "IS NULL");

    // Saved again unchanged over itself: the same date, the same id.
    st.openedRepNo = 41;
    const int first = st.reportId;
    back.number = "41";
    back.title = "نمونه";
    // The reloaded design holds Jalali dates again, so this save converts them a second time. A
    // date the load had left Gregorian would not come back as 2000/03/20.
    save(back);
    EXPECT_EQ(st.reportId, first);
    EXPECT_EQ(a().scalar("SELECT Condition FROM P_RPG_Condition WHERE RPG_ID = ? AND Field_ID = ?",
                         {st.reportId, rpt::T1_born})
                  .toString(),
              "2000/03/20");
}

TEST_P(StdSaveTest, AFailedSaveLeavesTheOldDefinitionAndInjectedTextsStayValues)
{
    StdDesign d = example();
    d.title = "x'); DELETE FROM P_RPG; --";
    d.conditions.rows[1] =
        conditionRow("[الف]", "نام", rpt::T1_name, "0", "مساوي", "1' OR '1'='1", "string");
    save(d);
    EXPECT_EQ(a().scalar("SELECT RepName FROM P_RPG WHERE ID = ?", {st.reportId}).toString(),
              d.title);
    EXPECT_EQ(a().scalar("SELECT Condition FROM P_RPG_Condition WHERE RPG_ID = ?", {st.reportId})
                  .toString(),
              "1' OR '1'='1");
    const qint64 rows =
        a().scalar("SELECT COUNT(*) FROM P_RPG_Fields WHERE RPG_ID = ?", {st.reportId})
            .toLongLong();

    // A formula outside the grammar makes the build fail inside the transaction.
    st.openedRepNo = 41;
    // The report id and number stay those of the saved report, so this write would replace it.
    StdDesign broken = d;
    broken.fields.setCell(3, fSqlFormula, "[ب].[amount]; DROP TABLE T1");
    // Dropping a column leaves three against the four stored. If part of the failed write
    // remained, the row count below would give it away.
    broken.fields.rows.removeAt(2);
    // The write is called directly because the checks in save() are not what is tested here; the
    // failure has to arise while writing.
    EXPECT_ANY_THROW(writeStdReport(a(), s, st, broken));
    EXPECT_EQ(a().scalar("SELECT COUNT(*) FROM P_RPG_Fields WHERE RPG_ID = ?", {st.reportId})
                  .toLongLong(),
              rows);
    EXPECT_EQ(a().scalar("SELECT COUNT(*) FROM T1").toLongLong(), 3);
}

TEST_P(StdSaveTest, NumbersCopiesAndTheReportFileRegistration)
{
    StdDesign d = example();
    d.reportFile = true;
    save(d);
    const int first = st.reportId;
    // A second save of the new report under the same number is a duplicate.
    st.openedRepNo = 0;
    // The report id is still set, but 0 as the opened number means that 41 is not this window's
    // own number, so the stored report counts against it.
    EXPECT_TRUE(reportNumberTaken(a(), s, st, 41));
    // A failed test of this window: its own report does not count, another report does.
    st.failedTest = true;
    st.failedNumber = 41;
    st.failedReportId = first;
    EXPECT_FALSE(reportNumberTaken(a(), s, st, 41));
    // No exemption applies now, because the failed report's id is no longer that of the report
    // holding number 41.
    st.failedReportId = 999999;
    EXPECT_TRUE(reportNumberTaken(a(), s, st, 41));
    st.failedTest = false;

    // Saved over itself twice: one registration.
    st.openedRepNo = 41;
    save(d);
    save(d);
    EXPECT_EQ(st.reportId, first);
    EXPECT_EQ(a().scalar("SELECT COUNT(*) FROM al_RPT_tables").toLongLong(), 1);

    // A copy under a free number leaves the first as it was.
    d.number = "42";
    d.reportFile = false;
    save(d);
    EXPECT_NE(st.reportId, first);
    EXPECT_EQ(a().scalar("SELECT COUNT(*) FROM P_RPG WHERE RepNO IN (41, 42)").toLongLong(), 2);
    EXPECT_EQ(
        a().scalar("SELECT COUNT(*) FROM P_RPG_Fields WHERE RPG_ID = ?", {first}).toLongLong(), 4);
}

TEST_P(StdSaveTest, RegionClauseFollowsAllRegionsOnly)
{
    StdDesign d = example();
    st.allRegions = false;
    s.UserFullName = "admin";
    save(d);
    EXPECT_TRUE(a().scalar("SELECT WhereCluse FROM P_RPG WHERE ID = ?", {st.reportId})
                    .toString()
                    .contains("region_id"));
}

TEST_P(StdSaveTest, AfterAFailedTestTheNextSaveReplacesOnlyThisWindowsReport)
{
    StdDesign d = example();
    save(d);
    const int first = st.reportId;
    // Another report of the same number elsewhere in the system is not touched.
    const int other = rpt::standardExample(a(), false, 41);
    // The other report moves out of the session's region 5. Its number then does not count as
    // taken, which the assertion before the write depends on.
    a().exec("UPDATE P_RPG SET Region_Id = 6 WHERE ID = ?", {other});
    st.failedTest = true;
    st.failedNumber = 41;
    st.failedReportId = first;
    st.reportId = first;
    st.openedRepNo = 0; // a new report of this window
    ASSERT_FALSE(reportNumberTaken(a(), s, st, 41));
    // No opened number and a failed test on record make this write remove the failed report and
    // store the design under a new id.
    writeStdReport(a(), s, st, d);
    EXPECT_NE(st.reportId, first);
    EXPECT_EQ(a().scalar("SELECT COUNT(*) FROM P_RPG WHERE ID = ?", {first}).toLongLong(), 0);
    EXPECT_EQ(a().scalar("SELECT COUNT(*) FROM P_RPG WHERE ID = ?", {other}).toLongLong(), 1);
    // The column rows of the replaced report must go with its header, or they would stay behind
    // without a report.
    EXPECT_EQ(
        a().scalar("SELECT COUNT(*) FROM P_RPG_Fields WHERE RPG_ID = ?", {first}).toLongLong(), 0);
}
