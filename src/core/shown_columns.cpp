#include "core/shown_columns.h"

#include "core/data_set.h"

namespace orgs
{

void showOnlyColumns(DataSet& set, const QList<QPair<const char*, const char*>>& columns)
{
    for (int i = 0; i < set.fieldCount(); ++i)
        set.field(i).visible = false;
    for (const auto& c : columns) {
        const int i = set.fieldIndex(QLatin1String(c.first));
        if (i < 0) continue;
        set.field(i).visible = true;
        set.field(i).title = QString::fromUtf8(c.second);
    }
}

} // namespace orgs
