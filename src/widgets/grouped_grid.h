#pragma once

#include "core/grouped_rows.h"

#include <QWidget>

class QHBoxLayout;
class QTableWidget;
class QTreeView;

// The grouped grid: rows of a result grouped by columns under a group panel that the user
// changes (the header's menu groups by a column, a panel button removes one), group footers and
// a grid footer with sums and counts, a column chooser, column filters and .xlsx export.
class GroupedGrid : public QWidget
{
    Q_OBJECT

public:
    explicit GroupedGrid(QWidget* parent = nullptr);
    // Over a model of the caller's (a store of its own); the grid takes it as its child when
    // it has no parent.
    explicit GroupedGrid(GroupedRowsModel* model, QWidget* parent = nullptr);

    GroupedRowsModel* model() const { return m_model; }
    QTreeView* view() const { return m_view; }
    QWidget* groupPanel() const { return m_panel; }
    QTableWidget* footer() const { return m_footer; }

    void setColumns(const QList<GroupedColumn>& columns);
    void setRows(db::Rows rows);
    void clear();
    void setGroupFields(const QStringList& fields);
    void addGroupField(const QString& field);
    void removeGroupField(const QString& field);
    // The result row of the current line; -1 on a group or footer line or none.
    int currentDataRow() const;

    // "ستون ها": which columns are shown.
    void showColumnChooser();
    // Whether the user may hide columns (the chooser in the header's menu); on by default.
    void setColumnHidingAllowed(bool allowed) { m_hidingAllowed = allowed; }
    bool columnHidingAllowed() const { return m_hidingAllowed; }
    // Whether a group line's caption spans the whole line (off by default). The view draws a
    // spanned line from the first column, which then stays shown and first.
    void setGroupCaptionsSpanned(bool spanned);
    // Whether the shown columns take the width of their texts when rows come (off by default).
    void setColumnsFitted(bool fitted) { m_fitted = fitted; }
    // Each shown column as wide as its title and its longest cell (of the first rows).
    void fitColumns();
    // The grid footer again from the model (after rows were appended).
    void refreshFooter();
    // The values of a column that stay shown; true when the filter was changed.
    bool filterColumn(int column);
    // The shown columns and rows, in the grid's order, as a workbook. Throws
    // platform::XlsxError.
    void exportXlsx(const QString& path, const QString& sheetName = QString()) const;

signals:
    void currentDataRowChanged(int dataRow);

private:
    void build();
    void refreshPanel();
    void applyVisibility();
    void headerMenu(const QPoint& pos);
    void spanGroupRows(const QModelIndex& parent);

    GroupedRowsModel* m_model;
    QTreeView* m_view;
    QWidget* m_panel;
    QHBoxLayout* m_panelLayout;
    QTableWidget* m_footer;
    bool m_hidingAllowed = true;
    bool m_spanned = false;
    bool m_fitted = false;
};
