/*
 * Drives the report result window against the demo database and checks the column layout and
 * number format without a database. Most window tests store a small report of units with
 * unitsReport, may change its query or settings by SQL, then open the window with the report's id
 * and wait in the event loop for the state they need. The SQL changes have to come before the
 * window is built. Store mode 0 loads at once and mode 1 page by page; both fill the same grid
 * model, whose rows, footers and group lines are compared with values the database works out
 * itself.
 */
#include "core/session.h"
#include "db/connection.h"
#include "letters/modal_replies.h"
#include "reports/report_result_form.h"
#include "reports/report_result_model.h"
#include "reports/report_result_open.h"
#include "reports/report_result_settings.h"
#include "reports/report_runner.h"
#include "server/reports/report_rows.h"
#include "support/db_fixture.h"
#include "support/shots.h"
#include "support/wait_for.h"
#include "widgets/grouped_grid.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>
#include <QTreeView>
#include <algorithm>

using namespace rztest;
using reports::TfrmRpgResault2;

namespace
{

// The id under which the units table is known, used both to look up its fields and to add it as
// the report's file.
constexpr int kOrgs = 39;

// Processes events until the condition holds or the time is up.

class ReportResultTest : public DemoDbTest
{
protected:
    // Only the column side is lowered in the comparison, so the name must be passed in lower case.
    int fieldId(const char* name)
    {
        return a()
            .scalar(QStringLiteral("SELECT id FROM v_al_fields WHERE table_id = ? AND "
                                   "lower(field_name) = ?"),
                    {kOrgs, QString::fromLatin1(name)})
            .toInt();
    }
    // The alias is the same text that unitsReport gives to addFile, which ties the field to that
    // file. Function, hidden flag, width and level are left for the caller to set.
    server::ReportRows::Field field(const char* name, const QString& title, const char* type)
    {
        server::ReportRows::Field f;
        f.fieldId = fieldId(name);
        f.alias = QStringLiteral("[واحد]");
        f.title = title;
        f.type = QString::fromLatin1(type);
        return f;
    }
    // Units: code (sum, 8 letters), name (30 letters), section (level 1), sex (level 2), code
    // again with "SUM" and hidden.
    int unitsReport(int storeMode, int maxCount)
    {
        // The first value is 900 for mode 0 and 901 for mode 1, so a test that loops over both
        // modes does not store the same one twice.
        server::ReportRows r(a(), {900 + storeMode, QStringLiteral("واحدها براي آزمون"), 7, 0, true,
                                   false, 0, storeMode, maxCount});
        r.addFile(kOrgs, QStringLiteral("اصلي"), QStringLiteral("[واحد]"));
        // The order of the addField calls decides the result columns: code is c1, name c2, section
        // c3, sex c4 and the second code c5. The tests rely on these places, so a new field
        // belongs at the end.
        server::ReportRows::Field code = field("id", QStringLiteral("كد واحد"), "N");
        code.function = QStringLiteral("sum");
        r.addField(code);
        r.addField(field("name", QStringLiteral("نام واحد"), "A"));
        r.addField(field("section_id", QStringLiteral("دوره تحصيلي"), "d"));
        r.addField(field("sex_id", QStringLiteral("جنسيت"), "d"));
        server::ReportRows::Field again = field("id", QStringLiteral("شناسه"), "N");
        // Differs from the first field's function only in letter case, to show that the grid takes
        // "sum" and gives no footer for "SUM".
        again.function = QStringLiteral("SUM");
        again.hidden = true;
        r.addField(again);
        // Called after the last addField, so that all five columns are there when the statement is
        // made.
        server::storeReportSql(a(), r.id());
        // Rows are found by title, so the titles within the report must differ. The paging column
        // holds the group level, 1 being the outermost; an empty text is stored as NULL, which
        // means the column does not group.
        const auto set = [&](const char* title, int width, const char* paging) {
            a().exec(QStringLiteral("UPDATE P_RPG_Fields SET f_width = ?, paging = ? WHERE "
                                    "RPG_ID = ? AND Field_Tilte = ?"),
                     {width, *paging ? QVariant(atoi(paging)) : QVariant(), r.id(),
                      QString::fromUtf8(title)});
        };
        set("كد واحد", 8, "");
        set("نام واحد", 30, "");
        set("دوره تحصيلي", 0, "1");
        set("جنسيت", 12, "2");
        return r.id();
    }
    // Replaces the statement only; the field settings stay. A new query should therefore name its
    // columns c1, c2 and so on, or the settings of those places will not apply to them.
    void setQuery(int id, const QString& sql)
    {
        a().exec(QStringLiteral("UPDATE P_RPG SET RepQuery = ? WHERE ID = ?"), {sql, id});
    }
    // Counts over two billion numbers and gives a single row at the very end. Nothing reaches the
    // grid while it runs, which keeps the window in its waiting state.
    QString longStatement() const
    {
        return backend() == Backend::PostgreSQL
                   ? QStringLiteral("SELECT COUNT(*) AS c1 FROM generate_series(1, 2000000000) g "
                                    "WHERE g % 7 = 3")
                   : QStringLiteral("WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM "
                                    "c WHERE n < 2000000000) SELECT COUNT(*) AS c1 FROM c WHERE "
                                    "n % 7 = 3");
    }
    // Rows that come slowly: one in every `every` of a long series.
    QString slowRows(int every) const
    {
        // With 20000 the rows are 20000, 40000 and so on, each after that many steps of the
        // series. For PostgreSQL the series stands in the select list, where rows are passed on as
        // they are made; a function in FROM is collected in full first.
        return (backend() == Backend::PostgreSQL
                    ? QStringLiteral("SELECT g AS c1 FROM (SELECT generate_series(1, 2000000000) "
                                     "AS g) s WHERE g % %1 = 0")
                    : QStringLiteral("WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 "
                                     "FROM s WHERE n < 2000000000) SELECT n AS c1 FROM s WHERE "
                                     "n % %1 = 0"))
            .arg(every);
    }
    static bool loaded(TfrmRpgResault2& w) { return w.isDone(); }
};
RZ_INSTANTIATE_DB_TEST(ReportResultTest);

} // namespace

