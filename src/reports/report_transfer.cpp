#include "reports/report_transfer.h"

#include "db/connection.h"
#include "db/db_error.h"
#include "db/query_each.h"
#include "db/transaction.h"
#include "platform/codepage.h"

#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QSqlQuery>
#include <array>
#include <charconv>
#include <cstring>
#include <memory>

namespace reports
{

namespace
{

enum class Kind { Integer, Flag, Text };

struct Column {
    const char* name;
    Kind kind;
};

struct Table {
    const char* name;
    const char* key; // the identity column, for the row order
    std::vector<Column> columns;
};

constexpr Kind I = Kind::Integer, F = Kind::Flag, T = Kind::Text;

const std::vector<Table>& tables()
{
    static const std::vector<Table> list = {
        {"P_RPG", "ID", {{"RepNO", I},          {"Id", I},
                         {"RepName", T},        {"RepQuery", T},
                         {"RepFromClouse", T},  {"WhereCluse", T},
                         {"OrderByClouse", T},  {"SelectClouse", T},
                         {"joins", T},          {"NoBreakRepQuery", T},
                         {"systemid", I},       {"Comment", T},
                         {"IsReportFile", F},   {"StoreMode", I},
                         {"MaxCount", I},       {"LastLevelSelect", T},
                         {"LastLevelParam", T}, {"ViewRpgName", T},
                         {"TagInt", I},         {"TagChar", T},
                         {"GrpBy", T},          {"Levels", I},
                         {"SumCounter", T},     {"FuncCount", I},
                         {"Cond1", I},          {"Cond2", I},
                         {"Cond3", I},          {"Cond4", I},
                         {"Cond5", I},          {"Cond6", I},
                         {"Cond7", I},          {"Cond8", I},
                         {"Cond9", I},          {"Cond", I},
                         {"IsAdvanced", I},     {"SetDistinct", F}}},
        {"P_RPG_AlTables",
         "sid",
         {{"RPG_ID", I},
          {"w", I},
          {"Tableid", I},
          {"AliasName", T},
          {"ListNo", I},
          {"P_RPG_Tables_id", I}}},
        {"P_RPG_Condition",
         "sid",
         {{"RPG_ID", I},    {"Field_ID", I},   {"Operand", T},   {"Condition", T}, {"DataType", T},
          {"TableName", T}, {"Tbl2_Name", T},  {"Tbl2_Id", I},   {"Fld2_Name", T}, {"Fld2_ID", I},
          {"BoxId", I},     {"BoxId1", I},     {"BoxId2", I},    {"BoxId3", I},    {"BoxId4", I},
          {"BoxId5", I},    {"BoxId6", I},     {"BoxId7", I},    {"BoxId8", I},    {"BoxId9", I},
          {"OpenParan", T}, {"CloseParan", T}, {"Field_Name", T}}},
        {"P_RPG_Condition_Group",
         "SID",
         {{"RPG_ID", I},
          {"Field_ID", I},
          {"Operand", T},
          {"Condition", T},
          {"DataType", T},
          {"TableName", T},
          {"Tbl2_Name", T},
          {"Tbl2_Id", I},
          {"Fld2_Name", T},
          {"Fld2_ID", I},
          {"OpenParan", T},
          {"CloseParan", T},
          {"Field_Name", T},
          {"GroupNO", I}}},
        {"P_RPG_Fields", "sid", {{"RPG_ID", I},         {"Field_ID", I},   {"Sort", T},
                                 {"SortType", T},       {"Paging", I},     {"Field_Tilte", T},
                                 {"Field_DataType", T}, {"TableName", T},  {"Select_Serial", I},
                                 {"TableName_2", T},    {"fn", T},         {"F_name_2", T},
                                 {"f_width", I},        {"GroupNO", I},    {"CalculateF", T},
                                 {"CalculateL", T},     {"IsHide", F},     {"S_Grp", T},
                                 {"F_Func", T},         {"S_Param", T},    {"S_Select", T},
                                 {"FieldLatin", T},     {"TagVarchar", T}, {"FinalSelect", T},
                                 {"LevelNO", I},        {"L_Param", T},    {"TitleFormula", T},
                                 {"Counter", I},        {"ShowLevel", T}}},
        {"P_Rpg_Relation",
         "sid",
         {{"RPG_ID", I}, {"Field1_id", I}, {"Field2_id", I}, {"Table1Name", T}, {"Table2Name", T}}},
        {"P_RPG_Tables", "sid", {{"RPG_ID", I}, {"Table_id", I}, {"Join_Type", T}}},
    };
    return list;
}

const QString kHeader = QStringLiteral("P_RPG");
const QString kEnd = QStringLiteral("P_RPG_END");
const QString kImported = QStringLiteral("Imported");
constexpr qsizetype kMaxLine = 16 * 1024 * 1024;
// Reports written a slice at a time: one query per table and slice.
constexpr qsizetype kSlice = 100;

int tableIndex(QStringView name)
{
    const auto& list = tables();
    for (int i = 0; i < int(list.size()); ++i) {
        const QLatin1String table(list[i].name);
        if (name.size() == table.size() && name.compare(table, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
}

int columnIndex(const Table& table, const QString& name)
{
    // The column names with their lengths, measured once: a label is compared only with
    // names of its own length.
    static const std::vector<std::vector<QLatin1String>> names = [] {
        std::vector<std::vector<QLatin1String>> all;
        for (const Table& t : tables()) {
            all.emplace_back();
            for (const Column& c : t.columns)
                all.back().emplace_back(c.name);
        }
        return all;
    }();
    const std::vector<QLatin1String>& list = names[size_t(&table - tables().data())];
    for (int i = 0; i < int(list.size()); ++i)
        if (list[size_t(i)].size() == name.size() &&
            name.compare(list[size_t(i)], Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// What a line of the file is to the reader.
enum class LineKind { Plain, Header, End, Section, Label };

LineKind classify(const QString& line, int* table = nullptr)
{
    // Every structural line begins with "P_": most value lines end here.
    if (line.size() < 5 || (line.at(0) != QLatin1Char('P') && line.at(0) != QLatin1Char('p')) ||
        line.at(1) != QLatin1Char('_'))
        return LineKind::Plain;
    if (line.compare(kHeader, Qt::CaseInsensitive) == 0) return LineKind::Header;
    if (line.compare(kEnd, Qt::CaseInsensitive) == 0) return LineKind::End;
    const int section = tableIndex(line);
    if (section > 0) {
        if (table) *table = section;
        return LineKind::Section;
    }
    const qsizetype dot = line.indexOf(QLatin1Char('.'));
    if (dot > 0) {
        const int owner = tableIndex(QStringView(line).left(dot));
        if (owner >= 0) {
            if (table) *table = owner;
            return LineKind::Label;
        }
    }
    return LineKind::Plain;
}

// The same on the file's bytes, as the reader sees them: structural lines are ASCII, and no
// other Windows-1256 character folds to an ASCII letter, so the bytes decide as the text would.
bool sameNoCase(QByteArrayView bytes, QLatin1String name)
{
    if (bytes.size() != name.size()) return false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        uchar x = uchar(bytes[i]), y = uchar(name[i].toLatin1());
        if (x >= 'A' && x <= 'Z') x = uchar(x + 32);
        if (y >= 'A' && y <= 'Z') y = uchar(y + 32);
        if (x != y) return false;
    }
    return true;
}

// The names of the tables and of their columns, measured once.
struct Names {
    std::vector<QLatin1String> tables;
    std::vector<std::vector<QLatin1String>> columns;
};

const Names& names()
{
    static const Names all = [] {
        Names n;
        for (const Table& t : tables()) {
            n.tables.emplace_back(t.name);
            n.columns.emplace_back();
            for (const Column& c : t.columns)
                n.columns.back().emplace_back(c.name);
        }
        return n;
    }();
    return all;
}

int indexOfName(const std::vector<QLatin1String>& list, QByteArrayView name)
{
    for (int i = 0; i < int(list.size()); ++i)
        if (list[size_t(i)].size() == name.size() && sameNoCase(name, list[size_t(i)])) return i;
    return -1;
}

int tableIndex(QByteArrayView name)
{
    return indexOfName(names().tables, name);
}

int columnIndex(int table, QByteArrayView name)
{
    return indexOfName(names().columns[size_t(table)], name);
}

// A label also gives its column (-1 when its table has no such column).
LineKind classify(QByteArrayView line, int* table = nullptr, int* column = nullptr)
{
    if (line.size() < 5 || (line[0] != 'P' && line[0] != 'p') || line[1] != '_')
        return LineKind::Plain;
    if (sameNoCase(line, QLatin1String("P_RPG"))) return LineKind::Header;
    if (sameNoCase(line, QLatin1String("P_RPG_END"))) return LineKind::End;
    const int section = tableIndex(line);
    if (section > 0) {
        if (table) *table = section;
        return LineKind::Section;
    }
    const qsizetype dot = line.indexOf('.');
    if (dot > 0) {
        const int owner = tableIndex(line.first(dot));
        if (owner >= 0) {
            if (table) *table = owner;
            if (column) *column = columnIndex(owner, line.sliced(dot + 1));
            return LineKind::Label;
        }
    }
    return LineKind::Plain;
}

// ---- writing ----

class FileWriter
{
public:
    explicit FileWriter(const QString& fileName)
        : m_file(fileName), m_data(new char[size_t(kCapacity)])
    {
        if (!m_file.open(QIODevice::WriteOnly))
            throw TransferError(
                QStringLiteral("فايل %1 ساخته نشد: %2").arg(fileName, m_file.errorString()));
    }
    void line(QByteArrayView bytes)
    {
        put(bytes.data(), bytes.size());
        end();
    }
    void line(const QByteArray& bytes) { line(QByteArrayView(bytes)); }
    void line(const QString& text) { line(platform::toWindows1256(text)); }
    void number(qint64 n)
    {
        char digits[24];
        const auto r = std::to_chars(digits, digits + sizeof digits, n);
        line(QByteArrayView(digits, r.ptr - digits));
    }
    // The text of one line, Windows-1256: false (nothing written) when a character needs the
    // best fit or has no form, for the caller's slower way.
    bool plainLine(QStringView text);
    void flush()
    {
        if (m_size == 0) return;
        write(m_data.get(), m_size);
        m_size = 0;
    }
    void commit()
    {
        flush();
        if (!m_file.commit())
            throw TransferError(QStringLiteral("فايل ساخته نشد: %1").arg(m_file.errorString()));
    }

private:
    static constexpr qsizetype kCapacity = 1 << 18;
    void write(const char* data, qsizetype size)
    {
        if (m_file.write(data, size) != size)
            throw TransferError(
                QStringLiteral("نوشتن فايل انجام نشد: %1").arg(m_file.errorString()));
    }
    // Room for n more bytes in the buffer (false when n is more than it holds at all).
    bool room(qsizetype n)
    {
        if (m_size + n <= kCapacity) return true;
        flush();
        return n <= kCapacity;
    }
    void put(const char* data, qsizetype n)
    {
        if (!room(n)) {
            write(data, n);
            return;
        }
        std::memcpy(m_data.get() + m_size, data, size_t(n));
        m_size += n;
    }
    void end()
    {
        room(2);
        m_data[size_t(m_size++)] = '\r';
        m_data[size_t(m_size++)] = '\n';
    }
    QSaveFile m_file;
    std::unique_ptr<char[]> m_data;
    qsizetype m_size = 0;
};

// Windows-1256 byte of every character the code page has, as the platform's encoder writes it
// within a text (checked against it once); 0xFFFF for every other character.
struct EncodeTable {
    std::array<quint16, 65536> bytes;
    bool asciiSame = true; // ASCII is written as itself
};

const EncodeTable& encodeTable()
{
    static const std::unique_ptr<EncodeTable> table = [] {
        auto t = std::make_unique<EncodeTable>();
        t->bytes.fill(0xFFFF);
        QByteArray all(256, Qt::Uninitialized);
        for (int b = 0; b < 256; ++b)
            all[b] = char(b);
        const QString decoded = platform::fromWindows1256(all);
        const QChar alef(u'\u0627');
        bool alefOk = false;
        const QByteArray alefByte = platform::toWindows1256(QString(alef), &alefOk);
        for (int b = 0; b < 256 && decoded.size() == 256; ++b) {
            // Next to a non-ASCII letter, so that the encoder itself is asked.
            bool ok = false;
            const QByteArray back = platform::toWindows1256(QString(decoded[b]) + alef, &ok);
            if (ok && alefOk && back == char(b) + alefByte)
                t->bytes[decoded[b].unicode()] = quint16(b);
            else if (b < 0x80)
                t->asciiSame = false;
        }
        for (int c = 0; c < 0x80; ++c)
            if (t->bytes[size_t(c)] != c) t->asciiSame = false;
        return t;
    }();
    return *table;
}

bool FileWriter::plainLine(QStringView text)
{
    const EncodeTable& table = encodeTable();
    if (!table.asciiSame || text.size() > kCapacity) return false;
    room(text.size());
    char* out = m_data.get() + m_size;
    const char16_t* in = reinterpret_cast<const char16_t*>(text.utf16());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const quint16 b = table.bytes[in[i]];
        if (b > 0xFF) return false; // the bytes so far are not counted
        out[i] = char(b);
    }
    m_size += text.size();
    end();
    return true;
}

// Names a value in a refusal; the text is made only when one is needed.
struct Where {
    const char* table;
    const char* column;
    const QString& number;
    QString text() const
    {
        const QString name =
            QLatin1String(table) == QLatin1String("P_RPG")
                ? QString::fromLatin1(column)
                : QString::fromLatin1(table) + QLatin1Char('.') + QString::fromLatin1(column);
        return QStringLiteral("ستون %1 گزارش %2").arg(name, number);
    }
};

QByteArray encodeValue(const QString& text, const Where& where)
{
    bool exact = false;
    const QByteArray bytes = platform::toWindows1256BestFit(text, &exact);
    if (!exact && bytes.count('?') > text.count(QLatin1Char('?')))
        throw TransferError(
            QStringLiteral("%1 نويسه اي دارد که در فايل انتقال نوشته نمي شود").arg(where.text()));
    return bytes;
}

void writeValue(FileWriter& out, const Column& column, const QVariant& value, const Where& where)
{
    if (value.isNull()) {
        out.line(QByteArrayView());
        return;
    }
    if (column.kind == Kind::Flag) {
        out.line(QByteArrayView(value.toLongLong() != 0 ? "1" : "0"));
        return;
    }
    if (column.kind == Kind::Integer) {
        out.number(value.toLongLong());
        return;
    }
    QString text = value.toString();
    // One line that every character of travels as itself: straight into the file's buffer.
    if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'))) {
        if (!out.plainLine(text)) out.line(encodeValue(text, where));
        return;
    }
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        // A later line that the reader would take for the file's own structure cannot travel.
        if (i > 0 && classify(lines[i]) != LineKind::Plain)
            throw TransferError(
                QStringLiteral("%1 سطري دارد که با ساختار فايل انتقال يکي است").arg(where.text()));
        out.line(encodeValue(lines[i], where));
    }
}

QString selectColumns(const Table& table)
{
    QStringList names;
    for (const Column& c : table.columns)
        names << QString::fromLatin1(c.name);
    return names.join(QStringLiteral(", "));
}

QString placeholders(qsizetype count)
{
    QStringList marks;
    for (qsizetype i = 0; i < count; ++i)
        marks << QStringLiteral("?");
    return marks.join(QLatin1Char(','));
}

constexpr const char* kKeysSetting = "rz.transfer_keys";

// A statement without values, its rows read as they arrive.
db::Rows streamedRows(db::Connection& a, const QString& sql)
{
    db::Rows rows;
    int columns = 0;
    db::queryEach(
        a, sql, {},
        [&](const QStringList& names, int) {
            rows.columns = names;
            columns = int(names.size());
        },
        [&](const QSqlQuery& q) {
            QVariantList row;
            row.reserve(columns);
            for (int c = 0; c < columns; ++c)
                row << q.value(c);
            rows.values << std::move(row);
        });
    return rows;
}

qint64 countDetailRows(db::Connection& a, const QList<int>& ids)
{
    qint64 total = 0;
    for (qsizetype begin = 0; begin < ids.size(); begin += 500) {
        const QList<int> part = ids.mid(begin, 500);
        QVariantList values;
        for (int id : part)
            values << id;
        for (size_t t = 1; t < tables().size(); ++t)
            total += a.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE RPG_ID IN (%2)")
                                  .arg(QLatin1String(tables()[t].name), placeholders(part.size())),
                              values)
                         .toLongLong();
    }
    return total;
}

// ---- reading ----

// The file's lines as bytes, read a block at a time: a line is a view into the block, valid
// until the next line is read (or the same one again after pushBack()).
class LineReader
{
public:
    explicit LineReader(const QString& fileName) : m_file(fileName)
    {
        if (!m_file.open(QIODevice::ReadOnly))
            throw TransferError(
                QStringLiteral("فايل %1 باز نشد: %2").arg(fileName, m_file.errorString()));
    }
    // False at the end of the file.
    bool next(QByteArrayView& line)
    {
        if (m_pushed) {
            m_pushed = false;
            line = m_last;
            return true;
        }
        qsizetype scanned = m_pos;
        qsizetype end = -1;
        while (true) {
            const char* data = m_buffer.constData();
            if (const void* nl = std::memchr(data + scanned, '\n', size_t(m_end - scanned))) {
                end = static_cast<const char*>(nl) - data;
                break;
            }
            // A line costs its own length; a huge one is refused before it is all read.
            if (m_end - m_pos > kMaxLine)
                throw TransferError(
                    QStringLiteral("خط %1 فايل بيش از اندازه بلند است").arg(m_number + 1));
            if (m_eof) {
                if (m_pos == m_end) return false;
                end = m_end;
                break;
            }
            // The unfinished line to the front, then the next block after it.
            const qsizetype kept = m_end - m_pos;
            if (m_pos > 0 && kept > 0) std::memmove(m_buffer.data(), data + m_pos, size_t(kept));
            scanned = kept;
            m_pos = 0;
            m_end = kept;
            if (m_buffer.size() < m_end + kBlock) m_buffer.resize(m_end + kBlock);
            const qint64 n = m_file.read(m_buffer.data() + m_end, m_buffer.size() - m_end);
            if (n <= 0)
                m_eof = true;
            else
                m_end += n;
        }
        ++m_number;
        QByteArrayView bytes(m_buffer.constData() + m_pos, end - m_pos);
        m_pos = end < m_end ? end + 1 : end;
        if (bytes.endsWith('\r')) bytes.chop(1);
        m_last = bytes;
        line = bytes;
        return true;
    }
    void pushBack() { m_pushed = true; }
    qint64 number() const { return m_number; }

private:
    static constexpr qsizetype kBlock = 1 << 20;
    QFile m_file;
    QByteArray m_buffer;
    qsizetype m_pos = 0, m_end = 0;
    bool m_eof = false;
    QByteArrayView m_last;
    bool m_pushed = false;
    qint64 m_number = 0;
};

// Windows-1256 bytes to text, appended (the decoding of platform::fromWindows1256, byte by byte).
void appendDecoded(QString& text, QByteArrayView bytes)
{
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> t{};
        QByteArray all(256, Qt::Uninitialized);
        for (int b = 0; b < 256; ++b)
            all[b] = char(b);
        const QString decoded = platform::fromWindows1256(all);
        for (int b = 0; b < 256; ++b)
            t[size_t(b)] = decoded.size() == 256 ? decoded[b].unicode() : u'\uFFFD';
        return t;
    }();
    if (bytes.isEmpty()) return;
    const qsizetype start = text.size();
    text.resize(start + bytes.size());
    char16_t* d = reinterpret_cast<char16_t*>(text.data()) + start;
    for (qsizetype i = 0; i < bytes.size(); ++i)
        d[i] = table[uchar(bytes[i])];
}

constexpr int kMaxColumns = 40;

// The label and value pairs of one section, up to the next structural line (pushed back).
struct Section {
    int table = 0;
    std::array<QString, kMaxColumns> values; // by column index
    std::array<bool, kMaxColumns> has{};
    int skipped = 0;
    qint64 firstLine = 0;
    bool contains(int column) const { return column >= 0 && has[size_t(column)]; }
    QString value(int column) const
    {
        return contains(column) ? values[size_t(column)] : QString();
    }
};

// Reads pairs until a line that begins something else; returns that line's kind (End for
// the end of the file with eof set).
LineKind readPairs(LineReader& in, Section& section, bool* eof)
{
    QByteArrayView line;
    *eof = false;
    while (true) {
        if (!in.next(line)) {
            *eof = true;
            return LineKind::End;
        }
        int owner = -1, labelColumn = -1;
        const LineKind kind = classify(line, &owner, &labelColumn);
        if (kind == LineKind::Header || kind == LineKind::End || kind == LineKind::Section) {
            in.pushBack();
            return kind;
        }
        if (kind != LineKind::Label)
            throw TransferError(
                QStringLiteral("خط %1 فايل انتقال گزارش خوانا نيست").arg(in.number()));
        const qint64 labelLine = in.number();
        const int column = owner == section.table ? labelColumn : -1;
        QString value;
        if (!in.next(line))
            throw TransferError(
                QStringLiteral("فايل پس از خط %1 تمام شده است و ناقص است").arg(labelLine));
        appendDecoded(value, line);
        // Lines that are neither a label nor the start of something else continue the value.
        while (in.next(line)) {
            if (classify(line) != LineKind::Plain) {
                in.pushBack();
                break;
            }
            if (value.size() + line.size() > kMaxLine)
                throw TransferError(
                    QStringLiteral("مقدار خط %1 فايل بيش از اندازه بلند است").arg(labelLine));
            value += QLatin1String("\r\n");
            appendDecoded(value, line);
        }
        if (column < 0) {
            ++section.skipped;
            continue;
        }
        section.values[size_t(column)] = std::move(value);
        section.has[size_t(column)] = true;
    }
}

// A number as the file writes it (digits, perhaps a minus), read without the locale's
// conversion; false for anything else, which takes the general way.
bool plainNumber(const QString& text, qint64* n)
{
    const qsizetype size = text.size();
    if (size == 0 || size > 18) return false;
    const char16_t* c = reinterpret_cast<const char16_t*>(text.utf16());
    qsizetype i = c[0] == u'-' ? 1 : 0;
    if (i == size) return false;
    qint64 v = 0;
    for (; i < size; ++i) {
        if (c[i] < u'0' || c[i] > u'9') return false;
        v = v * 10 + (c[i] - u'0');
    }
    *n = c[0] == u'-' ? -v : v;
    return true;
}

// The value bound for a column of the file; throws when a number column holds no number.
QVariant boundValue(const Column& column, const QString& text, const QString& report)
{
    if (column.kind == Kind::Text) return text;
    qint64 n = 0;
    if (plainNumber(text, &n)) {
        if (column.kind == Kind::Flag) return n != 0 ? 1 : 0;
        return n;
    }
    const QString t = text.trimmed();
    if (t.isEmpty()) return QVariant();
    if (column.kind == Kind::Flag) {
        if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return 1;
        if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return 0;
    }
    bool ok = false;
    n = t.toLongLong(&ok);
    if (!ok || t.startsWith(QLatin1Char('+')))
        throw TransferError(QStringLiteral("در گزارش %1 مقدار ستون %2 عدد نيست: %3")
                                .arg(report, QString::fromLatin1(column.name), t.left(40)));
    if (column.kind == Kind::Flag) return n != 0 ? 1 : 0;
    return n;
}

QVariant nextFreeNumber(db::Connection& a, const TransferScope& scope)
{
    const QVariant max =
        a.scalar(QStringLiteral("SELECT MAX(RepNO) + 1 FROM P_RPG WHERE systemid = ? AND "
                                "Region_Id = ?"),
                 {scope.systemId, scope.regionIdText.trimmed().toLongLong()});
    return max.isNull() ? QVariant(qint64(1)) : QVariant(max.toLongLong());
}

void relink(db::Connection& a, int id, int systemId)
{
    const db::Rows files = a.queryCached(
        QStringLiteral("SELECT sid, Table_id FROM P_RPG_Tables WHERE RPG_ID = ? ORDER BY sid"),
        {id});
    for (int i = 0; i < files.size(); ++i) {
        const db::Rows found = a.queryCached(
            QStringLiteral("SELECT sid FROM P_RPG_AlTables WHERE RPG_ID = ? AND w = 1 AND "
                           "Tableid = ? AND P_RPG_Tables_id IS NULL ORDER BY sid"),
            {id, files.value(i, 1)});
        if (found.isEmpty()) continue;
        a.execCached(QStringLiteral("UPDATE P_RPG_AlTables SET P_RPG_Tables_id = ? WHERE sid = ?"),
                     {files.value(i, 0), found.value(0, 0)});
    }
    a.execCached(QStringLiteral("UPDATE P_RPG SET systemid = ? WHERE ID = ?"), {systemId, id});
}

qint64 countHeaders(const QString& fileName)
{
    LineReader in(fileName);
    qint64 count = 0;
    QByteArrayView line;
    while (in.next(line))
        if (sameNoCase(line, QLatin1String("P_RPG.RepNO"))) ++count;
    return count;
}

} // namespace

QStringList transferTables()
{
    QStringList names;
    for (const Table& t : tables())
        names << QString::fromLatin1(t.name);
    return names;
}

QStringList transferColumns(const QString& table)
{
    QStringList names;
    const int t = tableIndex(table);
    if (t < 0) return names;
    for (const Column& c : tables()[size_t(t)].columns)
        names << QString::fromLatin1(c.name);
    return names;
}

QString noReportSelectedMessage()
{
    return QStringLiteral("گزارشي جهت انتقال انتخاب نشده است");
}

QString fileWrittenMessage()
{
    return QStringLiteral("فايل مورد نظر ساخته شد");
}

QString skippedLabelsNotice(int skipped)
{
    if (skipped <= 0) return QString();
    return QStringLiteral("%1 برچسب ناشناخته در فايل بود و خوانده نشد").arg(skipped);
}

QList<int> selectReportsForTransfer(db::Connection& a, const TransferScope& scope,
                                    const QList<TransferRange>& ranges)
{
    QStringList conditions;
    QVariantList values;
    for (const TransferRange& r : ranges) {
        const QString from = r.from.trimmed(), to = r.to.trimmed();
        if (from.isEmpty() || to.isEmpty()) continue;
        bool okFrom = false, okTo = false;
        const qint64 low = from.toLongLong(&okFrom), high = to.toLongLong(&okTo);
        if (!okFrom || !okTo)
            throw TransferError(
                QStringLiteral("محدوده شماره هاي گزارش بايد عدد باشد: %1").arg(okFrom ? to : from));
        conditions << QStringLiteral("(RepNO >= ? AND RepNO <= ?)");
        values << low << high;
    }
    if (conditions.isEmpty()) return {};
    const qint64 region = scope.regionIdText.trimmed().toLongLong();
    values << scope.systemId << region << region;
    const db::Rows r = a.query(QStringLiteral("SELECT ID FROM P_RPG WHERE (%1) AND systemid = ? "
                                              "AND (? = 0 OR Region_Id = ?) ORDER BY ID")
                                   .arg(conditions.join(QStringLiteral(" OR "))),
                               values);
    QList<int> ids;
    for (int i = 0; i < r.size(); ++i)
        ids << r.value(i, 0).toInt();
    return ids;
}

void writeReportTransfer(db::Connection& a, const QList<int>& reportIds, const QString& fileName,
                         const TransferProgress& progress)
{
    const auto step = [&] {
        if (progress.step) progress.step();
    };
    const qint64 details = countDetailRows(a, reportIds);
    if (progress.start)
        progress.start(int(qMin<qint64>(7LL * reportIds.size() + details, INT_MAX)));
    FileWriter out(fileName);
    // The labels of every table, once.
    const int importedColumn = columnIndex(tables()[0], QStringLiteral("LastLevelSelect"));
    std::vector<QList<QByteArray>> labels(tables().size());
    for (size_t t = 0; t < tables().size(); ++t)
        for (const Column& c : tables()[t].columns)
            labels[t] << QByteArray(tables()[t].name) + '.' + c.name;
    // On PostgreSQL the slice's keys are a setting of the session, bound, so that each table's
    // query has no values of its own: Qt's driver hands the rows of a prepared statement over
    // only once the server sent them all, those of a plain one as they arrive.
    const bool streamed = a.dialect().isPostgres();
    // Reports a slice at a time: one query per table and slice, rows grouped by report.
    for (qsizetype begin = 0; begin < reportIds.size(); begin += kSlice) {
        const QList<int> slice = reportIds.mid(begin, kSlice);
        QVariantList keys;
        QStringList keyText;
        for (int id : slice) {
            keys << id;
            keyText << QString::number(id);
        }
        if (streamed)
            a.queryCached(QStringLiteral("SELECT set_config('%1', ?, false)")
                              .arg(QLatin1String(kKeysSetting)),
                          {keyText.join(QLatin1Char(','))});
        std::vector<db::Rows> rows(tables().size());
        std::vector<QHash<qint64, QList<int>>> byReport(tables().size());
        for (size_t t = 0; t < tables().size(); ++t) {
            const Table& table = tables()[t];
            const QString owner = t == 0 ? QStringLiteral("ID") : QStringLiteral("RPG_ID");
            if (streamed) {
                rows[t] = streamedRows(
                    a,
                    QStringLiteral("SELECT %1, %2 AS rz_owner FROM %3 WHERE %2 = ANY (ARRAY(SELECT "
                                   "unnest(string_to_array(current_setting('%4'), ','))::integer)) "
                                   "ORDER BY %2, %5")
                        .arg(selectColumns(table), owner, QLatin1String(table.name),
                             QLatin1String(kKeysSetting), QLatin1String(table.key)));
            } else {
                rows[t] = a.queryCached(
                    QStringLiteral("SELECT %1, %2 AS rz_owner FROM %3 WHERE %2 IN (%4) ORDER BY "
                                   "%2, %5")
                        .arg(selectColumns(table), owner, QLatin1String(table.name),
                             placeholders(keys.size()), QLatin1String(table.key)),
                    keys);
            }
            const int ownerColumn = int(table.columns.size());
            for (int r = 0; r < rows[t].size(); ++r)
                byReport[t][rows[t].value(r, ownerColumn).toLongLong()] << r;
        }
        for (int id : slice) {
            const QList<int> head = byReport[0].value(id);
            if (head.isEmpty()) continue;
            const QString number = rows[0].value(head.first(), 0).toString();
            for (size_t t = 0; t < tables().size(); ++t) {
                const Table& table = tables()[t];
                for (int r : (t == 0 ? QList<int>{head.first()} : byReport[t].value(id))) {
                    const QVariantList& values = rows[t].values.at(r);
                    out.line(QByteArrayView(table.name));
                    for (int c = 0; c < int(table.columns.size()); ++c) {
                        const Column& column = table.columns[size_t(c)];
                        out.line(labels[t].at(c));
                        const Where where{table.name, column.name, number};
                        if (t == 0 && c == importedColumn)
                            writeValue(out, column, QVariant(kImported), where);
                        else
                            writeValue(out, column, values.at(c), where);
                    }
                    step();
                }
                if (t > 0) step();
            }
        }
    }
    if (streamed)
        a.queryCached(
            QStringLiteral("SELECT set_config('%1', '', false)").arg(QLatin1String(kKeysSetting)));
    out.line(kEnd);
    out.commit();
}

TransferReadResult readReportTransfer(db::Connection& a, const TransferScope& scope,
                                      const QString& fileName,
                                      const std::function<void(const QString&)>& notify,
                                      const TransferProgress& progress)
{
    const qint64 headers = countHeaders(fileName);
    if (progress.start) progress.start(int(qMin<qint64>(headers, INT_MAX)));
    LineReader in(fileName);
    TransferReadResult result;
    QByteArrayView line;
    // The file starts with its first report, or ends at once.
    if (!in.next(line)) throw TransferError(QStringLiteral("فايل خالي است و گزارشي در آن نيست"));
    LineKind kind = classify(line);
    if (kind != LineKind::Header && kind != LineKind::End)
        throw TransferError(QStringLiteral("اين فايل، فايل انتقال گزارش نيست"));
    const qint64 region = scope.regionIdText.trimmed().toLongLong();
    const Table& header = tables()[0];
    const int nameColumn = columnIndex(header, QStringLiteral("RepName"));
    // The insert of each table for each set of columns a row fills, made once.
    QHash<quint64, QString> inserts;
    const auto insertText = [&](int t, quint64 columns) -> const QString& {
        const quint64 key = (quint64(t) << 56) | columns;
        auto found = inserts.constFind(key);
        if (found != inserts.constEnd()) return *found;
        const Table& table = tables()[size_t(t)];
        QStringList names;
        for (int c = 0; c < int(table.columns.size()); ++c)
            if (columns & (quint64(1) << c))
                names << QString::fromLatin1(table.columns[size_t(c)].name);
        return *inserts.insert(key,
                               QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                   .arg(QLatin1String(table.name), names.join(QStringLiteral(", ")),
                                        placeholders(names.size())));
    };
    Section row;
    QVariantList rowValues;
    while (kind == LineKind::Header) {
        if (progress.step) progress.step();
        Section head;
        head.table = 0;
        head.firstLine = in.number();
        bool eof = false;
        kind = readPairs(in, head, &eof);
        result.skippedLabels += head.skipped;
        const QString title = head.value(nameColumn);
        const QString named =
            QStringLiteral("«%1» (خط %2)").arg(title.left(80)).arg(head.firstLine);
        if (eof)
            throw TransferError(QStringLiteral("فايل ناقص است؛ گزارش %1 خوانده نشد").arg(named));

        // The header's columns and values, as the reading database takes them.
        QStringList columns;
        QVariantList values;
        QVariant number;
        for (int c = 0; c < int(header.columns.size()); ++c) {
            const Column& column = header.columns[size_t(c)];
            const QString name = QString::fromLatin1(column.name);
            if (name == QLatin1String("Id") || name == QLatin1String("ViewRpgName")) continue;
            if (name == QLatin1String("systemid")) {
                columns << name;
                values << scope.systemId;
                continue;
            }
            if (name == QLatin1String("LastLevelSelect")) {
                // Whatever the file says, the report runs only after its designer saved it.
                columns << name;
                values << kImported;
                continue;
            }
            if (!head.contains(c)) continue;
            const QVariant v = boundValue(column, head.value(c), named);
            if (name == QLatin1String("RepNO")) {
                number = v;
                continue;
            }
            if (v.isNull()) continue;
            columns << name;
            values << v;
        }
        if (number.isNull()) {
            number = nextFreeNumber(a, scope);
        } else if (!a.queryCached(
                         QStringLiteral("SELECT 1 FROM P_RPG WHERE RepNO = ? AND systemid = ? "
                                        "AND Region_Id = ?"),
                         {number, scope.systemId, region})
                        .isEmpty()) {
            const QVariant free = nextFreeNumber(a, scope);
            if (notify)
                notify(QStringLiteral("گزارش با شماره ") + number.toString() +
                       QStringLiteral(" موجود است اين گزارش با شماره ي ") + free.toString() +
                       QStringLiteral(" ساخته خواهد شد"));
            number = free;
        }
        columns << QStringLiteral("RepNO") << QStringLiteral("Region_Id");
        values << number << region;
        const QString report = number.toString();

        db::Tx tx(a);
        int id = 0;
        try {
            id = a.queryCached(
                      QStringLiteral("INSERT INTO P_RPG (%1) VALUES (%2) RETURNING ID")
                          .arg(columns.join(QStringLiteral(", ")), placeholders(columns.size())),
                      values)
                     .value(0, 0)
                     .toInt();
            while (kind == LineKind::Section) {
                in.next(line);
                row.table = 0;
                classify(line, &row.table);
                for (int c = 0; c < kMaxColumns; ++c)
                    if (row.has[size_t(c)]) {
                        row.has[size_t(c)] = false;
                        row.values[size_t(c)] = QString();
                    }
                row.skipped = 0;
                row.firstLine = in.number();
                kind = readPairs(in, row, &eof);
                result.skippedLabels += row.skipped;
                if (eof)
                    throw TransferError(
                        QStringLiteral("فايل ناقص است؛ گزارش %1 خوانده نشد").arg(report));
                const Table& table = tables()[size_t(row.table)];
                quint64 rowColumns = 0;
                rowValues.clear();
                for (int c = 0; c < int(table.columns.size()); ++c) {
                    const Column& column = table.columns[size_t(c)];
                    if (qstrcmp(column.name, "RPG_ID") == 0) {
                        rowColumns |= quint64(1) << c;
                        rowValues << id;
                        continue;
                    }
                    // Keys of the other database: the relinking fills it.
                    if (qstrcmp(column.name, "P_RPG_Tables_id") == 0) continue;
                    if (!row.contains(c)) continue;
                    const QVariant v = boundValue(column, row.values[size_t(c)], report);
                    if (v.isNull()) continue;
                    rowColumns |= quint64(1) << c;
                    rowValues << v;
                }
                a.execCached(insertText(row.table, rowColumns), rowValues);
            }
            // The table ids once every row is in, then the occurrences to their tables.
            a.call(QStringLiteral("USP_RPT_FixTablesID"), {{QStringLiteral("@RPG_ID"), id}});
            relink(a, id, scope.systemId);
        } catch (const db::DbError& e) {
            throw TransferError(QStringLiteral("گزارش %1 خوانده نشد: %2").arg(report, e.text()));
        }
        tx.commit();
        ++result.reports;
        result.newIds << id;
        if (kind == LineKind::Header || kind == LineKind::End) in.next(line);
    }
    if (kind != LineKind::End)
        throw TransferError(QStringLiteral("خط %1 فايل انتقال گزارش خوانا نيست").arg(in.number()));
    return result;
}

} // namespace reports
