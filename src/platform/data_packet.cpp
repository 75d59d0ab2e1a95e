/*
 * Turns result rows into a JSON packet, an object with the keys "packet", "fields" and "rows", and
 * reads such packets back into typed columns. DataPacketWriter appends value by value in column
 * order to one growing byte array, and finish() closes the brackets. On the way back PacketReader
 * walks the bytes once and needs the fields before the rows, as they give the type of each column.
 * readDataPacket() takes all rows in one go, while DataPacketRows keeps the bytes or a mapped file
 * open and hands out blocks. Date-times travel as local clock time without an offset.
 */
#include "platform/data_packet.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QTimeZone>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#ifdef Q_OS_LINUX
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace platform
{

namespace
{

// True when one of the eight bytes is below 0x20, a quote or a backslash.
inline bool anyNeedsEscape(quint64 v)
{
    // Tests eight bytes at once: the top bit of a byte ends up set when the subtraction goes below
    // zero, and & ~v drops bytes that were 0x80 or more to begin with. 0x1F - 0x20 gives 0xFF and
    // is flagged, 0x41 gives 0x21 and is not, and 0xC3 is dropped by ~v, so UTF-8 letters pass. A
    // borrow can mark a neighbouring byte too, but only after a real hit, so the yes or no stays
    // right.
    constexpr quint64 ones = 0x0101010101010101ULL;
    constexpr quint64 highs = 0x8080808080808080ULL;
    // XOR turns a byte equal to the sought character into zero, and subtracting one then finds the
    // zero bytes in the same way.
    const quint64 quote = v ^ (ones * '"');
    const quint64 backslash = v ^ (ones * '\\');
    return (((v - ones * 0x20) & ~v) | ((quote - ones) & ~quote) |
            ((backslash - ones) & ~backslash)) &
           highs;
}

template <class Out> void appendJsonUtf8(Out* out, const char* utf8, qsizetype size)
{
    out->append('"');
    // The first byte not yet copied. Plain runs are appended in one piece when a byte to escape
    // turns up, and the remainder after the loop, so a text without escapes costs a single append
    // between its quotes.
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        // Runs of eight plain bytes are passed over whole.
        while (size - i >= 8) {
            quint64 v;
            std::memcpy(&v, utf8 + i, 8);
            if (anyNeedsEscape(v)) break;
            i += 8;
        }
        if (i == size) break;
        // The byte that stopped the run may be up to seven places further on; until it is reached,
        // this one is plain and the loop moves on by one.
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out->append(utf8 + start, i - start);
        start = i + 1;
        switch (c) {
        case '"':
            out->append("\\\"");
            break;
        case '\\':
            out->append("\\\\");
            break;
        case '\n':
            out->append("\\n");
            break;
        case '\r':
            out->append("\\r");
            break;
        case '\t':
            out->append("\\t");
            break;
        default: {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out->append(buf);
        }
        }
    }
    out->append(utf8 + start, size - start);
    out->append('"');
}

template <class Out> void appendJsonString(Out* out, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    appendJsonUtf8(out, utf8.constData(), utf8.size());
}

// Digits at [from, from + count) as a number; -1 when one is not a digit.
int asciiDigits(const char* text, int from, int count)
{
    int v = 0;
    for (int i = from; i < from + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

// The stored forms of a date-time (a plain date is left to the general reader, whose day may
// not start at midnight) written as the packet's yyyy-MM-ddTHH:mm:ss.zzz; a fraction
// of a second is rounded to milliseconds (at most 999). Writes 23 bytes to out.
bool packetTextOfStored(const char* s, qsizetype n, char* out)
{
    if (n < 19 || s[4] != '-' || s[7] != '-') return false;
    const int y = asciiDigits(s, 0, 4), mo = asciiDigits(s, 5, 2), d = asciiDigits(s, 8, 2);
    int ms = 0;
    if ((s[10] != 'T' && s[10] != ' ') || s[13] != ':' || s[16] != ':') return false;
    const int h = asciiDigits(s, 11, 2), mi = asciiDigits(s, 14, 2), sec = asciiDigits(s, 17, 2);
    if (n > 19) {
        // The point needs one to nine digits after it: length 20 would be a bare point, and 29 is
        // the point with nine digits.
        if (s[19] != '.' || n == 20 || n > 29) return false;
        // Three digits are kept and the fourth rounds them: .1239 gives 123, then 124. Fewer than
        // three are filled up with zeros, so .5 gives 5, then 500. .9996 would give 1000 and is
        // held at 999, so that nothing is carried into the seconds.
        int digitsSeen = 0;
        for (qsizetype i = 20; i < n; ++i, ++digitsSeen) {
            if (s[i] < '0' || s[i] > '9') return false;
            if (digitsSeen < 3)
                ms = ms * 10 + (s[i] - '0');
            else if (digitsSeen == 3 && s[i] >= '5')
                ++ms;
        }
        for (; digitsSeen < 3; ++digitsSeen)
            ms *= 10;
        ms = qMin(ms, 999);
    }
    if (!QDate::isValid(y, mo, d) || !QTime::isValid(h, mi, sec, ms)) return false;
    std::memcpy(out, s, 10);
    const auto two = [](char* at, int v) {
        at[0] = char('0' + v / 10);
        at[1] = char('0' + v % 10);
    };
    out[10] = 'T';
    two(out + 11, h);
    out[13] = ':';
    two(out + 14, mi);
    out[16] = ':';
    two(out + 17, sec);
    out[19] = '.';
    out[20] = char('0' + ms / 100);
    two(out + 21, ms % 100);
    return true;
}

} // namespace

// Writes the date and clock parts as the value holds them, without an offset. packetDateTime()
// reads such a text as local time, so the value is expected to be in local time already.
QByteArray packetDateTimeText(const QDateTime& value)
{
    const QDate d = value.date();
    const QTime t = value.time();
    char buf[32];
    const int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", d.year(),
                                d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec());
    return QByteArray(buf, n);
}

namespace
{
// Digits at [from, from + count) of the text as a number; -1 when one is not a digit.
int digits(const QString& text, int from, int count)
{
    int v = 0;
    for (int i = from; i < from + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') return -1;
        v = v * 10 + (c - u'0');
    }
    return v;
}
} // namespace

// yyyy-MM-dd, then optionally T or a blank and HH:mm:ss, then optionally .zzz
QDateTime packetDateTime(const QString& text)
{
    const int n = int(text.size());
    // A date alone, one with seconds, or one with milliseconds; any other length gives an invalid
    // QDateTime, which the callers test with isValid().
    if (n != 10 && n != 19 && n != 23) return {};
    if (text[4] != QLatin1Char('-') || text[7] != QLatin1Char('-')) return {};
    const QDate date(digits(text, 0, 4), digits(text, 5, 2), digits(text, 8, 2));
    if (!date.isValid()) return {};
    if (n == 10) return date.startOfDay();
    if ((text[10] != QLatin1Char('T') && text[10] != QLatin1Char(' ')) ||
        text[13] != QLatin1Char(':') || text[16] != QLatin1Char(':') ||
        (n == 23 && text[19] != QLatin1Char('.')))
        return {};
    const QTime time(digits(text, 11, 2), digits(text, 14, 2), digits(text, 17, 2),
                     n == 23 ? digits(text, 20, 3) : 0);
    if (!time.isValid()) return {};
    const QDateTime local(date, time);
    if (local.isValid()) return local;
    // A time the local clocks skip (they jump forward over it) is read with the offset in
    // force before the jump: midnight of a day that starts an hour late becomes its first
    // hour, as QDate::startOfDay has it, and not a failed reply.
    const int before = QDateTime(date.addDays(-1), QTime(12, 0)).offsetFromUtc();
    return QDateTime::fromMSecsSinceEpoch(
        QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch() - qint64(before) * 1000, Qt::LocalTime);
}

DataPacketWriter::DataPacketWriter(QByteArray* out, const QList<ResultField>& fields)
    : out_(out), fields_(fields)
{
    // The fields go out at construction, so the column list is settled before the first row; the
    // array of rows then stays open until finish().
    out_.append("{\"packet\":");
    out_.append(QByteArray::number(kDataPacketVersion));
    out_.append(",\"fields\":[");
    for (int i = 0; i < fields_.size(); ++i) {
        if (i) out_.append(',');
        out_.append("{\"name\":");
        appendJsonString(&out_, fields_[i].name);
        out_.append(",\"type\":\"");
        out_.append(fieldTypeName(fields_[i].type).toLatin1());
        out_.append("\"}");
    }
    out_.append("],\"rows\":[");
}

void DataPacketWriter::addRow(const QVariantList& values)
{
    // A short row is filled up with nulls and surplus values are left out, because the reader
    // refuses a row whose length differs from the field list.
    for (int i = 0; i < fields_.size(); ++i)
        addValue(i, i < values.size() ? values[i] : QVariant());
    endRow();
}

// Opens the row at column 0 and writes the comma before any other column. The column number is not
// compared with the one before, so callers must go through the columns in order without leaving
// one out. column_ then stays above 0 until endRow().
void DataPacketWriter::beginValue(int column)
{
    if (column == 0)
        out_.append(firstRow_ ? "[" : ",[");
    else
        out_.append(',');
    firstRow_ = false;
    column_ = column + 1;
}

void DataPacketWriter::addValue(int column, const QVariant& value)
{
    beginValue(column);
    writeValue(column, value);
}

void DataPacketWriter::addNull(int column)
{
    beginValue(column);
    out_.append("null");
}

void DataPacketWriter::addInteger(int column, qint64 value)
{
    beginValue(column);
    // The longest value, -9223372036854775808, has 20 characters. to_chars() writes no terminating
    // zero, so the length comes from r.ptr.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    out_.append(buf, r.ptr - buf);
}

// The text goes in as it is, unquoted and unchecked, so it must already be a JSON number. For an
// Integer column it must also have no fraction or exponent, because the reader refuses 1.0 there.
void DataPacketWriter::addNumberText(int column, const char* text, qsizetype size)
{
    beginValue(column);
    out_.append(text, size);
}

void DataPacketWriter::addText(int column, const char* utf8, qsizetype size)
{
    beginValue(column);
    appendJsonUtf8(&out_, utf8, size);
}

// False means that nothing has been written: both tests come before beginValue(), so the caller
// can still add this column in another way.
bool DataPacketWriter::addStoredDateTime(int column, const char* text, qsizetype size)
{
    if (fields_.at(column).type != FieldType::DateTime) return false;
    char buf[24];
    if (!packetTextOfStored(text, size, buf)) return false;
    beginValue(column);
    out_.append('"');
    out_.append(buf, 23);
    out_.append('"');
    return true;
}

void DataPacketWriter::endRow()
{
    // With fields, a row exists only after beginValue(), so a call without values does nothing.
    // Without fields no value opens the row; it is opened here instead, and each call gives an
    // empty [].
    if (column_ == 0 && !fields_.isEmpty()) return;
    if (fields_.isEmpty()) out_.append(firstRow_ ? "[" : ",[");
    firstRow_ = false;
    out_.append(']');
    column_ = 0;
}

void DataPacketWriter::writeValue(int column, const QVariant& value)
{
    if (value.isNull() || !value.isValid()) {
        out_.append("null");
        return;
    }
    // Wherever ok turns false, nothing has been appended for the value yet, so the null written at
    // the end is its only output and the row keeps its length.
    bool ok = true;
    switch (fields_.at(column).type) {
    case FieldType::Integer: {
        const qlonglong v = value.toLongLong(&ok);
        if (ok) out_.append(QByteArray::number(v));
        break;
    }
    case FieldType::Float: {
        const double v = value.toDouble(&ok);
        // JSON has no infinity or NaN, so these become null. 17 significant digits are enough to
        // bring a double back unchanged.
        if (ok && std::isfinite(v))
            out_.append(QByteArray::number(v, 'g', 17));
        else
            ok = false;
        break;
    }
    case FieldType::Boolean:
        out_.append(value.toBool() ? "true" : "false");
        break;
    case FieldType::DateTime: {
        // The type held by the variant decides: a QDate becomes the start of its day, a QDateTime
        // is taken as it is, and anything else is read as packet text, so the string "2024-03-05"
        // works too.
        const int id = value.metaType().id();
        const QDateTime dt = id == QMetaType::QDate       ? value.toDate().startOfDay()
                             : id == QMetaType::QDateTime ? value.toDateTime()
                                                          : packetDateTime(value.toString());
        if (dt.isValid()) {
            out_.append('"');
            out_.append(packetDateTimeText(dt));
            out_.append('"');
        } else {
            ok = false;
        }
        break;
    }
    case FieldType::Blob:
        out_.append('"');
        out_.append(value.toByteArray().toBase64());
        out_.append('"');
        break;
    case FieldType::Text:
        appendJsonString(&out_, value.toString());
        break;
    }
    if (!ok) out_.append("null");
}

void DataPacketWriter::finish()
{
    if (finished_) return;
    out_.append("]}");
    out_.close();
    finished_ = true;
}

DataPacketWriter::~DataPacketWriter()
{
    // A writer dropped before finish() closes its output but adds no closing brackets, so the
    // reader refuses what was written as incomplete.
    if (!finished_) out_.close();
}

// Grows to at least twice the old size plus 4096, so that many small appends cause few
// reallocations: at size 10000 with one more byte needed the new size is 24096, or the capacity if
// that is larger. The data pointer is fetched again because resize() may move the bytes.
void DataPacketWriter::Out::grow(qsizetype n)
{
    bytes->resize(qMax(used + n, qMax(bytes->capacity(), bytes->size() * 2 + 4096)));
    data = bytes->data();
}

QByteArray writeDataPacket(const QList<ResultField>& fields, const QList<QVariantList>& rows)
{
    QByteArray out;
    DataPacketWriter w(&out, fields);
    for (const auto& row : rows)
        w.addRow(row);
    w.finish();
    return out;
}

QByteArray singleValuePacket(const QString& fieldName, const QVariant& value, FieldType type)
{
    return writeDataPacket({{fieldName, type}}, {{value}});
}

// The reader is used by DataPacketRows below, so it has a namespace of its own rather than none.
namespace packet_reading
{

// The digits of yyyy-MM-ddTHH:mm:ss.zzz (T or a blank) packed into one number; false for a
// text of another shape, which is read the long way.
bool stampKey(const char* s, quint64* key)
{
    // The separators are checked but not stored, so T and a blank give the same key, as they mean
    // the same time. "2024-03-05T06:07:08.009" becomes 20240305060708009; 17 digits fit into 64
    // bits.
    static const char pattern[] = "dddd-dd-dd?dd:dd:dd.ddd";
    quint64 k = 0;
    for (int i = 0; i < 23; ++i) {
        const char c = s[i];
        if (pattern[i] == 'd') {
            if (c < '0' || c > '9') return false;
            k = k * 10 + quint64(c - '0');
        } else if (pattern[i] == '?') {
            if (c != 'T' && c != ' ') return false;
        } else if (c != pattern[i]) {
            return false;
        }
    }
    *key = k;
    return true;
}

// A reader for the packet's JSON, putting row values straight into the set's typed columns.
// A reply comes from outside: nesting, sizes and counts are bounded (packetLimits()), and
// anything beyond them is refused like a damaged packet. The head (everything before the first
// row) is read first; the rows then follow as many at a time as the caller takes.
class PacketReader
{
public:
    // Only pointers are kept, so the bytes must stay in place and unchanged for as long as the
    // reader is used.
    PacketReader(const char* data, qsizetype size) : p_(data), begin_(data), end_(data + size) {}

    // Reads up to the first row (or the end of a packet without rows); false when damaged.
    bool readHead()
    {
        if (end_ - p_ > packetLimits().bytes) return fail("packet too large");
        if (!expect('{')) return false;
        depth_ = 1;
        if (peek() == '}') {
            ++p_;
            return finishPacket();
        }
        state_ = State::Keys;
        return readKeys();
    }

    const QList<ResultField>& fields() const { return fields_; }
    bool atEnd() const { return state_ == State::Done; }
    int rowCount() const { return rowCount_; }
    qsizetype position() const { return p_ - begin_; }

    // Appends up to `most` further rows to the result, begun with the fields; their count, or
    // -1 for a damaged packet. None once the packet has ended whole. A whole read reserves
    // room for all the rows once the first ones tell about how many follow.
    int readRows(ResultSet* result, int most, bool whole)
    {
        // A failure part-way through a row can leave some columns longer than others, so the
        // callers close the result when they get -1.
        const int columns = int(fields_.size());
        int n = 0;
        while (n < most && state_ != State::Done) {
            if (state_ == State::Keys) {
                if (!readKeys()) return -1;
                continue;
            }
            // The closing bracket is allowed only straight after the opening one. After a comma
            // the state is RowsItem and a row must follow, so a trailing comma is refused.
            if (state_ == State::RowsOpen && peek() == ']') {
                ++p_;
                if (!closeRows()) return -1;
                continue;
            }
            if (whole && rowCount_ == kRowsMeasured) {
                // Never more room than twice the bytes left, whatever the first rows were like.
                const double left = double(end_ - p_);
                // If the first 64 rows took 6400 bytes and 1000000 bytes are left, perRow is 100
                // and the estimate 10000 * 1.05 + 16 = 10516 rows, before the two caps are
                // applied.
                const double perRow = double(p_ - rowsStart_) / kRowsMeasured;
                const double most = 2 * left / ResultSet::bytesPerRow(fields_);
                const double rows = qMin(most, left / perRow * 1.05 + 16);
                result->reserve(int(qMin(rows, double(packetLimits().rows))));
            }
            int column = 0;
            const bool ok = readItems('[', ']', [&] {
                // Tested before the value is stored, so no index beyond the fields reaches the
                // result; a row with too few values is noticed once it has closed.
                if (column >= columns) return fail("row longer than its fields");
                const int c = column++;
                return readValue(result, c, fields_[c].type);
            });
            if (!ok) return -1;
            if (column != columns) {
                fail("row shorter than its fields");
                return -1;
            }
            if (rowCount_ >= packetLimits().rows) {
                fail("too many rows");
                return -1;
            }
            ++rowCount_;
            ++n;
            // The bracket after the last row is consumed at once, so a packet that ends there is
            // Done and atEnd() is true without another, empty read.
            const char c = peek();
            if (c == ']') {
                ++p_;
                if (!closeRows()) return -1;
            } else if (c == ',') {
                ++p_;
                state_ = State::RowsItem;
            } else {
                fail("unexpected character");
                return -1;
            }
        }
        return n;
    }

    QString error;

private:
    // Keys of the packet object with their values, up to the next list of rows or the end.
    bool readKeys()
    {
        while (state_ == State::Keys) {
            QString key;
            if (!readString(&key) || !expect(':')) return false;
            if (key == QLatin1String("rows")) {
                if (!haveFields_) return fail("rows before fields");
                haveRows_ = true;
                if (!expect('[')) return false;
                // The list of rows stays open between readRows() calls, so its depth is counted by
                // hand here and taken back in closeRows(), not by readItems().
                if (depth_ >= packetLimits().depth) return fail("nested too deep");
                ++depth_;
                rowsStart_ = p_;
                state_ = State::RowsOpen;
                return true;
            }
            if (key == QLatin1String("fields")) {
                // Rows already stored were typed by the earlier fields, so the list may not change
                // any more.
                if (haveRows_) return fail("fields after rows");
                haveFields_ = true;
                if (!readFields(&fields_)) return false;
            } else if (!skipValue()) {
                return false;
            }
            if (!afterValue()) return false;
        }
        return true;
    }
    // The end of a list of rows, then what follows it in the packet object.
    bool closeRows()
    {
        // Back among the keys, another "rows" list may follow; its rows are added to the same
        // result and counted on.
        --depth_;
        state_ = State::Keys;
        return afterValue();
    }
    // After a value of the packet object: a comma and the next key, or its end.
    bool afterValue()
    {
        const char n = peek();
        if (n == '}') {
            ++p_;
            return finishPacket();
        }
        if (n != ',') return fail("unexpected character");
        ++p_;
        return true;
    }
    bool finishPacket()
    {
        // Only blanks may follow the last brace, and both lists must have been seen, before the
        // state becomes Done.
        --depth_;
        skipBlanks();
        if (p_ != end_) return fail("text after the packet");
        if (!haveFields_ || !haveRows_) return fail("fields or rows missing");
        state_ = State::Done;
        return true;
    }

    bool fail(const char* what)
    {
        // The first message is kept, as it names the cause; failures reported further up would
        // cover it.
        if (error.isEmpty()) error = QString::fromLatin1(what);
        return false;
    }
    void skipBlanks()
    {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t'))
            ++p_;
    }
    char peek()
    {
        skipBlanks();
        // The zero given at the end matches none of the characters the callers look for, so they
        // need no end test of their own.
        return p_ < end_ ? *p_ : '\0';
    }
    bool expect(char c)
    {
        if (peek() != c) return fail("unexpected character");
        ++p_;
        return true;
    }

    bool readString(QString* out)
    {
        if (!expect('"')) return false;
        const char* start = p_;
        // Without a backslash before the first quote, the text is converted straight from the
        // packet. Otherwise the bytes before the first backslash are copied as they are and the
        // loop decodes the rest. Without any quote p_ goes to the end, and the text is refused as
        // not closed.
        const char* quote = static_cast<const char*>(std::memchr(p_, '"', end_ - p_));
        const char* escape =
            quote ? static_cast<const char*>(std::memchr(p_, '\\', quote - p_)) : nullptr;
        if ((quote ? quote : end_) - start > packetLimits().textBytes) return fail("text too long");
        if (quote && !escape) {
            *out = QString::fromUtf8(start, quote - start);
            p_ = quote + 1;
            return true;
        }
        p_ = escape ? escape : end_;
        QByteArray bytes(start, p_ - start);
        while (p_ < end_ && *p_ != '"') {
            if (*p_ != '\\') {
                bytes.append(*p_++);
                continue;
            }
            if (++p_ >= end_) return fail("broken escape");
            const char e = *p_++;
            switch (e) {
            case '"':
                bytes.append('"');
                break;
            case '\\':
                bytes.append('\\');
                break;
            case '/':
                bytes.append('/');
                break;
            case 'b':
                bytes.append('\b');
                break;
            case 'f':
                bytes.append('\f');
                break;
            case 'n':
                bytes.append('\n');
                break;
            case 'r':
                bytes.append('\r');
                break;
            case 't':
                bytes.append('\t');
                break;
            case 'u': {
                char32_t cp = 0;
                if (!readHex4(&cp)) return false;
                if (cp >= 0xD800 && cp < 0xDC00 && end_ - p_ >= 6 && p_[0] == '\\' &&
                    p_[1] == 'u') {
                    p_ += 2;
                    char32_t low = 0;
                    if (!readHex4(&low)) return false;
                    if (low < 0xDC00 || low >= 0xE000) return fail("broken escape");
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                if (cp >= 0xD800 && cp < 0xE000) return fail("broken escape");
                bytes.append(QString::fromUcs4(&cp, 1).toUtf8());
                break;
            }
            default:
                return fail("broken escape");
            }
        }
        if (p_ >= end_) return fail("text not closed");
        ++p_;
        *out = QString::fromUtf8(bytes);
        return true;
    }
    bool readHex4(char32_t* cp)
    {
        if (end_ - p_ < 4) return fail("broken escape");
        char32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = p_[i];
            const int d = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
            if (d < 0) return fail("broken escape");
            v = v * 16 + char32_t(d);
        }
        *cp = v;
        p_ += 4;
        return true;
    }

    // A number token as [*begin, p_); *isInteger when it has no fraction or exponent.
    bool readNumber(const char** begin, bool* isInteger)
    {
        skipBlanks();
        const char* start = p_;
        *isInteger = true;
        if (p_ < end_ && *p_ == '-') ++p_;
        // The scan only finds where the token ends. Something like 1-2 passes here, and
        // readValue() refuses it because from_chars() stops before p_.
        while (p_ < end_) {
            const char c = *p_;
            if (c >= '0' && c <= '9') {
                ++p_;
                continue;
            }
            if (c == '.' || c == 'e' || c == 'E')
                *isInteger = false;
            else if (c != '+' && c != '-')
                break;
            ++p_;
        }
        if (p_ == start) return fail("value expected");
        *begin = start;
        return true;
    }
    bool readLiteral(const char* word)
    {
        const qsizetype n = qsizetype(std::strlen(word));
        // Just the letters of the word are compared: in nullx the x is left over, and the next
        // peek() refuses it.
        if (end_ - p_ < n || std::memcmp(p_, word, n) != 0) return fail("value expected");
        p_ += n;
        return true;
    }

    bool skipValue()
    {
        const char c = peek();
        if (c == '"') {
            QString s;
            return readString(&s);
        }
        if (c == '{')
            return readItems('{', '}', [&] {
                QString k;
                return readString(&k) && expect(':') && skipValue();
            });
        if (c == '[') return readItems('[', ']', [&] { return skipValue(); });
        if (c == 't') return readLiteral("true");
        if (c == 'f') return readLiteral("false");
        if (c == 'n') return readLiteral("null");
        const char* t = nullptr;
        bool i = false;
        return readNumber(&t, &i);
    }

    // A JSON list or object body: `open`, items read by `item` and separated by commas, `close`.
    template <class Item> bool readItems(char open, char close, Item item)
    {
        if (!expect(open)) return false;
        // Nested values come back here through skipValue(), so this limit also bounds how deep the
        // recursion goes.
        if (depth_ >= packetLimits().depth) return fail("nested too deep");
        ++depth_;
        const bool ok = readItemsInside(close, item);
        --depth_;
        return ok;
    }
    template <class Item> bool readItemsInside(char close, Item item)
    {
        if (peek() == close) {
            ++p_;
            return true;
        }
        for (;;) {
            // An item must follow a comma, so [1,] is refused when the item reader meets the
            // bracket.
            if (!item()) return false;
            const char n = peek();
            ++p_;
            if (n == close) return true;
            if (n != ',') return fail("unexpected character");
        }
    }

    bool readFields(QList<ResultField>* fields)
    {
        return readItems('[', ']', [&] {
            ResultField f;
            bool named = false;
            bool typed = false;
            const bool ok = readItems('{', '}', [&] {
                QString key;
                QString value;
                if (!readString(&key) || !expect(':') || !readString(&value)) return false;
                if (key == QLatin1String("name")) {
                    f.name = value;
                    named = true;
                } else if (key == QLatin1String("type")) {
                    if (!fieldTypeFromName(value, &f.type)) return fail("unknown field type");
                    typed = true;
                }
                return true;
            });
            if (!ok) return false;
            if (!named || !typed) return fail("field without name or type");
            if (fields->size() >= packetLimits().fields) return fail("too many fields");
            fields->append(f);
            return true;
        });
    }

    bool readValue(ResultSet* result, int column, FieldType type)
    {
        const char c = peek();
        if (c == 'n') {
            // Stored before the word has been checked; when the check fails, the callers drop the
            // whole result, and this entry with it. Booleans are handled in the same order.
            result->appendNull(column);
            return readLiteral("null");
        }
        switch (type) {
        case FieldType::Integer: {
            const char* t = nullptr;
            bool isInt = false;
            if (!readNumber(&t, &isInt)) return false;
            qint64 v = 0;
            // from_chars() must use up the whole token, and a number beyond 64 bits gives an error
            // code instead of a wrapped value. 12.5 and 1e3 are refused by isInt.
            const auto r = std::from_chars(t, p_, v);
            if (!isInt || r.ec != std::errc() || r.ptr != p_) return fail("integer expected");
            result->appendInteger(column, v);
            return true;
        }
        case FieldType::Float: {
            const char* t = nullptr;
            bool isInt = false;
            if (!readNumber(&t, &isInt)) return false;
            double v = 0;
            const auto r = std::from_chars(t, p_, v);
            if (r.ec != std::errc() || r.ptr != p_) return fail("number expected");
            result->appendFloat(column, v);
            return true;
        }
        case FieldType::Boolean:
            result->appendBoolean(column, c == 't');
            return readLiteral(c == 't' ? "true" : "false");
        case FieldType::Text: {
            QString s;
            if (!readString(&s)) return false;
            result->appendText(column, std::move(s));
            return true;
        }
        case FieldType::DateTime: {
            QDateTime dt;
            if (!readDateTime(&dt)) return false;
            result->appendDateTime(column, dt);
            return true;
        }
        case FieldType::Blob: {
            QString s;
            if (!readString(&s)) return false;
            auto decoded = QByteArray::fromBase64Encoding(s.toLatin1(),
                                                          QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded) return fail("base64 expected");
            result->appendBlob(column, std::move(*decoded));
            return true;
        }
        }
        return fail("value expected");
    }

    // Dates repeat within a reply, and making a local date-time asks the system for its
    // zone each time; the ones read are kept by their digits.
    bool readDateTime(QDateTime* out)
    {
        if (peek() != '"') return fail("date expected");
        const char* start = p_ + 1;
        const char* close = static_cast<const char*>(std::memchr(start, '"', end_ - start));
        quint64 key = 0;
        // Only an exact 23-character stamp goes through the table. Other texts, such as a date
        // alone or one with escapes, take the longer way and are not kept.
        if (!close || close - start != 23 || !stampKey(start, &key)) {
            QString s;
            if (!readString(&s)) return false;
            const QDateTime dt = packetDateTime(s);
            if (!dt.isValid()) return fail("date expected");
            *out = dt;
            return true;
        }
        p_ = close + 1;
        auto found = dates_.constFind(key);
        if (found == dates_.cend()) {
            const QDateTime dt = packetDateTime(QString::fromLatin1(start, 23));
            if (!dt.isValid()) return fail("date expected");
            // At 65536 entries the whole table is emptied, which bounds its memory in a packet
            // full of different times. clear() ends the old iterator, and insert() supplies a new
            // one.
            if (dates_.size() >= kDatesKept) dates_.clear();
            found = dates_.insert(key, dt);
        }
        *out = *found;
        return true;
    }

    static constexpr qsizetype kDatesKept = 1 << 16;
    static constexpr int kRowsMeasured = 64;
    // Where the reader is: inside the packet object before a key, inside a list of rows where
    // it may end or after a comma where a row must follow, or past the packet.
    enum class State { Keys, RowsOpen, RowsItem, Done };
    State state_ = State::Keys;
    QList<ResultField> fields_;
    bool haveFields_ = false;
    bool haveRows_ = false;
    int rowCount_ = 0;
    const char* rowsStart_ = nullptr;
    int depth_ = 0;
    const char* p_;
    const char* begin_;
    const char* end_;
    QHash<quint64, QDateTime> dates_;
};

} // namespace packet_reading

using packet_reading::PacketReader;

const PacketLimits& packetLimits()
{
    static const PacketLimits limits;
    return limits;
}

bool readDataPacket(const char* data, qsizetype size, ResultSet* result, QString* error)
{
    result->close();
    PacketReader reader(data, size);
    bool ok = reader.readHead();
    if (ok) result->begin(reader.fields());
    while (ok && !reader.atEnd())
        ok = reader.readRows(result, std::numeric_limits<int>::max(), true) >= 0;
    if (ok) {
        result->open(reader.rowCount());
        return true;
    }
    // Rows read before the damage are dropped, so the caller gets the whole packet or nothing.
    result->close();
    if (error) *error = reader.error;
    return false;
}

bool readDataPacket(const QByteArray& data, ResultSet* result, QString* error)
{
    return readDataPacket(data.constData(), data.size(), result, error);
}

bool readDataPacketFile(const QString& path, ResultSet* result, QString* error)
{
    result->close();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = file.errorString();
        return false;
    }
    const qint64 size = file.size();
    // A file of length zero cannot be mapped; empty data goes the usual way and fails with the
    // reader's own message.
    if (size == 0) return readDataPacket("", 0, result, error);
    const uchar* map = file.map(0, size);
    if (!map) {
        const QByteArray bytes = file.readAll();
        return readDataPacket(bytes, result, error);
    }
    const bool ok = readDataPacket(reinterpret_cast<const char*>(map), size, result, error);
    file.unmap(const_cast<uchar*>(map));
    return ok;
}

