/*
 * These tests run the rules of the report designer straight on hand-built grids and compare the
 * cells, return values or messages that come back. The helpers fieldGrid and condGrid turn short
 * lists of cells into DesignRows, with the header at row 0 and data from row 1, so row numbers in
 * the expectations count from 1. Several rules also rewrite the grid they are given, which is why
 * the tests read cells again after a call. One test at the end needs a database, because automatic
 * relations are looked up from stored links between tables.
 */
#include "../server/report_fixture.h"
#include "reports/report_design_rules.h"
#include "support/db_fixture.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

using namespace reports;

namespace
{

// Each given row may be shorter than a full row: its cells fill the leading columns and the rest
// keep what blankRow() gives. A row longer than blankRow() would index past its end.
DesignRows fieldGrid(const QList<QStringList>& rows)
{
    // A new DesignRows already has one data row after its header, as the relation grids below rely
    // on when they write to rows[1] at once. Removing it puts the first given row at index 1
    // instead of 2.
    DesignRows g(fieldGridHeader());
    g.rows.removeLast();
    for (const QStringList& cells : rows) {
        QStringList r = DesignRows::blankRow();
        for (int i = 0; i < cells.size(); ++i)
            r[i] = cells[i];
        g.rows << r;
    }
    // An empty list would leave the header alone, and a test that then writes to row 1 would have
    // no row to write to.
    if (g.rowCount() < 2) g.rows << DesignRows::blankRow();
    return g;
}

// A condition row: open, file, title, operator name, value, table 2, field 2, close, then the
// hidden field id, operator id and data type.
QStringList cond(const QString& open, const QString& file, const QString& value,
                 const QString& close, const QString& op = QStringLiteral("0"),
                 const QString& type = QStringLiteral("int"))
{
    // Title, operator name and field id are fixed and filled, while table 2 and field 2 stay
    // blank. Tests that compare with a second field set cTable2 and cField2 themselves. The shown
    // operator name does not follow op, so a case picks its operator through the hidden id alone.
    QStringList r = DesignRows::blankRow();
    r[cOpen] = open;
    r[cFile] = file;
    r[cTitle] = QStringLiteral("عنوان");
    r[cOperatorName] = QStringLiteral("مساوي");
    r[cValue] = value;
    r[cClose] = close;
    r[cFieldId] = QStringLiteral("1");
    r[cOperator] = op;
    r[cDataType] = type;
    return r;
}

// Takes complete rows, usually from cond(), and unlike fieldGrid does no padding. condGrid({}) is
// the usual way to say "no conditions": a header and one blank row.
DesignRows condGrid(const QList<QStringList>& rows)
{
    DesignRows g(conditionGridHeader());
    g.rows.removeLast();
    g.rows << rows;
    if (g.rowCount() < 2) g.rows << DesignRows::blankRow();
    return g;
}

} // namespace

// With four grouping rows, "-2" gives levels 1 to 2, "+3" gives 3 up to the last one, 4, and a
// bare "3" gives only itself. A function without a level covers all four. "+5" starts past the
// last grouping and leaves a lone comma, while a row with neither level nor function keeps its old
// tag.
TEST(ReportDesignRules, TempTagsByLevelAndFunction)
{
    struct Case {
        QString level, function, expected;
    };
    const QList<Case> cases{{"-2", "", ",1,2,"},      {"+3", "", ",3,4,"}, {"3", "", ",3,"},
                            {"", "جمع", ",1,2,3,4,"}, {"+5", "", ","},     {"", "", "old"}};
    QList<QStringList> rows;
    // These are the four grouping rows, marked by kPagingMark in the last given column. They take
    // rows 1 to 4, so case i sits at row 5 + i below.
    for (int i = 0; i < 4; ++i)
        rows << QStringList{QString::number(i + 1), "[الف]",    "g" + QString::number(i), "A", "1",
                            kSortAscending,         kPagingMark};
    for (const Case& c : cases) {
        QStringList r = DesignRows::blankRow();
        r[fFile] = "[الف]";
        r[fTitle] = "x";
        r[fLevel] = c.level;
        r[fFunction] = c.function;
        r[fTempTag] = "old";
        rows << r;
    }
    DesignRows g = fieldGrid(rows);
    ComputeTempTags(g);
    for (int i = 0; i < cases.size(); ++i)
        EXPECT_EQ(g.cell(5 + i, fTempTag), cases[i].expected) << cases[i].level.toStdString();
}

