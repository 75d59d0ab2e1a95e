/*
 * Checks the report list of the report builder: which reports a user sees, who may delete them,
 * what a delete removes and where the cursor lands afterwards. Rows are inserted straight into
 * P_RPG, then read back either through the rule functions alone or through a real TfrmRPG driven
 * by clicks and keys. Modal dialogs block the call that opens them, so a test creates a
 * ReportModals and queues its steps before the click; the helper answers from its timer and keeps
 * the dialog texts for the checks. Results are then compared both in the form's list and in the
 * database.
 */
#include "core/data_set.h"
#include "core/session.h"
#include "db/connection.h"
#include "reports/report_list.h"
#include "reports/report_list_form.h"
#include "reports/report_modals.h"
#include "reports/report_transfer.h"
#include "support/db_fixture.h"
#include "support/shots.h"
#include "widgets/data_grid.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <tuple>

using namespace rztest;
using namespace reports;

namespace
{

class ReportListTest : public DbTest
{
protected:
    // A report header with the columns the list and the delete read.
    int addReport(int number, QVariant region, QVariant owner, QVariant permission, int system = 7,
                  const QString& name = QString())
    {
        // RETURNING ID hands back the row's key from the same statement. That key, not RepNO, is
        // what the RPG_ID columns of the child tables refer to, so tests keep it whenever they add
        // child rows. An empty name becomes a title built from the number.
        return int(
            a().query(QStringLiteral("INSERT INTO P_RPG (RepNO, RepName, systemid, "
                                     "Region_Id, OwnerID, Permission, IsAdvanced) VALUES "
                                     "(?, ?, ?, ?, ?, ?, 1) RETURNING ID"),
                      {number, name.isEmpty() ? QStringLiteral("گزارش %1").arg(number) : name,
                       system, region, owner, permission})
                .value(0, 0)
                .toInt());
    }
    // Keeps the order of the loaded list, so comparing the result with an expected list checks the
    // sorting as well as the selection.
    QList<qint64> numbers(const ReportListScope& scope)
    {
        const db::Rows r = loadReportList(a(), scope);
        QList<qint64> out;
        for (int i = 0; i < r.size(); ++i)
            out << r[i].integer(QStringLiteral("RepNO"));
        return out;
    }
    // Builds the scope the rule functions take without a form or a session. The region stays text
    // here, as the rules read it from regionIdText.
    static ReportListScope user(int id, const char* code, const char* region, bool admin = false)
    {
        ReportListScope s;
        s.userId = id;
        s.userCode = QString::fromLatin1(code);
        s.regionIdText = QString::fromLatin1(region);
        s.isAdmin = admin;
        return s;
    }
    // The counterpart of user() for tests that open the form. The region is given once as text and
    // converted, so "12" fills both RegionIdText and RegionId and the two cannot disagree. The
    // session only points at the fixture's connection.
    foundation::Session session(int id, const char* code, const char* region, bool admin = false)
    {
        foundation::Session s;
        s.UserId = id;
        s.UserCode = QString::fromLatin1(code);
        s.RegionIdText = QString::fromLatin1(region);
        s.RegionId = s.RegionIdText.toInt();
        s.IsAdmin = admin;
        s.a = &a();
        return s;
    }
    // Asks the database directly, so a check does not depend on what the form has loaded.
    qint64 count(const QString& sql, const QVariantList& values = {})
    {
        return a().scalar(sql, values).toLongLong();
    }
};
// TEST_P bodies run only for an instantiated suite; inside a test backend() tells which database
// the current run uses.
RZ_INSTANTIATE_DB_TEST(ReportListTest);

} // namespace

