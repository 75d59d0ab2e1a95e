/*
 * Checks the advanced report designer on two levels. The ReportDesignAdvRules tests call the rule
 * functions on grid rows built by hand, with neither window nor database. The ReportDesignAdvTest
 * tests share one fixture: they work TfrmRpgDetails3 through keys, clicks and its own methods,
 * then compare its grids and groups, the stored P_RPG rows and the SQL built from them. Answers to
 * pickers and message boxes are queued in ReportModals::steps before the action that opens them,
 * and the texts shown are read back from ReportModals::texts. Several tests start from
 * buildExample, which designs and saves report number 2, so their expected numbers come from
 * there.
 */
#include "../server/report_fixture.h"
#include "core/data_set.h"
#include "core/data_set_model.h"
#include "core/session.h"
#include "reports/report_design_adv.h"
#include "reports/report_design_adv_form.h"
#include "reports/report_design_grid.h"
#include "reports/report_design_std_form.h"
#include "reports/report_formula_dialog.h"
#include "reports/report_list.h"
#include "reports/report_list_form.h"
#include "reports/report_modals.h"
#include "server/reports/report_sql.h"
#include "server/reports/report_sql_dialect.h"
#include "support/shots.h"
#include "widgets/data_grid.h"
#include "widgets/search_dialog.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <algorithm>

using namespace rztest;
using namespace reports;
using namespace reports::adv;

namespace
{

// A condition grid of rows: file, title, operator id, value, data type, number, group marks.
Rows conditionRows(const QList<QStringList>& rows)
{
    // An empty row 0 stands for the grid's header. The first condition therefore lies at index 1,
    // and an index into the result equals the row number that AddToGroup and the findings use.
    Rows out{QStringList(ReportDesignGrid::kCells)};
    for (const QStringList& r : rows) {
        QStringList cells(ReportDesignGrid::kCells);
        // value() gives an empty string past the end of a list, so a caller may leave out trailing
        // entries. Cells not set here, such as the operator name, stay empty.
        cells[acFile] = r.value(0);
        cells[acTitle] = r.value(1);
        cells[acOperator] = r.value(2);
        cells[acValue] = r.value(3);
        cells[acDataType] = r.value(4);
        cells[acNumber] = r.value(5);
        // Marks would start at entry 6 of the input. The callers here stop at the number in entry
        // 5, so their mark cells start out empty and are filled by the group functions.
        for (int g = 0; g < kGroups; ++g)
            cells[acMark1 + g] = r.value(6 + g);
        out << cells;
    }
    return out;
}

} // namespace

// Groups are held twice: as condition numbers and texts in ConditionGroups, and as mark cells in
// the rows. The test follows both through adding, deleting, rebuilding and removing, since a
// change to one side alone would make the boxes and the stored marks disagree.
TEST(ReportDesignAdvRules, GroupsFollowTheirConditions)
{
    Rows rows = conditionRows({{"[T]", "A", "14", "IS NULL", "int", "1"},
                               {"[T]", "B", "15", "IS NOT NULL", "int", "2"},
                               {"[T]", "C", "1", "5", "int", "3"},
                               {"", "", "", "", "", ""}});
    ConditionGroups g;
    EXPECT_TRUE(AllGroupsEmpty(g));
    EXPECT_FALSE(AllConditionsGrouped(rows));
    // The last two arguments are the row and the group, both counted from 1, while g.numbers and
    // g.texts count groups from 0. Group 1 is therefore read back from numbers[0].
    EXPECT_TRUE(AddToGroup(rows, g, 1, 1));
    EXPECT_TRUE(AddToGroup(rows, g, 2, 1));
    EXPECT_FALSE(AddToGroup(rows, g, 2, 1)); // once per group
    EXPECT_TRUE(AddToGroup(rows, g, 1, 2));  // a condition in two groups
    EXPECT_TRUE(AddToGroup(rows, g, 3, 2));
    EXPECT_FALSE(AddToGroup(rows, g, 4, 3)); // a row without a field
    // Group 0 does not exist, as groups count from 1; the call must refuse it instead of reaching
    // for index -1.
    EXPECT_FALSE(AddToGroup(rows, g, 1, 0));
    EXPECT_EQ(g.numbers[0], (QStringList{"1", "2"}));
    EXPECT_EQ(g.numbers[1], (QStringList{"1", "3"}));
    // A mark holds the group's own number, not a plain flag: row 1 stands in groups 1 and 2, so
    // its first two mark cells read "1" and "2".
    EXPECT_EQ(rows[1][acMark1], QStringLiteral("1"));
    EXPECT_EQ(rows[1][acMark1 + 1], QStringLiteral("2"));
    EXPECT_TRUE(AllConditionsGrouped(rows));
    EXPECT_EQ(g.texts[0][0], QStringLiteral("[T].A  IS NULL"));

    // Deleting condition 1 clears it from every box; the others keep their groups.
    RemoveFromAllGroups(g, QStringLiteral("1"));
    // Once the row is gone, condition 2 lies at index 1 and condition 3 at index 2. Their numbers
    // do not move with them, which is why the boxes refer to conditions by number and not by row.
    rows.removeAt(1);
    RebuildAllGroupMarks(rows, g);
    EXPECT_EQ(g.numbers[0], QStringList{"2"});
    EXPECT_EQ(g.numbers[1], QStringList{"3"});
    EXPECT_EQ(g.texts[1].size(), 1);
    EXPECT_EQ(rows[1][acMark1], QStringLiteral("1"));
    EXPECT_EQ(rows[2][acMark1 + 1], QStringLiteral("2"));
    // The rebuild also writes "0" for a group the condition is not in, so a mark left from earlier
    // cannot survive it.
    EXPECT_EQ(rows[2][acMark1], QStringLiteral("0"));

    // Here the arguments are the group and the position inside its box, not a condition number:
    // group 2 holds just "3", at position 0. Its mark in row 2 goes back to "0" in the same call.
    RemoveFromGroup(rows, g, 2, 0);
    EXPECT_TRUE(g.numbers[1].isEmpty());
    EXPECT_EQ(rows[2][acMark1 + 1], QStringLiteral("0"));

    // Marks stored in the rows give the groups back.
    ConditionGroups back;
    // Condition 2 in group 1 is the one mark left, so it is all that can be read back.
    groupsFromMarks(rows, back);
    EXPECT_EQ(back.numbers[0], QStringList{"2"});
}

