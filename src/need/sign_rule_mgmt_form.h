#pragma once

#include "need/classify_rules.h"
#include "need/unit_condition_memos.h"

#include <QWidget>
#include <functional>

class DataGrid;
class DataNavigator;
class QAction;
class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace need
{

class TrainGroupChartView;

// "مديريت قوانين ابلاغ": unit classes with their condition, bands per channel, the staff
// distribution of each band, the teaching-group chart of each class and the weekly teaching
// hours. The window only stores rows.
class TSignRuleMgmt : public QWidget
{
    Q_OBJECT

public:
    // `access` tells whether the user holds an access unit.
    TSignRuleMgmt(db::Connection& a, const foundation::Session& s, std::function<bool(int)> access,
                  QWidget* parent = nullptr);
    ~TSignRuleMgmt() override;

    void OpenRuleManagement();
    ClassifyRuleSets& sets() { return *m_sets; }
    TrainGroupChart& chart() { return *m_chart; }

    QTabWidget* pages = nullptr;
    QTabWidget* innerPages = nullptr;
    DataGrid* classGrid = nullptr;
    DataGrid* bandGrid = nullptr;
    DataGrid* staffGrid = nullptr;
    DataGrid* hoursGrid = nullptr;
    DataNavigator* classNav = nullptr;
    DataNavigator* bandNav = nullptr;
    DataNavigator* staffNav = nullptr;
    DataNavigator* hoursNav = nullptr;
    QComboBox* cmbChannel = nullptr;
    QPlainTextEdit* memUser = nullptr;
    QPlainTextEdit* memSql = nullptr;
    QPushButton* btnSql = nullptr;
    QPushButton* btnFormula = nullptr;
    QCheckBox* chkRelated = nullptr;
    QPushButton* btnFilter = nullptr;
    QPushButton* btnExit = nullptr;
    QAction* actCopy = nullptr;
    QAction* actClassId = nullptr;
    TrainGroupChartView* chartView = nullptr;
    QPushButton* btnChartInsert = nullptr;
    QPushButton* btnChartDelete = nullptr;
    QPushButton* btnChartSave = nullptr;

    // The group a new chart node takes (a test answers it); the search dialog otherwise.
    std::function<int(const QList<std::pair<int, QString>>&)> pickGroup;

    void CreateChart();
    void chartInsert();
    void chartDelete();
    void chartSave();
    void copyBand();
    void showClassId();
    void editCondition();
    void editFilter();
    QString filterSql() const { return m_filterSql; }

private:
    UnitConditionMemos m_condition;
    QWidget* buildClassPage();
    QWidget* buildHoursPage();
    void classMoved(bool fromDataSet);
    void channelChosen();
    void showConditionMemos();
    void applyRights();
    void updateActions();
    void showChart();
    // The chart is the class's: read-only with it and under the main window's lock.
    bool chartLocked() const;

    db::Connection& m_a;
    const foundation::Session& m_s;
    std::function<bool(int)> m_access;
    ClassifyRuleSets* m_sets; // a child, so that a lock reaches its data sets
    std::unique_ptr<TrainGroupChart> m_chart;
    QString m_filterUser, m_filterSql;
    bool m_moving = false;
};

} // namespace need
