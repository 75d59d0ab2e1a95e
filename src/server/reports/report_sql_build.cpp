/*
 * Turns the stored definition rows of a report into a ReportStatement, with column and table names
 * taken from the dictionary views and condition values typed by their columns. A Builder reads the
 * files first, then the relations between them, the columns and the conditions, since each later
 * step finds its files by alias among those already read. Columns that show a description add
 * lookup files behind the report's own files, so a place in the file list stays valid once given
 * out. Region and secret-row terms come last, one set for each of the report's own files.
 * buildLevelStatement then derives the drill-down statements from a finished statement without
 * reading the database again. A definition that does not fit together ends in a ReportSqlError
 * that names the row or name at fault.
 */
#include "db/connection.h"
#include "server/common/region_reach.h"
#include "server/common/school_year.h"
#include "server/common/secret_data.h"
#include "server/reports/proc_reports.h"
#include "server/reports/report_sql.h"
#include "server/reports/report_sql_dialect.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <optional>

namespace server
{

namespace
{

// Counted by QString::size, so in UTF-16 units. The check is made on the stored title, before
// uniqueCaption may add a suffix, so a caption can come out longer than this.
constexpr int kMaxTitleLength = 200;

// One row of the field dictionary. master is the id of another dictionary column, the key of the
// table that describes this code, and 0 when there is none; identifier marks the columns whose
// values describe a row of their table.
struct DictColumn {
    int id = 0;
    int tableId = 0;
    QString name;
    QString type;
    int master = 0;
    bool identifier = false;
};

// A row of P_Operand: the comparison sign, and the group that decides the connector of a term, 0
// for AND and any other number for OR.
struct OperandRow {
    QString op;
    int grp = 0;
};

// Strips the space and the control characters below it from both ends and nothing else.
// QString::trimmed would also take other Unicode spaces, such as the no-break space. A null value
// gives an empty text.
QString trimmedText(const QVariant& v)
{
    QString s = v.toString();
    int b = 0;
    int e = int(s.size());
    while (b < e && s[b].unicode() <= 32)
        ++b;
    while (e > b && s[e - 1].unicode() <= 32)
        --e;
    return s.mid(b, e - b);
}

// Takes off one pair of brackets only, and only when both are there: "[a]" gives "a", while "[a"
// stays as it is.
QString unbracketed(const QString& alias)
{
    const QString t = alias.trimmed();
    if (t.size() >= 2 && t.startsWith(u'[') && t.endsWith(u']')) return t.mid(1, t.size() - 2);
    return t;
}

// Aliases are stored with or without brackets, so both sides are compared bare and without regard
// to case. Each alias lookup of the builder goes through this rule.
bool sameAlias(const QString& a, const QString& b)
{
    return unbracketed(a).compare(unbracketed(b), Qt::CaseInsensitive) == 0;
}

QString asciiDigits(QString s)
{
    for (QChar& c : s) {
        const ushort u = c.unicode();
        if (u >= 0x06F0 && u <= 0x06F9) c = QChar(u'0' + (u - 0x06F0));
        if (u >= 0x0660 && u <= 0x0669) c = QChar(u'0' + (u - 0x0660));
        if (u == 0x066B) c = u'.';
    }
    return s;
}

// Dictionary types whose values must parse as numbers. Of these, only float may have a fraction;
// term() reads the others as whole numbers.
bool isNumberType(const QString& type)
{
    const QString t = type.trimmed().toLower();
    return t == QLatin1String("float") || t == QLatin1String("longint") ||
           t == QLatin1String("int") || t == QLatin1String("bit");
}

// Reads year, month and day in that order, separated by / or -. A time after the day is accepted
// but dropped. Text of another form, or a day that does not exist in its calendar, gives nullopt,
// which the caller reports.
std::optional<QDate> dateOfText(const QString& text)
{
    static const QRegularExpression form(QStringLiteral(
        "^(\\d{4})[/-](\\d{1,2})[/-](\\d{1,2})([ T]\\d{1,2}:\\d{2}(:\\d{2}(\\.\\d+)?)?)?$"));
    // The digits are converted before matching because \d matches only ASCII digits in this
    // pattern.
    const QRegularExpressionMatch m = form.match(asciiDigits(text).trimmed());
    if (!m.hasMatch()) return std::nullopt;
    // The year alone chooses the calendar: 1400/1/1 goes to jalaliDay, while 2021-3-21 is taken as
    // it stands.
    const int y = m.captured(1).toInt();
    const int mo = m.captured(2).toInt();
    const int d = m.captured(3).toInt();
    // A Jalali text where a Gregorian one was expected is read as Jalali.
    const QDate day = y < 1700 ? jalaliDay(y, mo, d) : QDate(y, mo, d);
    if (!day.isValid()) return std::nullopt;
    return day;
}

// Serves one report only: build() appends to m_s and m_register without clearing them, so a second
// report needs a new Builder, as the nested reports get.
class Builder
{
public:
    explicit Builder(db::Connection& a, int depth = 0) : m_a(a), m_depth(depth) {}
    ReportStatement build(int reportId, int regionId);

private:
    std::shared_ptr<const DictColumn> column(int id);
    QList<DictColumn> columnsOf(int tableId);
    std::optional<QString> tableName(int id);
    int fileByAlias(const QString& alias) const;
    ReportColumnRef refOf(int file, int fieldId, const QString& where);
    ConditionTerm term(const db::Row& row, const QString& where, QString* connector);
    ReportWhere standardWhere(const db::Rows& rows, int group);
    ReportWhere groupedWhere(const db::Rows& rows, int mode);
    std::shared_ptr<const ReportFormula> formula(const QString& text, const QString& where);
    void readFiles();
    void readRelations();
    void readColumns();
    QString uniqueCaption(const QString& title);

