#include "platform/codepage.h"

#include <memory>
#include <string>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>
#include <unordered_map>

namespace platform
{
namespace
{

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// The thread's converter of the code page, opened at its first use and kept open: opening one
// costs more than converting a field. Every conversion resets it first. Null when ICU has no
// such code page.
UConverter* openConverter(const char* codePage)
{
    thread_local std::unordered_map<std::string, Converter> open;
    auto found = open.find(codePage);
    if (found == open.end()) {
        UErrorCode err = U_ZERO_ERROR;
        Converter conv(ucnv_open(codePage, &err));
        if (U_FAILURE(err)) conv.reset();
        found = open.emplace(codePage, std::move(conv)).first;
    }
    return found->second.get();
}

void setOk(bool* ok, bool value)
{
    if (ok) *ok = value;
}

// ICU's own callbacks skip invisible characters the code page lacks (U+FEFF,
// U+200B) without a word; these treat them like every other missing character.
void U_CALLCONV stopAtMissing(const void*, UConverterFromUnicodeArgs*, const UChar*, int32_t,
                              UChar32, UConverterCallbackReason, UErrorCode*)
{
    // Leaving the error set stops the conversion.
}

void U_CALLCONV questionMarkForMissing(const void*, UConverterFromUnicodeArgs* args, const UChar*,
                                       int32_t, UChar32, UConverterCallbackReason reason,
                                       UErrorCode* err)
{
    if (reason > UCNV_IRREGULAR) return;
    *err = U_ZERO_ERROR;
    ucnv_cbFromUWriteBytes(args, "?", 1, 0, err);
}

// Runs one from-Unicode conversion; stops at the first unmappable character
// unless substitution is on.
bool fromUnicode(UConverter* conv, QStringView text, bool substitute, QByteArray& out)
{
    UErrorCode err = U_ZERO_ERROR;
    ucnv_setFromUCallBack(conv, substitute ? questionMarkForMissing : stopAtMissing, nullptr,
                          nullptr, nullptr, &err);
    if (U_FAILURE(err)) return false;
    ucnv_resetFromUnicode(conv);

    const auto* src = reinterpret_cast<const UChar*>(text.utf16());
    const int32_t srcLen = int32_t(text.size());
    out.resize(qsizetype(UCNV_GET_MAX_BYTES_FOR_STRING(srcLen, ucnv_getMaxCharSize(conv))));
    const int32_t n = ucnv_fromUChars(conv, out.data(), int32_t(out.size()), src, srcLen, &err);
    if (U_FAILURE(err)) {
        out.clear();
        return false;
    }
    out.resize(n);
    return true;
}

bool isArabicPresentationForm(char16_t c)
{
    return (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFC);
}

// The close equivalent of a character Windows-1256 lacks; the character itself
// when it has none.
QString bestFitChar(char16_t c)
{
    if (c >= 0x06F0 && c <= 0x06F9) return QString(QChar(u'0' + (c - 0x06F0)));
    if (c >= 0x0660 && c <= 0x0669) return QString(QChar(u'0' + (c - 0x0660)));
    switch (c) {
    case 0x06CC: // Persian yeh
    case 0x06D0:
    case 0x06CD:
        return QStringLiteral("\u064A");
    case 0x06AA: // swash kaf
        return QStringLiteral("\u06A9");
    case 0x06C0: // heh with yeh
    case 0x06D5: // ae
    case 0x06C1: // heh goal
    case 0x06BE:
        return QStringLiteral("\u0647");
    case 0x06C3: // teh marbuta goal
        return QStringLiteral("\u0629");
    case 0x0671: // alef wasla
        return QStringLiteral("\u0627");
    case 0x066B:
        return QStringLiteral(".");
    case 0x066C:
        return QStringLiteral(",");
    case 0x066A:
        return QStringLiteral("%");
    }
    if (isArabicPresentationForm(c)) {
        const QString folded = QString(QChar(c)).normalized(QString::NormalizationForm_KC);
        if (folded != QString(QChar(c))) return folded;
    }
    return QString(QChar(c));
}

} // namespace

QString decodeBytes(const char* codePage, QByteArrayView bytes, bool* ok)
{
    UConverter* conv = openConverter(codePage);
    if (!conv) {
        setOk(ok, false);
        return {};
    }
    if (bytes.isEmpty()) {
        setOk(ok, true);
        return {};
    }
    QString out;
    // Two UTF-16 units per byte covers every code page ICU ships.
    out.resize(bytes.size() * 2 + 1);
    UErrorCode err = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(conv, reinterpret_cast<UChar*>(out.data()), int32_t(out.size()),
                                    bytes.data(), int32_t(bytes.size()), &err);
    if (U_FAILURE(err)) {
        setOk(ok, false);
        return {};
    }
    out.resize(n);
    setOk(ok, true);
    return out;
}

QByteArray encodeText(const char* codePage, QStringView text, bool* ok)
{
    UConverter* conv = openConverter(codePage);
    if (!conv) {
        setOk(ok, false);
        return {};
    }
    QByteArray out;
    if (text.isEmpty()) {
        setOk(ok, true);
        return out;
    }
    if (fromUnicode(conv, text, false, out)) {
        setOk(ok, true);
        return out;
    }
    setOk(ok, false);
    fromUnicode(conv, text, true, out);
    return out;
}

QString fromWindows1256(QByteArrayView bytes)
{
    // A single-byte code page: every byte decodes alone, through the code page's own table
    // (below 0x80 ASCII). No converter is opened for it: the ini file is decoded at start.
    static constexpr char16_t kHigh[128] = {
        0x20AC, 0x067E, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0679,
        0x2039, 0x0152, 0x0686, 0x0698, 0x0688, 0x06AF, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x06A9, 0x2122, 0x0691, 0x203A, 0x0153, 0x200C, 0x200D, 0x06BA, 0x00A0,
        0x060C, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x06BE, 0x00AB,
        0x00AC, 0x00AD, 0x00AE, 0x00AF, 0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6,
        0x00B7, 0x00B8, 0x00B9, 0x061B, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x061F, 0x06C1, 0x0621,
        0x0622, 0x0623, 0x0624, 0x0625, 0x0626, 0x0627, 0x0628, 0x0629, 0x062A, 0x062B, 0x062C,
        0x062D, 0x062E, 0x062F, 0x0630, 0x0631, 0x0632, 0x0633, 0x0634, 0x0635, 0x0636, 0x00D7,
        0x0637, 0x0638, 0x0639, 0x063A, 0x0640, 0x0641, 0x0642, 0x0643, 0x00E0, 0x0644, 0x00E2,
        0x0645, 0x0646, 0x0647, 0x0648, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x0649, 0x064A,
        0x00EE, 0x00EF, 0x064B, 0x064C, 0x064D, 0x064E, 0x00F4, 0x064F, 0x0650, 0x00F7, 0x0651,
        0x00F9, 0x0652, 0x00FB, 0x00FC, 0x200E, 0x200F, 0x06D2,
    };
    if (bytes.isEmpty()) return {};
    QString out(bytes.size(), Qt::Uninitialized);
    char16_t* d = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uchar b = uchar(bytes[i]);
        d[i] = b < 0x80 ? char16_t(b) : kHigh[b - 0x80];
    }
    return out;
}

QByteArray toWindows1256(QStringView text, bool* ok)
{
    // ASCII is the same in Windows-1256; numbers and codes need no converter.
    bool ascii = true;
    for (const QChar c : text)
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) {
        setOk(ok, true);
        return text.toLatin1();
    }
    return encodeText("windows-1256", text, ok);
}

QByteArray toWindows1256BestFit(QStringView text, bool* exact)
{
    bool ok = false;
    QByteArray bytes = toWindows1256(text, &ok);
    if (ok) {
        setOk(exact, true);
        return bytes;
    }
    setOk(exact, false);
    QString fitted;
    fitted.reserve(text.size());
    for (const QChar c : text)
        fitted += bestFitChar(c.unicode());
    return toWindows1256(fitted);
}

bool isWindows1256(QStringView text)
{
    bool ok = false;
    toWindows1256(text, &ok);
    return ok;
}

} // namespace platform
