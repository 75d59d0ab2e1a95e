#pragma once

// Cells and combo values the sync windows share.

#include "platform/jalali.h"

#include <QComboBox>
#include <QDateTime>
#include <QTableWidgetItem>
#include <QVariant>

namespace orgs::syncui
{

inline QTableWidgetItem* cell(const QString& text, const QVariant& data = {})
{
    auto* item = new QTableWidgetItem(text);
    if (data.isValid()) item->setData(Qt::UserRole, data);
    return item;
}

inline QString jalaliOf(const QVariant& v)
{
    const QDateTime d = v.toDateTime();
    return d.isValid() ? DateTimeToJalali(d.date()) : QString();
}

// Sets a combo to the entry holding the value; -1 (no entry) for NULL or an unknown value.
inline void setComboValue(QComboBox* c, const QVariant& v)
{
    c->setCurrentIndex(v.isNull() ? -1 : c->findData(v.toInt()));
}

inline QVariant comboValue(const QComboBox* c)
{
    return c->currentIndex() < 0 ? QVariant() : c->currentData();
}

} // namespace orgs::syncui
