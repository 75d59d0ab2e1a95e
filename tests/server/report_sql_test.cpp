/*
 * Writes report definitions as rows into the test database, has the server turn them into SQL, and
 * checks both the text and the rows it returns. A test stores files, fields and conditions,
 * buildReportStatement reads them back into a statement, and assembleReportSql renders that for a
 * dialect with values inline or bound. Exact texts are compared in the bracketed dialect, while
 * result rows come from the connection's own dialect. Since the statement is built from stored
 * rows, a change to a definition has to be written before the build. Later tests cover the stored
 * procedures for levels, views and deletion, and the demo reports.
 */
#include "db/db_error.h"
#include "platform/jalali.h"
#include "report_fixture.h"
#include "server/reports/proc_reports.h"
#include "server/reports/report_sql.h"
#include "server/reports/report_sql_dialect.h"

using namespace rztest;
using namespace rpt;
using server::ReportSqlError;
using server::ReportValues;

namespace
{

class ReportSqlTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        makeTables(a());
    }
    // Renders in the bracketed dialect whatever the connection is, with values written into the
    // text, so one expected string holds for every backend. The result is only compared and is not
    // run. Region 0 adds no region term to the WHERE.
    server::ReportSqlTexts bracket(int id, int region = 0)
    {
        return server::assembleReportSql(server::buildReportStatement(a(), id, region),
                                         server::BracketReportDialect(), ReportValues::Inline);
    }
    // Rows of a statement run in the connection's dialect, as text.
    QList<QStringList> run(const server::ReportStatement& s, ReportValues values)
    {
        // Text and parameters are taken from the same assembly, because bound values have to line
        // up with the placeholders of that text.
        const server::ReportSqlTexts t =
            server::assembleReportSql(s, server::reportDialectOf(a()), values);
        const db::Rows rows = a().query(t.query.text, t.query.params);
        QList<QStringList> out;
        for (const QVariantList& r : rows.values) {
            QStringList line;
            // A null gets a marker of its own; toString() would turn it into an empty string, and
            // the two could not be told apart in an expected row.
            for (const QVariant& v : r)
                line << (v.isNull() ? QStringLiteral("<null>") : v.toString());
            out << line;
        }
        return out;
    }
    // Gives the message of a refused definition, or an empty string when it assembles. Building
    // and assembling both stand inside the try, so a refusal from either step is caught. Other
    // exception types pass through and fail the test. The SQL is not run.
    QString errorOf(int id)
    {
        try {
            server::assembleReportSql(server::buildReportStatement(a(), id),
                                      server::reportDialectOf(a()), ReportValues::Bound);
        } catch (const ReportSqlError& e) {
            return e.text();
        }
        return {};
    }
};
RZ_INSTANTIATE_DB_TEST(ReportSqlTest);

// Builds an expected row in the shape that run() returns, so the two can be compared directly.
// Numbers are written as text too, because run() converts each cell.
QStringList textLine(std::initializer_list<const char16_t*> values)
{
    QStringList l;
    for (const char16_t* v : values)
        l << QString::fromUtf16(v);
    return l;
}

} // namespace

// The comparison is exact down to spaces and letter case. The parts are checked before the whole
// query, so a failure shows which part went wrong.
TEST_P(ReportSqlTest, StandardWorkedExampleInTheBracketedForm)
{
    const server::ReportSqlTexts t = bracket(standardExample(a()));
    const QString select = QStringLiteral(
        " SELECT TOP 10000000000  [الف].name as [نام] , [ب].amount as [مبلغ] , [ب].[amount]*2 as "
        "[دو برابر] ,  CASE WHEN ([ب].kind = '2') THEN 1 END  as [تعداد نوع1]");
    const QString from = QStringLiteral(
        " FROM T1 as [الف] INNER JOIN T2 as [ب] ON 1=1  and [الف].code = [ب].t1_code");
    const QString where = QStringLiteral(" WHERE ([الف].active = '1')");
    EXPECT_EQ(t.select.text, select);
    EXPECT_EQ(t.from.text, from);
    EXPECT_EQ(t.where.text, where);
    // The Group By text is filled even though this report is not distinct; the full query below is
    // select, from, where and order without it.
    EXPECT_EQ(t.groupBy.text,
              QStringLiteral("  Group By [الف].name,[ب].amount,[ب].[amount]*2, CASE WHEN ([ب].kind "
                             "= '2') THEN 1 END "));
    EXPECT_EQ(t.orderBy.text, QStringLiteral(" ORDER BY 1 ASC "));
    EXPECT_EQ(t.query.text, select + from + where + QStringLiteral(" ORDER BY 1 ASC "));
    // The count wraps the select without its ORDER BY. The parts start with a space and are joined
    // with another, hence the double spaces in the result.
    EXPECT_EQ(t.countTest.text, QStringLiteral(" Select Count(*) from ( ") + select + u' ' + from +
                                    u' ' + where + QStringLiteral(" \n ) A"));
}

