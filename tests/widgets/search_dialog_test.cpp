/*
 * Opens the search dialog over a data set, works it from inside as a user would, and checks the
 * selection it leaves behind. The Show calls return after the dialog has closed, so a test first
 * arms answerNextDialog with a callback, then calls Show, then reads the Selected members. Each
 * callback ends by picking a row or rejecting, which is what lets Show return. The dialog works on
 * the caller's own data set, so typing in a box changes the record count the test sees, and
 * closing must undo that. Boxes and grid columns are tied together by column number.
 */
#include "core/data_set.h"
#include "core/data_set_model.h"
#include "db/connection.h"
#include "gui_helpers.h"
#include "support/db_fixture.h"
#include "widgets/data_grid.h"
#include "widgets/search_dialog.h"
#include "widgets/search_edit.h"

#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

using namespace rztest;

// Supplies an open set of the two demo regions, codes 1301 and 1302. A test may change its field
// settings freely, because the set is built anew for each one.
class SearchDialogTest : public DemoDbTest
{
protected:
    void SetUp() override
    {
        DemoDbTest::SetUp();
        // Without this check the query below would run even when the base fixture had no database
        // to offer.
        if (IsSkipped() || HasFatalFailure()) return;
        // Ordering by code makes the first and last rows known. The trailing number matters to the
        // dialog: the set in the tag-zero test leaves it out and is treated differently.
        regions = std::make_unique<DataSet>(
            a(), QStringLiteral("SELECT * FROM b_regions ORDER BY code"), QVariantList{}, 2);
        regions->setObjectName(QStringLiteral("DsRegions"));
        regions->open();
    }
    std::unique_ptr<DataSet> regions;
};
RZ_INSTANTIATE_DB_TEST(SearchDialogTest);

namespace
{

// The cast gives null when some other widget opened instead of the search dialog. The first test
// asserts on that; the others use the result directly.
TFarsiSearchDLG* dialogOf(QWidget* w)
{
    return qobject_cast<TFarsiSearchDLG*>(w);
}

// A search box carries its grid column number in its object name, so the field is first turned
// into a column: column 1 gives "txtFind1". The result is null if the field has no box.
TndSearchEdit* box(TFarsiSearchDLG* dlg, const QString& field)
{
    const int column = dlg->grid()->columnOfField(field);
    return dlg->findChild<TndSearchEdit*>(QStringLiteral("txtFind%1").arg(column));
}

// Reads the captions as the user sees them, for visible columns alone, so a comparison checks
// which columns are hidden, their order and their titles at once.
QStringList shownTitles(TFarsiSearchDLG* dlg)
{
    QStringList titles;
    for (int c : dlg->grid()->visibleColumns())
        titles << dlg->grid()->dataModel()->headerData(c, Qt::Horizontal).toString();
    return titles;
}

} // namespace

TEST_P(SearchDialogTest, EitherKafFindsTheSameRowAndThePickedRowComesBack)
{
    TFarsiSearchDLG dlg;
    // Armed before the Show call below, which does not return while the dialog is open. The lambda
    // runs inside that call, so what it captures is still alive.
    answerNextDialog(QString(), [this](QWidget* w) {
        TFarsiSearchDLG* d = dialogOf(w);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("جستجو"));
        // The field list in the Show call limits the grid to these two columns; ShowForSource on
        // the same set shows the region type too.
        EXPECT_EQ(shownTitles(d),
                  (QStringList{QStringLiteral("كد منطقه"), QStringLiteral("نام منطقه")}));
        EXPECT_EQ(d->searchBoxes().size(), 2);
        TndSearchEdit* name = box(d, QStringLiteral("name"));
        ASSERT_NE(name, nullptr);
        // The stored name is spelt with the Arabic letters, so this finds a row only if both
        // spellings are treated as equal.
        typeText(name, QStringLiteral("یک")); // Persian kaf and yeh
        EXPECT_EQ(regions->recordCount(), 1);
        EXPECT_EQ(regions->value(QStringLiteral("code")).toInt(), 1301);
        name->clear();
        EXPECT_EQ(regions->recordCount(), 2);
        typeText(name, QStringLiteral("يك")); // Arabic kaf and yeh, as stored
        EXPECT_EQ(regions->recordCount(), 1);
        // Return in a box picks the row the filter has left current and closes the dialog.
        QTest::keyClick(name, Qt::Key_Return);
    });
    dlg.ShowForFields(regions.get(), QStringLiteral("name"), QStringLiteral("code"),
                      QStringLiteral("('code','name')"));
    // The second argument of the Show call names the field for SelectedText and the third the
    // field for SelectedKey.
    EXPECT_EQ(dlg.SelectedKey, QStringLiteral("1301"));
    EXPECT_EQ(dlg.SelectedText, QStringLiteral("ناحيه يك"));
    // A single pick fills the list as well, so a caller can read SelectedKeys in either mode.
    EXPECT_EQ(dlg.SelectedKeys, QStringList{QStringLiteral("1301")});
    // The caller's data set is unfiltered again.
    EXPECT_FALSE(regions->filtered());
    EXPECT_EQ(regions->recordCount(), 2);
}

