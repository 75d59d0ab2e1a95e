// The class capacity windows opened from the main window: the grade and field pickers open
// their lists, and every code column stands beside its name under a title of its own.
#include "core/data_set.h"
#include "orgs/capacity_forms.h"
#include "support/main_window_fixture.h"
#include "support/modal_answers.h"
#include "support/search_pick.h"
#include "support/typing.h"
#include "widgets/data_grid.h"
#include "widgets/data_navigator.h"
#include "widgets/keyboard_layout.h"
#include "widgets/search_dialog.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace rztest;

namespace
{

class CapacityWindowsTest : public FreshMainWindowTest
{
protected:
    std::unique_ptr<shell::Tadmin> shown()
    {
        auto w = shownMainWindow(DemoUser::Admin);
        // digits typed stay Latin digits
        w->setKeyboard(std::make_unique<platform::RecordingKeyboardLayout>());
        return w;
    }
    // The capacity windows are dialogs of their own over the main window (not child windows of
    // its area): the one shown, or null.
    template <class Form> static Form* shownForm(shell::Tadmin& w)
    {
        // findChildren also returns forms that exist but are hidden, so the fallback takes only a
        // visible one.
        if (auto* f = opened<Form>(w)) return f;
        for (Form* f : w.findChildren<Form*>())
            if (f->isVisible()) return f;
        return nullptr;
    }
};
RZ_INSTANTIATE_DB_TEST(CapacityWindowsTest);

// What the next modal window was; a search list is answered with Enter on its first row.
struct Picked {
    bool search = false;
    // Set for a modal window that is not a search list. boxText is filled only when that window is
    // a message box, and stays empty for other kinds.
    bool otherBox = false;
    QString boxText;
    // Rows in the list before it was answered, 0 when the dialog has no grid or the grid no data
    // set.
    int rows = 0;
};

// Call this before the click that opens the list, because that click does not return while the
// modal window is up. The result comes back at once with its defaults and is filled in later from
// the event loop, which is why it is shared with the timer callbacks.
std::shared_ptr<Picked> pickFirstRowOfNextSearch()
{
    auto seen = std::make_shared<Picked>();
    auto poll = std::make_shared<std::function<void(int)>>();
    *poll = [seen, poll](int tries) {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) {
            // No modal window yet, so look again in 10 ms. After 300 such waits, about 3 seconds,
            // the polling ends and both flags stay false.
            if (tries < 300) QTimer::singleShot(10, [poll, tries] { (*poll)(tries + 1); });
            return;
        }
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            seen->otherBox = true;
            seen->boxText = box->text();
            // The box is closed as well as recorded, otherwise the click that opened it would
            // never return to the test.
            box->accept();
            return;
        }
        auto* search = qobject_cast<TFarsiSearchDLG*>(w);
        if (!search) {
            seen->otherBox = true;
            w->close();
            return;
        }
        seen->search = true;
        auto* grid = search->findChild<DataGrid*>();
        // Read before Enter is sent, while the list is still open.
        seen->rows = grid && grid->dataSet() ? grid->dataSet()->recordCount() : 0;
        QTest::keyClick(grid ? static_cast<QWidget*>(grid) : search, Qt::Key_Return);
        // If Enter did not pick a row the dialog is still open, and rejecting it lets the waiting
        // click return.
        if (search->isVisible()) search->reject();
    };
    // The first look waits for the next turn of the event loop, by which time the caller's click
    // may already have opened its window.
    QTimer::singleShot(0, [poll] { (*poll)(0); });
    return seen;
}

// The text of the current row's cell under the column titled `title`, and the title of the
// column beside it (the next shown column); empty when no column has the title.
QPair<QString, QString> cellUnder(DataGrid* grid, const QString& title)
{
    // Neighbours are taken from the shown columns only, so a hidden column between a code and its
    // name does not count.
    const QList<int> columns = grid->visibleColumns();
    for (int i = 0; i < columns.size(); ++i)
        if (grid->model()->headerData(columns[i], Qt::Horizontal).toString() == title) {
            // A grid without a current cell is read at its first row.
            const int row = grid->currentIndex().isValid() ? grid->currentIndex().row() : 0;
            const QString next =
                i + 1 < columns.size()
                    ? grid->model()->headerData(columns[i + 1], Qt::Horizontal).toString()
                    : QString();
            return {grid->model()->index(row, columns[i]).data().toString(), next};
        }
    return {};
}

QPushButton* buttonOf(QWidget* w, const QString& caption)
{
    for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->text() == caption) return b;
    return nullptr;
}

} // namespace

