#include "reports/report_transfer.h"

#include "db/connection.h"
#include "db/db_error.h"
#include "db/transaction.h"
#include "platform/codepage.h"

#include <QFile>
#include <QHash>
#include <QSaveFile>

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
        {"P_RPG",
         "ID",
         {{"RepNO", I},      {"Id", I},           {"RepName", T},       {"RepQuery", T},
          {"RepFromClouse", T}, {"WhereCluse", T}, {"OrderByClouse", T}, {"SelectClouse", T},
          {"joins", T},      {"NoBreakRepQuery", T}, {"systemid", I},    {"Comment", T},
          {"IsReportFile", F}, {"StoreMode", I},  {"MaxCount", I},      {"LastLevelSelect", T},
          {"LastLevelParam", T}, {"ViewRpgName", T}, {"TagInt", I},      {"TagChar", T},
          {"GrpBy", T},      {"Levels", I},       {"SumCounter", T},    {"FuncCount", I},
          {"Cond1", I},      {"Cond2", I},        {"Cond3", I},         {"Cond4", I},
          {"Cond5", I},      {"Cond6", I},        {"Cond7", I},         {"Cond8", I},
          {"Cond9", I},      {"Cond", I},         {"IsAdvanced", I},    {"SetDistinct", F}}},
        {"P_RPG_AlTables",
         "sid",
         {{"RPG_ID", I}, {"w", I}, {"Tableid", I}, {"AliasName", T}, {"ListNo", I},
          {"P_RPG_Tables_id", I}}},
        {"P_RPG_Condition",
         "sid",
         {{"RPG_ID", I},    {"Field_ID", I},  {"Operand", T},   {"Condition", T}, {"DataType", T},
          {"TableName", T}, {"Tbl2_Name", T}, {"Tbl2_Id", I},   {"Fld2_Name", T}, {"Fld2_ID", I},
          {"BoxId", I},     {"BoxId1", I},    {"BoxId2", I},    {"BoxId3", I},    {"BoxId4", I},
          {"BoxId5", I},    {"BoxId6", I},    {"BoxId7", I},    {"BoxId8", I},    {"BoxId9", I},
          {"OpenParan", T}, {"CloseParan", T}, {"Field_Name", T}}},
        {"P_RPG_Condition_Group",
         "SID",
         {{"RPG_ID", I}, {"Field_ID", I}, {"Operand", T}, {"Condition", T}, {"DataType", T},
          {"TableName", T}, {"Tbl2_Name", T}, {"Tbl2_Id", I}, {"Fld2_Name", T}, {"Fld2_ID", I},
          {"OpenParan", T}, {"CloseParan", T}, {"Field_Name", T}, {"GroupNO", I}}},
        {"P_RPG_Fields",
         "sid",
         {{"RPG_ID", I},        {"Field_ID", I},     {"Sort", T},         {"SortType", T},
          {"Paging", I},        {"Field_Tilte", T},  {"Field_DataType", T}, {"TableName", T},
          {"Select_Serial", I}, {"TableName_2", T},  {"fn", T},           {"F_name_2", T},
          {"f_width", I},       {"GroupNO", I},      {"CalculateF", T},   {"CalculateL", T},
          {"IsHide", F},        {"S_Grp", T},        {"F_Func", T},       {"S_Param", T},
          {"S_Select", T},      {"FieldLatin", T},   {"TagVarchar", T},   {"FinalSelect", T},
          {"LevelNO", I},       {"L_Param", T},      {"TitleFormula", T}, {"Counter", I},
          {"ShowLevel", T}}},
        {"P_Rpg_Relation",
         "sid",
         {{"RPG_ID", I}, {"Field1_id", I}, {"Field2_id", I}, {"Table1Name", T},
          {"Table2Name", T}}},
        {"P_RPG_Tables", "sid", {{"RPG_ID", I}, {"Table_id", I}, {"Join_Type", T}}},
    };
    return list;
}

const QString kHeader = QStringLiteral("P_RPG");
const QString kEnd = QStringLiteral("P_RPG_END");
const QString kImported = QStringLiteral("Imported");
constexpr qsizetype kMaxLine = 16 * 1024 * 1024;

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