TEST_P(SearchDialogTest, TwoBoxesKeepOnlyRowsMatchingBothAndCancelPicksNothing)
{
    TFarsiSearchDLG dlg;
    answerNextDialog(QString(), [this](QWidget* w) {
        TFarsiSearchDLG* d = dialogOf(w);
        // Both region names contain this word, so the first box alone removes nothing and the drop
        // to one row below comes from the second.
        typeText(box(d, QStringLiteral("name")), QStringLiteral("ناحيه"));
        EXPECT_EQ(regions->recordCount(), 2);
        // "02" stands at the end of 1302 and nowhere in 1301, so the match is made inside the code
        // and not just at its start.
        QTest::keyClicks(box(d, QStringLiteral("code")), QStringLiteral("02"));
        EXPECT_EQ(regions->recordCount(), 1);
        EXPECT_EQ(regions->value(QStringLiteral("code")).toInt(), 1302);
        QTest::keyClick(box(d, QStringLiteral("code")), Qt::Key_Escape);
    });
    dlg.ShowForSource(regions.get(), QStringLiteral("name"), QStringLiteral("code"));
    EXPECT_TRUE(dlg.SelectedKey.isEmpty());
    // Cancelling has to lift the filters too; otherwise the caller would be left with the one row
    // that matched.
    EXPECT_EQ(regions->recordCount(), 2);
}

TEST_P(SearchDialogTest, ShowForSourceHidesAuditColumnsAndCapsWidths)
{
    // Wider than the dialog allows, so that the limit of 170 checked below takes effect.
    regions->field(regions->fieldIndex(QStringLiteral("name"))).displayWidth = 300;
    TFarsiSearchDLG dlg;
    answerNextDialog(QString(), [](QWidget* w) {
        TFarsiSearchDLG* d = dialogOf(w);
        // The query selects every column of the table, yet three titles are left; the others are
        // hidden by the dialog.
        EXPECT_EQ(shownTitles(d),
                  (QStringList{QStringLiteral("كد منطقه"), QStringLiteral("نام منطقه"),
                               QStringLiteral("نوع منطقه")}));
        EXPECT_EQ(d->grid()->columnWidth(d->grid()->columnOfField(QStringLiteral("name"))), 170);
        // Boxes stand under their columns.
        const int c = d->grid()->columnOfField(QStringLiteral("name"));
        QHeaderView* h = d->grid()->horizontalHeader();
        // Computed anew at each call, because the column may still move while the layout settles.
        // Header and box have different parents, so both positions are mapped to the dialog before
        // they are compared.
        auto columnX = [&] {
            return h->viewport()->mapTo(d, QPoint(h->sectionViewportPosition(c), 0)).x();
        };
        // Retries while events are processed, since the boxes may be placed after the dialog is
        // first shown.
        QTRY_COMPARE(box(d, QStringLiteral("name"))->mapTo(d, QPoint(0, 0)).x(), columnX());
        // In a right-to-left grid the first column is the rightmost one.
        EXPECT_GT(columnX(),
                  h->viewport()
                      ->mapTo(d, QPoint(h->sectionViewportPosition(d->grid()->columnOfField(
                                            QStringLiteral("region_type_id"))),
                                        0))
                      .x());
        EXPECT_EQ(box(d, QStringLiteral("name"))->width(), 170);
        d->reject();
    });
    dlg.ShowForSource(regions.get(), QStringLiteral("name"), QStringLiteral("code"));
}

