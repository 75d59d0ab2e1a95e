#pragma once

#include "need/need_chart_layout.h"
#include "need/need_form_base.h"

class QAction;

namespace diagram
{
class TDiagram;
class TGraphNode;
class TGraphObject;
} // namespace diagram

namespace need
{

class TChartRowPanel;

// Letters for the non-teaching posts of one unit: one slot per post the unit needs, filled
// with the letter rows in force on the criterion date.
class TFrmRecSignOrgMin : public NeedFormBase
{
    Q_OBJECT

public:
    TFrmRecSignOrgMin(db::Connection& a, const foundation::Session& s, const NeedFormArgs& args,
                      NeedHooks hooks, QWidget* parent = nullptr);
    ~TFrmRecSignOrgMin() override;

    DataSet* ads() const { return m_ads.get(); }
    DataGrid* SMDBGrid() const { return m_grid; }
    const QString& tableName() const { return m_table; }
    // "حذف ابلاغ": removes the letter row of the current slot.
    void DeleteExecute();

    // The chart page: build, place and join the boxes, always in this order.
    void CreateChart();
    void ArangeChart();
    void LinkChart();
    void RebuildChart();
    // The first box of a teaching group.
    diagram::TGraphNode* FindObject(int groupId) const;
    void DiagramObjectDblClick(diagram::TGraphObject* object);
    void RzPageControlChange(int index);
    diagram::TDiagram* Diagram() const { return m_diagram; }
    TChartRowPanel* panel() const { return m_panel; }

protected:
    bool postPending() override;
    QString checkProcedure() const override { return QStringLiteral("SP_CheckRecSignOrgMin"); }
    QString saveProcedure() const override { return QStringLiteral("SP_SaveRecSignOrgMin"); }
    QString rowTable() const override { return m_table; }
    void reload() override;

private:
    QString m_table;
    std::unique_ptr<DataSet> m_ads;
    DataGrid* m_grid = nullptr;
    QAction* m_delete = nullptr;
    diagram::TDiagram* m_diagram = nullptr;
    TChartRowPanel* m_panel = nullptr;
    ChartParents m_parents; // of the last CreateChart
};

} // namespace need
