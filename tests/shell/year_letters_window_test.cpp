// The year letter table ("ابلاغ") opened from the main window at 1366x768: every coded column
// picks from its list with the keys a user tries, and a row without a unit is refused.
#include "core/data_set.h"
#include "letters/year_letters_form.h"
#include "shell/small_forms.h"
#include "support/main_window_fixture.h"
#include "support/modal_answers.h"
#include "support/search_pick.h"
#include "widgets/data_grid.h"
#include "widgets/keyboard_layout.h"

#include <QListWidget>
#include <QTest>

using namespace rztest;

namespace
{

// The year, region and person are the same ones the window is set to and rowsOfPerson() counts by,
// so a row saved through the window must show up in that count.
class YearLettersWindowTest : public FreshMainWindowTest
{
protected:
    static constexpr int kYear = 6;
    static constexpr int kRegion = 1301;
    static constexpr qint64 kPerson = 1001;

    // The window from its action, the demo's year chosen in the list.
    letters::TeblaghFrm* open(shell::Tadmin& w)
    {
        // The answer is registered before the command runs, because the year list is modal and
        // appears while execute() is still at work.
        onModal<shell::TSelectFrm>([](shell::TSelectFrm* pick) {
            for (int i = 0; i < pick->List->count(); ++i)
                if (pick->List->item(i)->data(Qt::UserRole).toInt() == kYear)
                    pick->List->setCurrentRow(i);
            pick->Accepted = true;
            pick->accept();
        });
        w.actions()->execute(QStringLiteral("ActYearLetters"));
        QApplication::setActiveWindow(&w);
        return opened<letters::TeblaghFrm>(w);
    }
    // Asks the database and not the window's data set, so a row still being inserted is not
    // counted.
    int rowsOfPerson()
    {
        return a()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM b_significations WHERE "
                                   "personnel_id = ? AND region_id = ? AND year_id = ?"),
                    {kPerson, kRegion, kYear})
            .toInt();
    }
    // The grid is scrolled first: visualRect() of a cell outside the viewport gives a point
    // outside it, and the click would miss. The field is looked up by name, so the order of the
    // columns does not matter.
    static void clickCell(DataGrid* grid, int row, const QString& field)
    {
        const QModelIndex i = grid->model()->index(row, grid->columnOfField(field));
        grid->scrollTo(i);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(i).center());
    }
};
RZ_INSTANTIATE_DB_TEST(YearLettersWindowTest);

