/*
 * Checks DataGrid from the user's side: cells are typed into, keys and menus are used and modal
 * dialogs are answered, after which the DataSet state and the database are compared. The fixture
 * shows a grid over five rows on consecutive days; tests that need other columns build a grid of
 * their own. An edit goes from the cell editor into the DataSet, where it stays in Edit until a
 * post or a move to another row writes it. An answer has to be armed before the action that opens
 * its dialog, because the dialog takes over the event loop inside that action.
 */
#include "core/abort.h"
#include "core/data_set_filter.h"
#include "core/data_set_model.h"
#include "db/connection.h"
#include "db/values.h"
#include "gui_helpers.h"
#include "support/db_fixture.h"
#include "support/grid_ink.h"
#include "support/shown_text.h"
#include "widgets/banded_header.h"
#include "widgets/data_grid.h"
#include "widgets/data_grid_delegate.h"
#include "widgets/data_navigator.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextDocument>
#include <QTextOption>
#include <QToolButton>

using namespace rztest;

class DataGridTest : public DemoDbTest
{
protected:
    void SetUp() override
    {
        DemoDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // Row i holds type Ti and 20 March 2024 plus i days, so row 2 reads 22 March. Tests depend
        // on these values and on there being exactly five rows.
        for (int i = 0; i < 5; ++i)
            a().exec(QStringLiteral("INSERT INTO al_logs (type, logdate) VALUES (?, ?)"),
                     {QStringLiteral("T%1").arg(i), QDate(2024, 3, 20).addDays(i)});
        ds = std::make_unique<DataSet>(a());
        ds->setTable(QStringLiteral("al_logs"), 916);
        ds->open();
        grid = std::make_unique<DataGrid>();
        grid->setDataSet(ds.get());
        grid->resize(700, 300);
        grid->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
        // QApplication::focusWidget, which openEditor uses to find the editor, reports a widget
        // only while one of the application's windows is active.
        grid->activateWindow();
        dateColumn = grid->columnOfField(QStringLiteral("logdate"));
    }
    void TearDown() override
    {
        // Taken down against the order of construction: the grid before the data set it shows, and
        // the data set before the connection behind it.
        grid.reset();
        ds.reset();
        DemoDbTest::TearDown();
    }

    QLineEdit* openEditor()
    {
        // Opens the date cell of the current record with F2, as a user would, and returns whatever
        // line edit then has the focus. The result is null when no editor opened, so callers check
        // it before typing.
        grid->setCurrentIndex(grid->dataModel()->index(ds->recNo(), dateColumn));
        grid->setFocus();
        QTest::keyClick(grid.get(), Qt::Key_F2);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        return editor;
    }

    QDate storedDate(const QVariant& id)
    {
        // Reads the database and not the DataSet, which shows whether an edit was really posted. A
        // null date comes back as an invalid QDate.
        return db::toDate(
            a().scalar(QStringLiteral("SELECT logdate FROM al_logs WHERE id = ?"), {id}));
    }

    std::unique_ptr<DataSet> ds;
    std::unique_ptr<DataGrid> grid;
    int dateColumn = -1;
};
RZ_INSTANTIATE_DB_TEST(DataGridTest);

TEST_P(DataGridTest, DateTypedInJalaliLandsAsTheRightDay)
{
    EXPECT_EQ(grid->dataModel()->index(0, dateColumn).data().toString(),
              QStringLiteral("1403/01/01"));
    QLineEdit* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("1403/01/01"));
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("1403/01/15"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the view commits an editor after the key
    EXPECT_EQ(ds->state(), DataSetState::Edit);
    // Taken now because the Down key makes the next record current, and its id would be a
    // different one.
    const QVariant id = ds->value(QStringLiteral("id"));
    // Moving to the next row posts the edited one.
    QTest::keyClick(grid.get(), Qt::Key_Down);
    EXPECT_EQ(ds->state(), DataSetState::Browse);
    EXPECT_EQ(ds->recNo(), 1);
    // 1403/01/01 is 20 March 2024, so 1403/01/15 is fourteen days later, 3 April.
    EXPECT_EQ(storedDate(id), QDate(2024, 4, 3));
}

