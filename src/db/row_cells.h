#pragma once

#include <QByteArrayView>
#include <QVariant>

namespace db
{

// The values of the row being read, as the database's library holds them: read in place and
// gone when the next row comes. A reader takes the kinds it knows in place and the rest as
// Connection::readEach() gives them.
class RowCells
{
public:
    enum class Kind : quint8 { Null, Integer, Real, Text, Other };

    virtual ~RowCells() = default;
    virtual Kind kind(int column) const = 0;
    // A value of its kind: a whole number, a real, a text in UTF-8.
    virtual qint64 integer(int column) const = 0;
    virtual double real(int column) const = 0;
    virtual QByteArrayView utf8(int column) const = 0;
    // Any value, as readEach() gives it.
    virtual QVariant value(int column) const = 0;
};

} // namespace db