    void keepReportFilesToRegion(int regionId);

    db::Connection& m_a;
    int m_depth = 0; // reports read as files above this one
    // Captions are made unique against a select list written in this dialect, whatever the
    // connection's own dialect is, so they do not change with the backend.
    BracketReportDialect m_bracket;
    QHash<int, std::shared_ptr<const DictColumn>> m_columns; // null: not listed
    QHash<int, QList<DictColumn>> m_tableColumns;
    QHash<int, QString> m_tables; // null text: not listed
    // Keyed by the trimmed operator id. It must be filled before the first term is read, and group
    // columns read terms as early as readColumns.
    QHash<QString, OperandRow> m_operands;
    QList<int> m_register; // table ids of the alias register: the files, then the lookups
    // The result under construction and also the working state: the helpers look up files and the
    // advanced flag here while it is still growing.
    ReportStatement m_s;
    // Files before this place are the report's own and those from it on are lookups. It stays 0
    // until readFiles ends, so no alias can be found before then.
    int m_userFiles = 0;
    QString m_selectSoFar; // the bracketed select list so far, for the captions of coded columns
};

// An id that is not listed is remembered as a null pointer, so it is asked for only once. Callers
// must test the result before using it.
std::shared_ptr<const DictColumn> Builder::column(int id)
{
    if (!m_columns.contains(id)) {
        const db::Rows r = m_a.queryCached(
            QStringLiteral("SELECT id, table_id, field_name, datatype, masterfield, identifier "
                           "FROM v_al_fields WHERE id = ?"),
            {id});
        if (r.isEmpty())
            m_columns.insert(id, nullptr);
        else
            m_columns.insert(id, std::make_shared<const DictColumn>(
                                     DictColumn{id, int(r[0].integer(QStringLiteral("table_id"))),
                                                r[0].text(QStringLiteral("field_name")),
                                                r[0].text(QStringLiteral("datatype")),
                                                int(r[0].integer(QStringLiteral("masterfield"))),
                                                r[0].integer(QStringLiteral("identifier")) == 1}));
    }
    return m_columns.value(id);
}

// Kept in id order, which fixes the order in which the identifier columns of a master row are
// joined into its description.
QList<DictColumn> Builder::columnsOf(int tableId)
{
    if (!m_tableColumns.contains(tableId)) {
        const db::Rows r = m_a.queryCached(
            QStringLiteral("SELECT id, table_id, field_name, datatype, masterfield, identifier "
                           "FROM v_al_fields WHERE table_id = ? ORDER BY id"),
            {tableId});
        QList<DictColumn> list;
        for (int i = 0; i < r.size(); ++i)
            list.append({int(r[i].integer(QStringLiteral("id"))), tableId,
                         r[i].text(QStringLiteral("field_name")),
                         r[i].text(QStringLiteral("datatype")),
                         int(r[i].integer(QStringLiteral("masterfield"))),
                         r[i].integer(QStringLiteral("identifier")) == 1});
        m_tableColumns.insert(tableId, list);
    }
    return m_tableColumns.value(tableId);
}

// A null QString in the cache stands for a table that is not listed, and comes back as nullopt. An
// empty but non-null name still counts as listed, so the test must remain isNull and not isEmpty.
std::optional<QString> Builder::tableName(int id)
{
    if (!m_tables.contains(id)) {
        const QVariant name = m_a.scalarCached(
            QStringLiteral("SELECT table_name FROM VW_al_tables_Forms WHERE id = ?"), {id});
        m_tables.insert(id, name.isNull() ? QString() : name.toString());
    }
    const QString name = m_tables.value(id);
    if (name.isNull()) return std::nullopt;
    return name;
}

// Searches the report's own files only, so a definition row can never refer to a lookup by its
// generated alias. Returns -1 when nothing matches.
int Builder::fileByAlias(const QString& alias) const
{
    for (int i = 0; i < m_userFiles; ++i)
        if (sameAlias(m_s.files[i].storedAlias, alias)) return i;
    return -1;
}

// Checks that the field belongs to the table of the given file and returns its dictionary name.
// Only the table is compared, so two files of the same table can both use one field id; the file
// place tells them apart.
ReportColumnRef Builder::refOf(int file, int fieldId, const QString& where)
{
    const std::shared_ptr<const DictColumn> c = column(fieldId);
    if (!c || c->name.isEmpty())
        throw ReportSqlError(
            QStringLiteral("%1: فيلد شماره %2 در فهرست فيلدها نيست").arg(where).arg(fieldId));
    if (c->tableId != m_s.files[file].tableId)
        throw ReportSqlError(QStringLiteral("%1: فيلد %2 از پرونده %3 نيست")
                                 .arg(where, c->name, m_s.files[file].storedAlias));
    return {file, c->name};
}

// Parses a formula with a resolver that looks for the alias among the report's files and for the
// field in that file's table, ignoring case. The reference carries the dictionary's spelling of
// the name. On failure the resolver fills why and returns nullopt.
std::shared_ptr<const ReportFormula> Builder::formula(const QString& text, const QString& where)
{
    const auto resolve = [this](const QString& alias, const QString& field,
                                QString* why) -> std::optional<ReportColumnRef> {
        const int file = fileByAlias(alias);
        if (file < 0) {
            *why = QStringLiteral("پرونده %1 در گزارش نيست").arg(alias);
            return std::nullopt;
        }
        for (const DictColumn& c : columnsOf(m_s.files[file].tableId))
            if (c.name.compare(field, Qt::CaseInsensitive) == 0)
                return ReportColumnRef{file, c.name};
        *why = QStringLiteral("فيلد %1 در پرونده %2 نيست").arg(field, alias);
        return std::nullopt;
    };
    return std::make_shared<const ReportFormula>(ReportFormula::parse(text, resolve, where));
}

// Makes one typed term from a condition row. The kinds are tried in a fixed order: null test,
// list, comparison of two columns, comparison with a value. The first one that fits returns.
ConditionTerm Builder::term(const db::Row& row, const QString& where, QString* connector)
{
    ConditionTerm t;
    const QString alias = row.text(QStringLiteral("TableName"));
    const int file = fileByAlias(alias);
    if (file < 0)
        throw ReportSqlError(QStringLiteral("%1: پرونده %2 در گزارش نيست").arg(where, alias));
    const int fieldId = int(row.integer(QStringLiteral("Field_ID")));
    t.expr.column = refOf(file, fieldId, where);
    const QString operand = trimmedText(row[QStringLiteral("Operand")]);
    // An unknown operator is refused even for a null test or a list, which do not use its sign,
    // because the connector is taken from the operator's group. For the same reason the connector
    // is set before the first return.
    if (!m_operands.contains(operand))
        throw ReportSqlError(QStringLiteral("%1: عملگر %2 شناخته نيست").arg(where, operand));
    const OperandRow op = m_operands.value(operand);
    *connector = op.grp == 0 ? QStringLiteral("AND") : QStringLiteral("OR");

    const QString condition = row.text(QStringLiteral("Condition"));
    // Null tests and lists are marked in the value text itself, not in the operator. Case and
    // outer blanks do not matter, so " is null " is a null test.
    const QString marker = condition.trimmed().toUpper();
    if (marker == QLatin1String("IS NULL") || marker == QLatin1String("IS NOT NULL")) {
        t.kind = marker == QLatin1String("IS NULL") ? ConditionTerm::Kind::IsNull
                                                    : ConditionTerm::Kind::IsNotNull;
        return t;
    }
    if (marker == QLatin1String("IN") || marker == QLatin1String("NOT IN")) {
        t.kind =
            marker == QLatin1String("IN") ? ConditionTerm::Kind::In : ConditionTerm::Kind::NotIn;
        // For a list, Fld2_ID names the column that holds the values, and its table follows from
        // the dictionary. That table need not be one of the report's files.
        const int listId = int(row.integer(QStringLiteral("Fld2_ID")));
        const std::shared_ptr<const DictColumn> list = listId > 0 ? column(listId) : nullptr;
        const std::optional<QString> table = list ? tableName(list->tableId) : std::nullopt;
        if (!list || !table || list->name.isEmpty())
            throw ReportSqlError(QStringLiteral("%1: ستون ليست مقادير مشخص نيست").arg(where));
        t.listTable = *table;
        t.listField = list->name;
        return t;
    }
    QString sign = op.op;
    // The sign may be stored inside single quotes. They are removed before the comparison with the
    // fixed list, and only a sign from that list gets into the statement.
    sign = sign.remove(u'\'').trimmed().toUpper();
    static const QStringList signs = {
        QStringLiteral("="), QStringLiteral("<>"), QStringLiteral(">"),   QStringLiteral(">="),
        QStringLiteral("<"), QStringLiteral("<="), QStringLiteral("LIKE")};
    if (!signs.contains(sign))
        throw ReportSqlError(QStringLiteral("%1: عملگر %2 مقايسه نيست").arg(where, operand));
    t.op = sign;
    const QString second = trimmedText(row[QStringLiteral("Tbl2_Name")]);
    if (!second.isEmpty()) {
        t.kind = ConditionTerm::Kind::CompareColumns;
        int file2 = fileByAlias(second);
        const int table2 = int(row.integer(QStringLiteral("Tbl2_Id")));
        // When the second alias matches no file, the first file of the stored table id is taken.
        // With two files of that table this is the earlier one.
        for (int i = 0; file2 < 0 && i < m_userFiles; ++i)
            if (m_s.files[i].tableId == table2) file2 = i;
        if (file2 < 0)
            throw ReportSqlError(QStringLiteral("%1: پرونده %2 در گزارش نيست").arg(where, second));
        t.second = refOf(file2, int(row.integer(QStringLiteral("Fld2_ID"))), where);
        return t;
    }
    t.kind = ConditionTerm::Kind::Compare;
    t.stored = condition;
    // The dictionary type decides how the value is read; the type kept in the condition row serves
    // only when the dictionary has none.
    QString type = column(fieldId)->type;
    if (type.isEmpty()) type = row.text(QStringLiteral("DataType"));
    const QString text = asciiDigits(condition).trimmed();
    if (sign == QLatin1String("LIKE")) {
        // A pattern stays text for every column type, with its digits and blanks as stored.
        t.value = condition;
    } else if (isNumberType(type)) {
        // Text that is not wholly a number is refused. "12.5" is accepted for a float column but
        // refused for an int column, since toLongLong takes no fraction; an empty value fails for
        // both.
        bool ok = false;
        if (type.trimmed().toLower() == QLatin1String("float")) {
            const double v = text.toDouble(&ok);
            t.value = v;
        } else {
            const qlonglong v = text.toLongLong(&ok);
            t.value = v;
        }
        if (!ok)
            throw ReportSqlError(QStringLiteral("%1: مقدار «%2» عدد نيست").arg(where, condition));
    } else if (type.trimmed().toLower() == QLatin1String("datetime")) {
        const std::optional<QDate> day = dateOfText(text);
        if (!day)
            throw ReportSqlError(
                QStringLiteral("%1: تاريخ «%2» صحيح نمي باشد").arg(where, condition));
        // Only the day is compared: the value is midnight at its start, even when the stored text
        // carried a time.
        t.value = QDateTime(*day, QTime(0, 0));
    } else {
        t.value = condition;
    }
    return t;
}

// Reads conditions joined row by row and gives each its bracket block. It serves both the WHERE
// part, with group 0, and the group columns; the group number only changes the error texts.
ReportWhere Builder::standardWhere(const db::Rows& rows, int group)
{
    // The group number is filled in before the second %1 is added. In one text, arg() would put
    // the group number in both places and leave none for the row.
    const QString label =
        group ? QStringLiteral("گروه %1، شرط رديف ").arg(group) + QStringLiteral("%1")
              : QStringLiteral("شرط رديف %1");
    ReportWhere w;
    QList<int> opens;
    QList<bool> closes;
    for (int k = 0; k < rows.size(); ++k) {
        const QString where = label.arg(k + 1);
        QString connector;
        w.terms.append(term(rows[k], where, &connector));
        w.connector.append(connector);
        const QString open = trimmedText(rows[k][QStringLiteral("OpenParan")]);
        // "-" means no bracket. Any other text opens a block, whether or not it carries a
        // connector.
        const bool opened = !open.isEmpty() && open != QLatin1String("-");
        opens.append(opened ? 1 : 0);
        closes.append(trimmedText(rows[k][QStringLiteral("CloseParan")]) == QLatin1String(")"));
        // Only an opening mark that carries its connector adds an entry here; a plain bracket
        // opens a block without one.
        if (open == QStringLiteral("و("))
            w.blockConnector.append(QStringLiteral("AND"));
        else if (open == QStringLiteral("يا("))
            w.blockConnector.append(QStringLiteral("OR"));
    }
    const bool anyMark = opens.contains(1) || closes.contains(true);
    // Without any bracket mark all rows form block 1. An empty list has no blocks at all, so
    // blockCount is 0.
    if (!anyMark || rows.isEmpty()) {
        w.block = QList<int>(rows.size(), 1);
        w.blockCount = rows.isEmpty() ? 0 : 1;
        return w;
    }
    // The brackets must mark whole blocks one after another, none inside another.
    bool valid = opens.first() == 1 && closes.last();
    int sum = 0;
    for (int k = 0; valid && k < rows.size(); ++k) {
        // The row after a closing bracket must open the next block, so no condition can stand
        // between two blocks. The running sum, 1 inside a block and 0 outside, catches a block
        // opened inside another.
        if (k > 0 && closes[k - 1] && !opens[k]) valid = false;
        sum += opens[k];
        if (sum < -1 || sum > 1) valid = false;
        sum -= closes[k] ? 1 : 0;
        if (sum < -1 || sum > 1) valid = false;
    }
    if (!valid)
        throw ReportSqlError(group ? QStringLiteral("گروه %1: پرانتزهاي شرايط صحيح نيست").arg(group)
                                   : QStringLiteral("پرانتزهاي شرايط صحيح نيست"));
    // A row's block is the number of openings up to and including it. Three rows with openings 1,
    // 0, 1 and closings on the second and third get blocks 1, 1, 2, and blockCount is 2.
    int block = 0;
    for (int k = 0; k < rows.size(); ++k) {
        block += opens[k];
        w.block.append(block);
    }
    w.blockCount = block;
    return w;
}

// Each row may belong to several groups. The groups hold places in terms, so a condition is read
// once however many groups use it.
ReportWhere Builder::groupedWhere(const db::Rows& rows, int mode)
{
    ReportWhere w;
    w.grouped = true;
    w.mode = mode;
    w.groups = QList<QList<int>>(9);
    for (int k = 0; k < rows.size(); ++k) {
        QString connector;
        w.terms.append(term(rows[k], QStringLiteral("شرط رديف %1").arg(k + 1), &connector));
        w.connector.append(connector);
        for (int j = 1; j <= 9; ++j) {
            // The stored value, not the number of the box, names the group: a first row with 1 in
            // BoxId1 and 3 in BoxId3 puts place 0 into groups[0] and groups[2]. Values outside 1
            // to 9 mean no group.
            const int v = int(rows[k].integer(QStringLiteral("BoxId%1").arg(j)));
            if (v >= 1 && v <= 9) w.groups[v - 1].append(k);
        }
    }
    return w;
}

// Reads the files in sid order, and that order gives the places that column references use from
// then on. The inner join leaves out a table row that has no alias row.
void Builder::readFiles()
{
    const db::Rows rows = m_a.query(
        QStringLiteral("SELECT t.sid, t.Table_id, t.Join_Type, al.AliasName FROM P_RPG_Tables t "
                       "INNER JOIN P_RPG_AlTables al ON al.P_RPG_Tables_id = t.sid "
                       "WHERE t.RPG_ID = ? ORDER BY t.sid"),
        {m_s.reportId});
    for (int i = 0; i < rows.size(); ++i) {
        ReportFile f;
        f.tableId = int(rows[i].integer(QStringLiteral("Table_id")));
        f.storedAlias = rows[i].text(QStringLiteral("AliasName")).trimmed();
        const std::optional<QString> name = tableName(f.tableId);
        if (!name)
            throw ReportSqlError(QStringLiteral("جدول شماره %1 (پرونده %2) در فهرست جداول نيست")
                                     .arg(f.tableId)
                                     .arg(f.storedAlias));
        f.table = *name;
        if (f.storedAlias.isEmpty())
            throw ReportSqlError(QStringLiteral("پرونده %1 نام مستعار ندارد").arg(i + 1));
        // Aliases must be unique because every later row finds its file by alias alone. The list
        // itself is searched here, as fileByAlias sees no files until this method ends.
        for (const ReportFile& other : std::as_const(m_s.files))
            if (sameAlias(other.storedAlias, f.storedAlias))
                throw ReportSqlError(
                    QStringLiteral("نام مستعار %1 دو بار آمده است").arg(f.storedAlias));
        const QString join = trimmedText(rows[i][QStringLiteral("Join_Type")]);
        // The first file is the main one whatever its stored join type says. A later file marked
        // as main is refused, "AND" makes an inner join and any other text a left outer join.
        if (i == 0)
            f.join = ReportFile::Join::Main;
        else if (join == QStringLiteral("اصلي"))
            throw ReportSqlError(
                QStringLiteral("پرونده %1 نمي تواند پرونده اصلي باشد").arg(f.storedAlias));
        else
            f.join = join.compare(QLatin1String("AND"), Qt::CaseInsensitive) == 0
                         ? ReportFile::Join::Inner
                         : ReportFile::Join::LeftOuter;
        m_s.files.append(f);
        m_register.append(f.tableId);
    }
    m_userFiles = int(m_s.files.size());
    if (m_userFiles == 0) throw ReportSqlError(QStringLiteral("گزارش هيچ پرونده اي ندارد"));
}

// Gives each file after the first its join terms. A relation is found whichever way round its two
// aliases are stored, and each pair keeps the stored order of its sides.
void Builder::readRelations()
{
    const db::Rows rows = m_a.query(
        QStringLiteral("SELECT Field1_id, Field2_id, Table1Name, Table2Name FROM P_Rpg_Relation "
                       "WHERE RPG_ID = ? ORDER BY sid"),
        {m_s.reportId});
    for (int i = 1; i < m_userFiles; ++i) {
        const QString alias = m_s.files[i].storedAlias;
        for (int j = 0; j < i; ++j) {
            const QString earlier = m_s.files[j].storedAlias;
            for (int r = 0; r < rows.size(); ++r) {
                const QString t1 = rows[r].text(QStringLiteral("Table1Name"));
                const QString t2 = rows[r].text(QStringLiteral("Table2Name"));
                if (!((sameAlias(t1, alias) && sameAlias(t2, earlier)) ||
                      (sameAlias(t1, earlier) && sameAlias(t2, alias))))
                    continue;
                const QString where = QStringLiteral("ارتباط %1 و %2").arg(t1, t2);
                m_s.files[i].relations.append(
                    {refOf(fileByAlias(t1), int(rows[r].integer(QStringLiteral("Field1_id"))),
                           where),
                     refOf(fileByAlias(t2), int(rows[r].integer(QStringLiteral("Field2_id"))),
                           where)});
            }
            // Only the relations to the earliest file that has any are taken. If the third file is
            // related to both the first and the second, it is joined to the first alone.
            if (!m_s.files[i].relations.isEmpty()) break;
        }
    }
}

// Gives the title of a coded column a suffix when the select list so far already contains it. The
// search is for plain text: in an advanced report a title also counts as taken when it is part of
// a longer name, while in a standard report it must occur in brackets. A taken "Name" becomes
// Name_1, then Name_2 and so on.
QString Builder::uniqueCaption(const QString& title)
{
    const auto occurs = [this](const QString& t) { return m_selectSoFar.contains(t); };
    if (m_s.advanced ? !occurs(title) : !occurs(u'[' + title + u']')) return title;
    for (int k = 1;; ++k) {
        const QString candidate = title + u'_' + QString::number(k);
        if (!occurs(candidate)) return candidate;
    }
}

// Each row adds exactly one column, so row n is place n in columns and position n + 1 in GROUP BY
// and ORDER BY. Skipping a row would shift both.
void Builder::readColumns()
{
    const db::Rows rows = m_a.query(
        QStringLiteral("SELECT sid, Field_ID, Sort, SortType, Paging, Field_Tilte, "
                       "Field_DataType, TableName, fn, CalculateL, GroupNO, IsHide, TempTag, "
                       "f_width FROM P_RPG_Fields WHERE RPG_ID = ? ORDER BY Select_Serial, sid"),
        {m_s.reportId});
    struct Sorted {
        double key;
        QString text;
        ReportOrder order;
    };
    QList<Sorted> sorted;
    m_selectSoFar = m_bracket.selectStart(m_s.advanced);
    for (int n = 0; n < rows.size(); ++n) {
        const db::Row row = rows[n];
        const QString where = QStringLiteral("ستون رديف %1").arg(n + 1);
        ReportColumn c;
        c.sid = int(row.integer(QStringLiteral("sid")));
        c.fieldId = int(row.integer(QStringLiteral("Field_ID")));
        c.title = row.text(QStringLiteral("Field_Tilte"));
        if (trimmedText(c.title).isEmpty())
            throw ReportSqlError(
                QStringLiteral("%1: عنوان اطلاعات نمي تواند خالي باشد").arg(where));
        if (c.title.size() > kMaxTitleLength)
            throw ReportSqlError(QStringLiteral("%1: عنوان اطلاعات بيش از %2 حرف است")
                                     .arg(where)
                                     .arg(kMaxTitleLength));
        c.caption = c.title;
        c.dataType = trimmedText(row[QStringLiteral("Field_DataType")]);
        c.function = trimmedText(row[QStringLiteral("fn")]).toLower();
        c.tempTag = trimmedText(row[QStringLiteral("TempTag")]);
        c.hidden = row.integer(QStringLiteral("IsHide")) == 1;
        c.paging = row.integer(QStringLiteral("Paging")) == 1;
        c.width = int(row.integer(QStringLiteral("f_width")));
        const QString type = c.dataType.toLower();
        // Case matters here, unlike for dte: only a small d and a capital H mark a coded column.
        const bool coded = c.dataType == QLatin1String("d") || c.dataType == QLatin1String("H");
        const QString calc = trimmedText(row[QStringLiteral("CalculateL")]);
        const QString alias = row.text(QStringLiteral("TableName"));

        std::shared_ptr<const DictColumn> field;
        ReportColumnRef plainRef;
        // Resolves the row's own column on first use and does nothing afterwards. It is called
        // only where the column is needed, since formula rows need not name a valid file or field.
        const auto plainColumn = [&]() {
            if (plainRef.file >= 0) return;
            const int file = fileByAlias(alias);
            if (file < 0)
                throw ReportSqlError(
                    QStringLiteral("%1: پرونده %2 در گزارش نيست").arg(where, alias));
            plainRef = refOf(file, c.fieldId, where);
            field = column(c.fieldId);
        };
        ReportExpr e;
        // In a standard report, field id -1 marks a formula and -2 a formula counted under the
        // conditions of a group. An advanced report does not use these ids: a formula text is
        // enough there, except for a d column, which keeps its own column.
        if (!m_s.advanced && c.fieldId == -1) {
            if (calc.isEmpty())
                throw ReportSqlError(QStringLiteral("%1: فرمول ستون خالي است").arg(where));
            e.kind = ReportExpr::Kind::Formula;
            e.formula = formula(calc, where);
        } else if (!m_s.advanced && c.fieldId == -2) {
            const int group = int(row.integer(QStringLiteral("GroupNO")));
            const db::Rows conds = m_a.query(
                QStringLiteral("SELECT Field_ID, Operand, Condition, TableName, DataType, "
                               "Tbl2_Name, Tbl2_Id, Fld2_ID, OpenParan, CloseParan "
                               "FROM P_RPG_Condition_Group WHERE RPG_ID = ? AND GroupNO = ? "
                               "ORDER BY SID"),
                {m_s.reportId, group});
            if (conds.isEmpty())
                throw ReportSqlError(
                    QStringLiteral("%1: گروه شرط %2 شرطي ندارد").arg(where).arg(group));
            e.kind = ReportExpr::Kind::GroupCase;
            // Without a formula the case yields 1 for each row that meets the conditions, so that
            // a sum over it counts those rows.
            e.formula = formula(calc.isEmpty() ? QStringLiteral("1") : calc, where);
            e.condition = std::make_shared<const ReportWhere>(standardWhere(conds, group));
        } else if (m_s.advanced && !calc.isEmpty() && c.dataType != QLatin1String("d")) {
            e.kind = ReportExpr::Kind::Formula;
            e.formula = formula(calc, where);
        } else {
            plainColumn();
            e.column = plainRef;
        }
        if (type == QLatin1String("dte") && !coded) {
            ReportExpr date;
            date.kind = ReportExpr::Kind::PersianDate;
            date.inner = std::make_shared<const ReportExpr>(e);
            e = date;
        }

        if (coded) {
            plainColumn();
            const std::shared_ptr<const DictColumn> masterField =
                field->master ? column(field->master) : nullptr;
            QList<DictColumn> identifiers;
            std::optional<QString> masterTable;
            if (masterField) {
                masterTable = tableName(masterField->tableId);
                for (const DictColumn& d : columnsOf(masterField->tableId))
                    if (d.identifier) identifiers.append(d);
            }
            ReportExpr code;
            code.column = plainRef;
            if (!masterField || !masterTable || identifiers.isEmpty()) {
                // Without a master or a describing column the code column is shown.
                e = code;
            } else {
                const int tid = masterField->tableId;
                // The register holds the tables of the report's files and of earlier lookups. The
                // first use of table T gets [T], the next [T_1]; if the report itself reads T, its
                // first lookup is already [T_1].
                const int k = int(std::count(m_register.cbegin(), m_register.cend(), tid));
                ReportFile lookup;
                lookup.lookup = true;
                lookup.tableId = tid;
                lookup.table = *masterTable;
                lookup.storedAlias = k == 0
                                         ? u'[' + *masterTable + u']'
                                         : u'[' + *masterTable + u'_' + QString::number(k) + u']';
                // Taken before the append, so it is the place the lookup is about to get. The
                // relation and the description both refer to it.
                const int place = int(m_s.files.size());
                // The code column must stay the first side of the pair and the master's key the
                // second: codeOfColumn finds the code of a described column through this relation.
                lookup.relations.append({plainRef, ReportColumnRef{place, masterField->name}});
                m_s.files.append(lookup);
                m_register.append(tid);
                ReportExpr described;
                for (const DictColumn& d : identifiers)
                    described.description.append({place, d.name});
                if (c.dataType == QLatin1String("H")) {
                    described.kind = ReportExpr::Kind::CodeAndDescription;
                    // The expression built so far is put before the description, not the bare
                    // code, so an advanced H column with a formula shows the formula's value
                    // there.
                    described.inner = std::make_shared<const ReportExpr>(e);
                } else {
                    described.kind = ReportExpr::Kind::Description;
                }
                e = described;
                c.caption = uniqueCaption(c.title);
            }
        }
        c.expr = e;
        // field is set only when the row's own column was resolved. A shown date or description is
        // text whatever the column's own type, so the string type is set last.
        if (field)
            c.dictionaryType = field->type;
        else if (c.fieldId == -1)
            c.dictionaryType = QStringLiteral("float");
        else if (c.fieldId == -2)
            c.dictionaryType = QStringLiteral("int");
        if (type == QLatin1String("dte") || coded) c.dictionaryType = QStringLiteral("string");
        m_s.columns.append(c);
        m_s.groupBy.append(n + 1);
        if (m_selectSoFar != m_bracket.selectStart(m_s.advanced))
            m_selectSoFar += QStringLiteral(" , ");
        // Must follow the choice of this column's caption, or the title would collide with itself.
        // It must also follow the append of the lookup, whose alias the expression text needs.
        m_selectSoFar += reportExprText(e, m_s, m_bracket, ReportValues::Inline).text +
                         QStringLiteral(" as ") + m_bracket.columnAlias(n + 1, c.caption);

        const QString sort = trimmedText(row[QStringLiteral("Sort")]);
        if (!sort.isEmpty()) {
            bool numeric = false;
            const double key = asciiDigits(sort).toDouble(&numeric);
            // A sort text that is not a number gets a key behind any usual position, so such
            // columns come last, ordered by text. Equal entries keep their column order. Only
            // SortType 2 sorts downwards.
            sorted.append(
                {numeric ? key : 1e300,
                 sort,
                 {n + 1, trimmedText(row[QStringLiteral("SortType")]) == QLatin1String("2")}});
        }
        // Levels are numbered in column order: the first paging column is level 1 with the
        // placeholder @LEVEL1@.
        if (c.paging) {
            const int number = int(m_s.levels.size()) + 1;
            m_s.levels.append({number, n, QStringLiteral("@LEVEL%1@").arg(number)});
        }
    }
    // Sort positions are numbers: 10 comes after 2.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Sorted& x, const Sorted& y) {
        if (x.key != y.key) return x.key < y.key;
        return x.text < y.text;
    });
    for (const Sorted& s : sorted)
        m_s.orderBy.append(s.order);
    if (m_s.columns.isEmpty()) throw ReportSqlError(QStringLiteral("گزارش هيچ ستوني ندارد"));
}

