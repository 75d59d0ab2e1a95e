/*
 * Drives the letter form and the windows around it through a real main window on the demo
 * database, with clicks and keys, and checks both what is shown and what is stored. The suites are
 * aliases of one shared fixture, which opens the window before the test body runs. Where a test
 * prepares data, it writes it through the fixture's connection before opening the window under
 * test, so that window reads the prepared rows. Modal dialogs block the call that opens them, so a
 * timer started beforehand answers them from inside that call, and the checks after it see the
 * finished result.
 */
#include "db/values.h"
#include "letter_main_window.h"
#include "letters/letter_archive_form.h"
#include "letters/letter_history_forms.h"
#include "letters/need_meter.h"
#include "letters/person_panel.h"
#include "letters/sign_rule_errors_form.h"
#include "letters/year_letters_form.h"
#include "shell/small_forms.h"
#include "widgets/banded_header.h"
#include "widgets/calendar_form.h"
#include "widgets/data_grid.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>

using namespace rztest;

namespace
{

using LetterExitTest = LetterMainWindowTest;

// Leaving the program with a letter number typed into a cell and not yet saved: the exit
// question, then the form's own question; Yes saves, No drops, Cancel keeps the program and
// the typed number.
TEST_P(LetterExitTest, ExitAsksToSaveAnUnsavedCellEdit)
{
    // One answer to the form's save question with its two outcomes: closes is compared with what
    // close() returns, saved with what the database holds afterwards.
    struct Case {
        const char* answer;
        bool closes;
        bool saved;
    };
    for (const Case c :
         {Case{"Yes", true, true}, Case{"No", true, false}, Case{"Cancel", false, false}}) {
        SCOPED_TRACE(c.answer);
        // SetUp opened the window for the first case; the reset at the end of each case leaves w
        // empty, so the later cases start with a new window and a newly opened form.
        if (!w) openWindow();
        letters::TFrmSignification* form = openLetterForm();
        ASSERT_NE(form, nullptr);
        DataSet& h = form->sets().header();
        ASSERT_FALSE(h.isEmpty());
        // The names bind by position to the members of LetterNoCell: editor, id, grid. A null
        // editor means that no letter without a number was found or that its cell did not open.
        const auto [editor, id, grid] = editUnnumberedLetterNo(form);
        ASSERT_NE(editor, nullptr);
        QTest::keyClicks(editor, QStringLiteral("4455"));
        // The cell must still be in edit here: the test is about a number that sits in the open
        // editor and has not been posted by Enter or by leaving the cell.
        ASSERT_TRUE(grid->isEditingCell());

        // The first answer goes to the exit question and the second to the form's save question; a
        // further box would get "Yes". The list has to be set before close(), because both boxes
        // appear while close() is running.
        answerInTurn({QStringLiteral("Yes"), QString::fromLatin1(c.answer)});
        EXPECT_EQ(w->close(), c.closes);
        // At least two boxes are required before seen[0] and seen[1] are read; their order also
        // proves that the exit question comes before the save question.
        ASSERT_GE(seen.size(), 2);
        EXPECT_TRUE(seen[0].contains(QStringLiteral("آيا از سيستم خارج مي شويد؟")))
            << seen[0].toStdString();
        EXPECT_TRUE(seen[1].contains(QStringLiteral("آيا اطلاعات وارد شده ذخيره گردد؟")))
            << seen[1].toStdString();
        const QString stored =
            a().scalar(QStringLiteral("SELECT letterno FROM b_significations_head WHERE id = ?"),
                       {id})
                .toString();
        // The stored number is read back with a trailing blank, so a save shows as "4455 ". The
        // comparison is itself a bool matched against c.saved: for "No" and "Cancel" the stored
        // text must differ from the typed number.
        EXPECT_EQ(stored == QStringLiteral("4455 "), c.saved) << stored.toStdString();
        if (!c.closes) {
            // the program and the form stay, with the typed number
            EXPECT_TRUE(w->isVisible());
            EXPECT_EQ(w->mdiArea()->subWindowList().size(), 1);
            // The data set holds the typed number without the trailing blank, although the
            // database did not receive it: the refused exit has to leave the edit pending instead
            // of undoing it.
            EXPECT_EQ(h.text(QStringLiteral("letterno")), QStringLiteral("4455"));
            // The same count is read through the window's own access object and through the
            // fixture's connection, and the two must agree after the refused exit.
            EXPECT_EQ(w->a.scalar(QStringLiteral("SELECT COUNT(*) FROM al_onlineuser")).toInt(),
                      a().scalar(QStringLiteral("SELECT COUNT(*) FROM al_onlineuser")).toInt());
        }
        // The window goes first, then the number is cleared. Without the clearing, the "Yes" case
        // would leave 4455 in the letter, and the next case, which picks the smallest id without a
        // number, would work on another letter.
        w.reset();
        a().exec(QStringLiteral("UPDATE b_significations_head SET letterno = NULL WHERE id = ?"),
                 {id});
    }
}

} // namespace

