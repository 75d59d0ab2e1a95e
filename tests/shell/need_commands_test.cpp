/*
 * Runs the admin's main window against a demo database and follows one path: the ActRecSignByOrg
 * command opens an entry window, a unit is chosen there, and OK opens either the non-teaching or
 * the teaching first-stage form. Some tests look at rows, charts and button geometry, while others
 * rename or drop a table midway and expect an error message with the form or panel still open.
 * Helpers shorten the path for tests that only need a form. Replies to modal dialogs are set up
 * before a click that may raise one, and a renamed table gets its name back before later steps
 * read it.
 */
#include "core/data_set.h"
#include "db/db_error.h"
#include "letters/check_signs_form.h"
#include "letters/check_signs_run.h"
#include "letters/modal_replies.h"
#include "need/chart_row_panel.h"
#include "need/diagram/diagram.h"
#include "need/diagram/graph_nodes.h"
#include "need/need_entry_form.h"
#include "need/need_min_form.h"
#include "need/need_teaching_form.h"
#include "shell/main_actions.h"
#include "shell/main_window.h"
#include "support/db_fixture.h"
#include "support/main_window_fixture.h"
#include "support/shots.h"
#include "support/window_fit.h"
#include "widgets/lookup_combo.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <utility>

using namespace rztest;

namespace
{

class NeedCommandsTest : public DemoMainWindowTest
{
protected:
    // Each test owns its window and declares it before any ModalReplies, so the replies, which are
    // built from the window's connection, are destroyed first.
    std::unique_ptr<shell::Tadmin> adminWindow()
    {
        return mainWindow(DemoUser::Admin,
                          [](foundation::Session& s) { s.YearNumber = demo::kYearNumber; });
    }
};

TEST_P(NeedCommandsTest, TheAdminOpensTheEntryWindowAndBothFormsWithRows)
{
    auto w = adminWindow();
    w->resize(1500, 900);
    w->show();
    QAction* act = w->actions()->action(QStringLiteral("ActRecSignByOrg"));
    // Triggering a disabled QAction does nothing, so this check separates a disabled command from
    // a window that failed to open.
    ASSERT_TRUE(act->isEnabled());
    act->trigger();
    auto* entry = opened<need::TFrmSignByOrgLimit>(*w);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->dateText(), QStringLiteral("1405/07/01"));
    // Takes the lowest unit id of the region that has a need row with a post. With no such row MIN
    // gives NULL, not an id, and the check below stops the test before the combo gets a useless
    // key.
    const qint64 unit =
        w->a
            .scalar(QStringLiteral(
                "SELECT MIN(org_id) FROM b_need WHERE region_id = 1301 AND post_id IS NOT NULL"))
            .toLongLong();
    ASSERT_GT(unit, 0);
    entry->cmbOrg()->setKeyValue(unit);
    entry->grab().save(rztest::shotsDir() + QStringLiteral("need1_main_entry.png"));

    // Must exist before the click, because a modal dialog would otherwise hold the test in its own
    // event loop. The same object spans both OK clicks, so the final check that nothing was seen
    // covers both forms.
    ModalReplies replies(w->a);
    entry->BtnOkClick();
    auto* min = opened<need::TFrmRecSignOrgMin>(*w);
    ASSERT_NE(min, nullptr);
    EXPECT_GE(min->ads()->recordCount(), 5);
    w->grab().save(rztest::shotsDir() + QStringLiteral("need1_main_min.png"));

    // The entry window is still open after the first form came up and keeps its unit, so only the
    // choice of posts changes for the second OK.
    entry->teachingPosts()->setChecked(true);
    entry->BtnOkClick();
    auto* teaching = opened<need::TFrmRecSignOrgNonMin>(*w);
    ASSERT_NE(teaching, nullptr);
    EXPECT_GE(teaching->groups()->recordCount(), 1);
    EXPECT_GT(w->a.scalar(QStringLiteral("SELECT COUNT(*) FROM b_balance WHERE region_id = 1301"))
                  .toInt(),
              0);
    w->grab().save(rztest::shotsDir() + QStringLiteral("need1_main_teaching.png"));
    EXPECT_TRUE(replies.seen.isEmpty()) << replies.texts().join(u'\n').toStdString();
}

