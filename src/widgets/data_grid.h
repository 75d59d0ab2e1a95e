#pragma once

#include "core/data_set.h"

#include <QPointer>
#include <QTableView>
#include <functional>

class DataSetModel;
class DataGridDelegate;
class QToolButton;

// The data grid of the program's forms over a DataSet: right to left, Persian titles from the
// fields, Jalali dates with a calendar button on the current date cell, check boxes for flags,
// Persian delete confirmations, the filter dialog and the record-number hint while the scroll
// thumb is dragged.
// The grid's current row is the data set's current row. Refused actions are shown as Persian
// messages; no exception leaves the grid.
class DataGrid : public QTableView
{
    Q_OBJECT

public:
    explicit DataGrid(QWidget* parent = nullptr);
    ~DataGrid() override;

    void setDataSet(DataSet* dataSet);
    DataSet* dataSet() const { return m_set.data(); }
    DataSetModel* dataModel() const { return m_model; }

    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }
    void setConfirmDelete(bool confirm) { m_confirmDelete = confirm; }
    // The record-number hint ("رک." n " از " count) while the scroll thumb is dragged.
    void setShowRecordNumbers(bool show) { m_showRecordNumbers = show; }
    // Check-box selection: rows are ticked through the row header, Space or Ctrl+click.
    void setMultiSelect(bool multiSelect);
    bool isMultiSelect() const { return m_multiSelect; }

    // Column of a field; -1 when there is none.
    int columnOfField(const QString& field) const;
    // Shown columns in their visual order (first column first).
    QList<int> visibleColumns() const;
    QString recordNumberHint(int row) const;
    // True while a cell editor is open.
    bool isEditingCell() const { return state() == EditingState; }

    // Deletes the selected (ticked) rows, or the current one, after the confirmation; several
    // rows go all together or not at all.
    bool deleteSelectedRows();
    // The filter dialog ("فيلتر") with its saved templates over the grid's rows; the grid's
    // context menu and Ctrl+F open it. True when its conditions were applied.
    bool openFilterDialog();
    // The date cell's "..." button: the form's own handler, then the calendar.
    void pickDateForCurrentCell();
    // The form's own handler of the date button, run before the calendar.
    std::function<void(DataGrid&)> onEditButtonClick;
    // Fields (lookup names among them) whose current cell shows the "..." button too; a click
    // there calls onEllipsisClick with the field's name instead of the calendar.
    void setEllipsisFields(const QStringList& fields);
    std::function<void(const QString& field)> onEllipsisClick;

    // Fields that hold Latin by nature (user codes): their cells are edited left to right and
    // always type Latin.
    void setLatinFields(const QStringList& fields);

    // The field whose column takes the width the other shown columns leave in the grid (never
    // less than its own width), as the grid is laid out and resized; empty for none.
    void setFillField(const QString& field);

    // Captions over groups of neighbouring columns (by field name), above the columns' titles.
    void setColumnBands(const QList<QPair<QString, QStringList>>& bands);

    // Runs a data action and shows its failure; false when it failed.
    bool guarded(const std::function<void()>& action);

signals:
    void rowActivated();

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void onDataSetReset();
    void syncFromDataSet(int row);
    void applyColumns();
    void fillColumn();
    // The width the grid gives a column when it lays it out.
    int laidOutWidth(int column) const;
    void placeDateButton();
    void showFailure(const QString& message, const QString& details);
    void reopenDateEditor(const QPersistentModelIndex& index, const QString& text);
    void onSliderMoved(int value);
    bool editPopup(const QModelIndex& index);
    void commitOpenEditor();

    QPointer<DataSet> m_set;
    // The data sets that write this grid's open editor before a post.
    QList<QPointer<DataSet>> m_committing;
    DataSetModel* m_model = nullptr;
    DataGridDelegate* m_delegate;
    QToolButton* m_dateButton;
    bool m_readOnly = false;
    bool m_confirmDelete = true;
    bool m_showRecordNumbers = true;
    bool m_multiSelect = false;
    bool m_syncing = false;
    // True while the data set follows a move the view made.
    bool m_following = false;
    bool m_reporting = false;
    QStringList m_laidOutFields;
    QStringList m_ellipsisFields;
    QString m_fillField;
};
