#pragma once

#include <QDate>
#include <QString>
#include <QVariant>

namespace db
{
class Connection;
}

namespace letters
{

// The need meter of a letter row: the unit's need for the row's teaching group and the hours
// of the unit's rows with the same post over the row's period.
struct NeedMeter {
    bool available = false; // false: the tab stays closed
    QString text;
    double need = 0;
    double assigned = 0;
};

NeedMeter rowNeedMeter(db::Connection& a, const QVariant& orgId, const QVariant& postId,
                       const QVariant& fieldId, const QDate& start, const QDate& end);

} // namespace letters
