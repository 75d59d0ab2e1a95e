#pragma once

#include <QDialog>
#include <QHash>

class DataGrid;
class DataNavigator;
class DataSet;
class QLineEdit;
class QPushButton;

namespace db
{
class Connection;
}
namespace foundation
{
struct Session;
}

namespace orgs
{

// "نرمهاي كنترل ظرفيت مدارس": the least and most students per kind of school.
class TFrmOrgCapacityNorms : public QDialog
{
    Q_OBJECT
public:
    TFrmOrgCapacityNorms(db::Connection& a, const foundation::Session& s,
                         QWidget* parent = nullptr);
    DataSet& norms() { return *m_norms; }
    DataGrid* Grid = nullptr;
    DataNavigator* Navigator = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;
    void okClick();

private:
    db::Connection& m_a;
    const foundation::Session& m_s;
    DataSet* m_norms;
    QList<DataSet*> m_lookups;
};

// "اطلاعات آماري ظرفيت مدارس": the classes of each unit of the region in the current year, per
// grade and field of study, or per course.
class TFrmOrgsClassCapacity : public QDialog
{
    Q_OBJECT
public:
    TFrmOrgsClassCapacity(db::Connection& a, const foundation::Session& s,
                          QWidget* parent = nullptr);
    ~TFrmOrgsClassCapacity() override;
    DataSet& units() { return *m_units; }
    DataSet& rows() { return *m_rows; }
    DataSet& grades() { return *m_grades; }
    DataGrid* UnitsGrid = nullptr;
    DataGrid* RowsGrid = nullptr;
    DataNavigator* RowsNavigator = nullptr;
    QList<QLineEdit*> Filters;
    QPushButton* BtnExit = nullptr;
    // Picks the grade, the field of study or the course of the current row with the search
    // dialog.
    void pickGrade();
    void pickField();
    void pickCourse();
    void filterUnits(int column, const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void unitChanged();
    void placeFilters();
    db::Connection& m_a;
    const foundation::Session& m_s;
    DataSet* m_units;
    DataSet* m_rows;
    DataSet* m_grades;
    DataSet* m_fields;
    DataSet* m_courses;
    int m_section = 0;
    qint64 m_unit = 0;
    bool m_lookupsAdded = false;
    QWidget* m_filterBar = nullptr;
};

} // namespace orgs