namespace
{
// Pages of the mapped packet behind the reader are handed back in steps of this size.
constexpr qint64 kReleaseStep = qint64(256) << 10;
} // namespace

// Holds the packet in one of two ways: mapped from the file, or in bytes with map null. The reader
// points into whichever is used, so it has to go before either is released, as close() does.
// released is an offset from the start of the map.
struct DataPacketRows::Data {
    QFile file;
    const uchar* map = nullptr;
    QByteArray bytes;
    qint64 size = 0;
    qint64 released = 0;
    std::optional<PacketReader> reader;

    void unmap()
    {
        if (map) file.unmap(const_cast<uchar*>(map));
        map = nullptr;
        file.close();
    }
    // The mapped pages wholly behind the reader leave this process (the file keeps them).
    void releaseBehind()
    {
#ifdef Q_OS_LINUX
        if (!map || !reader) return;
        static const qint64 page = qint64(sysconf(_SC_PAGESIZE));
        const auto base = quintptr(map);
        // The start is rounded up and the end down to whole pages, so the page being read stays.
        // With 4096-byte pages, an aligned map and position 300000, the end lies at 299008; that
        // is more than the step of 262144, so the pages go and released becomes 299008.
        const quintptr from = (base + quintptr(released) + page - 1) / page * page;
        const quintptr to = (base + quintptr(reader->position())) / page * page;
        if (to <= from || qint64(to - from) < kReleaseStep) return;
        // Pages dropped this way are read from the file again when touched, which is what lets
        // rewind() start over.
        madvise(reinterpret_cast<void*>(from), size_t(to - from), MADV_DONTNEED);
        released = qint64(to - base);
#endif
    }
};

