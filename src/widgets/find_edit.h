#pragma once

#include "core/data_set_filter.h"
#include "core/search_criteria.h"

#include <QColor>
#include <QLineEdit>
#include <QPointer>
#include <functional>

class DataGrid;
class QMenu;
class QToolButton;
namespace platform
{
class KeyboardLayout;
}

// A find box that opens over a grid's column title when the title is clicked: Enter filters by
// or locates in that column, F3 in the grid searches again, and its menu sorts and clears
// filters. One find box per grid.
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
    DataGrid* gridFind() const { return m_grid; }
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
    bool locate(const QString& field, const QString& text);
    void filter(const QString& field, const QString& text);
    bool englishLayout() const { return m_language == lmEnglish; }
    void hideBox();
    QString fieldOfColumn() const;
    void buildMenu();

    QPointer<DataGrid> m_grid;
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
