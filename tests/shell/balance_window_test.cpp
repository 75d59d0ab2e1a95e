// The balance report opened from the main window at 1366x768: the group lines show their
// captions along the whole line, and the units' names stand whole in their column.
#include "need/balance_report_form.h"
#include "support/main_window_fixture.h"
#include "support/modal_answers.h"
#include "widgets/grouped_grid.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

using namespace rztest;

namespace
{

class BalanceWindowTest : public FreshMainWindowTest
{
};
RZ_INSTANTIATE_DB_TEST(BalanceWindowTest);

// The group lines under `parent`, and every line under them, walked in order.
void eachLine(const QAbstractItemModel* m, const QModelIndex& parent,
              const std::function<void(const QModelIndex&, bool group)>& seen)
{
    // Only column 0 is walked, and a group is reported before the lines under it. Callers that
    // need another column take the sibling of the index they are given.
    for (int r = 0; r < m->rowCount(parent); ++r) {
        const QModelIndex i = m->index(r, 0, parent);
        const bool group = i.data(GroupedRowsModel::KindRole).toInt() == GroupedRowsModel::GroupRow;
        seen(i, group);
        if (group) eachLine(m, i, seen);
    }
}

// Each group line of the grid shows a caption across nearly the whole line.
void expectWholeCaptions(GroupedGrid* grid)
{
    QTreeView* view = grid->view();
    int groups = 0;
    eachLine(view->model(), QModelIndex(), [&](const QModelIndex& i, bool group) {
        if (!group) return;
        ++groups;
        const QString caption = i.data().toString();
        EXPECT_FALSE(caption.isEmpty());
        // The caption is the data of column 0, so that column must stay shown for the line to have
        // a place to draw it.
        EXPECT_FALSE(view->isColumnHidden(0));
        const QRect shown = view->visualRect(i);
        // In a viewport 1000 pixels wide the caption's rectangle must be at least 800 wide, so a
        // caption confined to a narrow first column fails.
        EXPECT_GE(shown.width(), view->viewport()->width() * 8 / 10)
            << caption.toStdString() << " " << shown.width();
    });
    // The checks above run once for each group, so a grid without groups would otherwise pass.
    EXPECT_GT(groups, 0);
}

TEST_P(BalanceWindowTest, GroupCaptionsRunAlongTheirLinesAndUnitNamesStandWhole)
{
    // A fixed year and date keep the report's input the same on whatever day the test runs.
    auto w = shownMainWindow(DemoUser::Admin, [](foundation::Session& s) {
        s.YearNumber = demo::kYearNumber;
        s.SiteDate = QStringLiteral("2026/12/15");
    });
    // Kept alive to the end of the test, because the texts it gathers are searched for an error
    // message on the last lines.
    ModalAnswers answers(a());
    w->actions()->action(QStringLiteral("ActRepBalance"))->trigger();
    QTest::qWait(30);
    auto* form = opened<need::TFrmBalanceRep>(*w);
    ASSERT_NE(form, nullptr);
    QPushButton* recompute = nullptr;
    for (QPushButton* b : form->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("محاسبه دوباره گزارش")) recompute = b;
    ASSERT_NE(recompute, nullptr);
    QTest::mouseClick(recompute, Qt::LeftButton);
    QTest::qWait(30);
    ASSERT_GT(form->BalanceGrid()->model()->rows().size(), 0);
    expectWholeCaptions(form->BalanceGrid());

    // the units' page
    QTabBar* tabs = form->pages()->tabBar();
    // The tab is clicked where it is drawn rather than set by index, so the page changes the way a
    // user changes it. Index 2 is the third page.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
    ASSERT_EQ(form->pages()->currentIndex(), 2);
    QTest::qWait(30);
    auto* units = form->findChild<GroupedGrid*>(QStringLiteral("UnitsGrid"));
    ASSERT_NE(units, nullptr);
    expectWholeCaptions(units);
    QTreeView* view = units->view();
    const int name = units->model()->columnOf(QStringLiteral("name"));
    ASSERT_GE(name, 0);
    int names = 0;
    eachLine(view->model(), QModelIndex(), [&](const QModelIndex& i, bool group) {
        if (group) return;
        const QModelIndex cell = i.siblingAtColumn(name);
        const QString text = cell.data().toString();
        if (text.isEmpty()) return;
        ++names;
        // The 8 pixels leave room for the cell's margins: a name 100 pixels wide needs a column of
        // at least 108.
        EXPECT_LE(view->fontMetrics().horizontalAdvance(text) + 8, view->visualRect(cell).width())
            << text.toStdString();
    });
    // Empty names are skipped above, so at least one real name must have been measured.
    EXPECT_GT(names, 0);
    EXPECT_TRUE(answers.texts().filter(QStringLiteral("خطا")).isEmpty())
        << answers.texts().join(u'\n').toStdString();
}

} // namespace
