#pragma once

#include "db/db_error.h"

#include <QString>
#include <QStringList>

namespace db
{
class Connection;
}

namespace server
{

// A stored error rule that cannot run: the Persian text names the rule, detail() holds the
// database's own text.
class FormRuleError : public db::DbError
{
public:
    FormRuleError(const QString& text, const QString& detail) : db::DbError(text), m_detail(detail)
    {
    }
    const QString& detail() const { return m_detail; }

private:
    QString m_detail;
};

// The views form_v_<id>, one per statistical form: its statistics rows, without the rows whose
// breakdown ids stand at or above the limits of the breakdowns the form uses. Returns the
// script; views the database refuses are named in `failed` (form ids) and left out.
QString RebuildFormViews(db::Connection& a, QStringList* failed = nullptr);

// The statement a view of one form is made of (without the drop).
QString formViewSql(int formId, bool byField, bool byBase, bool byCourse);

// The validation trigger on b_org_details, generated from the stored error rules of all forms.
// Every rule is first run once against an empty row; a rule that cannot run is refused with a
// FormRuleError naming it and the trigger in force stays. The trigger is then replaced in one
// transaction. Returns the script that was run.
QString BuildFormTrigger(db::Connection& a);

// The script BuildFormTrigger runs, without probing or running anything.
QStringList formTriggerStatements(db::Connection& a);

// A rule's SQL as the database runs it: the old "dbo." owner prefix dropped.
QString runnableRuleSql(const QString& errSql);

// The trigger's refusal in a database error text ("خطا : " and the rules that fired, one a
// line), or an empty text when the error is not the trigger's.
QString formRuleRefusal(const QString& databaseText);

// The functions the trigger needs on SQLite (b_check_MatchSex and the error raiser), given to
// every SQLite connection the program opens from now on.
void registerFormFunctions();

} // namespace server
