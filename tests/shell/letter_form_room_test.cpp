#include "letter_main_window.h"
#include "reports/report_design_std_form.h"
#include "reports/report_design_std_save.h"
#include "shell/ribbon_bar.h"
#include "shell/side_group_bar.h"
#include "support/folder_variable.h"
#include "support/modal_answers.h"
#include "support/shots.h"
#include "widgets/data_grid.h"
#include "widgets/data_navigator.h"

#include <QDockWidget>
#include <QFile>
#include <QHeaderView>
#include <QListWidget>
#include <QProcess>
#include <QScreen>
#include <QStatusBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWindow>

using namespace rztest;

namespace
{

// The letter form in the main window, with a settings folder of the test's own (the ribbon's
// and the side bar's folding are kept there).
class LetterRoomTest : public LetterMainWindowTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_config.isValid());
        LetterMainWindowTest::SetUp();
    }

    // Lines whose whole height the grid shows: its model's rows inside the viewport, or, past
    // its last row, as many more as the viewport has room for.
    static int shownLines(DataGrid* grid)
    {
        QHeaderView* rows = grid->verticalHeader();
        const int line = rows->count() > 0 ? rows->sectionSize(0) : rows->defaultSectionSize();
        const int height = grid->viewport()->height();
        int whole = 0;
        int bottom = 0;
        for (int r = 0; r < rows->count(); ++r) {
            const int top = rows->sectionViewportPosition(r);
            if (top >= 0 && top + rows->sectionSize(r) <= height) {
                ++whole;
                bottom = top + rows->sectionSize(r);
            }
        }
        return whole + (line > 0 ? (height - bottom) / line : 0);
    }

    // A click as the user makes it: through the window that holds the widget.
    static void userClick(QWidget* widget, const QPoint& at)
    {
        QWidget* top = widget->window();
        QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, widget->mapTo(top, at));
    }

    void shot(QWidget* widget, const char* name)
    {
        widget->grab().save(shotsDir() + QLatin1String(name) + QStringLiteral(".png"));
    }

    FolderVariable m_config{"REZARORUZU_CONFIG"};
};

// On a fresh installation (nothing folded) the letter form inside the main window at 1366x768
// shows five whole header lines and five whole row lines, and the person panel whole.
TEST_P(LetterRoomTest, FiveHeaderAndFiveRowLinesWithoutFullScreen)
{
    // the status bar's line, as after the login
    w->statusBar()->addWidget(new QLabel(QStringLiteral("كاربر")));
    letters::TFrmSignification* form = openLetterForm();
    ASSERT_NE(form, nullptr);
    QTest::qWait(50);
    EXPECT_FALSE(w->actions()->ribbon()->isFolded());
    EXPECT_FALSE(w->findChild<shell::SideBarDock*>()->isFolded());
    EXPECT_FALSE(form->fullScreenShown());
    ASSERT_GE(form->sets().header().recordCount(), 5);
    EXPECT_GE(shownLines(form->headerGrid()), 5);
    EXPECT_GE(shownLines(form->rowsGrid()), 5);
    // the panel's every line stands whole inside the form
    QWidget* panel = form->panelLabel(QStringLiteral("job_state_name"))->parentWidget();
    for (QLabel* label : panel->findChildren<QLabel*>()) {
        if (label->isHidden()) continue;
        const QRect at(label->mapTo(form, QPoint(0, 0)), label->size());
        EXPECT_TRUE(form->rect().contains(at)) << label->objectName().toStdString();
        // the letters' own height, marks above and below included
        if (!label->text().isEmpty()) {
            EXPECT_GE(label->height(),
                      label->fontMetrics().tightBoundingRect(label->text()).height() + 2)
                << label->objectName().toStdString();
        }
    }
    shot(w.get(), "letter_form_in_main_window");
}

