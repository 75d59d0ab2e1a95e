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
    {FieldType::Integer, "integer"}, {FieldType::Float, "float"},     {FieldType::Text, "text"},
    {FieldType::DateTime, "datetime"}, {FieldType::Boolean, "boolean"}, {FieldType::Blob, "blob"},
};
} // namespace

QString fieldTypeName(FieldType type)
{
    for (const auto& t : kTypeNames)
        if (t.type == type)
            return QString::fromLatin1(t.name);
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

void ResultSet::open(QList<ResultField> fields, QList<QVariantList> rows)
{
    fields_ = std::move(fields);
    rows_ = std::move(rows);
    open_ = true;
}

void ResultSet::close()
{
    fields_.clear();
    rows_.clear();
    open_ = false;
}

int ResultSet::indexOf(const QString& name) const
{
    for (int i = 0; i < fields_.size(); ++i)
        if (fields_[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant ResultSet::value(int row, int column) const
{
    if (row < 0 || row >= rows_.size() || column < 0 || column >= rows_[row].size())
        return {};
    return rows_[row][column];
}

QVariant ResultSet::value(int row, const QString& name) const { return value(row, indexOf(name)); }

} // namespace platform