// One set of seven rows serves five users. User 5 in region 12 gets 1, 2 and 3, the first only
// because he owns it; user 6 in the same region loses that one. The exact code "manager" with
// region "0" reaches across regions and gets everything of system 7, while "Manager" falls back to
// the region 0 row, number 5.
TEST_P(ReportListTest, VisibilityByRegionOwnerPermissionAndManager)
{
    addReport(1, 12, 5, 0);          // the owner's closed report
    addReport(2, 12, 5, QVariant()); // NULL permission reads as 7
    addReport(3, 12, 5, 7);
    addReport(4, QVariant(), QVariant(), QVariant()); // no region: the manager alone
    addReport(5, 0, QVariant(), QVariant());          // region 0: admin and manager accounts
    addReport(6, 12, 5, 7, 3);                        // another system: nobody here
    addReport(7, 13, 6, 7);                           // another region
    struct Case {
        ReportListScope scope;
        QList<qint64> expected;
    } cases[] = {
        {user(5, "ali", "12"), {1, 2, 3}},
        {user(6, "reza", "12"), {2, 3}},
        {user(9, "manager", "0"), {1, 2, 3, 4, 5, 7}},
        {user(9, "Manager", "0"), {5}}, // the flag needs the exact code
        {user(1, "ADMIN", "0", true), {5}},
    };
    // EXPECT rather than ASSERT lets the remaining users be checked after a mismatch, and the user
    // code in the output tells which one failed.
    for (const Case& c : cases)
        EXPECT_EQ(numbers(c.scope), c.expected) << c.scope.userCode.toStdString();
}

