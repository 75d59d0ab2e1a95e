#pragma once

#include "server/need/row_need.h"

#include <QDialog>
#include <memory>

class DataGrid;
class DataSet;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace db
{
class Connection;
}
namespace foundation
{
struct Session;
}

namespace letters
{

// The row need trace: the need of the row's unit and teaching group, what the other rows take
// of it, and those rows, of which the user may delete some (with the delete right).
class TTraceSignRules : public QDialog
{
    Q_OBJECT

public:
    TTraceSignRules(db::Connection& a, const foundation::Session& session, bool mayDelete,
                    QWidget* parent = nullptr);
    ~TTraceSignRules() override;

    // Fills the window for a row; `newRow` while the row is being inserted.
    void TraceSignRow(qint64 rowId, qint64 unitId, int postId, int fieldId, const QString& unitName,
                      const QString& postName, const QString& fieldName, const QDate& start,
                      const QDate& end, int hours, bool newRow, int statusInTovra);

    QTabWidget* tabs() const { return m_tabs; }
    QLabel* unitLabel() const { return m_unit; }
    QLabel* postLabel() const { return m_post; }
    QLabel* fieldLabel() const { return m_field; }
    QLabel* groupLabel() const { return m_group; }
    QPlainTextEdit* memo() const { return m_memo; }
    QLabel* hintLabel() const { return m_hint; }
    QLabel* resultLabel() const { return m_result; }
    DataGrid* grid() const { return m_grid; }
    DataSet& otherRows() { return *m_others; }
    QPushButton* deleteButton() const { return m_delete; }
    // Rows deleted through this window.
    int deletedCount() const { return m_deleted; }

    // "حذف ابلاغ هاي انتخاب شده": asks, then deletes the selected rows and traces again.
    void deleteSelected();

private:
    void trace();
    QList<qint64> selectedIds() const;

    db::Connection& m_a;
    const foundation::Session& m_session;
    std::unique_ptr<DataSet> m_others;
    server::RowNeedInput m_row;
    bool m_newRow = false;
    QString m_unitName, m_postName, m_fieldName;
    int m_deleted = 0;
    QTabWidget* m_tabs;
    QLabel *m_unit, *m_post, *m_field, *m_group, *m_hint, *m_result;
    QPlainTextEdit* m_memo;
    DataGrid* m_grid;
    QPushButton* m_delete;
};

} // namespace letters
