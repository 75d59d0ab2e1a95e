/*
 * Builds the pair of memos that show a unit condition as Persian text and as SQL, and runs the
 * formula editor that rewrites them. The two texts live in the memos alone: editUnitCondition
 * starts from the Persian one and replaces both together, so they stay a matching pair. Storing
 * them is left to the caller, as is connecting the formula button.
 */
#include "need/unit_condition_memos.h"

#include "need/rule_fields.h"
#include "widgets/data_grid.h"
#include "widgets/formula_form.h"
#include "widgets/grid_tools.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace need
{

UnitConditionMemos addUnitConditionMemos(QWidget* owner, QVBoxLayout* layout)
{
    UnitConditionMemos m;
    m.user = new QPlainTextEdit(owner);
    m.user->setObjectName(QStringLiteral("memOrgUserText"));
    m.sql = new QPlainTextEdit(owner);
    m.sql->setObjectName(QStringLiteral("memOrgSQLText"));
    m.sql->setLayoutDirection(Qt::LeftToRight);
    for (QPlainTextEdit* memo : {m.user, m.sql})
        memo->setReadOnly(true);
    letters::setPersianMemo(m.user);
    m.sql->hide();
    layout->addWidget(m.user, 1);
    layout->addWidget(m.sql, 1);
    m.buttons = new QHBoxLayout;
    m.formula = new QPushButton(QStringLiteral("فرمول"), owner);
    m.formula->setObjectName(QStringLiteral("btnFormula"));
    m.toggle = new QPushButton(QStringLiteral("SQL"), owner);
    m.toggle->setObjectName(QStringLiteral("btnSql"));
    m.buttons->addWidget(m.formula);
    m.buttons->addWidget(m.toggle);
    m.buttons->addStretch();
    layout->addLayout(m.buttons);
    // The slot keeps its own copy of the struct, so the connection has to come after the members
    // it uses are set. isHidden tells the memo's own state even while the window is not yet shown,
    // where isVisible would be false for both.
    QObject::connect(m.toggle, &QPushButton::clicked, owner, [m] {
        const bool showSql = m.sql->isHidden();
        m.sql->setVisible(showSql);
        m.user->setVisible(!showSql);
        m.toggle->setText(showSql ? QStringLiteral("فارسي") : QStringLiteral("SQL"));
    });
    return m;
}

bool editUnitCondition(db::Connection& a, const foundation::Session& s,
                       const UnitConditionMemos& memos, bool relatedOnly, DataGrid* guard,
                       QWidget* parent)
{
    orgs::TFrmFormula editor(a, s, memos.user->toPlainText(), QStringLiteral("dbo.b_orgs"),
                             QStringLiteral("O"), QString(), QString(), parent);
    guard->guarded([&] { editor.RuleFields = unitRuleFields(a, relatedOnly); });
    editor.exec();
    // A cancelled edit leaves both memos as they were.
    if (!editor.Accepted) return false;
    memos.user->setPlainText(editor.UserText);
    memos.sql->setPlainText(editor.SqlText);
    return true;
}

} // namespace need
