#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Byte encodings through ICU's converters. Byte formats stay QByteArray; only
// these functions turn bytes into text and back.
namespace platform
{

// Decodes bytes of the named ICU code page ("windows-1256", "ibm-720", ...).
// An unknown code page gives an empty text and *ok = false.
QString decodeBytes(const char* codePage, QByteArrayView bytes, bool* ok = nullptr);

// Encodes text into the named code page. Characters the code page lacks become
// '?' and *ok is set to false; an unknown code page gives empty bytes.
QByteArray encodeText(const char* codePage, QStringView text, bool* ok = nullptr);

QString fromWindows1256(QByteArrayView bytes);
QByteArray toWindows1256(QStringView text, bool* ok = nullptr);

// True when every character of the text has a Windows-1256 code.
bool isWindows1256(QStringView text);

} // namespace platform
