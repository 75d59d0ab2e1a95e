/*
 * Checks the row editing, keys, colours and cell buttons of ReportDesignGrid. Grid row 0 is the
 * header and data rows count from 1, up to 50; a row has 51 cells, of which those with a header
 * text are visible. The hidden cells carry data that must travel with their row, so many tests
 * mark cell 14 or 50 and look for it after a change. Most tests build a grid with makeGrid, load
 * it with fill and compare the first cells to see which rows are left and in what order.
 */
#include "reports/report_design_grid.h"

#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using reports::ReportDesignGrid;

namespace
{

// Answers the next modal dialogs with Enter and keeps their texts.
struct ModalWatch : QObject {
    // One entry per dialog, holding the non-empty label texts joined by a bar.
    QStringList texts;
    QTimer timer;
    ModalWatch()
    {
        // Polling works while the code under test is blocked, because the timer keeps firing
        // inside the loop of the modal dialog.
        connect(&timer, &QTimer::timeout, this, [this] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // The mark keeps a dialog that is still open at the next tick from being recorded and
            // answered twice.
            if (!d || d->property("seen").toBool()) return;
            d->setProperty("seen", true);
            QStringList parts;
            for (QLabel* l : d->findChildren<QLabel*>())
                if (!l->text().isEmpty()) parts << l->text();
            texts << parts.join(u'|');
            QPointer<QDialog> g(d);
            // Posted instead of called directly, so the polling slot returns before the dialog
            // closes. The guarded pointer covers a dialog that has gone by then.
            QTimer::singleShot(0, d, [g] {
                if (g) g->accept();
            });
        });
        timer.start(10);
    }
};

// A grid with rows given as their first cells; "" leaves a cell blank.
void fill(ReportDesignGrid& g, const QList<QStringList>& rows)
{
    g.setDataRows(int(rows.size()));
    // List index 0 lands in grid row 1, below the header. Cells past the end of a list are not
    // written, so an empty list gives a blank row.
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            g.setCell(r + 1, c, rows[r][c]);
}

QStringList firstCells(const ReportDesignGrid& g)
{
    QStringList out;
    for (int r = 1; r <= g.dataRows(); ++r)
        out << g.cell(r, 0);
    return out;
}

// Fills the four cells that makeGrid leaves visible, which makes the row complete; the mark in
// cell 0 identifies it in comparisons.
QStringList full(const QString& mark)
{
    return {mark, QStringLiteral("[T]"), QStringLiteral("عنوان"), QStringLiteral("N")};
}

std::unique_ptr<ReportDesignGrid> makeGrid()
{
    auto g = std::make_unique<ReportDesignGrid>();
    g->setHeaders({QStringLiteral("رديف"), QStringLiteral("نام پرونده"),
                   QStringLiteral("عنوان اطلاعات"), QStringLiteral("نوع")});
    // Low enough that thirty rows do not fit, which the scrolling test relies on.
    g->resize(500, 300);
    return g;
}

} // namespace

TEST(ReportDesignGrid, RowsOfFiftyOneCellsWithHiddenOnes)
{
    auto g = makeGrid();
    EXPECT_EQ(g->columnCount(), ReportDesignGrid::kCells);
    EXPECT_EQ(g->visibleCells(), 4);
    EXPECT_FALSE(g->isColumnHidden(3));
    EXPECT_TRUE(g->isColumnHidden(4));
    EXPECT_TRUE(g->isColumnHidden(50));
    g->setDataRows(1);
    g->setCell(1, 50, QStringLiteral("id"));
    EXPECT_EQ(g->cell(1, 50), QStringLiteral("id"));
    EXPECT_EQ(g->rowCount(), 2); // with the header row
    // cell() reads data rows: row 0 gives an empty text although that column has a header, and so
    // does row 2, past the last one.
    EXPECT_EQ(g->cell(0, 0), QString());
    EXPECT_EQ(g->cell(2, 0), QString());
}