TEST_P(CapacityWindowsTest, TheGradeAndFieldPickersOpenTheirLists)
{
    auto w = shown();
    // A unit of the session's region whose section has grades.
    const qint64 unit =
        a().scalar(QStringLiteral("SELECT MIN(O.id) FROM b_orgs O WHERE O.region_id = ? AND "
                                  "O.section_id IN (1, 2, 3, 4, 5, 6, 7, 8) AND EXISTS (SELECT 1 "
                                  "FROM al_grades G WHERE G.section_id = O.section_id)"),
                   {w->s.RegionId})
            .toLongLong();
    // MIN over no rows is null and reads as 0, so this stops the test when no unit fits.
    ASSERT_GT(unit, 0);
    w->actions()->action(QStringLiteral("ActOrgClassCapacity"))->trigger();
    auto* form = shownForm<orgs::TFrmOrgsClassCapacity>(*w);
    ASSERT_NE(form, nullptr);
    // The grade list depends on the section of the current unit, so the unit must be current
    // before a picker is opened.
    ASSERT_TRUE(form->units().locate(QStringLiteral("id"), unit));
    // firstSql finds the id expected on the first row of the list, and may hold one placeholder
    // for the unit. nameSql takes the picked id and gives its name.
    struct Case {
        const char* caption;
        const char* column;
        const char* nameColumn;
        const char* firstSql;
        const char* nameSql;
        const char* codeTitle;
        const char* nameTitle;
    };
    for (const Case c :
         {Case{"انتخاب پايه", "grade_id", "grade_name",
               "SELECT MIN(id) FROM al_grades WHERE section_id = (SELECT "
               "section_id FROM b_orgs WHERE id = ?)",
               "SELECT name FROM al_grades WHERE id = ?", "كد پايه", "عنوان پايه"},
          Case{"انتخاب رشته", "edu_field_id", "field_name",
               "SELECT MIN(id) FROM al_educational_fields",
               "SELECT name FROM al_educational_fields WHERE id = ?", "كد رشته", "عنوان رشته"}}) {
        SCOPED_TRACE(c.caption);
        QPushButton* button = buttonOf(form, QString::fromUtf8(c.caption));
        ASSERT_NE(button, nullptr);
        // Armed before the click, since mouseClick returns only after the modal list has been
        // closed. By then the fields of seen are final and can be checked directly.
        auto seen = pickFirstRowOfNextSearch();
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_FALSE(seen->otherBox) << seen->boxText.toStdString();
        ASSERT_TRUE(seen->search);
        EXPECT_GT(seen->rows, 0);
        // Picking puts the rows data set into an edit that is not posted. The second case goes on
        // in that same edit.
        ASSERT_TRUE(form->rows().isEditing());
        const QString first = QString::fromUtf8(c.firstSql);
        // The grade query has a placeholder and the field query has none, so the unit is bound
        // only where the text contains a question mark.
        const qint64 id =
            a().scalar(first, first.contains(u'?') ? QVariantList{unit} : QVariantList{})
                .toLongLong();
        EXPECT_EQ(form->rows().value(QLatin1String(c.column)).toLongLong(), id);
        // the picked code's name shows beside it
        const QString name = a().scalar(QString::fromUtf8(c.nameSql), {id}).toString();
        EXPECT_FALSE(name.isEmpty());
        EXPECT_EQ(form->rows().value(QLatin1String(c.nameColumn)).toString(), name);
        // and the rows grid shows both, the code beside its name
        const QString codeTitle = QString::fromUtf8(c.codeTitle);
        const QString nameTitle = QString::fromUtf8(c.nameTitle);
        const auto code = cellUnder(form->RowsGrid, codeTitle);
        EXPECT_EQ(code.first, QString::number(id));
        // second is the title of the next shown column, so this checks the order of the columns
        // and not just their contents.
        EXPECT_EQ(code.second, nameTitle);
        EXPECT_EQ(cellUnder(form->RowsGrid, nameTitle).first, name);
    }
    // Drops the row left in edit by the two picks, so the test ends without posting it.
    form->rows().cancel();
}

