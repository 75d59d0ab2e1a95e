#pragma once

#include "letters/letter_sheet.h"
#include "letters/sign_filter.h"

#include <QWidget>
#include <memory>

class DataGrid;
class DataSet;
class QLabel;
class QPushButton;

namespace foundation
{
struct Session;
}

namespace letters
{

// "چاپ  ابلاغهاي ساماندهي سال بعد": the region's letters of the next school year, confirmed
// or not; the ticked ones print on the letter sheet, without a signer, with the copy text of
// the organised year and at least four row lines.
class TFrmPrintSignsNextYear : public QWidget
{
    Q_OBJECT

public:
    TFrmPrintSignsNextYear(db::Connection& a, const foundation::Session& session,
                           QWidget* parent = nullptr);
    ~TFrmPrintSignsNextYear() override;

    // Fills the year and region and opens the list; a condition narrows it.
    void OpenNextYearPrintList(const SqlCondition& condition = {});

    DataSet& list() { return *m_list; }
    DataGrid* grid() const { return m_grid; }
    const QList<LetterSheet>& lastSheets() const { return m_lastSheets; }

    void selectAll();
    void clearSelection();
    void printSelected();

private:
    db::Connection& m_a;
    const foundation::Session& m_session;
    std::unique_ptr<DataSet> m_list;
    DataGrid* m_grid = nullptr;
    QLabel* m_year = nullptr;
    QLabel* m_region = nullptr;
    QList<LetterSheet> m_lastSheets;
};

} // namespace letters