DataPacketRows::DataPacketRows() : d(std::make_unique<Data>()) {}

DataPacketRows::~DataPacketRows()
{
    close();
}

void DataPacketRows::close()
{
    d->reader.reset();
    d->unmap();
    d->bytes.clear();
    d->size = 0;
    d->released = 0;
}

bool DataPacketRows::openBytes(const QByteArray& data, QString* error)
{
    close();
    // Holding its own QByteArray keeps the shared bytes in place for the reader after the caller
    // has let go of data.
    d->bytes = data;
    d->size = data.size();
    d->reader.emplace(d->bytes.constData(), d->bytes.size());
    if (d->reader->readHead()) return true;
    // The message lives in the reader, which close() destroys, so it is copied first.
    if (error) *error = d->reader->error;
    close();
    return false;
}

bool DataPacketRows::openFile(const QString& path, QString* error)
{
    close();
    d->file.setFileName(path);
    if (!d->file.open(QIODevice::ReadOnly)) {
        if (error) *error = d->file.errorString();
        return false;
    }
    const qint64 size = d->file.size();
    if (size > packetLimits().bytes) {
        if (error) *error = QStringLiteral("packet too large");
        close();
        return false;
    }
    if (size > 0) d->map = d->file.map(0, size);
    if (!d->map) {
        // Reached for an empty file and for a failed mapping. The bytes are read into a local
        // array first, because openBytes() begins with close(), which also closes the file.
        const QByteArray bytes = d->file.readAll();
        return openBytes(bytes, error);
    }
#ifdef Q_OS_LINUX
    madvise(const_cast<uchar*>(d->map), size_t(size), MADV_SEQUENTIAL);
#endif
    d->size = size;
    d->reader.emplace(reinterpret_cast<const char*>(d->map), size);
    if (d->reader->readHead()) return true;
    if (error) *error = d->reader->error;
    close();
    return false;
}