TEST_P(SearchDialogTest, ShowWithColumnsUsesTheCallersCaptions)
{
    regions->field(regions->fieldIndex(QStringLiteral("name"))).displayWidth = 300;
    TFarsiSearchDLG dlg;
    answerNextDialog(QString(), [](QWidget* w) {
        TFarsiSearchDLG* d = dialogOf(w);
        EXPECT_EQ(shownTitles(d), (QStringList{QStringLiteral("كد"), QStringLiteral("نام")}));
        // The same display width of 300 that ends at 170 in ShowForSource ends at 85 here.
        EXPECT_EQ(d->grid()->columnWidth(d->grid()->columnOfField(QStringLiteral("name"))), 85);
        d->grid()->setFocus();
        // Moves to 1302, so the key checked at the end cannot come from the row that was current
        // at the start.
        d->grid()->dataSet()->last();
        QTest::keyClick(d->grid(), Qt::Key_Return);
    });
    // Captions are paired with fields by position, and the field name is matched whatever its case
    // ("NAME" for name).
    dlg.ShowWithColumns(regions.get(), QStringLiteral("name"), QStringLiteral("code"),
                        {QStringLiteral("code"), QStringLiteral("NAME")},
                        {QStringLiteral("كد"), QStringLiteral("نام")});
    EXPECT_EQ(dlg.SelectedKey, QStringLiteral("1302"));
}

// Three dialogs run in turn over one data set. Ids follow the row order from 1, so row index 5 is
// id 6. Each block makes a new dialog, and the ticks of the first do not reach the second.
TEST_P(SearchDialogTest, PickListOfSeveralRowsGivesTheTickedRowsInOrder)
{
    DataSet years(a(), QStringLiteral("SELECT * FROM al_education_years ORDER BY id"), {}, 36);
    years.open();
    const QStringList names{QStringLiteral("id"), QStringLiteral("name")};
    const QStringList captions{QStringLiteral("كد"), QStringLiteral("سال")};
    {
        TFarsiSearchDLG dlg;
        answerNextDialog(QString(), [](QWidget* w) {
            TFarsiSearchDLG* d = dialogOf(w);
            // When several rows may be picked, the multiple-choice button replaces the ordinary
            // one.
            EXPECT_FALSE(d->findChild<QPushButton*>(QStringLiteral("btnOk"))->isVisible());
            // Ticked out of order on purpose: the keys below come back in row order, 2, 4, 6, not
            // in the order of ticking.
            for (int row : {5, 1, 3})
                d->grid()->dataModel()->setChecked(row, true);
            d->findChild<QPushButton*>(QStringLiteral("btnOkMulti"))->click();
        });
        dlg.ShowPickList(&years, QStringLiteral("name"), QStringLiteral("id"), names, captions,
                         nullptr, 2, QString());
        // With several rows ticked this is not one of the picked keys; it equals the number of
        // ticks. The keys themselves must be read from SelectedKeys.
        EXPECT_EQ(dlg.SelectedKey, QStringLiteral("3"));
        EXPECT_EQ(dlg.SelectedKeys,
                  (QStringList{QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("6")}));
        EXPECT_EQ(dlg.SelectedTexts.size(), 3);
        EXPECT_EQ(dlg.SelectedTexts.first(), QStringLiteral("1401-1402"));
    }
    {
        TFarsiSearchDLG dlg;
        answerNextDialog(QString(), [](QWidget* w) {
            dialogOf(w)->findChild<QPushButton*>(QStringLiteral("btnOkMulti"))->click();
        });
        dlg.ShowPickList(&years, QStringLiteral("name"), QStringLiteral("id"), names, captions,
                         nullptr, 2, QString());
        // Nothing ticked: "انتخاب" takes the highlighted row.
        EXPECT_EQ(dlg.SelectedKey, QStringLiteral("1"));
        EXPECT_EQ(dlg.SelectedKeys.size(), 1);
        EXPECT_EQ(dlg.SelectedTexts.size(), 1);
    }
    {
        // Enter with nothing ticked picks the current row, as in mode 1.
        TFarsiSearchDLG dlg;
        answerNextDialog(QString(), [](QWidget* w) {
            TFarsiSearchDLG* d = dialogOf(w);
            QTest::keyClick(d->grid(), Qt::Key_Return);
        });
        // Row indexes start at 0, so this is the row with id 3. The "3" expected below is that
        // key, not a count as in the first block.
        years.moveTo(2);
        dlg.ShowPickList(&years, QStringLiteral("name"), QStringLiteral("id"), names, captions,
                         nullptr, 2, QStringLiteral("0"));
        EXPECT_EQ(dlg.SelectedKey, QStringLiteral("3")); // the preset "0" left the row where it was
    }
}