TEST_P(NeedCommandsTest, TheAdminSeesBothChartsAndTheRowPanel)
{
    auto w = adminWindow();
    w->resize(1500, 1000);
    w->show();
    // The office posts of the demo's secondary schools as a tree of their class.
    const qint64 unit =
        w->a
            .scalar(QStringLiteral(
                "SELECT MIN(n.org_id) FROM b_need n INNER JOIN b_orgs o ON o.id = n.org_id WHERE "
                "n.region_id = 1301 AND n.post_id IS NOT NULL AND o.section_id <> 1"))
            .toLongLong();
    ASSERT_GT(unit, 0);
    // Each row is (class, child, parent), and -1 is the parent of the root. The result is 53 at
    // the top, 83 and 87 below it, and 6 below 83, three levels in all. The rows go in before the
    // form opens so that its chart can use them.
    w->a.exec(QStringLiteral(
        "INSERT INTO al_train_groups_chart (classifies_id, child_traingroupsid, "
        "parent_traingroupsid) VALUES (2, 53, -1), (2, 83, 53), (2, 87, 53), (2, 6, 83)"));
    w->actions()->action(QStringLiteral("ActRecSignByOrg"))->trigger();
    auto* entry = opened<need::TFrmSignByOrgLimit>(*w);
    ASSERT_NE(entry, nullptr);
    entry->cmbOrg()->setKeyValue(unit);
    ModalReplies replies(w->a);
    entry->BtnOkClick();
    auto* min = opened<need::TFrmRecSignOrgMin>(*w);
    ASSERT_NE(min, nullptr);
    min->parentWidget()->showMaximized();
    min->pages()->setCurrentIndex(1);
    // One round node is expected for each record of the form. Counting by node class keeps the
    // links, which sit in the same object list, out of the comparison.
    EXPECT_EQ(min->Diagram()->ObjectCount(&diagram::TRoundRectangularNode::staticClass()),
              min->ads()->recordCount());
    QTest::qWait(30);
    w->grab().save(rztest::shotsDir() + QStringLiteral("chart55_main_min_chart.png"));
    // The list mixes nodes and links, so the first object that is not a link is taken, and the
    // break keeps it to a single double click.
    for (diagram::TGraphObject* o : min->Diagram()->ObjectList.items())
        if (!o->IsLink()) {
            min->DiagramObjectDblClick(o);
            break;
        }
    EXPECT_TRUE(min->panel()->isVisible());
    QTest::qWait(30);
    w->grab().save(rztest::shotsDir() + QStringLiteral("chart55_main_min_panel.png"));
    min->panel()->BitBtn2Click();

    entry->teachingPosts()->setChecked(true);
    entry->BtnOkClick();
    auto* teaching = opened<need::TFrmRecSignOrgNonMin>(*w);
    ASSERT_NE(teaching, nullptr);
    teaching->parentWidget()->showMaximized();
    teaching->pages()->setCurrentIndex(1);
    QTest::qWait(30);
    w->grab().save(rztest::shotsDir() + QStringLiteral("chart55_main_teaching_chart.png"));
    EXPECT_TRUE(replies.seen.isEmpty()) << replies.texts().join(u'\n').toStdString();
}

// Opens a first-stage form of the demo unit through the entry window.
template <class Form> Form* openFirstStage(shell::Tadmin& w, bool teaching)
{
    // The caller must pair Form with the matching value of teaching, since the result is found by
    // its type. Null comes back when the entry window, the unit or the form is not there.
    const qint64 unit =
        w.a
            .scalar(QStringLiteral(
                "SELECT MIN(org_id) FROM b_need WHERE region_id = 1301 AND post_id IS NOT NULL"))
            .toLongLong();
    w.actions()->action(QStringLiteral("ActRecSignByOrg"))->trigger();
    need::TFrmSignByOrgLimit* entry = nullptr;
    // Without a break the last match wins. The subwindow list is in creation order by default, so
    // this is the newest entry window when an earlier pass has left one behind.
    for (QMdiSubWindow* sub : w.mdiArea()->subWindowList())
        if (auto* f = qobject_cast<need::TFrmSignByOrgLimit*>(sub->widget())) entry = f;
    if (!entry || unit <= 0) return nullptr;
    entry->cmbOrg()->setKeyValue(unit);
    entry->teachingPosts()->setChecked(teaching);
    // These replies cover only the opening of the form and end with this function. Callers need
    // their own for whatever they click afterwards.
    ModalReplies replies(w.a);
    entry->BtnOkClick();
    // Here the first match is returned, so callers close a form before they open another of the
    // same type.
    for (QMdiSubWindow* sub : w.mdiArea()->subWindowList())
        if (auto* f = qobject_cast<Form*>(sub->widget())) return f;
    return nullptr;
}

