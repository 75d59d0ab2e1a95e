/*
 * Reduces a text to a key in three passes: decompose and case-fold it, drop the code points that
 * are invisible or sit as marks on a letter, then let ICU map the rest to its confusables
 * skeleton. When ICU's checker fails to open or to build the skeleton, the key is the filtered
 * text, trimmed, without that last step.
 */
#include "platform/look_alike.h"

#include <memory>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uspoof.h>

namespace platform
{

namespace
{
struct SpoofCloser {
    void operator()(USpoofChecker* c) const { uspoof_close(c); }
};
} // namespace

QString lookAlikeKey(const QString& text)
{
    QString visible;
    // Compatibility forms decomposed and marks over letters dropped ("İ" folds to "i" and a dot).
    const QString folded = text.normalized(QString::NormalizationForm_KD).toCaseFolded();
    // Steps by code point, not by QChar: a surrogate pair is joined so that ICU's property lookups
    // see the real character, and i then moves by 2.
    for (qsizetype i = 0; i < folded.size();) {
        char32_t c = folded.at(i).unicode();
        qsizetype n = 1;
        if (folded.at(i).isHighSurrogate() && i + 1 < folded.size() &&
            folded.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(folded.at(i), folded.at(i + 1));
            n = 2;
        }
        if (!u_hasBinaryProperty(UChar32(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT) &&
            u_charType(UChar32(c)) != U_NON_SPACING_MARK)
            visible += folded.mid(i, n);
        i += n;
    }
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<USpoofChecker, SpoofCloser> checker(uspoof_open(&status));
    if (U_FAILURE(status)) return visible.trimmed();
    const icu::UnicodeString in(reinterpret_cast<const UChar*>(visible.utf16()),
                                int32_t(visible.size()));
    icu::UnicodeString skeleton;
    uspoof_getSkeletonUnicodeString(checker.get(), 0, in, skeleton, &status);
    if (U_FAILURE(status)) return visible.trimmed();
    QString key(reinterpret_cast<const QChar*>(skeleton.getBuffer()), skeleton.length());
    // Trimmed after the skeleton step, by ICU's notion of white space; a key made of blanks alone
    // becomes empty.
    qsizetype from = 0, to = key.size();
    while (from < to && u_isUWhiteSpace(key.at(from).unicode()))
        ++from;
    while (to > from && u_isUWhiteSpace(key.at(to - 1).unicode()))
        --to;
    return key.mid(from, to - from);
}

} // namespace platform
