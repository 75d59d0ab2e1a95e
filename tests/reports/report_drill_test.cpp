/*
 * Checks a report window that drills from grouped counts down to detail rows, and the plain
 * functions behind its path text and summary. The logic test feeds hand-made levels and rows
 * straight to those functions, while the database tests open the real window on a demo report and
 * drive it with keys, clicks and its pop-up menu. Loading is asynchronous, so each step that
 * changes the level waits for it to settle before reading the grid. Expected numbers come from
 * separate SQL counts or from rows read before the step, because going down replaces the contents
 * of the one shared result model.
 */
#include "db/connection.h"
#include "letters/modal_replies.h"
#include "reports/report_drill.h"
#include "reports/report_drill_form.h"
#include "reports/report_result_model.h"
#include "support/db_fixture.h"
#include "support/shots.h"
#include "support/wait_for.h"
#include "widgets/find_edit.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

using namespace rztest;
using reports::TfrmRpgResault;

namespace
{

// The helpers drive a window that is already showing. They are void because a gtest ASSERT can
// only return from a void function, and such a failure leaves the helper but not the calling test.
class ReportDrillTest : public DemoDbTest
{
protected:
    // The id is looked up by report number and system instead of being fixed. A result that is not
    // a number becomes 0, which is what the ASSERT_GT(id, 0) checks catch.
    int demoLevels()
    {
        return a()
            .scalar(QStringLiteral("SELECT ID FROM P_RPG WHERE RepNO = 2 AND systemid = 7"))
            .toInt();
    }
    // Opens the next level from a row and waits for it.
    static void enterAt(TfrmRpgResault& w, int row)
    {
        // The row is a row of the view, so with a filter on it counts the shown rows only. The key
        // acts on the current index, which must therefore be set first.
        w.grid()->setCurrentIndex(w.resultModel()->index(row, 0));
        QTest::keyClick(w.grid(), Qt::Key_Return);
        ASSERT_TRUE(waitFor([&] { return !w.isLoading(); }));
    }
    // Meant for levels above the first. On level 1 Escape closes the window, so the test sends
    // that key itself and checks visibility instead.
    static void escape(TfrmRpgResault& w)
    {
        QTest::keyClick(w.grid(), Qt::Key_Escape);
        ASSERT_TRUE(waitFor([&] { return !w.isLoading(); }));
    }
    // Adds up the count column of the level. Grouping must neither lose nor double a unit, so the
    // sum has to equal the count of whatever was opened.
    static qlonglong countSum(TfrmRpgResault& w)
    {
        qlonglong n = 0;
        for (int r = 0; r < w.resultModel()->storedRows(); ++r)
            n += w.resultModel()->value(r, 1).toLongLong();
        return n;
    }
};
// TEST_P bodies run only once the suite is instantiated with its parameters, here the database
// backends.
RZ_INSTANTIATE_DB_TEST(ReportDrillTest);

} // namespace