TEST_P(CapacityWindowsTest, EveryCodeOfTheNormsStandsBesideItsNameUnderItsOwnTitle)
{
    auto w = shown();
    w->actions()->action(QStringLiteral("ActOrgsCapacityNorms"))->trigger();
    auto* form = shownForm<orgs::TFrmOrgCapacityNorms>(*w);
    ASSERT_NE(form, nullptr);
    auto* grid = form->findChild<DataGrid*>(QStringLiteral("Grid"));
    ASSERT_NE(grid, nullptr);
    QStringList titles;
    for (int column : grid->visibleColumns())
        titles << grid->model()->headerData(column, Qt::Horizontal).toString();
    int codes = 0;
    for (int i = 0; i < titles.size(); ++i) {
        if (!titles[i].startsWith(QStringLiteral("كد"))) continue;
        ++codes;
        SCOPED_TRACE(titles[i].toStdString());
        // A code in the last column has no neighbour, and reading titles[i + 1] would run past the
        // end of the list.
        ASSERT_LT(i + 1, titles.size());
        // "كد مقطع" stands right before "مقطع"
        EXPECT_EQ(titles[i], QStringLiteral("كد ") + titles[i + 1]);
        // Two code columns sharing one title could not be told apart by the user.
        EXPECT_EQ(titles.count(titles[i]), 1);
    }
    // Ten is the section plus the nine parts that the norm test below picks. The number also keeps
    // the loop from passing when no title starts with the prefix.
    EXPECT_EQ(codes, 10) << titles.join(u',').toStdString();
}

namespace
{

// A cell clicked, then its list opened with a double click; the row of `key` picked in it.
bool pickInCell(DataGrid* grid, const QString& field, const QString& listKey, const QVariant& key)
{
    bool searched = false;
    // The handler is set up before the double click, because the list is modal and holds up the
    // click until a row is picked. It writes to a local through a reference, so it is meant to run
    // before this function returns.
    onModal<TFarsiSearchDLG>([&searched, listKey, key](TFarsiSearchDLG* d) {
        searched = true;
        pickSearchRow(d, listKey, key);
    });
    // recNo is used as the model row without an offset, so it counts from 0 here.
    const int row = grid->dataSet()->recNo();
    const QModelIndex i = grid->model()->index(row, grid->columnOfField(field));
    // The mouse events go to the centre of the cell's rectangle, which has to lie inside the
    // viewport to hit the cell.
    grid->scrollTo(i);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(i).center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(i).center());
    QTest::qWait(20);
    // False means that no search list was answered, which callers check apart from the value that
    // was picked.
    return searched;
}

// A number typed into a cell: a click, F2, the digits, Enter.
void typeInCell(DataGrid* grid, const QString& field, const QString& text)
{
    const QModelIndex i =
        grid->model()->index(grid->dataSet()->recNo(), grid->columnOfField(field));
    grid->scrollTo(i);
    // The click makes this the current cell. F2 then opens the editor there, and the lookup below
    // finds it by the current index.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(i).center());
    QTest::keyClick(grid, Qt::Key_F2);
    QWidget* editor = grid->indexWidget(grid->currentIndex());
    // A failed assertion leaves only this helper and the calling test goes on, so its later checks
    // on the value fail too.
    ASSERT_NE(editor, nullptr) << field.toStdString();
    // With the old text selected the typed digits replace it instead of being added to it.
    if (auto* line = qobject_cast<QLineEdit*>(editor)) line->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
}

} // namespace

