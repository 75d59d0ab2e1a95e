#pragma once

#include <QWidget>
#include <memory>

class DataGrid;
class DataSet;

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

// Shows a window as a child of the MDI area that holds `near`, or as a window of its own when
// there is no area.
void showBeside(QWidget* near, QWidget* window);

// The Persian name of a kind of change in the change log ("UPDATE" and the others).
QString logTypeText(const QString& type);

// The change log of one letter header or row ("مشاهده سوابق تغييرات"), read-only.
class TFrmShowLog : public QWidget
{
    Q_OBJECT

public:
    explicit TFrmShowLog(db::Connection& a, QWidget* parent = nullptr);
    ~TFrmShowLog() override;

    // Lists the history through showTableLogs; `table` is "b_significations_Head" or
    // "b_significations_Detail".
    void showLogs(const QString& table, qint64 id, int userId);
    DataGrid* grid() const { return m_grid; }
    DataSet& logs() { return *m_logs; }

private:
    db::Connection& m_a;
    std::unique_ptr<DataSet> m_logs;
    DataGrid* m_grid;
};

// Opens the change log of a header or row in a new window beside `from`.
TFrmShowLog* openTableLog(QWidget* from, db::Connection& a, const QString& table, qint64 id,
                          int userId);

// The deleted headers of the session's region with their deleted rows.
class TFrmListDeletedSigns : public QWidget
{
    Q_OBJECT

public:
    TFrmListDeletedSigns(db::Connection& a, const foundation::Session& session,
                         QWidget* parent = nullptr);
    ~TFrmListDeletedSigns() override;

    DataGrid* headerGrid() const { return m_headerGrid; }
    DataGrid* rowsGrid() const { return m_rowsGrid; }
    DataSet& headers() { return *m_headers; }
    DataSet& rows() { return *m_rows; }
    // The popup command: the change log of the current record of the grid used last.
    TFrmShowLog* showChangeLog();
    // Reads the store again.
    void reload();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void filterRows();

    db::Connection& m_a;
    const foundation::Session& m_session;
    std::unique_ptr<DataSet> m_headers, m_rows;
    DataGrid* m_headerGrid;
    DataGrid* m_rowsGrid;
    bool m_rowsUsedLast = false;
};

} // namespace letters
