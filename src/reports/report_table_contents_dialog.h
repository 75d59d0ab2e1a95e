#pragma once

#include <QDialog>

class DataGrid;
class DataSet;
class TndNewFindEdit;

namespace db
{
class Connection;
}
namespace foundation
{
struct Session;
}

namespace reports
{

// The rows of one dictionary table or report file, for a look while designing a report. The
// table is named by its dictionary id; what is read, under which titles and for which region
// comes from tableContentsFor (report_region.h), so no typed text reaches the statement.
class TfrmShowContentTables : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kMaxColumnWidth = 150;

    TfrmShowContentTables(db::Connection& a, const foundation::Session& s,
                          QWidget* parent = nullptr);

    // The table's dictionary id and the caption ("محتويات پرونده  " + the file's alias).
    void setTable(int tableId, const QString& caption);

    DataGrid* grid() const { return m_grid; }
    DataSet* contents() const { return m_set; }
    TndNewFindEdit* findEdit() const { return m_find; }
    // Opens the rows now (the dialog does it when shown); false after the message when the
    // table cannot be read.
    bool openContents();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    db::Connection& a;
    const foundation::Session& s;
    DataSet* m_set = nullptr;
    DataGrid* m_grid = nullptr;
    TndNewFindEdit* m_find = nullptr;
    int m_tableId = 0;
    bool m_opened = false;
};

} // namespace reports
