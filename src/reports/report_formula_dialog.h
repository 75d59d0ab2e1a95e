#pragma once

#include "server/reports/report_formula.h"

#include <QDialog>
#include <QStringList>

class QComboBox;
class QPlainTextEdit;
class QPushButton;

namespace reports
{

// The formula text of a computed column in SQL terms: every title of the list, in list order,
// replaced (exact case, every occurrence) by the SQL name at the same position.
QString formulaToSql(const QString& formula, const QStringList& titles,
                     const QStringList& sqlNames);

// The editor of a computed column's formula: column titles picked from a list are written into
// the memo as "ISNULL(" title ",0)", operators with a blank on each side. On "تاييد" the formula
// is turned into SQL and checked against the formula grammar over the list's columns; a refused
// formula keeps the dialog open with the reason.
class TFrmRepFormula : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmRepFormula(QWidget* parent = nullptr);

    // Titles shown in the list and, position by position, their SQL names.
    void setFields(const QStringList& titles, const QStringList& sqlNames);
    void setFormula(const QString& formula);
    // Which columns the formula may name; unset: those of the list.
    void setResolver(server::ReportFormula::Resolver resolver) { m_resolver = std::move(resolver); }

    bool accepted() const { return m_accepted; }
    QString formula() const { return m_formula; }
    QString sqlFormula() const { return m_sqlFormula; }

    QComboBox* fieldList() const { return m_fields; }
    QPlainTextEdit* memo() const { return m_memo; }
    QPushButton* okButton() const { return m_ok; }

    // Writes "ISNULL(" title ",0)" at the caret; nothing without a chosen title.
    void insertField();
    // Writes the sign with one blank before and after at the caret.
    void insertOperator(const QString& sign);
    void confirm();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void insertText(const QString& text);

    QComboBox* m_fields = nullptr;
    QPlainTextEdit* m_memo = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QStringList m_titles;
    QStringList m_sqlNames;
    server::ReportFormula::Resolver m_resolver;
    bool m_accepted = false;
    QString m_formula;
    QString m_sqlFormula;
};

} // namespace reports