TEST(ReportDrillLogicTest, ChosenValuesPathAndClientSummary)
{
    // One chosen cell with the value expected for the next query and the path text expected for
    // the user. The two differ on purpose: quotes stay in the bound value but are dropped from the
    // path.
    struct Case {
        const char* type;
        QVariant cell;
        bool yesNo;
        QVariant bound;
        const char* path;
    };
    // Type N, in either case, turns "12" into the number 12, keeps "12x" as text and turns empty
    // text into null. A yes/no column binds 0 or 1 but shows false or true after a space.
    const Case cases[] = {
        {"A", QStringLiteral("دبستان 'نور'"), false, QStringLiteral("دبستان 'نور'"),
         "عنوان=دبستان نور"},
        {"A", QVariant(), false, QVariant(), "عنوان="},
        {"N", QStringLiteral("12"), false, qlonglong(12), "عنوان=12"},
        {"n", QStringLiteral("12x"), false, QStringLiteral("12x"), "عنوان=12x"},
        {"N", QString(), false, QVariant(), "عنوان="},
        {"N", QStringLiteral("false"), true, 0, "عنوان= false"},
        {"N", 1, true, 1, "عنوان= true"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        QList<reports::DrillLevel> levels(2);
        levels[0].titleFormula = QStringLiteral("'عنوان'");
        levels[0].dataType = QString::fromLatin1(c.type);
        reports::chooseLevelValue(levels[0], c.cell, c.yesNo);
        // Null is compared separately because a null and an empty text both give an empty
        // toString.
        EXPECT_EQ(levels[0].value.isNull(), c.bound.isNull());
        EXPECT_EQ(levels[0].value.toString(), c.bound.toString());
        EXPECT_EQ(reports::drillPathText(levels, 2), QString::fromUtf8(c.path));
        // The path covers only levels above the current one, so on level 1 it is empty even though
        // a value has been chosen.
        EXPECT_EQ(reports::drillPathText(levels, 1), QString());
    }
    // The path starts with the first level; later ones follow a "  /  ".
    QList<reports::DrillLevel> levels(3);
    levels[0].titleFormula = QStringLiteral("'منطقه'");
    levels[1].titleFormula = QStringLiteral("'واحد'");
    reports::chooseLevelValue(levels[0], QStringLiteral("1301"), false);
    reports::chooseLevelValue(levels[1], QStringLiteral("نور"), false);
    EXPECT_EQ(reports::drillPathText(levels, 3), QStringLiteral("منطقه=1301  /  واحد=نور"));

    // The last field lists the levels an aggregate belongs to, with a comma on both sides of each
    // number. Level 1 thus gets avg, sum and min, and level 2 gets avg and max.
    const QList<reports::DrillAggregate> aggregates = {
        {QStringLiteral("avg"), QStringLiteral("'الف'"), QStringLiteral(",1,2,")},
        {QStringLiteral("sum"), QStringLiteral("'ب'"), QStringLiteral(",1,")},
        {QStringLiteral("min"), QStringLiteral("'ب'"), QStringLiteral(",1,")},
        {QStringLiteral("max"), QStringLiteral("'ب'"), QStringLiteral(",2,")},
    };
    const QList<QVariantList> rows = {{3, -2.5}, {3, 1.0}, {4, 0.25}};
    // Maps a quoted title to its column in rows, with -1 for a title that has no column.
    const auto column = [](const QString& quoted) {
        return quoted == QStringLiteral("'الف'") ? 0 : quoted == QStringLiteral("'ب'") ? 1 : -1;
    };
    const auto value = [&](int r, int c) { return rows[r][c]; };
    const reports::DrillSummary one = reports::clientSummary(aggregates, 1, 3, column, value);
    EXPECT_EQ(one.titles, (QStringList{"الف", "ب", "ب"}));
    // The average is (3 + 3 + 4) / 3, kept to four decimals. The sum is -2.5 + 1 + 0.25 = -1.25
    // and shows as -2, and the minimum -2.5 shows as -3, so negatives go down to the next whole
    // number instead of losing their fraction.
    EXPECT_EQ(one.values, (QStringList{"3.3333", "-2", "-3"}));
    const reports::DrillSummary two = reports::clientSummary(aggregates, 2, 3, column, value);
    EXPECT_EQ(two.values, (QStringList{"3.3333", "1"}));
    // A level without rows shows its titles with empty values.
    const reports::DrillSummary none = reports::clientSummary(aggregates, 1, 0, column, value);
    EXPECT_EQ(none.titles.size(), 3);
    EXPECT_EQ(none.values, (QStringList{"", "", ""}));
}

TEST_P(ReportDrillTest, GoesDownTwoLevelsAndBackWithTheCursorKept)
{
    const int id = demoLevels();
    ASSERT_GT(id, 0);
    const int units = a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_orgs")).toInt();
    TfrmRpgResault w(a(), id, 2, 2, 0);
    w.resize(1000, 700);
    w.show();
    // Both conditions are needed: a window that is idle but has not reached level 1 yet must not
    // pass.
    ASSERT_TRUE(waitFor([&] { return w.currentLevel() == 1 && !w.isLoading(); }));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("گزارش : 2   تعداد واحدها به تفكيك دوره و جنسيت"));
    EXPECT_EQ(w.levelCount(), 2);
    EXPECT_EQ(w.columnTitle(0), QStringLiteral("دوره تحصيلي"));
    EXPECT_EQ(w.columnTitle(1), QStringLiteral("تعداد واحد"));
    EXPECT_EQ(countSum(w), units);
    EXPECT_TRUE(w.pathLabel()->text().isEmpty());
    // The server summary of the level.
    ASSERT_TRUE(w.summaryGrid()->isVisible());
    EXPECT_EQ(w.summaryGrid()->horizontalHeaderItem(0)->text(), QStringLiteral("تعداد واحد"));
    EXPECT_EQ(w.summaryGrid()->item(0, 0)->text(), QString::number(units));
    EXPECT_EQ(w.summaryGrid()->width(), 110);
    EXPECT_EQ(w.summaryGrid()->columnWidth(0), 100);

    const int rows = w.resultModel()->storedRows();
    ASSERT_GE(rows, 2);
    // The last row is opened, not row 0, so that a cursor simply reset to the top cannot pass the
    // check after coming back. This is why at least two rows are required.
    const int chosen = rows - 1;
    const QString section = w.resultModel()->text(chosen, 0);
    const qlonglong inSection = w.resultModel()->value(chosen, 1).toLongLong();
    enterAt(w, chosen);
    EXPECT_EQ(w.currentLevel(), 2);
    EXPECT_EQ(w.pathLabel()->text(), QStringLiteral("دوره تحصيلي=") + section);
    EXPECT_EQ(w.columnTitle(0), QStringLiteral("جنسيت"));
    EXPECT_EQ(countSum(w), inSection);
    // Saving an image does not create missing folders, so the folder is made first. The backend
    // name in the file name keeps one backend's picture from replacing another's.
    QDir().mkpath(rztest::shotsDir() + QStringLiteral("rptres_shots"));
    w.grab().save(rztest::shotsDir() + QStringLiteral("rptres_shots/drill_level2_%1.png")
                                           .arg(QString::fromStdString(backendName(backend()))));

    const int sexRow = w.resultModel()->storedRows() - 1;
    const QString sex = w.resultModel()->text(sexRow, 0);
    const qlonglong inSex = w.resultModel()->value(sexRow, 1).toLongLong();
    enterAt(w, sexRow);
    EXPECT_EQ(w.currentLevel(), 3); // the detail rows
    // The detail level has one row per unit, so its row count, not a sum, must match the count
    // shown on the row above. It is numbered 3, one past levelCount.
    EXPECT_EQ(w.resultModel()->storedRows(), inSex);
    EXPECT_EQ(w.pathLabel()->text(),
              QStringLiteral("دوره تحصيلي=") + section + QStringLiteral("  /  جنسيت=") + sex);
    EXPECT_FALSE(w.summaryGrid()->isVisible());
    enterAt(w, 0); // nothing below the detail level
    EXPECT_EQ(w.currentLevel(), 3);

    escape(w);
    EXPECT_EQ(w.currentLevel(), 2);
    // Each Escape must restore the row that was opened on that level, so the window has to
    // remember one cursor per level.
    EXPECT_EQ(w.grid()->currentIndex().row(), sexRow);
    escape(w);
    EXPECT_EQ(w.currentLevel(), 1);
    EXPECT_EQ(w.grid()->currentIndex().row(), chosen);
    EXPECT_TRUE(w.pathLabel()->text().isEmpty());
    QTest::keyClick(w.grid(), Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
}

TEST_P(ReportDrillTest, AnEmptyValueTestsForNullAndTheClientSummaryCounts)
{
    const int id = demoLevels();
    const int unit = a().scalar(QStringLiteral("SELECT MIN(id) FROM b_orgs")).toInt();
    // Gives exactly one unit an empty section, which then forms a group of its own. The change
    // must come before the window opens and runs its first query.
    a().exec(QStringLiteral("UPDATE b_orgs SET section_id = NULL WHERE id = ?"), {unit});
    a().exec(QStringLiteral("UPDATE P_RPG SET MaxCount = 5 WHERE ID = ?"), {id});
    const int units = a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_orgs")).toInt();
    TfrmRpgResault w(a(), id, 2, 2, 5);
    w.show();
    ASSERT_TRUE(waitFor([&] { return w.currentLevel() == 1 && !w.isLoading(); }));
    EXPECT_EQ(countSum(w), units);
    ASSERT_TRUE(w.summaryGrid()->isVisible());
    EXPECT_EQ(w.summaryGrid()->item(0, 0)->text(), QString::number(units)); // client form
    // Looks for a real null, which the displayed text could not tell from an empty string.
    int empty = -1;
    for (int r = 0; r < w.resultModel()->storedRows(); ++r)
        if (w.resultModel()->value(r, 0).isNull()) empty = r;
    ASSERT_GE(empty, 0);
    enterAt(w, empty);
    EXPECT_EQ(w.currentLevel(), 2);
    // In SQL a comparison with NULL by "=" matches no row, so finding the one changed unit shows
    // that the level below was queried with a null test.
    EXPECT_EQ(countSum(w), 1);
    EXPECT_EQ(w.pathLabel()->text(), QStringLiteral("دوره تحصيلي="));
    escape(w);
    EXPECT_EQ(w.grid()->currentIndex().row(), empty);
}

TEST_P(ReportDrillTest, MissingAndImportedReportsAreRefused)
{
    {
        // The reply helper must exist before the window is shown, because the message comes up
        // while the window loads. The block ends this helper before the next one starts.
        ModalReplies replies(a());
        TfrmRpgResault w(a(), 987654, 1, 2, 0);
        w.show();
        ASSERT_TRUE(waitFor([&] { return !replies.seen.isEmpty(); }));
        EXPECT_EQ(replies.seen.first().text, QStringLiteral("خطا"));
        EXPECT_TRUE(w.isVisible());
    }
    const int id = demoLevels();
    a().exec(QStringLiteral("UPDATE P_RPG SET LastLevelSelect = 'Imported' WHERE ID = ?"), {id});
    ModalReplies replies(a());
    TfrmRpgResault w(a(), id, 2, 2, 0);
    w.show();
    // Unlike the missing report, which leaves its window open after the error, an imported one
    // closes the window, so closing is what the wait looks for.
    ASSERT_TRUE(waitFor([&] { return !w.isVisible(); }));
    ASSERT_EQ(replies.seen.size(), 1);
    EXPECT_TRUE(replies.seen.first().text.startsWith(QStringLiteral("اين يک گزارش تغذيه شده")));
}

TEST_P(ReportDrillTest, FindBoxLocatesAndThePopUpMenuFiltersTheLevel)
{
    const int id = demoLevels();
    ASSERT_GT(id, 0);
    TfrmRpgResault w(a(), id, 2, 2, 0);
    w.resize(1000, 700);
    w.show();
    ASSERT_TRUE(waitFor([&] { return w.currentLevel() == 1 && !w.isLoading(); }));
    reports::ReportResultModel* model = w.resultModel();
    const int rows = model->storedRows();
    ASSERT_GE(rows, 3);
    TndNewFindEdit* find = w.findEdit();
    EXPECT_EQ(find->findMode(), TndNewFindEdit::ftLocate);
    EXPECT_FALSE(find->menu()->findChild<QAction*>(QStringLiteral("item5"))->isVisible());

    // A click on the first title opens the box over it; Enter locates from the next row.
    QHeaderView* header = w.grid()->horizontalHeader();
    // Gives the point in viewport coordinates, which already allow for scrolling, to match the
    // click sent to the header's viewport.
    const auto titleCentre = [&](int column) {
        return QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                      header->height() / 2);
    };
    w.grid()->setCurrentIndex(model->index(0, 0));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, titleCentre(0));
    ASSERT_TRUE(find->isVisible());
    EXPECT_EQ(find->column(), 0);
    EXPECT_EQ(find->geometry().width(), header->sectionSize(0));
    const QString last = model->text(rows - 1, 0);
    // Starts at row 1 because the search begins after the current row 0. An earlier row that
    // merely contains the text wins over the last one, and the last row itself guarantees a match.
    int expected = -1;
    for (int r = 1; r < rows && expected < 0; ++r)
        if (model->text(r, 0).contains(last)) expected = r;
    find->setText(last);
    QDir().mkpath(rztest::shotsDir() + QStringLiteral("rptres_shots"));
    w.grab().save(rztest::shotsDir() + QStringLiteral("rptres_shots/drill_find_%1.png")
                                           .arg(QString::fromStdString(backendName(backend()))));
    QTest::keyClick(find, Qt::Key_Return);
    EXPECT_FALSE(find->isVisible());
    EXPECT_EQ(w.grid()->currentIndex().row(), expected);
    {
        // A failed search reports through a modal message, so a reply helper is needed here too.
        // The cursor must stay on the row found before.
        ModalReplies replies(a());
        find->setText(QStringLiteral("#هيچ#"));
        EXPECT_FALSE(find->search());
        EXPECT_EQ(replies.texts(), QStringList{QStringLiteral("ركورد متناظر پيدا نشد")});
        EXPECT_EQ(w.grid()->currentIndex().row(), expected);
    }

    // The grid's pop-up menu: "فيلتر" opens the box in filter mode over the column under the
    // pointer; the filtered title turns red.
    // Picks an item of the pop-up menu opened over the first column; the items' captions and
    // whether each was enabled.
    const auto popUp = [&](int item) {
        QStringList seen;
        const QPoint cell(w.grid()->columnViewportPosition(0) + 5,
                          w.grid()->rowViewportPosition(0) + 5);
        // The timer is set before the signal because the open menu holds control in its own event
        // loop until it is closed. The callback fills seen by reference, so it has to finish
        // before popUp returns.
        QTimer::singleShot(50, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // With no menu open, seen stays empty and the caller's caption check fails.
            if (!menu) return;
            for (QAction* a : menu->actions())
                seen << a->text() + (a->isEnabled() ? QString() : QStringLiteral(" (off)"));
            menu->grab().save(rztest::shotsDir() +
                              QStringLiteral("rptres_shots/drill_menu_%1.png").arg(item));
            // Triggering an action from code does not close its menu, so close is called to let
            // the waiting signal handler return.
            menu->actions().at(item)->trigger();
            menu->close();
        });
        emit w.grid()->customContextMenuRequested(cell);
        return seen;
    };
    EXPECT_EQ(popUp(0), (QStringList{"فيلتر", "حذف همه فيلترها (off)"}));
    ASSERT_TRUE(find->isVisible());
    EXPECT_EQ(find->column(), 0);
    EXPECT_EQ(find->findMode(), TndNewFindEdit::ftFilter);
    find->setText(last);
    QTest::keyClick(find, Qt::Key_Return);
    // Counts over all stored rows even while the filter is on, since text takes a stored row
    // number and not a shown one.
    int matching = 0;
    for (int r = 0; r < rows; ++r)
        matching += model->text(r, 0).contains(last) ? 1 : 0;
    ASSERT_EQ(model->rowCount(), matching);
    // At least one row must have been hidden, or a filter that does nothing would pass.
    ASSERT_LT(matching, rows);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal, Qt::ForegroundRole), QVariant(QColor(Qt::red)));
    w.grab().save(rztest::shotsDir() + QStringLiteral("rptres_shots/drill_filtered_%1.png")
                                           .arg(QString::fromStdString(backendName(backend()))));

    // Enter on a filtered row goes down by that row's own value; back, every row is there.
    const int shownRow = matching - 1;
    // DataRowRole translates the shown row into its stored row. If only stored rows 2 and 4
    // matched, shown row 1 would give 4, and reading text(1, 0) directly would name the wrong
    // section.
    const QString value =
        model->text(model->index(shownRow, 0).data(GroupedRowsModel::DataRowRole).toInt(), 0);
    enterAt(w, shownRow);
    EXPECT_EQ(w.currentLevel(), 2);
    EXPECT_EQ(w.pathLabel()->text(), QStringLiteral("دوره تحصيلي=") + value);
    escape(w);
    EXPECT_EQ(w.currentLevel(), 1);
    // Leaving the level drops its filter: the rows, the title colour and the conditions in the
    // find box must all be reset together.
    EXPECT_EQ(model->rowCount(), rows);
    EXPECT_FALSE(model->headerData(0, Qt::Horizontal, Qt::ForegroundRole).isValid());
    EXPECT_TRUE(find->conditions().isEmpty());

    // Ctrl+F filters the current column; "حذف همه فيلترها" brings every row back.
    w.grid()->setCurrentIndex(model->index(0, 0));
    w.activateWindow();
    w.grid()->setFocus();
    QTest::keyClick(w.grid(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(find->isVisible());
    find->setText(last);
    QTest::keyClick(find, Qt::Key_Return);
    EXPECT_EQ(model->rowCount(), matching);
    // The second item is now enabled because a filter is active, and triggering it must bring back
    // the full row count.
    EXPECT_EQ(popUp(1), (QStringList{"فيلتر", "حذف همه فيلترها"}));
    EXPECT_EQ(model->rowCount(), rows);
}
