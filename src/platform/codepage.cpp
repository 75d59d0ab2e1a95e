#include "platform/codepage.h"

#include <memory>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

namespace platform
{
namespace
{

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter openConverter(const char* codePage)
{
    UErrorCode err = U_ZERO_ERROR;
    Converter conv(ucnv_open(codePage, &err));
    if (U_FAILURE(err)) return nullptr;
    return conv;
}

void setOk(bool* ok, bool value)
{
    if (ok) *ok = value;
}

// Runs one from-Unicode conversion; stops at the first unmappable character
// unless substitution is on.
bool fromUnicode(UConverter* conv, QStringView text, bool substitute, QByteArray& out)
{
    UErrorCode err = U_ZERO_ERROR;
    if (substitute) {
        ucnv_setFromUCallBack(conv, UCNV_FROM_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr,
                              &err);
        ucnv_setSubstChars(conv, "?", 1, &err);
    } else {
        ucnv_setFromUCallBack(conv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    }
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

} // namespace

QString decodeBytes(const char* codePage, QByteArrayView bytes, bool* ok)
{
    Converter conv = openConverter(codePage);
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
    const int32_t n = ucnv_toUChars(conv.get(), reinterpret_cast<UChar*>(out.data()),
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
    Converter conv = openConverter(codePage);
    if (!conv) {
        setOk(ok, false);
        return {};
    }
    QByteArray out;
    if (text.isEmpty()) {
        setOk(ok, true);
        return out;
    }
    if (fromUnicode(conv.get(), text, false, out)) {
        setOk(ok, true);
        return out;
    }
    setOk(ok, false);
    fromUnicode(conv.get(), text, true, out);
    return out;
}

QString fromWindows1256(QByteArrayView bytes)
{
    return decodeBytes("windows-1256", bytes);
}

QByteArray toWindows1256(QStringView text, bool* ok)
{
    return encodeText("windows-1256", text, ok);
}

bool isWindows1256(QStringView text)
{
    bool ok = false;
    toWindows1256(text, &ok);
    return ok;
}

} // namespace platform
