/*
 * Turns a double into locale-independent text by letting to_chars round it to scientific form,
 * then rearranging those digits. NaN, infinities, zero and short whole numbers are answered before
 * that.
 */
#include "expr/expr_number_format.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace
{

constexpr int kSignificantDigits = 10;

} // namespace

QString formatExpressionNumber(double value)
{
    if (std::isnan(value)) return QStringLiteral("nan");
    if (std::isinf(value)) return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    if (value == 0) return QStringLiteral("0");
    // A whole number of up to ten digits is written exactly as it is.
    if (std::fabs(value) < 1e10 && value == std::trunc(value))
        return QString::number(qint64(value));

    // d.ddddddddde+XX, correctly rounded from the binary value.
    char buffer[64];
    // The precision counts digits after the point, so one less than the significant digits is
    // passed.
    const auto converted = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                         std::chars_format::scientific, kSignificantDigits - 1);
    const std::string text(buffer, converted.ptr);
    const std::size_t e = text.find('e');
    // Drops the point: 123.45 arrives as "1.234500000e+02", becomes "1234500000", and is later
    // trimmed to "12345" with exponent 2.
    std::string digits = text.substr(0, 1) + text.substr(2, e - 2);
    int exponent = 0;
    const char* exponentText = text.c_str() + e + 1;
    // from_chars does not accept a leading plus sign.
    if (*exponentText == '+') ++exponentText;
    std::from_chars(exponentText, text.c_str() + text.size(), exponent);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    std::string out = value < 0 ? "-" : "";
    if (exponent >= -5 && exponent < kSignificantDigits) {
        if (exponent >= 0) {
            const std::size_t integerDigits = std::size_t(exponent) + 1;
            // Trimming may have removed zeros of the integer part: 99999.999999 rounds to digit
            // "1" with exponent 5 and needs five zeros back.
            if (digits.size() <= integerDigits) {
                out += digits + std::string(integerDigits - digits.size(), '0');
            } else {
                out += digits.substr(0, integerDigits) + '.' + digits.substr(integerDigits);
            }
        } else {
            // 0.00123 has exponent -3, so two zeros follow the point.
            out += "0." + std::string(std::size_t(-exponent - 1), '0') + digits;
        }
    } else {
        out += digits.substr(0, 1);
        if (digits.size() > 1) out += '.' + digits.substr(1);
        const int magnitude = std::abs(exponent);
        out += exponent < 0 ? "e-" : "e+";
        // Pads the exponent to two digits, as in "1e-07".
        if (magnitude < 10) out += '0';
        out += std::to_string(magnitude);
    }
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}
