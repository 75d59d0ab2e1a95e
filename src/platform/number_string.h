#pragma once

#include <QString>

// The number-string format of scrambled stored values (ini codes, the database
// version, site passwords): six-digit groups holding a header, two check
// numbers, one group per Windows-1256 character and two check numbers derived
// from the first two. Random filler makes every encoding of a text different.
namespace platform
{

// Longest text (in characters) a number string can hold.
inline constexpr int kNumberStringMaxLength = 50;

// Encodes the text, trimmed of characters up to U+0020; with `separated` the
// groups are joined by "-". A text that is longer than 50 characters, holds a
// character Windows-1256 lacks, or holds U+0000 gives empty text and *ok false.
QString EncodeNumberString(const QString& text, bool separated, bool* ok = nullptr);

// The text of a number string; empty text for a string that is too short,
// fails its checks or is not made of digits where digits are read.
QString DecodeNumberString(const QString& digits);

// The character substitution that the database user and password of the ini
// file carry in addition (applied after DecodeNumberString). Each walks the
// text position by position and, where the character standing there is a
// letter or digit, replaces all its occurrences, ignoring case, by its partner.
QString DecodeIniUser(const QString& text);
QString DecodeIniPassword(const QString& text);

// Inverses of the two substitutions: Decode(Encode(t)) == t for every text t
// that the decoder can produce. The decoders never produce upper-case Latin
// letters nor both characters of one partner pair in one text; such a text
// gives empty text and *ok false.
QString EncodeIniUser(const QString& text, bool* ok = nullptr);
QString EncodeIniPassword(const QString& text, bool* ok = nullptr);

// Why the ini's scrambled form cannot keep a database user or password as it is: the first
// character it refuses (for a pair, the one that comes first and its partner); kind None when
// it keeps the text whole.
struct IniCodeFault {
    enum class Kind {
        None,
        Blank,    // a character up to U+0020 at either end (trimmed away)
        TooLong,  // more than kNumberStringMaxLength characters
        Unstored, // a character Windows-1256 lacks, or U+0000
        Capital,  // an upper-case Latin letter
        Pair,     // a character and its partner together
    };
    Kind kind = Kind::None;
    QChar character, partner;
};
IniCodeFault IniUserFault(const QString& text);
IniCodeFault IniPasswordFault(const QString& text);

// The partner pairs of each substitution, as "a4 e8 ...".
QString IniUserPairs();
QString IniPasswordPairs();

} // namespace platform
