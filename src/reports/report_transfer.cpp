/*
 * Holds the table and column lists that fix the layout of the transfer file, and the line
 * classifier built on them. tables() is the one source; names() derives from it the sized names
 * that tableIndex() and columnIndex() search, so all of them share the same index numbers.
 * classify() tells the reader what a line of bytes is and hands back those indexes, by which the
 * reader places values and builds its inserts. transferTables() and transferColumns() give the
 * same lists as text.
 */
#include "reports/report_transfer.h"

#include "reports/report_transfer_format.h"

namespace reports::transfer
{

namespace
{
constexpr Kind I = Kind::Integer, F = Kind::Flag, T = Kind::Text;

// The names of the tables and of their columns, measured once.
struct Names {
    // Runs parallel to tables(); columns[i] likewise follows the columns of table i.
    std::vector<QLatin1String> tables;
    std::vector<std::vector<QLatin1String>> columns;
};

const Names& names()
{
    // The names are views of the string literals in tables(), so they stay valid for the whole
    // run.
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
} // namespace

// Positions carry meaning here. Table 0 must stay the header, because classify() takes only
// indexes above 0 as sections. A column's position is its bit in the reader's 64-bit column set
// and its slot in arrays of kMaxColumns (40) entries; the longest list, P_RPG, has 36. Each table
// after the header has RPG_ID, which the reader fills with the new report's id.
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

bool sameNoCase(QByteArrayView bytes, QLatin1String name)
{
    if (bytes.size() != name.size()) return false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // uchar keeps bytes above 127 positive. Only A to Z are folded: 'R' (82) becomes 114 and
        // matches 'r', while a byte above 127 is compared as it is.
        uchar x = uchar(bytes[i]), y = uchar(name[i].toLatin1());
        if (x >= 'A' && x <= 'Z') x = uchar(x + 32);
        if (y >= 'A' && y <= 'Z') y = uchar(y + 32);
        if (x != y) return false;
    }
    return true;
}

int tableIndex(QByteArrayView name)
{
    return indexOfName(names().tables, name);
}

// table must be a valid index: a -1 from tableIndex() has to be caught before this call, since it
// would point far outside the list.
int columnIndex(int table, QByteArrayView name)
{
    return indexOfName(names().columns[size_t(table)], name);
}

// A label needs a known table before its first dot: "P_RPG.RepName" gives table 0 and column 2,
// "P_RPG.Nope" gives table 0 and column -1, and "P_Other.x" is plain. table and column are written
// only for the kinds that have them, so callers set a default first.
LineKind classify(QByteArrayView line, int* table, int* column)
{
    // Every structural line begins with "P_": most value lines end here.
    if (line.size() < 5 || (line[0] != 'P' && line[0] != 'p') || line[1] != '_')
        return LineKind::Plain;
    if (sameNoCase(line, QLatin1String("P_RPG"))) return LineKind::Header;
    if (sameNoCase(line, QLatin1String("P_RPG_END"))) return LineKind::End;
    // P_RPG itself, index 0, was answered above as the header, so only the tables after it open a
    // section.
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

QString placeholders(qsizetype count)
{
    QStringList marks;
    for (qsizetype i = 0; i < count; ++i)
        marks << QStringLiteral("?");
    // A count of 3 gives "?,?,?"; 0 gives an empty string.
    return marks.join(QLatin1Char(','));
}

} // namespace reports::transfer

namespace reports
{

using namespace transfer;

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
    // The view points into temporary Latin-1 bytes, which live to the end of this statement. An
    // unknown table gives an empty list.
    const int t = tableIndex(QByteArrayView(table.toLatin1()));
    if (t < 0) return names;
    for (const Column& c : tables()[size_t(t)].columns)
        names << QString::fromLatin1(c.name);
    return names;
}

} // namespace reports
