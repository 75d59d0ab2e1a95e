#pragma once

#include <QWidget>

class GroupedGrid;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace db
{
class Connection;
}
namespace foundation
{
struct Session;
}

namespace need
{

// The balance of the region's staffing need against its letters: per unit, teaching group and
// post, computed on the server for a criterion date; the personnel who should hold letters;
// and the letter rows of each unit that has a need.
class TFrmBalanceRep : public QWidget
{
    Q_OBJECT

public:
    TFrmBalanceRep(db::Connection& a, const foundation::Session& s, QWidget* parent = nullptr);

    QLineEdit* date_melak() const { return m_date; }
    QTabWidget* pages() const { return m_pages; }
    GroupedGrid* BalanceGrid() const { return m_balance; }
    GroupedGrid* PersonnelGrid() const { return m_personnel; }
    GroupedGrid* UnitsGrid() const { return m_units; }
    GroupedGrid* LettersGrid() const { return m_letters; }
    QPlainTextEdit* traceMemo() const { return m_trace; }
    QLabel* waitLabel() const { return m_wait; }
    QPushButton* btnRecompute() const { return m_recompute; }
    bool personnelRead() const { return m_personnelRead; }
    bool unitsRead() const { return m_unitsRead; }

    // "محاسبه دوباره گزارش".
    void recompute();
    // The date's text as the checks read it.
    QString dateText() const;
    // "نمايش ابلاغها": the letter rows of the selected unit.
    void showUnitLetters();
    // "Excel" of a grid: the save dialog, then the workbook.
    void exportGrid(GroupedGrid* grid);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void pageShown(int page);
    void showTrace();
    QWidget* balancePage();
    QWidget* personnelPage();
    QWidget* unitsPage();

    db::Connection& a;
    const foundation::Session& s;
    QTabWidget* m_pages;
    QLineEdit* m_date = nullptr;
    QLabel* m_wait = nullptr;
    QPushButton* m_recompute = nullptr;
    GroupedGrid* m_balance = nullptr;
    GroupedGrid* m_personnel = nullptr;
    GroupedGrid* m_units = nullptr;
    GroupedGrid* m_letters = nullptr;
    QPlainTextEdit* m_trace = nullptr;
    bool m_personnelRead = false;
    bool m_unitsRead = false;
    qint64 m_lettersOf = -1;
};

} // namespace need