TEST(ReportResultLayoutTest, WidthsFootersHiddenAndLevelsFollowTheSettings)
{
    reports::ReportColumnSettings s;
    s.titles = {QStringLiteral("الف"), QStringLiteral("ب"), QStringLiteral("ج"),
                QStringLiteral("د")};
    // Of these only the 8 is used. 0 and x give no usable width and fall back to 20 letters, and
    // the 5 is dropped because the fourth column's name does not fit its place.
    s.widths = {QStringLiteral("8"), QStringLiteral("0"), QStringLiteral("x"), QStringLiteral("5")};
    s.hidden = {QStringLiteral("0"), QStringLiteral("1"), QString(), QStringLiteral("0")};
    // The blanks around the 2 must not matter, and an empty level means no grouping.
    s.levels = {QString(), QStringLiteral(" 2 "), QStringLiteral("1"), QStringLiteral("2")};
    s.functions = {QStringLiteral("sum"), QStringLiteral("SUM"), QStringLiteral("avg"),
                   QStringLiteral("count")};
    // A fifth column without a settings row, and one whose name is not its place.
    const reports::ReportResultLayout l = reports::planResultLayout(
        s, {QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c3"), QStringLiteral("x"),
            QStringLiteral("c5")});
    ASSERT_EQ(l.columns.size(), 5);
    // The names come from the place counted from zero, whatever the query calls its columns.
    EXPECT_EQ(l.names, (QStringList{"clm_0", "clm_1", "clm_2", "clm_3", "clm_4"}));
    EXPECT_EQ(l.widthLetters, (QList<int>{8, 20, 20, 20, 20}));
    // The fourth column is called x where its place asks for c4, so its title, width and function
    // settings are passed over and its own name becomes the title. The fifth has no settings at
    // all and is treated the same way. The level of the fourth place still counts, as x among the
    // group fields shows.
    const QStringList titles = {QStringLiteral("الف"), QStringLiteral("ب"), QStringLiteral("ج"),
                                QStringLiteral("x"), QStringLiteral("c5")};
    const ColumnSummary summaries[] = {ColumnSummary::Sum, ColumnSummary::None, ColumnSummary::Avg,
                                       ColumnSummary::None, ColumnSummary::None};
    const bool visible[] = {true, false, true, true, true};
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(l.columns[k].title, titles[k]);
        EXPECT_EQ(l.columns[k].summary, summaries[k]);
        EXPECT_EQ(l.columns[k].visible, visible[k]);
    }
    EXPECT_EQ(l.columns[0].footerPrefix, QStringLiteral("جمع= "));
    // A group line already starts with its own title and value, so this text is set off by blanks
    // and names the column it sums. A footer cell stands under its column and needs neither.
    EXPECT_EQ(l.columns[0].groupPrefix, QStringLiteral("   جمع [الف]= "));
    EXPECT_EQ(l.columns[2].footerPrefix, QStringLiteral("ميانگين= "));
    // Level 1 outermost, then the level-2 columns in their order.
    EXPECT_EQ(l.groupFields, (QStringList{"c3", "c2", "x"}));
}

