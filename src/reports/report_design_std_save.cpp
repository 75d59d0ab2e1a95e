/*
 * Loads a stored report definition from the P_RPG tables into the grids of a StdDesign, and writes
 * a design back as rows plus the SQL texts assembled from them. Loading reads the row sets first,
 * then the dictionary titles, which decide which rows are kept. Saving stores the rows, builds the
 * statement from the report id, and puts its texts on the P_RPG row in one transaction.
 * StdSaveState carries the report id from writeStdReport to finishStdReport, so they run in that
 * order. Data rows in the grids count from 1.
 */
#include "reports/report_design_std_save.h"

#include "core/session.h"
#include "db/connection.h"
#include "db/rows.h"
#include "db/transaction.h"
#include "platform/jalali.h"
#include "reports/report_lookup_rows.h"
#include "server/reports/proc_reports.h"
#include "server/reports/report_sql_dialect.h"

#include <QHash>
#include <QSet>

namespace reports
{

namespace
{

// Blank or non-numeric text becomes a NULL that still has the LongLong type, so an unset id is
// stored as NULL and not as 0. For example " 12 " gives 12, while "" and "12a" give NULL.
QVariant numberOrNull(const QString& text)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    return ok ? QVariant(v) : QVariant(QMetaType(QMetaType::LongLong));
}

QString textOf(const QVariant& v)
{
    return v.isNull() ? QString() : v.toString();
}

// An id column read back: blank for NULL and 0.
QString idText(const QVariant& v)
{
    const QString t = textOf(v).trimmed();
    return t == QLatin1String("0") ? QString() : t;
}

// Decides whether the value cell is converted between calendars. Both conditions must match the
// test in shownValue; if they differ, a date would be converted in one direction only and change
// on a load and save.
bool isDateValueRow(const DesignRows& g, int r)
{
    return operatorId(g, r) <= 13 &&
           g.trimmed(r, cDataType).compare(QLatin1String("datetime"), Qt::CaseInsensitive) == 0;
}

// The grid holds dates in Jalali form and the tables hold Gregorian ones, so date rows are
// converted on the way out. Other values are stored exactly as typed, untrimmed.
QString storedValue(const DesignRows& g, int r)
{
    const QString v = g.cell(r, cValue);
    return isDateValueRow(g, r) ? ShortJalaliToGregorian(v.trimmed()) : v;
}

// Reverse of storedValue, working on column values because the grid row does not exist yet. A
// stored "2024-03-20 00:00:00" is cut to its first ten characters and passed on as "2024/03/20".
// If the conversion gives nothing, the stored text is shown unchanged, so the value is not lost
// from the grid.
QString shownValue(const QString& stored, const QString& dataType, int op)
{
    if (op <= 13 && dataType.compare(QLatin1String("datetime"), Qt::CaseInsensitive) == 0) {
        const QString j = GregorianToJalali(stored.trimmed().left(10).replace(u'-', u'/'));
        if (!j.isEmpty()) return j;
    }
    return stored;
}

// An operand that is NULL or not a number becomes 1000, which is above the limit of 13 used by
// shownValue, so its value is never treated as a date.
int opOf(const QVariant& v)
{
    bool ok = false;
    const int id = textOf(v).trimmed().toInt(&ok);
    return ok ? id : 1000;
}

// Dictionary titles of every field a definition names, read in one statement (a join of the
// dictionary views would read them whole).
struct Titles {
    // Maps a field id, as text, to its dictionary title. Loaders drop a row whose field id has no
    // entry here.
    QHash<QString, QString> field;
    // Ids, as text, of the definition's tables that the dictionary view still returns; loadFiles
    // skips the others.
    QSet<QString> tables;
};

Titles readTitles(db::Connection& a, int id)
{
    Titles t;
    // One id list gathers the fields used by columns, conditions, groups and both sides of
    // relations, with UNION removing repeats. The second half returns tables under kind 2 with an
    // empty title to keep the column count equal. The report id is bound six times, once for each
    // placeholder.
    const db::Rows f = a.queryCached(
        QStringLiteral("SELECT 1 AS kind, id, field_title FROM v_al_fields WHERE id IN (SELECT "
                       "Field_ID FROM P_RPG_Fields WHERE RPG_ID = ? UNION SELECT Field_ID FROM "
                       "P_RPG_Condition WHERE RPG_ID = ? UNION SELECT Field_ID FROM "
                       "P_RPG_Condition_Group WHERE RPG_ID = ? UNION SELECT Field1_id FROM "
                       "P_Rpg_Relation WHERE RPG_ID = ? UNION SELECT Field2_id FROM "
                       "P_Rpg_Relation WHERE RPG_ID = ?) UNION ALL SELECT 2, id, '' FROM "
                       "VW_al_tables_Forms WHERE id IN (SELECT Table_id FROM P_RPG_Tables WHERE "
                       "RPG_ID = ?)"),
        {id, id, id, id, id, id});
    for (int i = 0; i < f.size(); ++i) {
        if (f.value(i, 0).toInt() == 1)
            t.field.insert(f.value(i, 1).toString(), f.value(i, 2).toString());
        else
            t.tables.insert(f.value(i, 1).toString());
    }
    return t;
}

// Rebuilds the file lists and the alias register from scratch. The three file lists are filled
// together and only for known tables, so the same index refers to the same file in each of them.
void loadFiles(db::Connection& a, int id, const db::Rows& rows, const Titles& titles, StdDesign& d)
{
    d.files = DesignFiles();
    for (int i = 0; i < rows.size(); ++i) {
        const QString table = rows[i].text(QStringLiteral("id"));
        if (!titles.tables.contains(table)) continue;
        d.files.alias << rows[i].text(QStringLiteral("AliasName"));
        d.files.tableId << table;
        QString join = rows[i].text(QStringLiteral("Join_Type")).trimmed();
        // A blank join type gets a default: kMainJoin while the file just added is the only one,
        // AND for later files. The count must be taken after the alias and table id are appended.
        if (join.isEmpty()) join = d.files.count() == 1 ? kMainJoin : QStringLiteral("AND");
        d.files.join << join;
    }
    // The register comes from its own query instead of the joined file rows, because it also needs
    // ListNo, the number writeFiles uses to match an entry to a file.
    d.aliases = AliasRegister();
    const db::Rows reg = a.queryCached(QStringLiteral("SELECT Tableid, AliasName, w, ListNo FROM "
                                                      "P_RPG_AlTables WHERE w = 1 AND RPG_ID = ? "
                                                      "ORDER BY sid"),
                                       {id});
    for (int i = 0; i < reg.size(); ++i)
        d.aliases.append(reg[i].text(QStringLiteral("Tableid")),
                         reg[i].text(QStringLiteral("AliasName")), reg[i].text(QStringLiteral("w")),
                         int(reg[i].integer(QStringLiteral("ListNo"))));
}

// Fills the column grid in Select_Serial order and turns stored codes into the marks the grid
// shows; writeFields does the reverse. It also restores group captions, which are stored as titles
// of columns with field id -2.
void loadFields(const db::Rows& rows, const Titles& titles, StdDesign& d)
{
    d.fields = DesignRows(fieldGridHeader());
    // Drops the last row the constructor supplied so that loaded rows directly follow the heading.
    d.fields.rows.removeLast();
    for (int i = 0; i < rows.size(); ++i) {
        const db::Row r = rows[i];
        const QString fieldId = r.text(QStringLiteral("Field_id"));
        if (!titles.field.contains(fieldId)) continue;
        QStringList c = DesignRows::blankRow();
        c[fSerial] = r.text(QStringLiteral("Select_Serial"));
        c[fFile] = r.text(QStringLiteral("TableName"));
        c[fTitle] = r.text(QStringLiteral("Field_Tilte"));
        c[fType] = r.text(QStringLiteral("Field_DataType"));
        c[fSort] = r.text(QStringLiteral("sort")).trimmed();
        const QString sortType = r.text(QStringLiteral("sortType")).trimmed();
        // Codes other than 1 and 2 show as blank, and writeFields stores a blank as 0.
        c[fSortType] = sortType == QLatin1String("1")   ? kSortAscending
                       : sortType == QLatin1String("2") ? kSortDescending
                                                        : QString();
        c[fPaging] = r.integer(QStringLiteral("paging")) == 1 ? kPagingMark : QString();
        c[fFunction] = functionPersian(r.text(QStringLiteral("fn")));
        c[fWidth] = r.text(QStringLiteral("f_width"));
        c[fFormula] = r.text(QStringLiteral("CalculateF"));
        c[fHidden] = r.integer(QStringLiteral("IsHide")) == 1 ? QStringLiteral("*") : QString();
        c[fLevel] = r.text(QStringLiteral("ShowLevel"));
        c[fSqlFormula] = r.text(QStringLiteral("CalculateL"));
        c[fFieldId] = fieldId;
        c[fGroupNo] = idText(r[QStringLiteral("GroupNO")]);
        if (fieldId == QLatin1String("-1")) c[fKind] = QStringLiteral("1");
        // A column with field id -2 stands for a condition group and carries its caption. GroupNO
        // 3 sets groupCaptions[2]; a blank or out-of-range number leaves the captions untouched,
        // since idText turns 0 into blank and toInt turns blank into 0.
        if (fieldId == QLatin1String("-2")) {
            c[fKind] = QStringLiteral("-2");
            const int k = c[fGroupNo].toInt();
            if (k >= 1 && k <= kConditionGroups) d.groupCaptions[k - 1] = c[fTitle];
        }
        d.fields.rows << c;
    }
    // Keeps at least one data row in the grid, even when nothing was stored or every row was
    // dropped.
    if (d.fields.rowCount() < 2) d.fields.rows << DesignRows::blankRow();
}

// Cells of one stored condition row, main or group.
QStringList conditionCells(const db::Row& r, const Titles& titles)
{
    QStringList c = DesignRows::blankRow();
    c[cOpen] = r.text(QStringLiteral("OpenParan"));
    c[cClose] = r.text(QStringLiteral("CloseParan"));
    c[cFile] = r.text(QStringLiteral("TableName"));
    c[cFieldId] = r.text(QStringLiteral("Field_id"));
    // The title is not stored with the condition; it is looked up by field id, so a renamed field
    // shows its current title.
    c[cTitle] = titles.field.value(c[cFieldId]);
    c[cOperatorName] = r.text(QStringLiteral("OperandName"));
    c[cOperator] = r.text(QStringLiteral("Operand")).trimmed();
    c[cTable2] = r.text(QStringLiteral("Tbl2_Name"));
    c[cTable2Id] = idText(r[QStringLiteral("Tbl2_Id")]);
    c[cField2] = r.text(QStringLiteral("Fld2_Name"));
    c[cField2Id] = idText(r[QStringLiteral("Fld2_ID")]);
    c[cDataType] = r.text(QStringLiteral("Datatype"));
    // The data type cell must be filled before this line, because shownValue uses it to decide on
    // the date conversion.
    c[cValue] = shownValue(r.text(QStringLiteral("Condition")), c[cDataType],
                           opOf(r[QStringLiteral("Operand")]));
    return c;
}

void loadConditions(const db::Rows& rows, const Titles& titles, StdDesign& d)
{
    d.conditions = DesignRows(conditionGridHeader());
    d.conditions.rows.removeLast();
    // The limit applies to rows kept in the grid, so rows dropped for an unknown field do not use
    // it up.
    for (int i = 0; i < rows.size() && d.conditions.dataRows() < kDesignRowLimit; ++i) {
        if (!titles.field.contains(rows[i].text(QStringLiteral("Field_id")))) continue;
        QStringList c = conditionCells(rows[i], titles);
        c[cBox] = rows[i].text(QStringLiteral("BoxId"));
        d.conditions.rows << c;
    }
    if (d.conditions.rowCount() < 2) d.conditions.rows << DesignRows::blankRow();
}

void loadGroups(const db::Rows& rows, const Titles& titles, StdDesign& d)
{
    for (int i = 0; i < rows.size(); ++i) {
        const db::Row r = rows[i];
        if (r[QStringLiteral("GroupNO")].isNull()) continue;
        if (!titles.field.contains(r.text(QStringLiteral("Field_id")))) continue;
        const int k = int(r.integer(QStringLiteral("GroupNO")));
        // A number outside 1 to kConditionGroups ends the whole load, not just this row; rows
        // after it in SID order are not read.
        if (k < 1 || k > kConditionGroups) break;
        DesignRows& g = d.groups[k - 1];
        // A new group grid already has an empty data row, which the first condition takes over.
        // With rowCount 2 and row 1 incomplete the target is row 1; once row 1 is complete the
        // next target is row 2, which has to be appended first.
        int row = g.dataRows() == 1 && RowIncomplete(g, 1) ? 1 : g.rowCount();
        if (row > kDesignRowLimit) continue;
        if (row == g.rowCount()) g.rows << DesignRows::blankRow();
        g.rows[row] = conditionCells(r, titles);
        g.rows[row][cBox] = QStringLiteral("1"); // a row with a field had it picked
    }
}

// A relation is kept only if both of its fields are known, as a join with one side missing could
// not be shown or built. Titles come from the dictionary, file names from the stored row.
void loadRelations(const db::Rows& rows, const Titles& titles, StdDesign& d)
{
    d.relations = DesignRows(relationGridHeader());
    d.relations.rows.removeLast();
    for (int i = 0; i < rows.size(); ++i) {
        const QString f1 = rows[i].text(QStringLiteral("Field1_id"));
        const QString f2 = rows[i].text(QStringLiteral("Field2_id"));
        if (!titles.field.contains(f1) || !titles.field.contains(f2)) continue;
        QStringList c = DesignRows::blankRow();
        c[rFile1] = rows[i].text(QStringLiteral("Table1Name"));
        c[rField1] = titles.field.value(f1);
        c[rFile2] = rows[i].text(QStringLiteral("Table2Name"));
        c[rField2] = titles.field.value(f2);
        c[rTable1Id] = rows[i].text(QStringLiteral("Table1_id"));
        c[rField1Id] = f1;
        c[rTable2Id] = rows[i].text(QStringLiteral("Table2_id"));
        c[rField2Id] = f2;
        d.relations.rows << c;
    }
    if (d.relations.rowCount() < 2) d.relations.rows << DesignRows::blankRow();
}

// Steps of the rows: files and aliases, columns, conditions, groups, relations.
void writeFiles(db::Connection& a, int id, const StdDesign& d)
{
    for (int i = 0; i < d.files.count(); ++i) {
        // The generated sid is returned because the alias row below refers to it through
        // P_RPG_Tables_id, the link loadStdDesign joins on.
        const QVariant sid = a.scalar(QStringLiteral("INSERT INTO P_RPG_Tables (RPG_ID, Table_id, "
                                                     "Join_Type) VALUES (?, ?, ?) RETURNING sid"),
                                      {id, numberOrNull(d.files.tableId[i]), d.files.join[i]});
        // Looks for the register entry whose ListNo equals this file's index, for example "0" for
        // the first file. Without such an entry the file's own table id and alias are used, so
        // each file gets an alias row.
        const int entry = int(d.aliases.listNo.indexOf(QString::number(i)));
        const QString table = entry >= 0 ? d.aliases.tableId[entry] : d.files.tableId[i];
        const QString alias = entry >= 0 ? d.aliases.aliasName[entry] : d.files.alias[i];
        a.execCached(
            QStringLiteral("INSERT INTO P_RPG_AlTables (RPG_ID, w, Tableid, AliasName, ListNo, "
                           "P_RPG_Tables_id) VALUES (?, 1, ?, ?, ?, ?)"),
            {id, numberOrNull(table), alias, i, sid});
    }
}

// Stores the rows that have a field id. The design is not const here because a width that is not a
// number is replaced by 20 in the grid itself, so the screen data and the stored row agree.
void writeFields(db::Connection& a, int id, StdDesign& d)
{
    for (int r = 1; r < d.fields.rowCount(); ++r) {
        if (d.fields.trimmed(r, fFieldId).isEmpty()) continue;
        bool widthOk = false;
        d.fields.cell(r, fWidth).trimmed().toInt(&widthOk);
        if (!widthOk) d.fields.setCell(r, fWidth, QStringLiteral("20"));
        const QString sortType = d.fields.trimmed(r, fSortType);
        // The field id is bound twice: once as the column value and once for the subquery that
        // copies the field's name from the dictionary into FieldLatin.
        a.execCached(
            QStringLiteral("INSERT INTO P_RPG_Fields (RPG_ID, Field_ID, Sort, SortType, Paging, "
                           "Field_Tilte, FieldLatin, Field_DataType, TableName, Select_Serial, "
                           "fn, f_width, ShowLevel, TempTag, IsHide, CalculateF, CalculateL, "
                           "GroupNO) VALUES (?, ?, ?, ?, ?, ?, (SELECT field_name FROM "
                           "v_al_fields WHERE id = ?), ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {id, numberOrNull(d.fields.cell(r, fFieldId)), d.fields.trimmed(r, fSort),
             sortType == kSortAscending    ? QStringLiteral("1")
             : sortType == kSortDescending ? QStringLiteral("2")
                                           : QStringLiteral("0"),
             d.fields.trimmed(r, fPaging) == kPagingMark ? 1 : 0, d.fields.cell(r, fTitle),
             numberOrNull(d.fields.cell(r, fFieldId)), d.fields.trimmed(r, fType),
             d.fields.cell(r, fFile), numberOrNull(d.fields.cell(r, fSerial)),
             functionStored(d.fields.cell(r, fFunction)), d.fields.trimmed(r, fWidth).toInt(),
             d.fields.trimmed(r, fLevel), d.fields.cell(r, fTempTag),
             d.fields.trimmed(r, fHidden) == QLatin1String("*") ? 1 : 0, d.fields.cell(r, fFormula),
             d.fields.cell(r, fSqlFormula), numberOrNull(d.fields.cell(r, fGroupNo))});
    }
}

// Stores only complete conditions and passes over the others, so a half-filled row does not stop
// later ones from being saved.
void writeConditions(db::Connection& a, int id, const StdDesign& d)
{
    const DesignRows& g = d.conditions;
    for (int r = 1; r < g.rowCount(); ++r) {
        if (!filled(g, r, cFieldId) || !filled(g, r, cOperator) || !filled(g, r, cFile)) continue;
        // A condition needs something to compare with: either a value or both a second table and a
        // second field.
        if (!filled(g, r, cValue) && !(filled(g, r, cTable2) && filled(g, r, cField2))) continue;
        a.execCached(
            QStringLiteral("INSERT INTO P_RPG_Condition (RPG_ID, Field_ID, Operand, Condition, "
                           "TableName, DataType, Tbl2_Name, Tbl2_Id, Fld2_Name, Fld2_ID, "
                           "OpenParan, CloseParan, BoxId) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, "
                           "?, ?, ?, ?)"),
            {id, numberOrNull(g.cell(r, cFieldId)), g.trimmed(r, cOperator), storedValue(g, r),
             g.cell(r, cFile), g.cell(r, cDataType), g.cell(r, cTable2),
             numberOrNull(g.cell(r, cTable2Id)), g.cell(r, cField2),
             numberOrNull(g.cell(r, cField2Id)), g.cell(r, cOpen), g.cell(r, cClose),
             numberOrNull(g.cell(r, cBox))});
    }
}

// Stores each group through the procedure, with the 1-based group number that loadGroups expects.
// In contrast to writeConditions, the first incomplete row ends its group, and rows below it are
// not stored; the next group still is.
void writeGroups(db::Connection& a, int id, const StdDesign& d)
{
    // Blank ids are sent as 0 here, not as NULL. idText turns that 0 back into a blank when the
    // group is loaded.
    const auto number = [](const QString& t) { return QVariant(t.trimmed().toLongLong()); };
    for (int k = 1; k <= kConditionGroups; ++k) {
        const DesignRows& g = d.groups[k - 1];
        for (int r = 1; r < g.rowCount(); ++r) {
            if (!filled(g, r, cFile) || !filled(g, r, cFieldId) || !filled(g, r, cOperator)) break;
            if (!filled(g, r, cValue) && (!filled(g, r, cTable2) || !filled(g, r, cField2))) break;
            a.call(QStringLiteral("USP_Insert_P_RPG_Condition_Group"),
                   {{QStringLiteral("@RPG_ID"), id},
                    {QStringLiteral("@Field_ID"), number(g.cell(r, cFieldId))},
                    {QStringLiteral("@Operand"), g.trimmed(r, cOperator)},
                    {QStringLiteral("@Condition"), storedValue(g, r)},
                    {QStringLiteral("@TableName"), g.cell(r, cFile)},
                    {QStringLiteral("@Datatype"), g.cell(r, cDataType)},
                    {QStringLiteral("@Tbl2_Name"), g.cell(r, cTable2)},
                    {QStringLiteral("@Tbl2_Id"), number(g.cell(r, cTable2Id))},
                    {QStringLiteral("@Fld2_Name"), g.cell(r, cField2)},
                    {QStringLiteral("@Fld2_ID"), number(g.cell(r, cField2Id))},
                    {QStringLiteral("@OpenParan"), g.cell(r, cOpen)},
                    {QStringLiteral("@CloseParan"), g.cell(r, cClose)},
                    {QStringLiteral("@GroupNO"), k}});
        }
    }
}

// Stores relations that have a file and a field id on both sides. The field titles are not
// written, since loadRelations takes them from the dictionary.
void writeRelations(db::Connection& a, int id, const StdDesign& d)
{
    const DesignRows& g = d.relations;
    for (int r = 1; r < g.rowCount(); ++r) {
        if (!filled(g, r, rFile1) || !filled(g, r, rField1Id) || !filled(g, r, rFile2) ||
            !filled(g, r, rField2Id))
            continue;
        a.execCached(
            QStringLiteral("INSERT INTO P_Rpg_Relation (RPG_ID, Table1_id, Table1Name, "
                           "Field1_id, Table2_id, Table2Name, Field2_id) VALUES (?, ?, ?, ?, "
                           "?, ?, ?)"),
            {id, numberOrNull(g.cell(r, rTable1Id)), g.cell(r, rFile1),
             numberOrNull(g.cell(r, rField1Id)), numberOrNull(g.cell(r, rTable2Id)),
             g.cell(r, rFile2), numberOrNull(g.cell(r, rField2Id))});
    }
}

} // namespace