// Covers the small checks on numbers, group order and values. DatesValid is the one to watch,
// because it rewrites the rows it is given.
TEST(ReportDesignAdvRules, NumbersOrderAndValues)
{
    // Ten conditions make the highest number two digits long. Compared as text, "9" would beat
    // "10" and the next number would come out as a second "10"; the expected "11" needs a
    // comparison by value.
    QList<QStringList> ten;
    for (int i = 1; i <= 10; ++i)
        ten << QStringList{"[T]", "A", "1", "1", "int", QString::number(i)};
    EXPECT_EQ(NextConditionNumber(conditionRows(ten)), QStringLiteral("11"));
    EXPECT_EQ(NextConditionNumber(conditionRows({})), QStringLiteral("1"));

    // `filled` lists the groups that hold something, counted from 1. The filled groups must run
    // from 1 without a gap: {1, 3} fails because group 2 is empty, {2} because group 1 is, and no
    // filled group at all passes. The last case needs kGroups to be at least 9.
    struct Order {
        QList<int> filled;
        bool inOrder;
    } orders[] = {{{}, true},
                  {{1}, true},
                  {{1, 2}, true},
                  {{1, 3}, false},
                  {{2}, false},
                  {{1, 2, 3, 4, 5, 6, 7, 8}, true},
                  {{1, 2, 3, 4, 5, 6, 7, 8, 9}, true}};
    for (const Order& o : orders) {
        ConditionGroups g;
        for (int n : o.filled)
            g.numbers[n - 1] << QStringLiteral("1");
        EXPECT_EQ(GroupsFilledInOrder(g), o.inOrder) << o.filled.size();
    }

    // A two-digit year gets 13 in front and month and day are padded, so 90/1/5 becomes 1390/01/05
    // in the row itself. IS NULL passes unchanged although its column is a datetime.
    Rows dates = conditionRows({{"[T]", "D", "1", "90/1/5", "datetime", "1"},
                                {"[T]", "D", "14", "IS NULL", "datetime", "2"}});
    EXPECT_TRUE(DatesValid(dates));
    EXPECT_EQ(dates[1][acValue], QStringLiteral("1390/01/05"));
    EXPECT_EQ(dates[2][acValue], QStringLiteral("IS NULL"));
    // Month 13 does not exist. The optional second argument receives the row at fault, counted
    // from 1 like the grid rows.
    Rows bad = conditionRows({{"[T]", "D", "1", "1390/13/01", "datetime", "1"}});
    int badRow = 0;
    EXPECT_FALSE(DatesValid(bad, &badRow));
    EXPECT_EQ(badRow, 1);
    EXPECT_TRUE(IntegersValid(conditionRows({{"[T]", "N", "1", "12", "int", "1"}})));
    // The whole value has to be an integer. Both 1.5 and a text that merely begins with a digit
    // are refused, so converting the leading digits would not be enough; IS NULL is let through
    // for an int column as well.
    EXPECT_FALSE(IntegersValid(conditionRows({{"[T]", "N", "1", "1.5", "int", "1"}})));
    EXPECT_FALSE(IntegersValid(conditionRows({{"[T]", "N", "1", "1 OR 1=1", "int", "1"}})));
    EXPECT_TRUE(IntegersValid(conditionRows({{"[T]", "N", "14", "IS NULL", "int", "1"}})));
}

// Each case holds a definition that breaks a rule, with the message and row that
// ValidateDefinition must end on. The messages are compared in full, so their spaces and the
// letter forms of the Persian text count too.
TEST(ReportDesignAdvRules, ChecksBeforeSavingInOrder)
{
    // Builds a column row in which only the file and title must be given. Serial and type are
    // filled with fixed values, so a case differs from a plain column just in the cells it names.
    const auto field = [](const char* file, const char* title, const char* kind = "",
                          const char* formula = "", const char* paging = "",
                          const char* function = "", const char* hidden = "") {
        QStringList c(ReportDesignGrid::kCells);
        c[afSerial] = QStringLiteral("1");
        c[afFile] = QString::fromUtf8(file);
        c[afTitle] = QString::fromUtf8(title);
        c[afType] = QStringLiteral("N");
        c[afKind] = QString::fromUtf8(kind);
        c[afFormula] = QString::fromUtf8(formula);
        c[afPaging] = QString::fromUtf8(paging);
        c[afFunction] = QString::fromUtf8(function);
        c[afHidden] = QString::fromUtf8(hidden);
        return c;
    };
    // Used both as the header at index 0 and as an empty data row, so {blank, blank} is a grid
    // with one unfilled row.
    const QStringList blank(ReportDesignGrid::kCells);
    const auto relation = [](const char* f1, const char* c1, const char* f2, const char* c2) {
        QStringList c(ReportDesignGrid::kCells);
        c[arFile1] = QString::fromUtf8(f1);
        c[arField1] = QString::fromUtf8(c1);
        c[arFile2] = QString::fromUtf8(f2);
        c[arField2] = QString::fromUtf8(c2);
        return c;
    };
    // Files holds parallel lists: alias, table id and join word. The first entry carries the word
    // for the main file, later ones AND or OR, so the lists must keep equal lengths.
    Files one{{"[A]"}, {"1"}, {"اصلي"}};
    Files two{{"[A]", "[B]"}, {"1", "2"}, {"اصلي", "AND"}};
    Files three{{"[A]", "[B]", "[C]"}, {"1", "2", "3"}, {"اصلي", "AND", "AND"}};
    const Rows noRel{blank, blank};
    const Rows rel{blank, relation("[A]", "x", "[B]", "y")};
    const Rows noCond{blank, blank};
    // `first` is the refusal expected and `row` the data row it points to, 0 where it concerns the
    // report as a whole. With two columns titled "a" in rows 1 and 3, the row given is 1. The
    // hidden grouped column is also the sole column, so it breaks the rule of the next case as
    // well; getting the hidden message there fixes the order of those two checks.
    struct Case {
        Files files;
        Rows fields, relations, conditions;
        QString first;
        int row;
    } cases[] = {
        {Files{}, {blank, field("[A]", "a")}, noRel, noCond, "حداقل يک پرونده انتخاب کنيد", 0},
        {one, {blank, field("[A]", ""), blank}, noRel, noCond, "حداقل يک ستون انتخاب کنيد", 1},
        {two, {blank, field("[A]", "a")}, noRel, noCond, "ارتباط بين پرونده ها را مشخص کنيد", 1},
        {one,
         {blank, field("[A]", "a"), field("[A]", "b"), field("[A]", "a")},
         noRel,
         noCond,
         " عنوان اطلاعات تکراري است<a>",
         1},
        {two,
         {blank, field("[A]", "a")},
         {blank, relation("[A]", "x", "", "")},
         noCond,
         "اطلاعات سطر 1 جدول ارتباط پرونده ها را کامل وارد کنيد",
         1},
        {two,
         {blank, field("[A]", "a")},
         {blank, relation("[A]", "x", "[Z]", "y")},
         noCond,
         "پرونده ي [Z] از ليست پرونده هاي انتخاب شده حذف شده است",
         1},
        {one,
         {blank, field("[A]", "a"), field("[محاسبات] ", "c", "1", "")},
         noRel,
         noCond,
         "در فيلد محاسباتي چيزي وجود ندارد",
         2},
        {one,
         {blank, field("[A]", "a", "", "", "دسته بندي", "", "*")},
         noRel,
         noCond,
         "سطر دسته بندي شده نمي تواند مخفي باشد",
         1},
        {one,
         {blank, field("[A]", "a", "", "", "دسته بندي")},
         noRel,
         noCond,
         "تمامي سطرهاي گزارش را در دسته بندي قرار داده ايد حداقل يک ستون بايد خارج از دسته "
         "بندي باشد",
         0},
        {one,
         {blank, field("[A]", "a", "", "", "", "جمع")},
         noRel,
         noCond,
         " همه ستونها را بصورت تابع تعريف کرده ايد ",
         0},
        {one,
         {blank, field("[A]", "a")},
         noRel,
         conditionRows({{"[A]", "x", "1", "5", "int", "1"}, {"[A]", "y", "1", "", "int", "2"}}),
         "در سطر 2 جدول شرايط ارتباط مقدار شرط را انتخاب کنيد",
         2},
        {one,
         {blank, field("[A]", "a")},
         noRel,
         conditionRows({{"[A]", "x", "", "5", "int", "1"}}),
         "در سطر 1 جدول شرايط ارتباط شرط را انتخاب کنيد",
         1},
    };
    for (const Case& c : cases) {
        // ValidateDefinition takes the conditions before the relations, the reverse of their order
        // in Case. Both are of type Rows, so swapping them would still compile.
        const QList<Finding> f = ValidateDefinition(c.files, c.fields, c.conditions, c.relations);
        ASSERT_FALSE(f.isEmpty()) << c.first.toStdString();
        // The refusal is looked for at the end of the list, which leaves room for warnings ahead
        // of it.
        EXPECT_EQ(f.last().message, c.first);
        EXPECT_FALSE(f.last().warning);
        EXPECT_EQ(f.last().row, c.row) << c.first.toStdString();
    }
    // A third file related to nothing only warns.
    const QList<Finding> warn = ValidateDefinition(three, {blank, field("[A]", "a")}, noCond, rel);
    // The one relation joins [A] and [B], so [C] hangs loose. That gives a single warning and no
    // refusal, and the same definition without [C] gives no finding at all.
    ASSERT_EQ(warn.size(), 1);
    EXPECT_TRUE(warn[0].warning);
    EXPECT_TRUE(warn[0].message.contains(QStringLiteral("[C]")));
    EXPECT_TRUE(ValidateDefinition(two, {blank, field("[A]", "a")}, noCond, rel).isEmpty());
}