// Feeds the delete rule hand-made rows, so nothing is stored. The cases pair each allowed delete
// with a near neighbour that is refused: owner 5 against user 6, region 0 against region 12,
// number 9999 against 10000.
TEST_P(ReportListTest, DeleteRulesAndStandardReports)
{
    const ReportListScope owner = user(5, "ali", "12");
    const ReportListScope other = user(6, "reza", "12");
    const ReportListScope manager = user(9, "manager", "0");
    const ReportListScope admin = user(1, "ADMIN", "0", true);
    struct Case {
        ReportListScope scope;
        // The values stand in the order id, report number, region, owner. An empty QVariant is a
        // NULL column, which the rule must tell apart from an owner or a region that is set.
        ReportRowInfo report;
        bool allowed;
    } cases[] = {
        {owner, {1, 20, 12, 5, {}}, true},
        {other, {1, 20, 12, 5, {}}, false},            // another user's report
        {other, {1, 20, 12, QVariant(), {}}, true},    // no owner: whoever sees it
        {manager, {1, 20, 12, QVariant(), {}}, false}, // another region
        {manager, {1, 20, 0, QVariant(), {}}, true},
        {manager, {1, 20, QVariant(), QVariant(), {}}, true}, // empty counts as "0"
        {manager, {1, 20, 0, 5, {}}, false},
        {manager, {1, 20, 0, 9, {}}, true},
        {owner, {1, 9999, 12, 5, {}}, true},
        {owner, {1, 10000, 12, 5, {}}, false}, // standard reports: the admin only
        {admin, {1, 10000, 13, 6, {}}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mayDeleteReport(c.scope, c.report), c.allowed)
            << c.scope.userCode.toStdString() << " " << c.report.repNo;
    // The limit for standard reports is the same as for deleting: 9999 is still an ordinary
    // report, 10000 is not, and the admin is exempt.
    EXPECT_FALSE(isCopyOnlyForUser(owner, 9999));
    EXPECT_TRUE(isCopyOnlyForUser(owner, 10000));
    EXPECT_FALSE(isCopyOnlyForUser(admin, 10000));
}

// A report built on a report file is linked by the file's FileReportNO, not by its ID:
// P_RPG_AlTables.Tableid holds 5001 and RPG_ID names the report that uses it.
TEST_P(ReportListTest, WarningNamesTheReportsBuiltOnAReportFile)
{
    const int file = addReport(10, 12, 5, 7);
    a().exec(QStringLiteral("UPDATE P_RPG SET FileReportNO = 5001, IsReportFile = 1 WHERE ID = ?"),
             {file});
    // A report without a FileReportNO, for the case where nothing can depend on it.
    const int lone = addReport(11, 12, 5, 7);
    // Added as 30 and then 20, so that the expected "20", "30" shows the result is sorted and not
    // in insertion order.
    for (int number : {30, 20}) {
        const int user = addReport(number, 12, 5, 7);
        a().exec(QStringLiteral("INSERT INTO P_RPG_AlTables (RPG_ID, w, Tableid, AliasName) "
                                "VALUES (?, 1, 5001, 'f')"),
                 {user});
    }
    EXPECT_EQ(dependentReportNumbers(a(), file), (QStringList{"20", "30"}));
    EXPECT_EQ(deleteWarningText(dependentReportNumbers(a(), file)),
              QStringLiteral(" گزارشهايي به شماره هاي 20,30 از روي اين گزارش ساخته شده اند\n"
                             " ودر صورت حذف شدن ،گزارشهاي مربوطه بدرستي کار نخواهند کرد\n"));
    EXPECT_TRUE(dependentReportNumbers(a(), lone).isEmpty());
    // With no dependent reports the question stands alone, without the warning in front of it.
    EXPECT_EQ(deleteQuestion({}), QStringLiteral("   آيا از حذف گزارش مورد نظر اطمينان داريد؟"));
}

// Walks one report file through a cancelled and a confirmed delete, then deletes the last row.
// Report 4 owns a view, a row in each child table and an al_RPT_tables entry, and report 5 is
// built on it, so the warning has a number to name.
TEST_P(ReportListTest, DeleteAsksFirstThenRemovesEveryRowAndRelocates)
{
    for (int n : {1, 2, 3})
        addReport(n, 12, 5, 7);
    const int file = addReport(4, 12, 5, 7);
    a().exec(QStringLiteral("UPDATE P_RPG SET FileReportNO = 5002, ViewRpgName = ? WHERE ID = ?"),
             {QStringLiteral("VW_RPG_7_%1").arg(file), file});
    // The view must really exist under the name stored in ViewRpgName for its removal to be seen
    // later. An object name cannot be a bound parameter, so it is put into the text.
    a().exec(QStringLiteral("CREATE VIEW VW_RPG_7_%1 AS SELECT 1 AS x").arg(file));
    const int user = addReport(5, 12, 5, 7);
    a().exec(QStringLiteral("INSERT INTO P_RPG_AlTables (RPG_ID, w, Tableid) VALUES (?, 1, 5002)"),
             {user});
    // One row per child table, tied to the file's ID; without it the zero counts after the delete
    // would prove nothing.
    for (const char* table : {"P_RPG_AlTables", "P_RPG_Condition", "P_RPG_Condition_Group",
                              "P_RPG_Fields", "P_Rpg_Relation", "P_RPG_Tables"})
        a().exec(QStringLiteral("INSERT INTO %1 (RPG_ID) VALUES (?)").arg(QLatin1String(table)),
                 {file});
    a().exec(QStringLiteral("INSERT INTO al_RPT_tables (id, table_id, table_name) VALUES (?, 5002, "
                            "'VW_RPG_7_%1')")
                 .arg(file),
             {file});

    const foundation::Session s = session(5, "ali", "12");
    TfrmRPG form(a(), s);
    // The form lives on the stack, so Qt must not delete it when it closes.
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.OpenReportList();
    form.resize(1100, 500);
    form.show();
    ASSERT_EQ(form.list()->recordCount(), 5);
    // Rows count from zero: row 3 is report number 4, the file.
    form.list()->moveTo(3);
    {
        ReportModals modals(a());
        modals.steps = {{QStringLiteral("Cancel"), {}}};
        // Ctrl+Backspace in the grid starts the same delete as the button. The call returns once
        // the question has been answered, so the texts are complete on the next line.
        QTest::keyClick(form.grid(), Qt::Key_Backspace, Qt::ControlModifier);
        ASSERT_EQ(modals.texts.size(), 1);
        EXPECT_TRUE(modals.texts[0].contains(QStringLiteral("به شماره هاي 5 از روي")));
        // The depth is sampled while the question is open: no transaction may be held while the
        // user is thinking.
        EXPECT_EQ(modals.maxOpenTransactions, 0);
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM P_RPG")), 5);
    {
        ReportModals modals(a());
        modals.steps = {{QStringLiteral("OK"), {}}};
        form.findChild<QPushButton*>(QStringLiteral("btnDelete"))->click();
        EXPECT_EQ(modals.maxOpenTransactions, 0);
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM P_RPG WHERE ID = ?"), {file}), 0);
    // Counts only rows of the deleted ID. The link row of report 5 belongs to another RPG_ID and
    // is not part of this check.
    for (const char* table : {"P_RPG_AlTables", "P_RPG_Condition", "P_RPG_Condition_Group",
                              "P_RPG_Fields", "P_Rpg_Relation", "P_RPG_Tables"})
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE RPG_ID = ?")
                            .arg(QLatin1String(table)),
                        {file}),
                  0)
            << table;
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM al_RPT_tables WHERE id = ?"), {file}), 0);
    // Each database lists its views in its own catalog. PostgreSQL folds unquoted names to lower
    // case, so the name is lowered there; SQLite keeps it as written.
    const QString viewGone =
        backend() == Backend::SQLite
            ? QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'view' AND name = ?")
            : QStringLiteral("SELECT COUNT(*) FROM pg_views WHERE viewname = lower(?)");
    EXPECT_EQ(count(viewGone, {QStringLiteral("VW_RPG_7_%1").arg(file)}), 0);
    // The remembered row is still valid: the cursor stays on the fourth row (number 5 now).
    EXPECT_EQ(form.list()->recNo(), 3);
    EXPECT_EQ(form.list()->value(QStringLiteral("RepNO")).toInt(), 5);

    // The last row deleted: the cursor goes to the new last row.
    form.list()->moveTo(3);
    {
        ReportModals modals(a());
        modals.steps = {{QStringLiteral("OK"), {}}};
        form.findChild<QPushButton*>(QStringLiteral("btnDelete"))->click();
    }
    // Four rows were left and the cursor stood on row 3. With three remaining that row is gone, so
    // the cursor moves to row 2.
    EXPECT_EQ(form.list()->recordCount(), 3);
    EXPECT_EQ(form.list()->recNo(), 2);
}

// Both reports are visible to user 5 through permission 7, yet neither may be deleted: number 1
// belongs to user 6, and 10001 is a standard report even though he owns it.
TEST_P(ReportListTest, RefusedDeleteSaysSoAndWritesNothing)
{
    addReport(1, 12, 6, 7);
    addReport(10001, 12, 5, 7);
    const foundation::Session s = session(5, "ali", "12");
    TfrmRPG form(a(), s);
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.OpenReportList();
    for (int row : {0, 1}) {
        form.list()->moveTo(row);
        // No steps are queued, so the helper answers the refusal with its default OK. A new helper
        // for each row starts with empty texts, and exactly one text means no confirmation was
        // asked before the refusal.
        ReportModals modals(a());
        form.findChild<QPushButton*>(QStringLiteral("btnDelete"))->click();
        ASSERT_EQ(modals.texts.size(), 1);
        EXPECT_TRUE(modals.texts[0].contains(deleteRefusedMessage()));
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM P_RPG")), 2);
}

// Tests the two position rules on plain values first, then their effect in the form. The rows 3,
// 5, 8 stand at 0, 1, 2.
TEST_P(ReportListTest, RelocationRules)
{
    db::Rows list;
    list.columns = {QStringLiteral("RepNO")};
    for (int n : {3, 5, 8})
        list.values.append(QVariantList{n});
    EXPECT_EQ(rowOfReportNumber(list, 8, 3), 2); // the saved number first
    EXPECT_EQ(rowOfReportNumber(list, 0, 5), 1); // else the number stood on before
    // A saved number that is not in the list gives -1; it does not fall back to the previous
    // number 5, which is there.
    EXPECT_EQ(rowOfReportNumber(list, 4, 5), -1);
    // The arguments are the old row and the new row count: a row still inside the list is kept,
    // one past the end becomes the last, and an empty list has no row.
    EXPECT_EQ(rowAfterReopen(1, 3), 1);
    EXPECT_EQ(rowAfterReopen(3, 3), 2);
    EXPECT_EQ(rowAfterReopen(0, 0), -1);

    addReport(3, 12, 5, 7);
    addReport(5, 12, 5, 7);
    const foundation::Session s = session(5, "ali", "12");
    TfrmRPG form(a(), s);
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.OpenReportList();
    // Added after the list was opened, so landing on number 4 is possible only if relocate loads
    // the list again.
    addReport(4, 12, 5, 7);
    form.relocate(4, 3);
    EXPECT_EQ(form.list()->value(QStringLiteral("RepNO")).toInt(), 4);
    form.relocate(0, 5);
    EXPECT_EQ(form.list()->value(QStringLiteral("RepNO")).toInt(), 5);
}

TEST_P(ReportListTest, CaptionColumnsAndSearchBoxes)
{
    // Stored before the form is built, because the window title takes the version from this
    // parameter.
    a().exec(QStringLiteral("INSERT INTO al_parameters (paramname, paramvalue) VALUES "
                            "('ReportVersion', '2.1')"));
    addReport(3, 12, 5, 7, 7, QStringLiteral("فهرست مدارس"));
    addReport(14, 12, 5, 7, 7, QStringLiteral("پرسنل شاغل"));
    addReport(25, 12, 5, 7, 7, QStringLiteral("فهرست پرسنل"));
    const foundation::Session s = session(5, "ali", "12");
    TfrmRPG form(a(), s);
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.OpenReportList();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("گزارش ساز نسخه 2.1"));
    DataGrid* grid = form.grid();
    const QStringList shown = {QStringLiteral("شماره گزارش"), QStringLiteral("نام گزارش"),
                               QStringLiteral("توضيحات"), QStringLiteral("فايل گزارش"),
                               QStringLiteral("منطقه")};
    QStringList titles;
    // The model also carries columns the grid hides, so only the visible ones are collected before
    // comparing titles and their order.
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        if (!grid->isColumnHidden(c))
            titles << grid->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titles, shown);
    EXPECT_GE(grid->columnWidth(1), 339);
    form.resize(1100, 500);
    form.show();
    auto* title = form.findChild<QLineEdit*>(QStringLiteral("edtSearchTitle"));
    auto* number = form.findChild<QLineEdit*>(QStringLiteral("edtSearchNumber"));
    title->setFocus();
    // Setting the text is enough to filter, without a key or button: two of the three names
    // contain the word.
    title->setText(QStringLiteral("پرسنل"));
    EXPECT_EQ(form.list()->recordCount(), 2);
    // The title box is emptied first so that the next count comes from the number box alone. Of 3,
    // 14 and 25 only 25 matches "2".
    title->setText(QString());
    number->setText(QStringLiteral("2"));
    EXPECT_EQ(form.list()->recordCount(), 1);
    EXPECT_EQ(form.list()->value(QStringLiteral("RepNO")).toInt(), 25);
    number->setText(QString());
    // Both boxes are empty again, so the picture shows the full list. The backend in the file name
    // keeps one run from overwriting another's picture.
    const QImage shot = form.grab().toImage();
    shot.save(
        rztest::shotsDir() +
        QStringLiteral("rptlist_list_%1.png").arg(QString::fromStdString(backendName(backend()))));
}