// Gives every group its own condition grid and a default caption made of a Persian word and the
// group number. Both lists get kConditionGroups entries, which the loaders and writers rely on
// when they index with k - 1.
StdDesign::StdDesign()
    : fields(fieldGridHeader()), conditions(conditionGridHeader()), relations(relationGridHeader())
{
    for (int k = 1; k <= kConditionGroups; ++k) {
        groups << DesignRows(conditionGridHeader());
        groupCaptions << QStringLiteral("گروه") + QString::number(k);
    }
}

// The rights are nested, each one requiring the lower bits as well: 1 gives visible, 3 adds copy,
// 7 adds change. A value of 5 gives only visible, because 5 % 4 is 1 and 5 % 8 is 5; an even value
// gives none.
void StdDesign::setPermission(int value)
{
    visible = value % 2 == 1;
    copy = value % 4 == 3;
    change = value % 8 == 7;
}

// Joins the compared parts of a design into one string, so two states can be checked for a
// difference. Only equality has meaning: a set flag is written as 0 and a cleared one as 1. Moving
// a part changes the result, so compare only strings built by this same function.
QString DefinitionSignature(const StdDesign& d)
{
    QString s = d.number + d.comment + d.title;
    for (bool b : {d.distinct, d.reportFile, d.visible, d.copy, d.change})
        s += b ? QLatin1Char('0') : QLatin1Char('1');
    s += QString::number(d.loadKind) + QString::number(d.storeMode) + d.maxCount;
    // Takes the data rows and the columns from 0 up to and including last. Columns placed after
    // that one do not affect the signature, so a new column that should count must lie within the
    // range.
    const auto cells = [&s](const DesignRows& g, int last) {
        for (int r = 1; r < g.rowCount(); ++r)
            for (int c = 0; c <= last; ++c)
                s += g.cell(r, c);
    };
    cells(d.fields, fLevel);
    cells(d.conditions, cClose);
    cells(d.relations, rField2);
    s += d.files.alias.join(QString()) + d.files.join.join(QString());
    for (const DesignRows& g : d.groups)
        cells(g, cClose);
    return s;
}

