#pragma once

#include "core/lookup_binding.h"

#include <QComboBox>
#include <QKeySequence>
#include <QListView>

class DataSetModel;
class QToolButton;

// A combo box that shows, for a key value, the text of the matching row of a list data set
// and lets the user pick another row; bound to a field of a data set or read through its
// KeyValue. Its "..." button and F11 (also while its list is open) open the search dialog over
// the list (the button shows only while the value can be changed); Ctrl+Backspace and
// Ctrl+F8 clear the value; typed characters search the shown list field.
class TFarsiADODBLookupComboBox : public QComboBox
{
    Q_OBJECT

public:
    static constexpr int kSearchButtonWidth = 16;

    explicit TFarsiADODBLookupComboBox(QWidget* parent = nullptr);

    void setDataSource(DataSet* dataSet) { m_binding->setDataSource(dataSet); }
    void setDataField(const QString& field) { m_binding->setDataField(field); }
    void setListSource(DataSet* dataSet) { m_binding->setListSource(dataSet); }
    void setKeyField(const QString& field) { m_binding->setKeyField(field); }
    void setListField(const QString& fields) { m_binding->setListField(fields); }
    void setListFieldIndex(int index) { m_binding->setListFieldIndex(index); }
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_binding->readOnly; }
    // A shortcut that clears the data field (none by default).
    void setNullValueKey(const QKeySequence& key) { m_nullValueKey = key; }
    void setDropDownRows(int rows) { setMaxVisibleItems(rows); }

    QVariant KeyValue() const { return m_binding->keyValue(); }
    void setKeyValue(const QVariant& value) { m_binding->setKeyValue(value); }
    QString shownText() const { return m_binding->textOfKey(); }
    LookupBinding* binding() const { return m_binding; }
    QToolButton* searchButton() const { return m_searchButton; }
    bool CanChangeValue() const { return m_binding->canChangeValue(); }

    // The search dialog over the list (the "..." button and F11).
    void openSearch();
    void ChooseKey(const QVariant& key);

    void showPopup() override;
    void hidePopup() override;

signals:
    void OnClick();
    void OnDropDown();
    void OnCloseUp();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // F11 in the open list.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void syncFromKey();
    void rebuildModel();
    void placeSearchButton();
    // The "..." button shows while it can change the value.
    void showSearchButton();
    void onActivated(int row);

    LookupBinding* m_binding;
    DataSetModel* m_model = nullptr;
    QToolButton* m_searchButton;
    QKeySequence m_nullValueKey;
    IncrementalSearch m_search;
    bool m_syncing = false;
};

// The same as an always-open list of RowCount rows.
class TFarsiADODBLookupListBox : public QListView
{
    Q_OBJECT

public:
    explicit TFarsiADODBLookupListBox(QWidget* parent = nullptr);

    void setDataSource(DataSet* dataSet) { m_binding->setDataSource(dataSet); }
    void setDataField(const QString& field) { m_binding->setDataField(field); }
    void setListSource(DataSet* dataSet) { m_binding->setListSource(dataSet); }
    void setKeyField(const QString& field) { m_binding->setKeyField(field); }
    void setListField(const QString& fields) { m_binding->setListField(fields); }
    void setListFieldIndex(int index) { m_binding->setListFieldIndex(index); }
    void setReadOnly(bool readOnly) { m_binding->readOnly = readOnly; }
    void setRowCount(int rows);
    int rowCount() const { return m_rowCount; }

    QVariant KeyValue() const { return m_binding->keyValue(); }
    void setKeyValue(const QVariant& value) { m_binding->setKeyValue(value); }
    LookupBinding* binding() const { return m_binding; }

signals:
    void OnClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    void syncFromKey();
    void rebuildModel();

    LookupBinding* m_binding;
    DataSetModel* m_model = nullptr;
    IncrementalSearch m_search;
    int m_rowCount = 7;
    bool m_syncing = false;
};
