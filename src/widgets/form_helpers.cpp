/*
 * Small helpers for forms with data grids: column order, lookup fields and row check boxes. The
 * tick helpers go through the grid's model and data set together, using the same row numbers for
 * both.
 */
#include "widgets/form_helpers.h"

#include "core/data_set.h"
#include "core/data_set_model.h"
#include "widgets/data_grid.h"

#include <QHeaderView>

namespace letters
{

void orderGridColumns(DataGrid* grid, const QStringList& fields)
{
    QHeaderView* header = grid->horizontalHeader();
    int visual = 0;
    for (const QString& field : fields) {
        const int column = grid->columnOfField(field);
        // Each move shifts other columns, so the visual position is read afresh. With columns A, B
        // and fields {B, A}, B goes from 1 to 0, then A is found at 1 and stays. Unknown fields
        // use up no place.
        if (column >= 0) header->moveSection(header->visualIndex(column), visual++);
    }
}

void addIdLookup(DataSet& set, const char* name, const char16_t* title, const char* key,
                 const DataSet& source, const char* result)
{
    // The source is passed by address, so it must live as long as the lookup is used.
    set.addLookupField(QLatin1String(name), QString::fromUtf16(title),
                       {QLatin1String(key), &source, QStringLiteral("id"), QLatin1String(result)});
}

void tickAllRows(DataGrid* grid)
{
    DataSetModel* model = grid->dataModel();
    const DataSet* set = grid->dataSet();
    if (!model || !set) return;
    for (int row = 0; row < set->recordCount(); ++row)
        model->setChecked(row, true);
}

QList<qint64> tickedValues(DataGrid* grid, const QString& field)
{
    QList<qint64> values;
    const DataSetModel* model = grid->dataModel();
    const DataSet* set = grid->dataSet();
    if (!model || !set || !set->isActive()) return values;
    const int f = set->fieldIndex(field);
    for (int row = 0; row < set->recordCount(); ++row)
        if (model->isChecked(row)) values << set->value(row, f).toLongLong();
    return values;
}

} // namespace letters
