#pragma once

#include "orgs/condition_maker_logic.h"

#include <QDialog>

class QComboBox;
class QPushButton;
class QTableWidget;

namespace db
{
class Connection;
}

namespace orgs
{

// "شرط ساز": a where condition over one dictionary table as rows of column, operator and value.
// The caller sets TableName or TableId (and TableAlias), empties ConditionText, shows it
// modally and reads ConditionText; empty means no condition.
class TfrmConditionMaker : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmConditionMaker(db::Connection& a, QWidget* parent = nullptr);

    QString TableAlias;
    QString ConditionText;
    QString TableId;
    QString TableName;

    QTableWidget* grid() const { return m_grid; }
    QComboBox* operatorList() const { return m_operators; }
    QComboBox* valueList() const { return m_values; }
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

    // What Enter (or a double click) does in a cell of the row.
    void editCell(int row, int column);
    void setRowField(int row, int fieldId, const QString& title);
    void setRowOperator(int row, int code);
    void addRow();
    void deleteRow(int row);
    QList<ConditionRow> rows() const;
    void okClick();
    void cancelClick();
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum Column { FieldColumn, OperatorColumn, ValueColumn };
    void FormShow();
    void pickField(int row);
    void placeOverRow(QComboBox* list, int row, int column);
    void setupRow(int row);
    void updateEditing();

    db::Connection& m_a;
    QTableWidget* m_grid;
    QComboBox* m_operators;
    QComboBox* m_values;
    QStringList m_valueKeys;
    int m_listRow = -1;
};

} // namespace orgs
