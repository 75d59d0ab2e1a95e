#pragma once

// Byte vectors written out in tests of byte formats, and their hex text for readable failures.

#include <QByteArray>
#include <initializer_list>
#include <string>

namespace rztest
{

inline QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray out;
    for (const int b : list)
        out += char(b);
    return out;
}

inline std::string hex(const QByteArray& b)
{
    return b.toHex(' ').toStdString();
}

} // namespace rztest
