#pragma once

#include "need/need_side_logic.h"

#include <QWidget>

class DataGrid;
class DataNavigator;
class DataSet;
class QComboBox;
class QTabWidget;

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

// The region's optional needs per school year and subject, and the permitted hour reductions
// of the personnel who care for disabled veterans.
class TParvareshiMoavenToMorabi : public QWidget
{
    Q_OBJECT

public:
    TParvareshiMoavenToMorabi(db::Connection& a, const foundation::Session& s,
                              QWidget* parent = nullptr);

    QTabWidget* Pages() const { return m_pages; }
    QComboBox* cmbSubject() const { return m_subject; }
    DataSet* NormQ() const { return m_norms; }
    DataSet* UnitsQ() const { return m_units; }
    DataSet* MoraghebQ() const { return m_caregivers; }
    DataGrid* NormGrid() const { return m_normGrid; }
    DataGrid* MoraghebGrid() const { return m_caregiverGrid; }
    const CaregiverLimits& limits() const { return m_limits; }

    // Re-reads the unit list and the norm rows of the chosen subject.
    void subjectChanged();
    // The unit picker of the unit-name cell.
    void pickUnit();

private:
    void buildNormPage();
    void buildCaregiverPage();
    int subject() const;
    void normBeforePost(DataSet& d);
    void caregiverBeforePost(DataSet& d);
    // Drops the row being edited once the refusal has been shown.
    void cancelLater(DataSet& d);

    db::Connection& a;
    const foundation::Session& s;
    QTabWidget* m_pages;
    QComboBox* m_subject;
    DataSet* m_units;
    DataSet* m_unitsA;
    DataSet* m_norms;
    DataSet* m_caregivers;
    DataGrid* m_normGrid;
    DataGrid* m_caregiverGrid;
    DataNavigator* m_normNavigator;
    DataNavigator* m_caregiverNavigator;
    CaregiverLimits m_limits;
};

} // namespace need
