#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>
#include <array>
#include <utility>

// The Iran System DOS code page of fixed-record files: one byte per glyph, letters in
// their contextual shapes, Persian digits in 0x80..0x89, text in visual order. The two
// converters work on Windows-1256 bytes in logical order; neither is the exact inverse
// of the other.
namespace exchange
{

// Iran System text to Unicode text (TMapList, then Windows-1256), trimmed of blanks and
// control characters at both ends. Never fails; bytes without a letter become spaces.
QString iranSystemToText(QByteArrayView dos);

// Unicode text to Iran System text (Windows-1256 with best fit, then TConvertDos).
QByteArray textToIranSystem(QStringView text);

// What writing `text` loses: the characters that have no byte (lost) and those that read
// back as another letter (changed), each once, in the order of the text. `iranSystem` false
// checks Windows-1256 alone. The equivalents the code pages are written with (Persian yeh and
// kaf as their Arabic forms, Persian digits as ASCII digits) are no loss.
struct TextLoss {
    QString lost;
    QList<std::pair<QChar, QString>> changed; // the character and what reads back
    bool isEmpty() const { return lost.isEmpty() && changed.isEmpty(); }
};
TextLoss textLoss(QStringView text, bool iranSystem);

// Reverses a visual-order text while every run of digits (ASCII or Iran System) keeps
// its own order: A B 1 2 C D gives D C 1 2 B A.
QByteArray ReverseVisualOrder(QByteArrayView text);

// Iran System to Windows-1256 by a table of (DOS code, Windows code) pairs.
class TMapList
{
public:
    struct Map {
        unsigned char dos;
        unsigned char win;
    };

    // The 110 pairs of the code page.
    TMapList();

    // Adds the pair unless the same pair is present.
    void AddPair(unsigned char dos, unsigned char win);
    const QList<Map>& pairs() const { return m_pairs; }

    // Below 0x80: brackets swapped, anything else as it is; from 0x80: the Windows code
    // of the first pair of that DOS code, a space when none.
    unsigned char MapChar(unsigned char c) const;

    // Trims, restores logical order, maps every byte and puts back the space that
    // Iran System text leaves out after a final letter shape.
    QByteArray FromIranSystemText(QByteArrayView text) const;

private:
    QList<Map> m_pairs;
    // Index in m_pairs of the first pair of each DOS code; -1 for none.
    std::array<short, 256> m_first;
};

// Windows-1256 to Iran System: shapes every letter by its neighbours.
class TConvertDos
{
public:
    QByteArray ToIranSystemText(QByteArrayView text) const;

    // The steps of ToIranSystemText.
    static QByteArray StripDiacritics(QByteArrayView text);
    static QByteArray NormalizeSpaces(QByteArrayView text);
    static QByteArray ReverseDigitRuns(QByteArrayView text);
    // Row of the letter-form table, -1 for a byte that is no letter of it.
    static int FindLetterRow(unsigned char c);
    static bool IsNonJoining(unsigned char c);
    static unsigned char MapNonLetter(unsigned char c);
};

} // namespace exchange
