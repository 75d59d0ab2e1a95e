/*
 * Tests the controls that search and filter a grid: boxes that filter while typing, a pop-up find
 * box that locates, filters and sorts, and a hook that turns wheel notches into record moves. The
 * controls act on the data set behind the grid, so tests type or press keys and then read which
 * rows are left or where the cursor stands. Seven fixed rows, with mixed spellings of one city
 * name, let each result be worked out by eye. The last test repeats the find box over a plain
 * table view and its row model, with no data set.
 */
#include "core/data_set_model.h"
#include "core/grouped_rows.h"
#include "db/connection.h"
#include "db/transaction.h"
#include "gui_helpers.h"
#include "support/db_fixture.h"
#include "widgets/data_grid.h"
#include "widgets/find_edit.h"
#include "widgets/key_grid.h"
#include "widgets/search_edit.h"

#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

using namespace rztest;

namespace
{
// type (a Latin code) and target (Persian text) of the rows, in id order.
const char16_t* const kRows[][2] = {
    {u"A1", u"كرمان"},       {u"B2", u"کرمانشاه"}, {u"A3", u"شيراز"}, {u"C4", u"كرج"},
    {u"A5", u"تهران كرمان"}, {u"B6", u"يزد"},      {u"A7", u"كرمان"},
};
} // namespace

