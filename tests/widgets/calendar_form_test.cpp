/*
 * Checks the Jalali calendar in two layers: first the functions that lay out a month and format a
 * cell's date, called without a window, then the picker form, driven through its own controls. The
 * form tests set a year and month, find a day by the text of its cell, and click or press keys as
 * a user would. Where a pick is tested, the steps are arranged before exec(), since that call
 * blocks until the form closes, and the picked dates are read after it returns.
 */
#include "core/persian_dialog_layout.h"
#include "core/text_utils.h"
#include "platform/jalali.h"
#include "support/modal_answer.h"
#include "support/qstring_printer.h"
#include "widgets/calendar_form.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace
{

QString q(const char* s)
{
    return QString::fromUtf8(s);
}

// Rows 1..6 of a month as text, one week a line, "." for an empty cell.
QString gridText(const JalaliMonthGrid& grid)
{
    // Row 0 belongs to the weekday initials, so days start at row 1; dayAt gives 0 for a cell
    // without a day.
    QStringList lines;
    for (int row = 1; row <= 6; ++row) {
        QStringList cells;
        for (int column = 0; column < 7; ++column) {
            const int day = grid.dayAt(column, row);
            cells << (day ? QString::number(day) : QStringLiteral("."));
        }
        lines << cells.join(QLatin1Char(' '));
    }
    return lines.join(QLatin1Char('\n'));
}

// Each test gets a new form. The helpers reach its controls by object name and use the result
// unchecked, so renaming a control in the form breaks them at run time, not at compile time.
class CalendarForm : public ::testing::Test
{
protected:
    void showMonth(int year, int month)
    {
        form.findChild<QLineEdit*>(QStringLiteral("y"))->setText(QString::number(year));
        popupAction(month)->trigger();
    }
    // The separators take N4, N8 and N12, so every finished group of three months shifts the
    // number by one: month 3 is N3, month 4 is 4 + 1 = N5 and month 12 is 12 + 3 = N15.
    QAction* popupAction(int month)
    {
        // N1..N15: three months, a separator, three months ...
        const int number = month + (month - 1) / 3;
        return form.findChild<QMenu*>(QStringLiteral("PopupMenu1"))
            ->findChild<QAction*>(QStringLiteral("N%1").arg(number));
    }
    QTableWidget* cal() { return form.findChild<QTableWidget*>(QStringLiteral("cal")); }
    QString label1() { return form.findChild<QLabel*>(QStringLiteral("Label1"))->text(); }
    QString year() { return form.findChild<QLineEdit*>(QStringLiteral("y"))->text(); }
    QString monthName() { return form.findChild<QLabel*>(QStringLiteral("m"))->text(); }
    void clickCell(int column, int row)
    {
        QTableWidget* grid = cal();
        // The helpers take the column first, but a model index takes the row first. The rectangle
        // is in viewport coordinates, which is why the click goes to the viewport and not to the
        // table.
        const QRect rect = grid->visualRect(grid->model()->index(row, column));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rect.center());
    }
    // The cell holding day, or (-1, -1).
    QPoint cellOfDay(int day)
    {
        // Compares the cell texts, so it sees what the form has drawn and not what the layout
        // function returned. The point holds the column in x and the row in y.
        for (int row = 1; row <= 6; ++row) {
            for (int column = 0; column < 7; ++column) {
                if (cal()->item(row, column)->text() == QString::number(day)) return {column, row};
            }
        }
        return {-1, -1};
    }
    QPushButton* button1() { return form.findChild<QPushButton*>(QStringLiteral("Button1")); }

    Tcalendarfrm form;
};

} // namespace