TEST(ReportResultLayoutTest, HashFormatDropsTrailingZerosAndShowsZeroBlank)
{
    // Rounding comes before the test for zero: 0.004 becomes 0.00 with two decimals and is shown
    // blank like 0.0, while -2.456 becomes -2.46. Large values must not turn to exponent form.
    const struct {
        double value;
        const char* text;
    } cases[] = {{1234.5, "1234.5"}, {1234.0, "1234"}, {0.0, ""},          {-2.456, "-2.46"},
                 {0.004, ""},        {3.10, "3.1"},    {1e9, "1000000000"}};
    for (const auto& c : cases)
        EXPECT_EQ(GroupedRowsModel::hashText(c.value, 2), QString::fromLatin1(c.text)) << c.value;
}

TEST_P(ReportResultTest, LoadsAtOnceWithWidthsFootersHiddenColumnsAndLevels)
{
    const int id = unitsReport(0, 0);
    TfrmRpgResault2 w(a(), 0, 0, QString::number(id));
    w.resize(1000, 700);
    w.show();
    ASSERT_TRUE(waitFor([&] { return loaded(w); }));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("فرم گزارش"));
    EXPECT_EQ(w.band()->text(), QStringLiteral("واحدها براي آزمون"));
    EXPECT_FALSE(w.waitPanel()->isVisible());
    const int units = a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_orgs")).toInt();
    const double sum = a().scalar(QStringLiteral("SELECT SUM(id) FROM b_orgs")).toDouble();
    ASSERT_GT(units, 2);
    // storedRows counts the data rows whatever the grouping. rowCount without a parent gives only
    // the top lines, which here are the sections.
    EXPECT_EQ(w.resultModel()->storedRows(), units);

    // Stored widths are in letters. One letter is as wide as an "A" in the font of the clock
    // label, so a width of 30 becomes 30 times that many pixels.
    const int letter = w.clockLabel()->fontMetrics().horizontalAdvance(QLatin1Char('A'));
    QHeaderView* header = w.grid()->view()->header();
    // The first column also holds the steps of the two group levels.
    EXPECT_EQ(header->sectionSize(0), 8 * letter + 3 * w.grid()->view()->indentation());
    EXPECT_EQ(header->sectionSize(1), 30 * letter);
    EXPECT_EQ(header->sectionSize(2), 20 * letter); // width 0
    // The header keeps no section narrower than its own least width.
    EXPECT_EQ(header->sectionSize(3), std::max(12 * letter, header->minimumSectionSize()));
    EXPECT_TRUE(w.grid()->view()->isColumnHidden(4));
    EXPECT_FALSE(w.grid()->view()->isColumnHidden(1));

    const GroupedRowsModel& m = *w.resultModel();
    EXPECT_EQ(m.footerText(0), QStringLiteral("جمع= ") + GroupedRowsModel::hashText(sum, 2));
    EXPECT_EQ(m.footerText(4), QString()); // "SUM" is no function of the grid
    EXPECT_EQ(m.footerText(1), QString());

    // Section outermost, sex inside it; each group line carries its sum.
    EXPECT_EQ(m.groupFields(), (QStringList{"c3", "c4"}));
    ASSERT_GT(m.rowCount(), 0);
    const QModelIndex section = m.index(0, 0);
    EXPECT_EQ(section.data(GroupedRowsModel::KindRole).toInt(), GroupedRowsModel::GroupRow);
    EXPECT_TRUE(section.data().toString().startsWith(QStringLiteral("دوره تحصيلي : ")));
    EXPECT_TRUE(section.data().toString().contains(QStringLiteral("   جمع [كد واحد]= ")));
    const QModelIndex sex = m.index(0, 0, section);
    EXPECT_EQ(sex.data(GroupedRowsModel::KindRole).toInt(), GroupedRowsModel::GroupRow);
    EXPECT_TRUE(sex.data().toString().startsWith(QStringLiteral("جنسيت : ")));
    EXPECT_TRUE(w.grid()->view()->isExpanded(section));

    // "+" collapses every group, "-" expands them again.
    QTest::keyClick(w.grid()->view(), Qt::Key_Plus);
    EXPECT_FALSE(w.grid()->view()->isExpanded(section));
    QTest::keyClick(w.grid()->view(), Qt::Key_Minus);
    // The inner group is checked here, because an expand that reached only the top level would
    // leave it closed. Collapsing does not change the model, so the index is still valid.
    EXPECT_TRUE(w.grid()->view()->isExpanded(sex));

    // Column hiding follows the check box.
    EXPECT_FALSE(w.grid()->columnHidingAllowed());
    w.hideColumnsBox()->setChecked(true);
    EXPECT_TRUE(w.grid()->columnHidingAllowed());

    QDir().mkpath(rztest::shotsDir() + QStringLiteral("rptres_shots"));
    w.grab().save(rztest::shotsDir() + QStringLiteral("rptres_shots/result_grouped_%1.png")
                                           .arg(QString::fromStdString(backendName(backend()))));

    // Esc closes.
    QTest::keyClick(w.grid()->view(), Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
}

