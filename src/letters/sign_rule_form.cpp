/*
 * Builds an editor with a grid of rules above four condition panes, used for two kinds of rule
 * that differ by the RuleKind handed in. The constructor only creates and connects widgets;
 * openRules() then opens the data, attaches it to the grid and navigator and applies the rights.
 * After that the rules set drives the display: its signals refresh the condition texts and switch
 * the formula actions. Changes go the other way through m_sets, from the lookup picks in the grid
 * or from the formula dialog.
 */
#include "letters/sign_rule_form.h"

#include "core/data_set.h"
#include "core/session_guard.h"
#include "widgets/base_form.h"
#include "widgets/data_grid.h"
#include "widgets/data_navigator.h"
#include "widgets/formula_form.h"
#include "widgets/grid_tools.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace letters
{

SignRuleEditor::SignRuleEditor(db::Connection& a, const foundation::Session& session, RuleKind kind,
                               std::function<bool(int)> access, QWidget* parent)
    : QWidget(parent), m_a(a), m_session(session), m_access(std::move(access)),
      m_sets(new SignRuleSets(a, session, kind, this))
{
    setLayoutDirection(Qt::RightToLeft);
    resize(1000, 640);
    auto* main = new QVBoxLayout(this);
    m_page = new QTabWidget(this);
    m_page->setObjectName(QStringLiteral("PageControl1"));
    main->addWidget(m_page);

    auto* page = new QSplitter(Qt::Vertical, m_page);
    auto* top = new QWidget(page);
    auto* topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    m_grid = new DataGrid(top);
    m_grid->setObjectName(QStringLiteral("GrdRules"));
    m_nav = new DataNavigator(top);
    m_nav->setObjectName(QStringLiteral("NavRules"));
    topLayout->addWidget(m_grid, 1);
    topLayout->addWidget(m_nav);

    auto* bottom = new QWidget(page);
    auto* groups = new QHBoxLayout(bottom);
    groups->setContentsMargins(0, 0, 0, 0);
    auto* signBox = new QGroupBox(QStringLiteral("شروط ابلاغ"), bottom);
    auto* signLayout = new QVBoxLayout(signBox);
    m_signTabs = new QTabWidget(signBox);
    m_signTabs->setObjectName(QStringLiteral("PgSign"));
    // buildPane() has to run for all four parts before the rules set is connected below, because
    // showConditions() and stateChanged() use the pane pointers without testing them for null.
    m_signTabs->addTab(buildPane(SignRuleSets::Header, m_signTabs), QStringLiteral("سربرگ"));
    m_signTabs->addTab(buildPane(SignRuleSets::Row, m_signTabs), QStringLiteral("رديف"));
    signLayout->addWidget(m_signTabs);
    groups->addWidget(signBox);
    const auto box = [&](const QString& title, SignRuleSets::Part part) {
        auto* g = new QGroupBox(title, bottom);
        auto* l = new QVBoxLayout(g);
        l->addWidget(buildPane(part, g));
        groups->addWidget(g);
    };
    box(QStringLiteral("شروط پرسنل"), SignRuleSets::Person);
    box(QStringLiteral("شروط واحد سازماني"), SignRuleSets::Unit);
    page->setStretchFactor(0, 3);
    page->setStretchFactor(1, 2);
    m_page->addTab(page, kind == RuleKind::Edit ? QStringLiteral("قواعد ويرايشي")
                                                : QStringLiteral("قوانين ساعات ابلاغ"));

    DataSet& rules = m_sets->rules();
    // The condition memos hold copies and are not bound to the set, so they need refreshing when
    // the current rule, its values or the whole list changes.
    connect(&rules, &DataSet::currentChanged, this, [this] { showConditions(); });
    connect(&rules, &DataSet::rowChanged, this, [this] { showConditions(); });
    connect(&rules, &DataSet::rowsReset, this, [this] { showConditions(); });
    connect(&rules, &DataSet::stateChanged, this, [this] { stateChanged(); });
    const LookupPick state{.column = QStringLiteral("state_name"),
                           .list = &m_sets->states(),
                           .keyField = QStringLiteral("state_id"),
                           .listKey = QStringLiteral("id"),
                           .apply = [this](const QString& key) { m_sets->setState(key); }};
    // The rule's region_id is matched against the list's code column, whereas a state is matched
    // by id.
    const LookupPick region{.column = QStringLiteral("region_name"),
                            .list = &m_sets->regions(),
                            .keyField = QStringLiteral("region_id"),
                            .listKey = QStringLiteral("code"),
                            .apply = [this](const QString& key) { m_sets->setRegion(key); }};
    // m_canEdit is read through the lambda at the time of use, since applyRights() sets it only
    // later, when the rules are opened.
    installLookupPicks(m_grid, {state, region}, [this] { return m_canEdit; });
}

SignRuleEditor::~SignRuleEditor()
{
    // The grid and navigator point to a set that belongs to m_sets. Detaching them while all of
    // these still exist means the order in which they are destroyed afterwards does not matter.
    m_grid->setDataSet(nullptr);
    m_nav->setDataSet(nullptr);
}

QWidget* SignRuleEditor::buildPane(SignRuleSets::Part part, QWidget* parent)
{
    static const char* const names[] = {"Sign", "SignD", "Personel", "Org"};
    // The part is an index here and into m_panes, so names[] must follow the order of the Part
    // values. The second name, for example, yields memSignDUserText, actSignDFormula and
    // btnSignDSql.
    const QString name = QLatin1String(names[part]);
    auto* w = new QWidget(parent);
    auto* l = new QVBoxLayout(w);
    ConditionPane& p = m_panes[part];
    p.user = new QPlainTextEdit(w);
    p.user->setObjectName(QStringLiteral("mem") + name + QStringLiteral("UserText"));
    p.sql = new QPlainTextEdit(w);
    p.sql->setObjectName(QStringLiteral("mem") + name + QStringLiteral("SQLText"));
    p.sql->setLayoutDirection(Qt::LeftToRight);
    // Both memos are read-only because the Persian text and its SQL must change as a pair, which
    // happens through the formula dialog; typing in one would leave the other behind.
    for (QPlainTextEdit* memo : {p.user, p.sql})
        memo->setReadOnly(true);
    setPersianMemo(p.user);
    p.sql->hide();
    l->addWidget(p.user, 1);
    l->addWidget(p.sql, 1);

    auto* buttons = new QHBoxLayout;
    p.formula = new QAction(QStringLiteral("فرمول"), this);
    p.formula->setObjectName(QStringLiteral("act") + name + QStringLiteral("Formula"));
    connect(p.formula, &QAction::triggered, this, [this, part] { editCondition(part); });
    auto* formula = new QToolButton(w);
    // The button takes its text and enabled state from the action, so stateChanged() only has to
    // switch the action.
    formula->setDefaultAction(p.formula);
    formula->setToolButtonStyle(Qt::ToolButtonTextOnly);
    p.toggle = new QPushButton(QStringLiteral("SQL"), w);
    p.toggle->setObjectName(QStringLiteral("btn") + name + QStringLiteral("Sql"));
    connect(p.toggle, &QPushButton::clicked, this, [this, part] { toggleSql(part); });
    buttons->addWidget(formula);
    buttons->addWidget(p.toggle);
    buttons->addStretch();
    l->addLayout(buttons);
    return w;
}

void SignRuleEditor::openRules()
{
    m_page->setCurrentIndex(0);
    m_grid->guarded([this] { m_sets->open(); });
    m_grid->setDataSet(&m_sets->rules());
    m_nav->setDataSet(&m_sets->rules());
    // Columns are laid out on the first opening only; opening the rules again leaves them as they
    // stand.
    if (!m_columnsShown) {
        QList<GridColumn> columns;
        for (const SignRuleSets::Column& c : SignRuleSets::gridColumns(m_sets->kind()))
            columns.append({c.name, c.title});
        showGridColumns(m_grid, columns);
        m_columnsShown = true;
    }
    applyRights();
    stateChanged();
    showConditions();
}

void SignRuleEditor::applyRights()
{
    const RuleRightUnits units = SignRuleSets::rightUnits(m_sets->kind());
    foundation::setWriteUnits(this, {units.insert, units.edit, units.remove});
    foundation::DataRights rights;
    // Without an access function every right is granted; otherwise each right is asked for by its
    // own unit.
    rights.insert = !m_access || m_access(units.insert);
    rights.edit = !m_access || m_access(units.edit);
    rights.remove = !m_access || m_access(units.remove);
    // Either right is enough for the lookup picks, because a new rule needs its state and region
    // chosen too. A user who may only delete gets false.
    m_canEdit = rights.edit || rights.insert;
    foundation::applyGridRights(m_grid, rights);
    foundation::applyNavigatorRights(m_nav, rights);
}

void SignRuleEditor::showConditions()
{
    const DataSet& rules = m_sets->rules();
    // With the set closed or empty there is no rule to read, so the panes are cleared rather than
    // left showing the previous one.
    const bool row = rules.isActive() && !rules.isEmpty();
    for (int i = 0; i < SignRuleSets::PartCount; ++i) {
        const RuleCondition& c = SignRuleSets::conditions().at(i);
        const QString user = row ? rules.value(c.userColumn).toString() : QString();
        const QString sql = row ? rules.value(c.sqlColumn).toString() : QString();
        // Setting the text again would reset the cursor, scroll position and undo history, so an
        // unchanged memo is left alone. The hidden memo is updated as well, which lets toggleSql()
        // merely swap the two.
        if (m_panes[i].user->toPlainText() != user) m_panes[i].user->setPlainText(user);
        if (m_panes[i].sql->toPlainText() != sql) m_panes[i].sql->setPlainText(sql);
    }
}

void SignRuleEditor::stateChanged()
{
    // The row condition's action stays as it is; the others follow the rule's editing. A
    // locked form never edits, so they stay disabled there.
    const bool editing = m_sets->rules().isEditing();
    for (SignRuleSets::Part p : {SignRuleSets::Header, SignRuleSets::Person, SignRuleSets::Unit})
        m_panes[p].formula->setEnabled(editing);
}

void SignRuleEditor::toggleSql(SignRuleSets::Part part)
{
    ConditionPane& p = m_panes[part];
    // isHidden() tells whether the memo itself was hidden; isVisible() would also be false
    // whenever a parent, such as an unselected tab, is not showing.
    const bool showSql = p.sql->isHidden();
    p.sql->setVisible(showSql);
    p.user->setVisible(!showSql);
    // The button names the view the next click brings: the first click shows the SQL and changes
    // the label to the Persian one.
    p.toggle->setText(showSql ? QStringLiteral("فارسي") : QStringLiteral("SQL"));
}

void SignRuleEditor::editCondition(SignRuleSets::Part part)
{
    // The row condition's action is not switched by stateChanged(), so for that part it is
    // isActive() that stops the dialog before the rules are open.
    if (!m_panes[part].formula->isEnabled() || !m_sets->rules().isActive()) return;
    const RuleCondition& c = SignRuleSets::conditions().at(part);
    orgs::TFrmFormula editor(m_a, m_session, m_sets->rules().value(c.userColumn).toString(),
                             c.table, c.alias, QString(), QString(), this);
    // The dialog gets its fields before exec(), which blocks until it is closed. Its Accepted
    // member then decides, not the value exec() returns.
    orgs::LoadFormulaFields(editor, c.dictionaryId, c.visibleOnly);
    editor.exec();
    if (!editor.Accepted) return;
    const QString user = editor.UserText;
    const QString sql = editor.SqlText;
    // Both texts are stored in one call, so a rule does not end up with new wording over old SQL.
    // The memos are not written here; they follow the signals of the rules set.
    m_grid->guarded([&] { m_sets->setCondition(part, user, sql); });
}

// The kind passed on selects the grid columns, the units asked for rights and the tab title.
// Construction loads nothing, so openRules() still has to be called.
TFrmSignSqlRuleMgmt::TFrmSignSqlRuleMgmt(db::Connection& a, const foundation::Session& session,
                                         std::function<bool(int)> access, QWidget* parent)
    : SignRuleEditor(a, session, RuleKind::Edit, std::move(access), parent)
{
    setObjectName(QStringLiteral("FrmSignSqlRuleMgmt"));
    setWindowTitle(QStringLiteral("مديريت قوانين ويرايشي ابلاغ"));
}

// Shares all behaviour with the form above; apart from the kind, only the object name and window
// title are its own.
TFrmSignHoursMgmt::TFrmSignHoursMgmt(db::Connection& a, const foundation::Session& session,
                                     std::function<bool(int)> access, QWidget* parent)
    : SignRuleEditor(a, session, RuleKind::Hours, std::move(access), parent)
{
    setObjectName(QStringLiteral("FrmSignHoursMgmt"));
    setWindowTitle(QStringLiteral("مديريت قوانين ساعات ابلاغ"));
}

} // namespace letters