// A TEST_P body runs only when its suite is instantiated, so each alias in this file has its own
// instantiation under its own name.
RZ_INSTANTIATE_DB_TEST(LetterExitTest);

namespace
{

using LetterPanelTest = LetterMainWindowTest;

// A person past twenty years of service (the first service record began in 2000): the panel
// shows every value of the person and the "20 سال" marker.
TEST_P(LetterPanelTest, PersonPanelShowsEveryValueAndTheTwentyYearsMarker)
{
    // a person of the region's letters past twenty years, another whose service began ten
    // years ago
    const qint64 past =
        a().scalar(QStringLiteral("SELECT MIN(personnel_id) FROM b_significations_head WHERE "
                                  "region_id = 1301 AND year_id = 6"))
            .toLongLong();
    // The existing service records are removed so that the one inserted next is the person's
    // first; an older record left in place would move the twenty-year date.
    a().exec(QStringLiteral("DELETE FROM p_event_org_histories WHERE f_num = ?"), {past});
    a().exec(
        QStringLiteral("INSERT INTO p_event_org_histories (f_num, f_ser, f_g) VALUES (?, 1, ?)"),
        {past, QDateTime(QDate(2000, 9, 23), QTime(0, 0))});
    // Fills the person's master row before the form is opened, so that the panel has values to
    // show for the fields checked below.
    a().exec(
        QStringLiteral("UPDATE p_master_1 SET f_isa = 2, f_jan = 25, f_nbe_dsd = 30, f_ppo = 1, "
                       "f_brk = 2, f_vsh = 1, f_emt = 1, f_sdc = 20 WHERE f_cod = ?"),
        {past});
    // The second person must differ from the first, since each gets a different start of service.
    // With no such person the result is 0, and the locate further down stops the test.
    const qint64 other =
        a().scalar(QStringLiteral("SELECT MIN(personnel_id) FROM b_significations_head WHERE "
                                  "region_id = 1301 AND year_id = 6 "
                                  "AND personnel_id <> ?"),
                   {past})
            .toLongLong();
    a().exec(QStringLiteral("DELETE FROM p_event_org_histories WHERE f_num = ?"), {other});
    // Counted back from today rather than from a fixed date, so this person stays ten years short
    // of the marker whenever the test runs.
    a().exec(
        QStringLiteral("INSERT INTO p_event_org_histories (f_num, f_ser, f_g) VALUES (?, 1, ?)"),
        {other, QDateTime(QDate::currentDate().addYears(-10), QTime(0, 0))});
    letters::TFrmSignification* form = openLetterForm();
    ASSERT_NE(form, nullptr);
    DataSet& h = form->sets().header();
    ASSERT_TRUE(h.locate(QStringLiteral("personnel_id"), past));
    DataGrid* grid = form->headerGrid();
    // After locate has moved the data set, the same record is clicked in the grid; recNo() serves
    // directly as the grid's row, both counting from zero.
    clickCell(grid, h.recNo(), grid->columnOfField(QStringLiteral("personnel_id")));
    for (const char* field :
         {"job_state_name", "field_name", "degree_name", "job_years_count", "twentyyears_date",
          "birth_date", "emp_name", "isargari_name", "janbazi", "f_nbe_dsd", "suggested_post_name",
          "suggested_section_name"}) {
        QLabel* value = form->panelLabel(QLatin1String(field));
        // A field without a label stops the test here, before the pointer is used; an empty or
        // hidden label is reported by its field name and the loop goes on.
        ASSERT_NE(value, nullptr) << field;
        EXPECT_FALSE(value->text().isEmpty()) << field;
        EXPECT_TRUE(value->isVisible()) << field;
    }
    // Service began on 2000-09-23, which is 1379/07/02 in the Persian calendar; twenty years later
    // gives 1399/07/02.
    EXPECT_EQ(form->panelLabel(QStringLiteral("twentyyears_date"))->text(),
              QStringLiteral("1399/07/02"));
    EXPECT_EQ(form->panelLabel(QStringLiteral("janbazi"))->text(), QStringLiteral("25"));
    EXPECT_EQ(form->panelLabel(QStringLiteral("isargari_name"))->text(), QStringLiteral("رزمنده"));
    EXPECT_TRUE(form->twentyYearsMarker()->isVisible());

    // a person whose service began ten years ago has no marker
    ASSERT_TRUE(h.locate(QStringLiteral("personnel_id"), other));
    clickCell(grid, h.recNo(), grid->columnOfField(QStringLiteral("personnel_id")));
    // This person has a twenty-year date too, about ten years ahead, so the missing marker must
    // come from the date not being reached and not from an empty value.
    EXPECT_FALSE(form->panelLabel(QStringLiteral("twentyyears_date"))->text().isEmpty());
    EXPECT_FALSE(form->twentyYearsMarker()->isVisible());
}

} // namespace