TEST_P(YearLettersWindowTest, EveryCodedColumnPicksFromItsListAndARowNeedsItsUnit)
{
    auto w = shownMainWindow(DemoUser::Clerk);
    // digits typed stay Latin digits
    w->setKeyboard(std::make_unique<platform::RecordingKeyboardLayout>());
    letters::TeblaghFrm* form = open(*w);
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->regions().locate(QStringLiteral("code"), kRegion));
    ASSERT_TRUE(form->persons().locate(QStringLiteral("code"), kPerson));
    QTest::qWait(20);
    DataSet& rows = form->letters();
    DataGrid* grid = form->lettersGrid();
    ASSERT_TRUE(rows.isActive());
    const int before = rowsOfPerson();
    // The first click below goes to row 0, which needs a letter already there.
    ASSERT_GT(before, 0);

    // a new row with its hours and no unit is refused when the user moves off it
    clickCell(grid, 0, QStringLiteral("hours"));
    QTest::keyClick(grid, Qt::Key_Insert);
    ASSERT_EQ(rows.state(), DataSetState::Insert);
    // The record number serves as the grid's row from here on, for clicks and for model indexes
    // alike.
    const int newRow = rows.recNo();
    clickCell(grid, newRow, QStringLiteral("hours"));
    QTest::keyClick(grid, Qt::Key_F2);
    // The open cell editor is a widget set on the current index. Keys go to it directly, and
    // Return hands its text to the row, which stays unsaved.
    QWidget* editor = grid->indexWidget(grid->currentIndex());
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, QStringLiteral("6"));
    QTest::keyClick(editor, Qt::Key_Return);
    {
        ModalAnswers answers(a());
        // Leaving the row is what tries to save it; the wait lets the events this queues run
        // before the messages are counted.
        QTest::keyClick(grid, Qt::Key_Down);
        QTest::qWait(50);
        ASSERT_EQ(answers.seen.size(), 1);
        EXPECT_TRUE(answers.seen[0].text.contains(QStringLiteral("واحد سازماني را مشخص نماييد")))
            << answers.seen[0].text.toStdString();
    }
    // The refused row keeps its place and its hours, and the picks below fill in this same row.
    EXPECT_EQ(rows.state(), DataSetState::Insert);
    EXPECT_EQ(rowsOfPerson(), before);

    // each coded column opens its list with another of the keys that open a cell
    const QString unitSql =
        QStringLiteral("SELECT MAX(id) FROM b_orgs WHERE region_id = %1").arg(kRegion);
    // `column` is the field clicked and shown, `key` the field that takes the picked id, and `sql`
    // gives the id to pick. The order must stay that of the first seven columns of the SELECT at
    // the end, which is compared by index.
    const struct {
        const char* column;
        const char* key;
        QString sql;
        int open; // 0 double click, 1 F2, 2 Alt+Down, 3 typing, 4 F11
    } cases[] = {
        {"org_name", "org_id", unitSql, 0},
        {"post_name", "post_id", QStringLiteral("SELECT MAX(id) FROM al_organ_posts"), 1},
        {"field_name", "train_field_id", QStringLiteral("SELECT MAX(id) FROM al_train_fields"), 2},
        {"type_name", "train_type_id", QStringLiteral("SELECT MAX(id) FROM b_train_hour_types"), 3},
        {"hokm_name", "status_in_hokm", QStringLiteral("SELECT MAX(id) FROM b_employee_states"), 4},
        {"personeli_name", "status_in_personeli",
         QStringLiteral("SELECT MAX(id) FROM b_personeli_states"), 0},
        {"tovra_name", "status_in_tovra", QStringLiteral("SELECT MAX(id) FROM b_tovra_states"), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        const QVariant wanted = a().scalar(c.sql);
        ASSERT_FALSE(wanted.isNull());
        bool searched = false;
        const bool unit = QLatin1String(c.column) == QLatin1String("org_name");
        onModal<TFarsiSearchDLG>([&searched, wanted, unit](TFarsiSearchDLG* d) {
            searched = true;
            // the units' names stand whole in the list
            DataGrid* list = d->grid();
            const int names = list->columnOfField(QStringLiteral("name"));
            // Only the unit list is measured; for the other columns `unit` is false and the loop
            // ends at once. The 8 pixels are room around the text: a name 200 wide needs a column
            // of at least 208.
            for (int r = 0; unit && r < list->model()->rowCount(); ++r) {
                const QString text = list->model()->index(r, names).data().toString();
                EXPECT_LE(list->fontMetrics().horizontalAdvance(text) + 8, list->columnWidth(names))
                    << text.toStdString();
            }
            pickSearchRow(d, QStringLiteral("id"), wanted);
        });
        const QString field = QLatin1String(c.column);
        // The click makes the cell current, and both the rectangle taken next and the key presses
        // depend on that.
        clickCell(grid, rows.recNo(), field);
        const QRect cell = grid->visualRect(grid->currentIndex());
        switch (c.open) {
        case 0:
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
            break;
        case 1:
            QTest::keyClick(grid, Qt::Key_F2);
            break;
        case 2:
            QTest::keyClick(grid, Qt::Key_Down, Qt::AltModifier);
            break;
        case 3:
            QTest::keyClicks(grid, QStringLiteral("a"));
            break;
        default:
            QTest::keyClick(grid, Qt::Key_F11);
            break;
        }
        QTest::qWait(20);
        EXPECT_TRUE(searched);
        // The click was on the name column, but the picked id has to land in the code field beside
        // it.
        EXPECT_EQ(rows.value(QLatin1String(c.key)).toLongLong(), wanted.toLongLong());
        // the picked code's name shows in the cell
        EXPECT_FALSE(grid->model()
                         ->index(rows.recNo(), grid->columnOfField(field))
                         .data()
                         .toString()
                         .isEmpty());
    }
    // None of the seven picks may save the row by itself.
    EXPECT_EQ(rows.state(), DataSetState::Insert);

    // moving off the row saves it, whole, under the chosen region, person and year
    {
        ModalAnswers answers(a());
        // The same key that was refused above; the row now has its unit.
        QTest::keyClick(grid, Qt::Key_Down);
        QTest::qWait(50);
        EXPECT_TRUE(answers.seen.isEmpty()) << answers.texts().join(u'\n').toStdString();
    }
    EXPECT_FALSE(rows.isEditing());
    ASSERT_EQ(rowsOfPerson(), before + 1);
    // The newest id comes first, so record 0 is the row just saved. Columns 0 to 6 follow `cases`:
    // i = 3 reads train_type_id and is compared with the id of "type_name".
    const db::Rows saved = a().query(
        QStringLiteral("SELECT org_id, post_id, train_field_id, train_type_id, status_in_hokm, "
                       "status_in_personeli, status_in_tovra, hours FROM b_significations WHERE "
                       "personnel_id = ? AND region_id = ? AND year_id = ? ORDER BY id DESC"),
        {kPerson, kRegion, kYear});
    ASSERT_FALSE(saved.isEmpty());
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].column);
        EXPECT_EQ(saved.value(0, i).toLongLong(), a().scalar(cases[i].sql).toLongLong());
    }
    // Column 7 is the hours typed before the refusal, which must have outlived it and the picks.
    EXPECT_EQ(saved.value(0, 7).toInt(), 6);
}

} // namespace
