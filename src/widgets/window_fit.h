#pragma once

class QDialog;
class QRect;
class QScrollArea;
class QTableView;
class QWidget;

namespace foundation
{

// The room a window has: the available area of the screen it shows on.
QRect screenRoom(const QWidget* window);

// A window of its own that opens maximised takes the whole room itself: where no window
// manager maximises it, the state alone would leave it at its own size.
void maximiseOnScreen(QWidget* window);

// A dialog that takes the whole screen (a preview) shows a "بستن" button on its tool bar, so
// that closing it does not rest on a key nobody names.
void addCloseButton(QDialog* dialog);

// A window of its own keeps the size it chose (or its size hint) where the room allows, else
// as much as the room has, and lies wholly inside the room, over its parent's window.
void fitOnScreen(QWidget* window);

// A page in a frameless scroll area that follows its width, so that it scrolls where the window
// is lower than it rather than squeezing its grids.
QScrollArea* scrolledPage(QWidget* page, QWidget* parent = nullptr);

// The grid is kept high enough for its header, `rows` rows and a horizontal scroll bar.
void keepRowsShown(QTableView* grid, int rows = 3);

} // namespace foundation
