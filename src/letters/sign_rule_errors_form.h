#pragma once

#include "letters/letter_store.h"

#include <QDialog>

class QPagedPaintDevice;
class QTableWidget;
class QToolButton;

namespace letters
{

// The rule-error list of one row save: unit and message per error, with a navigator that
// moves through the list, prints it and exports it to a workbook. The letter wizard lists
// row numbers in the first column instead.
class TFrmSignCheckRulesErr : public QDialog
{
    Q_OBJECT

public:
    TFrmSignCheckRulesErr(const QList<RuleError>& errors, QWidget* parent = nullptr,
                          const QString& firstColumnTitle = QStringLiteral("واحد سازماني"));
    QTableWidget* grid() const { return m_grid; }

    enum NavButton { First, Prior, Next, Last, Print, Export };
    QToolButton* navButton(NavButton b) const { return m_nav.at(b); }

    // The list as a table, right to left, on the printer or PDF writer's pages.
    void printTo(QPagedPaintDevice* device) const;
    // Writes the list to an .xlsx workbook; throws platform::XlsxError.
    void exportTo(const QString& path) const;

private:
    void move(NavButton b);
    void printClick();
    void exportClick();

    QTableWidget* m_grid;
    QList<QToolButton*> m_nav;
};

} // namespace letters