TEST_P(ReportSqlTest, AdvancedWorkedExampleInTheBracketedForm)
{
    const server::ReportSqlTexts t = bracket(advancedExample(a()));
    const QString select = QStringLiteral(
        " SELECT TOP 100 PERCENT  [Person].name as [Name] , [Unit].title as [Unit name] , "
        "[Person].[hours1]+[Person].[hours2] as [Hours]");
    const QString from = QStringLiteral(
        " FROM person as [Person] INNER JOIN unit as [Unit] ON 1=1  and [Person].unitref = "
        "[Unit].id");
    const QString where = QStringLiteral(" Where ([Person].sex IS NULL AND [Person].name IS NOT "
                                         "NULL) OR ([Unit].title IS NOT NULL)");
    const QString group = QStringLiteral(
        "  Group By [Person].name,[Unit].title,[Person].[hours1]+[Person].[hours2] ");
    EXPECT_EQ(t.select.text, select);
    EXPECT_EQ(t.from.text, from);
    EXPECT_EQ(t.where.text, where);
    EXPECT_EQ(t.groupBy.text, group);
    EXPECT_EQ(t.orderBy.text, QStringLiteral(" ORDER BY 2 ASC "));
    // Here the group text is part of the query, between WHERE and ORDER BY, unlike in the standard
    // example. The count text below carries neither group nor order.
    EXPECT_EQ(t.query.text, select + from + where + group + QStringLiteral(" ORDER BY 2 ASC "));
    EXPECT_EQ(t.countTest.text, QStringLiteral(" Select Count(*) from ( ") + select + u' ' + from +
                                    u' ' + where + QStringLiteral("  ) A"));
}

// Cond decides how conditions are joined inside a bracket and between brackets. The advanced
// example gives (A AND B) OR (C); with Cond = 1 the same rows give (A OR B) AND (C). The update
// comes before bracket(), which reads the header again.
TEST_P(ReportSqlTest, GroupModeOneSwapsTheConnectors)
{
    const int id = advancedExample(a());
    a().exec(QStringLiteral("UPDATE P_RPG SET Cond = 1 WHERE ID = ?"), {id});
    EXPECT_EQ(bracket(id).where.text,
              QStringLiteral(" Where ([Person].sex IS NULL OR [Person].name IS NOT NULL) AND "
                             "([Unit].title IS NOT NULL)"));
}

// Main conditions a, b, c, d on T1 with the brackets and operator groups of each case.
TEST_P(ReportSqlTest, ConditionBlocksFollowTheBracketsAndOperatorGroups)
{
    // One condition row: the operand id, the bracket texts before and after it, and the value. A
    // "-" stands for no bracket on that side.
    struct Row {
        const char* operand;
        const char16_t* open;
        const char16_t* close;
        const char* value;
    };
    struct Case {
        QList<Row> rows;
        const char16_t* expected;
    };
    const QString a_ = QStringLiteral("[الف].code = '1'");
    // Operands 0 and 2 give = and > and join with AND. Operands 7, 8 and 9 give =, <> and >, join
    // to the condition before them with OR, and the run gets brackets of its own. In the last case
    // 0, 8, 9, 2 become ((= '1' OR <> '2' OR > '3') AND > '4'). The word before the first opening
    // bracket is dropped, as nothing precedes it. With no brackets stored, one pair encloses the
    // whole list.
    const Case cases[] = {
        {{{"0", u"و(", u"-", "1"}, {"0", u"-", u")", "2"}, {"0", u"يا(", u")", "3"}},
         u" Where ([الف].code = '1' AND [الف].code = '2')OR([الف].code = '3')"},
        {{{"0", u"و(", u"-", "1"}, {"7", u"-", u")", "2"}, {"0", u"يا(", u")", "3"}},
         u" Where (([الف].code = '1' OR [الف].code = '2') )OR([الف].code = '3')"},
        {{{"0", u"-", u"-", "1"}, {"0", u"-", u"-", "2"}},
         u" WHERE ([الف].code = '1' AND [الف].code = '2')"},
        {{{"0", u"-", u"-", "1"},
          {"8", u"-", u"-", "2"},
          {"9", u"-", u"-", "3"},
          {"2", u"-", u"-", "4"}},
         u" WHERE (([الف].code = '1' OR [الف].code <> '2' OR [الف].code > '3') AND [الف].code > "
         u"'4')"},
    };
    // The reports of all cases stay in the same database until the test ends, so each takes a
    // number of its own.
    int number = 10;
    for (const Case& c : cases) {
        server::ReportRows r(a(), {number++, QStringLiteral("شرط"), 7, 0, true});
        r.addFile(kT1, QStringLiteral("اصلي"), QStringLiteral("[الف]"));
        r.addField(field(T1_name, u"[الف]", u"نام"));
        for (const Row& row : c.rows) {
            Condition cond =
                condition(T1_code, u"[الف]", row.operand, QString::fromLatin1(row.value));
            cond.open = QString::fromUtf16(row.open);
            cond.close = QString::fromUtf16(row.close);
            r.addCondition(cond);
        }
        EXPECT_EQ(bracket(r.id()).where.text, QString::fromUtf16(c.expected));
    }
}

