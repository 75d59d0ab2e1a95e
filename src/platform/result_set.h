#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace platform
{

// Column types a result set carries; a null value is a null QVariant of any column.
enum class FieldType { Integer, Float, Text, DateTime, Boolean, Blob };

QString fieldTypeName(FieldType type);
// False for a name that is none of the types.
bool fieldTypeFromName(const QString& name, FieldType* type);

struct ResultField {
    QString name;
    FieldType type = FieldType::Text;
};

// Rows with typed columns, read from a site reply or a download packet. A null value stays
// a null QVariant, apart from an empty text. Closed until rows were loaded.
class ResultSet
{
public:
    bool isOpen() const { return open_; }
    void open(QList<ResultField> fields, QList<QVariantList> rows);
    void close();

    int fieldCount() const { return int(fields_.size()); }
    int rowCount() const { return int(rows_.size()); }
    bool isEmpty() const { return rows_.isEmpty(); }
    const QList<ResultField>& fields() const { return fields_; }
    const QList<QVariantList>& rows() const { return rows_; }
    // Column index by name, ignoring case; -1 when there is none.
    int indexOf(const QString& name) const;
    QVariant value(int row, int column) const;
    QVariant value(int row, const QString& name) const;

private:
    bool open_ = false;
    QList<ResultField> fields_;
    QList<QVariantList> rows_;
};

} // namespace platform
