/*
 * Picks reports by number range and writes them to a Windows-1256 text file: for a database row
 * the table's name, then for its columns a label line followed by the value. The ids from
 * selectReportsForTransfer suit writeReportTransfer, which counts the detail rows for the progress
 * total, loads a slice of reports with one query per table, groups the rows by report in memory
 * and passes their values through writeValue to a FileWriter. Text is encoded by table lookup
 * where possible and by the best-fit encoder otherwise. The file takes its name at the final
 * commit, so an exception before it leaves an existing file untouched.
 */
#include "db/connection.h"
#include "db/query_each.h"
#include "platform/codepage.h"
#include "reports/report_transfer.h"
#include "reports/report_transfer_format.h"

#include <QHash>
#include <QSaveFile>
#include <QSqlQuery>
#include <array>
#include <charconv>
#include <cstring>
#include <memory>

namespace reports
{

using namespace transfer;

namespace
{

// Reports written a slice at a time: one query per table and slice.
constexpr qsizetype kSlice = 100;

// Collects lines in a buffer of 262,144 bytes over a QSaveFile, which writes to a temporary file
// and takes the real name on commit(). Destroying the writer without commit() drops the buffered
// bytes and the temporary file.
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
    // The longest value, -9223372036854775808, has 20 characters, so 24 are enough. to_chars
    // ignores the locale and adds no closing zero, hence the length taken from r.ptr.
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
    // Flushes first, as QSaveFile knows nothing of the bytes still waiting in m_data.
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
        // With 262,100 bytes held, 44 more still fit; 45 empty the buffer first.
        if (m_size + n <= kCapacity) return true;
        flush();
        return n <= kCapacity;
    }
    void put(const char* data, qsizetype n)
    {
        // When room() returns false it has already emptied the buffer, so the direct write lands
        // after the earlier lines and the order holds.
        if (!room(n)) {
            write(data, n);
            return;
        }
        std::memcpy(m_data.get() + m_size, data, size_t(n));
        m_size += n;
    }
    void end()
    {
        // The result can go unread: two bytes fit once the buffer is flushed.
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
    // Indexed by UTF-16 code unit, so a lookup needs no range check.
    std::array<quint16, 65536> bytes;
    bool asciiSame = true; // ASCII is written as itself
};

// Built on first use and then shared; C++ initialises a function's static once, even with several
// threads calling. Decodes the 256 byte values together, encodes each character again and records
// the byte only when it comes back unchanged. Where two bytes decode to one character, the
// encoder's own choice is therefore the one kept.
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
        // If the decoder gives other than 256 characters, positions no longer match bytes: the
        // loop is skipped, the table stays at 0xFFFF and the check after it clears asciiSame.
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

// Encodes straight into the buffer, one byte per UTF-16 unit, and moves m_size only after the last
// one. On false the bytes written so far lie beyond m_size and the next write covers them. The
// size test must precede room(), whose result is not looked at here: a longer text would run past
// the buffer.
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
    // A reference, so a Where must not outlive the number it was built from.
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

// Accepts a best-fit replacement but not a loss, which shows as more '?' in the bytes than in the
// text. A text with one '?' of its own passes when its bytes have one and is refused when they
// have two.
QByteArray encodeValue(const QString& text, const Where& where)
{
    bool exact = false;
    const QByteArray bytes = platform::toWindows1256BestFit(text, &exact);
    if (!exact && bytes.count('?') > text.count(QLatin1Char('?')))
        throw TransferError(
            QStringLiteral("%1 نويسه اي دارد که در فايل انتقال نوشته نمي شود").arg(where.text()));
    return bytes;
}

// Writes one value as one or more lines. Null gives an empty line, as an empty text does, so the
// file does not tell the two apart.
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
        // A false from plainLine() has added nothing to the file, so the same text can go through
        // the encoder, which returns bytes or throws.
        if (!out.plainLine(text)) out.line(encodeValue(text, where));
        return;
    }
    // Pairs go first: "a\r\nb\rc" becomes the lines a, b and c. With the two steps swapped, the
    // pair would turn into two breaks and add an empty line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const QByteArray bytes = encodeValue(lines[i], where);
        // A later line that the reader would take for the file's own structure cannot travel.
        if (i > 0 && classify(bytes) != LineKind::Plain)
            throw TransferError(
                QStringLiteral("%1 سطري دارد که با ساختار فايل انتقال يکي است").arg(where.text()));
        // Lines ahead of a refused one are already with the writer; the exception keeps commit()
        // from being reached.
        out.line(bytes);
    }
}

// Keeps the order of table.columns, because writeReportTransfer finds the values by position.
QString selectColumns(const Table& table)
{
    QStringList names;
    for (const Column& c : table.columns)
        names << QString::fromLatin1(c.name);
    return names.join(QStringLiteral(", "));
}

// PostgreSQL accepts a setting of one's own only under a name with a prefix and a dot.
constexpr const char* kKeysSetting = "rz.transfer_keys";