// Numbers are ordered by value, not as text: "2" and "10" become "1" and "2", where a text order
// would swap them. Blank cells stay blank and take no number, so "10", "", "2" becomes "2", "",
// "1" and the next free number is 3.
TEST(ReportDesignRules, SortNumbersCompactInTheirOrderAndNextIsTheSmallestFree)
{
    struct Case {
        QStringList before, after;
        int next;
    };
    const QList<Case> cases{{{"2", "10"}, {"1", "2"}, 3},
                            {{"10", "", "2"}, {"2", "", "1"}, 3},
                            {{"", "", ""}, {"", "", ""}, 1},
                            {{"3", "1", "2"}, {"3", "1", "2"}, 4}};
    for (const Case& c : cases) {
        QList<QStringList> rows;
        for (const QString& s : c.before)
            rows << QStringList{"1", "[الف]", "t", "A", s};
        DesignRows g = fieldGrid(rows);
        CompactSortNumbers(g);
        for (int i = 0; i < c.after.size(); ++i)
            EXPECT_EQ(g.cell(i + 1, fSort), c.after[i]);
        EXPECT_EQ(NextSortNumber(g), c.next);
    }
    // Without compacting first, a gap is filled before the end is extended: with 1 and 3 in use,
    // the answer is 2 and not 4.
    DesignRows g = fieldGrid({{"", "[الف]", "t", "A", "1"}, {"", "[الف]", "t", "A", "3"}});
    EXPECT_EQ(NextSortNumber(g), 2);
}

