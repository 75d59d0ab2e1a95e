/*
 * Sets the visibility, titles and widths of a data set's fields at once and again on each
 * rowsReset, from lambdas that hold their own copies of the lists.
 */
#include "core/data_columns.h"

#include "core/data_set.h"

namespace foundation
{

void keepColumns(DataSet* d, const QList<QPair<QString, QString>>& shown)
{
    auto apply = [d, shown] {
        for (int i = 0; i < d->fieldCount(); ++i) {
            Field& f = d->field(i);
            f.visible = false;
            for (const auto& c : shown)
                if (f.name.compare(c.first, Qt::CaseInsensitive) == 0) {
                    f.visible = true;
                    if (!c.second.isEmpty()) f.title = c.second;
                }
        }
    };
    apply();
    // With the set as both sender and context, the connection ends with it, so the captured
    // pointer does not outlive it.
    QObject::connect(d, &DataSet::rowsReset, d, apply);
}

void keepColumnWidths(DataSet* d, const QList<QPair<QString, int>>& widths)
{
    auto apply = [d, widths] {
        for (const auto& w : widths) {
            const int i = d->fieldIndex(w.first);
            // A name the set does not have is skipped.
            if (i >= 0) d->field(i).displayWidth = w.second;
        }
    };
    apply();
    QObject::connect(d, &DataSet::rowsReset, d, apply);
}

} // namespace foundation
