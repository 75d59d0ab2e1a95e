/*
 * Reads values out of a result set held in memory. A Row is only a pointer to its Rows and an
 * index, so it must not outlive them; its reads go through Rows::value(), which resolves a column
 * name to an index and checks the bounds.
 */
#include "db/rows.h"

#include "db/db_error.h"

namespace db
{

QVariant Row::operator[](const QString& column) const
{
    return m_rows->value(m_index, column);
}
QVariant Row::operator[](int column) const
{
    return m_rows->value(m_index, column);
}

qint64 Row::integer(const QString& column, qint64 fallback) const
{
    bool ok = false;
    const qint64 v = (*this)[column].toLongLong(&ok);
    // The fallback covers values that don't convert, such as "abc"; an unknown column still
    // throws.
    return ok ? v : fallback;
}

int Rows::columnIndex(const QString& name) const
{
    for (int i = 0; i < columns.size(); ++i)
        if (columns.at(i) == name) return i;
    // Exact spelling wins: with columns "id" and "ID", "ID" gives 1 and "Id" gives 0.
    for (int i = 0; i < columns.size(); ++i)
        if (columns.at(i).compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QVariant Rows::value(int row, const QString& column) const
{
    const int c = columnIndex(column);
    if (c < 0) throw DbError(QStringLiteral("no column named ") + column);
    return value(row, c);
}

QVariant Rows::value(int row, int column) const
{
    if (row < 0 || row >= values.size() || column < 0 || column >= values.at(row).size())
        throw DbError(QStringLiteral("row or column out of range"));
    return values.at(row).at(column);
}

QVariant Rows::first() const
{
    if (values.isEmpty() || values.first().isEmpty()) return {};
    return values.first().first();
}

} // namespace db
