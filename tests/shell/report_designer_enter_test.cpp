// The first Enter after a click into a grid of either report designer, reached from the report
// list of the main window: it acts on the cell that was clicked, whatever had the focus before,
// whether the cell was current already, and however long the user waits before pressing it.
#include "reports/designer_host.h"
#include "reports/designer_steps.h"
#include "reports/report_design_adv.h"
#include "reports/report_design_adv_form.h"
#include "reports/report_design_grid.h"
#include "reports/report_design_rules.h"
#include "reports/report_design_std_form.h"
#include "reports/report_list_form.h"
#include "reports/report_modals.h"
#include "support/main_window_fixture.h"
#include "widgets/search_dialog.h"

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

using namespace rztest;

namespace
{

enum class EnterArea { Fields, Conditions, Group, Relations };
// What the user did before the click: worked in the file list or the title box, or clicked
// another cell of the row, or clicked the very cell once already (it is current).
enum class EnterRoad { FromFiles, FromTitle, OtherCell, SameCell };

struct EnterGrid {
    EnterArea area;
    const char* grid; // the grid's object name
    int cell;         // a cell whose Enter opens a picker
};

const EnterGrid kStandardAreas[] = {
    {EnterArea::Fields, "stgFieldList", reports::fTitle},
    {EnterArea::Conditions, "stgCondition", reports::cFile},
    {EnterArea::Group, "GrdCond1", reports::cTitle},
    {EnterArea::Relations, "stgRelation", reports::rField1},
};

const EnterGrid kAdvancedAreas[] = {
    {EnterArea::Fields, "stgFieldList", reports::adv::afTitle},
    {EnterArea::Conditions, "stgCondition", reports::adv::acFile},
    {EnterArea::Relations, "stgRelation", reports::adv::arField1},
};

const EnterRoad kRoads[] = {EnterRoad::FromFiles, EnterRoad::FromTitle, EnterRoad::OtherCell,
                            EnterRoad::SameCell};

const char* roadName(EnterRoad r)
{
    switch (r) {
    case EnterRoad::FromFiles:
        return "from the file list";
    case EnterRoad::FromTitle:
        return "from the title";
    case EnterRoad::OtherCell:
        return "after another cell";
    case EnterRoad::SameCell:
        return "on the current cell";
    }
    return "";
}

class DesignerEnterTest : public FreshMainWindowTest
{
protected:
    // The designer of the report list's "جديد" menu entry, worked by `work` while it is open
    // (a file of the persons picked first) and then closed without saving.
    void inDesigner(bool advanced, const std::function<void(QDialog*)>& work)
    {
        // A region whose condition groups are shown.
        auto w = shownMainWindow(DemoUser::Admin,
                                 [](foundation::Session& s) { s.RegionIdText = "7401"; });
        auto* list = openedBy<reports::TfrmRPG>(*w, QStringLiteral("act_RPG"));
        ASSERT_NE(list, nullptr);
        // The designer is the test's own window: the answerer takes the dialogs opened from it.
        bool worked = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!qobject_cast<reports::TfrmRpgDetails2*>(d) &&
                !qobject_cast<reports::TfrmRpgDetails3*>(d))
                return;
            poll.stop();
            QTimer::singleShot(0, d, [&, d] {
                m_designer = d;
                d->setProperty("rzSeen", true);
                m_modals = std::make_unique<ReportModals>(w->a);
                addPersonsFile(d);
                if (!testing::Test::HasFatalFailure()) work(d);
                worked = true;
                m_modals->steps.clear();
                m_modals->steps << button("No");
                d->close();
            });
        });
        poll.start(10);
        auto* add = list->findChild<QPushButton*>(QStringLiteral("btnNew"));
        ASSERT_NE(add, nullptr);
        const QString entry = advanced ? QStringLiteral("گزارش سازي پيشرفته")
                                       : QStringLiteral("گزارش سازي استاندارد");
        // The button's menu opens on the press; its entry is chosen with the keys.
        QTimer::singleShot(50, [entry] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            for (QAction* act : menu->actions())
                if (act->text() == entry) menu->setActiveAction(act);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        QTest::mouseClick(add, Qt::LeftButton);
        EXPECT_TRUE(worked);
        m_modals.reset();
        m_designer = nullptr;
    }

    // The persons' file, picked in the file list with a click and Enter.
    void addPersonsFile(QDialog* d)
    {
        auto* files = d->findChild<QListWidget*>(QStringLiteral("lbxInputFile"));
        ASSERT_NE(files, nullptr);
        const int persons =
            a().scalar(QStringLiteral("SELECT id FROM al_tables WHERE lower(table_name) = ?"),
                       {QStringLiteral("p_master_1")})
                .toInt();
        m_modals->steps << enterOnRow(QString::number(persons));
        if (files->count() == 0) {
            reactivate();
            QTest::mouseClick(files->viewport(), Qt::LeftButton, Qt::NoModifier,
                              files->viewport()->rect().center());
        } else {
            clickEntry(files, files->count() - 1);
        }
        keyToFocus(Qt::Key_Return);
        ASSERT_TRUE(m_modals->steps.isEmpty()) << "no file picker";
        ASSERT_EQ(files->item(0)->text().isEmpty(), false);
    }

    void reactivate()
    {
        if (m_designer && QApplication::activeWindow() != m_designer)
            QApplication::setActiveWindow(m_designer);
    }

    void clickEntry(QListWidget* list, int row)
    {
        reactivate();
        QListWidgetItem* item = list->item(row);
        ASSERT_NE(item, nullptr);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list->visualItemRect(item).center());
    }

    void clickOn(reports::ReportDesignGrid* g, int row, int cell)
    {
        reactivate();
        clickCell(g, row, cell);
    }

    // The road before the click on (row, cell).
    void walk(QDialog* d, reports::ReportDesignGrid* g, EnterRoad road, int row, int cell)
    {
        const int pause = QApplication::doubleClickInterval() + 100;
        switch (road) {
        case EnterRoad::FromFiles: {
            auto* files = d->findChild<QListWidget*>(QStringLiteral("lbxInputFile"));
            clickEntry(files, 0);
            break;
        }
        case EnterRoad::FromTitle: {
            auto* title = d->findChild<QPlainTextEdit*>(QStringLiteral("mmoReportTitle"));
            reactivate();
            QTest::mouseClick(title->viewport(), Qt::LeftButton, Qt::NoModifier,
                              title->viewport()->rect().center());
            break;
        }
        case EnterRoad::OtherCell:
            clickOn(g, row, cell == 0 ? cell + 1 : cell - 1);
            break;
        case EnterRoad::SameCell:
            clickOn(g, row, cell);
            QTest::qWait(pause);
            break;
        }
    }

    // One Enter to the focused control opens the picker for (row, cell) of the grid, which
    // is answered with Esc (the rows stay as they were); no editor is left open.
    void enterPicks(reports::ReportDesignGrid* g, int row, int cell)
    {
        int pickedRow = -1, pickedCell = -1;
        bool picker = false;
        m_modals->steps << ReportModals::Step{QString(), [&](QDialog* p) {
                                                  picker = qobject_cast<TFarsiSearchDLG*>(p);
                                                  pickedRow = g->row();
                                                  pickedCell = g->col();
                                                  p->reject();
                                              }};
        reactivate();
        keyToFocus(Qt::Key_Return);
        const bool opened = m_modals->steps.isEmpty();
        m_modals->steps.clear();
        EXPECT_TRUE(opened && picker) << "no picker";
        EXPECT_EQ(pickedRow, row);
        EXPECT_EQ(pickedCell, cell);
        EXPECT_FALSE(g->isEditingCell());
    }

    // Every road and wait into one area: the click, the wait, one Enter, and the picker that
    // Enter opens for the clicked cell (answered with Esc, so the rows stay as they were).
    void tryArea(QDialog* d, const EnterGrid& area)
    {
        auto* g = d->findChild<reports::ReportDesignGrid*>(QLatin1String(area.grid));
        ASSERT_NE(g, nullptr) << area.grid;
        const int waits[] = {QApplication::doubleClickInterval() + 100, 50, 0};
        for (EnterRoad road : kRoads)
            for (int wait : waits) {
                SCOPED_TRACE(testing::Message() << area.grid << " cell " << area.cell << ", "
                                                << roadName(road) << ", wait " << wait);
                const int row = 1;
                walk(d, g, road, row, area.cell);
                clickOn(g, row, area.cell);
                QTest::qWait(wait);
                enterPicks(g, row, area.cell);
                // An editor left open would take the next Enter too.
                if (g->isEditingCell())
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            }
    }

    std::unique_ptr<ReportModals> m_modals;
    QDialog* m_designer = nullptr;
};
RZ_INSTANTIATE_DB_TEST(DesignerEnterTest);

} // namespace