TEST_P(ReportResultTest, EmptyResultsSayIt)
{
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        const int id = unitsReport(mode, 10);
        setQuery(id, QStringLiteral("SELECT id AS c1 FROM b_orgs WHERE id < 0"));
        TfrmRpgResault2 w(a(), mode, 10, QString::number(id));
        w.show();
        ASSERT_TRUE(waitFor([&] { return loaded(w); }));
        // The two modes put the notice in different places. Mode 0 writes it in the title and
        // keeps the report's name in the band; mode 1 writes it in the band and keeps the title of
        // the row display.
        if (mode == 0) {
            EXPECT_EQ(w.windowTitle(), reports::noRecordsText());
            EXPECT_EQ(w.band()->text(), QStringLiteral("واحدها براي آزمون"));
        } else {
            EXPECT_EQ(w.windowTitle(), QStringLiteral("در حال نمايش سطرها ..."));
            EXPECT_EQ(w.band()->text(), reports::noRecordsText());
        }
        EXPECT_FALSE(w.waitPanel()->isVisible());
    }
}

TEST_P(ReportResultTest, PageByPageShowsTheFirstPageAndFetchesToTheEnd)
{
    const int id = unitsReport(1, 3);
    // Without group levels each data row is a top line, so rowCount can be compared with the
    // number of units directly.
    a().exec(QStringLiteral("UPDATE P_RPG_Fields SET paging = NULL WHERE RPG_ID = ?"), {id});
    TfrmRpgResault2 w(a(), 1, 3, QString::number(id));
    w.show();
    ASSERT_TRUE(waitFor([&] { return loaded(w); }));
    const int units = a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_orgs")).toInt();
    // The page size of 3 decides only how rows arrive. At the end all units are in the grid and
    // the label about a partial result is empty again.
    EXPECT_EQ(w.resultModel()->rowCount(), units);
    EXPECT_TRUE(w.partialLabel()->text().isEmpty());
    const double sum = a().scalar(QStringLiteral("SELECT SUM(id) FROM b_orgs")).toDouble();
    EXPECT_EQ(w.grid()->footer()->item(0, 0)->text(),
              QStringLiteral("جمع= ") + GroupedRowsModel::hashText(sum, 2));
}