bool DataPacketRows::rewind(QString* error)
{
    if (!d->reader) {
        if (error) *error = QStringLiteral("packet not open");
        return false;
    }
    const char* start = d->map ? reinterpret_cast<const char*>(d->map) : d->bytes.constData();
    // The new reader starts with no rows counted and reads the fields again. The release offset
    // returns to zero as well, since pages touched a second time have to be handed back a second
    // time.
    d->released = 0;
    d->reader.emplace(start, d->size);
    if (d->reader->readHead()) return true;
    if (error) *error = d->reader->error;
    close();
    return false;
}

bool DataPacketRows::isOpen() const
{
    return d->reader.has_value();
}

const QList<ResultField>& DataPacketRows::fields() const
{
    static const QList<ResultField> none;
    // The list belongs to the reader, so a reference to it ends with close(), rewind(), another
    // open or a failed next(). The static empty list serves while nothing is open.
    return d->reader ? d->reader->fields() : none;
}

bool DataPacketRows::next(int most, ResultSet* block, QString* error)
{
    block->close();
    if (!d->reader) {
        if (error) *error = QStringLiteral("packet not open");
        return false;
    }
    block->begin(d->reader->fields());
    block->reserve(qMax(0, most));
    // The size of the block is known from most, so the row estimate stays off. At the end of the
    // packet this gives zero rows and next() still returns true; a loop should stop on atEnd() and
    // pass a count above 0, or it makes no headway.
    const int n = d->reader->readRows(block, most, false);
    if (n < 0) {
        if (error) *error = d->reader->error;
        // After damage the whole packet is closed along with the block, so isOpen() turns false
        // and reading cannot go on.
        block->close();
        close();
        return false;
    }
    block->open(n);
    d->releaseBehind();
    return true;
}

bool DataPacketRows::atEnd() const
{
    return d->reader && d->reader->atEnd();
}

int DataPacketRows::rowsRead() const
{
    return d->reader ? d->reader->rowCount() : 0;
}

qint64 DataPacketRows::position() const
{
    // Bytes consumed so far, which against size() tells the progress; back to 0 once closed.
    return d->reader ? d->reader->position() : 0;
}

qint64 DataPacketRows::size() const
{
    return d->size;
}

} // namespace platform
