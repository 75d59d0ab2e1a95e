/*
 * Rearranges a grid's header so that the given fields come first.
 */
#include "letters/grid_order.h"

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
        // Earlier moves shift sections, so each position is looked up afresh; unknown fields take
        // no place.
        if (column >= 0) header->moveSection(header->visualIndex(column), visual++);
    }
}

} // namespace letters
