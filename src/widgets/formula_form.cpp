/*
 * Runs a dialog in which a condition is typed in Persian words or put together from buttons, then
 * turned into SQL and checked against the database. The picked fields, values and operators all
 * pass through insertPiece, which rewrites the memo. SQL is not kept in step with typing: it is
 * worked out from the memo when a check, a save or the SQL view asks for it. RuleFields has to be
 * filled before the dialog is shown, because showEvent copies its titles into the combo and the
 * translation reads the same list.
 */
#include "widgets/formula_form.h"

#include "core/region_scope.h"
#include "core/session.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "widgets/data_prompts.h"
#include "widgets/keyboard_layout.h"
#include "widgets/persian_dialogs.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>
#include <QToolButton>
#include <QVBoxLayout>

namespace orgs
{

TFrmFormula::TFrmFormula(db::Connection& a, const foundation::Session& s, const QString& userText,
                         const QString& tableName, const QString& tableAlias,
                         const QString& tableName2, const QString& tableAlias2, QWidget* parent)
    : QDialog(parent), UserText(userText), TableName(tableName), TableAlias(tableAlias),
      TableName2(tableName2), TableAlias2(tableAlias2), m_a(a), m_region(s.RegionId)
{
    // Unread, the narrower region holds.
    try {
        // The initializer has already set m_region to the session's own RegionId, so a DbError
        // skips this assignment and leaves that value for ValidateCondition to use.
        m_region = foundation::dataRegionOf(a, s);
    } catch (const db::DbError&) {
    }
    setObjectName(QStringLiteral("FrmFormula"));
    setWindowTitle(QStringLiteral("مشخصات عبارات شرط"));
    setLayoutDirection(Qt::RightToLeft);
    auto* v = new QVBoxLayout(this);

    auto* pick = new QGridLayout;
    cmbFields = new QComboBox(this);
    cmbFields->setObjectName(QStringLiteral("cmbFields"));
    btnFieldOk = new QPushButton(QStringLiteral("درج فيلد"), this);
    btnFieldOk->setObjectName(QStringLiteral("btnFieldOk"));
    cmbValues = new QComboBox(this);
    cmbValues->setObjectName(QStringLiteral("cmbValues"));
    btnValOk = new QPushButton(QStringLiteral("درج مقدار"), this);
    btnValOk->setObjectName(QStringLiteral("btnValOk"));
    pick->addWidget(new QLabel(QStringLiteral("فيلد"), this), 0, 0);
    pick->addWidget(cmbFields, 0, 1);
    pick->addWidget(btnFieldOk, 0, 2);
    pick->addWidget(new QLabel(QStringLiteral("مقدار"), this), 1, 0);
    pick->addWidget(cmbValues, 1, 1);
    pick->addWidget(btnValOk, 1, 2);
    pick->setColumnStretch(1, 1);
    v->addLayout(pick);
    // The value row stays out of sight until fieldChosen meets a field that has a ValuesSql.
    cmbValues->hide();
    btnValOk->hide();

    pnlOperator = new QWidget(this);
    pnlOperator->setObjectName(QStringLiteral("pnlOperator"));
    auto* ops = new QHBoxLayout(pnlOperator);
    ops->setContentsMargins(0, 0, 0, 0);
    for (const FormulaOperator& op : formulaOperators()) {
        auto* b = new QToolButton(pnlOperator);
        b->setObjectName(QLatin1String(op.name));
        b->setText(op.hint.isEmpty() ? op.caption : op.hint);
        b->setToolTip(op.hint);
        b->setMinimumWidth(32);
        ops->addWidget(b);
        // op is captured by copy, since a click comes long after the loop's reference has ended.
        connect(b, &QToolButton::clicked, this, [this, op] { insertPiece(operatorPiece(op)); });
    }
    ops->addStretch();
    v->addWidget(pnlOperator);

    memFormula = new QPlainTextEdit(this);
    memFormula->setObjectName(QStringLiteral("memFormula"));
    // Read right to left: a condition is mostly Persian words between neutral brackets and
    // operators, which a left-to-right line shows out of their order.
    memFormula->setLayoutDirection(Qt::RightToLeft);
    QTextOption option = memFormula->document()->defaultTextOption();
    option.setAlignment(Qt::AlignRight);
    option.setTextDirection(Qt::RightToLeft);
    memFormula->document()->setDefaultTextOption(option);
    memFormula->setPlainText(userText);
    platform::KeyboardLayout::keepSymbols(memFormula);
    v->addWidget(memFormula, 1);

    auto* buttons = new QHBoxLayout;
    btnOk = new QPushButton(QStringLiteral("تاييد"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = new QPushButton(QStringLiteral("انصراف"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnControl = new QPushButton(QStringLiteral("كنترل"), this);
    btnControl->setObjectName(QStringLiteral("btnControl"));
    BtnShowSql = new QPushButton(QStringLiteral("مشاهده Sql"), this);
    BtnShowSql->setObjectName(QStringLiteral("BtnShowSql"));
    for (QPushButton* b : {btnOk, btnCancel, btnControl, BtnShowSql}) {
        // Auto-default buttons in a QDialog answer Enter. With it off, a stray Enter does not
        // close the dialog or start a check through one of these.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    v->addLayout(buttons);

    // activated fires only for a choice made by the user, so the clear() and setCurrentIndex(-1)
    // in showEvent do not reach fieldChosen and its query.
    connect(cmbFields, &QComboBox::activated, this, &TFrmFormula::fieldChosen);
    connect(btnFieldOk, &QPushButton::clicked, this, [this] {
        if (cmbFields->currentIndex() >= 0) insertPiece(fieldPiece(cmbFields->currentText()));
    });
    connect(btnValOk, &QPushButton::clicked, this, [this] {
        if (cmbValues->currentIndex() >= 0)
            insertPiece(valuePiece(cmbValues->currentData(), cmbValues->currentText()));
    });
    connect(btnOk, &QPushButton::clicked, this, &TFrmFormula::okClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnControl, &QPushButton::clicked, this, &TFrmFormula::controlClick);
    connect(BtnShowSql, &QPushButton::clicked, this, &TFrmFormula::showSqlClick);
    resize(760, 380);
}

// The combo is filled here and not in the constructor because the caller sets RuleFields after
// construction. Items are added in the order of RuleFields, which lets fieldChosen use the combo
// index as a list index. Index -1 leaves no field chosen, so the insert button does nothing until
// one is picked.
void TFrmFormula::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    cmbFields->clear();
    for (const TRuleFields& f : std::as_const(RuleFields))
        cmbFields->addItem(f.FieldTitle);
    cmbFields->setCurrentIndex(-1);
}

// Old values are cleared before anything else, so a field without a ValuesSql, or one whose query
// fails, never shows the values of the field chosen before it.
void TFrmFormula::fieldChosen(int index)
{
    cmbValues->clear();
    const bool values =
        index >= 0 && index < RuleFields.size() && !RuleFields[index].ValuesSql.isEmpty();
    cmbValues->setVisible(values);
    btnValOk->setVisible(values);
    cmbValues->setEnabled(values);
    btnValOk->setEnabled(values);
    if (!values) return;
    dataprompts::runGuarded(this, m_a, [&] {
        // The field's query must return columns called "name" and "id": the name is shown, the id
        // travels as item data, and both are handed to valuePiece on insertion.
        const db::Rows rows = m_a.query(RuleFields[index].ValuesSql);
        for (int i = 0; i < rows.size(); ++i)
            cmbValues->addItem(rows[i].text(QStringLiteral("name")), rows[i][QStringLiteral("id")]);
    });
}

// Only the start of a selection is passed on, so selected text is not replaced; the piece goes in
// before it. The text comes from formulaText and not toPlainText, which would turn the
// non-breaking spaces of operator words into blanks.
void TFrmFormula::insertPiece(const QString& piece)
{
    const TextInsertion r =
        insertAtCaret(formulaText(), memFormula->textCursor().selectionStart(), piece);
    memFormula->setPlainText(r.text);
    if (memFormula->isEnabled() && memFormula->isVisible()) memFormula->setFocus();
    // setPlainText has put the cursor back at the start, so the caret is restored from r.caret.
    // textCursor() returns a copy, which takes effect only through setTextCursor.
    QTextCursor c = memFormula->textCursor();
    c.setPosition(r.caret);
    memFormula->setTextCursor(c);
}

QString TFrmFormula::formulaText() const
{
    QString text = memFormula->document()->toRawText();
    // Each separator is swapped for exactly one character, so offsets in the result equal
    // QTextCursor positions, as insertPiece needs. With "ab", a line break and "cd", the caret
    // before "c" is at 3 in both.
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    return text;
}

QString TFrmFormula::TranslateCondition(const QString& text) const
{
    // The orgs:: prefix is needed: the member of the same name hides the free function, and
    // without it the lookup would stop at this class.
    return orgs::TranslateCondition(text, RuleFields, TableAlias);
}

QString TFrmFormula::currentSql() const
{
    return conditionSql(formulaText(), RuleFields, TableAlias);
}

QString TFrmFormula::ValidateCondition() const
{
    return orgs::ValidateCondition(m_a, {TableName, TableAlias, TableName2, TableAlias2},
                                   currentSql(), m_region);
}

// An invalid condition also ends the dialog, after the message, with Rejected. UserText and
// SqlText are filled in both cases, so a caller must look at Accepted or the result before storing
// them.
void TFrmFormula::okClick()
{
    // Validation has rolled its transaction back before any message shows.
    const QString error = ValidateCondition();
    Accepted = error.isEmpty();
    if (!Accepted)
        ShowMessageWithDetails(QStringLiteral("عبارت وارد شده داراي خطا مي باشد"), error);
    SqlText = currentSql();
    UserText = formulaText();
    // The bool member Accepted hides QDialog's enumerator, hence the qualified names.
    done(Accepted ? QDialog::Accepted : QDialog::Rejected);
}

// Makes the same check as okClick but keeps the dialog open and leaves Accepted alone. On an error
// UserText and SqlText keep their earlier values.
void TFrmFormula::controlClick()
{
    const QString error = ValidateCondition();
    if (!error.isEmpty()) {
        ShowMessageWithDetails(QStringLiteral("عبارت وارد شده داراي خطا مي باشد"), error);
        return;
    }
    SqlText = currentSql();
    UserText = formulaText();
    ShowPersianMessage(QStringLiteral("عبارت وارد شده صحيح مي باشد"));
}

// Shows the SQL without validating it, so the translation of a condition that fails the check can
// be looked at too.
void TFrmFormula::showSqlClick()
{
    ShowMessageWithDetails(QStringLiteral("عبارت Sql معادل عبارت وارد شده"), currentSql(),
                           MsgDlgButton::OK, MsgDlgType::Information);
}

void LoadFormulaFields(TFrmFormula& editor, int tableId, bool visibleOnly)
{
    // Cleared first, so a failed load does not leave another table's fields behind.
    editor.RuleFields.clear();
    dataprompts::runGuarded(&editor, editor.connection(), [&] {
        editor.RuleFields = loadRuleFields(editor.connection(), tableId, visibleOnly);
    });
}

} // namespace orgs
