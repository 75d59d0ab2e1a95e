/*
 * Turns literal name and title lists into ShownColumn entries and applies such a list to a data
 * set's fields, touching their visibility and titles but not their order.
 */
#include "core/shown_columns.h"

#include "core/data_set.h"

void showOnlyColumns(DataSet& set, const QList<ShownColumn>& shown)
{
    for (int i = 0; i < set.fieldCount(); ++i)
        set.field(i).visible = false;
    for (const ShownColumn& c : shown) {
        const int i = set.fieldIndex(c.name);
        // A listed name the set does not have is skipped without an error.
        if (i < 0) continue;
        set.field(i).visible = true;
        set.field(i).title = c.title;
    }
}

QList<ShownColumn> shownColumns(const QList<QPair<const char*, const char16_t*>>& list)
{
    QList<ShownColumn> out;
    for (const auto& [name, title] : list)
        out.append({QLatin1String(name), QString::fromUtf16(title)});
    return out;
}

QList<ShownColumn> shownColumns(const QList<QPair<const char*, const char*>>& list)
{
    QList<ShownColumn> out;
    for (const auto& [name, title] : list)
        out.append({QLatin1String(name), QString::fromUtf8(title)});
    return out;
}
