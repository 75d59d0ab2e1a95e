#pragma once

#include <QDate>
#include <QWidget>
#include <memory>

class DataGrid;
class DataSet;
class QLabel;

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

// The first day of the payroll month and why there is none: the Persian message for a missing
// year or month parameter, else empty.
struct PayrollDay {
    QDate day;
    QString refusal;
};
PayrollDay payrollReferenceDay(db::Connection& a);

// "گزارش افرادي که ابلاغ ندارند": the persons of the region whose employment state needs a
// letter and who have none for the payroll month.
class TfrmNonSignPersonnel : public QWidget
{
    Q_OBJECT

public:
    TfrmNonSignPersonnel(db::Connection& a, const foundation::Session& session,
                         QWidget* parent = nullptr);
    ~TfrmNonSignPersonnel() override;

    DataSet& list() { return *m_list; }
    DataGrid* grid() const { return m_grid; }
    QLabel* countLabel() const { return m_count; }
    QDate referenceDay() const { return m_day; }
    // Reads the parameters and the list; shows a missing parameter's message.
    void openList();

private:
    db::Connection& m_a;
    const foundation::Session& m_session;
    std::unique_ptr<DataSet> m_list;
    DataGrid* m_grid = nullptr;
    QLabel* m_count = nullptr;
    QDate m_day;
};

} // namespace letters
