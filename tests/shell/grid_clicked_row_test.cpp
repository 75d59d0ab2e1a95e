// A click on the grid's bottom row, shown only in part: the highlight, the current record and
// what is saved afterwards are all that row, in the class capacities, the units register and
// the letter form; the first two as the administrator and as a region's user.
#include "core/data_set.h"
#include "letter_main_window.h"
#include "logged_window.h"
#include "orgs/capacity_forms.h"
#include "orgs/org_form.h"
#include "orgs/org_register.h"
#include "shell/ribbon_bar.h"
#include "shell/side_group_bar.h"
#include "support/folder_variable.h"
#include "support/modal_answers.h"
#include "support/role_users.h"
#include "support/search_pick.h"
#include "widgets/data_grid.h"
#include "widgets/data_navigator.h"
#include "widgets/keyboard_layout.h"
#include "widgets/search_dialog.h"

#include <QItemSelectionModel>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

using namespace rztest;

namespace
{

// The bottom row the viewport shows only in part, and a point inside its shown part. A grid
// that shows all its rows whole is made lower, so that its bottom edge cuts its third row.
struct CutRow {
    int row = -1;
    QPoint at;
};

CutRow findCutRow(DataGrid* grid)
{
    QApplication::processEvents();
    const int height = grid->viewport()->height();
    const int column = grid->visibleColumns().value(0);
    const int row = grid->rowAt(height - 1);
    if (row < 0) return {};
    const QRect cell = grid->visualRect(grid->model()->index(row, column));
    if (cell.bottom() < height || cell.top() >= height - 4) return {};
    return {row, QPoint(cell.center().x(), (cell.top() + height) / 2)};
}

CutRow cutBottomRow(DataGrid* grid)
{
    if (const CutRow cut = findCutRow(grid); cut.row >= 0) return cut;
    const int rows = grid->model()->rowCount();
    if (rows < 3) return {};
    grid->scrollToTop();
    const int wanted = grid->rowViewportPosition(2) + grid->rowHeight(2) / 2;
    grid->setFixedHeight(grid->height() - grid->viewport()->height() + wanted);
    return findCutRow(grid);
}

QList<int> highlightedRows(DataGrid* grid)
{
    QList<int> rows;
    for (const QModelIndex& i : grid->selectionModel()->selectedIndexes())
        if (!rows.contains(i.row())) rows << i.row();
    return rows;
}

// A click as a user does, held down for `holdMs`.
void press(QWidget* viewport, const QPoint& at, int holdMs)
{
    if (holdMs <= 0) {
        QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
        return;
    }
    QTest::mousePress(viewport, Qt::LeftButton, {}, at);
    QTest::qWait(holdMs);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
}

// The row under the point after the click, the highlighted rows and the current record agree.
void expectOneRow(DataGrid* grid, int row)
{
    EXPECT_EQ(grid->dataSet()->recNo(), row);
    EXPECT_EQ(grid->currentIndex().row(), row);
    EXPECT_EQ(highlightedRows(grid), QList<int>{row});
}

// Who clicks: the administrator, and a user of region 1302 whose role holds the windows' units
// (the class capacities, 34, and the units register, 16).
struct GridUser {
    const char* name;
    const char* user;
    const char* password;
    int region;
};

const GridUser kGridUsers[] = {
    {"administrator", "admin", "admin", demo::kRegion},
    {"region 1302", "k1302", "pw", 1302},
};

class GridClickedRowTest : public LoggedWindowTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_config.isValid());
        LoggedWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        makeRoleUser(a(), 301, QStringLiteral("k1302"), QList<int>{16, 34}, {1302});
    }
    // The main window after the user's real login, filling the 1366x768 screen with its
    // ribbon and side bar unfolded.
    std::unique_ptr<shell::Tadmin> shownAs(const GridUser& u)
    {
        auto w = loggedWindow(QString::fromLatin1(u.user), QString::fromLatin1(u.password),
                              u.region, [](foundation::Session& s) { s.YearId = demo::kYear; });
        QTest::qWait(20);
        EXPECT_EQ(w->s.RegionId, u.region);
        EXPECT_FALSE(w->actions()->ribbon()->isFolded());
        EXPECT_TRUE(w->actions()->ribbon()->isVisible());
        auto* side = w->findChild<shell::SideBarDock*>();
        EXPECT_TRUE(side && side->isVisible() && !side->isFolded());
        return w;
    }
    template <class Form> static Form* shownForm(shell::Tadmin& w)
    {
        if (auto* f = opened<Form>(w)) return f;
        for (Form* f : w.findChildren<Form*>())
            if (f->isVisible()) return f;
        return nullptr;
    }
    template <class Form> static Form* openedBy(shell::Tadmin& w, const QString& command)
    {
        w.actions()->action(command)->trigger();
        QTest::qWait(30);
        return shownForm<Form>(w);
    }