RZ_INSTANTIATE_DB_TEST(LetterPanelTest);

namespace
{

using LetterDateEditTest = LetterMainWindowTest;

// The letter date of the template window: a click on the right-hand part of the empty masked
// edit, as a right-to-left form invites, and the typed digits fill it from its start.
TEST_P(LetterDateEditTest, AClickIntoAnEmptyMaskedDateTypesFromItsFirstPlace)
{
    QAction* act = w->actions()->action(QStringLiteral("ActSignWizard"));
    ASSERT_TRUE(act->isEnabled());
    act->trigger();
    QLineEdit* date = nullptr;
    // The window opened by the action is found through the edit's object name; a subwindow without
    // a widget is passed over.
    for (QMdiSubWindow* sub : w->mdiArea()->subWindowList())
        if (sub->widget())
            date = sub->widget()->findChild<QLineEdit*>(QStringLiteral("EdtLetterDate"));
    ASSERT_NE(date, nullptr);
    struct Case {
        const char* before; // typed first, from the start
        int x;              // where the click lands, from the right edge
        const char* typed;
        const char* result;
    };
    // The first two cases click 4 and 30 pixels from the right edge of an empty edit; digits typed
    // there must still begin at the first place. The third has 1405 in place already, and after
    // the click 0701 must continue behind it. The slashes come from the mask, so 14050701 reads
    // 1405/07/01.
    for (const Case c :
         {Case{"", 4, "14050701", "1405/07/01"}, Case{"", 30, "14050701", "1405/07/01"},
          Case{"1405", 4, "0701", "1405/07/01"}}) {
        SCOPED_TRACE(c.before);
        // Text and cursor are put back to the start because the three cases share one edit;
        // otherwise the text of the previous case would still be there.
        date->clear();
        date->setCursorPosition(0);
        date->setFocus();
        QTest::keyClicks(date, QLatin1String(c.before));
        QTest::mouseClick(date, Qt::LeftButton, {},
                          QPoint(date->width() - c.x, date->height() / 2));
        QTest::keyClicks(date, QLatin1String(c.typed));
        // displayText() keeps the mask's blanks, which text() leaves out, so digits that landed in
        // the wrong places show up here.
        EXPECT_EQ(date->displayText(), QLatin1String(c.result));
    }
}

} // namespace

RZ_INSTANTIATE_DB_TEST(LetterDateEditTest);

