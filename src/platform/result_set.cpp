#include "platform/result_set.h"

namespace platform
{

namespace
{
struct TypeName {
    FieldType type;
    const char* name;
};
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

bool fieldTypeFromName(const QString& name, FieldType* type)
{
    for (const auto& t : kTypeNames)
        if (name == QLatin1String(t.name)) {
            *type = t.type;
            return true;
        }
    return false;
}

void ResultSet::begin(QList<ResultField> fields)
{
    close();
    fields_ = std::move(fields);
    columns_.resize(fields_.size());
}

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
            c.ends.reserve(rows);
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

qsizetype ResultSet::bytesPerRow(const QList<ResultField>& fields)
{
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
        c.ends.push_back(qint64(c.chars.size()));
        break;
    case FieldType::DateTime:
        c.dates.emplace_back();
        break;
    case FieldType::Blob:
        c.blobs.emplace_back();
        break;
    }
}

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
    const auto* data = reinterpret_cast<const char16_t*>(value.utf16());
    c.chars.insert(c.chars.end(), data, data + value.size());
    c.ends.push_back(qint64(c.chars.size()));
}

void ResultSet::appendDateTime(int column, const QDateTime& value)
{
    columns_[column].nulls.push_back(0);
    columns_[column].dates.push_back(value);
}

void ResultSet::appendBlob(int column, QByteArray value)
{
    columns_[column].nulls.push_back(0);
    columns_[column].blobs.append(std::move(value));
}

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
    for (int i = 0; i < fields_.size(); ++i)
        if (fields_[i].name.compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QVariant ResultSet::value(int row, int column) const
{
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

QString ResultSet::text(int row, int column) const
{
    const Column& c = columns_[column];
    const qint64 start = row > 0 ? c.ends[row - 1] : 0;
    const qint64 end = c.ends[row];
    // An empty text is empty, not null.
    if (start == end) return QString(QLatin1String(""));
    return QString(reinterpret_cast<const QChar*>(c.chars.data() + start), end - start);
}

qsizetype ResultSet::memoryUsed() const
{
    qsizetype bytes = 0;
    for (const Column& c : columns_) {
        bytes += qsizetype(c.numbers.capacity() * sizeof(qint64) + c.floats.capacity() * sizeof(double) +
                           c.chars.capacity() * sizeof(char16_t) + c.ends.capacity() * sizeof(qint64) +
                           c.dates.capacity() * sizeof(QDateTime) + c.nulls.capacity());
        for (const QByteArray& b : c.blobs)
            bytes += sizeof(QByteArray) + b.capacity();
    }
    return bytes;
}

QVariant ResultSet::value(int row, const QString& name) const
{
    return value(row, indexOf(name));
}

} // namespace platform
