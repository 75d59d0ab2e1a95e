/*
 * Shows a row's need meter on a label and a bar, leaving the unit name and an empty bar when an
 * active row has no meter.
 */
#include "letters/need_meter_view.h"

#include "core/data_set.h"
#include "db/values.h"
#include "letters/need_meter.h"

#include <QLabel>
#include <QProgressBar>

namespace letters
{

bool showRowNeedMeter(db::Connection& a, const DataSet& r, QLabel* text, QProgressBar* bar)
{
    bar->setRange(0, 100);
    bar->setValue(0);
    NeedMeter m;
    if (r.isActive() && !r.isEmpty()) {
        text->setText(r.text(QStringLiteral("org_name")));
        m = rowNeedMeter(a, r.value(QStringLiteral("org_id")), r.value(QStringLiteral("post_id")),
                         r.value(QStringLiteral("train_field_id")),
                         db::toDate(r.value(QStringLiteral("start_date"))),
                         db::toDate(r.value(QStringLiteral("end_date"))));
    }
    if (!m.available) return false;
    text->setText(m.text);
    // The range is set before the value, and the maximum is at least 1 because QProgressBar shows
    // 0 to 0 as busy. With need 30 and assigned 42 the bar stops at 30.
    bar->setRange(0, qMax(1, int(m.need)));
    bar->setValue(qMin(int(m.assigned), int(m.need)));
    return true;
}

} // namespace letters
