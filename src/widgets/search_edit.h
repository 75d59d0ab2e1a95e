#pragma once

#include <QColor>
#include <QLineEdit>
#include <QPointer>

class DataGrid;
namespace platform
{
class KeyboardLayout;
}

// A search box bound to one column of a grid: typing filters the grid's data set so that only
// rows whose column contains the typed text stay visible. Boxes of the group kind on one
// window that serve the same grid filter together.
class TndSearchEdit : public QLineEdit
{
    Q_OBJECT

public:
    enum TLanguage { Default, English, Farsi };
    enum TFilterType { ftSingle, ftGroup };
    enum TKeyFilter { kfCharacter, kfReturn };

    explicit TndSearchEdit(QWidget* parent = nullptr);

    // Binds the box to column Col - 1 of the grid.
    void setGridFind(DataGrid* grid);
    DataGrid* gridFind() const { return m_grid; }
    void setCol(int col);
    int col() const { return m_col; }
    void setReturnColor(const QColor& color) { m_returnColor = color; }
    void setLanguageOnEnter(TLanguage language) { m_language = language; }
    TLanguage languageOnEnter() const { return m_language; }
    void setFilterType(TFilterType type) { m_filterType = type; }
    TFilterType filterType() const { return m_filterType; }
    void setKeyFilter(TKeyFilter mode);
    TKeyFilter keyFilter() const { return m_keyFilter; }
    void setF7ReturnKey(bool on) { m_f7 = on; }
    // The normal colour of the box (the search dialog's boxes are light yellow).
    void setNormalColor(const QColor& color);

    // The layout service switched on entering; unset: the application's.
    void setKeyboard(platform::KeyboardLayout* keyboard) { m_keyboard = keyboard; }
    platform::KeyboardLayout* keyboard() const;

    QString fieldName() const { return m_field; }
    // Filters the grid's data set with this box's test (and its group's).
    void applyFilter();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void bindField();
    void showModeColor();

    QPointer<DataGrid> m_grid;
    int m_col = 1;
    QColor m_returnColor;
    QColor m_normalColor;
    TLanguage m_language = Default;
    TFilterType m_filterType = ftSingle;
    TKeyFilter m_keyFilter = kfCharacter;
    bool m_f7 = false;
    QString m_field;
    bool m_bound = false;
    platform::KeyboardLayout* m_keyboard = nullptr;
};