// Builds a right-to-left window with a grid over the seven rows. The type codes are unique, so a
// list of them says exactly which rows a filter kept.
class SearchEditsTest : public DemoDbTest
{
protected:
    void SetUp() override
    {
        DemoDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The rows are inserted in one transaction and committed before the data set is opened, so
        // its query sees all seven.
        db::Tx tx(a());
        for (const auto& r : kRows)
            a().exec(QStringLiteral("INSERT INTO al_logs (type, target) VALUES (?, ?)"),
                     {QString::fromUtf16(r[0]), QString::fromUtf16(r[1])});
        tx.commit();
        // Inserted order and id order agree, and type is column 1 of this query; shownTypes and
        // the sort checks rely on both.
        ds = std::make_unique<DataSet>(
            a(), QStringLiteral("SELECT id, type, target FROM al_logs ORDER BY id"));
        ds->open();
        window = std::make_unique<QWidget>();
        window->setLayoutDirection(Qt::RightToLeft);
        auto* layout = new QVBoxLayout(window.get());
        grid = new DataGrid(window.get());
        grid->setDataSet(ds.get());
        layout->addWidget(grid);
        window->resize(600, 300);
        window->show();
        // Key and focus checks need a window that is really on the screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override
    {
        // The window goes first because its grid points to the data set; the data set goes next
        // because it uses the connection that the base TearDown is responsible for.
        window.reset();
        ds.reset();
        DemoDbTest::TearDown();
    }

    // Adds a group box for one field. The box counts columns from 1 and the grid from 0, hence the
    // + 1. The window owns the box, so the caller must not delete it.
    TndSearchEdit* searchBox(const QString& field)
    {
        auto* box = new TndSearchEdit(window.get());
        box->setFilterType(TndSearchEdit::ftGroup);
        box->setCol(grid->columnOfField(field) + 1);
        box->setGridFind(grid);
        window->layout()->addWidget(box);
        return box;
    }

    // Goes by row number, so it reads the rows left by the filter without moving the cursor that
    // some tests check.
    QStringList shownTypes()
    {
        QStringList types;
        for (int r = 0; r < ds->recordCount(); ++r)
            types << ds->value(r, 1).toString();
        return types;
    }

    std::unique_ptr<DataSet> ds;
    std::unique_ptr<QWidget> window;
    // Owned by the window, so it is valid until TearDown resets that.
    DataGrid* grid = nullptr;
};
RZ_INSTANTIATE_DB_TEST(SearchEditsTest);

TEST_P(SearchEditsTest, GroupBoxesFilterTogetherAndClearingOneWidens)
{
    TndSearchEdit* target = searchBox(QStringLiteral("target"));
    TndSearchEdit* type = searchBox(QStringLiteral("type"));
    typeText(target, QStringLiteral("کرمان")); // Persian kaf finds both spellings
    // The text is matched anywhere: B2 merely begins with it and A5 has it as the second word. C4
    // shares the first two letters and is left out.
    EXPECT_EQ(shownTypes(), (QStringList{"A1", "B2", "A5", "A7"}));
    typeText(type, QStringLiteral("a")); // case does not matter
    EXPECT_EQ(shownTypes(), (QStringList{"A1", "A5", "A7"}));
    target->clear();
    // Clearing one box removes its condition alone: A3 comes back, while B2 stays hidden by the
    // type box.
    EXPECT_EQ(shownTypes(), (QStringList{"A1", "A3", "A5", "A7"}));
}

TEST_P(SearchEditsTest, EachTypedCharacterFiltersTheRowsOnce)
{
    TndSearchEdit* target = searchBox(QStringLiteral("target"));
    // Typed before the counter is connected, so the resets caused by these two letters are not
    // counted. At this point C4 still matches.
    typeText(target, QStringLiteral("کر"));
    int resets = 0;
    QObject::connect(ds.get(), &DataSet::rowsReset, [&] { ++resets; });
    typeText(target, QStringLiteral("م"));
    // One more letter must rebuild the rows once. The list below shows that this one pass did
    // filter, since C4 is gone.
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(shownTypes(), (QStringList{"A1", "B2", "A5", "A7"}));
}

TEST_P(SearchEditsTest, ReturnModeWaitsForF7)
{
    TndSearchEdit* target = searchBox(QStringLiteral("target"));
    target->setKeyFilter(TndSearchEdit::kfReturn);
    // Moves the trigger from Return to F7, so Return below must leave the seven rows as they are.
    target->setF7ReturnKey(true);
    typeText(target, QStringLiteral("يزد"));
    EXPECT_EQ(ds->recordCount(), 7);
    QTest::keyClick(target, Qt::Key_Return);
    EXPECT_EQ(ds->recordCount(), 7);
    QTest::keyClick(target, Qt::Key_F7);
    EXPECT_EQ(shownTypes(), QStringList{"B6"});
    // Ctrl+1 goes back to filtering while typing.
    QTest::keyClick(target, Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(target->keyFilter(), TndSearchEdit::kfCharacter);
    // Back in typing mode the change of text is applied at once, with no F7.
    target->clear();
    EXPECT_EQ(ds->recordCount(), 7);
}

TEST_P(SearchEditsTest, FindBoxLocatesSuccessiveMatchesThenSaysNotFound)
{
    auto* find = new TndNewFindEdit(window.get());
    ASSERT_TRUE(find->setGridFind(grid));
    find->setFindMode(TndNewFindEdit::ftLocate);
    // The search starts after the current row. The cursor is on A1, which matches too, so the
    // first hit is B2; A1 is never reached because the search does not wrap round.
    find->setLocateMode(TndNewFindEdit::lmCurrent);
    const int target = grid->columnOfField(QStringLiteral("target"));
    find->openOnColumn(target);
    EXPECT_TRUE(find->isVisible());
    find->setText(QStringLiteral("كرمان"));
    EXPECT_TRUE(find->search()); // from the row after the first; either kaf finds either
    EXPECT_EQ(ds->value(QStringLiteral("type")).toString(), QStringLiteral("B2"));
    // F3 pressed in the grid, not in the box, repeats the last search from the row just found.
    QTest::keyClick(grid, Qt::Key_F3);
    EXPECT_EQ(ds->value(QStringLiteral("type")).toString(), QStringLiteral("A5"));
    QTest::keyClick(grid, Qt::Key_F3);
    EXPECT_EQ(ds->value(QStringLiteral("type")).toString(), QStringLiteral("A7"));
    // Armed before the key press, because the message box opens inside it and has to be answered
    // there.
    auto seen = answerNextDialog(QStringLiteral("تاييد"));
    QTest::keyClick(grid, Qt::Key_F3);
    ASSERT_TRUE(seen->shown);
    EXPECT_EQ(seen->title, QStringLiteral("اطلاع"));
    EXPECT_TRUE(seen->texts.contains(QStringLiteral("ركورد متناظر پيدا نشد")));
    // A failed search leaves the cursor on the last match.
    EXPECT_EQ(ds->value(QStringLiteral("type")).toString(), QStringLiteral("A7"));
}

// Opened again, the find box shows the last search selected: what is typed replaces it.
TEST_P(SearchEditsTest, FindBoxTypingReplacesTheLastSearch)
{
    auto* find = new TndNewFindEdit(window.get());
    ASSERT_TRUE(find->setGridFind(grid));
    find->setFindMode(TndNewFindEdit::ftLocate);
    const int target = grid->columnOfField(QStringLiteral("target"));
    find->openOnColumn(target);
    QTest::keyClicks(find, QStringLiteral("abc"));
    // Escape hides the box but the text is kept for the next opening.
    QTest::keyClick(find, Qt::Key_Escape);
    EXPECT_FALSE(find->isVisible());
    find->openOnColumn(target);
    ASSERT_TRUE(find->isVisible());
    EXPECT_EQ(find->selectedText(), QStringLiteral("abc"));
    QTest::keyClicks(find, QStringLiteral("xy"));
    // "xy" and not "abcxy": the first key typed overwrote the selection.
    EXPECT_EQ(find->text(), QStringLiteral("xy"));
}

TEST_P(SearchEditsTest, FindBoxFiltersKeepEveryColumnAndResetBringsBackTheOwnFilter)
{
    // The set's own filter before the find box.
    ds->setFilter(FilterConditions(
        {{false, QStringLiteral("type"), FilterOp::NotEqual, QStringLiteral("A3")}}));
    ds->setFiltered(true);
    ASSERT_EQ(ds->recordCount(), 6);

    auto* find = new TndNewFindEdit(window.get());
    ASSERT_TRUE(find->setGridFind(grid));
    find->openOnColumn(grid->columnOfField(QStringLiteral("target")));
    // The surrounding spaces are dropped before matching; otherwise no row would contain this
    // text.
    find->setText(QStringLiteral("  كرمان "));
    QTest::keyClick(find, Qt::Key_Return);
    EXPECT_FALSE(find->isVisible());
    EXPECT_EQ(shownTypes(), (QStringList{"A1", "B2", "A5", "A7"}));
    // A red title marks a column that has a condition.
    EXPECT_EQ(grid->dataModel()->headerData(grid->columnOfField(QStringLiteral("target")),
                                            Qt::Horizontal, Qt::ForegroundRole),
              QVariant(QColor(Qt::red)));
    // Opening the box on another column adds a condition instead of replacing the first, so rows
    // must now satisfy both and B2 drops out.
    find->openOnColumn(grid->columnOfField(QStringLiteral("type")));
    find->setText(QStringLiteral("a"));
    QTest::keyClick(find, Qt::Key_Return);
    EXPECT_EQ(find->conditions().count(), 2);
    EXPECT_EQ(shownTypes(), (QStringList{"A1", "A5", "A7"}));
    // Still on the type column: search() without a key press applies the text the same way Return
    // does.
    find->setText(QStringLiteral("a7"));
    find->search();
    EXPECT_EQ(find->conditions().count(), 2); // the type condition was replaced
    EXPECT_EQ(shownTypes(), QStringList{"A7"});

    find->cancelFilter(); // drops the type condition
    EXPECT_EQ(shownTypes(), (QStringList{"A1", "B2", "A5", "A7"}));
    // The mode is not stored with a condition. After refiltering, the existing city condition is
    // compared as a whole, so B2 (a longer name) and A5 (two words) drop out.
    find->setFindMode(TndNewFindEdit::ftExactFilter);
    ds->refilter();
    EXPECT_EQ(shownTypes(), (QStringList{"A1", "A7"}));

    find->resetAllFilters();
    EXPECT_TRUE(find->conditions().isEmpty());
    // The reset clears the find box's conditions but does not switch filtering off, since the set
    // had a filter before.
    EXPECT_TRUE(ds->filtered());
    EXPECT_EQ(ds->recordCount(), 6); // the set's own filter again

    // Sorts by the column the box was last opened on, the type: C4 is the highest code. Cancelling
    // returns to the order of the query, with A1 first.
    find->sortColumn(Qt::DescendingOrder);
    EXPECT_EQ(ds->value(0, 1).toString(), QStringLiteral("C4"));
    find->cancelSort();
    EXPECT_EQ(ds->value(0, 1).toString(), QStringLiteral("A1"));
}

TEST_P(SearchEditsTest, FindBoxMenuHasTheFarsiCaptionsAndOneBoxServesAGrid)
{
    auto* find = new TndNewFindEdit(window.get());
    find->setObjectName(QStringLiteral("find1"));
    ASSERT_TRUE(find->setGridFind(grid));
    QStringList captions;
    // Separators are actions too and are skipped, so the count covers the real entries.
    for (QAction* a : find->menu()->actions())
        if (!a->isSeparator()) captions << a->text();
    ASSERT_EQ(captions.size(), 9);
    EXPECT_EQ(captions.first(), QStringLiteral("فيلتر"));
    EXPECT_EQ(captions.last(), QStringLiteral("حذف همه فيلترها"));
    // The language can be changed after the menu is built, so the action is fetched again here.
    find->setShowMenu(TndNewFindEdit::smEnglish);
    EXPECT_EQ(find->menu()->actions().first()->text(),
              QStringLiteral("Filter (Partial Match Anywhere)"));

    auto* second = new TndNewFindEdit(window.get());
    second->setObjectName(QStringLiteral("find2"));
    auto seen = answerNextDialog(QStringLiteral("تاييد"));
    // The warning opens inside this call, which is why the answer is armed first. A grid accepts
    // one find box; the refused one stays unconnected.
    EXPECT_FALSE(second->setGridFind(grid));
    EXPECT_EQ(seen->title, QStringLiteral("هشدار"));
    EXPECT_TRUE(
        seen->texts.contains(QStringLiteral("كامپوننت ديگري به اين كامپوننت متصل شده است")));
    EXPECT_EQ(second->gridFind(), nullptr);
}

TEST_P(SearchEditsTest, WheelMovesOneRecordPerNotch)
{
    TndKeyGrid hook;
    hook.setGridName(grid);
    ds->first();
    const QPoint at = grid->viewport()->rect().center();
    // Qt reports one wheel notch as 120, negative when turned towards the user, so -120 is one
    // record down.
    QWheelEvent down(at, grid->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid->viewport(), &down);
    // Record numbers start at 0: from 0 one notch leads to 1, two notches in a single event to 3,
    // and one notch back to 2.
    EXPECT_EQ(ds->recNo(), 1);
    QWheelEvent twoDown(at, grid->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -240),
                        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // sendEvent delivers at once, so the position can be checked on the next line without waiting.
    QApplication::sendEvent(grid->viewport(), &twoDown);
    EXPECT_EQ(ds->recNo(), 3);
    QWheelEvent up(at, grid->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid->viewport(), &up);
    EXPECT_EQ(ds->recNo(), 2);
}

// Entries are kept in upper case as FIELD;VALUE. Setting NAME and then name leaves one entry, with
// HASAN, and removing Name must not touch FNAME, which ends in the same letters.
TEST(FindConditions, OneEntryPerFieldComparedExactly)
{
    FindConditions c;
    c.set(QStringLiteral("fname"), QStringLiteral("ali"));
    c.set(QStringLiteral("NAME"), QStringLiteral("reza"));
    c.set(QStringLiteral("name"), QStringLiteral("hasan"));
    EXPECT_EQ(c.entries(),
              (QStringList{QStringLiteral("FNAME;ALI"), QStringLiteral("NAME;HASAN")}));
    c.remove(QStringLiteral("Name"));
    EXPECT_EQ(c.entries(), QStringList{QStringLiteral("FNAME;ALI")});
}

// The find box over a plain table view of grouped rows (a result with no data set).
TEST(FindEditOverRowsTest, LocatesFiltersAndResetsOverTheTopLevelRows)
{
    // Records the title colours the find box sets, so the test can read them back without painting
    // anything.
    class ColouredRows : public GroupedRowsModel
    {
    public:
        bool setHeaderData(int section, Qt::Orientation, const QVariant& value, int role) override
        {
            if (role != Qt::ForegroundRole) return false;
            // An invalid value is stored as well. That is how a removed colour appears, and the
            // isValid checks below depend on it.
            colours[section] = value;
            return true;
        }
        QHash<int, QVariant> colours;
    };
    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    auto* view = new QTableView(&window);
    ColouredRows rows;
    db::Rows data;
    data.columns = {QStringLiteral("c1"), QStringLiteral("c2")};
    for (const auto& r : kRows)
        data.values << QVariantList{QString::fromUtf16(r[0]), QString::fromUtf16(r[1])};
    rows.setColumns({{QStringLiteral("c1"), QStringLiteral("كد")},
                     {QStringLiteral("c2"), QStringLiteral("شهر")}});
    rows.setRows(data);
    view->setModel(&rows);
    window.resize(500, 300);
    window.show();
    auto* find = new TndNewFindEdit(&window);
    // This overload takes the view and its row model in place of a DataGrid, so gridFind() stays
    // null and view() tells what the box is connected to.
    ASSERT_TRUE(find->setGridFind(view, &rows));
    EXPECT_EQ(find->view(), view);
    EXPECT_EQ(find->gridFind(), nullptr);
    EXPECT_FALSE(find->findChild<QAction*>(QStringLiteral("item5"))->isVisible()); // no sorting
    // Filtering removes rows from the model itself, so walking its row count gives exactly the
    // rows shown.
    const auto codes = [&] {
        QStringList out;
        for (int r = 0; r < rows.rowCount(); ++r)
            out << rows.index(r, 0).data().toString();
        return out;
    };

    // Locate, from the row after the current one; either kaf finds either kaf.
    find->setFindMode(TndNewFindEdit::ftLocate);
    // Starting on row 0, which matches, the search has to pass over it: the hits are rows 1, 4 and
    // 6, the same rows as in the data set test.
    view->setCurrentIndex(rows.index(0, 0));
    find->openOnColumn(1);
    ASSERT_TRUE(find->isVisible());
    find->setText(QStringLiteral("كرمان"));
    QTest::keyClick(find, Qt::Key_Return);
    EXPECT_FALSE(find->isVisible());
    EXPECT_EQ(view->currentIndex().row(), 1);
    QTest::keyClick(view, Qt::Key_F3);
    EXPECT_EQ(view->currentIndex().row(), 4);
    QTest::keyClick(view, Qt::Key_F3);
    EXPECT_EQ(view->currentIndex().row(), 6);
    auto seen = answerNextDialog(QStringLiteral("تاييد"));
    QTest::keyClick(view, Qt::Key_F3);
    ASSERT_TRUE(seen->shown);
    EXPECT_TRUE(seen->texts.contains(QStringLiteral("ركورد متناظر پيدا نشد")));
    EXPECT_EQ(view->currentIndex().row(), 6);

    // Filters: one condition per column, both kept; case ignored; the title is coloured; no
    // match leaves no row.
    struct Case {
        TndNewFindEdit::TFindType mode;
        int column;
        const char* text;
        QStringList shown;
    };
    // The cases run in order and build on one another. The first sets the city, the second adds
    // the code, and the third and fourth replace the code while the city stays. In the third the
    // exact mode leaves A1 and A7 for the city, and "a7" keeps the latter.
    const Case cases[] = {
        {TndNewFindEdit::ftFilter, 1, "كرمان", {"A1", "B2", "A5", "A7"}},
        {TndNewFindEdit::ftFilter, 0, "a", {"A1", "A5", "A7"}},
        // The box's mode holds for every condition: the city is now matched whole.
        {TndNewFindEdit::ftExactFilter, 0, "a7", {"A7"}},
        {TndNewFindEdit::ftExactFilter, 0, "nothing", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        find->setFindMode(c.mode);
        find->openOnColumn(c.column);
        find->setText(QString::fromUtf8(c.text));
        QTest::keyClick(find, Qt::Key_Return);
        EXPECT_EQ(codes(), c.shown);
        // The title is coloured even when the condition leaves no rows, so the user can see why
        // the view is empty.
        EXPECT_EQ(rows.colours.value(c.column), QVariant(QColor(Qt::red)));
    }
    // Four searches but two conditions, because the last three were made on the same column.
    EXPECT_EQ(find->conditions().count(), 2);
    find->cancelFilter(); // the code column's condition
    // Two rows and not the four of the first case: the box is still in exact mode, which applies
    // to the remaining city condition.
    EXPECT_EQ(codes(), (QStringList{"A1", "A7"}));
    EXPECT_FALSE(rows.colours.value(0).isValid());
    find->resetAllFilters();
    EXPECT_EQ(rows.rowCount(), 7);
    EXPECT_TRUE(find->conditions().isEmpty());
    EXPECT_FALSE(rows.colours.value(1).isValid());

    // A second find box on the same view is refused with the warning.
    auto* second = new TndNewFindEdit(&window);
    second->setObjectName(QStringLiteral("second"));
    // Armed first, as the refusal shows its warning before setGridFind returns.
    auto warned = answerNextDialog(QStringLiteral("تاييد"));
    EXPECT_FALSE(second->setGridFind(view, &rows));
    EXPECT_TRUE(warned->shown);
}
