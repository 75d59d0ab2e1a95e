#pragma once

#include "need/need_form_base.h"

class QPushButton;
class QSplitter;

namespace diagram
{
class TDiagram;
class TGraphObject;
} // namespace diagram

namespace need
{

class HourPie;
class TChartRowPanel;

// Letters for the teaching posts of one unit: its teaching groups with the hours needed and
// given, and the letter rows of the selected group, which the user adds, changes and deletes.
class TFrmRecSignOrgNonMin : public NeedFormBase
{
    Q_OBJECT

public:
    TFrmRecSignOrgNonMin(db::Connection& a, const foundation::Session& s, const NeedFormArgs& args,
                         NeedHooks hooks, QWidget* parent = nullptr);
    ~TFrmRecSignOrgNonMin() override;

    DataSet* groups() const { return m_groups.get(); }
    DataSet* ads() const { return m_rows.get(); }
    DataGrid* groupGrid() const { return m_groupGrid; }
    DataGrid* rowGrid() const { return m_rowGrid; }
    QSplitter* splitter() const { return m_splitter; }
    const QString& groupTable() const { return m_main; }
    const QString& tableName() const { return m_non; }
    // How often the group totals were recomputed (after the opening).
    int recomputations() const { return m_recomputed; }

    // The chart page: the selected group's rows in two columns and the pies of its hours.
    void CreateChart();
    void FillPieGraph();
    void DiagramObjectSelect(diagram::TGraphObject* object);
    void DiagramObjectDblClick(diagram::TGraphObject* object);
    // "درج ابلاغ" and "حذف ابلاغ".
    void AdvGlowButton1Click();
    void AdvGlowButton2Click();
    void RzPageControlChange(int index);
    diagram::TDiagram* Diagram() const { return m_diagram; }
    TChartRowPanel* panel() const { return m_panel; }
    const QList<HourPie*>& pies() const { return m_pies; }
    QPushButton* AdvGlowButton1() const { return m_insert; }
    QPushButton* AdvGlowButton2() const { return m_remove; }
    // The RecID of the row last selected on the chart (0 for a new row).
    int currentRec() const { return m_currentRec; }

protected:
    bool postPending() override;
    QString checkProcedure() const override { return QStringLiteral("SP_CheckRecSignOrgNonMin"); }
    QString saveProcedure() const override { return QStringLiteral("SP_SaveRecSignOrgNonMin"); }
    QString rowTable() const override { return m_non; }
    void reload() override;
    void extraPicks(QList<letters::LookupPick>& picks, DataSet* set) override;

private:
    void fillGroups();
    void groupScrolled();
    void rowBeforePost(DataSet& set);
    void recomputeGroups();
    void recomputeNow();
    void buildChartPage();
    void currentFromRow();
    void placePanel();

    QString m_main, m_non;
    std::unique_ptr<DataSet> m_groups, m_rows, m_posts, m_fields;
    DataGrid* m_groupGrid = nullptr;
    DataGrid* m_rowGrid = nullptr;
    int m_prevHours = 0, m_prevType = 0;
    bool m_recomputePending = false;
    int m_recomputed = 0;
    diagram::TDiagram* m_diagram = nullptr;
    TChartRowPanel* m_panel = nullptr;
    QList<HourPie*> m_pies;
    QPushButton* m_insert = nullptr;
    QPushButton* m_remove = nullptr;
    int m_currentRec = 0;
};

} // namespace need