// Fills only the files, aliases, grids and group captions; number, title, permission and other
// header values are not read here. The titles must be read before the loaders run, because each
// loader filters its rows by them.
void loadStdDesign(db::Connection& a, int reportId, StdDesign& d)
{
    const int id = reportId;
    const db::Rows files = a.queryCached(
        QStringLiteral("SELECT P_RPG_Tables.Table_id AS id, P_RPG_AlTables.AliasName AS "
                       "AliasName, P_RPG_Tables.Join_Type AS Join_Type FROM P_RPG_Tables LEFT "
                       "OUTER JOIN P_RPG_AlTables ON P_RPG_AlTables.RPG_ID = P_RPG_Tables.RPG_ID "
                       "AND P_RPG_Tables_id = P_RPG_Tables.sid WHERE P_RPG_Tables.RPG_ID = ? "
                       "ORDER BY P_RPG_Tables.sid"),
        {id});
    const db::Rows fields = a.queryCached(
        QStringLiteral("SELECT f_width, TableName, Field_Tilte, Field_id, Field_DataType, sort, "
                       "GroupNO, sortType, fn, paging, Select_Serial, CalculateF, CalculateL, "
                       "ShowLevel, IsHide FROM P_RPG_Fields WHERE RPG_ID = ? ORDER BY "
                       "Select_Serial"),
        {id});
    // The outer join keeps a condition whose operand is missing from P_Operand, with a blank
    // operator name. The group query below uses an inner join, so a group row in that position is
    // not loaded.
    const db::Rows conditions = a.queryCached(
        QStringLiteral("SELECT C.Field_id AS Field_id, C.Operand AS Operand, C.Condition AS "
                       "Condition, C.TableName AS TableName, O.name AS OperandName, C.Datatype AS "
                       "Datatype, C.BoxId AS BoxId, C.OpenParan AS OpenParan, C.CloseParan AS "
                       "CloseParan, C.Tbl2_Name AS Tbl2_Name, C.Tbl2_Id AS Tbl2_Id, C.Fld2_Name "
                       "AS Fld2_Name, C.Fld2_ID AS Fld2_ID FROM P_RPG_Condition C LEFT OUTER JOIN "
                       "P_Operand O ON O.id = C.Operand WHERE C.RPG_ID = ? ORDER BY C.sid"),
        {id});
    const db::Rows groups = a.queryCached(
        QStringLiteral("SELECT CG.Field_ID AS Field_id, CG.Operand AS Operand, CG.Condition AS "
                       "Condition, CG.TableName AS TableName, CG.Datatype AS Datatype, "
                       "CG.Tbl2_Name AS Tbl2_Name, CG.Tbl2_Id AS Tbl2_Id, CG.Fld2_Name AS "
                       "Fld2_Name, CG.Fld2_ID AS Fld2_ID, CG.OpenParan AS OpenParan, "
                       "CG.CloseParan AS CloseParan, CG.GroupNO AS GroupNO, PO.name AS "
                       "OperandName FROM P_RPG_Condition_Group CG INNER JOIN P_Operand PO ON "
                       "PO.id = CG.Operand WHERE CG.RPG_ID = ? ORDER BY CG.SID"),
        {id});
    const db::Rows relations = a.queryCached(
        QStringLiteral("SELECT Field1_id, Field2_id, Table1_id, Table1Name, Table2_id, "
                       "Table2Name FROM P_Rpg_Relation WHERE RPG_ID = ? ORDER BY sid"),
        {id});
    const Titles titles = readTitles(a, id);
    loadFiles(a, id, files, titles, d);
    loadFields(fields, titles, d);
    loadConditions(conditions, titles, d);
    loadGroups(groups, titles, d);
    loadRelations(relations, titles, d);
}