namespace
{

using LetterLayoutTest = LetterMainWindowTest;

// Whole lines a grid shows.
int visibleLines(DataGrid* grid)
{
    // Counts how many default-height lines fit the viewport, whether or not the grid has that many
    // records. The division drops a partly shown line: a viewport of 130 with lines of 24 gives 5.
    // A line height of 0 gives 0 rather than a division by zero.
    const int line = grid->verticalHeader()->defaultSectionSize();
    return line > 0 ? grid->viewport()->height() / line : 0;
}

// Inside the main window at 1366x768, with its menu, ribbon and side bar, the letter form shows
// enough headers and rows to work in; F8 gives it the whole screen and takes it back.
TEST_P(LetterLayoutTest, TheLetterFormIsUsableInTheMainWindowAndFullScreen)
{
    letters::TFrmSignification* form = openLetterForm();
    ASSERT_NE(form, nullptr);
    QTest::qWait(50);
    // Both counts are taken after the short wait, when the layout has settled, and serve as the
    // base for the full-screen comparison and for the return.
    const int headers = visibleLines(form->headerGrid());
    const int rows = visibleLines(form->rowsGrid());
    EXPECT_GE(headers, 5);
    EXPECT_GE(rows, 5);
    EXPECT_TRUE(form->panelLabel(QStringLiteral("job_state_name"))->isVisible());

    form->headerGrid()->setFocus();
    QTest::keyClick(form->headerGrid(), Qt::Key_F8);
    QTest::qWait(50);
    ASSERT_TRUE(form->fullScreenShown());
    QWidget* full = form->window();
    EXPECT_NE(full, w.get());
    const QRect screen = w->screen()->availableGeometry();
    // the whole screen, however small the test platform's screen is beside the form
    EXPECT_TRUE(full->geometry().contains(screen))
        << full->geometry().width() << "x" << full->geometry().height();
    EXPECT_EQ(form->size(), full->size());
    // The sum is compared because the extra height may be shared between the two grids in any
    // proportion.
    EXPECT_GT(visibleLines(form->headerGrid()) + visibleLines(form->rowsGrid()), headers + rows);
    // The form now lives in another top-level window, which has to be active, with the focus in
    // the grid, for the second F8 to reach the form's shortcut.
    QApplication::setActiveWindow(full);
    form->headerGrid()->setFocus();

    QTest::keyClick(form->headerGrid(), Qt::Key_F8);
    QTest::qWait(50);
    EXPECT_FALSE(form->fullScreenShown());
    EXPECT_EQ(form->window(), w.get());
    // Back in the main window the form must again be the child of an MDI subwindow, and a
    // maximized one; sitting somewhere in the main window would not be enough.
    auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget());
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(sub->isMaximized());
    EXPECT_EQ(visibleLines(form->headerGrid()), headers);
}

} // namespace

RZ_INSTANTIATE_DB_TEST(LetterLayoutTest);

namespace
{

using LetterNeedTabTest = LetterMainWindowTest;

// The need tab of a row whose unit has need for the row's teaching group opens by mouse and by
// keyboard and shows the meter.
TEST_P(LetterNeedTabTest, TheNeedTabOpensOnARowWithNeed)
{
    qint64 person = 0, rowId = 0;
    const db::Rows candidates = a().query(QStringLiteral(
        "SELECT h.personnel_id, d.id, d.org_id, d.post_id, d.train_field_id, d.start_date, "
        "d.end_date FROM b_significations_detail d INNER JOIN b_significations_head h ON "
        "h.id = d.hid WHERE h.region_id = 1301 AND h.year_id = 6 ORDER BY d.id"));
    for (int i = 0; i < candidates.size(); ++i) {
        const db::Row r = candidates[i];
        // The need is computed from the row's own unit, post, teaching field and dates, and the
        // first row in id order with a meter available is taken, so the test does not depend on a
        // fixed id.
        const letters::NeedMeter m = letters::rowNeedMeter(
            a(), r[QStringLiteral("org_id")], r[QStringLiteral("post_id")],
            r[QStringLiteral("train_field_id")], db::toDate(r[QStringLiteral("start_date")]),
            db::toDate(r[QStringLiteral("end_date")]));
        if (!m.available) continue;
        person = r[QStringLiteral("personnel_id")].toLongLong();
        rowId = r[QStringLiteral("id")].toLongLong();
        break;
    }
    // rowId keeps its starting 0 when no candidate has need; the test then fails here with a clear
    // reason instead of later at an unrelated step.
    ASSERT_GT(rowId, 0) << "no demo row with need";
    letters::TFrmSignification* form = openLetterForm();
    ASSERT_NE(form, nullptr);
    DataSet& h = form->sets().header();
    // The letter is located by its person, so it must be the letter that owns rowId; the locate in
    // the rows below fails if it is another one.
    ASSERT_TRUE(h.locate(QStringLiteral("personnel_id"), person));
    clickCell(form->headerGrid(), h.recNo(),
              form->headerGrid()->columnOfField(QStringLiteral("personnel_id")));
    DataSet& r = form->sets().rows();
    ASSERT_TRUE(r.locate(QStringLiteral("id"), rowId));
    clickCell(form->rowsGrid(), r.recNo(),
              form->rowsGrid()->columnOfField(QStringLiteral("hours")));
    // Checked again after the click, since a click that landed on another row would move the data
    // set and the tab would then be tested for the wrong row.
    ASSERT_EQ(r.value(QStringLiteral("id")).toLongLong(), rowId);

    QTabWidget* tabs = form->rowsTabs();
    QTabBar* bar = tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    QTest::qWait(20);
    EXPECT_EQ(tabs->currentIndex(), 1) << "by mouse";
    EXPECT_GT(form->needMeter()->maximum(), 1);

    // Goes back to the first tab, so that the keyboard step has to make the change itself.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    ASSERT_EQ(tabs->currentIndex(), 0);
    bar->setFocus();
    // In a right-to-left tab bar the next tab lies to the left, so the key that moves from tab 0
    // to tab 1 depends on the direction.
    QTest::keyClick(bar, bar->isRightToLeft() ? Qt::Key_Left : Qt::Key_Right);
    QTest::qWait(20);
    EXPECT_EQ(tabs->currentIndex(), 1) << "by keyboard";
}

} // namespace