// Builds the statement of each file that is itself a report, with the same region, so the
// restriction reaches down through all the reports read. It is called only when a region is given;
// otherwise source stays null.
void Builder::keepReportFilesToRegion(int regionId)
{
    constexpr int kMostNested = 8;
    for (int i = 0; i < m_userFiles; ++i) {
        ReportFile& f = m_s.files[i];
        if (f.tableId < kReportFileTableBase) continue;
        const QVariant report = m_a.scalar(
            QStringLiteral("SELECT id FROM al_RPT_tables WHERE table_id = ?"), {f.tableId});
        if (report.isNull())
            throw ReportSqlError(QStringLiteral("فايل گزارش %1 پيدا نشد").arg(f.storedAlias));
        // The limit also ends reports that read each other in a circle, which would otherwise
        // recurse without end.
        if (m_depth >= kMostNested)
            throw ReportSqlError(
                QStringLiteral("گزارش ها بيش از %1 لايه يكديگر را مي خوانند").arg(kMostNested));
        f.source = std::make_shared<const ReportStatement>(
            Builder(m_a, m_depth + 1).build(report.toInt(), regionId));
    }
}

// Runs the steps in the order they depend on: operators before any terms, files before everything
// that names an alias, and the report's own conditions before the added ones.
ReportStatement Builder::build(int reportId, int regionId)
{
    m_s.reportId = reportId;
    const db::Rows header = m_a.query(
        QStringLiteral("SELECT IsAdvanced, SetDistinct, Cond FROM P_RPG WHERE ID = ?"), {reportId});
    if (header.isEmpty())
        throw ReportSqlError(QStringLiteral("گزارش شماره %1 پيدا نشد").arg(reportId));
    const QVariant advanced = header[0][QStringLiteral("IsAdvanced")];
    // Only a stored 0 makes the report advanced; a null counts as standard.
    m_s.advanced = !advanced.isNull() && advanced.toInt() == 0;
    m_s.distinct = header[0].integer(QStringLiteral("SetDistinct")) == 1;
    // Positions for GROUP BY are always collected, but they enter the report's own query only when
    // it is distinct. Level statements turn this on for themselves.
    m_s.groupByApplied = m_s.distinct;
    const db::Rows operands = m_a.queryCached(QStringLiteral("SELECT id, Grp, OP FROM P_Operand"));
    for (int i = 0; i < operands.size(); ++i)
        m_operands.insert(trimmedText(operands[i][QStringLiteral("id")]),
                          {operands[i].text(QStringLiteral("OP")),
                           int(operands[i].integer(QStringLiteral("Grp")))});

    readFiles();
    readRelations();
    readColumns();

    const db::Rows conds = m_a.query(
        QStringLiteral("SELECT Field_ID, Operand, Condition, TableName, DataType, Tbl2_Name, "
                       "Tbl2_Id, Fld2_ID, OpenParan, CloseParan, BoxId1, BoxId2, BoxId3, BoxId4, "
                       "BoxId5, BoxId6, BoxId7, BoxId8, BoxId9 FROM P_RPG_Condition "
                       "WHERE RPG_ID = ? ORDER BY sid"),
        {reportId});
    // For the grouped form any Cond other than 0 becomes mode 1. The standard form ignores Cond
    // and reads the brackets instead.
    m_s.where =
        m_s.advanced
            ? groupedWhere(conds, int(header[0].integer(QStringLiteral("Cond"))) != 0 ? 1 : 0)
            : standardWhere(conds, 0);

    if (regionId != 0) keepReportFilesToRegion(regionId);
    if (regionId != 0)
        for (int i = 0; i < m_userFiles; ++i) {
            const std::optional<RegionReach> reach = regionReachOf(m_a, m_s.files[i].tableId);
            // A table without a region field gets no term, so its rows are not limited by region
            // through this file.
            if (!reach) continue;
            ConditionTerm t;
            t.expr.column = {i, reach->column};
            t.op = QStringLiteral("=");
            t.value = qlonglong(regionId);
            t.stored = QString::number(regionId);
            // Without a through table the region column is in the file itself and the term stays a
            // plain comparison. With one, the file's column refers to a row of that table, and the
            // region is tested there.
            if (!reach->throughTable.isEmpty()) {
                t.kind = ConditionTerm::Kind::InRegion;
                t.listTable = reach->throughTable;
                t.listField = reach->throughKey;
                t.regionField = reach->throughRegion;
            }
            m_s.regionTerms.append(t);
        }
    // A report's rows are kept in report files every reader of the report reads: the secret
    // rows stay out of every report.
    for (int i = 0; i < m_userFiles; ++i) {
        // The name is read from al_tables and not taken from the file, whose name comes from the
        // VW_al_tables_Forms view.
        const QVariant table =
            m_a.scalar(QStringLiteral("SELECT table_name FROM al_tables WHERE id = ?"),
                       {m_s.files[i].tableId});
        const SecretRows secret = secretRowsOf(table.toString());
        // Each value gets its own <> term. As these terms are joined by AND, a row must differ
        // from all the values to remain. They are added with or without a region, and also in
        // nested reports.
        for (const QString& value : secret.values) {
            ConditionTerm t;
            t.expr.column = {i, secret.column};
            t.op = QStringLiteral("<>");
            t.value = value;
            t.stored = value;
            m_s.regionTerms.append(t);
        }
    }
    return m_s;
}

} // namespace