// No relation is stored between the two files, so the FROM joins them on 1=1 alone. The condition
// code = t1_code does the real joining; without it each person would be paired with the T2 rows of
// everybody.
TEST_P(ReportSqlTest, SecondFieldInListAndNullConditions)
{
    server::ReportRows r(a(), {20, QStringLiteral("شرط"), 7, 0, true});
    r.addFile(kT1, QStringLiteral("اصلي"), QStringLiteral("[الف]"));
    r.addFile(kT2, QStringLiteral("AND"), QStringLiteral("[ب]"));
    r.addField(field(T1_name, u"[الف]", u"نام"));
    // Operand 28 compares two columns: the right side comes from table2 and field2Id, and the
    // value text passed here does not reach the SQL.
    Condition second = condition(T1_code, u"[الف]", "28", QStringLiteral(" = ستون "));
    second.table2 = QStringLiteral("[ب]");
    second.field2Id = T2_t1;
    r.addCondition(second);
    // For IN, field2Id points at a column of another table, and the list becomes a subselect over
    // it: IN(select id from RT_KIND).
    Condition in = condition(T2_kind, u"[ب]", "18", QStringLiteral("IN"));
    in.field2Id = f(kKind, 1);
    r.addCondition(in);
    r.addCondition(condition(T1_born, u"[الف]", "15", QStringLiteral("IS NOT NULL")));
    EXPECT_EQ(bracket(r.id()).where.text,
              QStringLiteral(" WHERE ([الف].code = [ب].t1_code AND [ب].kind IN(select id from "
                             "RT_KIND) AND [الف].born IS NOT NULL)"));
    // Both backends run it: Ali (two rows of kind 1 and 2), Reza.
    const QList<QStringList> rows =
        run(server::buildReportStatement(a(), r.id()), ReportValues::Bound);
    EXPECT_EQ(rows.size(), 3);
}

TEST_P(ReportSqlTest, StandardExampleRunsOnTheBackend)
{
    const server::ReportStatement s = server::buildReportStatement(a(), standardExample(a()));
    // The third column is the amount doubled, 70 giving 140. The fourth is 1 for kind 2 and null
    // otherwise, because the CASE has no ELSE; that is why the row with amount 50 ends in a null.
    const QList<QStringList> expected = {
        textLine({u"رضا", u"70", u"140", u"1"}),
        textLine({u"علي", u"100", u"200", u"1"}),
        textLine({u"علي", u"50", u"100", u"<null>"}),
    };
    QList<QStringList> bound = run(s, ReportValues::Bound);
    // Rows of one name come in no fixed order.
    std::sort(bound.begin(), bound.end());
    QList<QStringList> sortedExpected = expected;
    std::sort(sortedExpected.begin(), sortedExpected.end());
    EXPECT_EQ(bound, sortedExpected);
    EXPECT_EQ(bound.first(), sortedExpected.first());
    // Inline values must select the same rows as bound ones, so a quoting or type difference
    // between the two forms shows here.
    QList<QStringList> inlined = run(s, ReportValues::Inline);
    std::sort(inlined.begin(), inlined.end());
    EXPECT_EQ(inlined, bound);
    // The order needs a fresh, unsorted run. In the list sorted above, this name comes first
    // whether or not the query has an ORDER BY.
    const QList<QStringList> first = run(s, ReportValues::Bound);
    EXPECT_EQ(first.first().first(), QStringLiteral("رضا")) << "ORDER BY 1 ASC";
}

TEST_P(ReportSqlTest, DistinctGivesTheGroupByAndNoSortNoOrderBy)
{
    const int id = standardExample(a(), true);
    // A blank Sort takes the column out of the ordering, which leaves the report with no ORDER BY
    // at all. Both this and the insert come before the build, so the statement and its rows
    // reflect them.
    a().exec(QStringLiteral("UPDATE P_RPG_Fields SET Sort = ' ' WHERE RPG_ID = ?"), {id});
    // Repeats an existing row in every selected column: the same person, amount 70, kind 2. The
    // join now gives four rows, two of them equal, and grouping brings them back to three.
    a().exec(QStringLiteral("INSERT INTO T2 (t1_code, amount, kind, kind2) VALUES (2, 70, 2, 2)"));
    const server::ReportStatement s = server::buildReportStatement(a(), id);
    const server::ReportSqlTexts t =
        server::assembleReportSql(s, server::reportDialectOf(a()), ReportValues::Bound);
    EXPECT_TRUE(t.orderBy.text.isEmpty());
    EXPECT_FALSE(t.query.text.contains(QStringLiteral("ORDER BY")));
    // The connection's dialect groups by column position, one number for each of the four columns,
    // where the bracketed dialect repeats the expressions.
    EXPECT_TRUE(t.query.text.contains(QStringLiteral(" Group By 1,2,3,4")));
    EXPECT_EQ(run(s, ReportValues::Bound).size(), 3) << "the repeated row is grouped away";
}