// Conditions may have no brackets at all. Once one row uses them, the first row must open, the
// last must close, blocks may not nest, and the row after a close must open a new block.
TEST(ReportDesignRules, ParenthesesAndLogicState)
{
    const QString f = "[الف]";
    struct Case {
        const char* name;
        QList<QStringList> rows;
        bool ok;
    };
    const QList<Case> cases{
        {"none", {cond("-", f, "1", "-"), cond("-", f, "2", "-")}, true},
        {"one block", {cond("و(", f, "1", "-"), cond("-", f, "2", ")")}, true},
        {"two blocks", {cond("و(", f, "1", ")"), cond("يا(", f, "2", ")")}, true},
        {"first row must open", {cond("-", f, "1", "-"), cond("و(", f, "2", ")")}, false},
        {"last row must close", {cond("و(", f, "1", "-"), cond("-", f, "2", "-")}, false},
        {"nested",
         {cond("و(", f, "1", "-"), cond("و(", f, "2", ")"), cond("-", f, "3", ")")},
         false},
        {"row after a close must open",
         {cond("و(", f, "1", ")"), cond("-", f, "2", "-"), cond("و(", f, "3", ")")},
         false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckParentheses(condGrid(c.rows)), c.ok) << c.name;
    // The optional second argument receives marks that conditionBlocks turns into a block number
    // for each of the three rows. Rows 1 and 2 share the first bracket pair and row 3 opens and
    // closes its own, hence 1, 1, 2.
    QList<int> marks;
    ASSERT_TRUE(CheckParentheses(
        condGrid({cond("و(", f, "1", "-"), cond("-", f, "2", ")"), cond("يا(", f, "3", ")")}),
        &marks));
    EXPECT_EQ(conditionBlocks(marks, 3), (QList<int>{1, 1, 2}));
}

// Both checks return -1 when every row passes and otherwise the grid row of the failure, counted
// from 1. DatesValid also writes the completed date back: "99/7/5" becomes "1399/07/05". The third
// row shows that "IS NULL" under operator 14 is not read as a date.
TEST(ReportDesignRules, DatesArePaddedAndIntegersChecked)
{
    const QString f = "[الف]";
    DesignRows g = condGrid({cond("-", f, "99/7/5", "-", "0", "datetime"),
                             cond("-", f, "1390/12/29", "-", "3", "datetime"),
                             cond("-", f, "IS NULL", "-", "14", "datetime")});
    EXPECT_EQ(DatesValid(g), -1);
    EXPECT_EQ(g.cell(1, cValue), "1399/07/05");
    // Month 13 cannot be repaired by padding, so row 2 is reported, and conditionListErrors lists
    // the same problem for the whole grid.
    g.setCell(2, cValue, "1390/13/01");
    EXPECT_EQ(DatesValid(g), 2);
    EXPECT_TRUE(conditionListErrors(g).contains(kDateInvalid));

    // A sign is allowed, so "+3" passes and "1.5" in row 3 is the first failure. The "x" in row 4
    // is there to show that operator 15 is exempt, which the last check of this test confirms.
    DesignRows n = condGrid({cond("-", f, "12", "-"), cond("-", f, "+3", "-"),
                             cond("-", f, "1.5", "-"), cond("-", f, "x", "-", "15")});
    EXPECT_EQ(IntegersValid(n), 3);
    // With table 2 and field 2 filled, the condition compares two fields, so the typed "1.5" no
    // longer has to be an integer.
    n.setCell(3, cTable2, "[ب]");
    n.setCell(3, cField2, "مبلغ");
    EXPECT_EQ(IntegersValid(n), -1);
}

// The rule takes the region as number and as text. The pair 5 and "74" is the one case where the
// two disagree, and the tabs are shown there.
TEST(ReportDesignRules, GroupTabsByRegion)
{
    struct Case {
        int region;
        QString text;
        bool shown;
    };
    for (const Case& c : QList<Case>{{7401, "7401", true},
                                     {1200, "1200", false},
                                     {1198, "1198", true},
                                     {8905, "8905", true},
                                     {9912, "9912", true},
                                     {5, "74", true},
                                     {2301, "2301", false}})
        EXPECT_EQ(groupTabsVisible(c.region, c.text), c.shown) << c.region;
}

// Adding the same table again gives a numbered alias, and only the first file carries kMainJoin.
// Removal is refused while a column uses the file, but a relation does not hold it back: the
// relation row is cleared along with the file.
TEST(ReportDesignRules, AliasSequenceAndFileRemoval)
{
    DesignFiles files;
    AliasRegister reg;
    EXPECT_EQ(addDesignFile(files, reg, "9101", "T"), "[T]");
    EXPECT_EQ(addDesignFile(files, reg, "9101", "T"), "[T_1]");
    EXPECT_EQ(addDesignFile(files, reg, "9101", "T"), "[T_2]");
    EXPECT_EQ(files.join, (QStringList{kMainJoin, "AND", "AND"}));
    EXPECT_EQ(reg.listNo, (QStringList{"0", "1", "2"}));

    // This column uses [T_1], the file at index 1, which is what makes the first removal below
    // fail and leave all three files in place.
    DesignRows fields = fieldGrid({{"1", "[T_1]", "t", "A"}});
    DesignRows conds = condGrid({});
    DesignRows rel(relationGridHeader());
    rel.rows[1] = DesignRows::blankRow();
    rel.rows[1][rFile1] = "[T]";
    rel.rows[1][rField1] = "a";
    rel.rows[1][rFile2] = "[T_2]";
    rel.rows[1][rField2] = "b";
    rel.rows[1][rTable2Id] = "9101";
    EXPECT_EQ(RemoveSelectedFile(files, reg, rel, fields, conds, 1), FileRemoval::Refused);
    EXPECT_EQ(files.count(), 3);
    // Index 2 is [T_2], used only by the relation. Afterwards the grid still has its one data row,
    // now blank.
    EXPECT_EQ(RemoveSelectedFile(files, reg, rel, fields, conds, 2), FileRemoval::Removed);
    EXPECT_EQ(files.alias, (QStringList{"[T]", "[T_1]"}));
    EXPECT_EQ(rel.dataRows(), 1);
    EXPECT_TRUE(rel.trimmed(1, rFile1).isEmpty());
    fields.setCell(1, fFile, QString());
    // With [T] gone, [T_1] becomes the first file: its join changes from AND to kMainJoin and the
    // register is left with number 0, but the alias keeps its suffix, so cells that name it stay
    // right.
    EXPECT_EQ(RemoveSelectedFile(files, reg, rel, fields, conds, 0), FileRemoval::Removed);
    EXPECT_EQ(files.alias, QStringList{"[T_1]"});
    EXPECT_EQ(files.join, QStringList{kMainJoin});
    EXPECT_EQ(reg.listNo, QStringList{"0"});
}

// Every case makes one change to a fresh definition and expects the message of the first check
// that fails. Order matters: emptying the files also leaves the columns pointing at a file that is
// not chosen, yet the message is the one about files.
TEST(ReportDesignRules, ValidateDefinitionFailsInOrder)
{
    // The struct is local to the lambda, so the cases can name it only through decltype(base()).
    const auto base = [] {
        struct D {
            int permission = 7;
            DesignFiles files;
            DesignRows fields = fieldGrid({{"1", "[الف]", "نام", "A"}, {"2", "[الف]", "كد", "N"}});
            DesignRows conds = condGrid({});
            DesignRows rel = DesignRows(relationGridHeader());
        } d;
        // alias, join and tableId are parallel lists, one entry per file, so a change must extend
        // all three together.
        d.files.alias = {"[الف]"};
        d.files.join = {kMainJoin};
        d.files.tableId = {"9101"};
        return d;
    };
    struct Case {
        const char* name;
        std::function<void(decltype(base())&)> change;
        QString message;
    };
    const QList<Case> cases{
        {"permission", [](auto& d) { d.permission = 2; }, "لطفا دسترسي را بدرستي وارد نماييد"},
        {"brackets", [](auto& d) { d.conds = condGrid({cond("و(", "[الف]", "1", "-")}); },
         "پرانتزهاي شرايط انتخاب بدرستي طبقه بندي نشده اند"},
        {"files", [](auto& d) { d.files = DesignFiles(); }, "حداقل يک پرونده انتخاب کنيد"},
        {"column", [](auto& d) { d.fields.setCell(1, fTitle, ""); }, "حداقل يک ستون انتخاب کنيد"},
        {"relation",
         [](auto& d) {
             d.files.alias << "[ب]";
             d.files.join << "AND";
             d.files.tableId << "9102";
         },
         "ارتباط بين پرونده ها را مشخص کنيد"},
        {"duplicate title", [](auto& d) { d.fields.setCell(2, fTitle, "نام"); },
         " عنوان اطلاعات تکراري است<نام>"},
        {"relation row", [](auto& d) { d.rel.setCell(1, rFile1, "[الف]"); },
         "اطلاعات سطر 1 جدول ارتباط پرونده ها را کامل وارد کنيد"},
        {"computed", [](auto& d) { d.fields.setCell(2, fKind, "1"); },
         "در فيلد محاسباتي چيزي وجود ندارد"},
        {"missing file", [](auto& d) { d.fields.setCell(2, fFile, "[ج]"); },
         "پرونده ي [ج] از ليست پرونده هاي انتخاب شده حذف شده است"},
        {"hidden grouping",
         [](auto& d) {
             d.fields.setCell(1, fPaging, kPagingMark);
             d.fields.setCell(1, fHidden, "*");
         },
         "سطر دسته بندي شده نمي تواند مخفي باشد"},
        {"all grouping",
         [](auto& d) {
             d.fields.setCell(1, fPaging, kPagingMark);
             d.fields.setCell(2, fPaging, kPagingMark);
         },
         "تمامي سطرهاي گزارش را در دسته بندي قرار داده ايد حداقل يک ستون بايد خارج از دسته بندي "
         "باشد"},
        {"level text", [](auto& d) { d.fields.setCell(2, fLevel, "x"); },
         "مقدار وارد شده در ستون سطح معتبر نمي باشد"},
        {"level above",
         [](auto& d) {
             // One grouping exists, so a level that reaches 2 is more than there are groupings.
             d.fields.setCell(1, fPaging, kPagingMark);
             d.fields.setCell(2, fLevel, "-2");
         },
         "مقدار وارد شده در ستون سطح بيشتر از تعداد دسته بندي مي باشد"},
        {"all functions",
         [](auto& d) {
             d.fields.setCell(1, fFunction, "تعداد");
             d.fields.setCell(2, fFunction, "جمع");
         },
         " همه ستونها را بصورت تابع تعريف کرده ايد "},
        {"condition marker with second field",
         [](auto& d) {
             QStringList r = cond("-", "[الف]", " = ستون ", "-", "28");
             r[cTable2] = "[الف]";
             r[cField2] = "كد";
             d.conds = condGrid({r});
         },
         "در سطر 1 جدول شرايط ارتباط مقدار شرط را بدرستي وارد کنيد"},
        {"condition without operator",
         [](auto& d) {
             QStringList r = cond("-", "[الف]", "1", "-");
             r[cOperator] = "";
             d.conds = condGrid({r});
         },
         "در سطر 1 جدول شرايط ارتباط شرط را انتخاب کنيد"},
    };
    for (const Case& c : cases) {
        auto d = base();
        c.change(d);
        const DesignCheck r = ValidateDefinition(d.permission, d.files, d.fields, d.conds, d.rel);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_EQ(r.message, c.message) << c.name;
    }
    // Validation also tidies the grid: a level of "0" is accepted and blanked.
    auto d = base();
    d.fields.setCell(1, fPaging, kPagingMark);
    d.fields.setCell(2, fLevel, "0");
    EXPECT_TRUE(ValidateDefinition(7, d.files, d.fields, d.conds, d.rel).ok);
    EXPECT_EQ(d.fields.cell(2, fLevel), "");
    // A second file that no relation row mentions is only a warning once the relation grid has a
    // complete row. With no relation at all, as in the "relation" case above, it is an error.
    d.files.alias << "[ب]";
    d.files.join << "AND";
    d.files.tableId << "9102";
    d.rel.setCell(1, rFile1, "[الف]");
    d.rel.setCell(1, rField1, "كد");
    d.rel.setCell(1, rFile2, "[الف]");
    d.rel.setCell(1, rField2, "كد");
    const DesignCheck warned = ValidateDefinition(7, d.files, d.fields, d.conds, d.rel);
    EXPECT_TRUE(warned.ok);
    ASSERT_EQ(warned.warnings.size(), 1);
    EXPECT_TRUE(warned.warnings[0].startsWith("پرونده ي [ب] در ارتباط"));

    // The list index counts from 0 but the reported group from 1, so a fault in groups[3] comes
    // back as group 4. The IN row in groups[2] is valid because its second field is filled.
    QList<DesignRows> groups(20, condGrid({}));
    QStringList in = cond("-", "[ب]", "IN", "-", "18");
    in[cTable2] = "[ب]";
    in[cField2] = "نوع";
    groups[2] = condGrid({in});
    EXPECT_TRUE(ValidateGroupConditions(groups).ok);
    groups[3] = condGrid({cond("-", "[ب]", "", "-")});
    const DesignCheck g = ValidateGroupConditions(groups);
    EXPECT_EQ(g.group, 4);
    EXPECT_EQ(g.message, "در سطر 1 جدول شرايط ارتباط مقدار شرط را انتخاب کنيد");
}

// GoogleTest does not allow one suite name to mix TEST with a fixture, so the database test needs
// a class of its own even though it adds nothing.
class ReportDesignRulesDb : public rztest::DbTest
{
};
RZ_INSTANTIATE_DB_TEST(ReportDesignRulesDb);

// A relation is filled in only when exactly one link joins the new file to those already chosen.
// Two links would leave the choice open, so the call returns false.
TEST_P(ReportDesignRulesDb, AutomaticRelationOnlyWithExactlyOneLink)
{
    rpt::makeTables(a());
    DesignFiles files;
    AliasRegister reg;
    DesignRows rel(relationGridHeader());
    // T2 has two links to RT_KIND: none; T2 has one link to T1 (T2 first, T1 added).
    addDesignFile(files, reg, QString::number(rpt::kT2), "ب");
    addDesignFile(files, reg, QString::number(rpt::kKind), "نوع");
    EXPECT_FALSE(addAutomaticRelation(a(), files, rel));
    addDesignFile(files, reg, QString::number(rpt::kT1), "الف");
    ASSERT_TRUE(addAutomaticRelation(a(), files, rel));
    EXPECT_EQ(rel.cell(1, rFile1), "[ب]");
    EXPECT_EQ(rel.cell(1, rFile2), "[الف]");
    EXPECT_EQ(rel.cell(1, rField1Id), QString::number(rpt::T2_t1));
    EXPECT_EQ(rel.cell(1, rField2Id), QString::number(rpt::T1_code));
    // The second data row is the blank one that follows the filled relation.
    EXPECT_EQ(rel.dataRows(), 2);
    DesignRows fields(fieldGridHeader());
    EXPECT_FALSE(RelationsComplete(files, rel, fields)); // نوع has no relation
    EXPECT_EQ(RemoveSelectedFile(files, reg, rel, fields, DesignRows(conditionGridHeader()), 2),
              FileRemoval::Removed);
    EXPECT_TRUE(rel.trimmed(1, rFile1).isEmpty()); // the automatic relation left with its file
}

// Each text is one character over its limit: 401 for 400, 201 for 200 and 1001 for 1000. The last
// check pins the edge itself, as a title of exactly 400 still passes.
TEST(ReportDesignRules, TextsTheStoreWouldCutAreRefused)
{
    const DesignRows noFields = fieldGrid({{"1", "[الف]", "نام", "A"}});
    const DesignRows noConds = condGrid({});
    const QList<DesignRows> groups(20, condGrid({}));
    struct Case {
        QString title;
        DesignRows fields, conds;
        QString message;
    };
    const QList<Case> cases{
        {QString(401, u'ا'), noFields, noConds, "عنوان گزارش بيش از 400 حرف است"},
        {"t", fieldGrid({{"1", "[الف]", QString(201, u'ن'), "A"}}), noConds,
         "عنوان اطلاعات سطر 1 بيش از 200 حرف است"},
        {"t", noFields, condGrid({cond("-", "[الف]", QString(1001, u'1'), "-")}),
         "مقدار شرط سطر 1 بيش از 1000 حرف است"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(checkStoredLengths(c.title, "", c.fields, c.conds, groups).message, c.message);
    EXPECT_TRUE(checkStoredLengths(QString(400, u'ا'), "", noFields, noConds, groups).ok);
}
