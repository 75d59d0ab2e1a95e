#pragma once

// Conditions kept twice: as the user writes them (bracketed field titles, Persian operator
// words marked by non-breaking spaces) and as the SQL derived from them.

#include <QList>
#include <QString>
#include <QVariant>

namespace db
{
class Connection;
}

namespace orgs
{

// One field offered to the formula editor.
struct TRuleFields {
    QString FieldName;
    QString FieldTitle;
    // For a column with a master: lists the master's rows as columns id and name.
    QString ValuesSql;
};

// One operator button: its caption goes into SQL; a hint marks a Persian word shown instead.
struct FormulaOperator {
    const char* name;
    QString caption;
    QString hint;
};

// In the panel's order, which is also the order of translation.
const QList<FormulaOperator>& formulaOperators();

// The mark around an operator word (the non-breaking space).
constexpr QChar kOperatorMark = QChar(0x00A0);

// The fields of a dictionary table in dictionary order, hidden ones left out when asked, each
// master column with the query of its master's values.
QList<TRuleFields> loadRuleFields(db::Connection& a, int tableId, bool visibleOnly);

// The user text in SQL: titles become alias-qualified columns and marked words their
// operators; the first of two fields with one title wins.
QString TranslateCondition(const QString& text, const QList<TRuleFields>& fields,
                           const QString& tableAlias);

// A text that holds "select" (any case) is SQL as typed; any other is translated. Either is
// checked by ValidateCondition as one expression.
QString conditionSql(const QString& text, const QList<TRuleFields>& fields,
                     const QString& tableAlias);

// What the pieces inserted into the user text look like.
QString fieldPiece(const QString& title);
// The key goes in as a literal (a number as it is, a text quoted), the shown text as a comment
// that cannot close early.
QString valuePiece(const QVariant& id, const QString& text);
QString operatorPiece(const FormulaOperator& op);

// The text with the piece put in at the caret; the caret then stands at the end of the text.
struct TextInsertion {
    QString text;
    int caret = 0;
};
TextInsertion insertAtCaret(const QString& text, int caret, const QString& piece);

// A table name as written by callers ("dbo.b_orgs") in the form that runs on both backends.
QString runnableTableName(const QString& name);

struct FormulaTables {
    QString name;
    QString alias;
    QString name2;
    QString alias2;
};

// Reads the condition by the typed statements' grammar over its tables and runs it kept to the
// region (0: every region), read-only in a transaction that is always rolled back
// (server/common/typed_condition.h); returns the fixed Persian reason of a refusal or failure,
// a line break and the condition, or empty when it runs. No table or an empty condition is
// valid.
QString ValidateCondition(db::Connection& a, const FormulaTables& tables, const QString& condition,
                          int regionId);

} // namespace orgs