// The teaching or the non-teaching first-stage form.
need::NeedFormBase* openEitherFirstStage(shell::Tadmin& w, bool teaching)
{
    // Keeps form type and flag paired, and lets tests loop over both kinds through the common base
    // class.
    if (teaching) return openFirstStage<need::TFrmRecSignOrgNonMin>(w, true);
    return openFirstStage<need::TFrmRecSignOrgMin>(w, false);
}

// The save opens the letter check, which runs on by itself: the test waits for its end (and
// the message it shows then) while its answers stand.
void waitForLetterChecks()
{
    // The test holds no pointer to the check window, so all widgets of the application are
    // searched for one whose run is still busy.
    const auto running = [] {
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* check = qobject_cast<letters::TfrmCheckSigns*>(widget))
                if (check->run().isBusy()) return true;
        return false;
    };
    // Polls every 20 ms with the event loop turning, which lets the check proceed, and gives up
    // after 240000 ms, four minutes. With no busy check it returns at once, so the caller must
    // first give the check time to open.
    QElapsedTimer waited;
    waited.start();
    while (running() && waited.elapsed() < 240000)
        QTest::qWait(20);
    EXPECT_FALSE(running());
}

void renameTable(db::Connection& a, const char* from, const char* to)
{
    // Table names cannot be bound as statement parameters, so they are put into the text; the
    // callers pass literals.
    const QString sql =
        QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(QLatin1String(from), QLatin1String(to));
    if (!a.dialect().isPostgres()) {
        a.exec(sql);
        return;
    }
    // Another connection of the program may still be reading the table while its rows come in:
    // wait for its lock with the event loop turning, never blocked inside the statement.
    for (int attempt = 0;; ++attempt) {
        // Each try waits at most 200 ms for the lock, then the limit goes back to 0, which means
        // no limit in PostgreSQL. A failed statement aborts an open PostgreSQL transaction, so the
        // retry relies on none being open.
        try {
            a.exec(QStringLiteral("SET lock_timeout = 200"));
            a.exec(sql);
            a.exec(QStringLiteral("SET lock_timeout = 0"));
            return;
        } catch (const db::DbError&) {
            // The limit is reset before the rethrow too, so the connection does not keep it.
            // Attempts run from 0 to 100, making 101 tries with 100 pauses of 50 ms: about 25
            // seconds at most spent on lock waits and pauses. Any DbError is retried, so a wrong
            // table name also surfaces only after the last try.
            a.exec(QStringLiteral("SET lock_timeout = 0"));
            if (attempt >= 100) throw;
            QTest::qWait(50);
        }
    }
}

TEST_P(NeedCommandsTest, TheEntryWindowShowsItsWholeRowOfButtons)
{
    auto w = adminWindow();
    w->resize(1366, 768);
    w->show();
    w->actions()->action(QStringLiteral("ActRecSignByOrg"))->trigger();
    auto* entry = opened<need::TFrmSignByOrgLimit>(*w);
    ASSERT_NE(entry, nullptr);
    // Lets pending layout and paint events run before geometry is read.
    QTest::qWait(30);
    auto* sub = qobject_cast<QMdiSubWindow*>(entry->parentWidget());
    ASSERT_NE(sub, nullptr);
    w->grab().save(rztest::shotsDir() + QStringLiteral("need74_main_entry.png"));
    const QRect shown = sub->contentsRect();
    const QList<QPushButton*> buttons = entry->findChildren<QPushButton*>();
    ASSERT_GE(buttons.size(), 3);
    for (QPushButton* b : buttons) {
        if (!b->isVisible()) continue;
        const QRect inEntry = b->geometry();
        // Mapped into the subwindow's coordinates, the same ones contentsRect uses, so a button
        // cut off by the frame is noticed.
        const QRect inSub(b->mapTo(sub, QPoint(0, 0)), b->size());
        EXPECT_TRUE(entry->rect().contains(inEntry)) << b->text().toStdString();
        EXPECT_TRUE(shown.contains(inSub)) << b->text().toStdString();
        // A button can lie inside the window and still be squashed; its height must reach what its
        // text and style ask for.
        EXPECT_GE(b->height(), b->sizeHint().height()) << b->text().toStdString();
    }
}

