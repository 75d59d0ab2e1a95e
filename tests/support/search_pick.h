#pragma once

// A row of the search dialog picked as a user does.

#include "core/data_set.h"
#include "widgets/data_grid.h"
#include "widgets/search_dialog.h"

#include <QTest>

namespace rztest
{

// In a search dialog, the row whose key holds `key` clicked and taken with Enter; the dialog is
// closed when it has no such row.
inline void pickSearchRow(TFarsiSearchDLG* d, const QString& keyField, const QVariant& key)
{
    DataGrid* grid = d->grid();
    DataSet* rows = grid->dataSet();
    if (!rows || !rows->locate(keyField, key)) {
        d->reject();
        return;
    }
    const QModelIndex cell = grid->model()->index(rows->recNo(), grid->visibleColumns().value(0));
    grid->scrollTo(cell);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
    QTest::keyClick(grid, Qt::Key_Return);
}

} // namespace rztest