// RelationsComplete and FileUnused answer yes or no from the rows alone. RelationsComplete is the
// stricter judge: a third file without a relation makes it false, where ValidateDefinition just
// warns.
TEST(ReportDesignAdvRules, RelationsCompleteAndFileUseWithoutTheWindow)
{
    const auto field = [](const char* file, const char* kind = "") {
        QStringList c(ReportDesignGrid::kCells);
        c[afFile] = QString::fromUtf8(file);
        c[afTitle] = QStringLiteral("t");
        c[afKind] = QString::fromUtf8(kind);
        return c;
    };
    // The field names are fixed because the cases vary only which files a relation joins.
    const auto relation = [](const char* f1, const char* f2) {
        QStringList c(ReportDesignGrid::kCells);
        c[arFile1] = QString::fromUtf8(f1);
        c[arField1] = QStringLiteral("x");
        c[arFile2] = QString::fromUtf8(f2);
        c[arField2] = QStringLiteral("y");
        return c;
    };
    const QStringList blank(ReportDesignGrid::kCells);
    const Files one{{"[A]"}, {"1"}, {"اصلي"}};
    const Files two{{"[A]", "[B]"}, {"1", "2"}, {"اصلي", "AND"}};
    const Files three{{"[A]", "[B]", "[C]"}, {"1", "2", "3"}, {"اصلي", "AND", "AND"}};
    const Rows fieldsOfA{blank, field("[A]")};
    // Fewer than two files need no relation, so an empty grid counts as complete there. A column
    // whose file is no longer chosen makes the definition incomplete, but a computed column, with
    // kind "1", passes although its file cell names no chosen file.
    struct Case {
        const char* what;
        Files files;
        Rows relations, fields;
        bool complete;
    } const cases[] = {
        {"no file", Files{}, {blank, blank}, fieldsOfA, true},
        {"one file", one, {blank, blank}, fieldsOfA, true},
        {"two files, no relation", two, {blank, blank}, fieldsOfA, false},
        {"two files related", two, {blank, relation("[A]", "[B]")}, fieldsOfA, true},
        {"a relation to a removed file", two, {blank, relation("[A]", "[Z]")}, fieldsOfA, false},
        {"a file related to nothing", three, {blank, relation("[A]", "[B]")}, fieldsOfA, false},
        {"a column of a removed file",
         two,
         {blank, relation("[A]", "[B]")},
         {blank, field("[A]"), field("[Z]")},
         false},
        {"a computed column",
         two,
         {blank, relation("[A]", "[B]")},
         {blank, field("[A]"), field("[محاسبات] ", "1")},
         true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RelationsComplete(c.files, c.relations, c.fields), c.complete) << c.what;

    // [A] is used by a column and [B] by a condition alone, and either use is enough. Relations
    // are not passed in, so a file that appears only in a relation counts as unused.
    const Rows conditions = conditionRows({{"[B]", "x", "1", "5", "int", "1"}});
    EXPECT_FALSE(FileUnused(QStringLiteral("[A]"), fieldsOfA, conditions));
    EXPECT_FALSE(FileUnused(QStringLiteral("[B]"), fieldsOfA, conditions));
    EXPECT_TRUE(FileUnused(QStringLiteral("[C]"), fieldsOfA, conditions));
}

namespace
{

// Gives each test fresh report tables, a session for user 5 in region 7401, and helpers that
// answer the pickers and build the example report.
class ReportDesignAdvTest : public DbTest
{
protected:
    void SetUp() override
    {
        // The base set-up runs first because the lines after it already work through a().
        DbTest::SetUp();
        rpt::makeTables(a());
        a().exec(QStringLiteral("UPDATE al_tables SET personneli = 1 WHERE id IN (?, ?)"),
                 {rpt::kPerson, rpt::kUnit});
        // These values come back in the assertions: a saved header must carry OwnerID 5 and
        // Region_Id 7401. The region is held as text and as a number, and the two have to agree.
        session.UserId = 5;
        session.UserCode = QStringLiteral("u5");
        session.RegionIdText = QStringLiteral("7401");
        session.RegionId = 7401;
        session.a = &a();
    }

    // Answers the search dialog on the row whose key is `key` (several: ticked).
    static ReportModals::Step pickKey(QVariant key, bool several = false)
    {
        // The key and the flag are captured by value, as the step runs when the dialog opens, long
        // after pickKey has returned.
        return {QString(), [key, several](QDialog* d) {
                    auto* s = qobject_cast<TFarsiSearchDLG*>(d);
                    ASSERT_NE(s, nullptr)
                        << d->metaObject()->className() << " " << d->windowTitle().toStdString();
                    DataSet* set = s->grid()->dataSet();
                    ASSERT_TRUE(set->locate(QStringLiteral("id"), key))
                        << key.toString().toStdString();
                    if (several) {
                        // Picking several takes the ticked rows, not the current one, so the
                        // located row has to be ticked before pickSeveral.
                        s->grid()->dataModel()->setChecked(set->recNo(), true);
                        s->pickSeveral();
                    } else {
                        s->pickOne();
                    }
                }};
    }
    static ReportModals::Step formula(const QString& text)
    {
        return {QString(), [text](QDialog* d) {
                    auto* f = qobject_cast<TFrmRepFormula*>(d);
                    ASSERT_NE(f, nullptr);
                    f->memo()->setPlainText(text);
                    f->confirm();
                }};
    }
    // Focus and cell come before the key, because Enter acts on the current cell: the same key
    // opens a picker in a title cell and sets the order in the sort cell.
    static void enterOn(ReportDesignGrid* g, int row, int cell)
    {
        g->setFocus();
        g->selectCell(row, cell);
        QTest::keyClick(g, Qt::Key_Return);
    }

    // Builds the worked example through the window and saves it.
    void buildExample(TfrmRpgDetails3& w, ReportModals& modals, bool distinct, int mode)
    {
        // An ASSERT in this method leaves the method and not the test, so callers check w.saved()
        // before they go on. The two answers are used in turn by the two Enter presses below.
        modals.steps << pickKey(rpt::kPerson) << pickKey(rpt::kUnit);
        w.lbxInputFile->setFocus();
        w.lbxInputFile->setCurrentRow(0);
        QTest::keyClick(w.lbxInputFile, Qt::Key_Return);
        // The last entry is looked up after the first pick, as that pick may have lengthened the
        // list. Enter there adds the second file and leaves [Person] in place.
        w.lbxInputFile->setCurrentRow(w.lbxInputFile->count() - 1);
        QTest::keyClick(w.lbxInputFile, Qt::Key_Return);
        ASSERT_EQ(w.files().alias, (QStringList{"[Person]", "[Unit]"}))
            << w.files().alias.join(u',').toStdString() << " " << w.lbxInputFile->count();
        // The automatic relation: unitref is the only link between them.
        ASSERT_EQ(w.stgRelation->cell(1, arField2Id), QString::number(rpt::U_id));
        // The link runs from the person's unitref to the unit's id, and nobody typed it: picking
        // the second file filled the row.
        EXPECT_EQ(w.stgRelation->cell(1, arField1Id), QString::number(rpt::P_unitref));

        // Enter on row 1, already filled, puts the picked column below it instead of replacing it,
        // and Enter on row 2 does the same. The grid ends as name, unit title and the computed
        // column, whose picker key is -1.
        ReportDesignGrid* f = w.stgFieldList;
        modals.steps << pickKey(rpt::P_name, true);
        enterOn(f, 1, afTitle);
        modals.steps << pickKey(rpt::U_title, true);
        enterOn(f, 1, afTitle);
        modals.steps << pickKey(-1, true);
        enterOn(f, 2, afTitle);
        ASSERT_EQ(f->dataRows(), 3);
        EXPECT_EQ(f->cell(2, afType), QStringLiteral("A"));
        // Titles as typed after F2.
        f->setCell(2, afTitle, QStringLiteral("Unit name"));
        f->setCell(3, afTitle, QStringLiteral("Hours"));
        // One Enter in the sort cell gives ascending order. The column sorted is the second, which
        // later shows up as ORDER BY 2 ASC.
        enterOn(f, 2, afSort);
        EXPECT_EQ(f->cell(2, afSortType), QStringLiteral("صعودي"));
        modals.steps << formula(QStringLiteral("[Person].[hours1]+[Person].[hours2]"));
        enterOn(f, 3, afFormula);
        // The text from the formula dialog must arrive unchanged in the SQL formula cell, as that
        // is what the Hours column selects.
        EXPECT_EQ(f->cell(3, afSqlFormula), QStringLiteral("[Person].[hours1]+[Person].[hours2]"));

        ReportDesignGrid* c = w.stgCondition;
        // Pairs of a field and an operator id, where 14 gives IS NULL and 15 IS NOT NULL. Neither
        // needs a typed value, because choosing the operator fills the value cell.
        const QList<std::pair<int, int>> conds{
            {rpt::P_sex, 14}, {rpt::P_name, 15}, {rpt::U_title, 15}};
        for (int i = 0; i < conds.size(); ++i) {
            const int row = i + 1;
            // The grid starts with one blank row, so the first condition needs no new one. For the
            // later ones, Down on the last row adds the row to fill.
            if (row > c->dataRows()) {
                c->setFocus();
                c->selectCell(c->dataRows(), acFile);
                QTest::keyClick(c, Qt::Key_Down);
            }
            modals.steps << pickKey(conds[i].first);
            enterOn(c, row, acFile);
            modals.steps << pickKey(QString::number(conds[i].second));
            enterOn(c, row, acOperatorName);
        }
        EXPECT_EQ(c->cell(1, acValue), QStringLiteral("IS NULL"));
        EXPECT_EQ(c->cell(3, acNumber), QStringLiteral("3"));
        // GroupDrop takes the selected row of the condition grid, so the selection must come
        // first. Conditions 1 and 2 go to group 1 and condition 3 to group 2.
        for (int row : {1, 2, 3}) {
            c->selectCell(row, acTitle);
            w.GroupDrop(row == 3 ? 2 : 1);
        }
        // The buttons are named for the word between the groups. Mode 0 joins conditions with AND
        // inside a group and the groups with OR; mode 1 turns both round. The click is left out
        // when the window already has the wanted mode.
        if (mode != w.groupMode()) QTest::mouseClick(mode ? w.ImgAnd : w.ImgOr, Qt::LeftButton);
        w.chkSetDistinct->setChecked(distinct);
        // Number 2 is what the tests later put in OpenedRepNo and look up as RepNO.
        w.txtRepID->setText(QStringLiteral("2"));
        w.mmoReportTitle->setPlainText(QStringLiteral("Persons"));
        QTest::mouseClick(w.btnSave, Qt::LeftButton);
    }
    // Builds the SQL from the stored rows, not from the window, so it shows what a save really
    // wrote. The bracket dialect and inline values make one fixed text that can be compared
    // whichever backend runs.
    server::ReportSqlTexts bracket(int id)
    {
        return server::assembleReportSql(server::buildReportStatement(a(), id),
                                         server::BracketReportDialect(),
                                         server::ReportValues::Inline);
    }

    foundation::Session session;
};
RZ_INSTANTIATE_DB_TEST(ReportDesignAdvTest);

} // namespace

// Takes the example the whole way: design and save, check the SQL text and header, find it in the
// list, reopen it in a second window, and save that unchanged.
TEST_P(ReportDesignAdvTest, WorkedExampleThroughTheWindowSavesAndReopens)
{
    ReportModals modals(a());
    // These copies outlive the first window, which is destroyed at the end of the block, so the
    // reopened one is compared with saved values and not with a live form.
    int id = 0;
    QList<QList<QStringList>> grids;
    std::array<QStringList, kGroups> boxes;
    {
        TfrmRpgDetails3 w(a(), session);
        w.show();
        buildExample(w, modals, true, 0);
        ASSERT_TRUE(w.saved()) << modals.texts.join(u'\n').toStdString();
        EXPECT_FALSE(w.lastTestFailed());
        // No picker or message box may wait for the user while a transaction is open, since it
        // would hold its locks for as long as the user takes.
        EXPECT_EQ(modals.maxOpenTransactions, 0);
        EXPECT_TRUE(modals.texts.last().contains(QStringLiteral("ذخيره سازي با موفقيت انجام شد")));
        id = w.ReportId;
        grids << w.stgFieldList->allRows() << w.stgCondition->allRows() << w.stgRelation->allRows();
        boxes = w.groups().texts;
        w.grab().save(rztest::shotsDir() +
                      QStringLiteral("adv58-designer-%1.png")
                          .arg(QString::fromStdString(backendName(backend()))));
    }
    ASSERT_GT(id, 0);
    const server::ReportSqlTexts t = bracket(id);
    const QString select = QStringLiteral(
        " SELECT TOP 100 PERCENT  [Person].name as [Name] , [Unit].title as [Unit name] , "
        "[Person].[hours1]+[Person].[hours2] as [Hours]");
    EXPECT_EQ(t.select.text, select);
    EXPECT_EQ(t.from.text, QStringLiteral(" FROM person as [Person] INNER JOIN unit as [Unit] ON "
                                          "1=1  and [Person].unitref = [Unit].id"));
    // Conditions 1 and 2 form the first bracket, joined by AND, and condition 3 the second. Mode 0
    // puts OR between the brackets.
    EXPECT_EQ(t.where.text, QStringLiteral(" Where ([Person].sex IS NULL AND [Person].name IS NOT "
                                           "NULL) OR ([Unit].title IS NOT NULL)"));
    // With distinct set, each selected expression is grouped by, the formula in full rather than
    // by its title.
    EXPECT_EQ(t.groupBy.text, QStringLiteral("  Group By [Person].name,[Unit].title,"
                                             "[Person].[hours1]+[Person].[hours2] "));
    EXPECT_EQ(t.orderBy.text, QStringLiteral(" ORDER BY 2 ASC "));
    const db::Rows header = a().query(
        QStringLiteral("SELECT IsAdvanced, SetDistinct, Cond, Region_Id, OwnerID, RepNO, RepName "
                       "FROM P_RPG WHERE ID = ?"),
        {id});
    // The flag reads the other way round from its name: a report saved by this designer has
    // IsAdvanced 0, and converting it to a standard report sets 1.
    EXPECT_EQ(header[0].integer(QStringLiteral("IsAdvanced")), 0);
    EXPECT_EQ(header[0].integer(QStringLiteral("SetDistinct")), 1);
    EXPECT_EQ(header[0].integer(QStringLiteral("Region_Id")), 7401);
    EXPECT_EQ(header[0].integer(QStringLiteral("OwnerID")), 5);

    // The owner sees the report in the list.
    ReportListScope scope;
    // The scope repeats the session's user and region, so the report has to be found as its owner
    // would find it.
    scope.userId = 5;
    scope.userCode = QStringLiteral("u5");
    scope.regionIdText = QStringLiteral("7401");
    scope.systemId = 7;
    const db::Rows list = loadReportList(a(), scope);
    bool listed = false;
    for (int i = 0; i < list.size(); ++i)
        listed = listed || list[i].integer(QStringLiteral("RepNO")) == 2;
    EXPECT_TRUE(listed);

    // Reopened: every visible and hidden cell and every group box the same.
    TfrmRpgDetails3 again(a(), session);
    // Id, number, mode and header are set before show(), as the report is loaded by the time
    // show() returns: the grids are compared right after it with no call between.
    again.ReportId = id;
    again.OpenedRepNo = 2;
    again.EditMode = true;
    again.setHeader(2, QStringLiteral("Persons"), QString(), false, true);
    again.show();
    EXPECT_EQ(again.stgFieldList->allRows(), grids[0]);
    {
        // Compared cell by cell, hidden cells included, so a failure names the row and cell that
        // differ.
        const Rows now = again.stgCondition->allRows();
        ASSERT_EQ(now.size(), grids[1].size());
        for (int r = 0; r < now.size(); ++r)
            for (int c = 0; c < ReportDesignGrid::kCells; ++c)
                EXPECT_EQ(now[r].value(c), grids[1][r].value(c)) << "row " << r << " cell " << c;
    }
    // The relation grid is compared without its trailing blank row.
    const auto complete = [](Rows rows) {
        // The search starts at begin() + 1 to keep the header, whose first cell may be empty as
        // well. The list must therefore hold at least that one row.
        rows.erase(std::remove_if(rows.begin() + 1, rows.end(),
                                  [](const QStringList& r) { return r.value(0).isEmpty(); }),
                   rows.end());
        return rows;
    };
    EXPECT_EQ(complete(again.stgRelation->allRows()), complete(grids[2]));
    EXPECT_EQ(again.groups().texts, boxes);
    EXPECT_TRUE(again.btnConvert->isVisible());
    EXPECT_EQ(again.files().alias, (QStringList{"[Person]", "[Unit]"}));
    // Saving it again unchanged keeps one report under the number.
    again.btnSaveClick();
    EXPECT_TRUE(again.saved());
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM P_RPG WHERE RepNO = 2")).toInt(), 1);
    // The SQL is built again from the first id, so the second save must have kept that id and its
    // conditions.
    EXPECT_EQ(bracket(id).where.text, t.where.text);
}

// loadDefinition has to give from the connection and id alone what the window showed when it
// saved: files, alias register, group mode and all three grids.
TEST_P(ReportDesignAdvTest, TheDefinitionLoadsWithoutTheWindow)
{
    ReportModals modals(a());
    int id = 0;
    QList<Rows> grids;
    adv::Files files;
    adv::AliasRegister aliases;
    {
        TfrmRpgDetails3 w(a(), session);
        w.show();
        buildExample(w, modals, true, 1);
        ASSERT_TRUE(w.saved()) << modals.texts.join(u'\n').toStdString();
        id = w.ReportId;
        grids << w.stgFieldList->allRows() << w.stgCondition->allRows() << w.stgRelation->allRows();
        files = w.files();
        aliases = w.aliasRegister();
    }
    const LoadedDefinition d = adv::loadDefinition(a(), id);
    EXPECT_EQ(d.groupMode, 1);
    EXPECT_EQ(d.files.alias, files.alias);
    EXPECT_EQ(d.files.tableId, files.tableId);
    EXPECT_EQ(d.files.join, files.join);
    EXPECT_EQ(d.aliases.aliasName, aliases.aliasName);
    EXPECT_EQ(d.aliases.tableId, aliases.tableId);
    // the data rows as the window had them (it may keep a blank row more at the end)
    const auto sameRows = [](const Rows& loaded, const Rows& shown) {
        // Compares the data rows without the header, then requires any surplus row in the window
        // to be blank. With four loaded rows and five shown, rows 1 to 3 must match and row 4 must
        // be empty.
        ASSERT_GE(shown.size(), loaded.size());
        EXPECT_EQ(loaded.mid(1), shown.mid(1, loaded.size() - 1));
        for (const QStringList& extra : shown.mid(loaded.size()))
            EXPECT_TRUE(extra.join(QString()).trimmed().isEmpty());
    };
    sameRows(d.fields, grids[0]);
    // the stored marks give the groups the window had
    Rows conditions = d.conditions;
    // The loaded rows carry the groups just as marks. They are read into groups and written back
    // by the rebuild, so that the marks have the form the window gives them, with "0" for no
    // membership, before the cells are compared.
    ConditionGroups groups;
    groupsFromMarks(conditions, groups);
    RebuildAllGroupMarks(conditions, groups);
    EXPECT_FALSE(AllGroupsEmpty(groups));
    sameRows(conditions, grids[1]);
    sameRows(d.relations, grids[2]);

    // a report without rows still gives every grid one blank data row
    const LoadedDefinition none = adv::loadDefinition(a(), id + 1000);
    EXPECT_TRUE(none.files.alias.isEmpty());
    for (const Rows* g : {&none.fields, &none.conditions, &none.relations}) {
        // Two rows are the header and one blank row, which lets a caller rely on row 1 even when
        // the id matches no report.
        ASSERT_EQ(g->size(), 2);
        EXPECT_TRUE(g->at(1).join(QString()).isEmpty());
    }
}

// Uses mode 1 without distinct, then empties the groups to see what a save makes of conditions
// that stand in none.
TEST_P(ReportDesignAdvTest, ModeOneWithoutDistinctAndWithoutGroups)
{
    ReportModals modals(a());
    TfrmRpgDetails3 w(a(), session);
    w.show();
    buildExample(w, modals, false, 1);
    ASSERT_TRUE(w.saved());
    const server::ReportSqlTexts t = bracket(w.ReportId);
    // The mirror image of mode 0: OR inside the brackets and AND between them, with the same two
    // groups.
    EXPECT_EQ(t.where.text, QStringLiteral(" Where ([Person].sex IS NULL OR [Person].name IS NOT "
                                           "NULL) AND ([Unit].title IS NOT NULL)"));
    // The grouping text is still assembled without distinct, but it is left out of the finished
    // query. SetDistinct decides whether it is used, not whether it exists.
    EXPECT_FALSE(t.query.text.contains(QStringLiteral("Group By")));
    EXPECT_FALSE(t.groupBy.text.isEmpty());

    // Every group emptied: the save asks (Yes), then stores every condition in group 1.
    for (int g = kGroups; g >= 1; --g)
        while (!w.groups().numbers[g - 1].isEmpty())
            w.RemoveFromGroup(g, 0);
    // A second save from the window that made the report saves over it, under a new title too.
    const int first = w.ReportId;
    w.mmoReportTitle->setPlainText(QStringLiteral("Persons again"));
    // This Yes answers the question about conditions outside the groups. It must be queued before
    // the click, as the box opens while the click is being handled.
    modals.steps << ReportModals::Step{QStringLiteral("Yes"), {}};
    modals.texts.clear();
    QTest::mouseClick(w.btnSave, Qt::LeftButton);
    ASSERT_FALSE(modals.texts.isEmpty());
    EXPECT_TRUE(modals.texts[0].contains(QStringLiteral("در گروههاي انتخاب قرار نگرفته اند")));
    // The number 2 belongs to this window's own report, so saving over it must raise no complaint
    // about a duplicate.
    EXPECT_FALSE(modals.texts.join(u'\n').contains(QStringLiteral("تکراري")))
        << modals.texts.join(u'\n').toStdString();
    EXPECT_EQ(w.ReportId, first);
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM P_RPG WHERE RepNO = 2")).toInt(), 1);
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT RepName FROM P_RPG WHERE ID = ?"), {first}).toString(),
        QStringLiteral("Persons again"));
    // All three conditions carry the mark of group 1 and a 0 for group 2, the same marks that
    // dropping them into group 1 would leave.
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM P_RPG_Condition WHERE RPG_ID = ? "
                                        "AND BoxId1 = 1 AND BoxId2 = 0"),
                         {w.ReportId})
                  .toInt(),
              3);
    // Stored in group 1, the conditions keep applying, now and after reopening alike.
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT Cond FROM P_RPG WHERE ID = ?"), {w.ReportId}).toInt(), 0);
    // The mode has gone from 1 back to 0 with the move to one group. Under mode 1 that bracket
    // would be joined by OR, and a row meeting a single condition would be listed.
    EXPECT_EQ(bracket(w.ReportId).where.text,
              QStringLiteral(" Where ([Person].sex IS NULL AND [Person].name IS NOT NULL AND "
                             "[Unit].title IS NOT NULL)"));
}

