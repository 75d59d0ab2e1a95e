/*
 * Lets the user type an arithmetic formula over report columns by their titles and accepts it only
 * if its SQL form parses. The caller fills the column list with setFields and may preload a
 * formula. The field button and the operator buttons then insert text into the memo. On confirm,
 * formulaToSql swaps titles for SQL names and the server's formula parser checks the result. Both
 * the typed and the SQL text are kept only when that check passes; on a parse error the message is
 * shown and the dialog stays open.
 */
#include "reports/report_formula_dialog.h"

#include "server/reports/report_formula.h"
#include "server/reports/report_sql.h"
#include "widgets/persian_dialogs.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

namespace reports
{

// Titles and names pair up by index, and extra entries in the longer list are ignored. With the
// title "Price" paired with "a.c2", "ISNULL(Price,0) * 2" becomes "ISNULL(a.c2,0) * 2". An empty
// title is skipped because replacing an empty string would insert the SQL name between all the
// characters.
QString formulaToSql(const QString& formula, const QStringList& titles, const QStringList& sqlNames)
{
    QString out = formula;
    for (int i = 0; i < titles.size() && i < sqlNames.size(); ++i)
        if (!titles[i].isEmpty()) out.replace(titles[i], sqlNames[i], Qt::CaseSensitive);
    return out;
}

TFrmRepFormula::TFrmRepFormula(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmRepFormula"));
    setWindowTitle(QStringLiteral("مشخصات عبارات شرط"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setLayoutDirection(Qt::RightToLeft);
    setModal(true);

    m_fields = new QComboBox(this);
    m_fields->setObjectName(QStringLiteral("cmbFields"));
    m_fields->setEditable(false);
    m_fields->setMinimumWidth(320);
    auto* fieldButton = new QPushButton(QStringLiteral("فيلد"), this);
    fieldButton->setObjectName(QStringLiteral("btnField"));

    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("mmoFormula"));
    // Formulas are written over Latin SQL names and digits: left to right.
    m_memo->setLayoutDirection(Qt::LeftToRight);
    m_memo->setMinimumHeight(120);

    auto* top = new QHBoxLayout;
    top->addWidget(m_fields, 1);
    top->addWidget(fieldButton);

    auto* ops = new QHBoxLayout;
    const QStringList signs{QStringLiteral("+"), QStringLiteral("-"), QStringLiteral("/"),
                            QStringLiteral("*"), QStringLiteral("("), QStringLiteral(")")};
    const QStringList names{QStringLiteral("btnPlus"), QStringLiteral("btnMinus"),
                            QStringLiteral("btnDiv"),  QStringLiteral("btnMul"),
                            QStringLiteral("btnOpen"), QStringLiteral("btnClose")};
    for (int i = 0; i < signs.size(); ++i) {
        auto* b = new QPushButton(signs[i], this);
        b->setObjectName(names[i]);
        b->setFixedWidth(36);
        // Clicking an operator must not take the keyboard focus away from the memo.
        b->setFocusPolicy(Qt::NoFocus);
        const QString sign = signs[i];
        connect(b, &QPushButton::clicked, this, [this, sign] { insertOperator(sign); });
        ops->addWidget(b);
    }
    ops->addStretch(1);

    m_ok = new QPushButton(QStringLiteral("تاييد"), this);
    m_ok->setObjectName(QStringLiteral("btnOk"));
    m_cancel = new QPushButton(QStringLiteral("انصراف"), this);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    // Keeps Enter from pressing either button; the keyboard way to confirm is Ctrl+Enter or
    // Ctrl+End in the memo.
    m_ok->setAutoDefault(false);
    m_cancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(ops);
    layout->addWidget(m_memo, 1);
    layout->addLayout(buttons);
    resize(520, 280);

    connect(fieldButton, &QPushButton::clicked, this, &TFrmRepFormula::insertField);
    connect(m_ok, &QPushButton::clicked, this, &TFrmRepFormula::confirm);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The list and the memo receive their keys before the dialog does, so their shortcuts have to
    // be caught in eventFilter.
    m_fields->installEventFilter(this);
    m_memo->installEventFilter(this);
}

// The two lists are parallel: titles[i] is shown and typed, sqlNames[i] replaces it on confirm.
void TFrmRepFormula::setFields(const QStringList& titles, const QStringList& sqlNames)
{
    m_titles = titles;
    m_sqlNames = sqlNames;
    m_fields->clear();
    m_fields->addItems(titles);
    // Filling an empty combo box selects its first item; clearing that makes insertField do
    // nothing until a column is picked.
    m_fields->setCurrentIndex(-1);
}

void TFrmRepFormula::setFormula(const QString& formula)
{
    m_memo->setPlainText(formula);
    m_memo->moveCursor(QTextCursor::End);
}

// Inserts at the cursor, replacing any selection, then moves the cursor to the end, so the next
// button press appends.
void TFrmRepFormula::insertText(const QString& text)
{
    m_memo->insertPlainText(text);
    if (m_memo->isEnabled() && m_memo->isVisible()) m_memo->setFocus();
    m_memo->moveCursor(QTextCursor::End);
}

void TFrmRepFormula::insertField()
{
    const QString title = m_fields->currentText();
    if (m_fields->currentIndex() < 0 || title.isEmpty()) return;
    // The title goes in, not the SQL name, so the memo stays readable; ISNULL makes an empty value
    // count as 0.
    insertText(QStringLiteral("ISNULL(") + title + QStringLiteral(",0)"));
}

void TFrmRepFormula::insertOperator(const QString& sign)
{
    insertText(QLatin1Char(' ') + sign + QLatin1Char(' '));
}

void TFrmRepFormula::confirm()
{
    const QString typed = m_memo->toPlainText();
    const QString sql = formulaToSql(typed, m_titles, m_sqlNames);
    // The columns the list offers, as the formula grammar reads their SQL names.
    QSet<QString> known;
    // This resolver accepts every column and notes it. The 0x1F separator keeps pairs apart: "ab"
    // with "c" and "a" with "bc" give different keys.
    const auto record = [&known](const QString& alias, const QString& field, QString*) {
        known.insert(alias + QChar(0x1F) + field);
        return std::optional<server::ReportColumnRef>(server::ReportColumnRef{0, field});
    };
    for (const QString& name : m_sqlNames) {
        // Parsing each offered name splits it into alias and field exactly as the formula's own
        // columns will be split. A name that fails to parse doesn't stop the rest.
        try {
            server::ReportFormula::parse(name, record, QString());
        } catch (const server::ReportSqlError&) {
        }
    }
    // Used when no m_resolver is set: only columns gathered above pass, and others give the parser
    // a reason to report.
    const auto resolve = [&known](const QString& alias, const QString& field,
                                  QString* why) -> std::optional<server::ReportColumnRef> {
        if (known.contains(alias + QChar(0x1F) + field)) return server::ReportColumnRef{0, field};
        *why = QStringLiteral("ستون %1.%2 در فهرست نيست").arg(alias, field);
        return std::nullopt;
    };
    try {
        server::ReportFormula::parse(sql, m_resolver ? m_resolver : resolve,
                                     QStringLiteral("محاسباتي"));
    } catch (const server::ReportSqlError& e) {
        ShowPersianMessage(e.text());
        m_memo->setFocus();
        return;
    }
    // Results are stored before accept() closes the dialog, so the caller finds them ready.
    m_formula = typed;
    m_sqlFormula = sql;
    m_accepted = true;
    accept();
}

// Handles Escape when the focus is on a widget without the event filter, such as a button.
void TFrmRepFormula::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        m_accepted = false;
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Returning true consumes the key, so the widget never sees it; other keys go on as usual.
bool TFrmRepFormula::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const bool ctrl = key->modifiers() & Qt::ControlModifier;
    if (key->key() == Qt::Key_Escape) {
        m_accepted = false;
        reject();
        return true;
    }
    if (watched == m_memo) {
        // Plain Up leaves the memo from whichever line the cursor is on; Ctrl+Up still reaches the
        // memo.
        if (key->key() == Qt::Key_Up && !ctrl) {
            m_fields->setFocus();
            return true;
        }
        if (ctrl && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                     key->key() == Qt::Key_End)) {
            confirm();
            return true;
        }
    } else if (watched == m_fields) {
        // Needs Ctrl because plain Down must keep moving through the columns.
        if (ctrl && key->key() == Qt::Key_Down) {
            m_memo->setFocus();
            return true;
        }
        // insertText then moves the focus to the memo, so typing can continue there.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            insertField();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace reports