// Three refused entries and one good one go through a single opening of the separator dialog: a
// number that is no number, zero, a blank title, then valid values with spaces around them.
TEST_P(ReportListTest, SeparatorChecksThenAppearsInTheList)
{
    addReport(3, 12, 5, 7);
    const foundation::Session s = session(5, "ali", "12");
    TfrmRPG form(a(), s);
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.OpenReportList();
    form.show();
    ReportModals modals(a());
    const auto fill = [](const char* number, const char* title) {
        return [number, title](QDialog* d) {
            d->findChild<QLineEdit*>(QStringLiteral("edtNumber"))
                ->setText(QString::fromUtf8(number));
            d->findChild<QLineEdit*>(QStringLiteral("edtTitle"))->setText(QString::fromUtf8(title));
            // The message box of a refusal is answered by the next step; the dialog stays.
            QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("btnOk")), Qt::LeftButton);
            // A refusal leaves the dialog open but already marked as seen. Clearing the mark makes
            // the helper treat it as the next dialog, so the following fill step reaches it.
            if (d->isVisible()) d->setProperty("rzSeen", false);
        };
    };
    modals.steps = {{{}, fill("abc", "جدا")},       {QStringLiteral("OK"), {}},
                    {{}, fill("0", "جدا")},         {QStringLiteral("OK"), {}},
                    {{}, fill("40", "  ")},         {QStringLiteral("OK"), {}},
                    {{}, fill(" 40 ", " بخش دوم ")}};
    QTest::keyClick(form.grid(), Qt::Key_F8);
    ASSERT_GE(modals.texts.size(), 6);
    // Dialog and message box alternate in the texts: even places hold the separator dialog, odd
    // places the refusals at 1, 3 and 5.
    EXPECT_TRUE(modals.texts[1].contains(separatorNumberMessage()));
    EXPECT_TRUE(modals.texts[3].contains(separatorNumberMessage()));
    EXPECT_TRUE(modals.texts[5].contains(separatorTitleMessage()));
    // Finding number 40 with the title free of outer spaces shows that both inputs were trimmed
    // before they were stored.
    const db::Rows r = a().query(
        QStringLiteral("SELECT RepName, systemid, Region_Id FROM P_RPG WHERE RepNO = 40"));
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0].text(QStringLiteral("RepName")), QStringLiteral("بخش دوم"));
    EXPECT_EQ(r[0].integer(QStringLiteral("systemid")), 7);
    EXPECT_EQ(r[0].integer(QStringLiteral("Region_Id")), 12);
    // Report 3 and the new separator: the open list was reloaded without being reopened.
    EXPECT_EQ(form.list()->recordCount(), 2);
}

