// The unit statistics lists opened from the main window at 1366x768: the units' names stand
// whole in their column while the grid has room for them.
#include "core/data_set.h"
#include "orgs/org_stat_list_forms.h"
#include "support/main_window_fixture.h"
#include "support/modal_answers.h"
#include "support/shots.h"
#include "widgets/data_grid.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QTest>

using namespace rztest;

namespace
{

class StatListWindowsTest : public FreshMainWindowTest
{
};
RZ_INSTANTIATE_DB_TEST(StatListWindowsTest);

// The room the grid's viewport leaves beside its shown columns.
int spareRoom(DataGrid* grid)
{
    int spare = grid->viewport()->width();
    for (int c : grid->visibleColumns())
        spare -= grid->columnWidth(c);
    return spare;
}

} // namespace

// Each list, as the admin and as the region's clerk: every unit name is drawn whole in the
// part of its cell the user sees, unless the columns already fill the grid.
TEST_P(StatListWindowsTest, UnitNamesStandWholeBesideRoomLeft)
{
    // a unit of the region with statistics, under a long name
    const QString longName =
        QStringLiteral("دبيرستان دخترانه شهيد دكتر محمد علي رجايي نوبت دوم منطقه يك");
    const qint64 withRows = a().scalar(QStringLiteral("SELECT MIN(id) FROM b_orgs WHERE "
                                                      "region_id = ? AND active = 1"),
                                       {demo::kRegion})
                                .toLongLong();
    ASSERT_GT(withRows, 0);
    a().exec(QStringLiteral("UPDATE b_orgs SET name = ? WHERE id = ?"), {longName, withRows});
    // and a unit of a school section without any
    const qint64 withoutRows =
        a().scalar(QStringLiteral("SELECT MIN(id) FROM b_orgs WHERE region_id = ? AND active = 1 "
                                  "AND destroy_types_id IS NULL AND COALESCE(tajzie, 0) = 0 AND "
                                  "section_id IN (2, 3, 4, 5, 6, 7, 8) AND id <> ?"),
                   {demo::kRegion, withRows})
            .toLongLong();
    ASSERT_GT(withoutRows, 0);
    a().exec(QStringLiteral("UPDATE b_orgs SET name = ? WHERE id = ?"), {longName, withoutRows});
    a().exec(QStringLiteral("DELETE FROM b_org_details WHERE org_id IN (?, ?)"),
             {withRows, withoutRows});
    a().exec(QStringLiteral("INSERT INTO b_org_details (id, org_id, year_id, statistic_id, "
                            "form_id, boystudent_count) VALUES ((SELECT COALESCE(MAX(id), 0) + 1 "
                            "FROM b_org_details), ?, ?, 1, 1, 5)"),
             {withRows, demo::kYear});
    a().exec(QStringLiteral("UPDATE al_parameters SET paramvalue = ? WHERE paramname = "
                            "'THISYEAR'"),
             {QString::number(demo::kYear)});

    struct Case {
        const char* command;
        const char* what;
    } const cases[] = {
        {"ActRepOrgHasDetails", "units with statistics"},
        {"ActRepOrgNotHasDetails", "units without statistics"},
        {"ActRepOrgStatistic", "units' statistics report"},
    };
    for (const DemoUser who : {DemoUser::Admin, DemoUser::Clerk}) {
        auto w = shownMainWindow(who);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (who == DemoUser::Admin ? ", admin" : ", clerk"));
            ModalAnswers answers(a());
            QAction* act = w->actions()->action(QLatin1String(c.command));
            ASSERT_NE(act, nullptr);
            ASSERT_TRUE(act->isEnabled());
            act->trigger();
            QTest::qWait(30);
            auto* form = shownForm<orgs::StatListWindow>(*w);
            ASSERT_NE(form, nullptr);
            // the list with statistics waits for its period: the user picks the first
            if (auto* has = qobject_cast<orgs::TFrmListOrgHasDetails*>(form)) {
                has->Statistics->setFocus();
                while (has->Statistics->currentData().toInt() != 1 &&
                       has->Statistics->currentIndex() < has->Statistics->count() - 1)
                    QTest::keyClick(has->Statistics, Qt::Key_Down);
                ASSERT_EQ(has->Statistics->currentData().toInt(), 1);
                QTest::qWait(20);
            }
            DataGrid* grid = form->Grid;
            const int names = grid->columnOfField(QStringLiteral("org_name"));
            ASSERT_GE(names, 0);
            ASSERT_GT(form->list().recordCount(), 0);
            // as opened, and after the user widens the window
            for (const int wider : {0, 250}) {
                SCOPED_TRACE(wider);
                if (wider) {
                    form->resize(form->width() + wider, form->height());
                    QTest::qWait(20);
                }
                const QRect seen = grid->viewport()->rect();
                int checked = 0;
                QStringList cut;
                for (int r = 0; r < form->list().recordCount(); ++r) {
                    const QModelIndex cell = grid->model()->index(r, names);
                    const QString text = cell.data().toString();
                    if (text.isEmpty()) continue;
                    ++checked;
                    const QRect shown = grid->visualRect(cell);
                    const int visible = seen.intersected(QRect(shown.left(), seen.top(),
                                                               shown.width(), seen.height()))
                                            .width();
                    if (grid->fontMetrics().horizontalAdvance(text) + 8 > visible)
                        cut << QStringLiteral("%1: %2 of %3 shown")
                                   .arg(text)
                                   .arg(visible)
                                   .arg(shown.width());
                }
                EXPECT_TRUE(cut.isEmpty() || spareRoom(grid) <= 0)
                    << "room left " << spareRoom(grid) << "\n"
                    << cut.join(u'\n').toStdString();
                // the names' column takes the room the others leave
                EXPECT_LE(spareRoom(grid), 0);
                EXPECT_GT(checked, 0);
            }
            EXPECT_TRUE(answers.texts().isEmpty()) << answers.texts().join(u'\n').toStdString();
            form->window()->grab().save(shotsDir() +
                                        QStringLiteral("stat_list_%1.png").arg(c.command));
            form->close();
            QTest::qWait(20);
        }
        w.reset();
    }
}
