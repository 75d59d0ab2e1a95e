// libFuzzer harness for the Iran System converters (built by scripts/fuzz-codepage).
//
// The input is used three ways: as Iran System bytes, as Windows-1256 bytes, and as a recipe
// for a Persian text (each byte picks a letter, digit, space, ZWNJ or mark). Every text goes
// through both directions; the converters must neither crash nor read outside their input,
// and a converted text holds only what the code pages can hold.

#include "exchange/files/iran_system.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{

const QString& alphabet()
{
    static const QString letters =
        QStringLiteral("آاأإءئؤبپتثجچحخدذرزژسشصضطظعغفقکكگلمنوهةۀیيى"
                       "0123456789۰۱۲۳۴۵۶۷۸۹ /-_()[]؟.,:\u200C\u200B\uFEFF\u064B\u064E\u0650ﻻﺏa");
    return letters;
}

void check(bool condition)
{
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));

    const exchange::TMapList map;
    const QByteArray windows = map.FromIranSystemText(input);
    const QByteArray dos = exchange::TConvertDos().ToIranSystemText(input);
    check(dos.size() <= input.size());
    exchange::TConvertDos().ToIranSystemText(windows);
    map.FromIranSystemText(dos);

    QString persian;
    for (const char c : input)
        persian += alphabet().at(uchar(c) % alphabet().size());
    const QByteArray encoded = exchange::textToIranSystem(persian);
    const QString decoded = exchange::iranSystemToText(encoded);
    check(!decoded.contains(QChar(0xFFFD)));
    exchange::iranSystemToText(input);
    exchange::textToIranSystem(QString::fromUtf8(input));
    return 0;
}