// Gives the region number handed to the statement, view and field list builders. It is 0 when all
// regions are wanted or the session region is 0, and also when the text is not a number; a session
// region of " 5 " gives 5.
int reportRegionClause(const foundation::Session& s, bool allRegions)
{
    if (allRegions || s.RegionIdText.trimmed() == QLatin1String("0")) return 0;
    return s.RegionIdText.trimmed().toInt();
}

bool reportNumberTaken(db::Connection& a, const foundation::Session& s, const StdSaveState& st,
                       int number)
{
    // A report left over from a failed test does not block its own number when the user tries
    // again. In other cases the excluded id is 0. The report currently open is not excluded, so
    // its own row counts as taken.
    const int except = st.failedTest && st.failedNumber == number ? st.failedReportId : 0;
    return a.scalar(QStringLiteral("SELECT COUNT(*) FROM P_RPG WHERE RepNO = ? AND systemid = ? "
                                   "AND Region_Id = ? AND ID <> ?"),
                    {number, st.systemId, s.RegionIdText.trimmed().toInt(), except})
               .toLongLong() > 0;
}

// Stores the definition, builds its SQL and saves the texts, all inside one transaction. The
// design is changed along the way: writeFields may correct widths, and the expression column is
// filled in. A number that is not numeric is saved as 0.
StdSaveResult writeStdReport(db::Connection& a, const foundation::Session& s, StdSaveState& st,
                             StdDesign& d)
{
    const int number = d.number.trimmed().toInt();
    const int region = s.RegionIdText.trimmed().toInt();
    StdSaveResult out;
    db::Tx tx(a);
    int id = st.reportId;
    // An opened report that keeps its number is saved in place and keeps its id. A new report or a
    // changed number gets a new P_RPG row, and the opened report is not touched.
    if (st.reportId != 0 && number == st.openedRepNo) {
        a.call(QStringLiteral("USP_RPT_DeleteReportExceptP_RPG"),
               {{QStringLiteral("@REP_NO"), QVariant(QMetaType(QMetaType::Int))},
                {QStringLiteral("@SystemID"), st.systemId},
                {QStringLiteral("@Region_Id"), s.RegionIdText},
                {QStringLiteral("@RPG_ID"), st.reportId}});
        a.execCached(QStringLiteral("UPDATE P_RPG SET StoreMode = ?, MaxCount = ? WHERE ID = ?"),
                     {d.storedMode(), d.rowsPerPage(), st.reportId});
    } else {
        // The report left by a failed test under this number is removed first, so the insert below
        // does not leave two reports with the same number.
        if (st.failedTest && st.failedNumber == number && st.failedReportId != 0)
            a.call(QStringLiteral("USP_RPT_DeleteReport"),
                   {{QStringLiteral("@REP_NO"), QVariant(QMetaType(QMetaType::Int))},
                    {QStringLiteral("@SystemID"), st.systemId},
                    {QStringLiteral("@Region_Id"), s.RegionIdText},
                    {QStringLiteral("@RPG_ID"), st.failedReportId}});
        id = int(a.scalar(QStringLiteral("INSERT INTO P_RPG (RepName, systemid, Region_Id, RepNO, "
                                         "StoreMode, MaxCount, SetDistinct, IsAdvanced) VALUES "
                                         "(?, ?, ?, ?, ?, ?, ?, 1) RETURNING ID"),
                          {d.title.trimmed(), st.systemId, region, number, d.storedMode(),
                           d.rowsPerPage(), d.distinct ? 1 : 0})
                     .toLongLong());
    }
    writeFiles(a, id, d);
    writeFields(a, id, d);
    writeConditions(a, id, d);
    writeGroups(a, id, d);
    writeRelations(a, id, d);

    // The builder receives only the connection and the id, not the design, so the definition rows
    // must be written before this call and through the same connection.
    out.statement = server::buildReportStatement(a, id, reportRegionClause(s, st.allRegions));
    writeLookupRows(a, id, out.statement);
    const auto& dialect = server::reportDialectOf(a);
    // Two forms come from the same statement: the inline texts are stored in P_RPG, while the
    // bound form is returned to the caller in the result.
    const server::ReportSqlTexts t =
        server::assembleReportSql(out.statement, dialect, server::ReportValues::Inline);
    out.bound = server::assembleReportSql(out.statement, dialect, server::ReportValues::Bound);
    // Pairs statement columns with grid rows. Rows without a field id were not stored, so they are
    // skipped without using up a column: with ids in rows 1 and 3, columns 0 and 1 go to those
    // rows. The skip test must stay the same as in writeFields.
    for (int i = 0, r = 1; i < out.statement.columns.size() && r < d.fields.rowCount(); ++r) {
        if (d.fields.trimmed(r, fFieldId).isEmpty()) continue;
        d.fields.setCell(r, fExpression,
                         server::reportExprText(out.statement.columns[i++].expr, out.statement,
                                                dialect, server::ReportValues::Inline)
                             .text);
    }
    a.execCached(
        QStringLiteral("UPDATE P_RPG SET RepQuery = ?, RepFromClouse = ?, OrderByClouse = ?, "
                       "SelectClouse = ?, WhereCluse = ?, GrpBy = ?, IsAdvanced = 1, "
                       "SetDistinct = ?, joins = '', Cond1 = 0, Cond2 = 0, Cond3 = 0, Cond4 = "
                       "0, Cond5 = 0, Cond6 = 0, Cond7 = 0, Cond8 = 0, Cond9 = 0, Permission = "
                       "?, RepName = ?, NoBreakRepQuery = NULL, OrderByTitle = '' WHERE ID = ?"),
        {t.query.text, t.from.text, t.orderBy.text, t.select.text, t.where.text, t.groupBy.text,
         d.distinct ? 1 : 0, d.permission(), d.title.trimmed(), id});
    // With keepOwner set, the owner and region already on the row stay as they are; otherwise the
    // report passes to the current user and region.
    if (!st.keepOwner)
        a.execCached(QStringLiteral("UPDATE P_RPG SET OwnerID = ?, Region_Id = ? WHERE ID = ?"),
                     {s.UserId, region, id});
    tx.commit();
    // Set only after the commit, so the state does not point to a new report whose rows were not
    // stored. finishStdReport reads the id from here.
    st.reportId = id;
    return out;
}

