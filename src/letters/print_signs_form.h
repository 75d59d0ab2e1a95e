#pragma once

#include "letters/print_signs_window.h"
#include "letters/sign_filter.h"

class QComboBox;
class QLineEdit;
class QSpinBox;

namespace letters
{

// "چاپ  ابلاغها": the confirmed and numbered letters of the session's region and year that
// meet the letter filter; the ticked ones print, each from a new page, with their rows padded
// to the chosen number of lines.
class TFrmPrintSigns : public PrintSignsWindow
{
    Q_OBJECT

public:
    TFrmPrintSigns(db::Connection& a, const foundation::Session& session,
                   QWidget* parent = nullptr);

    // Fills the year and region boxes and opens the list on the filter's condition.
    void OpenPrintList(const SqlCondition& condition);

    QLineEdit* codeEdit() const { return m_code; }
    QSpinBox* lineCount() const { return m_lines; }

protected:
    QList<LetterSheet> readSheets(const QList<qint64>& ids) override;

private:
    void filterByCode(const QString& text);

    QComboBox* m_year = nullptr;
    QComboBox* m_region = nullptr;
    QLineEdit* m_code = nullptr;
    QSpinBox* m_lines = nullptr;
};

} // namespace letters