// Two columns of T2 take their titles from the same table, so it is joined twice and the second
// join needs an alias of its own, RT_KIND_1. Captions must be unique as well: the second نوع
// becomes نوع_1. The joins are outer ones, so a T2 row without a matching code stays in the
// report, with a null title.
TEST_P(ReportSqlTest, TwoCodedColumnsOfOneMaster)
{
    server::ReportRows r(a(), {30, QStringLiteral("كدها"), 7, 0, true});
    r.addFile(kT2, QStringLiteral("اصلي"), QStringLiteral("[ب]"));
    Field amount = field(T2_amount, u"[ب]", u"نوع", "N");
    // Sort holds the place in the ordering and sort type 2 means descending, so the row with
    // amount 100 is expected first.
    amount.sort = QStringLiteral("1");
    amount.sortType = QStringLiteral("2");
    r.addField(amount);
    // The format letter decides what a coded column shows: d gives the title alone, H gives the
    // code, a space and the title, as in "1 نقدي".
    r.addField(field(T2_kind, u"[ب]", u"نوع", "d"));
    r.addField(field(T2_kind2, u"[ب]", u"نوع دوم", "H"));
    const server::ReportSqlTexts t = bracket(r.id());
    EXPECT_EQ(t.select.text,
              QStringLiteral(" SELECT TOP 10000000000  [ب].amount as [نوع] , [RT_KIND].title as "
                             "[نوع_1] , Cast( [ب].kind2 as varchar(100)) +' '+[RT_KIND_1].title as "
                             "[نوع دوم]"));
    EXPECT_EQ(t.from.text,
              QStringLiteral(" FROM T2 as [ب]  LEFT OUTER JOIN RT_KIND as [RT_KIND] ON [ب].kind = "
                             "[RT_KIND].id LEFT OUTER JOIN RT_KIND as [RT_KIND_1] ON [ب].kind2 = "
                             "[RT_KIND_1].id"));
    const QList<QStringList> rows =
        run(server::buildReportStatement(a(), r.id()), ReportValues::Bound);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0], textLine({u"100", u"اعتباري", u"1 نقدي"}));
}

// The report title, file alias, caption and condition value each hold quotes, a closing bracket or
// statement text. They have to arrive as plain names and values, so the statement must still parse
// and run as one select.
TEST_P(ReportSqlTest, QuotesBracketsAndStatementsInTitlesAndValuesStayData)
{
    server::ReportRows r(a(), {40, QStringLiteral("x'; DROP TABLE T1; --"), 7, 0, true});
    r.addFile(kT1, QStringLiteral("اصلي"), QStringLiteral("[a'] ; DROP TABLE T1 --]"));
    r.addField(field(T1_name, u"[a'] ; DROP TABLE T1 --]", u"na]me'; DROP TABLE T1; --"));
    // No name in T1 equals this value, and operand 1 lets all three rows through. A count of 3
    // therefore shows that the condition was applied as written.
    r.addCondition(condition(T1_name, u"[a'] ; DROP TABLE T1 --]", "1",
                             QStringLiteral("x'); DROP TABLE T1; --")));
    const server::ReportStatement s = server::buildReportStatement(a(), r.id());
    // The two modes carry the value differently: bound keeps it out of the text, inline has to
    // quote it inside the text. Both are run.
    for (ReportValues v : {ReportValues::Bound, ReportValues::Inline}) {
        const QList<QStringList> rows = run(s, v);
        EXPECT_EQ(rows.size(), 3);
    }
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM T1")).toInt(), 3);
    // The statement keeps the caption as it was entered; quoting belongs to the assembly, so
    // headings taken from the columns show the original text.
    EXPECT_EQ(s.columns.first().caption, QStringLiteral("na]me'; DROP TABLE T1; --"));
}

TEST_P(ReportSqlTest, FormulasOutsideTheirGrammarAreRefused)
{
    struct Case {
        const char16_t* formula;
        bool ok;
    };
    // Accepted are columns of the report's own files, numbers, arithmetic, brackets and ISNULL.
    // Refused are a subselect, a second statement, an unknown column, an alias that is no file of
    // the report, a string literal and an operator without its right side. The last case has as
    // many closing as opening brackets but closes first, so counting brackets is not enough to
    // refuse it.
    const Case cases[] = {
        {u"[الف].[code]*2", true},
        {u"ISNULL([الف].[code],0) + 1.5 / (2 - [الف].[active])", true},
        {u"(select 1)", false},
        {u"[الف].[code]; DROP TABLE T1", false},
        {u"[الف].[missing]", false},
        {u"[ج].[code]", false},
        {u"'1'", false},
        {u"[الف].[code] * ", false},
        {u"[الف].[code]) (", false},
    };
    int number = 50;
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.formula).toStdString());
        server::ReportRows r(a(), {number++, QStringLiteral("فرمول"), 7, 0, true});
        r.addFile(kT1, QStringLiteral("اصلي"), QStringLiteral("[الف]"));
        // Field id -1 with an empty alias marks a column that comes from its formula and not from
        // a stored field.
        Field computed = field(-1, u"", u"حاصل", "N");
        computed.formula = QString::fromUtf16(c.formula);
        r.addField(computed);
        const QString error = errorOf(r.id());
        EXPECT_EQ(error.isEmpty(), c.ok) << error.toStdString();
        if (c.ok) {
            // Passing the grammar is not enough: an accepted formula must also run on the backend
            // and give one row for each row of T1.
            EXPECT_EQ(run(server::buildReportStatement(a(), r.id()), ReportValues::Bound).size(),
                      3);
        } else {
            // The message has to name the column's row, so the user can find which formula was
            // refused.
            EXPECT_TRUE(error.contains(QStringLiteral("ستون رديف 1")));
        }
    }
}

