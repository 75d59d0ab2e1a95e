#pragma once

#include <QColor>
#include <QHash>
#include <QPersistentModelIndex>
#include <QStringList>
#include <QTableWidget>
#include <functional>

class QTimer;
class QToolButton;

namespace reports
{

// The grid of the report designers: one fixed header row (row 0) and data rows from 1, each of
// kCells cells of which the first visible ones are shown and the rest are hidden values (ids,
// codes). Row and cell numbers are those of the designers' rules: cell(1, 0) is the first cell
// of the first data row. Moving, copying, clearing and deleting a row covers all of its cells.
// A grid holds at most kMaxDataRows data rows; a routine that would add one more refuses with
// a message and leaves the grid as it was.
//
// Buttons (the calendar, the formula button, pick buttons) live inside the grid and are placed
// over a cell; they follow the cell when the grid scrolls or a column is resized.
class ReportDesignGrid : public QTableWidget
{
    Q_OBJECT

public:
    static constexpr int kCells = 51;
    static constexpr int kMaxDataRows = 50;

    explicit ReportDesignGrid(QWidget* parent = nullptr);
    using QTableWidget::edit;

    // Headers of the visible cells, in cell order; the others are hidden.
    void setHeaders(const QStringList& headers);
    int visibleCells() const { return m_visible; }
    void setCellWidth(int cell, int width);

    // Rows counted with the header row, as the designers count them.
    int rowCount() const { return QTableWidget::rowCount() + 1; }
    int dataRows() const { return QTableWidget::rowCount(); }
    // Sets the number of data rows (clamped to 0..kMaxDataRows); new rows are blank.
    void setDataRows(int rows);

    QString cell(int row, int cell) const;
    void setCell(int row, int cell, const QString& text);
    QStringList rowCells(int row) const;
    void setRowCells(int row, const QStringList& cells);
    void clearRow(int row);
    // All rows, the header row first, each of kCells cells (for the window-free rules).
    QList<QStringList> allRows() const;
    // Takes the data rows of such a list (its row 0 is skipped).
    void setAllRows(const QList<QStringList>& rows);

    // The current data row (0 when there is none) and cell.
    int row() const;
    int col() const;
    void selectCell(int row, int cell);

    // Cells the user may type in (on selection or when the designer starts editing); no click
    // or key opens any other cell, blank ones included.
    void setEditableCells(const QList<int>& cells);
    bool isEditingCell() const { return state() == EditingState; }

    // ---- shared routines ----
    // True when any of cells 0 to 3, trimmed, is blank.
    bool RowIncomplete(int row) const;
    // From the last row up to `firstRow`, every incomplete row is removed.
    void RemoveIncompleteRows(int firstRow);
    // RemoveIncompleteRows from row 1, then one blank row at the end, which becomes current.
    // False (after the message) when the grid is full.
    bool AppendBlankRow();
    // A blank row below `row` when cell 1 of `row` is filled (selected, its number returned);
    // `row` itself when that cell is blank; -1 (after the message) when the grid is full.
    int InsertRowAfter(int row);
    // Copies cells 0..max(cellCount, visible cells) from one row to another.
    void CopyRowCells(int source, int cellCount, bool select, int target);
    // Exchanges all cells of two rows; selects the second when asked.
    void SwapRows(int first, int second, bool select);
    // Removes a row: the rows below move up; the last remaining data row is only cleared.
    void DeleteGridRow(int row);

    // ---- colours ----
    // A colour given as a Windows value (0x00BBGGRR).
    static QColor windowsColor(quint32 value);
    void setColors(const QColor& focus, const QColor& normal, const QColor& fixed);
    QColor focusColor() const { return m_focus; }
    QColor normalColor() const { return m_normal; }
    QColor fixedColor() const { return m_fixed; }
    QColor currentBackground() const;

    // ---- buttons inside cells ----
    // A hidden button of the grid, known by its object name.
    QToolButton* addCellButton(const QString& name, const QString& text);
    QToolButton* cellButton(const QString& name) const { return m_buttons.value(name); }
    // Shows the button over the cell, as high as the row and `extraWidth` wider than high,
    // at the cell's end edge.
    void placeCellButton(const QString& name, int row, int cell, int extraWidth = 0);
    void hideCellButton(const QString& name);
    // The cell a shown button stands on; (-1, -1) when hidden.
    QPoint buttonCell(const QString& name) const;

    // The designer's keys, asked first; true consumes the key.
    std::function<bool(QKeyEvent*)> onKey;
    // Asked before a cell editable by its column opens for typing; false keeps it closed.
    std::function<bool(int row, int cell)> canEditCell;
    // Asked before Ctrl+Backspace removes a row; false keeps it.
    std::function<bool(int row)> canDeleteRow;
    // Down on the last data row appends a blank row.
    void setAppendOnDown(bool on) { m_appendOnDown = on; }

signals:
    void rowRemoved(int row);
    void cellButtonClicked(const QString& name, int row, int cell);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    bool refuseFull();
    QTableWidgetItem* itemAt(int row, int cell, bool create);
    void applyBackground(bool focused);
    void placeButtons();
    void removeDataRow(int row);

    int m_visible = 0;
    QList<int> m_editable;
    QColor m_focus, m_normal, m_fixed;
    bool m_appendOnDown = false;
    // A click on the selected editable cell opens its editor after the double-click time, unless a
    // key or a double click comes first (Qt's own delay would swallow a key typed meanwhile).
    QTimer* m_clickEdit = nullptr;
    QPersistentModelIndex m_clickIndex;
    bool m_pressedOnSelected = false;
    QHash<QString, QToolButton*> m_buttons;
    struct Place {
        int row = -1;
        int cell = -1;
        int extra = 0;
    };
    QHash<QString, Place> m_places;
};

// The message shown when a grid would grow beyond its rows.
QString gridFullMessage();

// The keys a designer window sees before any of its controls, the ones made later (a cell's
// editor) included: `take` says which keys are the window's, `handle` acts on them (the focused
// control is handed in). Keys under another modal window are left alone; a window key is also
// claimed from the shortcuts of other windows.
class WindowKeyPreview : public QObject
{
public:
    WindowKeyPreview(QWidget* window, std::function<bool(const QKeyEvent*)> take,
                     std::function<void(QWidget*, QKeyEvent*)> handle);
    ~WindowKeyPreview() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
    std::function<bool(const QKeyEvent*)> m_take;
    std::function<void(QWidget*, QKeyEvent*)> m_handle;
};

} // namespace reports
