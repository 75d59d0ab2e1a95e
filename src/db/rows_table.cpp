/*
 * Builds the body of a WITH clause that presents a flat list of values, row after row, as a named
 * table, along with the parameters to bind to it. rowsTable() picks the form: one JSON array on
 * PostgreSQL, one rz_rows() value on SQLite, or a placeholder for each value when SQLite gets too
 * many columns for that.
 */
#include "db/rows_table.h"

#include "db/sqlite_direct.h"
#include "db/values.h"

#include <QStringList>

namespace db
{

// One placeholder a value, so the text changes with the row count: columns a and b with two rows
// on SQLite give "t(a, b) AS (VALUES (?, ?), (?, ?))". PostgreSQL needs the casts, as a bare
// placeholder there doesn't carry the column's type.
QString valuesTable(const Dialect& dialect, const QString& name,
                    const QList<std::pair<const char*, const char*>>& columns, int rows)
{
    QStringList names, values;
    for (const auto& c : columns) {
        names << QLatin1String(c.first);
        values << (dialect.isPostgres()
                       ? QStringLiteral("CAST(? AS %1)").arg(QLatin1String(c.second))
                       : QStringLiteral("?"));
    }
    const QString row = QStringLiteral("(") + values.join(QStringLiteral(", ")) + u')';
    QString out = name + u'(' + names.join(QStringLiteral(", ")) + QStringLiteral(") AS (VALUES ");
    // Each row adds its own text and at most the two characters of ", "; the last one is the
    // closing bracket.
    out.reserve(out.size() + rows * (row.size() + 2) + 1);
    for (int k = 0; k < rows; ++k) {
        if (k) out += QStringLiteral(", ");
        out += row;
    }
    return out + u')';
}

// A single placeholder takes all rows, so the text stays the same for any row count. Columns are
// picked by their zero-based place in each inner array, which has to match the order jsonRows()
// writes.
QString jsonTable(const Dialect& dialect, const QString& name,
                  const QList<std::pair<const char*, const char*>>& columns)
{
    QStringList names, values;
    for (int i = 0; i < columns.size(); ++i) {
        names << QLatin1String(columns[i].first);
        values << (dialect.isPostgres() ? QStringLiteral("CAST(x.value ->> %1 AS %2)")
                                              .arg(i)
                                              .arg(QLatin1String(columns[i].second))
                                        : QStringLiteral("json_extract(x.value, '$[%1]')").arg(i));
    }
    return name + u'(' + names.join(QStringLiteral(", ")) + QStringLiteral(") AS (SELECT ") +
           values.join(QStringLiteral(", ")) +
           (dialect.isPostgres() ? QStringLiteral(" FROM jsonb_array_elements(CAST(? AS jsonb)) x)")
                                 : QStringLiteral(" FROM json_each(?) x)"));
}

namespace
{

void appendJsonText(QString& out, const QString& text)
{
    out += u'"';
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'"' || u == u'\\') {
            out += u'\\';
            out += c;
        } else if (u < 0x20) {
            out += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    out += u'"';
}

} // namespace

// Writes one inner array a row: the values 1, "a", 2, "b" in two columns become [[1,"a"],[2,"b"]],
// and no values give [], a table without rows. The values must make up whole rows, since an inner
// array is closed only after its last column.
QVariant jsonRows(const Dialect& dialect, const QVariantList& values, int columns)
{
    const Driver driver = dialect.driver();
    QString out;
    out.reserve(values.size() * 8 + 2);
    out += u'[';
    for (int i = 0; i < values.size(); ++i) {
        const int column = columns > 0 ? i % columns : 0;
        if (column == 0)
            out += i == 0 ? QStringLiteral("[") : QStringLiteral(",[");
        else
            out += u',';
        const QVariant v = toDbValue(values[i], driver);
        // Nulls are sorted out first, because a null variant can still carry a type such as Int
        // and would be written as a number.
        switch (bindsAsNull(v) ? QMetaType::UnknownType : v.typeId()) {
        case QMetaType::UnknownType:
            out += QStringLiteral("null");
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::ULong:
            out += v.toString();
            break;
        case QMetaType::Double:
        case QMetaType::Float: {
            // 17 significant digits bring a double back exactly. A whole number gets ".0", so 3 is
            // written as 3.0 and still reads as a real.
            QString number = QString::number(v.toDouble(), 'g', 17);
            if (!number.contains(u'.') && !number.contains(u'e')) number += QStringLiteral(".0");
            out += number;
            break;
        }
        // The remaining types travel as text; on PostgreSQL the cast in jsonTable() turns them
        // into the column's type.
        default:
            appendJsonText(out, v.toString());
        }
        if (column == columns - 1) out += u']';
    }
    out += u']';
    return out;
}

RowsTable rowsTable(const Dialect& dialect, const QString& name,
                    const QList<std::pair<const char*, const char*>>& columns,
                    const QVariantList& values)
{
    const int width = int(columns.size());
    if (dialect.isPostgres())
        return {jsonTable(dialect, name, columns), {jsonRows(dialect, values, width)}};
    if (width > kSqliteRowsColumns)
        return {valuesTable(dialect, name, columns, width ? int(values.size() / width) : 0),
                values};
    QStringList names, places;
    for (int i = 0; i < width; ++i) {
        names << QLatin1String(columns[i].first);
        // rz_rows() names its columns by place, c0, c1 and so on; the names before AS give them
        // the caller's.
        places << QStringLiteral("c%1").arg(i);
    }
    return {name + u'(' + names.join(QStringLiteral(", ")) + QStringLiteral(") AS (SELECT ") +
                places.join(QStringLiteral(", ")) + QStringLiteral(" FROM rz_rows(?))"),
            {sqliteRowsValue({width, values})}};
}

} // namespace db