TEST_P(ReportSqlTest, BadDefinitionsNameTheRow)
{
    struct Case {
        const char* operand;
        int field;
        const char* value;
        const char16_t* message;
    };
    // The value is checked against the type of its field: x1 is no number for a numeric code, and
    // month 13 makes no date. In the third case the field id itself is unknown, which is reported
    // in place of any complaint about the value.
    const Case cases[] = {
        {"0", T1_code, "x1", u"شرط رديف 1: مقدار «x1» عدد نيست"},
        {"0", T1_born, "1399/13/01", u"شرط رديف 1: تاريخ «1399/13/01» صحيح نمي باشد"},
        {"0", 42, "1", u"شرط رديف 1: فيلد شماره 42 در فهرست فيلدها نيست"},
    };
    int number = 70;
    for (const Case& c : cases) {
        server::ReportRows r(a(), {number++, QStringLiteral("خطا"), 7, 0, true});
        r.addFile(kT1, QStringLiteral("اصلي"), QStringLiteral("[الف]"));
        r.addField(field(T1_name, u"[الف]", u"نام"));
        r.addCondition(condition(c.field, u"[الف]", c.operand, QString::fromLatin1(c.value)));
        EXPECT_EQ(errorOf(r.id()), QString::fromUtf16(c.message));
    }
    // A dropped table: named, and the stored report stays.
    const int id = standardExample(a(), false, 80);
    // Only the catalogue entries of the table are removed; T2 itself stays. The error therefore
    // comes from looking up the id, before any SQL reaches the backend.
    a().exec(QStringLiteral("DELETE FROM al_fields WHERE table_id = ?"), {kT2});
    a().exec(QStringLiteral("DELETE FROM al_tables WHERE id = ?"), {kT2});
    EXPECT_EQ(errorOf(id), QStringLiteral("جدول شماره 9102 (پرونده [ب]) در فهرست جداول نيست"));
    // A failed assembly must not touch the definition: the four column rows are still stored.
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM P_RPG_Fields WHERE RPG_ID = ?"), {id})
                  .toInt(),
              4);
    // A long title is refused where it is written, on either backend.
    server::ReportRows longTitle(a(), {81, QStringLiteral("بلند"), 7, 0, true});
    longTitle.addFile(kT1, QStringLiteral("اصلي"), QStringLiteral("[الف]"));
    longTitle.addField(field(T1_name, u"[الف]", u"نام"));
    // SQLite does not enforce a declared text length by itself, so there the refusal has to come
    // from more than the column type. The kind of exception is left open, as it may differ between
    // backends.
    EXPECT_ANY_THROW(
        a().exec(QStringLiteral("UPDATE P_RPG_Fields SET Field_Tilte = ? WHERE RPG_ID = ?"),
                 {QString(201, QChar(u'ن')), longTitle.id()}));
}

TEST_P(ReportSqlTest, DateConditionsAreBoundAsDatesAndShownAsJalali)
{
    server::ReportRows r(a(), {90, QStringLiteral("تاريخ"), 7, 0, true});
    r.addFile(kT1, QStringLiteral("اصلي"), QStringLiteral("[الف]"));
    r.addField(field(T1_name, u"[الف]", u"نام"));
    r.addField(field(T1_born, u"[الف]", u"تولد", "dte"));
    // The condition value is a Gregorian date while the column is printed as Jalali through its
    // dte format. 1380/01/01 is 21 March 2001, so that person passes a limit of 2001/01/01.
    r.addCondition(condition(T1_born, u"[الف]", "3", QStringLiteral("2001/01/01")));
    const server::ReportStatement s = server::buildReportStatement(a(), r.id());
    for (ReportValues v : {ReportValues::Bound, ReportValues::Inline}) {
        const QList<QStringList> rows = run(s, v);
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0], textLine({u"رضا", u"1380/01/01"}));
    }
}

TEST_P(ReportSqlTest, RegionTermOnEveryFileWithARegionColumn)
{
    const int id = standardExample(a());
    const server::ReportStatement s = server::buildReportStatement(a(), id, 5);
    // Of the two files only T1 has a region column, so there is a single term.
    ASSERT_EQ(s.regionTerms.size(), 1);
    const QList<QStringList> rows = run(s, ReportValues::Bound);
    // The term filters persons, not amounts: of the three standard rows, the two that belong to
    // one person remain.
    EXPECT_EQ(rows.size(), 2);
    const db::Rows where =
        a().call(QStringLiteral("USP_RPT_GetWhereRegion"),
                 {{QStringLiteral("@RPG_ID"), id}, {QStringLiteral("@Region_ID"), 5}})
            .rows();
    // The stored procedure gives the same filter as text, written with the table name and not with
    // the report's alias.
    EXPECT_EQ(where[0].text(QStringLiteral("WhereRegion")), QStringLiteral("t1.region_id = 5"));
}