// On a 1280-wide main window every button of both forms, on each page, lies inside the area,
// and the save button saves when clicked there.
TEST_P(NeedCommandsTest, EveryButtonOfBothFormsIsInViewOnA1280WideWindow)
{
    auto w = adminWindow();
    w->resize(1280, 768);
    w->show();
    for (const bool teaching : {false, true}) {
        SCOPED_TRACE(teaching);
        need::NeedFormBase* form = openEitherFirstStage(*w, teaching);
        ASSERT_NE(form, nullptr);
        QTest::qWait(30);
        for (int page = 0; page < form->pages()->count(); ++page) {
            // Clicks the tab itself instead of setting the index, and the assertion below makes
            // sure the page really changed before its buttons are measured.
            QTest::mouseClick(form->pages()->tabBar(), Qt::LeftButton, {},
                              form->pages()->tabBar()->tabRect(page).center());
            QTest::qWait(20);
            ASSERT_EQ(form->pages()->currentIndex(), page);
            w->grab().save(rztest::shotsDir() + QStringLiteral("need_1280_%1_%2.png")
                                                    .arg(QLatin1String(teaching ? "t" : "m"))
                                                    .arg(page));
            // the area's viewport, in the main window: what the user sees of the form
            QWidget* view = w->mdiArea()->viewport();
            const QRect room(view->mapTo(w.get(), QPoint(0, 0)), view->size());
            for (QAbstractButton* b : form->findChildren<QAbstractButton*>()) {
                // Hidden and disabled buttons are passed over, as are those directly inside an
                // item view, such as a table's corner button.
                if (!b->isVisible() || !b->isEnabled() ||
                    qobject_cast<QAbstractItemView*>(b->parentWidget()))
                    continue;
                // a button inside a scrolled area of the form stands for that area
                QWidget* scrolled = nullptr;
                rztest::shownPart(b, form, &scrolled);
                QWidget* shown = scrolled ? scrolled : b;
                const QRect at(shown->mapTo(w.get(), QPoint(0, 0)), shown->size());
                // The whole rectangle has to fit. In a viewport of 1280 pixels starting at 0, a
                // button at x 1250 with width 40 would end at 1289, past the last column 1279, and
                // fail.
                EXPECT_TRUE(room.contains(at))
                    << page << ' ' << rztest::describe(b).toStdString() << " at " << at.x() << ','
                    << at.y() << ' ' << at.width() << 'x' << at.height() << " in " << room.width()
                    << 'x' << room.height();
            }
            QTabBar* tabs = form->pages()->tabBar();
            for (int i = 0; i < tabs->count(); ++i)
                EXPECT_TRUE(room.contains(QRect(tabs->mapTo(w.get(), tabs->tabRect(i).topLeft()),
                                                tabs->tabRect(i).size())))
                    << "tab " << i;
        }
        // Stays alive until the letter checks have ended, so their closing message is answered and
        // recorded too. Messages are allowed here as long as none contains the word for error.
        ModalReplies replies(w->a);
        QTest::mouseClick(form->okButton(), Qt::LeftButton);
        // Gives the letter check time to open; otherwise the wait below could find nothing busy
        // and return too early.
        QTest::qWait(50);
        waitForLetterChecks();
        EXPECT_FALSE(replies.texts().join(u'\n').contains(QStringLiteral("خطا")))
            << replies.texts().join(u'\n').toStdString();
        form->close();
        QTest::qWait(20);
    }
}

