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
    // The values row after row, rowCount rows of the fields.
    void open(QList<ResultField> fields, QList<QVariant> values, int rowCount);
    void close();

    int fieldCount() const { return int(fields_.size()); }
    int rowCount() const { return rowCount_; }
    bool isEmpty() const { return rowCount_ == 0; }
    const QList<ResultField>& fields() const { return fields_; }
    // Column index by name, ignoring case; -1 when there is none.
    int indexOf(const QString& name) const;
    QVariant value(int row, int column) const;
    QVariant value(int row, const QString& name) const;

private:
    bool open_ = false;
    QList<ResultField> fields_;
    QList<QVariant> values_;
    int rowCount_ = 0;
};

} // namespace platform