// Compares the database function persian_date with the program's own calendar for each day from
// the start of 1300 to the end of 1500, so that SQL and program code cannot show different dates.
TEST_P(ReportSqlTest, PersianDateAgreesWithTheCalendarOnEveryDay)
{
    const QDate first = EncodeJalaliDate(1300, 1, 1);
    // The twelfth month has 30 days in a leap year and 29 otherwise; a fixed 29 could leave out
    // the final day.
    const QDate last = EncodeJalaliDate(1500, 12, IsJalaliLeapYear(1500) ? 30 : 29);
    ASSERT_TRUE(first.isValid());
    ASSERT_TRUE(last.isValid());
    // Both queries give the days in order and one day beyond the range. generate_series includes
    // its end, hence last plus one day. The recursion adds n + 1 while n is at most the distance
    // N, so it ends at N + 1.
    const db::Rows rows =
        a().dialect().isPostgres()
            ? a().query(QStringLiteral("SELECT persian_date(d) FROM generate_series(CAST(? AS "
                                       "TIMESTAMP), CAST(? AS TIMESTAMP), INTERVAL '1 day') d "
                                       "ORDER BY d"),
                        {first, last.addDays(1)})
            : a().query(QStringLiteral(
                            "WITH RECURSIVE d(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM d WHERE "
                            "n <= ?) SELECT persian_date(date(?, '+' || n || ' days')) FROM d "
                            "ORDER BY n"),
                        {first.daysTo(last), first.toString(Qt::ISODate)});
    // A distance of N days means N + 1 days with both ends counted, plus the extra day. The loop
    // below stops before that extra row, which is checked on its own at the end.
    ASSERT_EQ(rows.size(), first.daysTo(last) + 2);
    int mismatches = 0;
    for (int i = 0; i + 1 < rows.size(); ++i) {
        const QString expected = DateTimeToJalali(first.addDays(i));
        // The counter rises only on a difference, and only the first four are printed, so a
        // systematic error does not flood the output.
        if (rows.value(i, 0).toString() != expected && ++mismatches < 5)
            ADD_FAILURE() << first.addDays(i).toString(Qt::ISODate).toStdString() << " "
                          << rows.value(i, 0).toString().toStdString() << " "
                          << expected.toStdString();
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_TRUE(rows.value(rows.size() - 1, 0).isNull()) << "the day after 1500 has no text";
}

TEST_P(ReportSqlTest, TwoLevelReportRunsWithTheChosenValues)
{
    // Adds a row without kind2, which gives the second level a null group, and raises this
    // person's total to 100 + 50 + 5 = 155.
    a().exec(
        QStringLiteral("INSERT INTO T2 (t1_code, amount, kind, kind2) VALUES (1, 5, 1, NULL)"));
    server::ReportRows r(a(), {100, QStringLiteral("سطوح"), 7, 0, true, false, 0, 2});
    r.addFile(kT1, QStringLiteral("اصلي"), QStringLiteral("[الف]"));
    r.addFile(kT2, QStringLiteral("AND"), QStringLiteral("[ب]"));
    r.addRelation(QStringLiteral("[الف]"), T1_code, QStringLiteral("[ب]"), T2_t1);
    Field name = field(T1_name, u"[الف]", u"نام");
    // Paging fields make the levels in their order: the name is level 1 and the second kind is
    // level 2. The amount is summed within them, with tempTag listing both levels.
    name.paging = true;
    r.addField(name);
    Field kind = field(T2_kind2, u"[ب]", u"نوع دوم", "N");
    kind.paging = true;
    r.addField(kind);
    Field amount = field(T2_amount, u"[ب]", u"مبلغ", "N");
    amount.function = QStringLiteral("sum");
    amount.tempTag = QStringLiteral(",1,2,");
    r.addField(amount);
    // A known text is put in first, so the check further down can tell that the procedure really
    // replaced it.
    a().exec(QStringLiteral("UPDATE P_RPG SET LastLevelSelect = 'Imported' WHERE ID = ?"),
             {r.id()});

    a().call(QStringLiteral("USP_RPT_CreateFieldListForReport"),
             {{QStringLiteral("@Rpg_Id"), r.id()}, {QStringLiteral("@SystemId"), 7}});
    const db::Rows header = a().query(
        QStringLiteral(
            "SELECT Levels, LastLevelSelect, LastLevelParam, FuncCount FROM P_RPG WHERE ID = ?"),
        {r.id()});
    EXPECT_EQ(header[0].integer(QStringLiteral("Levels")), 2);
    EXPECT_EQ(header[0].integer(QStringLiteral("FuncCount")), 1);
    EXPECT_EQ(header[0].text(QStringLiteral("LastLevelParam")),
              QStringLiteral("@LEVEL1@,@LEVEL2@"));
    const QString last = header[0].text(QStringLiteral("LastLevelSelect"));
    EXPECT_NE(last, QStringLiteral("Imported"));
    const db::Rows levels = a().query(
        QStringLiteral("SELECT LevelNO, L_Param, TitleFormula, FinalSelect, Select_This_Level FROM "
                       "P_RPG_Fields WHERE RPG_ID = ? AND Paging = 1 ORDER BY LevelNO"),
        {r.id()});
    ASSERT_EQ(levels.size(), 2);
    EXPECT_EQ(levels[1].text(QStringLiteral("TitleFormula")), QStringLiteral("نوع دوم"));
    // Columns are addressed by their position from zero, so the amount, the third one, is c2.
    EXPECT_EQ(levels[0].text(QStringLiteral("Select_This_Level")), QStringLiteral("SUM(c2) AS c2"));

    // The stored texts run once the viewer has put the chosen values in.
    EXPECT_EQ(a().query(levels[0].text(QStringLiteral("FinalSelect"))).size(), 3);
    // The stored text holds @LEVEL1@ as a placeholder, and the chosen value goes in as a quoted
    // literal. This person has kinds 1, 2 and null, which makes three groups.
    const QString level2 = levels[1]
                               .text(QStringLiteral("FinalSelect"))
                               .replace(QStringLiteral("@LEVEL1@"), QStringLiteral("'علي'"));
    const db::Rows second = a().query(level2);
    ASSERT_EQ(second.size(), 3);
    // Replacing changes a string in place, so the constant text is copied first. The order
    // matters: @LEVEL2@ must already be NULL when "= NULL" is turned into IS NULL, since a
    // comparison with = NULL matches no row.
    QString detail = QString(last)
                         .replace(QStringLiteral("@LEVEL1@"), QStringLiteral("'علي'"))
                         .replace(QStringLiteral("@LEVEL2@"), QStringLiteral("NULL"))
                         .replace(QStringLiteral("= NULL"), QStringLiteral(" IS NULL "));
    EXPECT_EQ(a().query(detail).size(), 1);

    // Runs build the levels again with the values bound.
    const server::ReportStatement s = server::buildReportStatement(a(), r.id());
    // A level takes the values chosen on the levels above it: none for level 1, the name for level
    // 2, and both for level 3, which is the detail after the last level.
    const QList<QStringList> first = run(server::buildLevelStatement(s, 1), ReportValues::Bound);
    EXPECT_EQ(first, (QList<QStringList>{textLine({u"حسن", u"10"}), textLine({u"رضا", u"70"}),
                                         textLine({u"علي", u"155"})}));
    const QList<QStringList> kinds =
        run(server::buildLevelStatement(s, 2, {QStringLiteral("علي")}), ReportValues::Bound);
    ASSERT_EQ(kinds.size(), 3);
    // An empty QVariant asks for the null group and has to find the row with amount 5, as IS NULL
    // does in the stored text.
    const QList<QStringList> rows =
        run(server::buildLevelStatement(s, 3, {QStringLiteral("علي"), QVariant()}),
            ReportValues::Bound);
    EXPECT_EQ(rows, (QList<QStringList>{textLine({u"علي", u"<null>", u"5"})}));
    const QList<QStringList> both =
        run(server::buildLevelStatement(s, 3, {QStringLiteral("علي"), qlonglong(2)}),
            ReportValues::Bound);
    EXPECT_EQ(both, (QList<QStringList>{textLine({u"علي", u"2", u"50"})}));
}

TEST_P(ReportSqlTest, AReportFileIsATableOfBothViewsAndRuns)
{
    const int id = standardExample(a());
    // Storing the report as a file makes its result usable as a table by other reports. Its table
    // id is a fixed base plus the report id, so the two can be derived from each other.
    server::storeReportSql(a(), id, 0, true);
    const int table = server::kReportFileTableBase + id;
    const db::Rows listed = a().query(
        QStringLiteral("SELECT table_name, IsReport FROM VW_al_tables_Forms WHERE id = ?"),
        {table});
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].text(QStringLiteral("table_name")), server::reportViewName(7, id));
    EXPECT_EQ(listed[0].integer(QStringLiteral("IsReport")), 1);
    const db::Rows fields = a().query(
        QStringLiteral("SELECT id, field_name, field_title FROM v_al_fields WHERE table_id = ? "
                       "ORDER BY id"),
        {table});
    ASSERT_EQ(fields.size(), 4);
    EXPECT_EQ(fields[1].text(QStringLiteral("field_title")), QStringLiteral("مبلغ"));

    // A second report uses the first one's view as its main file, taking the field ids from the
    // catalogue view. The amount is added first and sorted descending, so the rows must come as
    // 100, 70, 50 with the name second.
    server::ReportRows reader(a(), {101, QStringLiteral("خواننده"), 7, 0, true});
    reader.addFile(table, QStringLiteral("اصلي"), QStringLiteral("[فايل]"));
    Field amount = field(int(fields[1].integer(QStringLiteral("id"))), u"[فايل]", u"مبلغ", "N");
    amount.sort = QStringLiteral("1");
    amount.sortType = QStringLiteral("2");
    reader.addField(amount);
    reader.addField(field(int(fields[0].integer(QStringLiteral("id"))), u"[فايل]", u"نام"));
    const QList<QStringList> rows =
        run(server::buildReportStatement(a(), reader.id()), ReportValues::Bound);
    EXPECT_EQ(rows, (QList<QStringList>{textLine({u"100", u"علي"}), textLine({u"70", u"رضا"}),
                                        textLine({u"50", u"علي"})}));
    // Deleting by id removes the header, the file rows and the view.
    a().call(QStringLiteral("USP_RPT_DeleteReport"),
             {{QStringLiteral("@REP_NO"), 1},
              {QStringLiteral("@SystemID"), 7},
              {QStringLiteral("@Region_Id"), QStringLiteral("0")},
              {QStringLiteral("@RPG_ID"), id}});
    EXPECT_TRUE(a().query(QStringLiteral("SELECT 1 FROM VW_al_tables_Forms WHERE id = ?"), {table})
                    .isEmpty());
    EXPECT_TRUE(a().query(QStringLiteral("SELECT 1 FROM P_RPG WHERE ID = ?"), {id}).isEmpty());
    // The reading report is a separate definition, and its header must survive although the file
    // it reads is gone.
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM P_RPG WHERE ID = ?"), {reader.id()})
                  .toInt(),
              1);
}

