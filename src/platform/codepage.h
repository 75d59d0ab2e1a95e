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
// '?' and *ok is set to false; an unknown code page gives empty bytes. Invisible
// characters the code page lacks (U+FEFF, U+200B, ...) count as lacking too: they
// become '?' as well, so the bytes never read back as a different text while *ok
// says true.
QByteArray encodeText(const char* codePage, QStringView text, bool* ok = nullptr);

QString fromWindows1256(QByteArrayView bytes);
QByteArray toWindows1256(QStringView text, bool* ok = nullptr);

// Windows-1256 for texts that must keep every Persian letter: characters the code
// page lacks but has a close equivalent for are written as that equivalent (Persian
// yeh as Arabic yeh, Arabic presentation forms and ligatures as their letters,
// Persian and Arabic-Indic digits as ASCII digits, teh marbuta goal and heh with
// yeh as heh); only what has none becomes '?'. *exact is false when anything was
// replaced.
QByteArray toWindows1256BestFit(QStringView text, bool* exact = nullptr);

// True when every character of the text has a Windows-1256 code.
bool isWindows1256(QStringView text);

} // namespace platform