// ---- writing ----

class FileWriter
{
public:
    explicit FileWriter(const QString& fileName) : m_file(fileName)
    {
        if (!m_file.open(QIODevice::WriteOnly))
            throw TransferError(QStringLiteral("فايل %1 ساخته نشد: %2")
                                    .arg(fileName, m_file.errorString()));
    }
    void line(const QByteArray& bytes)
    {
        m_buffer += bytes;
        m_buffer += "\r\n";
        if (m_buffer.size() > (1 << 16)) flush();
    }
    void line(const QString& text) { line(platform::toWindows1256(text)); }
    void flush()
    {
        if (m_buffer.isEmpty()) return;
        if (m_file.write(m_buffer) != m_buffer.size())
            throw TransferError(
                QStringLiteral("نوشتن فايل انجام نشد: %1").arg(m_file.errorString()));
        m_buffer.clear();
    }
    void commit()
    {
        flush();
        if (!m_file.commit())
            throw TransferError(
                QStringLiteral("فايل ساخته نشد: %1").arg(m_file.errorString()));
    }

private:
    QSaveFile m_file;
    QByteArray m_buffer;
};

// Names a value in a refusal; the text is made only when one is needed.
struct Where {
    const char* table;
    const char* column;
    const QString& number;
    QString text() const
    {
        const QString name = QLatin1String(table) == QLatin1String("P_RPG")
                                 ? QString::fromLatin1(column)
                                 : QString::fromLatin1(table) + QLatin1Char('.') +
                                       QString::fromLatin1(column);
        return QStringLiteral("ستون %1 گزارش %2").arg(name, number);
    }
};

QByteArray encodeValue(const QString& text, const Where& where)
{
    bool exact = false;
    const QByteArray bytes = platform::toWindows1256BestFit(text, &exact);
    if (!exact && bytes.count('?') > text.count(QLatin1Char('?')))
        throw TransferError(QStringLiteral("%1 نويسه اي دارد که در فايل انتقال نوشته نمي شود")
                                .arg(where.text()));
    return bytes;
}

