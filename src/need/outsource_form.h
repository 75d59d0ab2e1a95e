#pragma once

#include <QWidget>

class DataGrid;
class DataNavigator;
class DataSet;
class QComboBox;
class QPushButton;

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

// The region's purchased-service hours: per school year, unit and teaching group, the hours and
// persons handed over to the private sector, optionally for a post, over a period.
class TfrmOutSource : public QWidget
{
    Q_OBJECT

public:
    TfrmOutSource(db::Connection& a, const foundation::Session& s, QWidget* parent = nullptr);

    DataSet* OutSourceQ() const { return m_rows; }
    DataSet* OrgQ() const { return m_orgs; }
    DataGrid* Grid() const { return m_grid; }
    DataNavigator* Navigator() const { return m_navigator; }
    QComboBox* cmbYear() const { return m_year; }
    QPushButton* BtnExit() const { return m_exit; }

    // The "..." of a name cell: the unit, teaching-group or post picker.
    void pickFor(const QString& field);

private:
    void openSets();

    db::Connection& a;
    const foundation::Session& s;
    DataSet* m_rows;
    DataSet* m_orgs;
    DataSet* m_groups;
    DataSet* m_posts;
    DataGrid* m_grid;
    DataNavigator* m_navigator;
    QComboBox* m_year;
    QPushButton* m_exit;
};

} // namespace need