RZ_INSTANTIATE_DB_TEST(LetterNeedTabTest);

namespace
{

using LetterTextsTest = LetterMainWindowTest;

// What the clerk reads in the windows of the letter form: the program's icon, the change log's
// kind of change in Persian with its whole date, and rule messages not cut.
TEST_P(LetterTextsTest, WindowsShowTheProgramsIconAndWholePersianTexts)
{
    letters::TFrmSignification* form = openLetterForm();
    ASSERT_NE(form, nullptr);
    auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget());
    ASSERT_NE(sub, nullptr);
    EXPECT_FALSE(w->windowIcon().isNull());
    EXPECT_FALSE(sub->windowIcon().isNull());
    // QIcon has no equality operator; equal cache keys show that the subwindow carries the
    // application's icon and not merely some icon.
    EXPECT_EQ(sub->windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());

    // a change of the header, then its log from the grid's menu
    answerInTurn({});
    DataSet& h = form->sets().header();
    // The record is put into edit before the value is set, and save() must leave that state,
    // because the log entry looked for below is the one this change produces.
    h.edit();
    h.set(QStringLiteral("letterdate"), QDateTime(QDate(2026, 10, 1), QTime(0, 0)));
    form->save();
    ASSERT_FALSE(h.isEditing());
    QAction* log = form->headerGrid()->findChild<QAction*>(QStringLiteral("ActShowLog"));
    ASSERT_NE(log, nullptr);
    form->headerGrid()->setFocus();
    log->trigger();
    letters::TFrmShowLog* logs = nullptr;
    for (QMdiSubWindow* s : w->mdiArea()->subWindowList())
        if (auto* l = qobject_cast<letters::TFrmShowLog*>(s->widget())) logs = l;
    ASSERT_NE(logs, nullptr);
    ASSERT_FALSE(logs->logs().isEmpty());
    // The last record is taken as the entry of the change just saved; older changes of the letter
    // may stand before it.
    logs->logs().last();
    EXPECT_EQ(logs->logs().text(QStringLiteral("log_type")), QStringLiteral("ويرايش"));
    const int date = logs->grid()->columnOfField(QStringLiteral("log_date"));
    ASSERT_GE(date, 0);
    // sizeHintForColumn is protected in QTableView but public in QAbstractItemView, hence the call
    // through the base class.
    const QAbstractItemView* view = logs->grid();
    EXPECT_GE(logs->grid()->columnWidth(date), view->sizeHintForColumn(date));

