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

void ResultSet::open(QList<ResultField> fields, QList<QVariant> values, int rowCount)
{
    fields_ = std::move(fields);
    values_ = std::move(values);
    rowCount_ = rowCount;
    open_ = true;
}

void ResultSet::close()
{
    fields_.clear();
    values_.clear();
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
    return values_[qsizetype(row) * fields_.size() + column];
}

QVariant ResultSet::value(int row, const QString& name) const
{
    return value(row, indexOf(name));
}

} // namespace platform
