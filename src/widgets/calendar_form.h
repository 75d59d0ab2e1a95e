#pragma once

// The modal Jalali month calendar through which users pick a date. Callers run PrepareCalendar,
// show the form modally and read PickedJalaliDate (empty when nothing was picked) and
// PickedGregorianDate. Picking and closing both end the modal loop with Cancel.

#include "core/calendar_grid.h"

#include <QDate>
#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QTableWidget;
class QToolButton;
class QPushButton;

class Tcalendarfrm : public QDialog
{
    Q_OBJECT

public:
    explicit Tcalendarfrm(QWidget* parent = nullptr);

    // Shows today's month with today's cell selected and clears the picked dates.
    void PrepareCalendar();

    QString PickedJalaliDate;
    QString PickedGregorianDate;

    // What a cell paints, as of the shown month.
    struct CellLook {
        int day = 0;
        bool header = false;
        bool friday = false;
        bool selected = false;
        bool todaysMonth = false;
        bool today = false;
    };
    CellLook cellLook(int column, int row) const;

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void goToToday();
    void layOut();
    void showSelectedDate();
    void monthsChange();
    void yearChange();
    void selectCell(int column, int row);
    void pick();
    void stepYear(int delta);
    void stepMonth(int delta);
    int shownYear() const;
    int shownMonth() const;

    QLineEdit* y_ = nullptr;
    QLabel* m_ = nullptr;
    QComboBox* months_ = nullptr;
    QTableWidget* cal_ = nullptr;
    QLabel* label1_ = nullptr;
    QLabel* label2_ = nullptr;
    QPushButton* button1_ = nullptr;
    QMenu* popupMenu1_ = nullptr;

    JalaliMonthGrid grid_;
    int gridYear_ = 0;
    int gridMonth_ = 0;
    int selectedColumn_ = 0;
    int selectedRow_ = 1;
    int todayDay_ = 0;
    int todayMonth_ = 0;
    int todayYear_ = 0;
    bool settingCell_ = false;
};
