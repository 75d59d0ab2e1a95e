#pragma once

// Values of the unit register as its checks read them; shared by the register's files.

#include <QString>
#include <QVariant>

namespace orgs::registervalues
{

inline const QString kId = QStringLiteral("id");

inline bool emptyValue(const QVariant& v)
{
    return v.isNull() || v.toString().trimmed().isEmpty();
}

// An empty value and 0 count alike for the dissolution year.
inline bool emptyOrZero(const QVariant& v)
{
    return emptyValue(v) || v.toLongLong() == 0;
}

inline int intOf(const QVariant& v, int fallback = 0)
{
    return emptyValue(v) ? fallback : v.toInt();
}

// A whole number of a stored area; an empty one is 0.
inline qint64 wholeArea(const QVariant& v)
{
    return emptyValue(v) ? 0 : qint64(v.toDouble());
}

} // namespace orgs::registervalues
