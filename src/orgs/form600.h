#pragma once

#include "orgs/form600_logic.h"

#include <QDialog>

class DataGrid;
class DataNavigator;
class DataSet;
class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace orgs
{

// The statistics of one unit for one statistical form: a plain grid with one row per
// breakdown, or the formatted grid laid out by the form's column and row axes.
class TForm600 : public QDialog
{
    Q_OBJECT
public:
    TForm600(db::Connection& a, const foundation::Session& s, QWidget* parent = nullptr);
    ~TForm600() override;

    // False when the form cannot be entered (after its message); the window is then not shown.
    bool LoadForm600(int formId, qint64 unitId, int unitSex);
    bool ChangedData() const { return m_logic.ChangedData; }
    Form600Logic& logic() { return m_logic; }

    QComboBox* Years = nullptr;
    QComboBox* Statistics = nullptr;
    QComboBox* FieldList = nullptr;
    QComboBox* CourseList = nullptr;
    QComboBox* BaseList = nullptr;
    QComboBox* GroupList = nullptr;
    DataGrid* PlainGrid = nullptr;
    DataNavigator* PlainNavigator = nullptr;
    DataNavigator* PlainNavigator2 = nullptr;
    QTabWidget* FormPages = nullptr;
    QTableWidget* StringGrid = nullptr;
    DataGrid* DbGrid = nullptr;
    QPushButton* BtnSave = nullptr;
    QPushButton* BtnExit = nullptr;

    // Row and column of a data cell in the string grid.
    int gridRow(int row) const;
    int gridCol(int col) const { return col + 1; }

    void reload();
    void saveClick();

private:
    QComboBox* list(int breakdown) const;
    void buildPlain();
    void buildFormatted();
    void LoadPlainData();
    void LoadGridData();
    void cellEdited(int row, int col);
    void readSelections();
    bool canEdit() const;

    db::Connection& m_a;
    const foundation::Session& m_s;
    Form600Logic m_logic;
    DataSet* m_plain = nullptr;
    DataSet* m_view = nullptr;
    bool m_filling = false;
    // The year, period and breakdowns of the rows the plain grid shows.
    struct PlainSelection {
        int year = 0;
        int period = 0;
        QHash<int, int> selected;
    };
    PlainSelection m_plainShown;
    // Posts the edited plain row; a refusal or database error is shown and false returned.
    bool postPlainRow();
    // Sets the lists back to the rows shown.
    void showPlainSelection();
};

} // namespace orgs