TEST(ReportDesignGrid, IncompleteRowsAreRemovedFromTheGivenRow)
{
    const QString A = QStringLiteral("a"), B = QStringLiteral("b"), C = QStringLiteral("c");
    // A visible cell with nothing but blanks makes a row incomplete. Starting at row 2 spares the
    // incomplete row 1 and removes row 3. When no row is complete, none is left, not even a blank
    // one.
    struct Case {
        QList<QStringList> rows;
        int from;
        QStringList left;
    } cases[] = {
        {{full(A), {B, QStringLiteral("[T]"), QStringLiteral("  "), QStringLiteral("N")}, full(C)},
         1,
         {A, C}},
        {{{A}, full(B), {C}}, 2, {A, B}},
        {{{A}, {B}}, 1, {}},
        {{full(A), full(B)}, 1, {A, B}},
        // Trimming is of characters up to a blank only: a no-break space is content.
        {{{B, QStringLiteral("[T]"), QString(QChar(0xA0)), QStringLiteral("N")}}, 1, {B}},
    };
    for (const Case& c : cases) {
        auto g = makeGrid();
        fill(*g, c.rows);
        g->RemoveIncompleteRows(c.from);
        EXPECT_EQ(firstCells(*g), c.left);
    }
    auto g = makeGrid();
    fill(*g, {full(A), {B}});
    EXPECT_FALSE(g->RowIncomplete(1));
    EXPECT_TRUE(g->RowIncomplete(2));
}

TEST(ReportDesignGrid, AppendBlankRowSelectsItAndRefusesTheFiftyFirst)
{
    auto g = makeGrid();
    fill(*g, {full(QStringLiteral("1")), {QStringLiteral("x")}});
    // The incomplete row "x" is dropped before the blank one is added: 2 rows become 1, then 2
    // again, with the cursor on the new row.
    ASSERT_TRUE(g->AppendBlankRow());
    EXPECT_EQ(g->dataRows(), 2);
    EXPECT_EQ(g->row(), 2);
    EXPECT_EQ(g->cell(2, 0), QString());

    QList<QStringList> rows;
    for (int i = 1; i <= ReportDesignGrid::kMaxDataRows; ++i)
        rows << full(QString::number(i));
    fill(*g, rows);
    // Marks a hidden cell of the last row, to show that a refused append leaves the row untouched.
    g->setCell(50, 40, QStringLiteral("kept"));
    // Must exist before the refused calls: each opens a message that blocks until it is answered.
    ModalWatch watch;
    EXPECT_FALSE(g->AppendBlankRow());
    // Inserting obeys the same limit; it returns -1 for no row and shows a message of its own,
    // which makes two texts in all.
    EXPECT_EQ(g->InsertRowAfter(3), -1);
    EXPECT_EQ(g->dataRows(), ReportDesignGrid::kMaxDataRows);
    EXPECT_EQ(g->cell(50, 40), QStringLiteral("kept"));
    ASSERT_EQ(watch.texts.size(), 2);
    EXPECT_TRUE(watch.texts[0].contains(reports::gridFullMessage()));
}

TEST(ReportDesignGrid, InsertRowAfterAFilledRowOnly)
{
    auto g = makeGrid();
    fill(*g, {full(QStringLiteral("1")), full(QStringLiteral("2"))});
    // Returns the number of the new row, directly below the given one; the former row 2 moves down
    // to 3.
    EXPECT_EQ(g->InsertRowAfter(1), 2);
    EXPECT_EQ(firstCells(*g), (QStringList{"1", "", "2"}));
    EXPECT_EQ(g->row(), 2);
    // A row without a file is used as it is.
    EXPECT_EQ(g->InsertRowAfter(2), 2);
    EXPECT_EQ(g->dataRows(), 3);
}

