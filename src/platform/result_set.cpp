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
            c.integers.reserve(rows);
            break;
        case FieldType::Float:
            c.floats.reserve(rows);
            break;
        case FieldType::Text:
            c.texts.reserve(rows);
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
        bytes += sizeof(bool);
        switch (f.type) {
        case FieldType::Integer:
        case FieldType::Boolean:
            bytes += sizeof(qint64);
            break;
        case FieldType::Float:
            bytes += sizeof(double);
            break;
        case FieldType::Text:
            bytes += sizeof(QString);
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
    c.nulls.append(true);
    switch (fields_[column].type) {
    case FieldType::Integer:
    case FieldType::Boolean:
        c.integers.append(0);
        break;
    case FieldType::Float:
        c.floats.append(0);
        break;
    case FieldType::Text:
        c.texts.emplace_back();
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
    columns_[column].nulls.append(false);
    columns_[column].integers.append(value);
}

void ResultSet::appendFloat(int column, double value)
{
    columns_[column].nulls.append(false);
    columns_[column].floats.append(value);
}

void ResultSet::appendBoolean(int column, bool value)
{
    columns_[column].nulls.append(false);
    columns_[column].integers.append(value ? 1 : 0);
}

void ResultSet::appendText(int column, QString value)
{
    columns_[column].nulls.append(false);
    columns_[column].texts.append(std::move(value));
}

void ResultSet::appendDateTime(int column, const QDateTime& value)
{
    columns_[column].nulls.append(false);
    columns_[column].dates.append(value);
}

void ResultSet::appendBlob(int column, QByteArray value)
{
    columns_[column].nulls.append(false);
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
        return qlonglong(c.integers[row]);
    case FieldType::Boolean:
        return c.integers[row] != 0;
    case FieldType::Float:
        return c.floats[row];
    case FieldType::Text:
        return c.texts[row];
    case FieldType::DateTime:
        return c.dates[row];
    case FieldType::Blob:
        return c.blobs[row];
    }
    return {};
}

QVariant ResultSet::value(int row, const QString& name) const
{
    return value(row, indexOf(name));
}

} // namespace platform