// A result of more rows than the grid keeps: the grid holds as many as it keeps, in both store
// modes, and its label says in Persian that the rows and sums are of those alone.
TEST_P(ReportResultTest, TheGridKeepsABoundedNumberOfRowsAndSaysSo)
{
    const qint64 limitBefore = reports::reportRowLimit();
    reports::setReportRowLimit(5);
    // The limit is shared by the whole process. The guard restores it also when an ASSERT returns
    // early, so that later tests are not cut to 5 rows.
    const auto restore = qScopeGuard([limitBefore] { reports::setReportRowLimit(limitBefore); });
    // With 5 units or fewer nothing would be cut and the label would have nothing to say.
    ASSERT_GT(a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_orgs")).toInt(), 5);
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        // A page of 3 does not divide the limit of 5, so in mode 1 the cut falls inside the second
        // page, after 3 and then 2 rows.
        const int id = unitsReport(mode, 3);
        a().exec(QStringLiteral("UPDATE P_RPG_Fields SET paging = NULL WHERE RPG_ID = ?"), {id});
        TfrmRpgResault2 w(a(), mode, 3, QString::number(id));
        w.show();
        ASSERT_TRUE(waitFor([&] { return loaded(w); }));
        EXPECT_EQ(w.resultModel()->rowCount(), 5);
        EXPECT_TRUE(w.partialLabel()->text().contains(QStringLiteral("فقط 5 رديف نخست")))
            << w.partialLabel()->text().toStdString();
        // The label says that only the first 5 rows are shown; the tool tip adds that the report
        // has more than 5.
        EXPECT_TRUE(w.partialLabel()->toolTip().contains(QStringLiteral("بيش از 5 رديف")));
    }
}

TEST_P(ReportResultTest, TheClockRunsWhileASlowStatementRunsAndCancelStopsIt)
{
    const int id = unitsReport(1, 10);
    setQuery(id, longStatement());
    // Held by pointer so that the test can destroy the window at a chosen moment and time it.
    auto w = std::make_unique<TfrmRpgResault2>(a(), 1, 10, QString::number(id));
    w->resize(800, 500);
    w->show();
    ASSERT_TRUE(waitFor([&] { return w->isLoading(); }));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("در حال اجراي گزارش ..."));
    EXPECT_TRUE(w->waitPanel()->isVisible());
    // Times of fixed width sort as text in the same order as in time, so a poll that misses
    // 00:00:01 still passes at 00:00:02.
    ASSERT_TRUE(
        waitFor([&] { return w->clockLabel()->text() >= QStringLiteral("00:00:01"); }, 5000));
    EXPECT_TRUE(w->isLoading());
    QDir().mkpath(rztest::shotsDir() + QStringLiteral("rptres_shots"));
    w->grab().save(rztest::shotsDir() + QStringLiteral("rptres_shots/result_wait_%1.png")
                                            .arg(QString::fromStdString(backendName(backend()))));
    QElapsedTimer t;
    // The time covers both the click and the destruction. The window hides at once, but its worker
    // is waited for in the destructor, so staying below 3 seconds shows that the statement was
    // broken off and not run to its end.
    t.start();
    QTest::mouseClick(w->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->result(), QDialog::Rejected);
    w.reset(); // waits for the worker to end
    EXPECT_LT(t.elapsed(), 3000);
}

TEST_P(ReportResultTest, AnSqlErrorIsShownAndAnImportedReportRefused)
{
    // One report stored with mode 0 serves both rounds. The mode being tested is the one handed to
    // the window.
    const int id = unitsReport(0, 0);
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        setQuery(id, QStringLiteral("SELECT * FROM no_such_report_table"));
        // Made before the window is shown, since the error box is modal and needs someone to
        // answer it. A new one in each round starts with an empty list.
        ModalReplies replies(a());
        QString details;
        // The details have to be copied while the box is open. If the memo is not found the text
        // stays empty and the check below fails.
        replies.whileOpen = [&] {
            if (auto* memo = QApplication::activeModalWidget()->findChild<QPlainTextEdit*>(
                    QStringLiteral("details")))
                details = memo->toPlainText();
        };
        TfrmRpgResault2 w(a(), mode, 10, QString::number(id));
        w.show();
        ASSERT_TRUE(waitFor([&] { return !replies.seen.isEmpty(); }));
        EXPECT_TRUE(replies.texts().join(u'|').contains(QStringLiteral("خطا")))
            << replies.texts().join(u'|').toStdString();
        EXPECT_FALSE(details.isEmpty());
        EXPECT_TRUE(w.isVisible()); // the window stays usable
        EXPECT_FALSE(w.grid()->isVisible());
        EXPECT_FALSE(w.waitPanel()->isVisible());
    }
    // The query still names the missing table. Exactly one message, the refusal, therefore also
    // shows that the statement was not run for an imported report.
    a().exec(QStringLiteral("UPDATE P_RPG SET LastLevelSelect = 'Imported' WHERE ID = ?"), {id});
    ModalReplies replies(a());
    TfrmRpgResault2 w(a(), 0, 0, QString::number(id));
    w.show();
    ASSERT_TRUE(waitFor([&] { return !w.isVisible(); }));
    ASSERT_EQ(replies.seen.size(), 1);
    EXPECT_EQ(replies.seen.first().text, reports::importedReportText());
}