ReportStatement buildReportStatement(db::Connection& a, int reportId, int regionId)
{
    return Builder(a).build(reportId, regionId);
}

// The column has no function, so it is never aggregated. It keeps the caption and title of the
// shown column and is told apart by its hidden flag.
ReportColumn hiddenCodeColumn(const ReportColumn& shown, const ReportExpr& code)
{
    ReportColumn key;
    key.expr = code;
    key.caption = shown.caption;
    key.title = shown.title;
    key.hidden = true;
    key.dictionaryType = QStringLiteral("string");
    return key;
}

// For code and description the code is the inner expression. For a description alone it is found
// through the lookup: the first description column gives the file, and the first side of that
// file's relation is the code column.
std::optional<ReportExpr> codeOfColumn(const ReportStatement& report, const ReportExpr& e)
{
    if (e.kind == ReportExpr::Kind::CodeAndDescription && e.inner) return *e.inner;
    if (e.kind != ReportExpr::Kind::Description || e.description.isEmpty()) return std::nullopt;
    const int place = e.description.first().file;
    if (place < 0 || place >= report.files.size() || !report.files[place].lookup ||
        report.files[place].relations.isEmpty())
        return std::nullopt;
    ReportExpr code;
    code.column = report.files[place].relations.first().first;
    return code;
}

