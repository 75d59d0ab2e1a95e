#pragma once

#include "letters/letter_sets.h"
#include "letters/letter_sheet.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class DataGrid;
class DataNavigator;
class QCheckBox;
class QLabel;
class QAction;
class QComboBox;
class QLineEdit;
class QMdiSubWindow;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTabWidget;
class QVBoxLayout;

namespace letters
{

class PersonPanel;
class FullScreenHost;

// The bands of a letter rows grid over its columns, and the columns in the order of the list.
void setLetterRowBands(DataGrid* grid);
void orderLetterColumns(DataGrid* grid, const QList<ShownColumn>& shown);

// Tells whether the session's user holds an access unit.
using AccessCheck = std::function<bool(int unit)>;

// The letter form: headers of the session's region and year, person by person, with their
// rows, the pickers, the need meter and the next secretariat number.
class TFrmSignification : public QWidget
{
    Q_OBJECT

public:
    TFrmSignification(db::Connection& a, const foundation::Session& session,
                      const AccessCheck& access, QWidget* parent = nullptr);
    ~TFrmSignification() override;

    void SetSignHeadFilter(const SqlCondition& condition);
    LetterSets& sets() { return *m_sets; }

    DataGrid* headerGrid() const { return m_headerGrid; }
    DataGrid* rowsGrid() const { return m_rowsGrid; }
    DataNavigator* headerNavigator() const { return m_headerNav; }
    DataNavigator* rowsNavigator() const { return m_rowsNav; }
    QTabWidget* rowsTabs() const { return m_tabs; }
    QProgressBar* needMeter() const { return m_meter; }
    QLabel* panelLabel(const QString& field) const;

    // Actions of the keys, also for callers and tests.
    void save();             // Ctrl+S
    void cancelEdits();      // Alt+Backspace
    void nextLetterNumber(); // Ctrl+L
    // Ctrl+P and the print button (right 37): the current letter in the print preview; a
    // confirmed letter is marked printed once its sheets were shown.
    void print();
    QPushButton* printButton() const { return m_print; }
    const QList<LetterSheet>& lastPrinted() const { return m_lastPrinted; }
    // The day for the letter date (the calendar by default).
    std::function<QDate()> pickLetterDate;

    // The window became active again: headers and rows are read anew, on the same header
    // (inside an MDI area the area reports it, see showLetterForm). Headers read since the
    // window last lost the activation are not read again.
    void FormActivate();
    // The window lost the activation: the next FormActivate reads the headers anew.
    void FormDeactivate() { m_headersFresh = false; }

    // F1: the need trace of the current row.
    void traceRow();
    // Alt+F2: the archived copies of the current person's letters in the year.
    void previousLetters();
    // Alt+F3: the government service records of the current person.
    void serviceHistory();
    // Alt+F5: the personnel details of the current person.
    void personnelDetails();
    // The grids' "مشاهده سوابق تغييرات": the change log of the current row, when the rows grid
    // was used last, else of the current header.
    void showChangeLog();
    // The weekday hours of the current saved row.
    void showDetailHours();
    // F8 ("تمام صفحه"): a child window becomes a borderless window of its own, and back.
    void toggleFullScreen();
    bool fullScreenShown() const { return m_fullScreenShown; }
    QAction* fullScreenAction() const { return m_fullScreen; }
    // The "20 سال" marker of the person panel.
    QLabel* twentyYearsMarker() const;

    // Before the form closes: unsaved edits (an open cell editor among them) are saved, dropped
    // or kept with the form open, as the user answers; false keeps the form open.
    bool queryClose();

    // Pickers of the search dialog.
    void pickPerson();
    void pickRowLookup(const QString& field);

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildTop(QVBoxLayout* main);
    void buildPanel(QSplitter* split);
    void buildRows(QSplitter* split);
    void applyRights(const AccessCheck& access);
    void wirePrompts();
    void showPanel();
    void filterBySearch(const QString& text);
    void onTabChange(int index);
    // After "درج": the grid takes the focus on the new line's first column.
    void focusNewLine(DataGrid* grid);
    // Before the letter is left or saved with a row still being entered: the user saves the
    // row, drops it, or stays (Abort).
    void settlePendingRow();
    QDate calendarDate();

    db::Connection& m_a;
    const foundation::Session& m_session;
    std::unique_ptr<LetterSets> m_sets;
    QSplitter* m_split = nullptr;
    DataGrid* m_headerGrid = nullptr;
    DataGrid* m_rowsGrid = nullptr;
    DataNavigator* m_headerNav = nullptr;
    DataNavigator* m_rowsNav = nullptr;
    QPushButton* m_print = nullptr;
    QList<LetterSheet> m_lastPrinted;
    QLineEdit* m_search = nullptr;
    QCheckBox* m_confirmed = nullptr;
    QCheckBox* m_unconfirmed = nullptr;
    QTabWidget* m_tabs = nullptr;
    QProgressBar* m_meter = nullptr;
    QLabel* m_meterText = nullptr;
    PersonPanel* m_personPanel = nullptr;
    QComboBox* m_yearPicker = nullptr;
    QComboBox* m_regionPicker = nullptr;
    QAction* m_fullScreen = nullptr;
    bool m_fullScreenShown = false;
    QPointer<QMdiSubWindow> m_home; // the child window the form left for full screen
    QPointer<FullScreenHost> m_fullHost;
    bool m_historyAllowed = false;
    int m_lastTab = 0;
    bool m_headersFresh = false; // read since the window last lost the activation
};

} // namespace letters