TEST_P(ReportResultTest, ExportWritesTheShownRowsAsAWorkbook)
{
    const int id = unitsReport(0, 0);
    a().exec(QStringLiteral("UPDATE P_RPG_Fields SET paging = NULL WHERE RPG_ID = ?"), {id});
    TfrmRpgResault2 w(a(), 0, 0, QString::number(id));
    w.show();
    ASSERT_TRUE(waitFor([&] { return loaded(w); }));
    const QString book = QDir(testTempDir()).filePath(QStringLiteral("result.xlsx"));
    ASSERT_TRUE(w.exportToFile(book));
    // The .part name beside the book must be gone once the export has returned.
    EXPECT_FALSE(QFile::exists(book + QStringLiteral(".part")));
    const QString unzip = QStandardPaths::findExecutable(QStringLiteral("unzip"));
    if (unzip.isEmpty()) GTEST_SKIP() << "no unzip to read the workbook back";
    QProcess p;
    // A workbook is a zip archive, so unzip with -p prints the XML of its first sheet to standard
    // output without unpacking to disk.
    p.start(unzip, {QStringLiteral("-p"), book, QStringLiteral("xl/worksheets/sheet1.xml")});
    ASSERT_TRUE(p.waitForFinished(10000));
    const QString sheet = QString::fromUtf8(p.readAllStandardOutput());
    const int units = a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_orgs")).toInt();
    // One row for the headings and one for each unit. The blank after "row" keeps other tags that
    // begin with the same letters out of the count.
    EXPECT_EQ(sheet.count(QStringLiteral("<row ")), units + 1);
    EXPECT_TRUE(sheet.contains(QStringLiteral("كد واحد")));
    EXPECT_TRUE(sheet.contains(QStringLiteral("نام واحد")));
    EXPECT_FALSE(sheet.contains(QStringLiteral("شناسه"))); // hidden
    // Codes are numbers: a cell with a value and no text type in column A.
    const int first = a().scalar(QStringLiteral("SELECT MIN(id) FROM b_orgs")).toInt();
    EXPECT_TRUE(sheet.contains(QStringLiteral("<v>%1</v>").arg(first))) << first;
    EXPECT_TRUE(sheet.contains(QStringLiteral("rightToLeft=\"1\"")));

    // An unwritable folder says so and leaves no file.
    ModalReplies replies(a());
    // Folders cannot be made under /proc even by root, so the export fails whatever user runs the
    // test.
    const QString bad = QStringLiteral("/proc/no_such_folder/result.xlsx");
    EXPECT_FALSE(w.exportToFile(bad));
    EXPECT_EQ(replies.seen.size(), 1);
    EXPECT_FALSE(QFile::exists(bad));
}

TEST_P(ReportResultTest, RunReportSaysWhenTheReportIsMissing)
{
    ModalReplies replies(a());
    foundation::Session session;
    // No report is stored under this id, and no window is given as parent. The call has to end
    // with a single message instead of opening a result window.
    reports::runReport(nullptr, a(), session, 987654);
    ASSERT_EQ(replies.seen.size(), 1);
    EXPECT_EQ(replies.seen.first().text, QStringLiteral("خطا"));
}

TEST_P(ReportResultTest, PageByPageShowsTheFirstPageWhileTheRestComesAndEscStopsIt)
{
    const int id = unitsReport(1, 3);
    // Rows that come slowly: one in every 20000 of a long series.
    setQuery(id, slowRows(20000));
    auto w = std::make_unique<TfrmRpgResault2>(a(), 1, 3, QString::number(id));
    w->resize(800, 500);
    w->show();
    // Waits for the first rows and not for the end of the load, which would mean going through the
    // whole series.
    ASSERT_TRUE(waitFor([&] { return w->resultModel()->rowCount() > 0; }));
    EXPECT_TRUE(w->isLoading());
    EXPECT_TRUE(w->grid()->isVisible());
    EXPECT_FALSE(w->waitPanel()->isVisible());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("فرم گزارش"));
    EXPECT_FALSE(w->partialLabel()->text().isEmpty());
    const int first = w->resultModel()->rowCount();
    // At least a full page of 3 must be there when the grid first shows rows. More may have come
    // between two polls, so the exact number is not fixed.
    EXPECT_GE(first, 3);
    // The rest keeps coming into the grid.
    ASSERT_TRUE(waitFor([&] { return w->resultModel()->rowCount() > first; }, 10000));
    QTest::keyClick(w->grid()->view(), Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
    // Esc ends the loading state at once, before the window is destroyed. The timer below then
    // measures only how long the destructor waits for the worker.
    EXPECT_FALSE(w->isLoading());
    QElapsedTimer t;
    t.start();
    w.reset();
    EXPECT_LT(t.elapsed(), 3000);
}

