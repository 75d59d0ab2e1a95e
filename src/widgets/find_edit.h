#pragma once

#include "core/data_set_filter.h"
#include "core/search_criteria.h"

#include <QColor>
#include <QLineEdit>
#include <QPointer>
#include <functional>

class DataGrid;
class GroupedRowsModel;
class QMenu;
class QTableView;
class QToolButton;
namespace platform
{
class KeyboardLayout;
}

// A find box that opens over a grid's column title when the title is clicked: Enter filters by
// or locates in that column, F3 in the grid searches again, and its menu sorts and clears
// filters. One find box per grid. It serves a DataGrid (over its data set) or a plain table view
// of grouped rows (a result kept in a store, whose top-level rows it walks and filters by column;
// such rows are not sorted, so the sort items are hidden). A title of such a view takes the
// filter colour through the model's setHeaderData(ForegroundRole) when the model keeps one.
class TndNewFindEdit : public QLineEdit
{
    Q_OBJECT

public:
    enum TFindType { ftFilter, ftLocate, ftExactFilter, ftExactLocate };
    enum TLocateMode { lmCurrent, lmFirst };
    enum TLangMode { lmDefault, lmFarsi, lmEnglish };
    enum TShowMenu { smFarsi, smEnglish };

    explicit TndNewFindEdit(QWidget* parent = nullptr);

    // False (after the warning) when another find box of the window already serves the grid.
    bool setGridFind(DataGrid* grid);
    bool setGridFind(QTableView* view, GroupedRowsModel* rows);
    DataGrid* gridFind() const;
    QTableView* view() const;
    void setFindMode(TFindType mode);
    TFindType findMode() const { return m_findMode; }
    void setLocateMode(TLocateMode mode) { m_locateMode = mode; }
    void setEnterLayout(bool on) { m_enterLayout = on; }
    void setFilterColor(const QColor& color) { m_filterColor = color; }
    void setLanguageStart(TLangMode mode);
    void setShowMenu(TShowMenu menu);

    // The layout service; unset: the application's.
    void setKeyboard(platform::KeyboardLayout* keyboard) { m_keyboard = keyboard; }
    platform::KeyboardLayout* keyboard() const;
    // The layout the box remembers: English or Farsi (Default until a grid or start is set).
    TLangMode rememberedLanguage() const { return m_language; }

    std::function<void()> OnBeforeAction;
    std::function<void()> OnAfterAction;

    // Opens the box over the title of a column (as a click on the title does).
    void openOnColumn(int column);
    // Runs the search of the current mode with the box's text; false when a locate found
    // nothing.
    bool search();
    // Menu actions.
    void sortColumn(Qt::SortOrder order);
    void cancelSort();
    void cancelFilter();
    void resetAllFilters();

    const FindConditions& conditions() const { return m_conditions; }
    QMenu* menu() const { return m_menu; }
    int column() const { return m_column; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool bind(QTableView* view, DataGrid* grid, GroupedRowsModel* rows);
    bool hasRows() const;
    bool locate(const QString& field, const QString& text);
    bool locateRow(const QString& field, const QString& text);
    void filter(const QString& field, const QString& text);
    // Rows of a grouped-rows view: each condition becomes the column's set of matching texts.
    void applyRowFilters();
    void clearRowFilters();
    void colourTitle(int column, const QColor& color);
    void clearTitleColours();
    bool englishLayout() const { return m_language == lmEnglish; }
    void hideBox();
    QString fieldOfColumn() const;
    void buildMenu();

    QPointer<QTableView> m_view;
    QPointer<DataGrid> m_grid;
    QPointer<GroupedRowsModel> m_rows;
    QList<int> m_filteredColumns; // columns of m_rows the box has filtered
    TFindType m_findMode = ftFilter;
    TLocateMode m_locateMode = lmCurrent;
    bool m_enterLayout = true;
    QColor m_filterColor = Qt::red;
    TLangMode m_language = lmDefault;
    TShowMenu m_showMenu = smFarsi;
    int m_column = -1;

    FindConditions m_conditions;
    bool m_filterActive = false;
    bool m_saved = false;
    FilterConditions m_savedFilter;
    bool m_savedFiltered = false;

    platform::KeyboardLayout* m_keyboard = nullptr;
    QToolButton* m_menuButton;
    QMenu* m_menu;
};