// Breaks the saved report in one way after another and expects each save to be refused. Every
// fault is put right before the next, so that the message read belongs to the new one.
TEST_P(ReportDesignAdvTest, RefusalsWriteNothing)
{
    ReportModals modals(a());
    TfrmRpgDetails3 w(a(), session);
    w.show();
    buildExample(w, modals, false, 0);
    ASSERT_TRUE(w.saved());
    // The baseline for the check after the refused saves: the stored conditions must still be as
    // many.
    const int before = a().scalar(QStringLiteral("SELECT COUNT(*) FROM P_RPG_Condition")).toInt();
    // A group left empty between filled groups.
    w.stgCondition->selectCell(3, acTitle);
    // Condition 3 is put in group 3 and then taken out of group 2. Groups 1 and 3 are filled with
    // 2 empty between them, the {1, 3} case of GroupsFilledInOrder.
    w.GroupDrop(3);
    w.RemoveFromGroup(2, 0);
    modals.texts.clear();
    w.btnSaveClick();
    ASSERT_FALSE(modals.texts.isEmpty());
    EXPECT_TRUE(
        modals.texts.last().contains(QStringLiteral("گروه هاي انتخاب را به ترتيب پر کنيد")));
    // A bad date.
    w.RemoveFromGroup(3, 0);
    w.stgCondition->selectCell(3, acTitle);
    // Condition 3 returns to group 2, which closes the gap; otherwise the save would stop at the
    // group order and not reach the date.
    w.GroupDrop(2);
    // The cells are set directly and not through the pickers, which turns the IS NULL condition
    // into a date comparison with month 13.
    w.stgCondition->setCell(1, acOperator, QStringLiteral("1"));
    w.stgCondition->setCell(1, acDataType, QStringLiteral("datetime"));
    w.stgCondition->setCell(1, acValue, QStringLiteral("1390/13/01"));
    modals.texts.clear();
    w.btnSaveClick();
    EXPECT_TRUE(modals.texts.last().contains(QStringLiteral("تاريخ وارد شده صحيح نمي باشد")));
    // A cleared formula.
    w.stgCondition->setCell(1, acValue, QStringLiteral("1390/12/01"));
    // The date above is valid again, so the cleared formula is the fault left. Row 3 is the
    // computed Hours column, and Delete empties its formula cell.
    w.stgFieldList->setFocus();
    w.stgFieldList->selectCell(3, afFormula);
    QTest::keyClick(w.stgFieldList, Qt::Key_Delete);
    modals.texts.clear();
    w.btnSaveClick();
    EXPECT_TRUE(modals.texts.last().contains(QStringLiteral("در فيلد محاسباتي چيزي وجود ندارد")));
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM P_RPG_Condition")).toInt(), before);
    // A number of 10000 or more is refused for a user who is not the admin.
    w.txtRepID->setText(QStringLiteral("10000"));
    modals.texts.clear();
    w.btnSaveClick();
    EXPECT_TRUE(
        modals.texts.last().contains(QStringLiteral("شماره گزارش بايد کمتر از 10000 باشد")));
    modals.texts.clear();
    // Ctrl+End in the number box runs the same check without the save button, so the limit holds
    // on both ways in.
    w.txtRepID->setFocus();
    QTest::keyClick(w.txtRepID, Qt::Key_End, Qt::ControlModifier);
    EXPECT_TRUE(
        modals.texts.last().contains(QStringLiteral("شماره گزارش بايد کمتر از 10000 باشد")));
    w.grab().save(rztest::shotsDir() + QStringLiteral("adv58-conditions-%1.png")
                                           .arg(QString::fromStdString(backendName(backend()))));
}

