#pragma once

#include "core/search_columns.h"

#include <QDialog>
#include <QPointer>

class DataGrid;
class DataNavigator;
class DataSet;
class QLabel;
class QPushButton;
class TndKeyGrid;
class TndSearchEdit;

// The search and pick dialog ("جستجو"): shows the caller's data set in its grid with Persian
// column titles, one search box under each titled column, and returns the picked row's key and
// display text. An empty SelectedKey or "0" means nothing was picked. Closing it switches the
// caller's data set's filter off.
class TFarsiSearchDLG : public QDialog
{
    Q_OBJECT

public:
    explicit TFarsiSearchDLG(QWidget* parent = nullptr);

    // Columns described in al_fields for the set's dictionary table (its tag); a tag of 0 shows
    // nothing.
    void ShowForSource(DataSet* source, const QString& displayField, const QString& keyField);
    // The same limited to the listed fields: "('id','name')"; an empty list means all. A set
    // of tag 0 shows those fields of the set under its own titles.
    void ShowForFields(DataSet* source, const QString& displayField, const QString& keyField,
                       const QString& fieldNames);
    void ShowWithColumns(DataSet* source, const QString& displayField, const QString& keyField,
                         const QStringList& fieldNames, const QStringList& captions);
    // Mode 1 picks one row, mode 2 the ticked rows; a preset other than "" and "0" is located
    // in "id", else in "table_title".
    void ShowPickList(DataSet* source, const QString& displayField, const QString& keyField,
                      const QStringList& fieldNames, const QStringList& captions,
                      QWidget* focusControl, int selectionMode, const QString& preset);

    QString SelectedKey;
    QString SelectedText;
    QStringList SelectedKeys;
    QStringList SelectedTexts;
    QString SelectedId;
    QString SelectedFieldTitle;
    QString SelectedTableId;
    int SelectMode = 1;

    DataGrid* grid() const { return m_grid; }
    QList<TndSearchEdit*> searchBoxes() const { return m_boxes; }
    void pickOne();
    void pickSeveral();

    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    enum class WidthRule { Dictionary, Columns, PickList };

    void prepare(DataSet* source, const QString& displayField, const QString& keyField);
    void showFromDictionary(DataSet* source, const QString& displayField, const QString& keyField,
                            const QStringList& onlyFields, bool skipAudit);
    void showColumns(const QList<SearchColumn>& columns, WidthRule rule);
    void clearBoxes();
    void placeBoxes();
    void focusFirstBox();
    QString fieldText(const QString& field) const;
    bool handleKey(QObject* watched, QKeyEvent* event);

    QPointer<DataSet> m_source;
    QString m_displayField;
    QString m_keyField;
    DataGrid* m_grid;
    DataNavigator* m_navigator;
    TndKeyGrid* m_keyGrid;
    QWidget* m_boxArea;
    QPushButton* m_btnOk;
    QPushButton* m_btnCancel;
    QPushButton* m_btnOkMulti;
    QList<TndSearchEdit*> m_boxes;
    QList<QLabel*> m_labels;
};