TEST_P(ReportSqlTest, DropViewTakesOnlyTheNamedReportsView)
{
    const int id = standardExample(a());
    server::storeReportSql(a(), id);
    const QString view = server::reportViewName(7, id);
    // Calls that must leave the view alone: the name of a table, a name with a statement behind
    // it, and the right view with another report's id. They are ignored without an error, as an
    // exception here would end the test.
    for (const QVariantList& call : QList<QVariantList>{
             {QStringLiteral("P_RPG"), id},
             {QStringLiteral("VW_RPG_7_1; DROP TABLE T1"), id},
             {view, id + 1},
         })
        a().call(QStringLiteral("USP_RPT_DropView"),
                 {{QStringLiteral("@ViewName"), call[0]}, {QStringLiteral("@RPG_ID"), call[1]}});
    // The size is the number of result rows, which is 1 for any count. What is checked is that the
    // query runs, because selecting from a dropped view throws.
    EXPECT_EQ(a().query(QStringLiteral("SELECT COUNT(*) FROM ") + view).size(), 1);
    a().call(QStringLiteral("USP_RPT_DropView"),
             {{QStringLiteral("@ViewName"), view}, {QStringLiteral("@RPG_ID"), id}});
    EXPECT_THROW(a().query(QStringLiteral("SELECT COUNT(*) FROM ") + view), db::DbError);
}

