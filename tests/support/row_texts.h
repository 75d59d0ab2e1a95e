#pragma once

// The rows a statement reads, each as its values joined by ':' ("990001:1301:7101"), for tests
// that compare a table's rows before and after a change.

#include "db/connection.h"

#include <QStringList>
#include <QVariantList>

namespace rztest
{

inline QStringList rowTexts(db::Connection& a, const QString& sql, const QVariantList& values = {})
{
    QStringList out;
    for (const QVariantList& r : a.query(sql, values).values) {
        QStringList cells;
        for (const QVariant& v : r)
            cells << v.toString();
        out << cells.join(u':');
    }
    return out;
}

} // namespace rztest