TEST_P(ReportDesignAdvTest, NewNumbersLeaveOtherReportsAlone)
{
    // Another report holds number 3 in another region.
    const int other = rpt::standardExample(a(), false, 3);
    // Numbers are kept apart by region. In region 1200 the other report's 3 does not stand in the
    // way of a 3 saved from region 7401; the same number within 7401 is refused, as
    // AFailedTestReplacesOnlyTheWindowsOwnReport shows.
    a().exec(QStringLiteral("UPDATE P_RPG SET Region_Id = 1200 WHERE ID = ?"), {other});
    ReportModals modals(a());
    TfrmRpgDetails3 w(a(), session);
    w.show();
    buildExample(w, modals, true, 0);
    ASSERT_TRUE(w.saved());
    const int first = w.ReportId;
    // Saved again under a new number: a copy; the old report stays.
    w.txtRepID->setText(QStringLiteral("3"));
    // The number opened is 2 and the one typed is 3. That difference is what turns the save into a
    // copy, even though ReportId still names the first report.
    w.OpenedRepNo = 2;
    w.ReportId = first;
    w.EditMode = true;
    w.btnSaveClick();
    EXPECT_NE(w.ReportId, first);
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT COUNT(*) FROM P_RPG_Fields WHERE RPG_ID = ?"), {first})
            .toInt(),
        3);
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT COUNT(*) FROM P_RPG WHERE ID = ?"), {other}).toInt(), 1);
    // The standard example has four columns and the copy three, so a save that had written over
    // the other report would show in this count.
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT COUNT(*) FROM P_RPG_Fields WHERE RPG_ID = ?"), {other})
            .toInt(),
        4);
}