// Runs after writeStdReport has set st.reportId. The view details, the field list and the file
// registration are committed one by one, so a failure in a later step leaves the earlier ones in
// place.
bool finishStdReport(db::Connection& a, const foundation::Session& s, const StdSaveState& st,
                     const StdDesign& d)
{
    const QString view =
        server::CreateReportView(a, st.reportId, st.systemId, reportRegionClause(s, st.allRegions))
            .trimmed();
    // Without a view name nothing further is written, and the caller learns of it through the
    // false result.
    if (view.isEmpty()) return false;
    {
        db::Tx tx(a);
        a.execCached(
            QStringLiteral("UPDATE P_RPG SET ViewRpgName = ?, StoreMode = ?, Comment = ?, "
                           "IsReportFile = ? WHERE ID = ?"),
            {view, d.storedMode(), d.comment.trimmed(), d.reportFile ? 1 : 0, st.reportId});
        tx.commit();
    }
    {
        db::Tx tx(a);
        server::CreateFieldList(a, st.reportId, reportRegionClause(s, st.allRegions));
        tx.commit();
    }
    if (d.reportFile) {
        // The registration this report already has is kept, not made twice.
        const int registered =
            a.scalar(QStringLiteral("SELECT FileReportNO FROM P_RPG WHERE ID = ?"), {st.reportId})
                .toInt();
        db::Tx tx(a);
        // A report not registered yet has a NULL FileReportNO, which toInt turns into 0; an
        // existing number is passed on unchanged.
        a.call(QStringLiteral("USP_RPT_CREATE_FileReport"),
               {{QStringLiteral("@RPG_ID"), st.reportId},
                {QStringLiteral("@SystemId"), st.systemId},
                {QStringLiteral("@FileReportNO"), registered},
                {QStringLiteral("@NewField"), 1}});
        tx.commit();
    }
    return true;
}

// Uses the bound form of the statement, not the inline texts stored with the report.
QString countTestSql(const StdSaveResult& r)
{
    return r.bound.countTest.text;
}

} // namespace reports
