/*
 * Filters a DataSet by the text its cells display, through its filterRecord callback.
 */
#include "orgs/quick_filter.h"

#include "core/data_set.h"
#include "core/data_set_model.h"
#include "core/persian_match.h"

namespace orgs
{

void setContainsFilter(DataSet& set, int field, const QString& value)
{
    set.setFiltered(false);
    // A field index out of range removes the filter, just as an empty value does.
    if (value.isEmpty() || field < 0 || field >= set.fieldCount()) {
        set.filterRecord = nullptr;
        return;
    }
    set.filterRecord = [field, value](const Record& r) {
        return searchTextMatches(DataSetModel::cellText(r.dataSet().field(field), r.value(field)),
                                 value);
    };
    set.setFiltered(true);
}

} // namespace orgs