TEST_P(SearchDialogTest, PresetTableTitleMovesTheCursor)
{
    DataSet tables(a(), QStringLiteral("SELECT * FROM al_tables ORDER BY id"), {}, 901);
    tables.open();
    TFarsiSearchDLG dlg;
    // Picks whatever row is current, so the result depends entirely on where the preset title put
    // the cursor.
    answerNextDialog(QString(), [](QWidget* w) { dialogOf(w)->pickOne(); });
    // The preset is looked up in the text field, table_title. The key and the id still come from
    // the picked row although neither column is among those shown.
    dlg.ShowPickList(&tables, QStringLiteral("table_title"), QStringLiteral("table_name"),
                     {QStringLiteral("table_title")}, {QStringLiteral("عنوان")}, nullptr, 1,
                     QStringLiteral("استانها"));
    EXPECT_EQ(dlg.SelectedKey, QStringLiteral("p_states"));
    EXPECT_EQ(dlg.SelectedId, QStringLiteral("73"));
}

TEST_P(SearchDialogTest, TagZeroShowsTheNamedFieldsWithoutADeveloperBox)
{
    // Built without the trailing number that the other sets here pass, which is the case under
    // test.
    DataSet plain(a(), QStringLiteral("SELECT * FROM b_regions ORDER BY code"));
    plain.setObjectName(QStringLiteral("DsPlain"));
    plain.open();
    TFarsiSearchDLG dlg;
    // No answer is armed, so this call has to return by itself, with nothing picked.
    dlg.ShowForSource(&plain, QStringLiteral("name"), QStringLiteral("code"));
    EXPECT_TRUE(dlg.SelectedKey.isEmpty());
    for (const QString& fields : {QStringLiteral("('code','name')"), QString()}) {
        SCOPED_TRACE(fields.toStdString());
        TFarsiSearchDLG list;
        QStringList titles;
        // The returned record keeps the texts the dialog showed, for the loop below to search
        // after it has closed.
        auto seen = answerNextDialog(QString(), [&titles](QWidget* w) {
            titles = shownTitles(dialogOf(w));
            dialogOf(w)->pickOne();
        });
        list.ShowForFields(&plain, QStringLiteral("name"), QStringLiteral("code"), fields);
        // Without this the search through the texts would pass on an empty list when no dialog had
        // opened at all.
        ASSERT_TRUE(seen->shown);
        EXPECT_GE(titles.size(), 2);
        for (const QString& t : seen->texts)
            EXPECT_FALSE(t.contains(QStringLiteral("tag is 0"))) << t.toStdString();
        // The set is ordered by code and the cursor was not moved, so the picked key is the
        // smallest code.
        EXPECT_EQ(list.SelectedKey,
                  a().scalar(QStringLiteral("SELECT MIN(code) FROM b_regions")).toString());
    }
}

// The field list looks like a piece of SQL, but the dialog takes just the quoted names from it.
// One column is shown for 'name', the rest of the text has no effect, and the table still has its
// two rows.
TEST_P(SearchDialogTest, FieldListTextNeverReachesSql)
{
    TFarsiSearchDLG dlg;
    answerNextDialog(QString(), [](QWidget* w) {
        EXPECT_EQ(shownTitles(dialogOf(w)), QStringList{QStringLiteral("نام منطقه")});
        dialogOf(w)->reject();
    });
    dlg.ShowForFields(regions.get(), QStringLiteral("name"), QStringLiteral("code"),
                      QStringLiteral("('name') or 1=1; drop table b_regions --"));
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_regions")).toInt(), 2);
}

