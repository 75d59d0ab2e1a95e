#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>

class DataSet;

// What the lookup controls share apart from their widgets: the key value, bound to a field of
// a data set (the data source) or held by the control, and the list data set whose key field
// and shown field give the key's text.
class LookupBinding : public QObject
{
    Q_OBJECT

public:
    explicit LookupBinding(QObject* parent = nullptr);

    // Setting any of these rebinds at once. setListField throws Abort ("Field '%s' not found")
    // for a field the open list does not have.
    void setDataSource(DataSet* dataSet);
    void setDataField(const QString& field);
    void setListSource(DataSet* dataSet);
    void setKeyField(const QString& field);
    // One or more fields separated by ";"; ListFieldIndex picks the shown one.
    void setListField(const QString& fields);
    void setListFieldIndex(int index);

    DataSet* dataSource() const { return m_data; }
    QString dataField() const { return m_dataField; }
    DataSet* listSource() const { return m_list; }
    QString keyField() const { return m_keyField; }
    QString listField() const { return m_listFields.join(u';'); }
    int listFieldIndex() const { return m_listFieldIndex; }
    // The field holding the key: the data field, or the key field of a lookup data field.
    QString masterField() const;
    // The list field shown and searched.
    QString shownField() const;
    bool lookupMode() const { return m_lookupMode; }

    QVariant keyValue() const { return m_keyValue; }
    // Repaints (keyValueChanged) only when the value changed.
    void setKeyValue(const QVariant& value);

    bool readOnly = false;
    bool listActive() const;
    bool canChangeValue() const;

    // Visible row of the list whose key equals the value; -1 for none or a null key.
    int rowOfKey(const QVariant& key) const;
    QVariant keyAt(int row) const;
    QString textOfKey() const;
    // Moves the list to the key's row; false for a null key, an inactive list or no such row.
    bool findKeyInList() const;
    // Stores the key through the master field (the data set goes into edit) or as the key
    // value; emits chosen.
    void chooseKey(const QVariant& key);
    // The key of the list row whose key text is `text` (the search dialog's answer); null when
    // none.
    QVariant keyOfText(const QString& text) const;

signals:
    void keyValueChanged();
    void listChanged();
    void chosen();

private:
    void bindDataFields();
    void bindListFields(bool check);
    void refreshKey();

    QPointer<DataSet> m_data;
    QString m_dataField;
    QPointer<DataSet> m_list;
    QPointer<DataSet> m_ownList; // the list set named by the caller (lookup mode replaces it)
    QString m_keyField;
    QString m_ownKeyField;
    QStringList m_listFields;
    QStringList m_ownListFields;
    int m_listFieldIndex = 0;
    QString m_masterField;
    bool m_lookupMode = false;
    QVariant m_keyValue;
};

// The typed-character search of the lookup controls: characters typed within two seconds
// of each other extend the search text, up to 32 characters.
class IncrementalSearch
{
public:
    static constexpr qint64 kPauseMs = 2000;
    static constexpr int kMaxLength = 32;

    // The text to search for with the character added; empty when the text is full.
    QString add(QChar c, qint64 nowMs);
    void clear() { m_text.clear(); }
    QString text() const { return m_text; }

private:
    QString m_text;
    qint64 m_last = 0;
};

// First visible row whose field starts with the prefix, without regard to case; -1 for none.
int findRowStartingWith(const DataSet& set, const QString& field, const QString& prefix);
