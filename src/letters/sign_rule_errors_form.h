#pragma once

#include "letters/letter_store.h"

#include <QDialog>

class QTableWidget;

namespace letters
{

// The rule-error list of one row save: unit and message per error. The letter wizard lists
// row numbers in the first column instead.
class TFrmSignCheckRulesErr : public QDialog
{
    Q_OBJECT

public:
    TFrmSignCheckRulesErr(const QList<RuleError>& errors, QWidget* parent = nullptr,
                          const QString& firstColumnTitle = QStringLiteral("واحد سازماني"));
    QTableWidget* grid() const { return m_grid; }

private:
    QTableWidget* m_grid;
};

} // namespace letters