TEST_P(SearchDialogTest, KeysMoveTheFocusBetweenGridAndBoxes)
{
    TFarsiSearchDLG dlg;
    answerNextDialog(QString(), [](QWidget* w) {
        TFarsiSearchDLG* d = dialogOf(w);
        // Keyboard focus needs an active window, and activation arrives through events, hence the
        // retry on the next line.
        d->activateWindow();
        QTRY_VERIFY(d->grid()->hasFocus());
        QTest::keyClick(d->grid(), Qt::Key_F5);
        EXPECT_TRUE(d->searchBoxes().first()->hasFocus());
        // Up in a box returns to the grid. The current row has not changed, so it is still the
        // first row for the next key.
        QTest::keyClick(d->searchBoxes().first(), Qt::Key_Up);
        EXPECT_TRUE(d->grid()->hasFocus());
        // Up on the first row goes to the box of the first column.
        QTest::keyClick(d->grid(), Qt::Key_Up);
        EXPECT_TRUE(box(d, QStringLiteral("code"))->hasFocus());
        // F5 works as a switch: from the grid it goes to a box, from a box back to the grid.
        QTest::keyClick(box(d, QStringLiteral("code")), Qt::Key_F5);
        EXPECT_TRUE(d->grid()->hasFocus());
        d->reject();
    });
    dlg.ShowForSource(regions.get(), QStringLiteral("name"), QStringLiteral("code"));
    EXPECT_TRUE(dlg.SelectedKey.isEmpty());
}

TEST_P(SearchDialogTest, AWideTableOpensOnItsFirstColumnsWithEachBoxUnderItsColumn)
{
    DataSet orgs(a(), QStringLiteral("SELECT * FROM b_orgs ORDER BY id"), QVariantList{}, 39);
    orgs.open();
    TFarsiSearchDLG dlg;
    answerNextDialog(QString(), [](QWidget* w) {
        TFarsiSearchDLG* d = dialogOf(w);
        DataGrid* grid = d->grid();
        QScrollBar* bar = grid->horizontalScrollBar();
        // If the table fitted into the dialog there would be nothing to scroll and the checks
        // below would prove nothing.
        ASSERT_GT(bar->maximum(), 0) << "wider than the dialog";
        // Where a column's cells are on the screen, and where its box is.
        const auto cells = [&](const QString& field) {
            // Row 0 stands for the whole column. The rectangle is relative to the viewport, so it
            // is mapped to the screen, where it can be compared with the box, a child of another
            // widget.
            const QRect r = grid->visualRect(grid->model()->index(0, grid->columnOfField(field)));
            return QRect(grid->viewport()->mapToGlobal(r.topLeft()), r.size());
        };
        const auto boxAt = [&](const QString& field) {
            TndSearchEdit* b = box(d, field);
            return QRect(b->mapToGlobal(QPoint(0, 0)), b->size());
        };
        const QRect shown(grid->viewport()->mapToGlobal(QPoint(0, 0)), grid->viewport()->size());
        // The left edge is retried because boxes follow the columns through events; the width may
        // differ by one pixel.
        const auto expectUnder = [&](const QString& field) {
            QTRY_COMPARE(boxAt(field).left(), cells(field).left());
            EXPECT_NEAR(boxAt(field).width(), cells(field).width(), 1)
                << field.toStdString(); // grid line
        };
        // The unit's code and name, the first columns, are in view at the right.
        EXPECT_TRUE(shown.contains(cells(QStringLiteral("id")))) << "the first column is shown";
        EXPECT_TRUE(shown.contains(cells(QStringLiteral("name"))));
        // Right to left, the first column has the larger x, so id must lie to the right of name.
        EXPECT_GT(cells(QStringLiteral("id")).left(), cells(QStringLiteral("name")).left());
        EXPECT_GT(cells(QStringLiteral("id")).right(), shown.center().x());
        expectUnder(QStringLiteral("id"));
        expectUnder(QStringLiteral("name"));
        // Scrolled to the other end, the boxes go along.
        bar->setValue(bar->maximum());
        expectUnder(QStringLiteral("name"));
        EXPECT_FALSE(shown.intersects(cells(QStringLiteral("id"))));
        d->reject();
    });
    dlg.ShowForSource(&orgs, QStringLiteral("name"), QStringLiteral("id"));
}
