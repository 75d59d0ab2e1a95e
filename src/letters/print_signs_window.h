#pragma once

#include "letters/letter_sheet.h"

#include <QWidget>
#include <memory>

class DataGrid;
class DataSet;
class QPushButton;

namespace db
{
class Connection;
}
namespace foundation
{
struct Session;
}

namespace letters
{

// What the two letter print windows share: the list of letters in a grid with a tick box a
// row, the buttons that tick every row and none, and the print of the ticked letters in the
// preview. A window lays the buttons and the grid out and reads the sheets of its letters.
class PrintSignsWindow : public QWidget
{
    Q_OBJECT

public:
    ~PrintSignsWindow() override;

    DataSet& list() { return *m_list; }
    DataGrid* grid() const { return m_grid; }
    QPushButton* printButton() const { return m_print; }
    QPushButton* selectAllButton() const { return m_selectAll; }
    QPushButton* clearButton() const { return m_clear; }
    // What the last print showed in the preview.
    const QList<LetterSheet>& lastSheets() const { return m_lastSheets; }

    void selectAll();
    void clearSelection();
    // The ticked letters in the preview; a message when none is ticked or none has a sheet.
    void printSelected();

protected:
    PrintSignsWindow(db::Connection& a, const foundation::Session& session, QWidget* parent);

    // The sheets of the ticked letters (by header id).
    virtual QList<LetterSheet> readSheets(const QList<qint64>& ids) = 0;

    db::Connection& m_a;
    const foundation::Session& m_session;
    std::unique_ptr<DataSet> m_list;
    DataGrid* m_grid = nullptr;
    QPushButton* m_selectAll = nullptr;
    QPushButton* m_clear = nullptr;
    QPushButton* m_print = nullptr;
    QList<LetterSheet> m_lastSheets;
};

} // namespace letters
