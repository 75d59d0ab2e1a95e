/*
 * Reads a transfer file and writes its reports into the database under the scope's system and
 * region. LineReader hands out lines as bytes, classify() names their kind, and readPairs()
 * gathers label and value pairs into a Section until a structural line, which it pushes back for
 * its caller. readReportTransfer() drives this: it inserts the header row, then each section's row
 * with the new report id, has relink() tie table rows to their occurrences, and commits report by
 * report. Views from LineReader end with the next read, so values are decoded into the Section at
 * once.
 */
#include "db/connection.h"
#include "db/db_error.h"
#include "db/transaction.h"
#include "platform/codepage.h"
#include "reports/report_transfer.h"
#include "reports/report_transfer_format.h"

#include <QFile>
#include <QHash>
#include <array>
#include <cstring>

namespace reports
{

using namespace transfer;

namespace
{

// The longest line or value the reader takes.
constexpr qsizetype kMaxLine = 16 * 1024 * 1024;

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
        // A pushed-back line is handed out again without being counted twice, so number() still
        // names it.
        if (m_pushed) {
            m_pushed = false;
            line = m_last;
            return true;
        }
        // The bytes before scanned are known to hold no line end, so after a refill only the new
        // ones are searched.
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
                // A last line without a line end is still returned; when the file closes with a
                // line end, no extra empty line follows it.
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
            // Makes room for a whole block after the kept bytes: with 1 MiB of an unfinished line
            // kept, the buffer grows to 2 MiB.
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
    // Built once by decoding all 256 byte values in one call. If the decoder did not return one
    // character per byte, positions would not match, so each entry then becomes U+FFFD.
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

// Must be at least the longest column list in tables() (36 for P_RPG), since a column index
// addresses the Section arrays unchecked.
constexpr int kMaxColumns = 40;

// The label and value pairs of one section, up to the next structural line (pushed back).
struct Section {
    int table = 0;
    std::array<QString, kMaxColumns> values; // by column index
    // Marks a label that was present, so an empty value differs from a missing one.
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
        // A label of another table is treated like an unknown column: its value is read to keep
        // the place in the file, then dropped and counted.
        const int column = owner == section.table ? labelColumn : -1;
        QString value;
        if (!in.next(line))
            throw TransferError(
                QStringLiteral("فايل پس از خط %1 تمام شده است و ناقص است").arg(labelLine));
        // The first value line is taken unclassified, so an empty line gives an empty value, and
        // text that looks structural is still a value here. Later lines are classified: "Sales",
        // then "by month", then a label give "Sales", CR LF, "by month".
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
        // A label repeated within the section overwrites the earlier value.
        section.values[size_t(column)] = std::move(value);
        section.has[size_t(column)] = true;
    }
}

// A number as the file writes it (digits, perhaps a minus), read without the locale's
// conversion; false for anything else, which takes the general way.
bool plainNumber(const QString& text, qint64* n)
{
    const qsizetype size = text.size();
    // At most 18 characters keep v below 10^18, well inside qint64, so the loop needs no overflow
    // test. Longer numbers go through toLongLong(), which reports overflow.
    if (size == 0 || size > 18) return false;
    const char16_t* c = reinterpret_cast<const char16_t*>(text.utf16());
    // A lone minus is refused by the next test; "-42" starts at i = 1, builds 4, then 42, and
    // gives -42.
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
    // A blank number or flag gives a null variant, which the callers leave out of the insert.
    if (t.isEmpty()) return QVariant();
    if (column.kind == Kind::Flag) {
        if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return 1;
        if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return 0;
    }
    bool ok = false;
    n = t.toLongLong(&ok);
    // toLongLong() would accept a leading plus, so that is refused separately. The message shows
    // at most 40 characters of the value.
    if (!ok || t.startsWith(QLatin1Char('+')))
        throw TransferError(QStringLiteral("در گزارش %1 مقدار ستون %2 عدد نيست: %3")
                                .arg(report, QString::fromLatin1(column.name), t.left(40)));
    if (column.kind == Kind::Flag) return n != 0 ? 1 : 0;
    return n;
}

// One past the highest number in this system and region, so gaps stay unused: 1, 2 and 9 give 10.
// With no report there yet MAX is null, and numbering starts at 1.
QVariant nextFreeNumber(db::Connection& a, const TransferScope& scope)
{
    const QVariant max =
        a.scalar(QStringLiteral("SELECT MAX(RepNO) + 1 FROM P_RPG WHERE systemid = ? AND "
                                "Region_Id = ?"),
                 {scope.systemId, scope.regionIdText.trimmed().toLongLong()});
    return max.isNull() ? QVariant(qint64(1)) : QVariant(max.toLongLong());
}

// Pairs each P_RPG_Tables row of the report with one P_RPG_AlTables row of the same table id and w
// = 1. Both go by sid, and a paired row drops out through the IS NULL test: table rows 10 and 11,
// both for table 5, with occurrences 20 and 21, link 20 to 10 and 21 to 11. Each update must
// therefore come before the next search.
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

// A full pass over the file before the real reading, used only for the progress maximum. It counts
// RepNO labels, not header lines, so a report without that label is not in the count.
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

QString skippedLabelsNotice(int skipped)
{
    if (skipped <= 0) return QString();
    return QStringLiteral("%1 برچسب ناشناخته در فايل بود و خوانده نشد").arg(skipped);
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
    const int nameColumn = columnIndex(0, "RepName");
    // The insert of each table for each set of columns a row fills, made once.
    QHash<quint64, QString> inserts;
    // Columns are named in ascending index, the order in which the row loop below appends its
    // values, so marks and values match. For table 6, P_RPG_Tables, with RPG_ID and Table_id
    // filled, the set is binary 11 and the text is INSERT INTO P_RPG_Tables (RPG_ID, Table_id)
    // VALUES (?,?). The returned reference points into the hash and holds only until the next
    // insertion.
    const auto insertText = [&](int t, quint64 columns) -> const QString& {
        // The table index sits in the top 8 bits and the column set below them; with at most 40
        // columns the two cannot meet.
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
        // The file must close with P_RPG_END: running out of lines means it was cut short, and
        // here the report is refused before its transaction begins.
        if (eof)
            throw TransferError(QStringLiteral("فايل ناقص است؛ گزارش %1 خوانده نشد").arg(named));

        // The header's columns and values, as the reading database takes them.
        QStringList columns;
        QVariantList values;
        QVariant number;
        for (int c = 0; c < int(header.columns.size()); ++c) {
            const Column& column = header.columns[size_t(c)];
            const QString name = QString::fromLatin1(column.name);
            // The file's Id is not carried over; the insert below returns the new one.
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
        // A report without a number takes the next free one silently. A number already used in
        // this system and region is replaced, with a notice: with 12 taken and 40 the highest, the
        // report becomes 41. Otherwise the file's number stays.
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

        // Declared outside the try block, so it spans the catch as well. An exception leaves
        // before commit(), and nothing of this report is kept, while the reports committed earlier
        // stay.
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
                // row is reused for every section; without this, a column missing here would be
                // inserted with the value of an earlier section.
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
                    // Whatever the file holds, the row belongs to the report just inserted. Every
                    // section table has this column, so the insert never has an empty column list.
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
            // Database errors are reported under the report's number; a TransferError from the
            // reading passes through unchanged.
            throw TransferError(QStringLiteral("گزارش %1 خوانده نشد: %2").arg(report, e.text()));
        }
        tx.commit();
        ++result.reports;
        result.newIds << id;
        // Takes the line readPairs() pushed back, so that the next round starts just after its
        // header with in.number() naming it. An end line stops the loop, so the reading ends at
        // the first P_RPG_END.
        if (kind == LineKind::Header || kind == LineKind::End) in.next(line);
    }
    if (kind != LineKind::End)
        throw TransferError(QStringLiteral("خط %1 فايل انتقال گزارش خوانا نيست").arg(in.number()));
    return result;
}

} // namespace reports