// The ribbon folds to its tabs with Ctrl+F1 and a double click on a tab, which gives the letter
// form more lines; the side bar folds with its button. Both choices are kept for the next start.
TEST_P(LetterRoomTest, RibbonAndSideBarFoldAndTheChoiceIsKept)
{
    letters::TFrmSignification* form = openLetterForm();
    ASSERT_NE(form, nullptr);
    QTest::qWait(50);
    shell::RibbonBar* ribbon = w->actions()->ribbon();
    const int lines = shownLines(form->headerGrid()) + shownLines(form->rowsGrid());
    const int formWidth = form->width();

    // Ctrl+F1 in the rows grid (the header grid keeps it for itself: focus to the rows)
    form->rowsGrid()->setFocus();
    QTest::keyClick(form->rowsGrid(), Qt::Key_F1, Qt::ControlModifier);
    QTest::qWait(50);
    ASSERT_TRUE(ribbon->isFolded());
    EXPECT_LE(ribbon->height(), ribbon->pages()->tabBar()->height() + 6);
    EXPECT_GT(shownLines(form->headerGrid()) + shownLines(form->rowsGrid()), lines);

    auto* side = w->findChild<shell::SideBarDock*>();
    ASSERT_NE(side, nullptr);
    QTest::mouseClick(side->foldButton(), Qt::LeftButton);
    QTest::qWait(50);
    EXPECT_TRUE(side->isFolded());
    EXPECT_GT(form->width(), formWidth + 50);
    shot(w.get(), "letter_form_folded");

    // kept for the next start
    w.reset();
    openWindow();
    QTest::qWait(50);
    EXPECT_TRUE(w->actions()->ribbon()->isFolded());
    EXPECT_TRUE(w->findChild<shell::SideBarDock*>()->isFolded());

    // a double click on a tab opens it again, and the side bar's button too
    ribbon = w->actions()->ribbon();
    QTabBar* tabs = ribbon->pages()->tabBar();
    QTest::mouseDClick(tabs, Qt::LeftButton, {}, tabs->tabRect(tabs->currentIndex()).center());
    EXPECT_FALSE(ribbon->isFolded());
    QTest::mouseClick(w->findChild<shell::SideBarDock*>()->foldButton(), Qt::LeftButton);
    EXPECT_FALSE(w->findChild<shell::SideBarDock*>()->isFolded());
    w.reset();
    openWindow();
    EXPECT_FALSE(w->actions()->ribbon()->isFolded());
    EXPECT_FALSE(w->findChild<shell::SideBarDock*>()->isFolded());
}

// Ctrl+F1 keeps its meaning where a window uses it: the letter form's header grid sends the
// focus to the rows, the standard report designer shows the contents of the chosen file; the
// ribbon stays as it is.
TEST_P(LetterRoomTest, CtrlF1OfTheFormsIsNotTakenByTheRibbon)
{
    letters::TFrmSignification* form = openLetterForm();
    ASSERT_NE(form, nullptr);
    form->headerGrid()->setFocus();
    QTest::keyClick(form->headerGrid(), Qt::Key_F1, Qt::ControlModifier);
    EXPECT_TRUE(form->rowsGrid()->hasFocus());
    EXPECT_FALSE(w->actions()->ribbon()->isFolded());

    reports::TfrmRpgDetails2 designer(w->a, w->s, w.get());
    reports::StdDesign d = designer.design();
    d.files.tableId = {a().scalar(QStringLiteral("SELECT MIN(id) FROM al_tables")).toString()};
    d.files.alias = {QStringLiteral("[الف]")};
    d.files.join = {QString()};
    designer.setDesign(d);
    designer.show();
    QApplication::setActiveWindow(&designer);
    auto* files = designer.findChild<QListWidget*>(QStringLiteral("lbxInputFile"));
    ASSERT_NE(files, nullptr);
    ASSERT_GE(files->count(), 1);
    files->setCurrentRow(0);
    files->setFocus();
    QString shown;
    QTimer close;
    QObject::connect(&close, &QTimer::timeout, [&] {
        QWidget* m = QApplication::activeModalWidget();
        if (!m || m == &designer || !m->isVisible()) return;
        shown = m->windowTitle();
        m->close();
    });
    close.start(10);
    QTest::keyClick(files, Qt::Key_F1, Qt::ControlModifier);
    EXPECT_TRUE(shown.contains(QStringLiteral("محتويات پرونده"))) << shown.toStdString();
    EXPECT_FALSE(w->actions()->ribbon()->isFolded());
}

