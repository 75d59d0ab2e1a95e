#pragma once

#include <QDialog>
#include <QStringList>

class DataGrid;
class DataSet;
class TndKeyGrid;
class TndNewFindEdit;

namespace db
{
class Connection;
}

namespace reports
{

// The relations of one table to the other tables (`USP_RPT_GetTableRelations`): Enter on a row
// hands back its eight values; Esc closes without a choice.
class TfrmRptShowRelations : public QDialog
{
    Q_OBJECT

public:
    // The values handed back, in this order.
    static const QStringList& valueNames();

    TfrmRptShowRelations(db::Connection& a, QWidget* parent = nullptr);

    // The table, the designer's system id and a relation ("شناسه1") to start on (0: none).
    void setInputs(int tableId, int systemId, int startId = 0);
    // A table (by name) whose relations are not offered; empty: none (hiddenFileFor).
    void setHiddenFile(const QString& table) { m_hiddenFile = table; }

    bool accepted() const { return m_accepted; }
    // "کد1", "جدول1", "شناسه1", "فيلد1", "کد2", "جدول2", "شناسه2", "فيلد2" of the chosen row.
    QStringList values() const { return m_values; }
    QString value(const QString& name) const;

    DataGrid* grid() const { return m_grid; }
    DataSet* relations() const { return m_set; }
    TndNewFindEdit* findEdit() const { return m_find; }
    // Takes the current row as the choice; false when there is no row.
    bool choose();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void openRelations();

    db::Connection& a;
    DataSet* m_set = nullptr;
    DataGrid* m_grid = nullptr;
    TndKeyGrid* m_keys = nullptr;
    TndNewFindEdit* m_find = nullptr;
    int m_tableId = 0;
    int m_systemId = 0;
    int m_startId = 0;
    QString m_hiddenFile;
    bool m_opened = false;
    bool m_accepted = false;
    QStringList m_values;
};

} // namespace reports