// Works on a copy of the full statement. The files remain complete, because expressions refer to
// them by place, while the columns are replaced for a grouped level. The levels in the copy still
// hold places in the full report's columns, so they must not be applied to the new list.
ReportStatement buildLevelStatement(const ReportStatement& report, int level,
                                    const QVariantList& chosen)
{
    const int levels = int(report.levels.size());
    if (level < 1 || level > levels + 1)
        throw ReportSqlError(QStringLiteral("سطح %1 در گزارش نيست").arg(level));
    ReportStatement s = report;
    s.level = level;
    s.levelTerms.clear();
    // Adds one term for each level above. In a report of two levels, level 1 has none, level 2
    // tests the first level's value and level 3, the detail rows, tests both.
    for (int k = 1; k < level && k <= levels; ++k) {
        ConditionTerm t;
        t.kind = ConditionTerm::Kind::Equals;
        t.expr = report.columns[report.levels[k - 1].column].expr;
        // Rows are found again by code, since two codes may share one description.
        if (const auto code = codeOfColumn(report, t.expr)) t.expr = *code;
        // A null that was chosen is a value and leaves the placeholder empty; only a level without
        // an entry in chosen gets its placeholder.
        if (k - 1 < chosen.size())
            t.value = chosen[k - 1];
        else
            t.placeholder = report.levels[k - 1].placeholder;
        s.levelTerms.append(t);
    }
    // The detail level keeps all columns, grouping and sorting of the report and only adds the
    // level terms.
    if (level > levels) return s;

    const ReportColumn& shown = report.columns[report.levels[level - 1].column];
    s.columns = {shown};
    // The commas on both sides keep level 1 from matching level 12. A tag of ",1,2," shows the
    // column at levels 1 and 2, and an empty tag shows it at every level.
    const QString tag = u',' + QString::number(level) + u',';
    for (const ReportColumn& c : report.columns) {
        if (c.function.isEmpty()) continue;
        if (!c.tempTag.isEmpty() && !c.tempTag.contains(tag)) continue;
        static const QStringList functions = {QStringLiteral("sum"), QStringLiteral("count"),
                                              QStringLiteral("max"), QStringLiteral("min"),
                                              QStringLiteral("avg")};
        // Checked only for columns used at this level, so an unknown function does not stop the
        // full report or the detail level.
        if (!functions.contains(c.function))
            throw ReportSqlError(
                QStringLiteral("تابع %1 ستون %2 شناخته نيست").arg(c.function, c.title));
        ReportColumn a = c;
        a.expr = ReportExpr{};
        a.expr.kind = ReportExpr::Kind::Aggregate;
        a.expr.function = c.function;
        a.expr.inner = std::make_shared<const ReportExpr>(c.expr);
        a.dictionaryType = QStringLiteral("float");
        s.columns.append(a);
    }
    s.groupBy = {1};
    if (const auto code = codeOfColumn(report, shown.expr)) {
        s.columns.append(hiddenCodeColumn(shown, *code));
        // The code goes behind the aggregates, so the positions of the visible columns do not
        // move. With one shown column and two aggregates it is place 3, and groupBy becomes 1 and
        // 4.
        s.levelKey = int(s.columns.size()) - 1;
        s.groupBy.append(s.levelKey + 1);
    }
    s.groupByApplied = true;
    s.orderBy = {{1, false}};
    return s;
}

} // namespace server
