#pragma once

#include <QDialog>

class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace exchange
{

// "تعريف فرمول داده فشرده": builds the formula of a packed field from the expression
// language's functions and common pieces.
class TImportSchemaFormulaFrm : public QDialog
{
    Q_OBJECT
public:
    explicit TImportSchemaFormulaFrm(QWidget* parent = nullptr);

    void OpenSchemaFormula(const QString& formula);
    QString formulaText() const;
    // Inserts the piece at the caret, with a space on each side.
    void InsertAtCaret(const QString& piece);

    QPlainTextEdit* memFormula = nullptr;
    QListWidget* lstFunctions = nullptr;
    QTreeWidget* treePieces = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void pieceActivated(QTreeWidgetItem* item);
};

} // namespace exchange
