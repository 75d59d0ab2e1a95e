/*
 * Lets the user compose a formula as text, by typing or by picking operators, ready-made pieces
 * and function names. All the pickers end in InsertAtCaret, which rewrites the edit box and
 * restores the caret. The caller loads a formula with OpenSchemaFormula and, once the dialog is
 * accepted, reads it back with formulaText; the text is not checked on the way.
 */
#include "exchange/files/import_formula_form.h"

#include "exchange/files/import_schema_logic.h"
#include "expr/expression_parser.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace exchange
{

TImportSchemaFormulaFrm::TImportSchemaFormulaFrm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("تعريف فرمول داده فشرده"));
    setLayoutDirection(Qt::RightToLeft);
    setModal(true);
    resize(640, 420);

    auto* layout = new QVBoxLayout(this);
    memFormula = new QPlainTextEdit(this);
    memFormula->setLayoutDirection(Qt::LeftToRight);
    layout->addWidget(memFormula, 2);

    auto* operators = new QHBoxLayout;
    for (const char* op : {"(", ")", "+", "-", "*", "/"}) {
        auto* b = new QPushButton(QString::fromLatin1(op), this);
        b->setObjectName(QStringLiteral("btnOp") + QString::fromLatin1(op));
        b->setFixedWidth(40);
        // Capturing the bare pointer is sound because it points to a string literal, which lives
        // as long as the program.
        connect(b, &QPushButton::clicked, this,
                [this, op] { InsertAtCaret(QString::fromLatin1(op)); });
        operators->addWidget(b);
    }
    operators->addStretch();
    layout->addLayout(operators);

    auto* lists = new QHBoxLayout;
    treePieces = new QTreeWidget(this);
    treePieces->setHeaderHidden(true);
    QTreeWidgetItem* group = nullptr;
    for (const FormulaPiece& p : formulaPieces()) {
        QTreeWidgetItem* item;
        if (p.group.isEmpty()) {
            item = new QTreeWidgetItem(treePieces, {p.caption});
        } else {
            // The parent item is made when the first grouped piece comes up and takes its title
            // from it; later grouped pieces go under the same parent.
            if (!group) group = new QTreeWidgetItem(treePieces, {p.group});
            item = new QTreeWidgetItem(group, {p.caption});
        }
        // The text to insert travels with the item, apart from the caption shown. The parent item
        // gets none, which pieceActivated relies on.
        item->setData(0, Qt::UserRole, p.text);
    }
    treePieces->expandAll();
    connect(treePieces, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { pieceActivated(item); });
    lists->addWidget(treePieces);

    lstFunctions = new QListWidget(this);
    lstFunctions->setLayoutDirection(Qt::LeftToRight);
    QStringList functions;
    TExpressionParser().ListFunctions(functions);
    lstFunctions->addItems(functions);
    connect(lstFunctions, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { InsertAtCaret(item->text()); });
    lists->addWidget(lstFunctions);
    layout->addLayout(lists, 3);

    auto* buttons = new QDialogButtonBox(this);
    btnOk = buttons->addButton(QStringLiteral("تاييد"), QDialogButtonBox::AcceptRole);
    btnCancel = buttons->addButton(QStringLiteral("انصراف"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void TImportSchemaFormulaFrm::OpenSchemaFormula(const QString& formula)
{
    memFormula->setPlainText(formula);
    // setPlainText leaves the caret at the start; it is moved to the end so that the next piece
    // continues the formula.
    QTextCursor c = memFormula->textCursor();
    c.movePosition(QTextCursor::End);
    memFormula->setTextCursor(c);
}

QString TImportSchemaFormulaFrm::formulaText() const
{
    return memFormula->toPlainText();
}

void TImportSchemaFormulaFrm::InsertAtCaret(const QString& piece)
{
    // Read before the text is replaced, because setPlainText sends the caret back to the start; it
    // is set again from this variable afterwards.
    int caret = memFormula->textCursor().position();
    memFormula->setPlainText(insertAtCaret(memFormula->toPlainText(), caret, piece));
    QTextCursor c = memFormula->textCursor();
    c.setPosition(caret);
    memFormula->setTextCursor(c);
    // A click on a button or list has taken the focus away; returning it lets the user type on at
    // the caret.
    memFormula->setFocus();
}

void TImportSchemaFormulaFrm::pieceActivated(QTreeWidgetItem* item)
{
    const QString text = item->data(0, Qt::UserRole).toString();
    if (!text.isEmpty()) InsertAtCaret(text); // a group inserts nothing
}

} // namespace exchange
