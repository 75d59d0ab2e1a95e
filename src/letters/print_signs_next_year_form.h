#pragma once

#include "letters/print_signs_window.h"
#include "letters/sign_filter.h"

class QLabel;

namespace letters
{

// "چاپ  ابلاغهاي ساماندهي سال بعد": the region's letters of the next school year, confirmed
// or not; the ticked ones print on the letter sheet, without a signer, with the copy text of
// the organised year and at least four row lines.
class TFrmPrintSignsNextYear : public PrintSignsWindow
{
    Q_OBJECT

public:
    TFrmPrintSignsNextYear(db::Connection& a, const foundation::Session& session,
                           QWidget* parent = nullptr);

    // Fills the year and region and opens the list; a condition narrows it.
    void OpenNextYearPrintList(const SqlCondition& condition = {});

protected:
    QList<LetterSheet> readSheets(const QList<qint64>& ids) override;

private:
    QLabel* m_year = nullptr;
    QLabel* m_region = nullptr;
};

} // namespace letters