// Conversion must change how a report is stored and opened but not what it lists, so its result
// rows are taken before and after.
TEST_P(ReportDesignAdvTest, ConversionMakesAStandardReport)
{
    const int id = rpt::advancedExample(a());
    ReportModals modals(a());
    TfrmRpgDetails3 w(a(), session);
    w.ReportId = id;
    w.OpenedRepNo = 2;
    w.EditMode = true;
    w.setHeader(2, QStringLiteral("Persons"), QString(), false, true);
    w.show();
    EXPECT_EQ(w.groups().numbers[0], (QStringList{"1", "2"}));
    EXPECT_EQ(w.groups().numbers[1], QStringList{"3"});
    // Builds the statement from the stored definition on each call and runs it in the backend's
    // own dialect with bound values. Calling it again after the conversion therefore tests the
    // converted rows.
    const auto rows = [this, id] {
        const server::ReportSqlTexts t =
            server::assembleReportSql(server::buildReportStatement(a(), id),
                                      server::reportDialectOf(a()), server::ReportValues::Bound);
        const db::Rows r = a().query(t.query.text, t.query.params);
        QStringList out;
        for (const QVariantList& row : r.values) {
            QStringList cells;
            for (const QVariant& v : row)
                cells << v.toString();
            out << cells.join(u'|');
        }
        return out;
    };
    const QStringList before = rows();
    // Two empty results would be equal too, so the comparison below needs at least one row to mean
    // anything.
    ASSERT_FALSE(before.isEmpty());
    QTest::mouseClick(w.btnConvert, Qt::LeftButton);
    EXPECT_TRUE(modals.texts.join(u' ').contains(QStringLiteral("انتقال انجام شد")));
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT IsAdvanced FROM P_RPG WHERE ID = ?"), {id}).toInt(),
              1);
    // The lists are compared in order, so the sort has to survive the conversion along with the
    // columns and conditions.
    EXPECT_EQ(rows(), before);
    // The converted report opens in the standard designer with its columns and conditions.
    TfrmRpgDetails2 standard(a(), session);
    standard.ReportId = id;
    standard.OpenedRepNo = 2;
    standard.EditMode = true;
    standard.setHeaderBoxes(QStringLiteral("2"), QString(), QStringLiteral("Persons"), false, true);
    standard.show();
    EXPECT_EQ(standard.fieldGrid()->cell(1, 2), QStringLiteral("Name"));
    EXPECT_EQ(standard.fieldGrid()->cell(3, 2), QStringLiteral("Hours"));
    EXPECT_EQ(standard.conditionGrid()->cell(3, 2), QStringLiteral("Title"));
    standard.hide();
}

