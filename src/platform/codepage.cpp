#include "platform/codepage.h"

#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>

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

void U_CALLCONV questionMarkForMissing(const void*, UConverterFromUnicodeArgs* args,
                                       const UChar*, int32_t, UChar32,
                                       UConverterCallbackReason reason, UErrorCode* err)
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
    const int32_t n = ucnv_toUChars(conv, reinterpret_cast<UChar*>(out.data()),
                                    int32_t(out.size()), bytes.data(), int32_t(bytes.size()), &err);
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
    // A single-byte code page: every byte decodes alone, so ICU's answer for each byte is
    // kept in a table (imports decode millions of fields).
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> t{};
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            const QString one = decodeBytes("windows-1256", QByteArrayView(&byte, 1));
            t[size_t(b)] = one.size() == 1 ? one.front().unicode() : u'\uFFFD';
        }
        return t;
    }();
    if (bytes.isEmpty()) return {};
    QString out(bytes.size(), Qt::Uninitialized);
    char16_t* d = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0; i < bytes.size(); ++i)
        d[i] = table[uchar(bytes[i])];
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
