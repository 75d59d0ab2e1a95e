#pragma once

#include "letters/letter_sheet.h"
#include "letters/sign_filter.h"

#include <QWidget>
#include <memory>

class DataGrid;
class DataSet;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace foundation
{
struct Session;
}

namespace letters
{

// "چاپ  ابلاغها": the confirmed and numbered letters of the session's region and year that
// meet the letter filter; the ticked ones print, each from a new page, with their rows padded
// to the chosen number of lines.
class TFrmPrintSigns : public QWidget
{
    Q_OBJECT

public:
    TFrmPrintSigns(db::Connection& a, const foundation::Session& session,
                   QWidget* parent = nullptr);
    ~TFrmPrintSigns() override;

    // Fills the year and region boxes and opens the list on the filter's condition.
    void OpenPrintList(const SqlCondition& condition);

    DataSet& list() { return *m_list; }
    DataGrid* grid() const { return m_grid; }
    QLineEdit* codeEdit() const { return m_code; }
    QSpinBox* lineCount() const { return m_lines; }
    QPushButton* printButton() const { return m_print; }
    QPushButton* selectAllButton() const { return m_selectAll; }
    QPushButton* clearButton() const { return m_clear; }
    // What the last print showed in the preview.
    const QList<LetterSheet>& lastSheets() const { return m_lastSheets; }

    void selectAll();
    void clearSelection();
    void printSelected();

private:
    void filterByCode(const QString& text);
    void shapeColumns();
    QList<qint64> tickedIds() const;

    db::Connection& m_a;
    const foundation::Session& m_session;
    std::unique_ptr<DataSet> m_list;
    DataGrid* m_grid = nullptr;
    QComboBox* m_year = nullptr;
    QComboBox* m_region = nullptr;
    QLineEdit* m_code = nullptr;
    QSpinBox* m_lines = nullptr;
    QPushButton* m_selectAll = nullptr;
    QPushButton* m_clear = nullptr;
    QPushButton* m_print = nullptr;
    QList<LetterSheet> m_lastSheets;
};

} // namespace letters