TEST(CalendarGrid, MonthLayouts)
{
    // The number of rows needed follows from the empty cells before day 1: 1403/04 has 6 + 31 = 37
    // and 1399/12 has 6 + 30 = 36, both more than the 35 of five rows. The year 1501 is past the
    // range and gives an empty grid.
    const struct {
        int year, month;
        const char* grid;
    } cases[] = {
        // Starts on a Saturday: column 0 of row 1.
        {1403, 2,
         "1 2 3 4 5 6 7\n8 9 10 11 12 13 14\n15 16 17 18 19 20 21\n"
         "22 23 24 25 26 27 28\n29 30 31 . . . .\n. . . . . . ."},
        // 31 days from a Friday need all six rows.
        {1403, 4,
         ". . . . . . 1\n2 3 4 5 6 7 8\n9 10 11 12 13 14 15\n16 17 18 19 20 21 22\n"
         "23 24 25 26 27 28 29\n30 31 . . . . ."},
        // Esfand 1402 starts on a Tuesday.
        {1402, 12,
         ". . . 1 2 3 4\n5 6 7 8 9 10 11\n12 13 14 15 16 17 18\n19 20 21 22 23 24 25\n"
         "26 27 28 29 . . .\n. . . . . . ."},
        {1399, 12,
         ". . . . . . 1\n2 3 4 5 6 7 8\n9 10 11 12 13 14 15\n16 17 18 19 20 21 22\n"
         "23 24 25 26 27 28 29\n30 . . . . . ."},
        {1501, 1,
         ". . . . . . .\n. . . . . . .\n. . . . . . .\n. . . . . . .\n"
         ". . . . . . .\n. . . . . . ."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gridText(layoutJalaliMonth(c.year, c.month)), q(c.grid))
            << c.year << "/" << c.month;
}

// Every month of the valid range: day 1 in row 1 under its weekday, the days in order, and
// the month's length.
TEST(CalendarGrid, EveryMonthFitsItsWeekdays)
{
    for (int year = 1300; year <= 1500; ++year) {
        for (int month = 1; month <= 12; ++month) {
            const JalaliMonthGrid grid = layoutJalaliMonth(year, month);
            // The weekday number runs from 1 for Saturday to 7 for Friday, so one less is the
            // column.
            const int firstColumn = dayOfWeekSaturdayFirst(jalaliToDate(year, month, 1)) - 1;
            ASSERT_EQ(grid.dayAt(firstColumn, 1), 1) << year << "/" << month;
            int expected = 1;
            // The days lie in one flat array of 6 x 7 = 42 cells, row after row. The bound on i
            // stops a month that would run off the end, and the length check below then reports
            // it.
            for (int i = firstColumn; i < 42 && expected <= jalaliMonthLength(year, month); ++i)
                ASSERT_EQ(grid.days[std::size_t(i)], expected++) << year << "/" << month;
            ASSERT_EQ(expected - 1, jalaliMonthLength(year, month)) << year << "/" << month;
        }
    }
}

TEST(CalendarGrid, CellDateAndInitials)
{
    // The day is padded to two digits, and day 0, an empty cell, gives no date.
    EXPECT_EQ(calendarCellDate(QStringLiteral("1403"), 1, 5), u"1403/01/05");
    EXPECT_EQ(calendarCellDate(QStringLiteral("1403"), 11, 25), u"1403/11/25");
    EXPECT_EQ(calendarCellDate(QStringLiteral("1403"), 11, 0), QString());
    EXPECT_EQ(calendarWeekdayInitials().join(QString()), q("شيدسچپج"));
}

TEST_F(CalendarForm, PreparedOnTodaysMonth)
{
    const JalaliDate today = dateToJalali(QDate::currentDate());
    EXPECT_EQ(form.windowTitle(), q("تقويم شمسي"));
    EXPECT_EQ(form.size(), QSize(261, 239));
    EXPECT_EQ(year(), QString::number(today.year));
    EXPECT_EQ(monthName(), JalaliMonthName(today.month));
    EXPECT_EQ(label1(), TodayJalali());
    EXPECT_TRUE(form.PickedJalaliDate.isEmpty());
    EXPECT_TRUE(form.PickedGregorianDate.isEmpty());
    const QPoint todayCell = cellOfDay(today.day);
    const Tcalendarfrm::CellLook look = form.cellLook(todayCell.x(), todayCell.y());
    EXPECT_TRUE(look.today);
    EXPECT_TRUE(look.selected);
    for (int column = 0; column < 7; ++column)
        EXPECT_EQ(cal()->item(0, column)->text(), calendarWeekdayInitials().at(column));
    EXPECT_TRUE(form.cellLook(6, 0).friday);
    EXPECT_TRUE(form.cellLook(6, 0).header);

    // Moves to a month that is never today's: Ordibehesht of the next year when today is in
    // Farvardin, else Farvardin of this year. The cell that held today must then lose its mark.
    showMonth(today.month == 1 ? today.year + 1 : today.year, today.month == 1 ? 2 : 1);
    EXPECT_FALSE(form.cellLook(todayCell.x(), todayCell.y()).todaysMonth);
}

TEST_F(CalendarForm, PickingGivesBothDates)
{
    answerNextModal([this](QWidget*) {
        showMonth(1403, 1);
        const QPoint first = cellOfDay(1);
        clickCell(first.x(), first.y());
        EXPECT_EQ(label1(), u"1403/01/01");
        QTest::mouseClick(button1(), Qt::LeftButton);
    });
    // A pick also ends with Cancel, so the result cannot tell a pick from a closed window; only
    // the picked dates can.
    EXPECT_EQ(ModalResult(form.exec()), ModalResult::Cancel);
    EXPECT_EQ(form.PickedJalaliDate, u"1403/01/01");
    EXPECT_EQ(form.PickedGregorianDate, u"2024/03/20");
}

TEST_F(CalendarForm, EnterAndDoubleClickPick)
{
    answerNextModal([this](QWidget*) {
        // The last day of 1402 must fall one day before 1403/01/01, which the test above expects
        // to be 2024/03/20.
        showMonth(1402, 12);
        const QPoint day = cellOfDay(29);
        clickCell(day.x(), day.y());
        QTest::keyClick(cal(), Qt::Key_Return);
    });
    form.exec();
    EXPECT_EQ(form.PickedJalaliDate, u"1402/12/29");
    EXPECT_EQ(form.PickedGregorianDate, u"2024/03/19");

    // The same form is run a second time here, so the new pick must replace the one from the first
    // run.
    form.PrepareCalendar();
    answerNextModal([this](QWidget*) {
        showMonth(1408, 1);
        const QPoint day = cellOfDay(1);
        const QRect rect = cal()->visualRect(cal()->model()->index(day.y(), day.x()));
        // A real double click: a click, then the double-click event.
        QTest::mouseClick(cal()->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(cal()->viewport(), Qt::LeftButton, {}, rect.center());
    });
    form.exec();
    EXPECT_EQ(form.PickedJalaliDate, u"1408/01/01");
    EXPECT_EQ(form.PickedGregorianDate, u"2029/03/20");
}

TEST_F(CalendarForm, EmptyCellAndClosingPickNothing)
{
    bool stillOpen = false;
    answerNextModal([&](QWidget* dialog) {
        showMonth(1403, 2); // row 6 is empty
        // Ordibehesht 1403 starts in column 0, and its 31 days fill four weeks and three cells, so
        // they end in row 5.
        clickCell(3, 6);
        EXPECT_EQ(label1(), QString());
        QTest::mouseClick(button1(), Qt::LeftButton);
        // Gives a late close time to happen before the form is looked at. The form must then be
        // closed by hand, or exec() would not return.
        QTest::qWait(20);
        stillOpen = dialog->isVisible();
        dialog->close();
    });
    EXPECT_EQ(ModalResult(form.exec()), ModalResult::Cancel);
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(form.PickedJalaliDate.isEmpty());
    EXPECT_TRUE(form.PickedGregorianDate.isEmpty());
}

TEST_F(CalendarForm, EsfandLengths)
{
    // Leap years are not always four years apart: 1403 follows 1399 by four, but the next is 1408,
    // and 1407 has only 29 days in Esfand.
    const struct {
        int year, days;
    } cases[] = {{1399, 30}, {1400, 29}, {1403, 30}, {1407, 29}, {1408, 30}};
    for (const auto& c : cases) {
        showMonth(c.year, 12);
        EXPECT_NE(cellOfDay(c.days), QPoint(-1, -1)) << c.year;
        EXPECT_EQ(cellOfDay(c.days + 1), QPoint(-1, -1)) << c.year;
        EXPECT_EQ(monthName(), q("اسفند"));
    }
}

TEST_F(CalendarForm, YearButtonsStopAtTheRange)
{
    auto* down = form.findChild<QToolButton*>(QStringLiteral("SpeedButton2"));
    auto* up = form.findChild<QToolButton*>(QStringLiteral("SpeedButton3"));
    // Starting one year inside each end, the first click must reach the limit and the second must
    // change nothing.
    showMonth(1301, 1);
    down->click();
    EXPECT_EQ(year(), u"1300");
    down->click();
    EXPECT_EQ(year(), u"1300");
    showMonth(1499, 1);
    up->click();
    EXPECT_EQ(year(), u"1500");
    up->click();
    EXPECT_EQ(year(), u"1500");
    // With no year in the box there is nothing to count from, so the button leaves it empty.
    form.findChild<QLineEdit*>(QStringLiteral("y"))->clear();
    up->click();
    EXPECT_EQ(year(), QString());
}

TEST_F(CalendarForm, MonthButtonsStopAtTheEnds)
{
    auto* down = form.findChild<QToolButton*>(QStringLiteral("SpeedButton4"));
    auto* up = form.findChild<QToolButton*>(QStringLiteral("SpeedButton5"));
    showMonth(1403, 2);
    down->click();
    EXPECT_EQ(monthName(), q("فروردين"));
    down->click();
    EXPECT_EQ(monthName(), q("فروردين"));
    showMonth(1403, 11);
    up->click();
    EXPECT_EQ(monthName(), q("اسفند"));
    up->click();
    EXPECT_EQ(monthName(), q("اسفند"));
    for (int month = 1; month <= 12; ++month) {
        QAction* item = popupAction(month);
        ASSERT_NE(item, nullptr) << month;
        // The action carries the month counted from 0, so Farvardin is 0 and Esfand 11, while the
        // helpers here count from 1.
        EXPECT_EQ(item->data().toInt(), month - 1);
        item->trigger();
        EXPECT_EQ(monthName(), JalaliMonthName(month));
    }
}

TEST_F(CalendarForm, YearBoxTakesDigitsAndIgnoresYearsOutOfRange)
{
    showMonth(1403, 2);
    auto* y = form.findChild<QLineEdit*>(QStringLiteral("y"));
    // With the old year selected, the first digit typed replaces it; the letters are dropped and
    // 1402 is left.
    y->selectAll();
    QTest::keyClicks(y, QStringLiteral("14a0x2"));
    EXPECT_EQ(year(), u"1402");
    EXPECT_EQ(cellOfDay(1), QPoint(6, 1)); // 1402/02/01 was a Friday
    y->setText(QStringLiteral("1600"));
    EXPECT_EQ(cellOfDay(1), QPoint(6, 1));
    // Six empty cells come before day 1, so day 31 is the 37th cell: five full rows and two more,
    // which is column 1 of row 6. The sheet still shows 1402, although the box says 1600.
    EXPECT_EQ(cellOfDay(31), QPoint(1, 6));
}

TEST_F(CalendarForm, TodayLabelReturnsToTodaysMonth)
{
    const JalaliDate today = dateToJalali(QDate::currentDate());
    showMonth(1300, 1);
    QTest::mouseClick(form.findChild<QLabel*>(QStringLiteral("Label2")), Qt::LeftButton);
    EXPECT_EQ(year(), QString::number(today.year));
    EXPECT_EQ(monthName(), JalaliMonthName(today.month));
    const QPoint cell = cellOfDay(today.day);
    EXPECT_TRUE(form.cellLook(cell.x(), cell.y()).today);
}
