#pragma once

#include "letters/sign_rule_sets.h"

#include <QWidget>
#include <functional>

class DataGrid;
class DataNavigator;
class QAction;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace letters
{

// A letter rule editor: the rule grid with its navigator and, below it, the header and row,
// person and unit conditions of the current rule, each written by the formula editor as a
// Persian text with its SQL. The SQL of a condition shows on its toggle.
class SignRuleEditor : public QWidget
{
    Q_OBJECT

public:
    // `access` tells whether the user holds an access unit.
    SignRuleEditor(db::Connection& a, const foundation::Session& session, RuleKind kind,
                   std::function<bool(int)> access, QWidget* parent = nullptr);
    ~SignRuleEditor() override;

    SignRuleSets& sets() { return *m_sets; }
    DataGrid* grid() const { return m_grid; }
    DataNavigator* navigator() const { return m_nav; }
    QTabWidget* conditionTabs() const { return m_signTabs; }

    struct ConditionPane {
        QPlainTextEdit* user = nullptr;
        QPlainTextEdit* sql = nullptr;
        QAction* formula = nullptr;
        QPushButton* toggle = nullptr;
    };
    const ConditionPane& pane(SignRuleSets::Part part) const { return m_panes[part]; }

    // The formula editor over the condition; its answer goes into the current rule.
    void editCondition(SignRuleSets::Part part);
    void toggleSql(SignRuleSets::Part part);

protected:
    // Shows the page, opens the rules and applies the user's rights.
    void openRules();

private:
    QWidget* buildPane(SignRuleSets::Part part, QWidget* parent);
    void showConditions();
    void stateChanged();
    void applyRights();

    db::Connection& m_a;
    const foundation::Session& m_session;
    std::function<bool(int)> m_access;
    SignRuleSets* m_sets;
    QTabWidget* m_page = nullptr;
    DataGrid* m_grid = nullptr;
    DataNavigator* m_nav = nullptr;
    QTabWidget* m_signTabs = nullptr;
    ConditionPane m_panes[SignRuleSets::PartCount];
    bool m_canEdit = true;
    bool m_columnsShown = false;
};

// "مديريت قوانين ويرايشي ابلاغ": the letter edit rules of b_SignRules.
class TFrmSignSqlRuleMgmt : public SignRuleEditor
{
    Q_OBJECT

public:
    TFrmSignSqlRuleMgmt(db::Connection& a, const foundation::Session& session,
                        std::function<bool(int)> access, QWidget* parent = nullptr);
    void OpenSignRules() { openRules(); }
};

// "مديريت قوانين ساعات ابلاغ": the weekly obligatory hours rules of b_SignHoursRules.
class TFrmSignHoursMgmt : public SignRuleEditor
{
    Q_OBJECT

public:
    TFrmSignHoursMgmt(db::Connection& a, const foundation::Session& session,
                      std::function<bool(int)> access, QWidget* parent = nullptr);
    void OpenSignHoursRules() { openRules(); }
};

} // namespace letters