TEST_P(DataGridTest, ATwoDigitYearTypedIntoACellIsTheNearestYear)
{
    QLineEdit* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("03/01/15"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    const QVariant id = ds->value(QStringLiteral("id"));
    QTest::keyClick(grid.get(), Qt::Key_Down);
    EXPECT_EQ(storedDate(id), QDate(2024, 4, 3)); // 1403/01/15, not 1303
}

TEST_P(DataGridTest, AMistypedDateKeepsTheCellInEditWithAPersianMessage)
{
    QLineEdit* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    // The text has the right shape but names month 13, so it is refused as a date and not as an
    // incomplete entry.
    QTest::keyClicks(editor, QStringLiteral("1403/13/01"));
    auto seen = answerNextDialog(QStringLiteral("تاييد"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    ASSERT_TRUE(seen->shown);
    EXPECT_TRUE(seen->texts.contains(QStringLiteral("تاريخ وارد شده صحيح نمي باشد")));
    // The same editor stays open after the message, which is why the pointer taken at the start
    // can still be used below.
    EXPECT_TRUE(grid->isEditingCell());
    EXPECT_EQ(editor->text(), QStringLiteral("1403/13/01"));
    EXPECT_EQ(ds->state(), DataSetState::Browse); // nothing was stored
    EXPECT_EQ(storedDate(ds->value(QStringLiteral("id"))), QDate(2024, 3, 20));

    // Fixing the text lets the cell go.
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("1403/02/01"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_FALSE(grid->isEditingCell());
    // The first month has 31 days, so 1403/02/01 is 20 March plus 31 days, 20 April.
    EXPECT_EQ(ds->value(QStringLiteral("logdate")).toDateTime().date(), QDate(2024, 4, 20));
}

TEST_P(DataGridTest, LeavingAMistypedDateBringsTheEditorBack)
{
    QLineEdit* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    // The second Jalali month ends at day 31, so day 40 is refused.
    QTest::keyClicks(editor, QStringLiteral("1403/02/40"));
    auto seen = answerNextDialog(QStringLiteral("تاييد"));
    // A click on another row takes the focus away from the editor.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->dataModel()->index(3, 1)).center());
    // The message and the reopening of the cell can come after the click has returned, so both are
    // polled for instead of checked once.
    QTRY_VERIFY(seen->shown);
    QTRY_VERIFY(grid->isEditingCell());
    EXPECT_TRUE(seen->texts.contains(QStringLiteral("تاريخ وارد شده صحيح نمي باشد")));
    // The click was on row 3, but the move is refused and both the record and the highlight stay
    // on row 0.
    EXPECT_EQ(ds->recNo(), 0);
    EXPECT_EQ(grid->currentIndex().row(), 0);
    QTRY_VERIFY(qobject_cast<QLineEdit*>(QApplication::focusWidget()));
    // The editor is looked up again through the focus, since the one opened at the start may have
    // been replaced when the cell was reopened. The mistyped text must have survived that.
    auto* back = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    EXPECT_EQ(back->text(), QStringLiteral("1403/02/40"));
    EXPECT_EQ(ds->value(QStringLiteral("logdate")).toDateTime().date(), QDate(2024, 3, 20));
}

TEST_P(DataGridTest, EmptyingADateCellClearsTheField)
{
    QLineEdit* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    // An empty text is accepted without a message and stored as null, unlike a mistyped date.
    editor->clear();
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    ds->post();
    EXPECT_FALSE(storedDate(ds->value(QStringLiteral("id"))).isValid());
}

TEST_P(DataGridTest, CalendarButtonPicksADayAndClosingItChangesNothing)
{
    // The button belongs to the current cell, so a date cell must be made current before the
    // button is looked for.
    grid->setCurrentIndex(grid->dataModel()->index(2, dateColumn));
    auto* button = grid->findChild<QToolButton*>(QStringLiteral("dateButton"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());

    auto closed = answerNextDialog(QString(), [](QWidget* dlg) { dlg->close(); });
    button->click();
    EXPECT_TRUE(closed->shown);
    EXPECT_EQ(ds->state(), DataSetState::Browse);
    // Closing the calendar leaves both the state and the day of row 2 as they were.
    EXPECT_EQ(ds->value(QStringLiteral("logdate")).toDateTime().date(), QDate(2024, 3, 22));

    auto picked = answerNextDialog(QStringLiteral("انتخاب"));
    button->click();
    EXPECT_TRUE(picked->shown);
    EXPECT_EQ(ds->state(), DataSetState::Edit);
    // Nothing is picked in the calendar before its button is pressed, and the result is today, not
    // the 22 March that the cell held.
    EXPECT_EQ(ds->value(QStringLiteral("logdate")).toDateTime().date(), QDate::currentDate());

    // Not on other columns.
    grid->setCurrentIndex(grid->dataModel()->index(2, grid->columnOfField(QStringLiteral("type"))));
    EXPECT_FALSE(button->isVisible());
}

TEST_P(DataGridTest, DeletingAsksInPersianAndOnlyYesDeletes)
{
    // Row 1 is the one with type T1, which the count after the second answer looks for.
    grid->setCurrentIndex(grid->dataModel()->index(1, 1));
    auto no = answerNextDialog(QStringLiteral("خير"));
    QTest::keyClick(grid.get(), Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_TRUE(no->shown);
    EXPECT_TRUE(no->texts.contains(QStringLiteral("رکورد حذف شود؟")));
    // The question alone must not delete anything: after "no" the five rows are still in the
    // table.
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM al_logs")).toInt(), 5);

    auto yes = answerNextDialog(QStringLiteral("بلي"));
    QTest::keyClick(grid.get(), Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM al_logs")).toInt(), 4);
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM al_logs WHERE type = 'T1'")).toInt(),
              0);

    grid->setMultiSelect(true);
    // T1 is gone by now, so the rows are T0, T2, T3 and T4. Ticking 0, 2 and 3 selects T0, T3 and
    // T4 and leaves one row, T2.
    for (int row : {0, 2, 3})
        grid->dataModel()->setChecked(row, true);
    // With several rows ticked the question has a different text from the one for a single record.
    auto several = answerNextDialog(QStringLiteral("بلي"));
    QTest::keyClick(grid.get(), Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_TRUE(
        several->texts.contains(QStringLiteral("آيا مطمئن هستيد که رکوردهاي انتخاب شده حذف شوند")));
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM al_logs")).toInt(), 1);
}

TEST_P(DataGridTest, DeletingOneTickedRowDeletesThatRowNotTheCurrentOne)
{
    grid->setMultiSelect(true);
    grid->setCurrentIndex(grid->dataModel()->index(0, 1));
    grid->dataModel()->setChecked(3, true);
    // value(row, field) reads a given row without making it current. Both ids are taken before the
    // delete, since row numbers shift afterwards.
    const int id = ds->fieldIndex(QStringLiteral("id"));
    const QVariant current = ds->value(0, id);
    const QVariant ticked = ds->value(3, id);
    auto yes = answerNextDialog(QStringLiteral("بلي"));
    QTest::keyClick(grid.get(), Qt::Key_Delete, Qt::ControlModifier);
    // A single ticked row is asked about like a single record, so the wording alone does not tell
    // which row will go; the two counts below do.
    EXPECT_TRUE(yes->texts.contains(QStringLiteral("رکورد حذف شود؟")));
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM al_logs")).toInt(), 4);
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT COUNT(*) FROM al_logs WHERE id = ?"), {ticked}).toInt(),
        0);
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT COUNT(*) FROM al_logs WHERE id = ?"), {current}).toInt(),
        1);
}

TEST_P(DataGridTest, DeletingTickedRowsIsAllOrNothing)
{
    // The third ticked row cannot go: another table refers to it.
    const int idField = ds->fieldIndex(QStringLiteral("id"));
    const QVariant blocked = ds->value(2, idField);
    // The foreign key has no ON DELETE rule, so the database refuses to delete a log row that is
    // referred to.
    a().exec(QStringLiteral("CREATE TABLE t_log_refs (log_id INTEGER REFERENCES al_logs(id))"));
    a().exec(QStringLiteral("INSERT INTO t_log_refs (log_id) VALUES (?)"), {blocked});
    grid->setMultiSelect(true);
    // The blocked row 2 stands between others on purpose. Rows 0 and 1 can be deleted before the
    // failure, and they must come back with the rollback.
    for (int row : {0, 1, 2, 3})
        grid->dataModel()->setChecked(row, true);
    // One key press leads to two dialogs, the question and then the error. The answer to the
    // second is armed inside the handler of the first, before "yes" is clicked, because the test
    // itself gets no turn between them.
    auto yes = answerNextDialog(QString(), [](QWidget* dlg) {
        // After the confirmation the failure is shown, outside the transaction.
        answerNextDialog(QString(), [](QWidget* failure) { failure->close(); });
        for (QAbstractButton* b : dlg->findChildren<QAbstractButton*>())
            if (b->text() == QStringLiteral("بلي")) b->click();
    });
    QTest::keyClick(grid.get(), Qt::Key_Delete, Qt::ControlModifier);
    // The grid's data set must show the rolled-back rows again, not just the table.
    QTRY_COMPARE(ds->recordCount(), 5);
    EXPECT_TRUE(yes->shown);
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM al_logs")).toInt(), 5);
    // Without the blocking row the same delete goes through whole.
    a().exec(QStringLiteral("DELETE FROM t_log_refs"));
    // Ticked once more, so the test does not depend on whether the ticks survive a failed delete.
    for (int row : {0, 1, 2, 3})
        grid->dataModel()->setChecked(row, true);
    answerNextDialog(QStringLiteral("بلي"));
    QTest::keyClick(grid.get(), Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM al_logs")).toInt(), 1);
    EXPECT_EQ(ds->recordCount(), 1);
}

namespace
{

// Fills one condition into the filter dialog and presses "تاييد".
void filterOnType(QWidget* dlg, const QString& value)
{
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("فيلتر"));
    // Drops conditions left by an earlier filter. Without this, the second use of the dialog would
    // add T4 to the T2 condition already there.
    dlg->findChild<QPushButton*>(QStringLiteral("clear"))->click();
    auto* field = dlg->findChild<QComboBox*>(QStringLiteral("field"));
    field->setCurrentIndex(field->findText(QStringLiteral("نوع رويداد")));
    // The enum value serves as the index, so the entries of the box must stand in the order of
    // FilterOp.
    dlg->findChild<QComboBox*>(QStringLiteral("condition"))->setCurrentIndex(int(FilterOp::Equal));
    dlg->findChild<QLineEdit*>(QStringLiteral("value"))->setText(value);
    // The condition has to be added to the filter before the dialog is accepted; filling in the
    // boxes is not enough.
    dlg->findChild<QPushButton*>(QStringLiteral("add"))->click();
    dlg->findChild<QPushButton*>(QStringLiteral("ok"))->click();
}

} // namespace

TEST_P(DataGridTest, TheFilterDialogOpensFromTheGridsKeyAndMenu)
{
    auto byKey =
        answerNextDialog(QString(), [](QWidget* dlg) { filterOnType(dlg, QStringLiteral("T2")); });
    grid->setFocus();
    QTest::keyClick(grid.get(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(byKey->shown);
    EXPECT_EQ(ds->recordCount(), 1);
    EXPECT_EQ(ds->value(QStringLiteral("type")).toString(), QStringLiteral("T2"));

    // The context menu offers "فيلتر" too, with the grid's own actions.
    auto* own = new QAction(QStringLiteral("مشاهده سوابق تغييرات"), grid.get());
    grid->addAction(own);
    QStringList offered;
    auto byMenu =
        answerNextDialog(QString(), [](QWidget* dlg) { filterOnType(dlg, QStringLiteral("T4")); });
    // The menu may run its own event loop inside sendEvent, so it is operated from a timer that is
    // started beforehand. If no menu is open when the timer fires, the list stays empty and the
    // comparison below fails.
    QTimer::singleShot(50, [&offered] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        for (QAction* act : menu->actions())
            if (!act->isSeparator()) offered << act->text();
        // The entry is looked up by object name; if that finds nothing, the last entry is used.
        QAction* filter = menu->findChild<QAction*>(QStringLiteral("gridFilter"));
        if (!filter) filter = menu->actions().last();
        menu->setActiveAction(filter);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    const QPoint at = grid->visualRect(grid->dataModel()->index(0, 1)).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
    QApplication::sendEvent(grid->viewport(), &event);
    // The menu must close before its action opens the dialog, so the dialog may come later than
    // the end of sendEvent.
    QTRY_VERIFY(byMenu->shown);
    // The order counts as well: the grid's own actions come before the filter entry. Separators
    // were left out above.
    EXPECT_EQ(offered,
              (QStringList{QStringLiteral("مشاهده سوابق تغييرات"), QStringLiteral("فيلتر")}));
    // One row, T4, shows that the new condition replaced T2 and was not combined with it, since no
    // row has both types.
    QTRY_COMPARE(ds->recordCount(), 1);
    EXPECT_EQ(ds->value(QStringLiteral("type")).toString(), QStringLiteral("T4"));
}

TEST_P(DataGridTest, RecordNumberHintAndHiddenColumns)
{
    // Rows count from 0 but the hint counts from 1, so row 2 reads as record 3 of 5.
    EXPECT_EQ(grid->recordNumberHint(2), QStringLiteral("رک.3 از 5"));
    // The flag is set before the data set is opened, and its table_id of 909 is the number passed
    // to setTable below.
    a().exec(QStringLiteral(
        "UPDATE al_fields SET hidden = 1 WHERE table_id = 909 AND field_name = 'name'"));
    DataSet users(a());
    users.setTable(QStringLiteral("al_users"), 909);
    users.open();
    DataGrid g;
    g.setDataSet(&users);
    EXPECT_TRUE(g.isColumnHidden(g.columnOfField(QStringLiteral("name"))));
    // Filtering keeps the columns a form laid out.
    g.setColumnHidden(g.columnOfField(QStringLiteral("usercode")), true);
    // Starts from the header's minimum, so the width is not raised by the header, and adds an
    // uneven amount that a default width is unlikely to match.
    const int width = g.horizontalHeader()->minimumSectionSize() + 13;
    g.setColumnWidth(g.columnOfField(QStringLiteral("id")), width);
    // Turning the filter on must not make the grid lay out its columns afresh; the hidden column
    // and the width set above are checked against that.
    users.setFiltered(true);
    EXPECT_TRUE(g.isColumnHidden(g.columnOfField(QStringLiteral("usercode"))));
    EXPECT_EQ(g.columnWidth(g.columnOfField(QStringLiteral("id"))), width);
    EXPECT_EQ(
        g.dataModel()->headerData(g.columnOfField(QStringLiteral("usercode")), Qt::Horizontal),
        QStringLiteral("كد كاربري"));
}

TEST_P(DataGridTest, LongTextOpensThePopupEditorWhoseOkWritesTheField)
{
    DataSet tables(a());
    tables.setTable(QStringLiteral("al_tables"), 901);
    tables.open();
    DataGrid g;
    g.setDataSet(&tables);
    g.resize(700, 300);
    g.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&g));
    const int description = g.columnOfField(QStringLiteral("description"));
    g.setCurrentIndex(g.dataModel()->index(0, description));
    // F2 on a long text field opens a dialog instead of a line edit, so the checks on its contents
    // run inside this handler.
    auto seen = answerNextDialog(QString(), [](QWidget* dlg) {
        EXPECT_TRUE(dlg->findChild<QWidget*>(QStringLiteral("ok"))->isEnabled());
        auto* memo = dlg->findChild<QPlainTextEdit*>(QStringLiteral("memo"));
        // Persian text runs from the right
        EXPECT_EQ(memo->document()->defaultTextOption().textDirection(), Qt::RightToLeft);
        EXPECT_TRUE(memo->document()->defaultTextOption().alignment() & Qt::AlignRight);
        memo->setPlainText(QStringLiteral("سطر يك\nسطر دو"));
        dlg->findChild<QAbstractButton*>(QStringLiteral("ok"))->click();
    });
    g.setFocus();
    QTest::keyClick(&g, Qt::Key_F2);
    ASSERT_TRUE(seen->shown);
    // the field's Persian title, not its name
    EXPECT_EQ(seen->title, QStringLiteral("توضيحات"));
    // The dialog's OK writes to the field but does not post; the record is left in Edit for the
    // caller.
    EXPECT_EQ(tables.state(), DataSetState::Edit);
    EXPECT_EQ(tables.value(QStringLiteral("description")).toString(),
              QStringLiteral("سطر يك\nسطر دو"));
    // A cell has room for one line, so it shows the first one followed by an ellipsis.
    EXPECT_EQ(g.dataModel()->index(0, description).data().toString(), QStringLiteral("سطر يك …"));

    // Back to Browse first, so that the state check at the end can show that the read-only dialog
    // started no edit.
    tables.cancel();
    g.setReadOnly(true);
    auto readOnly = answerNextDialog(QString(), [](QWidget* dlg) {
        EXPECT_FALSE(dlg->findChild<QWidget*>(QStringLiteral("ok"))->isEnabled());
        dlg->close();
    });
    // The grid's own flag is taken back, so what remains read-only is the model; the dialog has to
    // respect that one too.
    g.setReadOnly(false);
    g.dataModel()->setReadOnly(true); // a read-only view still shows the text
    QTest::keyClick(&g, Qt::Key_F2);
    EXPECT_TRUE(readOnly->shown);
    EXPECT_EQ(tables.state(), DataSetState::Browse);
}

TEST_P(DataGridTest, TheHighlightGoesToTheInsertedRowAndItsBandsStandOverTheirColumns)
{
    // Inserted before the current row, appended after the last: the highlight follows.
    for (const int from : {2, 0, 4}) {
        // Each pass walks from the first record to row from: 2 is in the middle, 0 is the first
        // row and 4 is the last of the five.
        ds->first();
        for (int i = 0; i < from; ++i)
            ds->next();
        grid->setFocus();
        ASSERT_EQ(grid->currentIndex().row(), from);
        ds->insert();
        // The new record takes the place of the current one, so the number stays the same while
        // the rows from there on move down.
        EXPECT_EQ(ds->recNo(), from);
        EXPECT_EQ(grid->currentIndex().row(), from) << "insert before row " << from;
        EXPECT_TRUE(grid->selectionModel()->isSelected(grid->currentIndex()));
        // Removes the inserted row, so the next pass starts with five rows again.
        ds->cancel();
    }
    ds->append();
    EXPECT_EQ(grid->currentIndex().row(), ds->recNo());
    ds->cancel();

    // Bands are given by field name, and the header works out the place from the columns of those
    // fields.
    grid->setColumnBands(
        {{QStringLiteral("رويداد"), {QStringLiteral("type"), QStringLiteral("userid")}}});
    auto* header = qobject_cast<BandedHeader*>(grid->horizontalHeader());
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->bandOf(grid->columnOfField(QStringLiteral("type"))),
              QStringLiteral("رويداد"));
    // A column outside the band gives an empty title, not the title of a neighbour.
    EXPECT_TRUE(header->bandOf(grid->columnOfField(QStringLiteral("id"))).isEmpty());
    const QRect band = header->bandRect(QStringLiteral("رويداد"));
    const int typeColumn = grid->columnOfField(QStringLiteral("type"));
    // The band is exactly as wide as its two columns together, and the check after it makes sure
    // its title fits into that width.
    EXPECT_EQ(band.width(), header->sectionSize(typeColumn) +
                                header->sectionSize(grid->columnOfField(QStringLiteral("userid"))));
    EXPECT_GE(band.width(), header->fontMetrics().horizontalAdvance(QStringLiteral("رويداد")));
    EXPECT_GT(header->sizeHint().height(), 2 * header->fontMetrics().height())
        << "two lines of titles";
}

// A grid's guard tells the user what failed even while the grid has no data set.
TEST(DataGridGuard, AGridWithoutItsDataSetStillSaysWhatFailed)
{
    DataGrid grid;
    auto seen = answerNextDialog(QStringLiteral("تاييد"));
    // guarded catches the Abort and returns false, so the exception does not reach the caller and
    // its message goes to the user.
    EXPECT_FALSE(grid.guarded([] { throw Abort(QStringLiteral("سطر ثبت نشد")); }));
    QCoreApplication::processEvents();
    ASSERT_TRUE(seen->shown);
    EXPECT_TRUE(seen->texts.contains(QStringLiteral("سطر ثبت نشد")));
}

namespace
{
// The text a cell of the grid's delegate draws.
struct ShownCell : DataGridDelegate {
    using DataGridDelegate::DataGridDelegate;
    QString text(const QModelIndex& index) const
    {
        // initStyleOption is protected in the delegate and is reached here through inheritance. It
        // prepares the option as for painting, so the text includes any changes the delegate makes
        // for display.
        QStyleOptionViewItem option;
        initStyleOption(&option, index);
        return option.text;
    }
};

} // namespace

TEST_P(DataGridTest, ANegativeNumberReadsWithItsSignInFront)
{
    a().exec(QStringLiteral("CREATE TABLE t_amounts (id INTEGER PRIMARY KEY, amount NUMERIC(10,2), "
                            "hours INTEGER)"));
    a().exec(QStringLiteral("INSERT INTO t_amounts VALUES (1, -0.5, -12)"));
    DataSet amounts(a(), QStringLiteral("SELECT id, amount, hours FROM t_amounts"));
    // The kinds are set by hand before the open, so the test does not hang on the types a database
    // driver reports.
    amounts.setFieldKind(QStringLiteral("amount"), FieldKind::Float);
    amounts.setFieldKind(QStringLiteral("hours"), FieldKind::Integer);
    amounts.open();
    DataGrid shown;
    shown.setDataSet(&amounts);
    ShownCell cell;
    // In a right-to-left paragraph a plain leading minus is drawn to the right of its digits.
    // Comparing positions catches this, where comparing the strings would not.
    for (const QString& field : {QStringLiteral("amount"), QStringLiteral("hours")}) {
        const QModelIndex at = shown.dataModel()->index(0, shown.columnOfField(field));
        const QString text = cell.text(at);
        ASSERT_TRUE(text.contains(u'-')) << text.toStdString();
        // The last digit in the string, for example the 5 of -0.5, should be drawn to the right of
        // the sign.
        const QChar lastDigit =
            text.at(text.lastIndexOf(QRegularExpression(QStringLiteral("\\d"))));
        const qreal minusX = shownX(text, u'-', shown.font());
        // A negative position would satisfy the next comparison without proving anything.
        ASSERT_GE(minusX, 0);
        EXPECT_LT(minusX, shownX(text, lastDigit, shown.font()))
            << field.toStdString() << ": " << text.toStdString();
    }
}

// A number stands clear of the next column's text: in the right-to-left grid the number sits at
// the left side of its cell, beside the text of the column to its left, with room between them.
TEST_P(DataGridTest, NumbersStandClearOfTheNextColumnsText)
{
    DataSet rows(a());
    // One row with a number and a text in neighbouring columns is enough, since only the space
    // between the two is measured.
    rows.setSql(QStringLiteral("SELECT 3 AS hours, 'كادر اداري' AS title"));
    rows.setFieldKind(QStringLiteral("hours"), FieldKind::Integer);
    rows.open();
    DataGrid view;
    view.setDataSet(&rows);
    view.resize(500, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QModelIndex number = view.dataModel()->index(0, view.columnOfField("hours"));
    const QModelIndex text = view.dataModel()->index(0, view.columnOfField("title"));
    const QRect numberCell = view.visualRect(number);
    const QRect textCell = view.visualRect(text);
    ASSERT_LT(textCell.right(), numberCell.left()); // right to left: the text column is left
    // The ink is read on the plain cells, not on the selection's colours.
    view.selectionModel()->clear();
    const QImage image = view.viewport()->grab().toImage();
    const int numberInk = rztest::inkedColumn(image, numberCell, true);
    const int textInk = rztest::inkedColumn(image, textCell, false);
    // Without ink in both cells the distances below would have no meaning.
    ASSERT_GE(numberInk, 0);
    ASSERT_GE(textInk, 0);
    // Measured from the cell's own edge, and after that from the text's ink, so the room must
    // exist in the cell and also between the two columns.
    EXPECT_GE(numberInk - numberCell.left(), DataGridDelegate::kNumberPadding + 2);
    EXPECT_GE(numberInk - textInk, DataGridDelegate::kNumberPadding + 6);
    // the column is wide enough for the number with its room
    EXPECT_GE(static_cast<QAbstractItemView&>(view).sizeHintForColumn(number.column()),
              view.fontMetrics().horizontalAdvance(QStringLiteral("3")) +
                  2 * DataGridDelegate::kNumberPadding);
}

// A navigator's post takes the text still open in a cell of the grid (its buttons take no focus,
// so the editor is not closed first).
TEST_P(DataGridTest, ANavigatorsPostTakesTheTextTypedInAnOpenCell)
{
    DataNavigator navigator;
    // The navigator is given the data set and not the grid, so its post can reach the open editor
    // only by way of the DataSet they share.
    navigator.setDataSet(ds.get());
    navigator.show();
    QTest::mouseClick(navigator.button(DataNavigator::Insert), Qt::LeftButton);
    ASSERT_EQ(ds->state(), DataSetState::Insert);
    // The insert may have changed the current row, so the cell is found through recNo and not
    // through a fixed row number.
    grid->setCurrentIndex(
        grid->dataModel()->index(ds->recNo(), grid->columnOfField(QStringLiteral("type"))));
    grid->setFocus();
    QTest::keyClick(grid.get(), Qt::Key_F2);
    ASSERT_TRUE(grid->isEditingCell());
    // The keys go to the focused widget, which is the cell's editor; no Return follows, so the
    // text is still uncommitted when Post is clicked.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("NEW"));
    QTest::mouseClick(navigator.button(DataNavigator::Post), Qt::LeftButton);
    EXPECT_EQ(ds->state(), DataSetState::Browse);
    // Counting in the table shows that the typed text was written with the row and not just taken
    // into the field.
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM al_logs WHERE type = 'NEW'")).toInt(),
              1);
}