TEST_P(NeedCommandsTest, AFailingReadAfterTheSaveIsShownAndTheFormStays)
{
    auto w = adminWindow();
    w->resize(1366, 768);
    w->show();
    for (const bool teaching : {false, true}) {
        SCOPED_TRACE(teaching);
        need::NeedFormBase* form = openEitherFirstStage(*w, teaching);
        ASSERT_NE(form, nullptr);
        // The save finds nothing to write; the lookups the forms read again are gone by then.
        ModalReplies replies(w->a);
        // Declared inside the loop, so each kind of form gets its own rename.
        bool renamed = false;
        replies.whileOpen = [&] {
            // The flag is set before the rename starts. On PostgreSQL renameTable may turn the
            // event loop, and a second call from there must not try to rename a table that is
            // already gone.
            if (!std::exchange(renamed, true))
                renameTable(w->a, "b_tovra_states", "b_tovra_states_gone");
        };
        QTest::mouseClick(form->okButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(
            replies.count(QStringLiteral("خطا در بروز رساني پايگاه داده")) >= 1, 5000);
        // The name is restored before the wait and the next pass, since the teaching form reads
        // these lookups as well.
        renameTable(w->a, "b_tovra_states_gone", "b_tovra_states");
        QTest::qWait(20);
        waitForLetterChecks();
        EXPECT_TRUE(form->isVisible());
        form->close();
        QTest::qWait(20);
    }
}

TEST_P(NeedCommandsTest, AFailingCodeLookupOfTheRowPanelIsShownAndThePanelStays)
{
    auto w = adminWindow();
    w->resize(1366, 768);
    w->show();
    auto* min = openFirstStage<need::TFrmRecSignOrgMin>(*w, false);
    ASSERT_NE(min, nullptr);
    min->parentWidget()->showMaximized();
    min->pages()->setCurrentIndex(1);
    for (diagram::TGraphObject* o : min->Diagram()->ObjectList.items())
        if (!o->IsLink()) {
            min->DiagramObjectDblClick(o);
            break;
        }
    ASSERT_TRUE(min->panel()->isVisible());
    // Renamed only once the panel is open, so the failure falls on the code lookup and not on
    // building the form or panel.
    renameTable(w->a, "b_train_hour_types", "b_train_hour_types_gone");
    QLineEdit* type = min->panel()->edit(QStringLiteral("edtHoursTypeID"));
    ASSERT_NE(type, nullptr);
    ModalReplies replies(w->a);
    type->setFocus();
    // Selecting the old text makes the typed 2 replace it, so the later comparison with exactly
    // "2" shows that the failed lookup left the entry alone.
    type->selectAll();
    QTest::keyClicks(type, QStringLiteral("2"));
    QTest::keyClick(type, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!replies.seen.isEmpty(), 5000);
    renameTable(w->a, "b_train_hour_types_gone", "b_train_hour_types");
    EXPECT_TRUE(min->panel()->isVisible());
    EXPECT_EQ(type->text(), QStringLiteral("2"));
    min->panel()->BitBtn2Click();
}

TEST_P(NeedCommandsTest, AFailingGroupRecomputeIsShownAndTheTeachingFormStays)
{
    auto w = adminWindow();
    w->resize(1366, 768);
    w->show();
    // A teaching row of the demo unit, so that a group has a row to delete.
    const qint64 unit =
        w->a
            .scalar(QStringLiteral(
                "SELECT MIN(org_id) FROM b_need WHERE region_id = 1301 AND post_id IS NOT NULL"))
            .toLongLong();
    // The MIN aggregate makes the SELECT yield exactly one row. It hangs on the lowest head of
    // year_id 6 in the region and uses the lowest post without a train group. It must be in place
    // before the form loads.
    w->a.exec(QStringLiteral(
                  "INSERT INTO b_significations_detail (id, hid, org_id, post_id, train_field_id, "
                  "train_group_id, train_type_id, hours, start_date, end_date) SELECT 990001, "
                  "MIN(h.id), ?, "
                  "(SELECT MIN(id) FROM al_organ_posts WHERE train_group_id IS NULL), 201, 2, 2, "
                  "4, NULL, "
                  "NULL FROM b_significations_head h WHERE h.year_id = 6 AND h.region_id = 1301"),
              {unit});
    auto* teaching = openFirstStage<need::TFrmRecSignOrgNonMin>(*w, true);
    ASSERT_NE(teaching, nullptr);
    DataSet* groups = teaching->groups();
    // The detail rows follow the current group, so the cursor moves on until a group with rows is
    // reached; the assertion after it catches the case where none has any.
    for (int i = 0; i < groups->recordCount() && teaching->ads()->isEmpty(); ++i)
        groups->moveTo(i);
    ASSERT_FALSE(teaching->ads()->isEmpty());
    // The session's working table of the groups is lost (as with a new connection).
    w->a.exec(QStringLiteral("DROP TABLE %1").arg(teaching->groupTable()));
    teaching->pages()->setCurrentIndex(1);
    for (diagram::TGraphObject* o : teaching->Diagram()->ObjectList.items())
        if (!o->IsLink()) {
            teaching->DiagramObjectSelect(o);
            break;
        }
    ModalReplies replies(w->a);
    QTest::mouseClick(teaching->AdvGlowButton2(), Qt::LeftButton);
    // Waits up to five seconds for the message that the teaching groups could not be computed.
    // Counting this text allows other dialogs to appear along the way.
    QTRY_VERIFY_WITH_TIMEOUT(replies.count(QStringLiteral("محاسبه گروههاي تدريس انجام نشد")) >= 1,
                             5000);
    QTest::qWait(20);
    EXPECT_TRUE(teaching->isVisible());
}

} // namespace

// Supplies the backend parameter to the TEST_P bodies; GoogleTest runs none of them without an
// instantiation.
RZ_INSTANTIATE_DB_TEST(NeedCommandsTest);