    // a rule message longer than the window is wide
    const QString message =
        QStringLiteral("ساعات ابلاغ اين پست در اين واحد از نياز واحد بيشتر است ").repeated(4);
    letters::TFrmSignCheckRulesErr errors({{QStringLiteral("دبيرستان نمونه"), message}}, w.get());
    errors.show();
    QTest::qWait(20);
    QTableWidget* grid = errors.grid();
    const QRect cell = grid->visualItemRect(grid->item(0, 1));
    // The message is measured wrapped to the cell's width less 8 pixels for margins, in a
    // rectangle 10000 high that does not limit it; the result is the height all its lines need.
    const QRect needed = grid->fontMetrics().boundingRect(QRect(0, 0, cell.width() - 8, 10000),
                                                          Qt::TextWordWrap, message);
    EXPECT_GE(cell.height(), needed.height());
}

} // namespace

RZ_INSTANTIATE_DB_TEST(LetterTextsTest);

namespace
{

using LetterArchiveTest = LetterMainWindowTest;

// Alt+F2 on a person with an archived letter: the archive's rows stand under the bands of the
// letter form, each code and name under its own band.
TEST_P(LetterArchiveTest, ArchivedRowsStandUnderTheirBands)
{
    // Only letters with at least one detail row qualify, since an archived letter without rows
    // would give the archive's grid nothing to show.
    const db::Rows any = a().query(QStringLiteral(
        "SELECT h.id, h.personnel_id FROM b_significations_head h WHERE h.region_id = 1301 AND "
        "h.year_id = 6 AND EXISTS (SELECT 1 FROM b_significations_detail d WHERE d.hid = h.id) "
        "ORDER BY h.id"));
    ASSERT_FALSE(any.isEmpty());
    const qint64 hid = any[0][QStringLiteral("id")].toLongLong();
    const qint64 person = any[0][QStringLiteral("personnel_id")].toLongLong();
    a().call(QStringLiteral("SP_CopySignificationsToArchive"), {{"@ID", hid}});
    letters::TFrmSignification* form = openLetterForm();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->sets().header().locate(QStringLiteral("personnel_id"), person));
    QStringList bands, panel;
    // This local flag hides the fixture's list of the same name; it records that the archive
    // window appeared and keeps later timer ticks from collecting the values twice.
    bool seen = false;
    auto* look = new QTimer(w.get());
    QObject::connect(look, &QTimer::timeout, [&] {
        auto* archive =
            qobject_cast<letters::TFrmSignification_Archive*>(QApplication::activeModalWidget());
        if (!archive || seen) return;
        seen = true;
        auto* grid = archive->findChild<DataGrid*>(QStringLiteral("GrdSignD"));
        auto* header = grid ? qobject_cast<BandedHeader*>(grid->horizontalHeader()) : nullptr;
        if (header) {
            for (const char* field :
                 {"org_id", "org_name", "post_id", "post_name", "train_field_id",
                  "train_fields_name", "start_date", "status_in_tovra"})
                bands << header->bandOf(grid->columnOfField(QLatin1String(field)));
            // Visual positions are compared, as the columns may be shown in another order than the
            // model's: the unit's code stands before the post's, and the unit's name directly
            // after its code.
            EXPECT_LT(header->visualIndex(grid->columnOfField(QStringLiteral("org_id"))),
                      header->visualIndex(grid->columnOfField(QStringLiteral("post_id"))));
            EXPECT_EQ(header->visualIndex(grid->columnOfField(QStringLiteral("org_name"))),
                      header->visualIndex(grid->columnOfField(QStringLiteral("org_id"))) + 1);
        }
        // the information panel of the letter form
        ASSERT_NE(archive->personPanel(), nullptr);
        panel << archive->personPanel()->label(QStringLiteral("hours"))->text()
              << archive->personPanel()->label(QStringLiteral("degree_name"))->text();
        // Queued, so that the timer's function finishes with the archive window before the window
        // closes.
        QMetaObject::invokeMethod(archive, "reject", Qt::QueuedConnection);
    });
    look->start(20);
    form->headerGrid()->setFocus();
    // The archive window is modal, so this call returns after the timer has read and closed it.
    QTest::keyClick(form->headerGrid(), Qt::Key_F2, Qt::AltModifier);
    // The timer belongs to the main window and outlives this test body, while its function refers
    // to local variables; it has to stop before they go.
    look->stop();
    ASSERT_TRUE(seen);
    // One band per field, in the order of the list above: code and name of the unit, the post and
    // the teaching field share a band, so those names come in pairs. Had no banded header been
    // found, the list would be empty and fail here.
    EXPECT_EQ(bands, (QStringList{QStringLiteral("واحد سازماني"), QStringLiteral("واحد سازماني"),
                                  QStringLiteral("پست سازماني"), QStringLiteral("پست سازماني"),
                                  QStringLiteral("رشته تدريس"), QStringLiteral("رشته تدريس"),
                                  QStringLiteral("تاريخ ابلاغ"), QStringLiteral("وضعيت کلوپا")}));
    ASSERT_EQ(panel.size(), 2);
    EXPECT_FALSE(panel[0].isEmpty());
    EXPECT_FALSE(panel[1].isEmpty());
}

} // namespace

