#pragma once

#include <QDialog>

class DataGrid;
class DataSet;
class QTimer;

namespace db
{
class Connection;
}

namespace shell
{

// "کاربران فعال": the sessions recorded in al_onlineuser, read again every five seconds.
class TfrmOnlineUser : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmOnlineUser(db::Connection& a, QWidget* parent = nullptr);

    DataSet* query() const { return m_query; }
    DataGrid* grid() const { return m_grid; }
    QTimer* timer() const { return m_timer; }

    // Closes and opens the query again (the timer's tick).
    void requery();

protected:
    void showEvent(QShowEvent* event) override;

private:
    db::Connection& m_a;
    DataSet* m_query;
    DataGrid* m_grid;
    QTimer* m_timer;
};

} // namespace shell
