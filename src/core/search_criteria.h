#pragma once

#include "core/data_set.h"

#include <QList>
#include <QPair>
#include <functional>

// The record test of the search boxes: a row passes when the text of every (field, typed text)
// pair occurs in the row's cell text as the grid shows it (dates as Jalali), trimmed, with case,
// the two kafs and the two yehs ignored. Pairs on fields the set lacks pass. The typed texts are
// prepared once, so the test is cheap per row.
std::function<bool(const Record&)> searchBoxFilter(const DataSet& dataSet,
                                                   const QList<QPair<QString, QString>>& criteria);

// The find box's conditions: field names and texts upper-cased; one entry per field.
class FindConditions
{
public:
    enum class Mode { Contains, Exact };

    void set(const QString& field, const QString& text);
    void remove(const QString& field);
    void clear() { m_items.clear(); }
    bool isEmpty() const { return m_items.isEmpty(); }
    int count() const { return int(m_items.size()); }
    // "FIELD;TEXT" entries, in the order they were first set.
    QStringList entries() const;

    // Contains: every text occurs in its field's text; Exact: equals it. An empty text holds
    // only for an empty field text.
    bool accepts(const Record& record, Mode mode) const;

private:
    QList<QPair<QString, QString>> m_items;
};