RZ_INSTANTIATE_DB_TEST(LetterArchiveTest);

namespace
{

using YearLettersTest = LetterMainWindowTest;

// The year letter table of a person past twenty years: the eight details of the person, and the
// "..." button of a date cell opens the calendar.
TEST_P(YearLettersTest, PersonDetailsAreWholeAndDateCellsHaveTheirButton)
{
    auto* chooser = new QTimer(w.get());
    QObject::connect(chooser, &QTimer::timeout, [chooser] {
        auto* pick = qobject_cast<shell::TSelectFrm*>(QApplication::activeModalWidget());
        if (!pick || !pick->isVisible()) return;
        // Stopped before the dialog is accepted, so that no further tick handles it again.
        chooser->stop();
        // The entry is chosen by its stored value 6, the year_id that the letter queries of the
        // other tests use, and not by its place in the list.
        for (int i = 0; i < pick->List->count(); ++i)
            if (pick->List->item(i)->data(Qt::UserRole).toInt() == 6) pick->List->setCurrentRow(i);
        pick->Accepted = true;
        pick->accept();
    });
    chooser->start(10);
    // The selection dialog runs inside this call, so the timer must already be running; the letter
    // table is looked for once the call returns.
    w->actions()->execute(QStringLiteral("ActYearLetters"));
    letters::TeblaghFrm* form = nullptr;
    for (QMdiSubWindow* sub : w->mdiArea()->subWindowList())
        if (auto* f = qobject_cast<letters::TeblaghFrm*>(sub->widget())) form = f;
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->regions().locate(QStringLiteral("code"), 1301));
    ASSERT_TRUE(form->persons().locate(QStringLiteral("code"), 1001));
    QTest::qWait(20);
    const auto detail = [form](const char* name) {
        auto* l = form->findChild<QLabel*>(QLatin1String(name));
        return l ? l->text() : QStringLiteral("<none>");
    };
    for (const char* name : {"job_state_name", "degree_name", "field_name", "job_years_count",
                             "isargari_name", "twentyyears_date", "janbazi", "suggested_post_name"})
        EXPECT_FALSE(detail(name).isEmpty()) << name;
    // These three values are expected from the demo data as it stands; the test writes nothing for
    // this person beforehand.
    EXPECT_EQ(detail("isargari_name"), QStringLiteral("رزمنده"));
    EXPECT_EQ(detail("janbazi"), QStringLiteral("25"));
    EXPECT_EQ(detail("twentyyears_date"), QStringLiteral("1399/07/02"));

    DataGrid* grid = form->lettersGrid();
    ASSERT_FALSE(form->letters().isEmpty());
    // The date cell is clicked first because the button is looked for inside the grid's viewport,
    // where it has to stand visibly for the current cell.
    clickCell(grid, 0, grid->columnOfField(QStringLiteral("start_date")));
    auto* button = grid->viewport()->findChild<QToolButton*>(QStringLiteral("dateButton"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    bool calendar = false;
    auto* close = new QTimer(w.get());
    QObject::connect(close, &QTimer::timeout, [&calendar, close] {
        auto* c = qobject_cast<Tcalendarfrm*>(QApplication::activeModalWidget());
        if (!c || !c->isVisible()) return;
        calendar = true;
        // Stopping before the queued reject means the calendar is counted and closed once, and the
        // timer no longer touches the local flag.
        close->stop();
        QMetaObject::invokeMethod(c, "reject", Qt::QueuedConnection);
    });
    close->start(10);
    // The calendar opens modally within click(), so the flag has its final value when the call
    // returns.
    button->click();
    EXPECT_TRUE(calendar);
}

} // namespace

RZ_INSTANTIATE_DB_TEST(YearLettersTest);