// F8 twice brings the form back as it was: a click on a header line selects that line, through
// the main window as a user clicks, and nothing of the full-screen window stays inside.
TEST_P(LetterRoomTest, ClicksLandOnTheirLinesAfterFullScreenAndBack)
{
    letters::TFrmSignification* form = openLetterForm();
    ASSERT_NE(form, nullptr);
    QTest::qWait(50);
    DataGrid* grid = form->headerGrid();
    const int lines = shownLines(grid);
    const QRect before(form->mapTo(w.get(), QPoint(0, 0)), form->size());
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_F8);
    QTest::qWait(50);
    ASSERT_TRUE(form->fullScreenShown());
    QWidget* full = form->window();
    EXPECT_NE(full, w.get());
    EXPECT_TRUE(full->geometry().contains(w->screen()->availableGeometry()));
    shot(full, "letter_form_full_screen");
    QApplication::setActiveWindow(full);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_F8);
    QTest::qWait(50);
    ASSERT_FALSE(form->fullScreenShown());
    EXPECT_EQ(form->window(), w.get());
    EXPECT_EQ(QRect(form->mapTo(w.get(), QPoint(0, 0)), form->size()), before);
    EXPECT_EQ(shownLines(grid), lines);
    // no window of its own is left to the form or to anything in it
    EXPECT_EQ(form->internalWinId(), WId(0));
    for (QWidget* child : form->findChildren<QWidget*>())
        EXPECT_EQ(child->internalWinId(), WId(0)) << child->metaObject()->className();
    EXPECT_TRUE(w->windowHandle()->findChildren<QWindow*>().isEmpty());

    QApplication::setActiveWindow(w.get());
    const int column = grid->columnOfField(QStringLiteral("personnel_lastname"));
    for (const int line : {0, 1, 0}) {
        const QRect cell = grid->visualRect(grid->model()->index(line, column));
        userClick(grid->viewport(), cell.center());
        EXPECT_EQ(form->sets().header().recNo(), line);
        EXPECT_EQ(grid->currentIndex().row(), line);
    }
}

// "درج" of the rows' navigator: the new row takes the keys, so what is typed goes into it; it is
// not dropped without a word when its letter is left (the user keeps it, or drops it after the
// question).
TEST_P(LetterRoomTest, ANewRowTakesTheKeysAndIsNeverDroppedSilently)
{
    letters::TFrmSignification* form = openLetterForm();
    ASSERT_NE(form, nullptr);
    DataSet& h = form->sets().header();
    DataSet& r = form->sets().rows();
    DataGrid* hg = form->headerGrid();
    clickCell(hg, 1, hg->columnOfField(QStringLiteral("personnel_id")));
    const QVariant letter = h.value(QStringLiteral("id"));
    QTest::mouseClick(form->rowsNavigator()->button(DataNavigator::Insert), Qt::LeftButton);
    ASSERT_EQ(r.state(), DataSetState::Insert);
    QWidget* keys = QApplication::focusWidget();
    ASSERT_NE(keys, nullptr);
    EXPECT_TRUE(keys == form->rowsGrid() || form->rowsGrid()->isAncestorOf(keys));
    QTest::keyClicks(keys, QStringLiteral("7"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("3"));
    EXPECT_EQ(h.value(QStringLiteral("id")), letter);
    EXPECT_EQ(r.state(), DataSetState::Insert);
    ASSERT_TRUE(form->rowsGrid()->isEditingCell());
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("73"));
    shot(w.get(), "letter_form_new_row");

    // another letter clicked: the question; Cancel stays on the letter with the row, No drops it
    {
        answerInTurn({QStringLiteral("Cancel")});
        clickCell(hg, 2, hg->columnOfField(QStringLiteral("personnel_id")));
        ASSERT_EQ(seen.size(), 1);
        EXPECT_TRUE(seen[0].contains(QStringLiteral("آيا اطلاعات وارد شده ذخيره گردد؟")));
        EXPECT_EQ(h.value(QStringLiteral("id")), letter);
        EXPECT_EQ(r.state(), DataSetState::Insert);
        EXPECT_EQ(r.text(QStringLiteral("org_id")), QStringLiteral("73"));
    }
    {
        answerInTurn({QStringLiteral("No")});
        clickCell(hg, 2, hg->columnOfField(QStringLiteral("personnel_id")));
        ASSERT_EQ(seen.size(), 1);
        EXPECT_EQ(h.recNo(), 2);
        EXPECT_EQ(r.state(), DataSetState::Browse);
    }
}

