#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>
#include <vector>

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

// Rows with typed columns, read from a site reply, a download packet or a data set's query.
// Numbers are kept as numbers and the texts of a column one after another in one buffer, with a
// null mark per value; a value becomes a QVariant only when it is read. A null value stays a
// null QVariant, apart from an empty text. Closed until rows were loaded; rows may be appended
// after opening (append every column's value, then open with the new count).
class ResultSet
{
public:
    bool isOpen() const { return open_; }
    // Filling: the fields, then every value row after row in field order, then open.
    void begin(QList<ResultField> fields);
    void reserve(int rows); // room for this many rows in all, so the columns grow once
    static qsizetype bytesPerRow(const QList<ResultField>& fields); // what a row takes here
    void appendNull(int column);
    void appendInteger(int column, qint64 value);
    void appendFloat(int column, double value);
    void appendBoolean(int column, bool value);
    void appendText(int column, QStringView value);
    void appendDateTime(int column, const QDateTime& value);
    void appendBlob(int column, QByteArray value);
    void open(int rowCount);
    void close();

    int fieldCount() const { return int(fields_.size()); }
    int rowCount() const { return rowCount_; }
    bool isEmpty() const { return rowCount_ == 0; }
    const QList<ResultField>& fields() const { return fields_; }
    // Column index by name, ignoring case; -1 when there is none.
    int indexOf(const QString& name) const;
    QVariant value(int row, int column) const;
    QVariant value(int row, const QString& name) const;
    // Typed reads of a value known to be of its column's type.
    bool isNull(int row, int column) const { return columns_[column].nulls[row] != 0; }
    qint64 integer(int row, int column) const { return columns_[column].numbers[row]; }
    QString text(int row, int column) const;
    // Bytes the values take here.
    qsizetype memoryUsed() const;

private:
    // One column's values in the store of its type; a null keeps an empty place there.
    struct Column {
        std::vector<qint64> numbers; // Integer and Boolean
        std::vector<double> floats;
        std::vector<char16_t> chars; // Text: the values one after another
        std::vector<qint64> ends;    // Text: where each value ends in chars
        std::vector<QDateTime> dates;
        QList<QByteArray> blobs;
        std::vector<quint8> nulls;
    };
    bool open_ = false;
    QList<ResultField> fields_;
    std::vector<Column> columns_;
    int rowCount_ = 0;
};

} // namespace platform