TEST(ReportDesignGrid, CtrlBackspaceRemovesTheRowWithItsHiddenCells)
{
    auto g = makeGrid();
    g->show();
    fill(*g, {full(QStringLiteral("1")), full(QStringLiteral("2")), full(QStringLiteral("3"))});
    // Tags a hidden cell per row, so that a removal which shifts just the visible cells would be
    // noticed.
    for (int r = 1; r <= 3; ++r)
        g->setCell(r, 50, QStringLiteral("h%1").arg(r));
    QList<int> removed;
    QObject::connect(g.get(), &ReportDesignGrid::rowRemoved, [&](int r) { removed << r; });
    g->setFocus();
    g->selectCell(2, 1);
    QTest::keyClick(g.get(), Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(firstCells(*g), (QStringList{"1", "3"}));
    EXPECT_EQ(g->cell(2, 50), QStringLiteral("h3"));
    // The cursor keeps its row number and now stands on the former row 3. The signal reports the
    // number the row had when it was removed.
    EXPECT_EQ(g->row(), 2);
    EXPECT_EQ(removed, QList<int>{2});

    // A veto keeps the row.
    g->canDeleteRow = [](int) { return false; };
    QTest::keyClick(g.get(), Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(g->dataRows(), 2);
    // An empty callback means no veto; without this reset the key press below would be refused and
    // the last row would keep its text.
    g->canDeleteRow = nullptr;

    // The last remaining data row is only cleared.
    g->DeleteGridRow(1);
    g->selectCell(1, 0);
    QTest::keyClick(g.get(), Qt::Key_Backspace, Qt::ControlModifier);
    // The grid keeps one data row for typing, and clearing it covers hidden cell 50 as well as the
    // visible ones.
    EXPECT_EQ(g->dataRows(), 1);
    EXPECT_EQ(g->cell(1, 0), QString());
    EXPECT_EQ(g->cell(1, 50), QString());
}

TEST(ReportDesignGrid, SwapAndCopyCoverHiddenCells)
{
    auto g = makeGrid();
    fill(*g, {full(QStringLiteral("1")), full(QStringLiteral("2")), {}});
    g->setCell(1, 14, QStringLiteral("901"));
    g->setCell(2, 50, QStringLiteral("z"));
    // Row 1 carries "901" in cell 14 and row 2 carries "z" in cell 50; after the swap each mark is
    // found in the other row. The cursor ends on row 2.
    g->SwapRows(1, 2, true);
    EXPECT_EQ(g->cell(1, 50), QStringLiteral("z"));
    EXPECT_EQ(g->cell(2, 14), QStringLiteral("901"));
    EXPECT_EQ(g->cell(1, 0), QStringLiteral("2"));
    EXPECT_EQ(g->row(), 2);
    // Cells 0 to max(count, visible cells).
    g->CopyRowCells(2, 14, false, 3);
    EXPECT_EQ(g->cell(3, 14), QStringLiteral("901"));
    EXPECT_EQ(g->cell(3, 0), QStringLiteral("1"));
    g->setCell(2, 20, QStringLiteral("beyond"));
    // The upper bound is max(14, 4) = 14 and is included, so cell 14 is copied while cell 20 stays
    // blank in row 3. With the flag set, the cursor moves to the target row.
    g->CopyRowCells(2, 14, true, 3);
    EXPECT_EQ(g->cell(3, 20), QString());
    EXPECT_EQ(g->row(), 3);
}

TEST(ReportDesignGrid, FocusAndFixedColours)
{
    // The number holds blue, green and red from the high byte to the low one: 0xB5FBFD gives red
    // FD, green FB and blue B5.
    EXPECT_EQ(ReportDesignGrid::windowsColor(0xB5FBFD), QColor(0xFD, 0xFB, 0xB5));
    EXPECT_EQ(ReportDesignGrid::windowsColor(0xFFF0E8), QColor(0xE8, 0xF0, 0xFF));
    EXPECT_EQ(ReportDesignGrid::windowsColor(0xFFFF80), QColor(0x80, 0xFF, 0xFF));
    QWidget window;
    auto* g = new ReportDesignGrid(&window);
    g->setHeaders({QStringLiteral("الف")});
    // A second widget that can take the focus away, so that the change back to the normal colour
    // can be seen.
    auto* other = new QLineEdit(&window);
    other->move(0, 320);
    window.resize(400, 400);
    window.show();
    QApplication::setActiveWindow(&window);
    g->setFocus();
    // Lets pending focus and paint events through before the background is read.
    QApplication::processEvents();
    EXPECT_EQ(g->currentBackground(), g->focusColor());
    other->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(g->currentBackground(), g->normalColor());
    EXPECT_TRUE(g->horizontalHeader()->styleSheet().contains(g->fixedColor().name()));
}

TEST(ReportDesignGrid, ButtonsStandInsideTheirCellAndFollowIt)
{
    auto g = makeGrid();
    QList<QStringList> rows;
    for (int i = 1; i <= 30; ++i)
        rows << full(QString::number(i));
    fill(*g, rows);
    g->setColumnWidth(2, 140);
    g->show();
    QToolButton* calendar = g->addCellButton(QStringLiteral("btnCalendar"), QStringLiteral("..."));
    QToolButton* formula =
        g->addCellButton(QStringLiteral("btnCalculate"), QStringLiteral("فرمول"));
    // A new button stays hidden until it is placed on a cell.
    EXPECT_TRUE(calendar->isHidden());
    g->placeCellButton(QStringLiteral("btnCalendar"), 2, 2);
    // The last argument is extra width: the button is as wide as its cell is high, plus 10 pixels.
    g->placeCellButton(QStringLiteral("btnCalculate"), 3, 2, 10);
    // The header is not a row of the model, so grid row r is model row r - 1.
    const auto cellRect = [&](int r, int c) { return g->visualRect(g->model()->index(r - 1, c)); };
    EXPECT_TRUE(calendar->isVisible());
    EXPECT_TRUE(cellRect(2, 2).contains(calendar->geometry()));
    EXPECT_EQ(formula->height(), cellRect(3, 2).height());
    EXPECT_EQ(formula->width(), formula->height() + 10);
    // Right to left: the button stands at the cell's left edge.
    EXPECT_EQ(calendar->geometry().left(), cellRect(2, 2).left());

    QList<int> clicked;
    QObject::connect(g.get(), &ReportDesignGrid::cellButtonClicked,
                     [&](const QString& name, int r, int c) {
                         // Filtering by name shows that the signal tells which button was clicked
                         // as well as its cell.
                         if (name == QStringLiteral("btnCalendar")) clicked << r << c;
                     });
    QTest::mouseClick(calendar, Qt::LeftButton);
    EXPECT_EQ(clicked, (QList<int>{2, 2}));

    // Scrolled out of sight it hides; back in sight it returns over the same cell.
    g->scrollToBottom();
    // The button follows the scroll position, so events are processed before its state is checked.
    QApplication::processEvents();
    EXPECT_FALSE(calendar->isVisible());
    g->scrollToTop();
    QApplication::processEvents();
    EXPECT_TRUE(cellRect(2, 2).contains(calendar->geometry()));
    EXPECT_EQ(g->buttonCell(QStringLiteral("btnCalendar")), QPoint(2, 2));
    // A removed row takes no button along to another row.
    g->DeleteGridRow(30);
    // Cutting down to two rows takes away row 3, where the formula button stood: it hides and its
    // cell becomes (-1, -1). The calendar button in row 2 is not affected.
    g->setDataRows(2);
    EXPECT_EQ(g->buttonCell(QStringLiteral("btnCalculate")), QPoint(-1, -1));
    EXPECT_FALSE(formula->isVisible());
    g->hideCellButton(QStringLiteral("btnCalendar"));
    EXPECT_FALSE(calendar->isVisible());
}

TEST(ReportDesignGrid, DesignerKeysComeFirstAndDownAppends)
{
    auto g = makeGrid();
    g->show();
    fill(*g, {full(QStringLiteral("1"))});
    int enters = 0;
    // The callback sees a key before the grid does. True consumes it, false lets the grid handle
    // it, which is how the Down keys below still work with the callback installed.
    g->onKey = [&](QKeyEvent* e) {
        if (e->key() != Qt::Key_Return) return false;
        ++enters;
        return true;
    };
    g->setFocus();
    g->selectCell(1, 0);
    QTest::keyClick(g.get(), Qt::Key_Return);
    EXPECT_EQ(enters, 1);
    g->setAppendOnDown(true);
    // Down on the last row, which is complete, appends a blank row and moves onto it.
    QTest::keyClick(g.get(), Qt::Key_Down);
    EXPECT_EQ(g->dataRows(), 2);
    EXPECT_EQ(g->row(), 2);
    // A blank last row is not doubled: the incomplete one goes first.
    QTest::keyClick(g.get(), Qt::Key_Down);
    EXPECT_EQ(g->dataRows(), 2);
}

TEST(ReportDesignGrid, AllRowsRoundTripForTheRules)
{
    auto g = makeGrid();
    fill(*g, {full(QStringLiteral("1")), full(QStringLiteral("2"))});
    g->setCell(2, 50, QStringLiteral("h"));
    QList<QStringList> rows = g->allRows();
    // Index 0 holds the header texts, so two data rows give three entries and data row n sits at
    // index n. Hidden cells are included.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0][1], QStringLiteral("نام پرونده"));
    EXPECT_EQ(rows[0].size(), ReportDesignGrid::kCells);
    EXPECT_EQ(rows[2][50], QStringLiteral("h"));
    // Drops the first data row and leaves the header entry in place, since setAllRows expects data
    // to start at index 1.
    rows.removeAt(1);
    g->setAllRows(rows);
    EXPECT_EQ(firstCells(*g), QStringList{QStringLiteral("2")});
    EXPECT_EQ(g->cell(1, 50), QStringLiteral("h"));
}
