#pragma once

// A user's clicks and keys on a data grid's cells.

#include "support/typing.h"
#include "widgets/data_grid.h"

#include <QTest>
#include <gtest/gtest.h>

namespace rztest
{

inline void clickGridCell(DataGrid* grid, int row, const QString& field)
{
    const QModelIndex i = grid->model()->index(row, grid->columnOfField(field));
    grid->scrollTo(i);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(i).center());
}

// Types into a cell as a user does: a click, F2, the text in place of what stood, Enter.
inline void typeIntoGridCell(DataGrid* grid, int row, const QString& field, const QString& text)
{
    // A message box that was answered took the focus with it.
    QApplication::setActiveWindow(grid->window());
    clickGridCell(grid, row, field);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_F2);
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(grid->viewport()->isAncestorOf(editor));
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Delete);
    typeText(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
}

} // namespace rztest