TEST_P(ReportResultTest, LoadedAtOnceShowsTheFirstRowsWhileTheRestComesAndThenEveryRow)
{
    const int id = unitsReport(0, 0);
    a().exec(QStringLiteral("UPDATE P_RPG_Fields SET paging = NULL WHERE RPG_ID = ?"), {id});
    constexpr int kRows = 5000;
    setQuery(id, backend() == Backend::PostgreSQL
                     ? QStringLiteral("SELECT g AS c1 FROM generate_series(1, %1) g").arg(kRows)
                     : QStringLiteral("WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 "
                                      "FROM s WHERE n < %1) SELECT n AS c1 FROM s")
                           .arg(kRows));
    {
        TfrmRpgResault2 w(a(), 0, 0, QString::number(id));
        w.resize(800, 500);
        // The rows the grid held the first time it showed any, and whether the load went on.
        int firstShown = 0;
        // Taken at the moment the first rows appear. After the wait below the load is over, so the
        // same question would then have only one answer.
        bool stillLoading = false;
        // Connected before show so that the first batch is not missed. The model may announce rows
        // by insertion or by a reset, so both signals are watched and whichever brings rows first
        // is kept.
        QObject::connect(w.resultModel(), &QAbstractItemModel::rowsInserted, &w, [&] {
            if (firstShown > 0) return;
            firstShown = w.resultModel()->rowCount();
            stillLoading = !w.isDone();
        });
        // A reset can also leave the model empty. Such a one is passed over, or it would be taken
        // for the first showing.
        QObject::connect(w.resultModel(), &QAbstractItemModel::modelReset, &w, [&] {
            if (firstShown > 0 || w.resultModel()->rowCount() == 0) return;
            firstShown = w.resultModel()->rowCount();
            stillLoading = !w.isDone();
        });
        w.show();
        ASSERT_TRUE(waitFor([&] { return loaded(w); }));
        EXPECT_TRUE(stillLoading);
        EXPECT_GT(firstShown, 0);
        EXPECT_LT(firstShown, kRows);
        EXPECT_TRUE(w.grid()->isVisible());
        EXPECT_FALSE(w.waitPanel()->isVisible());
        EXPECT_TRUE(w.partialLabel()->text().isEmpty());
        EXPECT_EQ(w.resultModel()->rowCount(), kRows);
        // The rows are 1 to 5000, so the sum is 5000 * 5001 / 2 = 12502500. A footer that summed
        // only the first batch would fall short of it.
        EXPECT_EQ(w.grid()->footer()->item(0, 0)->text(),
                  QStringLiteral("جمع= ") +
                      GroupedRowsModel::hashText(double(kRows) * (kRows + 1) / 2, 2));
    }
    // Rows that come slowly: the first show while the rest is read, and Esc stops the read.
    setQuery(id, slowRows(2000));
    // The slow query now gives a row for every 2000 numbers, ten times as many as in the
    // page-by-page test, and still runs far longer than the test waits.
    auto w = std::make_unique<TfrmRpgResault2>(a(), 0, 0, QString::number(id));
    w->resize(800, 500);
    w->show();
    ASSERT_TRUE(waitFor([&] { return w->resultModel()->rowCount() > 0; }));
    EXPECT_TRUE(w->isLoading());
    EXPECT_TRUE(w->grid()->isVisible());
    EXPECT_FALSE(w->waitPanel()->isVisible());
    EXPECT_FALSE(w->partialLabel()->text().isEmpty());
    QTest::keyClick(w->grid()->view(), Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->isLoading());
    QElapsedTimer t;
    t.start();
    // Destroying the window waits for the worker, so a read that Esc had not stopped would go
    // beyond the 3 seconds.
    w.reset();
    EXPECT_LT(t.elapsed(), 3000);
}