TEST_P(CapacityWindowsTest, ANormIsPickedFromItsListsAndSavedOnlyWhole)
{
    auto w = shown();
    w->actions()->action(QStringLiteral("ActOrgsCapacityNorms"))->trigger();
    auto* form = shownForm<orgs::TFrmOrgCapacityNorms>(*w);
    ASSERT_NE(form, nullptr);
    DataGrid* grid = form->Grid;
    DataSet& norms = form->norms();
    const auto count = [this] {
        return a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_orgscapacitynorms")).toInt();
    };
    const int before = count();
    grid->setFocus();
    // The key has to reach the grid itself, hence the focus set before it. It puts the data set
    // into the insert state that the picks and typed counts then fill.
    QTest::keyClick(grid, Qt::Key_Insert);
    ASSERT_EQ(norms.state(), DataSetState::Insert);

    // the section picked, one count typed and Enter: nothing is saved, the rest is asked for
    const QVariant section = a().scalar(QStringLiteral("SELECT MIN(id) FROM al_sections WHERE "
                                                       "active = 1"));
    // The cell belongs to the name column, section_id_name, while the key of the picked row ends
    // up in section_id.
    ASSERT_TRUE(pickInCell(grid, QStringLiteral("section_id_name"), QStringLiteral("id"), section));
    EXPECT_EQ(norms.value(QStringLiteral("section_id")), section);
    {
        // Lives only in this block, so it is gone before the lists below are opened and the later
        // save starts with an empty record of messages.
        ModalAnswers answers(a());
        typeInCell(grid, QStringLiteral("minstudent"), QStringLiteral("20"));
        typeInCell(grid, QStringLiteral("maxstudent"), QStringLiteral("35"));
        QTest::keyClick(grid, Qt::Key_Return);
        QTest::mouseClick(form->BtnOk, Qt::LeftButton);
        QTest::qWait(50);
        // last() on an empty list is not allowed, so the test stops here if no message came.
        ASSERT_FALSE(answers.seen.isEmpty());
        EXPECT_TRUE(answers.seen.last().text.contains(QStringLiteral("نوع اداره را مشخص نماييد")))
            << answers.texts().join(u'\n').toStdString();
    }
    EXPECT_EQ(count(), before);
    // The refused save keeps the row in edit. The remaining parts are added to that same row, and
    // the counts typed before must still be in it.
    EXPECT_TRUE(norms.isEditing());

    // every other part picked from its list by its name
    const struct {
        const char* column;
        const char* table;
        // The key column of the table, also used to find the row in the list. Regions go by code,
        // the other tables by id.
        const char* key;
    } parts[] = {{"organ_type_id", "b_school_types", "id"},
                 {"address_type_id", "b_deploy_types", "id"},
                 {"sex_id", "b_sex_types", "id"},
                 {"status_id", "b_school_states", "id"},
                 {"owner_type_id", "b_ownership_types", "id"},
                 {"minostry_type_id", "b_religions", "id"},
                 {"org_type_id", "b_orgunit_types", "id"},
                 {"state_id", "b_states", "id"},
                 {"region_id", "b_regions", "code"}};
    // Filled in the order of parts, which is the column order of the final query after section_id.
    QVariantList picked;
    for (const auto& p : parts) {
        SCOPED_TRACE(p.column);
        // Table and column names cannot be bound as parameters, so they are put into the text.
        // Taking the highest key means that the row has to be searched for, not just accepted as
        // the first one.
        const QVariant key = a().scalar(QStringLiteral("SELECT MAX(%1) FROM %2")
                                            .arg(QLatin1String(p.key), QLatin1String(p.table)));
        ASSERT_FALSE(key.isNull());
        // For organ_type_id the cell clicked is the one of organ_type_id_name.
        const QString name = QLatin1String(p.column) + QStringLiteral("_name");
        EXPECT_TRUE(pickInCell(grid, name, QLatin1String(p.key), key));
        EXPECT_EQ(norms.value(QLatin1String(p.column)).toLongLong(), key.toLongLong());
        picked << key;
    }
    EXPECT_EQ(norms.value(QStringLiteral("minstudent")).toInt(), 20);
    EXPECT_EQ(norms.value(QStringLiteral("maxstudent")).toInt(), 35);
    {
        ModalAnswers answers(a());
        QTest::mouseClick(form->BtnOk, Qt::LeftButton);
        QTest::qWait(50);
        EXPECT_TRUE(answers.seen.isEmpty()) << answers.texts().join(u'\n').toStdString();
    }
    ASSERT_EQ(count(), before + 1);
    // Sorted by id downwards, so the norm just saved is expected in row 0.
    const db::Rows saved = a().query(
        QStringLiteral("SELECT section_id, organ_type_id, address_type_id, sex_id, status_id, "
                       "owner_type_id, minostry_type_id, org_type_id, state_id, region_id, "
                       "minstudent, maxstudent FROM b_orgscapacitynorms ORDER BY id DESC"));
    ASSERT_FALSE(saved.isEmpty());
    EXPECT_EQ(saved.value(0, 0).toLongLong(), section.toLongLong());
    // Column 0 is the section, so part i is in column i + 1: the nine parts fill columns 1 to 9,
    // and the two counts follow in 10 and 11.
    for (int i = 0; i < picked.size(); ++i)
        EXPECT_EQ(saved.value(0, i + 1).toLongLong(), picked[i].toLongLong()) << parts[i].column;
    EXPECT_EQ(saved.value(0, 10).toInt(), 20);
    EXPECT_EQ(saved.value(0, 11).toInt(), 35);
}

