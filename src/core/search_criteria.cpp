/*
 * Tests records against typed texts, comparing folded and trimmed cell text. searchBoxFilter
 * resolves field indexes once and returns a self-contained test, while FindConditions keeps an
 * editable list and looks its fields up by name for each record. In both, every condition on a
 * known field must hold.
 */
#include "core/search_criteria.h"

#include "core/data_set_model.h"
#include "core/persian_match.h"
#include "core/text_utils.h"

std::function<bool(const Record&)> searchBoxFilter(const DataSet& dataSet,
                                                   const QList<QPair<QString, QString>>& criteria)
{
    struct Prepared {
        int field;
        QString text;
    };
    QList<Prepared> prepared;
    for (const auto& [field, text] : criteria) {
        const int f = dataSet.fieldIndex(field);
        if (f >= 0 && !text.isEmpty()) prepared.append({f, searchFold(text)});
    }
    // The prepared list is copied into the test, so it outlives the criteria. Its indexes fit only
    // records whose fields are ordered as in dataSet.
    return [prepared](const Record& r) {
        for (const Prepared& p : prepared) {
            const Field& f = r.dataSet().field(p.field);
            const QString value = DataSetModel::cellText(f, r.value(p.field));
            if (!searchFold(trimText(value)).contains(p.text)) return false;
        }
        return true;
    };
}

void FindConditions::set(const QString& field, const QString& text)
{
    // The folded name is the key, so "code" and "CODE" share one entry; remove folds the same way
    // to find it.
    const QString f = searchFold(field.trimmed());
    const QString t = searchFold(text);
    for (auto& item : m_items)
        if (item.first == f) {
            item.second = t;
            return;
        }
    m_items.append({f, t});
}

void FindConditions::remove(const QString& field)
{
    const QString f = searchFold(field.trimmed());
    m_items.removeIf([&](const auto& item) { return item.first == f; });
}

QStringList FindConditions::entries() const
{
    QStringList list;
    for (const auto& [f, t] : m_items)
        list << f + u';' + t;
    return list;
}

bool FindConditions::accepts(const Record& record, Mode mode) const
{
    for (const auto& [field, text] : m_items) {
        const int f = record.dataSet().fieldIndex(field);
        if (f < 0) continue;
        const QString value = searchFold(
            trimText(DataSetModel::cellText(record.dataSet().field(f), record.value(f))));
        // Every text contains the empty text, so without this branch Contains mode would accept
        // filled fields too.
        if (text.isEmpty()) {
            if (!value.isEmpty()) return false;
            continue;
        }
        if (mode == Mode::Exact ? value != text : !value.contains(text)) return false;
    }
    return true;
}
