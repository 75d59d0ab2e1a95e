/*
 * Keeps rows column by column: appending a value adds one null mark and one entry in the store
 * that its type selects, so the same row number finds both. The texts of a column share large
 * character blocks, and a value is located by its own end position and that of the row before it.
 * Filling runs from begin() through the appends to open(), which sets the row count that value()
 * checks against. Joining two sets copies texts anew, because an end position holds only within
 * the blocks it was made for.
 */
#include "platform/result_set.h"

#include <QStringDecoder>

namespace platform
{

namespace
{
// Characters a text block holds, unless one value alone is longer.
constexpr size_t kTextBlock = size_t(1) << 16;
constexpr qint64 kOffsetMask = 0xffffffff;

struct TypeName {
    FieldType type;
    const char* name;
};
// Read in both directions; a type without a row here would be named "text" and could not be found
// by name.
constexpr TypeName kTypeNames[] = {
    {FieldType::Integer, "integer"},   {FieldType::Float, "float"},     {FieldType::Text, "text"},
    {FieldType::DateTime, "datetime"}, {FieldType::Boolean, "boolean"}, {FieldType::Blob, "blob"},
};
} // namespace

QString fieldTypeName(FieldType type)
{
    for (const auto& t : kTypeNames)
        if (t.type == type) return QString::fromLatin1(t.name);
    return QStringLiteral("text");
}

// The match is exact, case included. On false *type keeps what the caller put there.
bool fieldTypeFromName(const QString& name, FieldType* type)
{
    for (const auto& t : kTypeNames)
        if (name == QLatin1String(t.name)) {
            *type = t.type;
            return true;
        }
    return false;
}

// Where the texts end now: the last block and its length.
qint64 ResultSet::textEnd(const Texts& texts)
{
    // No block yet counts as the start of block 0. With three blocks, the last holding 10
    // characters, the result is (2 << 32) | 10.
    if (texts.blocks.empty()) return 0;
    return (qint64(texts.blocks.size() - 1) << 32) | qint64(texts.blocks.back().size());
}

void ResultSet::begin(QList<ResultField> fields)
{
    // Drops the former columns first, so that the resize below makes empty ones and no old value
    // shifts the new rows.
    close();
    fields_ = std::move(fields);
    columns_.resize(fields_.size());
}

// Reserves only the store each field's type uses, and at most one block of it: for 20000 rows,
// room for 16384 values. The characters of texts are reserved apart, by reserveText().
void ResultSet::reserve(int rows)
{
    for (int i = 0; i < fields_.size(); ++i) {
        Column& c = columns_[i];
        c.nulls.reserve(rows);
        switch (fields_[i].type) {
        case FieldType::Integer:
        case FieldType::Boolean:
            c.numbers.reserve(rows);
            break;
        case FieldType::Float:
            c.floats.reserve(rows);
            break;
        case FieldType::Text:
            c.texts.ends.reserve(rows);
            break;
        case FieldType::DateTime:
            c.dates.reserve(rows);
            break;
        case FieldType::Blob:
            c.blobs.reserve(rows);
            break;
        }
    }
}

void ResultSet::reserveText(int column, qsizetype characters)
{
    Texts& t = columns_[size_t(column)].texts;
    if (t.blocks.empty()) t.blocks.emplace_back();
    // Once there is a second block the first takes no more values, and later blocks get their full
    // room when they are made.
    if (t.blocks.size() == 1)
        t.blocks.front().reserve(qMin(size_t(qMax<qsizetype>(characters, 0)), kTextBlock));
}

qsizetype ResultSet::textLength(int column) const
{
    qsizetype n = 0;
    for (const Chars& b : columns_[size_t(column)].texts.blocks)
        n += qsizetype(b.size());
    return n;
}

qsizetype ResultSet::bytesPerRow(const QList<ResultField>& fields)
{
    // Starts at 1, so the result is above zero even without fields. An Integer and a Text field
    // give 1 + (1 + 8) + (1 + 8) = 19; the characters of texts and the contents of blobs are not
    // counted.
    qsizetype bytes = 1;
    for (const ResultField& f : fields) {
        bytes += sizeof(quint8);
        switch (f.type) {
        case FieldType::Integer:
        case FieldType::Boolean:
            bytes += sizeof(qint64);
            break;
        case FieldType::Float:
            bytes += sizeof(double);
            break;
        case FieldType::Text:
            bytes += sizeof(qint64);
            break;
        case FieldType::DateTime:
            bytes += sizeof(QDateTime);
            break;
        case FieldType::Blob:
            bytes += sizeof(QByteArray);
            break;
        }
    }
    return bytes;
}

// A null also takes a place in the column's store, since reads use the row number as the index
// there. A null text repeats the end before it, which makes its length zero.
void ResultSet::appendNull(int column)
{
    Column& c = columns_[column];
    c.nulls.push_back(1);
    switch (fields_[column].type) {
    case FieldType::Integer:
    case FieldType::Boolean:
        c.numbers.push_back(0);
        break;
    case FieldType::Float:
        c.floats.push_back(0);
        break;
    case FieldType::Text:
        c.texts.ends.push_back(textEnd(c.texts));
        break;
    case FieldType::DateTime:
        c.dates.push_back(QDateTime());
        break;
    case FieldType::Blob:
        c.blobs.push_back(QByteArray());
        break;
    }
}

// Like the other typed appends, this does not check the field's type: the caller must match it, or
// the value lands in a store that value() does not read for that column and the right store stays
// one entry short.
void ResultSet::appendInteger(int column, qint64 value)
{
    columns_[column].nulls.push_back(0);
    columns_[column].numbers.push_back(value);
}

void ResultSet::appendFloat(int column, double value)
{
    columns_[column].nulls.push_back(0);
    columns_[column].floats.push_back(value);
}

void ResultSet::appendBoolean(int column, bool value)
{
    columns_[column].nulls.push_back(0);
    columns_[column].numbers.push_back(value ? 1 : 0);
}

void ResultSet::appendText(int column, QStringView value)
{
    Column& c = columns_[column];
    c.nulls.push_back(0);
    Texts& t = c.texts;
    const auto size = size_t(value.size());
    if (size > 0) {
        // A value that does not fit the last block begins a block of its own.
        if (t.blocks.empty() || t.blocks.back().size() + size > kTextBlock) {
            // With 65530 characters in the last block, a value of 10 would reach 65540, over the
            // 65536 allowed, so it goes to a new block and 6 places stay unused. A longer value
            // than a block gets one of its own size. Only the first block is left to grow by
            // itself, which keeps short columns small.
            t.blocks.emplace_back();
            if (t.blocks.size() > 1) t.blocks.back().reserve(qMax(kTextBlock, size));
        }
        const auto* data = reinterpret_cast<const char16_t*>(value.utf16());
        t.blocks.back().insert(t.blocks.back().end(), data, data + size);
    }
    t.ends.push_back(textEnd(t));
}

void ResultSet::appendTextUtf8(int column, QByteArrayView value)
{
    Column& c = columns_[column];
    c.nulls.push_back(0);
    Texts& t = c.texts;
    // UTF-8 never takes fewer units than its UTF-16.
    const auto most = size_t(value.size());
    if (most > 0) {
        // The fit is judged by the byte count, as the decoded length is not known yet; a value may
        // thus begin a new block although its characters would have fitted.
        if (t.blocks.empty() || t.blocks.back().size() + most > kTextBlock) {
            t.blocks.emplace_back();
            if (t.blocks.size() > 1) t.blocks.back().reserve(qMax(kTextBlock, most));
        }
        // The block is lengthened by the most the value can need, decoded into directly, then cut
        // back to what was written: two bytes that decode to one character leave one place to give
        // up.
        Chars& block = t.blocks.back();
        const size_t at = block.size();
        block.resize(at + most);
        // Stateless, so a sequence cut off at the end of one value does not carry over into the
        // next, though the decoder is shared by all calls on the thread.
        thread_local QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QChar* end =
            decoder.appendToBuffer(reinterpret_cast<QChar*>(block.data() + at), value);
        block.resize(size_t(reinterpret_cast<const char16_t*>(end) - block.data()));
    }
    t.ends.push_back(textEnd(t));
}

void ResultSet::appendDateTime(int column, const QDateTime& value)
{
    columns_[column].nulls.push_back(0);
    columns_[column].dates.push_back(value);
}

void ResultSet::appendBlob(int column, QByteArray value)
{
    columns_[column].nulls.push_back(0);
    columns_[column].blobs.push_back(std::move(value));
}

void ResultSet::append(const ResultSet& other)
{
    // Fields are paired by position, not by name. The row count changes only after the columns
    // have their values.
    for (int i = 0; i < fields_.size() && i < other.fields_.size(); ++i)
        appendColumn(i, other);
    open(rowCount_ + other.rowCount_);
}

// The other set must be open with its full count: texts, dates and blobs are copied for that many
// rows, while null marks and numbers are taken as whole lists. The row count of this set is left
// to the caller.
void ResultSet::appendColumn(int i, const ResultSet& other)
{
    const qsizetype rows = other.rowCount_;
    {
        Column& c = columns_[size_t(i)];
        const Column& from = other.columns_[size_t(i)];
        c.nulls.append(from.nulls);
        switch (fields_[i].type) {
        case FieldType::Integer:
        case FieldType::Boolean:
            c.numbers.append(from.numbers);
            break;
        case FieldType::Float:
            c.floats.append(from.floats);
            break;
        case FieldType::Text: {
            // Each value again, so that none is split between two blocks.
            Texts& t = c.texts;
            // The end of the row before, from which each start is worked out as in text(). The
            // ends cannot be copied, since the same value may fall in another block here.
            qint64 before = 0;
            for (qsizetype r = 0; r < rows; ++r) {
                const qint64 end = from.texts.ends[r];
                const qint64 block = end >> 32;
                const qint64 start = (before >> 32) == block ? (before & kOffsetMask) : 0;
                const auto size = size_t((end & kOffsetMask) - start);
                before = end;
                // An empty or null text may name block 0 in a column that has no blocks, so the
                // source block is touched only when there is something to copy.
                if (size > 0) {
                    if (t.blocks.empty() || t.blocks.back().size() + size > kTextBlock) {
                        t.blocks.emplace_back();
                        if (t.blocks.size() > 1) t.blocks.back().reserve(qMax(kTextBlock, size));
                    }
                    const char16_t* data = from.texts.blocks[size_t(block)].data() + start;
                    t.blocks.back().insert(t.blocks.back().end(), data, data + size);
                }
                t.ends.push_back(textEnd(t));
            }
            break;
        }
        case FieldType::DateTime:
            for (qsizetype r = 0; r < rows; ++r)
                c.dates.push_back(from.dates[r]);
            break;
        case FieldType::Blob:
            for (qsizetype r = 0; r < rows; ++r)
                c.blobs.push_back(from.blobs[r]);
            break;
        }
    }
}

// The count is taken as given; it must not exceed the values appended to each column, because
// reads rely on it.
void ResultSet::open(int rowCount)
{
    rowCount_ = rowCount;
    open_ = true;
}

void ResultSet::close()
{
    fields_.clear();
    columns_.clear();
    rowCount_ = 0;
    open_ = false;
}

int ResultSet::indexOf(const QString& name) const
{
    // Of two fields whose names differ only in case, the first is found.
    for (int i = 0; i < fields_.size(); ++i)
        if (fields_[i].name.compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QVariant ResultSet::value(int row, int column) const
{
    // A place outside the set reads as a null QVariant, just like a null value; this also covers
    // the -1 of indexOf().
    if (row < 0 || row >= rowCount_ || column < 0 || column >= fields_.size()) return {};
    const Column& c = columns_[column];
    if (c.nulls[row]) return {};
    switch (fields_[column].type) {
    case FieldType::Integer:
        return qlonglong(c.numbers[row]);
    case FieldType::Boolean:
        return c.numbers[row] != 0;
    case FieldType::Float:
        return c.floats[row];
    case FieldType::Text:
        return text(row, column);
    case FieldType::DateTime:
        return c.dates[row];
    case FieldType::Blob:
        return c.blobs[row];
    }
    return {};
}

// Takes no notice of bounds or the null mark. If row 0 ends at 3 and row 1 at 5 in the same block,
// row 1 starts at 3 and has 2 characters; had row 1 begun block 1, it would start at 0.
QString ResultSet::text(int row, int column) const
{
    const Texts& t = columns_[column].texts;
    const qint64 end = t.ends[row];
    const qint64 before = row > 0 ? t.ends[row - 1] : 0;
    const qint64 block = end >> 32;
    // A value that begins a block begins at its start.
    const qint64 start = (before >> 32) == block ? (before & kOffsetMask) : 0;
    // Zero for a null as well as for an empty text, as both repeat the end before them; only the
    // null mark tells them apart.
    const qint64 size = (end & kOffsetMask) - start;
    // An empty text is empty, not null.
    if (size == 0) return QString(QLatin1String(""));
    return QString(reinterpret_cast<const QChar*>(t.blocks[size_t(block)].data() + start), size);
}

// Counts room held rather than room used, so reserved blocks show in full. The contents of blobs
// are added separately, because their store counts only the QByteArray objects.
qsizetype ResultSet::memoryUsed() const
{
    qsizetype bytes = 0;
    for (const Column& c : columns_) {
        bytes += c.numbers.capacityBytes() + c.floats.capacityBytes() +
                 c.texts.ends.capacityBytes() + c.dates.capacityBytes() + c.blobs.capacityBytes() +
                 c.nulls.capacityBytes();
        for (const Chars& b : c.texts.blocks)
            bytes += qsizetype(b.capacity() * sizeof(char16_t));
        for (qsizetype i = 0; i < c.blobs.size(); ++i)
            bytes += c.blobs[i].capacity();
    }
    return bytes;
}

QVariant ResultSet::value(int row, const QString& name) const
{
    return value(row, indexOf(name));
}

} // namespace platform
