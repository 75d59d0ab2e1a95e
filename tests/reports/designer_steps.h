#pragma once

// Answers to the designers' pickers and message boxes, as a user gives them.

#include "core/data_set.h"
#include "report_modals.h"
#include "widgets/data_grid.h"
#include "widgets/search_dialog.h"

#include <QTest>
#include <gtest/gtest.h>

namespace rztest
{

// The search dialog: moves to the row whose `column` holds `key` and presses Enter there.
inline ReportModals::Step enterOnRow(const QString& key,
                                     const QString& column = QStringLiteral("id"))
{
    return {QString(), [key, column](QDialog* d) {
                auto* dlg = qobject_cast<TFarsiSearchDLG*>(d);
                ASSERT_TRUE(dlg) << d->metaObject()->className();
                DataSet* set = dlg->grid()->dataSet();
                bool found = false;
                for (int r = 0; r < set->recordCount() && !found; ++r) {
                    set->moveTo(r);
                    found = set->text(column) == key;
                }
                if (!found) {
                    ADD_FAILURE() << "no row " << key.toStdString();
                    dlg->reject();
                    return;
                }
                dlg->grid()->setFocus();
                QTest::keyClick(dlg->grid(), Qt::Key_Return);
            }};
}

inline ReportModals::Step button(const char* name)
{
    return {QString::fromLatin1(name), {}};
}

} // namespace rztest
