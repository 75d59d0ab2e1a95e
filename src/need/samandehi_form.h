#pragma once

#include "need/samandehi_rules.h"
#include "need/unit_condition_memos.h"

#include <QDialog>
#include <QWidget>

class DataGrid;
class DataNavigator;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTimer;

namespace need
{

// "شرط ": ticks the courses, course fields or grades of one rule.
class TFrmHourMngConditionMaker : public QDialog
{
    Q_OBJECT

public:
    // `readOnly`: the choices are shown and nothing is stored.
    TFrmHourMngConditionMaker(db::Connection& a, RuleChoice mode, qint64 ruleId,
                              QWidget* parent = nullptr, bool readOnly = false);

    QListWidget* list = nullptr;
    QPushButton* btnAll = nullptr;
    QPushButton* btnNone = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

    void okClick();

private:
    db::Connection& m_a;
    RuleChoice m_mode;
    qint64 m_rule;
    bool m_readOnly;
};

// "مديريت ساعات ساماندهي": the organising hour rules of the region and, read only, those the
// central site set for it, with their download.
class TFrmHoursHoursMgmt : public QWidget
{
    Q_OBJECT

public:
    TFrmHoursHoursMgmt(db::Connection& a, const foundation::Session& s, QWidget* parent = nullptr);
    ~TFrmHoursHoursMgmt() override;

    void OpenSamandehiRules();
    SamandehiRuleSets& sets() { return *m_sets; }

    QTabWidget* pages = nullptr;
    DataGrid* grid = nullptr;
    DataNavigator* nav = nullptr;
    QButtonGroup* basis = nullptr;
    QLineEdit* coefficient = nullptr;
    QGroupBox* coefficientBox = nullptr;
    QGroupBox* vahedBox = nullptr;
    QButtonGroup* vahed = nullptr;
    QTabWidget* conditionTabs = nullptr;
    QPlainTextEdit* memUser = nullptr;
    QPlainTextEdit* memSql = nullptr;
    QPushButton* btnSql = nullptr;
    QPushButton* btnFormula = nullptr;
    QPushButton* btnCourse = nullptr;
    QPushButton* btnField = nullptr;
    QPushButton* btnGrade = nullptr;
    QPushButton* btnExit = nullptr;
    // Site page
    QLabel* lblRegion = nullptr;
    DataGrid* siteGrid = nullptr;
    QPlainTextEdit* siteUser = nullptr;
    QPlainTextEdit* siteSql = nullptr;
    QPushButton* btnSiteSql = nullptr;
    QPushButton* btnDownload = nullptr;
    QPlainTextEdit* memDownload = nullptr;
    QProgressBar* pbDownload = nullptr;

    // What decides the visible controls; run when idle.
    void updateBasisControls();
    void editCondition();
    void openChoices(RuleChoice mode);
    void download();
    // The dialog the choice buttons open (a test answers it); null when none is open.
    std::function<void(TFrmHourMngConditionMaker&)> onChoiceDialog;

protected:
    void showEvent(QShowEvent* event) override;

private:
    UnitConditionMemos m_condition;
    QWidget* buildRulePage();
    QWidget* buildSitePage();
    void showCondition();
    void showSiteCondition();
    void basisClicked(int id);
    void vahedClicked(int id);

    db::Connection& m_a;
    const foundation::Session& m_s;
    SamandehiRuleSets* m_sets; // a child, so that a lock reaches its data sets
    QTimer* m_idle = nullptr;
};

} // namespace need