void writeValue(FileWriter& out, const Column& column, const QVariant& value, const Where& where)
{
    if (value.isNull()) {
        out.line(QByteArray());
        return;
    }
    if (column.kind == Kind::Flag) {
        out.line(QByteArray(value.toLongLong() != 0 ? "1" : "0"));
        return;
    }
    if (column.kind == Kind::Integer) {
        out.line(QByteArray::number(value.toLongLong()));
        return;
    }
    QString text = value.toString();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        // A later line that the reader would take for the file's own structure cannot travel.
        if (i > 0 && classify(lines[i]) != LineKind::Plain)
            throw TransferError(QStringLiteral("%1 سطري دارد که با ساختار فايل انتقال يکي است")
                                    .arg(where.text()));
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

class LineReader
{
public:
    explicit LineReader(const QString& fileName) : m_file(fileName)
    {
        if (!m_file.open(QIODevice::ReadOnly))
            throw TransferError(QStringLiteral("فايل %1 باز نشد: %2")
                                    .arg(fileName, m_file.errorString()));
    }
    // False at the end of the file.
    bool next(QString& line)
    {
        if (m_pushed) {
            m_pushed = false;
            line = m_last;
            return true;
        }
        if (m_file.atEnd()) return false;
        // In slices, so that a line costs its own length and a huge one is refused early.
        QByteArray bytes;
        ++m_number;
        char slice[65536];
        while (true) {
            const qint64 n = m_file.readLine(slice, sizeof slice);
            if (n <= 0) break;
            bytes.append(slice, n);
            if (bytes.endsWith('\n')) break;
            if (bytes.size() > kMaxLine)
                throw TransferError(
                    QStringLiteral("خط %1 فايل بيش از اندازه بلند است").arg(m_number));
        }
        if (bytes.endsWith('\n')) bytes.chop(1);
        if (bytes.endsWith('\r')) bytes.chop(1);
        m_last = platform::fromWindows1256(bytes);
        line = m_last;
        return true;
    }
    void pushBack() { m_pushed = true; }
    qint64 number() const { return m_number; }

private:
    QFile m_file;
    QString m_last;
    bool m_pushed = false;
    qint64 m_number = 0;
};

// The label and value pairs of one section, up to the next structural line (pushed back).
struct Section {
    int table = 0;
    QHash<int, QString> values; // by column index
    int skipped = 0;
    qint64 firstLine = 0;
};

// Reads pairs until a line that begins something else; returns that line's kind (End for
// the end of the file with eof set).
LineKind readPairs(LineReader& in, Section& section, bool* eof)
{
    const Table& table = tables()[size_t(section.table)];
    QString line;
    *eof = false;
    while (true) {
        if (!in.next(line)) {
            *eof = true;
            return LineKind::End;
        }
        int owner = -1;
        const LineKind kind = classify(line, &owner);
        if (kind == LineKind::Header || kind == LineKind::End || kind == LineKind::Section) {
            in.pushBack();
            return kind;
        }
        if (kind != LineKind::Label)
            throw TransferError(
                QStringLiteral("خط %1 فايل انتقال گزارش خوانا نيست").arg(in.number()));
        const qint64 labelLine = in.number();
        QString value;
        if (!in.next(value))
            throw TransferError(
                QStringLiteral("فايل پس از خط %1 تمام شده است و ناقص است").arg(labelLine));
        // Lines that are neither a label nor the start of something else continue the value.
        QString more;
        while (in.next(more)) {
            if (classify(more) != LineKind::Plain) {
                in.pushBack();
                break;
            }
            if (value.size() + more.size() > kMaxLine)
                throw TransferError(
                    QStringLiteral("مقدار خط %1 فايل بيش از اندازه بلند است").arg(labelLine));
            value += QStringLiteral("\r\n") + more;
        }
        const int column = owner == section.table
                               ? columnIndex(table, line.mid(line.indexOf(QLatin1Char('.')) + 1))
                               : -1;
        if (column < 0) {
            ++section.skipped;
            continue;
        }
        section.values.insert(column, value);
    }
}

// The value bound for a column of the file; throws when a number column holds no number.
QVariant boundValue(const Column& column, const QString& text, const QString& report)
{
    if (column.kind == Kind::Text) return text;
    const QString t = text.trimmed();
    if (t.isEmpty()) return QVariant();
    if (column.kind == Kind::Flag) {
        if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return 1;
        if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return 0;
    }
    bool ok = false;
    const qint64 n = t.toLongLong(&ok);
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
    QString line;
    while (in.next(line))
        if (line.compare(QLatin1String("P_RPG.RepNO"), Qt::CaseInsensitive) == 0) ++count;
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
            throw TransferError(QStringLiteral("محدوده شماره هاي گزارش بايد عدد باشد: %1")
                                    .arg(okFrom ? to : from));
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
    if (progress.start) progress.start(int(qMin<qint64>(7LL * reportIds.size() + details, INT_MAX)));
    FileWriter out(fileName);
    // The labels of every table, once.
    std::vector<QList<QByteArray>> labels(tables().size());
    for (size_t t = 0; t < tables().size(); ++t)
        for (const Column& c : tables()[t].columns)
            labels[t] << QByteArray(tables()[t].name) + '.' + c.name;
    // Reports a slice at a time: one query per table and slice, rows grouped by report.
    for (qsizetype begin = 0; begin < reportIds.size(); begin += 50) {
        const QList<int> slice = reportIds.mid(begin, 50);
        QVariantList keys;
        for (int id : slice)
            keys << id;
        std::vector<db::Rows> rows(tables().size());
        std::vector<QHash<qint64, QList<int>>> byReport(tables().size());
        for (size_t t = 0; t < tables().size(); ++t) {
            const Table& table = tables()[t];
            const QString owner = t == 0 ? QStringLiteral("ID") : QStringLiteral("RPG_ID");
            rows[t] = a.queryCached(QStringLiteral("SELECT %1, %2 AS rz_owner FROM %3 WHERE %2 IN "
                                                   "(%4) ORDER BY %2, %5")
                                        .arg(selectColumns(table), owner,
                                             QLatin1String(table.name), placeholders(keys.size()),
                                             QLatin1String(table.key)),
                                    keys);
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
                    out.line(QByteArray(table.name));
                    for (int c = 0; c < int(table.columns.size()); ++c) {
                        const Column& column = table.columns[size_t(c)];
                        out.line(labels[t][c]);
                        const bool imported =
                            t == 0 && qstrcmp(column.name, "LastLevelSelect") == 0;
                        writeValue(out, column,
                                   imported ? QVariant(kImported) : rows[t].value(r, c),
                                   Where{table.name, column.name, number});
                    }
                    step();
                }
                if (t > 0) step();
            }
        }
    }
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
    QString line;
    // The file starts with its first report, or ends at once.
    if (!in.next(line))
        throw TransferError(QStringLiteral("فايل خالي است و گزارشي در آن نيست"));
    LineKind kind = classify(line);
    if (kind != LineKind::Header && kind != LineKind::End)
        throw TransferError(QStringLiteral("اين فايل، فايل انتقال گزارش نيست"));
    const qint64 region = scope.regionIdText.trimmed().toLongLong();
    const Table& header = tables()[0];
    while (kind == LineKind::Header) {
        if (progress.step) progress.step();
        Section head;
        head.table = 0;
        head.firstLine = in.number();
        bool eof = false;
        kind = readPairs(in, head, &eof);
        result.skippedLabels += head.skipped;
        const QString title = head.values.value(columnIndex(header, QStringLiteral("RepName")));
        const QString named = QStringLiteral("«%1» (خط %2)").arg(title.left(80)).arg(head.firstLine);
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
            if (!head.values.contains(c)) continue;
            const QVariant v = boundValue(column, head.values.value(c), named);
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
        } else if (!a.queryCached(QStringLiteral("SELECT 1 FROM P_RPG WHERE RepNO = ? AND systemid = ? "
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
            id = a.queryCached(QStringLiteral("INSERT INTO P_RPG (%1) VALUES (%2) RETURNING ID")
                             .arg(columns.join(QStringLiteral(", ")), placeholders(columns.size())),
                         values)
                     .value(0, 0)
                     .toInt();
            while (kind == LineKind::Section) {
                QString tableLine;
                in.next(tableLine);
                Section row;
                classify(tableLine, &row.table);
                row.firstLine = in.number();
                kind = readPairs(in, row, &eof);
                result.skippedLabels += row.skipped;
                if (eof)
                    throw TransferError(
                        QStringLiteral("فايل ناقص است؛ گزارش %1 خوانده نشد").arg(report));
                const Table& table = tables()[size_t(row.table)];
                QStringList rowColumns;
                QVariantList rowValues;
                for (int c = 0; c < int(table.columns.size()); ++c) {
                    const Column& column = table.columns[size_t(c)];
                    const QString name = QString::fromLatin1(column.name);
                    if (name == QLatin1String("RPG_ID")) {
                        rowColumns << name;
                        rowValues << id;
                        continue;
                    }
                    // Keys of the other database: the relinking fills it.
                    if (name == QLatin1String("P_RPG_Tables_id")) continue;
                    if (!row.values.contains(c)) continue;
                    const QVariant v = boundValue(column, row.values.value(c), report);
                    if (v.isNull()) continue;
                    rowColumns << name;
                    rowValues << v;
                }
                a.execCached(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                           .arg(QLatin1String(table.name), rowColumns.join(QStringLiteral(", ")),
                                placeholders(rowColumns.size())),
                       rowValues);
            }
            // The table ids once every row is in, then the occurrences to their tables.
            a.call(QStringLiteral("USP_RPT_FixTablesID"), {{QStringLiteral("@RPG_ID"), id}});
            relink(a, id, scope.systemId);
        } catch (const db::DbError& e) {
            throw TransferError(
                QStringLiteral("گزارش %1 خوانده نشد: %2").arg(report, e.text()));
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