// A statement without values, its rows read as they arrive.
db::Rows streamedRows(db::Connection& a, const QString& sql)
{
    db::Rows rows;
    int columns = 0;
    // The names must arrive before the first row, since they set how many values are copied from
    // it.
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

// Starts at table 1, as table 0 holds the reports themselves. Ids go 500 to a statement: 1200 ids
// make batches of 500, 500 and 200 for each detail table.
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

} // namespace

QString noReportSelectedMessage()
{
    return QStringLiteral("گزارشي جهت انتقال انتخاب نشده است");
}

QString fileWrittenMessage()
{
    return QStringLiteral("فايل مورد نظر ساخته شد");
}

// Ranges are inclusive and joined with OR: 10 to 20 and 35 to 35 give two bracketed conditions
// with the values 10, 20, 35, 35. Overlapping ranges do not repeat an id, because the conditions
// test the rows of a single table.
QList<int> selectReportsForTransfer(db::Connection& a, const TransferScope& scope,
                                    const QList<TransferRange>& ranges)
{
    QStringList conditions;
    QVariantList values;
    for (const TransferRange& r : ranges) {
        const QString from = r.from.trimmed(), to = r.to.trimmed();
        // A range with a blank end is left out, while an end that is not a number stops the whole
        // selection.
        if (from.isEmpty() || to.isEmpty()) continue;
        bool okFrom = false, okTo = false;
        const qint64 low = from.toLongLong(&okFrom), high = to.toLongLong(&okTo);
        if (!okFrom || !okTo)
            throw TransferError(
                QStringLiteral("محدوده شماره هاي گزارش بايد عدد باشد: %1").arg(okFrom ? to : from));
        conditions << QStringLiteral("(RepNO >= ? AND RepNO <= ?)");
        values << low << high;
    }
    // Without a usable range nothing is selected, rather than every report of the system.
    if (conditions.isEmpty()) return {};
    // Blank text gives 0, which lifts the region condition. The values must stay in the order of
    // the marks: range limits, system, region, region.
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
    // The loop below takes one step for a report's head, one per detail row and one per detail
    // table, so the 7 has to follow the number of tables. The total is capped because start() is
    // given an int.
    if (progress.start)
        progress.start(int(qMin<qint64>(7LL * reportIds.size() + details, INT_MAX)));
    // Opened after the count, so a count that throws creates no file.
    FileWriter out(fileName);
    // The labels of every table, once.
    const int importedColumn = columnIndex(0, "LastLevelSelect");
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
        // The false keeps the value for the session, not just the transaction, so it is still
        // there for the table queries below and has to be cleared after the last slice.
        if (streamed)
            a.queryCached(QStringLiteral("SELECT set_config('%1', ?, false)")
                              .arg(QLatin1String(kKeysSetting)),
                          {keyText.join(QLatin1Char(','))});
        // Declared inside the loop, so a slice's rows are freed before the next slice is read.
        std::vector<db::Rows> rows(tables().size());
        // Maps a report id to its row positions, which stay in the key order of the query.
        std::vector<QHash<qint64, QList<int>>> byReport(tables().size());
        for (size_t t = 0; t < tables().size(); ++t) {
            const Table& table = tables()[t];
            const QString owner = t == 0 ? QStringLiteral("ID") : QStringLiteral("RPG_ID");
            if (streamed) {
                // For the reports 3 and 8 the setting holds "3,8", which the server splits back
                // into integers.
                rows[t] = streamedRows(
                    a,
                    QStringLiteral("SELECT %1, %2 AS rz_owner FROM %3 WHERE %2 = ANY (ARRAY(SELECT "
                                   "unnest(string_to_array(current_setting('%4'), ','))::integer)) "
                                   "ORDER BY %2, %5")
                        .arg(selectColumns(table), owner, QLatin1String(table.name),
                             QLatin1String(kKeysSetting), QLatin1String(table.key)));
            } else {
                // The number of marks is part of the statement's text: 250 reports give slices of
                // 100, 100 and 50, so two texts per table.
                rows[t] = a.queryCached(
                    QStringLiteral("SELECT %1, %2 AS rz_owner FROM %3 WHERE %2 IN (%4) ORDER BY "
                                   "%2, %5")
                        .arg(selectColumns(table), owner, QLatin1String(table.name),
                             placeholders(keys.size()), QLatin1String(table.key)),
                    keys);
            }
            // The owner is selected after the table's own columns, so its index equals their
            // number.
            const int ownerColumn = int(table.columns.size());
            for (int r = 0; r < rows[t].size(); ++r)
                byReport[t][rows[t].value(r, ownerColumn).toLongLong()] << r;
        }
        // Follows the order of reportIds, not that of the query.
        for (int id : slice) {
            const QList<int> head = byReport[0].value(id);
            // An id without a head row is passed over, its detail rows included, and takes no
            // steps.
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
                        // The stored value of this column is replaced by the fixed import mark.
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
    // The closing line goes out before commit(), so a file under the final name has its end mark.
    out.line(QByteArrayView("P_RPG_END"));
    out.commit();
}

} // namespace reports