private:
    FolderVariable m_config{"REZARORUZU_CONFIG"};
};
RZ_INSTANTIATE_DB_TEST(GridClickedRowTest);

} // namespace

// The units of the class capacities, for each user: the half-shown unit clicked (at once after
// opening, and with a press held 150 ms), a class row saved, and the saved row's unit read back.
TEST_P(GridClickedRowTest, ACapacityRowIsSavedForTheUnitClickedInTheCutBottomRow)
{
    // every unit is kept per grade, so the row is saved the same way for any
    const QVariant section =
        a().scalar(QStringLiteral("SELECT MIN(section_id) FROM al_grades WHERE section_id IN "
                                  "(1, 2, 3, 4, 5, 6, 7, 12)"));
    ASSERT_FALSE(section.isNull());
    int count = 0;
    for (const GridUser& u : kGridUsers) {
        a().exec(QStringLiteral("UPDATE b_orgs SET section_id = ? WHERE region_id = ?"),
                 {section, u.region});
        for (const int holdMs : {0, 150}) {
            SCOPED_TRACE(std::string(u.name) + " " + std::to_string(holdMs));
            const int classes = 4 + ++count;
            auto w = shownAs(u);
            auto* form =
                openedBy<orgs::TFrmOrgsClassCapacity>(*w, QStringLiteral("ActOrgClassCapacity"));
            ASSERT_NE(form, nullptr);
            QTest::qWait(30);
            DataGrid* grid = form->UnitsGrid;
            ASSERT_GT(form->units().recordCount(), 3);
            const CutRow cut = cutBottomRow(grid);
            ASSERT_GE(cut.row, 1) << "no row is cut at the grid's bottom";
            const qint64 unit = form->units()
                                    .value(cut.row, form->units().fieldIndex(QStringLiteral("id")))
                                    .toLongLong();
            EXPECT_EQ(
                a().scalar(QStringLiteral("SELECT region_id FROM b_orgs WHERE id = ?"), {unit})
                    .toInt(),
                u.region);

            press(grid->viewport(), cut.at, holdMs);
            QTest::qWait(20);
            expectOneRow(grid, cut.row);
            EXPECT_EQ(form->units().value(QStringLiteral("id")).toLongLong(), unit);

            // a row of classes for that unit: a grade and a field picked, the count typed, saved
            DataSet& rows = form->rows();
            const QVariant grade = a().scalar(
                QStringLiteral("SELECT MIN(id) FROM al_grades WHERE section_id = (SELECT "
                               "section_id FROM b_orgs WHERE id = ?)"),
                {unit});
            const QVariant field =
                a().scalar(QStringLiteral("SELECT MIN(id) FROM al_educational_fields"));
            ASSERT_FALSE(grade.isNull());
            QTest::mouseClick(form->RowsNavigator->button(DataNavigator::Insert), Qt::LeftButton);
            ASSERT_EQ(rows.state(), DataSetState::Insert);
            for (const auto& [caption, key] : {qMakePair(QStringLiteral("انتخاب پايه"), grade),
                                               qMakePair(QStringLiteral("انتخاب رشته"), field)}) {
                onModal<TFarsiSearchDLG>(
                    [key](TFarsiSearchDLG* d) { pickSearchRow(d, QStringLiteral("id"), key); });
                for (QPushButton* b : form->findChildren<QPushButton*>())
                    if (b->text() == caption) QTest::mouseClick(b, Qt::LeftButton);
            }
            rows.set(QStringLiteral("classcount"), classes);
            {
                ModalAnswers answers(w->a);
                QTest::mouseClick(form->RowsNavigator->button(DataNavigator::Post), Qt::LeftButton);
                QTest::qWait(30);
                EXPECT_TRUE(answers.seen.isEmpty()) << answers.texts().join(u'\n').toStdString();
            }
            const db::Rows saved =
                a().query(QStringLiteral("SELECT org_id, region_id FROM b_orgsclasscapacity WHERE "
                                         "classcount = ?"),
                          {classes});
            ASSERT_EQ(saved.size(), 1);
            EXPECT_EQ(saved.value(0, 0).toLongLong(), unit);
            EXPECT_EQ(saved.value(0, 1).toInt(), u.region);
            // the grid still shows that unit highlighted
            expectOneRow(grid, form->units().recNo());
            EXPECT_EQ(form->units().value(QStringLiteral("id")).toLongLong(), unit);
            form->close();
            w.reset();
        }
    }
}