TEST_P(ReportDesignAdvTest, TheListOpensTheAdvancedDesigner)
{
    const int id = rpt::advancedExample(a());
    // The example is moved to the session's region and owner so that the list shows it to this
    // user.
    a().exec(QStringLiteral("UPDATE P_RPG SET Region_Id = 7401, OwnerID = 5 WHERE ID = ?"), {id});
    TfrmRPG list(a(), session);
    // The list lives on the stack. If closing it deleted it, it would be destroyed a second time
    // at the end of the test.
    list.setAttribute(Qt::WA_DeleteOnClose, false);
    list.show();
    list.OpenReportList();
    // The report must be the current record, as Enter in the grid opens that one.
    ASSERT_TRUE(list.list()->locate(QStringLiteral("ID"), id));
    ReportModals modals(a());
    QStringList opened;
    // `opened` is captured by reference and collects what each window showed. That holds because
    // the steps run inside the key clicks of this test, while the list still exists; the flag is
    // copied.
    const auto look = [&opened](bool expectEdit) {
        return ReportModals::Step{QString(), [&opened, expectEdit](QDialog* d) {
                                      auto* w = qobject_cast<TfrmRpgDetails3*>(d);
                                      ASSERT_NE(w, nullptr);
                                      EXPECT_EQ(w->EditMode, expectEdit);
                                      opened << w->txtRepID->text() + u'|' +
                                                    w->files().alias.join(u',');
                                      // Closing an unsaved design asks a question, which the "No"
                                      // queued after this step answers.
                                      w->close();
                                  }};
    };
    // Edit (Enter in the grid) of a report with IsAdvanced 0, then Alt+F2 for a new one; each
    // closed unsaved with "No".
    modals.steps << look(true) << ReportModals::Step{QStringLiteral("No"), {}};
    list.grid()->setFocus();
    QTest::keyClick(list.grid(), Qt::Key_Return);
    modals.steps << look(false) << ReportModals::Step{QStringLiteral("No"), {}};
    QTest::keyClick(list.grid(), Qt::Key_F2, Qt::AltModifier);
    ASSERT_EQ(opened.size(), 2) << modals.texts.join(u'\n').toStdString();
    // The edited report shows its number and both files. The new one has neither, so just the
    // separator remains.
    EXPECT_EQ(opened[0], QStringLiteral("2|[Person],[Unit]"));
    EXPECT_EQ(opened[1], QStringLiteral("|"));
}

// Copying and deleting change row positions, while the groups go by condition number. Each step
// checks that the boxes and marks still point to the right conditions.
TEST_P(ReportDesignAdvTest, CopiedAndDeletedConditionsKeepTheGroupsRight)
{
    ReportModals modals(a());
    TfrmRpgDetails3 w(a(), session);
    w.show();
    buildExample(w, modals, true, 0);
    ASSERT_TRUE(w.saved());
    ReportDesignGrid* c = w.stgCondition;
    // Ctrl+C: the copy below stands in group 1 too, as a condition of its own number.
    c->setFocus();
    c->selectCell(1, acTitle);
    QTest::keyClick(c, Qt::Key_C, Qt::ControlModifier);
    ASSERT_EQ(c->dataRows(), 4);
    EXPECT_EQ(c->row(), 2);
    // The copy takes the next free number, 4, though it stands in row 2, so from here on row and
    // number no longer agree. In the group it is added at the end, after 2.
    EXPECT_EQ(c->cell(2, acNumber), QStringLiteral("4"));
    EXPECT_EQ(c->cell(2, acMark1), QStringLiteral("1"));
    EXPECT_EQ(w.groups().numbers[0], (QStringList{"1", "2", "4"}));
    // the copy deleted (Ctrl+Backspace): its source stays in group 1
    c->selectCell(2, acTitle);
    QTest::keyClick(c, Qt::Key_Backspace, Qt::ControlModifier);
    ASSERT_EQ(c->dataRows(), 3);
    EXPECT_EQ(w.groups().numbers[0], (QStringList{"1", "2"}));
    EXPECT_EQ(c->cell(1, acMark1), QStringLiteral("1"));
    // copied again for the steps below
    c->selectCell(1, acTitle);
    // With the first copy deleted, 3 is the highest number again and this copy also becomes 4. The
    // rows now hold conditions 1, 4, 2 and 3, in that order.
    QTest::keyClick(c, Qt::Key_C, Qt::ControlModifier);
    ASSERT_EQ(c->dataRows(), 4);
    // A drop of a row without a field does nothing.
    c->setDataRows(5);
    c->selectCell(5, acTitle);
    w.GroupDrop(3);
    EXPECT_TRUE(w.groups().numbers[2].isEmpty());
    // Ctrl+Backspace on condition 3 (row 4) clears it from group 2; the others stay.
    c->selectCell(4, acTitle);
    QTest::keyClick(c, Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_TRUE(w.groups().numbers[1].isEmpty());
    // The list shown on screen has to follow the group data, so both are checked.
    EXPECT_TRUE(w.groupBoxes[1]->count() == 0);
    EXPECT_EQ(w.groups().numbers[0], (QStringList{"1", "2", "4"}));
    EXPECT_EQ(w.groupBoxes[0]->count(), 3);
}

// A read-only report locks its definition but leaves number, title and save usable, as those are
// what saving a copy needs.
TEST_P(ReportDesignAdvTest, ReadOnlyLeavesTheCopyPossible)
{
    const int id = rpt::advancedExample(a());
    ReportModals modals(a());
    TfrmRpgDetails3 w(a(), session);
    w.ReportId = id;
    w.OpenedRepNo = 2;
    w.EditMode = true;
    // Like the id and header, ReadOnly is set before show(), so the window comes up already
    // locked.
    w.ReadOnly = true;
    w.setHeader(2, QStringLiteral("Persons"), QString(), false, true);
    w.show();
    EXPECT_FALSE(w.pnlShowFields->isEnabled());
    EXPECT_FALSE(w.pnlConditions->isEnabled());
    EXPECT_FALSE(w.lbxInputFile->isEnabled());
    EXPECT_FALSE(w.chkSetDistinct->isEnabled());
    EXPECT_TRUE(w.txtRepID->isEnabled());
    EXPECT_TRUE(w.mmoReportTitle->isEnabled());
    EXPECT_TRUE(w.btnSave->isEnabled());
    // Ctrl+Shift+1 in the number shows the report-file box.
    EXPECT_FALSE(w.chkReport->isVisible());
    w.txtRepID->setFocus();
    // Shift turns the 1 key into an exclamation mark, and that is the key code the window receives
    // together with both modifiers.
    QTest::keyClick(w.txtRepID, Qt::Key_Exclam, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(w.chkReport->isVisible());
    // Saved under another number: a copy with the same rows; the original stays.
    w.txtRepID->setText(QStringLiteral("12"));
    w.btnSaveClick();
    EXPECT_TRUE(w.saved()) << modals.texts.join(u'\n').toStdString();
    EXPECT_NE(w.ReportId, id);
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM P_RPG_Condition WHERE RPG_ID = ?"),
                         {w.ReportId})
                  .toInt(),
              3);
    // The copy is built from a locked window, so matching SQL shows that the conditions and their
    // groups went over whole.
    EXPECT_EQ(bracket(w.ReportId).where.text, bracket(id).where.text);
}

