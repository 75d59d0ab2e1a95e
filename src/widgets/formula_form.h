#pragma once

#include "core/formula_logic.h"

#include <QDialog>

class QComboBox;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QWidget;

namespace db
{
class Connection;
}
namespace foundation
{
struct Session;
}

namespace orgs
{

// "مشخصات عبارات شرط": a condition over the columns of one dictionary table written in
// Persian words. The caller fills RuleFields with LoadFormulaFields, shows it modally and,
// when Accepted, stores UserText and SqlText.
class TFrmFormula : public QDialog
{
    Q_OBJECT

public:
    // The check keeps the condition to the session's data region (core/region_scope.h).
    TFrmFormula(db::Connection& a, const foundation::Session& s, const QString& userText,
                const QString& tableName, const QString& tableAlias, const QString& tableName2,
                const QString& tableAlias2, QWidget* parent = nullptr);

    QList<TRuleFields> RuleFields;
    QString UserText;
    QString SqlText;
    QString TableName;
    QString TableAlias;
    QString TableName2;
    QString TableAlias2;
    bool Accepted = false;

    QPlainTextEdit* memFormula = nullptr;
    QComboBox* cmbFields = nullptr;
    QPushButton* btnFieldOk = nullptr;
    QComboBox* cmbValues = nullptr;
    QPushButton* btnValOk = nullptr;
    QWidget* pnlOperator = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnControl = nullptr;
    QPushButton* BtnShowSql = nullptr;

    db::Connection& connection() const { return m_a; }

    // The memo's text as typed, with the non-breaking spaces that mark operator words (the
    // memo's plain text turns them into blanks).
    QString formulaText() const;

    // The memo text, as SQL: taken as typed when it holds "select", otherwise translated.
    QString TranslateCondition(const QString& text) const;
    QString currentSql() const;
    // Empty when valid, else the fixed reason and the condition.
    QString ValidateCondition() const;

    void fieldChosen(int index);
    void insertPiece(const QString& piece);
    void okClick();
    void controlClick();
    void showSqlClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    db::Connection& m_a;
    int m_region = 0;
};

// Fills the editor's fields from the dictionary table; hidden columns are left out when only
// visible ones are wanted. A database error is shown and leaves the list empty.
void LoadFormulaFields(TFrmFormula& editor, int tableId, bool visibleOnly);

} // namespace orgs
