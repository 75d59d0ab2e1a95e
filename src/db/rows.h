#pragma once

#include <QList>
#include <QStringList>
#include <QVariant>

namespace db
{

class Rows;

// One row of a result; columns are found by name without regard to case.
class Row
{
public:
    Row(const Rows* rows, int index) : m_rows(rows), m_index(index) {}
    QVariant operator[](const QString& column) const;
    QVariant operator[](int column) const;
    QString text(const QString& column) const { return (*this)[column].toString(); }
    qint64 integer(const QString& column, qint64 fallback = 0) const;
    const Rows& rows() const { return *m_rows; }

private:
    const Rows* m_rows;
    int m_index;
};

// A fully read result set.
class Rows
{
public:
    QStringList columns;
    QList<QVariantList> values;

    int size() const { return int(values.size()); }
    bool isEmpty() const { return values.isEmpty(); }
    int columnIndex(const QString& name) const; // -1 when absent
    Row operator[](int row) const { return Row(this, row); }
    Row at(int row) const { return Row(this, row); }
    QVariant value(int row, const QString& column) const;
    QVariant value(int row, int column) const;
    // First column of the first row; a null QVariant when there is none.
    QVariant first() const;
};

} // namespace db
