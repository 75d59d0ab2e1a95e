/*
 * Ties a field of one data set to a list data set that supplies its possible values. The setters
 * only store what they were given and then call bindDataFields(), which works out the effective
 * list, key field and shown fields and refreshes the key. From then on signals of the data set
 * keep the key value current, while signals of the list are passed on as listChanged. A choice
 * goes the other way, through chooseKey() into the data set and back by refreshKey(). The last two
 * functions serve searching by typed text.
 */
#include "core/lookup_binding.h"

#include "core/abort.h"
#include "core/data_set.h"

namespace
{

// Keys are compared as text, so a number 5 in the list matches a key "5" from elsewhere. A null
// matches nothing, not even another null.
bool sameKey(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull()) return false;
    return a.toString() == b.toString();
}

} // namespace

LookupBinding::LookupBinding(QObject* parent) : QObject(parent) {}

void LookupBinding::setDataSource(DataSet* dataSet)
{
    // The old data set is let go first; otherwise its signals would go on changing the key, and
    // setting the same one twice would connect it twice.
    if (m_data) disconnect(m_data, nullptr, this, nullptr);
    m_data = dataSet;
    if (m_data) {
        connect(m_data, &DataSet::rowsReset, this, &LookupBinding::bindDataFields);
        connect(m_data, &DataSet::currentChanged, this, &LookupBinding::refreshKey);
        // A change in another row cannot affect the key, which belongs to the current record.
        connect(m_data, &DataSet::rowChanged, this, [this](int row) {
            if (row == m_data->recNo()) refreshKey();
        });
        connect(m_data, &DataSet::stateChanged, this, &LookupBinding::refreshKey);
    }
    bindDataFields();
}

void LookupBinding::setDataField(const QString& field)
{
    m_dataField = field;
    bindDataFields();
}

void LookupBinding::setListSource(DataSet* dataSet)
{
    // Kept apart from m_list, because a lookup field brings its own list; this one takes effect
    // again once the data field is no lookup.
    m_ownList = dataSet;
    bindDataFields();
}

void LookupBinding::setKeyField(const QString& field)
{
    m_ownKeyField = field;
    bindDataFields();
}

void LookupBinding::setListField(const QString& fields)
{
    m_ownListFields = fields.split(u';', Qt::SkipEmptyParts);
    for (QString& f : m_ownListFields)
        f = f.trimmed();
    bindDataFields();
    // The check runs after the new fields are bound and listChanged is sent, so when it throws
    // Abort the binding already holds them.
    bindListFields(true);
}

void LookupBinding::setListFieldIndex(int index)
{
    // Stored without a range check; shownField() uses the first field when the index does not fit.
    m_listFieldIndex = index;
    emit listChanged();
}

QString LookupBinding::masterField() const
{
    return m_masterField;
}

QString LookupBinding::shownField() const
{
    if (m_listFields.isEmpty()) return QString();
    const int i =
        m_listFieldIndex >= 0 && m_listFieldIndex < m_listFields.size() ? m_listFieldIndex : 0;
    return m_listFields.at(i);
}

void LookupBinding::bindDataFields()
{
    // Each run starts again from the values the setters stored, so nothing of an earlier lookup
    // field survives a change of field or data set.
    m_lookupMode = false;
    m_masterField.clear();
    DataSet* list = m_ownList;
    m_keyField = m_ownKeyField;
    m_listFields = m_ownListFields;
    if (m_data && !m_dataField.isEmpty()) {
        const int i = m_data->fieldIndex(m_dataField);
        if (i >= 0 && m_data->field(i).isLookup()) {
            const LookupSpec& l = m_data->field(i).lookup;
            m_lookupMode = true;
            m_masterField = l.keyField;
            // The list is only read through the binding.
            list = const_cast<DataSet*>(l.source);
            m_keyField = l.sourceKey;
            // Puts the result field first and only once: own fields "Code;Name" with result field
            // "Name" become "Name;Code", so index 0 shows the looked-up text.
            m_listFields.removeAll(l.resultField);
            m_listFields.prepend(l.resultField);
        } else {
            m_masterField = m_dataField;
        }
    }
    // The list's signals are connected again only when the list really differs, or each call would
    // add another set of connections.
    if (list != m_list) {
        if (m_list) disconnect(m_list, nullptr, this, nullptr);
        m_list = list;
        if (m_list) {
            connect(m_list, &DataSet::rowsReset, this, &LookupBinding::listChanged);
            connect(m_list, &DataSet::rowChanged, this, &LookupBinding::listChanged);
            connect(m_list, &DataSet::rowInserted, this, &LookupBinding::listChanged);
            connect(m_list, &DataSet::rowRemoved, this, &LookupBinding::listChanged);
        }
    }
    // Sent even when the list is the same, since the key field or shown fields may have changed.
    emit listChanged();
    refreshKey();
}