// While a new letter is entered the panel shows no one's values (nor a confirmation), then the
// person picked for it.
TEST_P(LetterRoomTest, TheNewLettersPanelShowsItsOwnPerson)
{
    letters::TFrmSignification* form = openLetterForm();
    ASSERT_NE(form, nullptr);
    DataSet& h = form->sets().header();
    const QVariant confirmed = a().scalar(QStringLiteral(
        "SELECT MIN(id) FROM b_significations_head WHERE region_id = 1301 AND year_id = 6 AND "
        "isconfirmed = 1"));
    ASSERT_FALSE(confirmed.isNull());
    ASSERT_TRUE(h.locate(QStringLiteral("id"), confirmed));
    DataGrid* hg = form->headerGrid();
    clickCell(hg, h.recNo(), hg->columnOfField(QStringLiteral("personnel_id")));
    const QStringList fields = {QStringLiteral("job_state_name"), QStringLiteral("field_name"),
                                QStringLiteral("birth_date"), QStringLiteral("isconfirmed"),
                                QStringLiteral("mainorg_name")};
    for (const QString& f : fields)
        ASSERT_FALSE(form->panelLabel(f)->text().isEmpty()) << f.toStdString();

    QTest::mouseClick(form->headerNavigator()->button(DataNavigator::Insert), Qt::LeftButton);
    ASSERT_EQ(h.state(), DataSetState::Insert);
    for (const QString& f : fields)
        EXPECT_TRUE(form->panelLabel(f)->text().isEmpty())
            << f.toStdString() << " " << form->panelLabel(f)->text().toStdString();
    EXPECT_FALSE(form->twentyYearsMarker()->isVisible());

    // the person picked for the new letter
    const qint64 other =
        a().scalar(QStringLiteral("SELECT MIN(code) FROM b_personnels_v WHERE region_id = 1301 "
                                  "AND job_state_name IS NOT NULL"))
            .toLongLong();
    h.set(QStringLiteral("personnel_id"), other);
    EXPECT_EQ(form->panelLabel(QStringLiteral("job_state_name"))->text(),
              a().scalar(QStringLiteral("SELECT job_state_name FROM b_personnels_v WHERE code = ?"),
                         {other})
                  .toString());
    EXPECT_TRUE(form->panelLabel(QStringLiteral("isconfirmed"))->text().isEmpty());
    answerInTurn({QStringLiteral("No")});
    form->cancelEdits();
}

// Ctrl+S while a cell editor is open saves what it holds, as Enter and then Ctrl+S do.
TEST_P(LetterRoomTest, CtrlSWithAnOpenCellEditorSavesItsValue)
{
    letters::TFrmSignification* form = openLetterForm();
    ASSERT_NE(form, nullptr);
    DataSet& h = form->sets().header();
    const QVariant id = a().scalar(QStringLiteral(
        "SELECT MIN(id) FROM b_significations_head WHERE region_id = 1301 AND year_id = 6 AND "
        "(letterno IS NULL OR letterno = '')"));
    ASSERT_FALSE(id.isNull());
    ASSERT_TRUE(h.locate(QStringLiteral("id"), id));
    DataGrid* grid = form->headerGrid();
    clickCell(grid, h.recNo(), grid->columnOfField(QStringLiteral("letterno")));
    QTest::keyClick(grid, Qt::Key_F2);
    ASSERT_TRUE(grid->isEditingCell());
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, grid);
    QTest::keyClicks(editor, QStringLiteral("8123"));
    answerInTurn({});
    QTest::keyClick(editor, Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(grid->isEditingCell());
    EXPECT_EQ(h.state(), DataSetState::Browse);
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT letterno FROM b_significations_head WHERE id = ?"), {id})
            .toString()
            .trimmed(),
        QStringLiteral("8123"));
}

} // namespace

RZ_INSTANTIATE_DB_TEST(LetterRoomTest);

namespace
{

// Run in a process of its own on a 1366x768 screen (see below): the main window takes the
// whole screen, as it opens.
TEST(MainWindowScreen, FillsTheScreenItOpensOn)
{
    if (qEnvironmentVariableIsEmpty("REZ_SCREEN_CHILD")) GTEST_SKIP() << "run by the test below";
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(room.size(), QSize(1366, 768));
    shell::Tadmin w;
    w.askOnClose = false;
    EXPECT_EQ(w.geometry(), room);
    w.show();
    EXPECT_EQ(w.geometry(), room);
}

TEST(MainWindowScreen, OpensOnTheWholeScreen)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile config(dir.filePath(QStringLiteral("screen.json")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(R"({"windowFrameMargins": false,
                     "screens": [{"name": "screen", "x": 0, "y": 0, "width": 1366,
                     "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    config.close();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"),
               QStringLiteral("offscreen:configfile=") + config.fileName());
    env.insert(QStringLiteral("REZ_SCREEN_CHILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("REZARORUZU_CONFIG"), dir.path());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=MainWindowScreen.FillsTheScreenItOpensOn")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
}

} // namespace