TEST_P(ReportDesignAdvTest, HelpOverlaysComeFromTheResources)
{
    TfrmRpgDetails3 w(a(), session);
    w.show();
    for (QPushButton* b : {w.btnFileHelp, w.btnFieldHelp, w.btnCondHelp}) {
        QTest::mouseClick(b, Qt::LeftButton);
        EXPECT_TRUE(w.pnlHelp->isVisible());
        // The overlay starts at the top left and spans the window's width, with a fixed height of
        // 650 whatever the window's own height.
        EXPECT_EQ(w.pnlHelp->geometry(), QRect(0, 0, w.width(), 650));
        if (b == w.btnCondHelp)
            w.grab().save(rztest::shotsDir() +
                          QStringLiteral("adv58-help-%1.png")
                              .arg(QString::fromStdString(backendName(backend()))));
        QTest::mouseClick(w.pnlHelp, Qt::LeftButton);
        EXPECT_FALSE(w.pnlHelp->isVisible());
    }
    // The overlay would also turn visible without its picture, so the picture is loaded on its
    // own: QImage is null when the resource is missing or unreadable.
    EXPECT_FALSE(QImage(QStringLiteral(":/reports/help/AdvCond.png")).isNull());
}

// A save whose trial run fails is still kept, but it may replace nothing except the report this
// window made.
TEST_P(ReportDesignAdvTest, AFailedTestReplacesOnlyTheWindowsOwnReport)
{
    ReportModals modals(a());
    TfrmRpgDetails3 w(a(), session);
    w.show();
    buildExample(w, modals, true, 0);
    ASSERT_TRUE(w.saved());
    const int mine = w.ReportId;
    // Another report of the same system and region holds number 3.
    const int other = rpt::standardExample(a(), false, 3);
    // Now the other report shares the region as well, so number 3 is taken for this session.
    a().exec(QStringLiteral("UPDATE P_RPG SET Region_Id = 7401 WHERE ID = ?"), {other});
    // The table behind a file disappears: the count test of the next save fails.
    a().exec(backend() == Backend::PostgreSQL ? QStringLiteral("DROP TABLE unit CASCADE")
                                              : QStringLiteral("DROP TABLE unit"));
    w.OpenedRepNo = 2;
    modals.texts.clear();
    w.btnSaveClick();
    // The message says that the report was saved but has an error, so a failed test is reported
    // without undoing the save. The id must stay the same, which shows that no second report was
    // made.
    EXPECT_TRUE(w.lastTestFailed());
    EXPECT_TRUE(modals.texts.join(u'\n').contains(
        QStringLiteral("ذخيره سازي با موفقيت انجام شد اما گزارش شما داراي خطا مي باشد")));
    EXPECT_EQ(w.ReportId, mine);
    // A new number held by that other report: refused, the other report untouched.
    w.txtRepID->setText(QStringLiteral("3"));
    modals.texts.clear();
    w.btnSaveClick();
    EXPECT_TRUE(modals.texts.join(u'\n').contains(QStringLiteral("شماره گزارش تکراري است")));
    // The refused save must leave the other report its four columns, and the window's own report
    // must still exist under its id.
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT COUNT(*) FROM P_RPG_Fields WHERE RPG_ID = ?"), {other})
            .toInt(),
        4);
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM P_RPG WHERE ID = ?"), {mine}).toInt(),
              1);
}

// Follows the keys of the file list and the join list beside it, then the removal of a file while
// it is in use and after its last use is gone.
TEST_P(ReportDesignAdvTest, FileListKeys)
{
    const int id = rpt::advancedExample(a());
    ReportModals modals(a());
    TfrmRpgDetails3 w(a(), session);
    w.ReportId = id;
    w.OpenedRepNo = 2;
    w.EditMode = true;
    w.show();
    // hasFocus() is true only in the active window, so the window is activated before the focus is
    // checked.
    QApplication::setActiveWindow(&w);
    ASSERT_EQ(w.files().alias, (QStringList{"[Person]", "[Unit]"}));
    // Left moves to the join list on the same entry; Enter toggles all but the first.
    w.lbxInputFile->setFocus();
    w.lbxInputFile->setCurrentRow(1);
    QTest::keyClick(w.lbxInputFile, Qt::Key_Left);
    EXPECT_TRUE(w.lbxJoinType->hasFocus());
    EXPECT_EQ(w.lbxJoinType->currentRow(), 1);
    QTest::keyClick(w.lbxJoinType, Qt::Key_Return);
    EXPECT_EQ(w.lbxJoinType->item(1)->text(), QStringLiteral("OR"));
    QTest::keyClick(w.lbxJoinType, Qt::Key_Return);
    EXPECT_EQ(w.lbxJoinType->item(1)->text(), QStringLiteral("AND"));
    w.lbxJoinType->setCurrentRow(0);
    QTest::keyClick(w.lbxJoinType, Qt::Key_Return);
    EXPECT_EQ(w.lbxJoinType->item(0)->text(), QStringLiteral("اصلي"));
    QTest::keyClick(w.lbxJoinType, Qt::Key_Right);
    EXPECT_TRUE(w.lbxInputFile->hasFocus());
    // Ctrl+Backspace removes only the last file, and only when nothing uses it.
    w.lbxInputFile->setCurrentRow(0);
    // Nothing is removed here because [Person] is not the last file. The later try on [Unit] does
    // meet the last-file rule and is stopped by its use in columns and conditions instead.
    QTest::keyClick(w.lbxInputFile, Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(w.files().count(), 2);
    w.lbxInputFile->setCurrentRow(1);
    modals.texts.clear();
    QTest::keyClick(w.lbxInputFile, Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(w.files().count(), 2);
    ASSERT_FALSE(modals.texts.isEmpty());
    EXPECT_TRUE(modals.texts.last().contains(QStringLiteral("بکار رفته اند")));
    // Unused: the file, its register entry and its relations go.
    for (int r = w.stgFieldList->dataRows(); r >= 1; --r)
        if (w.stgFieldList->cell(r, afFile) == QStringLiteral("[Unit]"))
            w.stgFieldList->DeleteGridRow(r);
    // Counting down keeps the rows still to be visited in place, as a deletion shifts only those
    // below it.
    for (int r = w.stgCondition->dataRows(); r >= 1; --r)
        if (w.stgCondition->cell(r, acFile) == QStringLiteral("[Unit]"))
            w.stgCondition->DeleteGridRow(r);
    // The relation to [Unit] is still there at this point and does not prevent the removal. It is
    // cleared along with the file, in contrast to columns and conditions, which must be gone
    // beforehand.
    w.lbxInputFile->setCurrentRow(1);
    QTest::keyClick(w.lbxInputFile, Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(w.files().alias, QStringList{"[Person]"});
    EXPECT_EQ(w.aliasRegister().count(), 1);
    EXPECT_TRUE(w.stgRelation->cell(1, arFile2).isEmpty());
}