void LookupBinding::bindListFields(bool check)
{
    // An inactive list is not checked.
    if (!check || !m_list || !m_list->isActive()) return;
    for (const QString& f : m_listFields)
        if (!m_list->hasField(f))
            throw Abort(
                QStringLiteral("Field '%1' not found").arg(f) +
                (objectName().isEmpty() ? QString() : QStringLiteral(" (") + objectName() + u')'));
}

void LookupBinding::refreshKey()
{
    // Without a bound field the key set through setKeyValue() is left as it is.
    if (!m_data || m_masterField.isEmpty()) return;
    // Stays null when the data set is closed, has no current record or lacks the field, and so
    // clears the key.
    QVariant v;
    if (m_data->isActive() && m_data->recNo() >= 0 && m_data->hasField(m_masterField))
        v = m_data->value(m_masterField);
    setKeyValue(v);
}

void LookupBinding::setKeyValue(const QVariant& value)
{
    // Two nulls count as equal whatever their types, and an equal value is dropped below too, so
    // keyValueChanged is sent only for a real change.
    if (value.isNull() && m_keyValue.isNull()) return;
    if (!value.isNull() && !m_keyValue.isNull() && value == m_keyValue) return;
    m_keyValue = value;
    emit keyValueChanged();
}

bool LookupBinding::listActive() const
{
    return m_list && m_list->isActive() && !m_keyField.isEmpty() && m_list->hasField(m_keyField);
}

bool LookupBinding::canChangeValue() const
{
    // With no data set at all, the list and readOnly alone decide; with one, its field must also
    // exist and be writable.
    if (!listActive() || readOnly) return false;
    if (m_data) {
        if (m_masterField.isEmpty() || !m_data->isActive() || m_data->isReadOnly()) return false;
        const int i = m_data->fieldIndex(m_masterField);
        if (i < 0 || m_data->field(i).readOnly) return false;
    }
    return true;
}

int LookupBinding::rowOfKey(const QVariant& key) const
{
    if (key.isNull() || !listActive()) return -1;
    const int f = m_list->fieldIndex(m_keyField);
    // Searches from the top and stops at the first match, so with duplicate keys the earliest row
    // wins.
    for (int r = 0; r < m_list->recordCount(); ++r)
        if (sameKey(m_list->value(r, f), key)) return r;
    return -1;
}

QVariant LookupBinding::keyAt(int row) const
{
    // A row of -1 gives a null value, which lets keyOfText() pass on the result of rowOfKey()
    // unchecked.
    if (!listActive() || row < 0 || row >= m_list->recordCount()) return QVariant();
    return m_list->value(row, m_list->fieldIndex(m_keyField));
}

QString LookupBinding::textOfKey() const
{
    const int row = rowOfKey(m_keyValue);
    const QString shown = shownField();
    // The row is tested first: a row of 0 or more proves that the list exists and is active before
    // m_list is used.
    if (row < 0 || !m_list->hasField(shown)) return QString();
    return m_list->record(row).text(m_list->fieldIndex(shown));
}

bool LookupBinding::findKeyInList() const
{
    // Moves the list's own current record to the key, although the method is const; a key that is
    // not found leaves it where it was.
    const int row = rowOfKey(m_keyValue);
    return row >= 0 && m_list->moveTo(row);
}

QVariant LookupBinding::keyOfText(const QString& text) const
{
    // The text is compared with the key column, not the shown field, and the key is returned as
    // the list holds it.
    return keyAt(rowOfKey(text));
}

void LookupBinding::chooseKey(const QVariant& key)
{
    if (m_data && !m_masterField.isEmpty()) {
        // The record is put into editing before the value is set. The key is then read back from
        // the data set rather than taken from the argument, so it shows what the field now holds.
        if (!m_data->isEditing()) m_data->edit();
        m_data->set(m_masterField, key);
        refreshKey();
    } else {
        setKeyValue(key);
    }
    // Sent for every completed choice, also when the same key is picked again and keyValueChanged
    // stays silent.
    emit chosen();
}

QString IncrementalSearch::add(QChar c, qint64 nowMs)
{
    // The pause is counted from the last character offered, including one refused for length, as
    // m_last is set before that check. At full length the text is kept and an empty result
    // returned.
    if (!m_text.isEmpty() && nowMs - m_last > kPauseMs) m_text.clear();
    m_last = nowMs;
    if (m_text.size() >= kMaxLength) return QString();
    m_text += c;
    return m_text;
}

int findRowStartingWith(const DataSet& set, const QString& field, const QString& prefix)
{
    const int f = set.fieldIndex(field);
    // Every text starts with an empty prefix, so without this test an empty search would land on
    // the first row.
    if (f < 0 || prefix.isEmpty()) return -1;
    for (int r = 0; r < set.recordCount(); ++r)
        if (set.record(r).text(f).startsWith(prefix, Qt::CaseInsensitive)) return r;
    return -1;
}