TEST_P(ReportListTest, TransferButtonsAskForRangesAndRefuseAnEmptySelection)
{
    addReport(3, 12, 5, 7);
    const foundation::Session s = session(5, "ali", "12");
    TfrmRPG form(a(), s);
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.OpenReportList();
    form.show();
    auto* out = form.findChild<QPushButton*>(QStringLiteral("btnTransferOut"));
    EXPECT_EQ(out->toolTip(), QStringLiteral("ارسال گزارش به ماشين ديگر"));
    EXPECT_EQ(form.findChild<QPushButton*>(QStringLiteral("btnTransferIn"))->toolTip(),
              QStringLiteral("وصول گزارش از ماشين ديگر"));
    // Fills just the first of the ranges and presses Return in edtTo4, which submits the dialog
    // without a button.
    const auto ranges = [](const char* from, const char* to) {
        return [from, to](QDialog* d) {
            d->findChild<QLineEdit*>(QStringLiteral("edtFrom1"))->setText(QString::fromUtf8(from));
            d->findChild<QLineEdit*>(QStringLiteral("edtTo1"))->setText(QString::fromUtf8(to));
            QTest::keyClick(d->findChild<QLineEdit*>(QStringLiteral("edtTo4")), Qt::Key_Return);
        };
    };
    // The only report is number 3. Blank ranges select nothing, "1" with a blank end does not run
    // on to report 3, 50 to 60 holds no report, and "x" is refused as not a number.
    for (const auto& [from, to, message] :
         {std::tuple{"", "", noReportSelectedMessage()},
          std::tuple{"1", "", noReportSelectedMessage()},
          std::tuple{"50", "60", noReportSelectedMessage()},
          std::tuple{"1", "x", QStringLiteral("بايد عدد باشد")}}) {
        ReportModals modals(a());
        modals.steps = {{{}, ranges(from, to)}, {QStringLiteral("OK"), {}}};
        out->click();
        // One text for the range dialog and one for the message; any further dialog would raise
        // the count.
        ASSERT_EQ(modals.texts.size(), 2) << from << "-" << to;
        EXPECT_TRUE(modals.texts[0].contains(QStringLiteral("محدوده شماره هاي گزارش")));
        EXPECT_TRUE(modals.texts[1].contains(message)) << modals.texts[1].toStdString();
    }
}