TEST_P(CapacityWindowsTest, ACourseIsPickedFromItsListAndSaved)
{
    auto w = shown();
    // a unit kept per course
    const qint64 unit =
        a().scalar(QStringLiteral("SELECT MIN(id) FROM b_orgs WHERE region_id = ? AND "
                                  "section_id IN (1, 2, 3, 4, 5, 6, 7, 8, 12, 25, 26, 30, 31, 32, "
                                  "33, 34, 35, 36, 37)"),
                   {w->s.RegionId})
            .toLongLong();
    ASSERT_GT(unit, 0);
    a().exec(QStringLiteral("INSERT INTO al_sections (id, name) VALUES (25, ?)"),
             {QStringLiteral("فني و حرفه اي")});
    // The unit is moved to section 25 before the window is opened, so the window loads it with
    // that section already in place.
    a().exec(QStringLiteral("UPDATE b_orgs SET section_id = 25 WHERE id = ?"), {unit});
    const QVariant course = a().scalar(QStringLiteral("SELECT MAX(id) FROM al_courses"));
    ASSERT_FALSE(course.isNull());
    w->actions()->action(QStringLiteral("ActOrgClassCapacity"))->trigger();
    auto* form = shownForm<orgs::TFrmOrgsClassCapacity>(*w);
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->units().locate(QStringLiteral("id"), unit));
    DataGrid* grid = form->RowsGrid;
    DataSet& rows = form->rows();
    // Counts only this unit's rows for this course, so the increase of one at the end can come
    // only from the row saved here.
    const auto count = [&] {
        return a()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM b_orgsclasscapacity WHERE org_id = "
                                   "? AND course_id = ?"),
                    {unit, course})
            .toInt();
    };
    const int before = count();
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Insert);
    ASSERT_EQ(rows.state(), DataSetState::Insert);
    EXPECT_TRUE(pickInCell(grid, QStringLiteral("course_name"), QStringLiteral("id"), course));
    EXPECT_EQ(rows.value(QStringLiteral("course_id")).toLongLong(), course.toLongLong());
    typeInCell(grid, QStringLiteral("classcount"), QStringLiteral("3"));
    {
        ModalAnswers answers(a());
        // Saves through the navigator's post button. The block's ModalAnswers must stay empty,
        // since a complete row should raise no message.
        QTest::mouseClick(form->RowsNavigator->button(DataNavigator::Post), Qt::LeftButton);
        QTest::qWait(50);
        EXPECT_TRUE(answers.seen.isEmpty()) << answers.texts().join(u'\n').toStdString();
    }
    EXPECT_EQ(count(), before + 1);
}

TEST_P(CapacityWindowsTest, EachUnitFilterBoxStandsOverTheColumnItFilters)
{
    auto w = shown();
    w->actions()->action(QStringLiteral("ActOrgClassCapacity"))->trigger();
    auto* form = shownForm<orgs::TFrmOrgsClassCapacity>(*w);
    ASSERT_NE(form, nullptr);
    QTest::qWait(30);
    DataGrid* grid = form->UnitsGrid;
    QHeaderView* header = grid->horizontalHeader();
    ASSERT_EQ(form->Filters.size(), 4);
    // With a single unit a filter would have no other rows to leave out.
    ASSERT_GT(form->units().recordCount(), 1);
    // the units' names stand whole
    const int names = grid->columnOfField(QStringLiteral("name"));
    // names is a grid column but is also used as a field index of the data set, so the two orders
    // have to agree. The same holds for the column found under each box below.
    for (int r = 0; r < form->units().recordCount(); ++r) {
        const QString text = form->units().value(r, names).toString();
        EXPECT_LE(grid->fontMetrics().horizontalAdvance(text) + 8, grid->columnWidth(names))
            << text.toStdString();
    }
    for (int i = 0; i < form->Filters.size(); ++i) {
        QLineEdit* box = form->Filters[i];
        SCOPED_TRACE(i);
        ASSERT_TRUE(box->isVisible());
        // the column under the box
        const QPoint centre = box->mapToGlobal(box->rect().center());
        // The box's centre goes through screen coordinates into those of the header's viewport,
        // which gives the column really drawn under the box even when the grid is scrolled or its
        // columns are moved. The result is -1 when no column is there.
        const int at = header->logicalIndexAt(header->viewport()->mapFromGlobal(centre).x());
        ASSERT_GE(at, 0);
        const QString field = form->units().field(at).name;
        // a unit's text of that column typed into the box leaves the rows that hold it
        form->units().first();
        // The text comes from the first unit, so at least that row must remain after filtering.
        const QString text = form->units().value(field).toString();
        ASSERT_FALSE(text.isEmpty());
        box->setFocus();
        typeText(box, text);
        ASSERT_GT(form->units().recordCount(), 0) << field.toStdString();
        for (int r = 0; r < form->units().recordCount(); ++r)
            EXPECT_TRUE(form->units().value(r, at).toString().contains(text))
                << field.toStdString();
        // Emptied so that the next box starts from the full list and is not combined with this
        // filter.
        box->clear();
    }
}
