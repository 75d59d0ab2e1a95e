#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>
#include <type_traits>
#include <vector>

namespace platform
{

// Values in blocks of a fixed count: growing never moves or copies what is held, so a large
// read allocates no block twice its size and frees none while rows stream in. The first
// block grows as values come, so a few values take little room.
template <typename T> class BlockList
{
public:
    static constexpr int kShift = 14;
    static constexpr qsizetype kBlock = qsizetype(1) << kShift;

    qsizetype size() const { return size_; }
    const T& operator[](qsizetype i) const
    {
        return blocks_[size_t(i >> kShift)][size_t(i & (kBlock - 1))];
    }
    // Room for this many values in the first block (at most a block).
    void reserve(qsizetype n)
    {
        if (blocks_.empty()) blocks_.emplace_back();
        if (blocks_.size() == 1) blocks_.front().reserve(size_t(qMin(n, kBlock)));
    }
    void push_back(T value)
    {
        if (blocks_.empty() || blocks_.back().size() == size_t(kBlock)) {
            blocks_.emplace_back();
            if (blocks_.size() > 1) blocks_.back().reserve(size_t(kBlock));
        }
        blocks_.back().push_back(std::move(value));
        ++size_;
    }
    // Appends every value of another list, a block's worth at a time.
    void append(const BlockList& other)
    {
        for (const std::vector<T>& from : other.blocks_) {
            const T* data = from.data();
            qsizetype n = qsizetype(from.size());
            while (n > 0) {
                if (blocks_.empty() || blocks_.back().size() == size_t(kBlock)) {
                    blocks_.emplace_back();
                    if (blocks_.size() > 1) blocks_.back().reserve(size_t(kBlock));
                }
                std::vector<T>& to = blocks_.back();
                const qsizetype take = qMin(n, kBlock - qsizetype(to.size()));
                to.insert(to.end(), data, data + take);
                data += take;
                n -= take;
                size_ += take;
            }
        }
    }
    // Bytes the blocks hold, used or not.
    qsizetype capacityBytes() const
    {
        qsizetype bytes = qsizetype(blocks_.capacity() * sizeof(std::vector<T>));
        for (const std::vector<T>& b : blocks_)
            bytes += qsizetype(b.capacity() * sizeof(T));
        return bytes;
    }

private:
    std::vector<std::vector<T>> blocks_;
    qsizetype size_ = 0;
};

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
    // Room for this many characters of a text column's first block (at most a block).
    void reserveText(int column, qsizetype characters);
    // Characters a text column holds.
    qsizetype textLength(int column) const;
    static qsizetype bytesPerRow(const QList<ResultField>& fields); // what a row takes here
    void appendNull(int column);
    void appendInteger(int column, qint64 value);
    void appendFloat(int column, double value);
    void appendBoolean(int column, bool value);
    void appendText(int column, QStringView value);
    void appendTextUtf8(int column, QByteArrayView value); // decoded into its place
    void appendDateTime(int column, const QDateTime& value);
    void appendBlob(int column, QByteArray value);
    // Appends the rows of a set of the same fields and opens with the new count.
    void append(const ResultSet& other);
    // Appends one column's values of a set of the same fields; open with the new count once
    // every column has its values.
    void appendColumn(int column, const ResultSet& other);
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
    double real(int row, int column) const { return columns_[column].floats[row]; }
    QString text(int row, int column) const;
    // Bytes the values take here.
    qsizetype memoryUsed() const;

private:
    // Characters grown without being set first: a text decoded in place writes them.
    struct UnsetChars : std::allocator<char16_t> {
        template <typename U> struct rebind {
            using other =
                std::conditional_t<std::is_same_v<U, char16_t>, UnsetChars, std::allocator<U>>;
        };
        UnsetChars() = default;
        template <typename U> UnsetChars(const std::allocator<U>&) {}
        void construct(char16_t* p) { ::new (static_cast<void*>(p)) char16_t; }
        void construct(char16_t* p, char16_t c) { ::new (static_cast<void*>(p)) char16_t(c); }
    };
    using Chars = std::vector<char16_t, UnsetChars>;
    // Texts: the characters in blocks, a value never split between two; each value's end is
    // its block's number (high 32 bits) and where it ends in that block.
    struct Texts {
        std::vector<Chars> blocks;
        BlockList<qint64> ends;
    };
    // One column's values in the store of its type; a null keeps an empty place there.
    struct Column {
        BlockList<qint64> numbers; // Integer and Boolean
        BlockList<double> floats;
        Texts texts;
        BlockList<QDateTime> dates;
        BlockList<QByteArray> blobs;
        BlockList<quint8> nulls;
    };
    static qint64 textEnd(const Texts& texts);
    bool open_ = false;
    QList<ResultField> fields_;
    std::vector<Column> columns_;
    int rowCount_ = 0;
};

} // namespace platform