namespace
{
class ReportDemoTest : public DemoDbTest
{
};
RZ_INSTANTIATE_DB_TEST(ReportDemoTest);
} // namespace

// Each demo report is built as a whole statement, including the one with two levels, and has to
// return at least one row.
TEST_P(ReportDemoTest, DemoReportsOfEachKindRun)
{
    const db::Rows reports = a().query(QStringLiteral(
        "SELECT ID, RepNO, ViewRpgName, Levels, IsReportFile FROM P_RPG ORDER BY RepNO"));
    ASSERT_EQ(reports.size(), 5);
    for (int i = 0; i < reports.size(); ++i) {
        SCOPED_TRACE(reports[i].integer(QStringLiteral("RepNO")));
        const server::ReportStatement s =
            server::buildReportStatement(a(), int(reports[i].integer(QStringLiteral("ID"))));
        const server::ReportSqlTexts t =
            server::assembleReportSql(s, server::reportDialectOf(a()), ReportValues::Bound);
        EXPECT_FALSE(a().query(t.query.text, t.query.params).isEmpty());
        EXPECT_FALSE(reports[i].text(QStringLiteral("ViewRpgName")).isEmpty());
    }
    // The indexes rely on the ORDER BY RepNO above: the second report has two levels, the third is
    // a report file and the last has number 10001.
    EXPECT_EQ(reports[1].integer(QStringLiteral("Levels")), 2);
    EXPECT_EQ(reports[2].integer(QStringLiteral("IsReportFile")), 1);
    EXPECT_EQ(reports[4].integer(QStringLiteral("RepNO")), 10001);
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM al_units WHERE code = 4105")).toInt(),
              1);
    // The report tables must be listed in the catalogue themselves, each with at least three
    // fields. Names are compared in lower case because their stored spelling may differ.
    for (const char* table :
         {"p_rpg", "p_rpg_fields", "p_rpg_condition", "p_operand", "al_rpt_tables"})
        EXPECT_GT(
            a().scalar(QStringLiteral("SELECT COUNT(*) FROM al_fields f INNER JOIN al_tables t "
                                      "ON t.id = f.table_id WHERE lower(t.table_name) = ?"),
                       {QString::fromLatin1(table)})
                .toInt(),
            2)
            << table;
}