// The units register's degree history, for each user: the cut bottom row clicked, its degree
// typed and saved; the row saved is the row clicked.
TEST_P(GridClickedRowTest, ADegreeIsSavedOnTheRowClickedInTheCutBottomRow)
{
    int degree = 6;
    for (const GridUser& u : kGridUsers) {
        SCOPED_TRACE(u.name);
        ++degree;
        auto w = shownAs(u);
        w->setKeyboard(std::make_unique<platform::RecordingKeyboardLayout>());
        auto* form = openedBy<orgs::TOrgForm>(*w, QStringLiteral("ActOrgs"));
        ASSERT_NE(form, nullptr);
        QTest::qWait(30);
        const qint64 unit = form->reg().orgs().value("id").toLongLong();
        ASSERT_GT(unit, 0);
        EXPECT_EQ(
            a().scalar(QStringLiteral("SELECT region_id FROM b_orgs WHERE id = ?"), {unit}).toInt(),
            u.region);
        // enough degree rows that the grid cuts one
        const qint64 first =
            a().scalar(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM b_org_degrees"))
                .toLongLong();
        for (int i = 1; i <= 40; ++i)
            a().exec(QStringLiteral("INSERT INTO b_org_degrees (id, org_id, from_date, to_date, "
                                    "degree) VALUES (?, ?, ?, ?, 1)"),
                     {first + i, unit, QDateTime(QDate(1950 + i, 3, 21), QTime()),
                      QDateTime(QDate(1951 + i, 3, 20), QTime())});
        form->MasterPage->setCurrentIndex(orgs::TOrgForm::DegreePage);
        form->reg().degrees().refresh();
        QTest::qWait(30);
        DataGrid* grid = form->degreesGrid;
        DataSet& degrees = form->reg().degrees();
        ASSERT_GE(degrees.recordCount(), 40);
        const CutRow cut = cutBottomRow(grid);
        ASSERT_GE(cut.row, 1);
        const qint64 id =
            degrees.value(cut.row, degrees.fieldIndex(QStringLiteral("id"))).toLongLong();
        press(grid->viewport(), cut.at, 0);
        QTest::qWait(20);
        expectOneRow(grid, cut.row);
        EXPECT_EQ(degrees.value(QStringLiteral("id")).toLongLong(), id);

        degrees.edit();
        degrees.set(QStringLiteral("degree"), degree);
        {
            ModalAnswers answers(w->a);
            QTest::mouseClick(form->degreesNavigator->button(DataNavigator::Post), Qt::LeftButton);
            QTest::qWait(30);
            EXPECT_TRUE(answers.seen.isEmpty()) << answers.texts().join(u'\n').toStdString();
        }
        const db::Rows saved =
            a().query(QStringLiteral("SELECT id FROM b_org_degrees WHERE degree = ?"), {degree});
        ASSERT_EQ(saved.size(), 1);
        EXPECT_EQ(saved.value(0, 0).toLongLong(), id);
        form->close();
        w.reset();
    }
}

namespace
{
using LetterGridClickedRowTest = LetterMainWindowTest;
}
RZ_INSTANTIATE_DB_TEST(LetterGridClickedRowTest);

// The letter form's header grid: the cut bottom letter clicked is the letter the form edits.
TEST_P(LetterGridClickedRowTest, TheLetterClickedInTheCutBottomRowIsTheCurrentOne)
{
    letters::TFrmSignification* form = openLetterForm();
    ASSERT_NE(form, nullptr);
    QTest::qWait(30);
    DataSet& h = form->sets().header();
    DataGrid* hg = form->headerGrid();
    ASSERT_GE(h.recordCount(), 3);
    const CutRow cut = cutBottomRow(hg);
    ASSERT_GE(cut.row, 1);
    const QVariant letter = h.value(cut.row, h.fieldIndex(QStringLiteral("id")));
    press(hg->viewport(), cut.at, 0);
    QTest::qWait(20);
    expectOneRow(hg, cut.row);
    EXPECT_EQ(h.value(QStringLiteral("id")), letter);
    // the rows shown below are that letter's
    DataSet& r = form->sets().rows();
    for (int i = 0; i < r.recordCount(); ++i)
        EXPECT_EQ(r.value(i, r.fieldIndex(QStringLiteral("hid"))).toLongLong(),
                  letter.toLongLong());
}
