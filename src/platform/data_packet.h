#pragma once

#include "platform/result_set.h"

#include <QByteArray>
#include <QString>
#include <cstring>
#include <memory>

// The data packet: rows with their field metadata as one line of UTF-8 JSON,
//   {"packet":1,"fields":[{"name":"id","type":"integer"},...],"rows":[[1,"a",null],...]}
// Values by type: integer and float as JSON numbers, text as strings, datetime as the
// string yyyy-MM-ddTHH:mm:ss.zzz (local time), boolean as true/false, blob as a base64
// string; null is null, apart from an empty string. Site replies and table downloads use it.
namespace platform
{

inline constexpr int kDataPacketVersion = 1;

// Appends a packet to a byte array row by row, so a large reply is built without
// holding its rows twice.
class DataPacketWriter
{
public:
    DataPacketWriter(QByteArray* out, const QList<ResultField>& fields);
    ~DataPacketWriter();
    DataPacketWriter(const DataPacketWriter&) = delete;
    DataPacketWriter& operator=(const DataPacketWriter&) = delete;
    // Values in field order; a value that does not convert to its field's type is written
    // as text in a text field and as null otherwise.
    void addRow(const QVariantList& values);
    void addValue(int column, const QVariant& value); // one value of the current row
    // Values a caller reads raw from a database, written without a QVariant.
    void addNull(int column);
    void addInteger(int column, qint64 value);
    void addText(int column, const char* utf8, qsizetype size);       // a text field's UTF-8 bytes
    void addNumberText(int column, const char* text, qsizetype size); // a valid JSON number
    // A date-time field's value in a stored text form, yyyy-MM-dd, T or a blank, HH:mm:ss and
    // optionally a fraction of a second; false (nothing written) for anything else.
    bool addStoredDateTime(int column, const char* text, qsizetype size);
    void endRow();
    void finish();

private:
    void beginValue(int column);
    void writeValue(int column, const QVariant& value);

    // Appends into the array's spare room, which grows by doubling; the array gets its
    // final size when the packet is finished or the writer goes.
    struct Out {
        explicit Out(QByteArray* b) : bytes(b), data(b->data()), used(b->size()) {}
        void append(const char* s, qsizetype n)
        {
            if (used + n > bytes->size()) grow(n);
            std::memcpy(data + used, s, size_t(n));
            used += n;
        }
        void append(const char* s) { append(s, qsizetype(std::strlen(s))); }
        void append(char c) { append(&c, 1); }
        void append(const QByteArray& b) { append(b.constData(), b.size()); }
        void close() { bytes->resize(used); }
        void grow(qsizetype n);
        QByteArray* bytes;
        char* data;
        qsizetype used;
    };
    Out out_;
    QList<ResultField> fields_;
    int column_ = 0;
    bool firstRow_ = true;
    bool finished_ = false;
};

QByteArray writeDataPacket(const QList<ResultField>& fields, const QList<QVariantList>& rows);
// The packet of one text field holding one value; the site's fault and message replies.
QByteArray singleValuePacket(const QString& fieldName, const QVariant& value, FieldType type);

// What a reader takes of a packet; more is refused as a damaged packet.
struct PacketLimits {
    qsizetype bytes = qsizetype(2) << 30;       // the whole packet
    qsizetype textBytes = qsizetype(256) << 20; // one text, name or key as sent
    int depth = 16;                             // lists and objects inside each other
    int fields = 4096;
    int rows = 50'000'000;
};
const PacketLimits& packetLimits();

// Reads a packet into the result set and opens it; false with *error set for a damaged one,
// leaving the set closed.
bool readDataPacket(const char* data, qsizetype size, ResultSet* result, QString* error);
bool readDataPacket(const QByteArray& data, ResultSet* result, QString* error);
// Reads the packet file through a memory map, without a copy of its bytes.
bool readDataPacketFile(const QString& path, ResultSet* result, QString* error);

// A packet's rows read a block at a time, so that a large reply is never held whole: the
// packet file is mapped and the pages behind the rows read are handed back to the system.
// A damage is found where it stands: the head when opening, a row when its block is read.
class DataPacketRows
{
public:
    DataPacketRows();
    ~DataPacketRows();
    DataPacketRows(const DataPacketRows&) = delete;
    DataPacketRows& operator=(const DataPacketRows&) = delete;

    // Reads the packet's head; false with *error set for a damaged one, leaving it closed.
    bool openFile(const QString& path, QString* error);
    bool openBytes(const QByteArray& data, QString* error);
    void close();
    bool isOpen() const;
    // Reads the packet again from its first row; false with *error set when it cannot.
    bool rewind(QString* error);
    const QList<ResultField>& fields() const;
    // The next rows, at most `most`, into the block (begun again with the fields and opened
    // with them); none once the packet has ended whole. False with *error set for a damaged
    // packet, which is then closed.
    bool next(int most, ResultSet* block, QString* error);
    bool atEnd() const;
    int rowsRead() const;
    qint64 position() const; // bytes of the packet read so far
    qint64 size() const;

private:
    struct Data;
    std::unique_ptr<Data> d;
};

// The text form of a date-time in a packet, and back (invalid for anything else; a time the
// local clocks skip reads as the time that far past the skip).
QByteArray packetDateTimeText(const QDateTime& value);
QDateTime packetDateTime(const QString& text);

} // namespace platform