TEST_P(DesignerEnterTest, TheFirstEnterAfterAClickActsInEveryGridOfTheStandardDesigner)
{
    inDesigner(false, [&](QDialog* d) {
        for (const EnterGrid& area : kStandardAreas) {
            auto* tabs = d->findChild<QTabWidget*>(QStringLiteral("PageControl1"));
            const int tab = area.area == EnterArea::Group ? 1 : 0;
            if (tabs->currentIndex() != tab) {
                ASSERT_TRUE(tabs->isTabVisible(tab));
                reactivate();
                QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, Qt::NoModifier,
                                  tabs->tabBar()->tabRect(tab).center());
                ASSERT_EQ(tabs->currentIndex(), tab);
            }
            if (area.area == EnterArea::Relations) {
                reactivate();
                keyToFocus(Qt::Key_F6);
                ASSERT_TRUE(d->findChild<QWidget*>(QStringLiteral("pnlRelation"))->isVisible());
            }
            tryArea(d, area);
        }
    });
}

TEST_P(DesignerEnterTest, TheFirstEnterAfterAClickActsInEveryGridOfTheAdvancedDesigner)
{
    inDesigner(true, [&](QDialog* d) {
        for (const EnterGrid& area : kAdvancedAreas) {
            if (area.area == EnterArea::Relations) {
                reactivate();
                keyToFocus(Qt::Key_F6);
                ASSERT_TRUE(d->findChild<QWidget*>(QStringLiteral("pnlRelation"))->isVisible());
            }
            tryArea(d, area);
        }
        // F2 opens a title for typing and Enter ends that edit; a click on the title then
        // picks again, however long the user waits.
        reactivate();
        keyToFocus(Qt::Key_Escape);
        ASSERT_FALSE(d->findChild<QWidget*>(QStringLiteral("pnlRelation"))->isVisible());
        auto* fields = d->findChild<reports::ReportDesignGrid*>(QStringLiteral("stgFieldList"));
        clickOn(fields, 1, reports::adv::afTitle);
        keyToFocus(Qt::Key_F2);
        ASSERT_TRUE(fields->isEditingCell());
        typeAsKeys(QApplication::focusWidget(), QStringLiteral("ستون"));
        keyToFocus(Qt::Key_Return);
        QTRY_VERIFY(!fields->isEditingCell());
        EXPECT_EQ(fields->cell(1, reports::adv::afTitle), QStringLiteral("ستون"));
        clickOn(fields, 1, reports::adv::afTitle);
        QTest::qWait(QApplication::doubleClickInterval() + 100);
        enterPicks(fields, 1, reports::adv::afTitle);
    });
}
