/*
 * Runs the report designer's database procedures: they clean up, convert and delete report
 * definitions and turn them into views, level queries and SQL fragments. P_RPG holds the report
 * itself and the detail tables point to it by RPG_ID. registerReportProcedures() binds procedure
 * names to lambdas that read the arguments and call the helpers above; where a whole query is
 * generated, buildReportStatement() reads the definition and assembleReportSql() writes the text.
 * The helpers that store generated SQL or fields build the statement before they open their
 * transaction. View names follow one form, which is checked before a drop.
 */
#include "server/reports/proc_reports.h"

#include "db/catalogue.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "db/procedures.h"
#include "db/transaction.h"
#include "server/reports/report_sql.h"
#include "server/reports/report_sql_dialect.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <climits>

namespace server
{

namespace
{

// The tables keyed by RPG_ID. Deleting a report and the sweep in USP_RPT_Initialize both run
// through this list, so a table added here is emptied with its report and cleared of rows whose
// report is gone.
const QString kDetailTables[] = {
    QStringLiteral("P_RPG_AlTables"), QStringLiteral("P_RPG_Condition"),
    QStringLiteral("P_RPG_Fields"),   QStringLiteral("P_Rpg_Relation"),
    QStringLiteral("P_RPG_Tables"),   QStringLiteral("P_RPG_Condition_Group"),
};

QList<db::ProcParam> reportParams(std::initializer_list<std::pair<const char*, const char*>> list)
{
    QList<db::ProcParam> out;
    for (const auto& p : list)
        out.append({QString::fromLatin1(p.first), QString::fromLatin1(p.second), QVariant(), false,
                    false});
    return out;
}

db::Rows oneRow(const QString& column, const QVariant& value)
{
    db::Rows r;
    r.columns = {column};
    r.values.append({value});
    return r;
}

// A report view's name: VW_RPG_<system>_<id>, compared without regard to case.
bool isReportViewName(const QString& name, int* reportId)
{
    // Nine digits at most keep both numbers inside int, so toInt() below cannot overflow.
    // VW_RPG_3_120 yields report 120, with or without blanks around it; VW_RPG_3_120_old is not a
    // report view.
    static const QRegularExpression form(QStringLiteral("^vw_rpg_(\\d{1,9})_(\\d{1,9})$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = form.match(name.trimmed());
    if (!m.hasMatch()) return false;
    if (reportId) *reportId = m.captured(2).toInt();
    return true;
}

QStringList viewNames(db::Connection& a)
{
    return db::relationNames(a, db::Relations::Views);
}

// Drops a report view, checked against the name form first; false when the database refuses
// (another report's view reads it).
bool dropReportView(db::Connection& a, const QString& name)
{
    // The name is joined into the statement, since an identifier cannot be bound, so a name
    // outside the fixed form stops here.
    if (!isReportViewName(name, nullptr)) return false;
    try {
        db::Tx tx(a);
        a.exec(QStringLiteral("DROP VIEW IF EXISTS ") + name.trimmed());
        tx.commit();
        return true;
    } catch (const db::DbError&) {
        return false;
    }
}

// The report a delete names: by its id, or by number, system and region when no id is given.
int reportToDelete(db::Connection& a, db::ProcCall& call)
{
    const int id = call[QStringLiteral("@RPG_ID")].toInt();
    const QVariant number = call[QStringLiteral("@REP_NO")];
    const QVariant system = call[QStringLiteral("@SystemID")];
    // With an id, the number serves as a cross-check: report 40 with RepNO 7 is found for @REP_NO
    // 7 or a null one, while @REP_NO 8 gives 0 and nothing is deleted. System and region are not
    // looked at here.
    if (id > 0) {
        const db::Rows r = a.query(QStringLiteral("SELECT RepNO FROM P_RPG WHERE ID = ?"), {id});
        if (r.isEmpty()) return 0;
        if (!number.isNull() && r[0].integer(QStringLiteral("RepNO")) != number.toLongLong())
            return 0;
        return id;
    }
    QString sql = QStringLiteral("SELECT ID FROM P_RPG WHERE RepNO = ? AND systemid = ?");
    QVariantList values = {number.toLongLong(), system.toLongLong()};
    const QVariant region = call[QStringLiteral("@Region_Id")];
    // No region and region 0 differ: without one, the report's Region_Id must be NULL, while 0
    // matches both NULL and 0 through COALESCE.
    if (region.isNull() || region.toString().trimmed().isEmpty()) {
        sql += QStringLiteral(" AND Region_Id IS NULL");
    } else {
        sql += QStringLiteral(" AND COALESCE(Region_Id, 0) = ?");
        values << region.toString().trimmed().toLongLong();
    }
    const db::Rows r = a.query(sql, values);
    // Several matches stop the delete rather than let it pick one of them.
    if (r.size() > 1)
        throw db::DbError(QStringLiteral("چند گزارش با شماره %1 هست؛ گزارش را با شناسه آن حذف کنيد")
                              .arg(number.toString()));
    return r.isEmpty() ? 0 : int(r[0].integer(QStringLiteral("ID")));
}

// The detail rows go in both cases. With header, the dictionary entries of the report file, the
// P_RPG row and the view go as well; without it they stay, and the report keeps its id.
void deleteReportRows(db::Connection& a, int id, bool header)
{
    for (const QString& table : kDetailTables)
        a.exec(QStringLiteral("DELETE FROM %1 WHERE RPG_ID = ?").arg(table), {id});
    if (!header) return;
    // Read before the P_RPG row is deleted below, since the name is needed afterwards to drop the
    // view.
    const QString view =
        a.scalar(QStringLiteral("SELECT ViewRpgName FROM P_RPG WHERE ID = ?"), {id}).toString();
    a.exec(QStringLiteral("DELETE FROM al_RPT_fields WHERE rpt_id = ?"), {id});
    a.exec(QStringLiteral("DELETE FROM al_RPT_tables WHERE id = ?"), {id});
    a.exec(QStringLiteral("DELETE FROM P_RPG WHERE ID = ?"), {id});
    int viewReport = 0;
    // The view goes only when the number in its name is this report's: report 12 holding
    // VW_RPG_1_15 leaves that view alone. A refused drop is ignored here;
    // USP_RPT_DropUnusedReportView tries it again, as the report row is gone by then.
    if (isReportViewName(view, &viewReport) && viewReport == id) dropReportView(a, view);
}

db::DbError asDbError(const ReportSqlError& e)
{
    return db::DbError(e.text());
}

// The rows being summed up are already aggregated, so counts are added: group counts 3 and 4 give
// 7, where counting again would give 2.
QString aggregateOfSummary(const QString& function)
{
    if (function == QLatin1String("min")) return QStringLiteral("MIN");
    if (function == QLatin1String("max")) return QStringLiteral("MAX");
    if (function == QLatin1String("avg")) return QStringLiteral("AVG");
    return QStringLiteral("SUM");
}

// Repairs table ids that the dictionary view does not list, then fills the empty Table1_id and
// Table2_id of relations from their fields. The rows of P_RPG_AlTables with w = 1 are examined;
// the fields the report reads under the same alias tell which table is meant.
void fixTablesId(db::Connection& a, int reportId)
{
    db::Tx tx(a);
    const db::Rows files = a.queryCached(
        QStringLiteral("SELECT sid, Tableid, AliasName, P_RPG_Tables_id FROM P_RPG_AlTables "
                       "WHERE RPG_ID = ? AND w = 1"),
        {reportId});
    for (int i = 0; i < files.size(); ++i) {
        const int table = int(files[i].integer(QStringLiteral("Tableid")));
        if (!a.queryCached(QStringLiteral("SELECT 1 FROM VW_al_tables_Forms WHERE id = ?"), {table})
                 .isEmpty())
            continue;
        // The table of a field the report reads under this alias.
        const QVariant found = a.scalarCached(
            QStringLiteral("SELECT MIN(f.table_id) FROM P_RPG_Fields r INNER JOIN v_al_fields f "
                           "ON f.id = r.Field_ID WHERE r.RPG_ID = ? AND r.TableName = ? "
                           "AND r.Field_ID > 0"),
            {reportId, files[i].text(QStringLiteral("AliasName"))});
        // MIN over no rows is null: no dictionary field is read under this alias, so there is
        // nothing to derive the table from and the row keeps its id.
        if (found.isNull()) continue;
        a.execCached(QStringLiteral("UPDATE P_RPG_AlTables SET Tableid = ? WHERE sid = ?"),
                     {found, files[i][QStringLiteral("sid")]});
        // The variable table still holds the old id here, so rows of P_RPG_Tables are reached by
        // their link or by that old id. An unlisted 900100 whose alias reads fields of table 31
        // becomes 31 in both tables.
        a.execCached(QStringLiteral("UPDATE P_RPG_Tables SET Table_id = ? WHERE RPG_ID = ? AND "
                                    "(sid = ? OR Table_id = ?)"),
                     {found, reportId, files[i][QStringLiteral("P_RPG_Tables_id")], table});
    }
    // A relation read from a transfer file comes without the tables of its two fields.
    for (const char* side : {"1", "2"})
        a.execCached(
            QStringLiteral("UPDATE P_Rpg_Relation SET Table%1_id = (SELECT f.table_id FROM "
                           "v_al_fields f WHERE f.id = P_Rpg_Relation.Field%1_id) WHERE "
                           "RPG_ID = ? AND Table%1_id IS NULL")
                .arg(QLatin1String(side)),
            {reportId});
    tx.commit();
}

// Enters the report's view in the report dictionary as a table with fields c1, c2 and so on, and
// records the table id in P_RPG. The checks and the building of the statement come before the
// transaction, so a report that fails them has nothing changed.
void createFileReport(db::Connection& a, int reportId, int systemId, int fileReportNo,
                      bool newFields)
{
    const db::Rows header =
        a.query(QStringLiteral("SELECT ViewRpgName, RepName FROM P_RPG WHERE ID = ?"), {reportId});
    int viewReport = 0;
    if (header.isEmpty() ||
        !isReportViewName(header[0].text(QStringLiteral("ViewRpgName")), &viewReport) ||
        viewReport != reportId)
        throw db::DbError(QStringLiteral("گزارش %1 ديد ندارد و فايل گزارش نمي شود").arg(reportId));
    // Field ids are kReportFileFieldBase + reportId * 1000 + column number. Dividing the room left
    // in int, instead of multiplying the id, tests this without overflowing, and the strict
    // comparison leaves space for the whole block of 1000.
    if (reportId >= (INT_MAX - kReportFileFieldBase) / 1000)
        throw db::DbError(QStringLiteral("شناسه گزارش براي فايل گزارش بزرگ است"));
    ReportStatement s;
    try {
        s = buildReportStatement(a, reportId);
    } catch (const ReportSqlError& e) {
        throw asDbError(e);
    }
    // The default table id is the base plus the report id. A requested number takes its place if
    // it is at least the base and either free or already this report's own; otherwise the default
    // stands without an error.
    int tableId = kReportFileTableBase + reportId;
    if (fileReportNo >= kReportFileTableBase) {
        const QVariant owner = a.scalar(
            QStringLiteral("SELECT id FROM al_RPT_tables WHERE table_id = ?"), {fileReportNo});
        if (owner.isNull() || owner.toInt() == reportId) tableId = fileReportNo;
    }
    db::Tx tx(a);
    a.exec(QStringLiteral("DELETE FROM al_RPT_tables WHERE id = ?"), {reportId});
    a.exec(QStringLiteral("INSERT INTO al_RPT_tables (id, table_id, table_name, table_title, "
                          "systemid) VALUES (?, ?, ?, ?, ?)"),
           {reportId, tableId, header[0].text(QStringLiteral("ViewRpgName")).trimmed(),
            header[0].text(QStringLiteral("RepName")), systemId});
    // Stored field rows survive a repeated run unless newFields asks for fresh ones, so their ids,
    // titles and types stay the same and just the table id is brought up to date.
    const bool hasFields =
        !a.query(QStringLiteral("SELECT 1 FROM al_RPT_fields WHERE rpt_id = ?"), {reportId})
             .isEmpty();
    if (newFields || !hasFields) {
        a.exec(QStringLiteral("DELETE FROM al_RPT_fields WHERE rpt_id = ?"), {reportId});
        // The column's position gives both keys: for report 12 the third column gets id base +
        // 12003 and name c3. Up to 1000 columns fit before the next report's block begins.
        for (int i = 0; i < s.columns.size(); ++i)
            a.exec(
                QStringLiteral("INSERT INTO al_RPT_fields (id, rpt_id, table_id, field_name, "
                               "field_title, datatype, identifier) VALUES (?, ?, ?, ?, ?, ?, 0)"),
                {kReportFileFieldBase + reportId * 1000 + i + 1, reportId, tableId,
                 QStringLiteral("c%1").arg(i + 1), s.columns[i].caption,
                 s.columns[i].dictionaryType.isEmpty() ? QStringLiteral("string")
                                                       : s.columns[i].dictionaryType});
    } else {
        a.exec(QStringLiteral("UPDATE al_RPT_fields SET table_id = ? WHERE rpt_id = ?"),
               {tableId, reportId});
    }
    // The stored number is the one chosen above. Passed back as @FileReportNO, it is recognised as
    // the report's own and kept.
    a.exec(QStringLiteral("UPDATE P_RPG SET FileReportNO = ?, IsReportFile = 1 WHERE ID = ?"),
           {tableId, reportId});
    tx.commit();
}

// Groups of an advanced report become bracket blocks of the standard designer.
void convertToStandard(db::Connection& a, int reportId)
{
    // Conditions sit in up to nine groups, numbered in BoxId1 to BoxId9, and one condition can
    // belong to several. Each group is rewritten as a run of rows with an opening mark on the
    // first and a closing one on the last, so a condition in two groups is copied into both.
    db::Tx tx(a);
    const int mode =
        a.scalar(QStringLiteral("SELECT COALESCE(Cond, 0) FROM P_RPG WHERE ID = ?"), {reportId})
            .toInt();
    const db::Rows rows = a.query(
        QStringLiteral("SELECT * FROM P_RPG_Condition WHERE RPG_ID = ? ORDER BY sid"), {reportId});
    // groups[v - 1] collects row indexes. With row 0 in boxes 1 and 2 and row 1 in box 2,
    // groups[0] is {0} and groups[1] is {0, 1}. Box values outside 1 to 9, such as 0, are passed
    // over.
    QList<QList<int>> groups(9);
    for (int k = 0; k < rows.size(); ++k)
        for (int j = 1; j <= 9; ++j) {
            const int v = int(rows[k].integer(QStringLiteral("BoxId%1").arg(j)));
            if (v >= 1 && v <= 9) groups[v - 1].append(k);
        }
    // Inside a group: AND in mode 0 (operators of group 0), OR in mode 1 (group 1).
    const auto insideOperand = [mode](const QString& id) {
        // An operator has one code for each joining word, seven apart for 0 to 13 and two apart
        // for 14 to 21. In mode 1 code 3 becomes 10 and 14 becomes 16; in mode 0 they go back. A
        // code already on the wanted side is returned as it is.
        const int n = id.trimmed().toInt();
        static const QHash<int, int> toOr = {{14, 16}, {15, 17}, {18, 20}, {19, 21}};
        static const QHash<int, int> toAnd = {{16, 14}, {17, 15}, {20, 18}, {21, 19}};
        if (mode == 1) {
            if (n >= 0 && n <= 6) return QString::number(n + 7);
            if (toOr.contains(n)) return QString::number(toOr.value(n));
        } else {
            if (n >= 7 && n <= 13) return QString::number(n - 7);
            if (toAnd.contains(n)) return QString::number(toAnd.value(n));
        }
        return id.trimmed();
    };
    a.exec(QStringLiteral("DELETE FROM P_RPG_Condition WHERE RPG_ID = ?"), {reportId});
    bool firstBlock = true;
    for (const QList<int>& group : groups) {
        for (int k = 0; k < group.size(); ++k) {
            const db::Row r = rows[group[k]];
            QString open = QStringLiteral("-");
            // The first block has nothing before it and takes "و(" (and) in both modes. Later
            // blocks take "يا(" (or) in mode 0 and "و(" in mode 1. Rows after the first in a block
            // keep "-".
            if (k == 0)
                open = firstBlock || mode == 1 ? QStringLiteral("و(") : QStringLiteral("يا(");
            // A group of three rows gets the closing marks "-", "-", ")"; a group of one carries
            // both marks on its single row. The copies go into box 1, as the brackets now tell the
            // groups apart.
            a.exec(QStringLiteral(
                       "INSERT INTO P_RPG_Condition (RPG_ID, Field_ID, Operand, Condition, "
                       "DataType, TableName, Tbl2_Name, Tbl2_Id, Fld2_Name, Fld2_ID, BoxId, "
                       "BoxId1, OpenParan, CloseParan, Field_Name) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?)"),
                   {reportId, r[QStringLiteral("Field_ID")],
                    insideOperand(r.text(QStringLiteral("Operand"))),
                    r[QStringLiteral("Condition")], r[QStringLiteral("DataType")],
                    r[QStringLiteral("TableName")], r[QStringLiteral("Tbl2_Name")],
                    r[QStringLiteral("Tbl2_Id")], r[QStringLiteral("Fld2_Name")],
                    r[QStringLiteral("Fld2_ID")], 1, open,
                    k + 1 == group.size() ? QStringLiteral(")") : QStringLiteral("-"),
                    r[QStringLiteral("Field_Name")]});
        }
        // Empty groups leave the flag set: when box 3 is the first one used, its block still
        // counts as the first.
        if (!group.isEmpty()) firstBlock = false;
    }
    // Cond returns to 0 because the joining words now stand in the rows themselves.
    a.exec(QStringLiteral("UPDATE P_RPG SET IsAdvanced = 1, Cond = 0 WHERE ID = ?"), {reportId});
    tx.commit();
}

// Builds the SQL expression that identifies a row of the table, out of its fields marked
// identifier = 1, in id order. A table without such fields gives the column F and no row.
db::Rows linkedFields(db::Connection& a, int tableId, const QString& alias,
                      const QString& separator)
{
    // The alias goes into the SQL text as given, so it must be a plain or bracketed name that ends
    // in a dot, such as "T1." or "[my table].".
    static const QRegularExpression aliasForm(
        QStringLiteral("^(\\[[^\\[\\]']{1,98}\\]|[A-Za-z_][A-Za-z0-9_]{0,98})\\.$"));
    if (!aliasForm.match(alias).hasMatch())
        throw db::DbError(QStringLiteral("نام مستعار «%1» قابل قبول نيست").arg(alias));
    const db::Rows ids = a.query(
        QStringLiteral("SELECT field_name FROM v_al_fields WHERE table_id = ? AND identifier = 1 "
                       "ORDER BY id"),
        {tableId});
    if (ids.isEmpty()) {
        db::Rows none;
        none.columns = {QStringLiteral("F")};
        return none;
    }
    const ReportSqlDialect& d = reportDialectOf(a);
    QStringList parts;
    for (int i = 0; i < ids.size(); ++i)
        parts << alias + d.name(ids[i].text(QStringLiteral("field_name")));
    QString f;
    // One field keeps its own type. Several are cast to text and joined with ||, and COALESCE is
    // needed because a single NULL would turn the whole text into NULL. Quoting aside, fields code
    // and year with separator "-" give COALESCE(CAST(T1.code AS TEXT), '') || '-' ||
    // COALESCE(CAST(T1.year AS TEXT), '').
    if (parts.size() == 1) {
        f = parts.first();
    } else {
        QStringList wrapped;
        for (const QString& p : parts)
            wrapped << QStringLiteral("COALESCE(CAST(") + p + QStringLiteral(" AS TEXT), '')");
        f = wrapped.join(QStringLiteral(" || ") + d.textLiteral(separator) +
                         QStringLiteral(" || "));
    }
    return oneRow(QStringLiteral("F"), f);
}

} // namespace

// isReportViewName() must recognise what is made here, or the view can no longer be dropped or
// made a report file; change both together.
QString reportViewName(int systemId, int reportId)
{
    return QStringLiteral("VW_RPG_%1_%2").arg(systemId).arg(reportId);
}

// Returns the view's name, or an empty text when the report cannot be built or the database
// refuses the view. The name is not written to P_RPG here.
QString CreateReportView(db::Connection& a, int reportId, int systemId, int regionId)
{
    const QString name = reportViewName(systemId, reportId);
    QString query;
    try {
        // A view definition cannot take bound parameters, so the values are written into the text.
        query = assembleReportSql(buildReportStatement(a, reportId, regionId), reportDialectOf(a),
                                  ReportValues::Inline)
                    .query.text;
    } catch (const ReportSqlError&) {
        return {};
    }
    try {
        db::createOrReplaceView(a, name, query);
        return name;
    } catch (const db::DbError&) {
        return {};
    }
}

// Works out the levels of a report and stores them: each level's query and summary on the row of
// its field, the last level's query and the counts in P_RPG. The statement is built before the
// transaction opens, so a definition that cannot be built leaves the earlier results in place.
void CreateFieldList(db::Connection& a, int reportId, int regionId)
{
    ReportStatement s;
    try {
        s = buildReportStatement(a, reportId, regionId);
    } catch (const ReportSqlError& e) {
        throw asDbError(e);
    }
    const ReportSqlDialect& d = reportDialectOf(a);
    const int levels = int(s.levels.size());
    // Two levels give ",1,2,"; with a comma on both sides a level can be looked for as ",2,"
    // without hitting 12.
    QString allLevels = QStringLiteral(",");
    for (int k = 1; k <= levels; ++k)
        allLevels += QString::number(k) + u',';
    db::Tx tx(a);
    // Clears the results of the last run first, so a field that no longer forms a level keeps no
    // old query.
    a.exec(QStringLiteral("UPDATE P_RPG_Fields SET LevelNO = 0, L_Param = NULL, FinalSelect = "
                          "NULL, Select_This_Level = NULL, TitleFormula = NULL WHERE RPG_ID = ?"),
           {reportId});
    int functions = 0;
    for (const ReportColumn& c : s.columns) {
        if (c.function.isEmpty()) continue;
        ++functions;
        // A copy, since replace() changes the string itself. TitleFormula takes the title as an
        // SQL text literal: Teacher's becomes 'Teacher''s'.
        QString title = c.title;
        a.exec(QStringLiteral("UPDATE P_RPG_Fields SET TitleFormula = ? WHERE sid = ?"),
               {u'\'' + title.replace(u'\'', QStringLiteral("''")) + u'\'', c.sid});
        if (s.advanced && c.tempTag.isEmpty())
            a.exec(QStringLiteral("UPDATE P_RPG_Fields SET TempTag = ? WHERE sid = ?"),
                   {allLevels, c.sid});
    }
    // The statement was built before the update above, so the same tag is set in memory too, for
    // the level statements made from s below. A tag already set is kept in both places.
    if (s.advanced)
        for (ReportColumn& c : s.columns)
            if (!c.function.isEmpty() && c.tempTag.isEmpty()) c.tempTag = allLevels;
    for (const ReportLevel& level : s.levels) {
        const ReportStatement ls = buildLevelStatement(s, level.number);
        QStringList summary;
        // The first column and the level key are left out of the summary. Names count from 1 while
        // i counts from 0, so index 2 with a sum gives SUM(c3) AS c3.
        for (int i = 1; i < ls.columns.size(); ++i)
            if (i != ls.levelKey)
                summary << aggregateOfSummary(ls.columns[i].function) +
                               QStringLiteral("(c%1) AS c%1").arg(i + 1);
        const ReportColumn& c = s.columns[level.column];
        a.exec(QStringLiteral("UPDATE P_RPG_Fields SET LevelNO = ?, L_Param = ?, TitleFormula = ?, "
                              "FinalSelect = ?, Select_This_Level = ? WHERE sid = ?"),
               {level.number, level.placeholder, c.title,
                assembleReportSql(ls, d, ReportValues::Inline).query.text,
                summary.join(QStringLiteral(", ")), c.sid});
    }
    QStringList placeholders;
    for (const ReportLevel& level : s.levels)
        placeholders << level.placeholder;
    // The detail rows lie one step below the last level: with 2 levels this asks for number 3.
    // Without levels the report's own statement serves.
    const ReportStatement detail = levels ? buildLevelStatement(s, levels + 1) : s;
    a.exec(QStringLiteral("UPDATE P_RPG SET LastLevelSelect = ?, LastLevelParam = ?, Levels = ?, "
                          "FuncCount = ?, SumCounter = ? WHERE ID = ?"),
           {assembleReportSql(detail, d, ReportValues::Inline).query.text, placeholders.join(u','),
            levels, functions, QString::number(functions), reportId});
    tx.commit();
}

// The small readers text and number are captured by value, because the lambdas run later, after
// this function has returned.
void registerReportProcedures(db::ProcedureRegistry& registry)
{
    using Call = db::ProcCall;
    const auto text = [](Call& call, const char* name) {
        return call[QString::fromLatin1(name)].toString();
    };
    // Null, empty or non-numeric text gives 0, which several handlers take as not given.
    const auto number = [](Call& call, const char* name) {
        return call[QString::fromLatin1(name)].toString().trimmed().toInt();
    };

    registry.add({QStringLiteral("USP_RPT_Initialize"), {}, [](db::Connection& a, Call&) {
                      // Rows a broken save left without their report.
                      db::Tx tx(a);
                      for (const QString& table : kDetailTables)
                          a.exec(QStringLiteral("DELETE FROM %1 WHERE RPG_ID NOT IN "
                                                "(SELECT ID FROM P_RPG)")
                                     .arg(table));
                      tx.commit();
                  }});
    // A view stays only while its report exists and names it: when report 12 names VW_RPG_2_12, a
    // leftover VW_RPG_1_12 is dropped. Case is ignored, as in the name check. Views outside the
    // name form are passed over.
    registry.add({QStringLiteral("USP_RPT_DropUnusedReportView"), {}, [](db::Connection& a, Call&) {
                      for (const QString& view : viewNames(a)) {
                          int id = 0;
                          if (!isReportViewName(view, &id)) continue;
                          const QVariant kept = a.scalar(
                              QStringLiteral("SELECT ViewRpgName FROM P_RPG WHERE ID = ?"), {id});
                          if (kept.toString().trimmed().compare(view, Qt::CaseInsensitive) != 0)
                              dropReportView(a, view);
                      }
                  }});
    registry.add(
        {QStringLiteral("USP_RPT_DropView"),
         reportParams({{"@ViewName", "text"}, {"@RPG_ID", "int"}}),
         [text, number](db::Connection& a, Call& call) {
             const QString view = text(call, "@ViewName").trimmed();
             int id = 0;
             if (!isReportViewName(view, &id)) return;
             const int report = number(call, "@RPG_ID");
             // With a report id the view must be that report's own. Without one it is dropped only
             // if no report has the id in its name, so a report still in P_RPG keeps its view.
             if (report > 0
                     ? id != report
                     : !a.query(QStringLiteral("SELECT 1 FROM P_RPG WHERE ID = ?"), {id}).isEmpty())
                 return;
             dropReportView(a, view);
         }});
    registry.add(
        {QStringLiteral("USP_RPT_FixTablesID"), reportParams({{"@RPG_ID", "int"}}),
         [number](db::Connection& a, Call& call) { fixTablesId(a, number(call, "@RPG_ID")); }});
    registry.add({QStringLiteral("USP_RPT_Create_Seperator"),
                  reportParams({{"@RepName", "text"},
                                {"@systemid", "int"},
                                {"@RepNO", "int"},
                                {"@Region_Id", "text"}}),
                  [text, number](db::Connection& a, Call& call) {
                      const int system = number(call, "@systemid");
                      const int no = number(call, "@RepNO");
                      const QString region = text(call, "@Region_Id").trimmed();
                      if (no <= 0)
                          throw db::DbError(QStringLiteral("لطفا شماره گزارش را صحيح وارد کنيد"));
                      // The test for a taken number and the insert share one transaction, and a
                      // taken number throws before the insert.
                      db::Tx tx(a);
                      // Without a region the number is taken in the whole system.
                      QString taken =
                          QStringLiteral("SELECT 1 FROM P_RPG WHERE systemid = ? AND RepNO = ?");
                      QVariantList values = {system, no};
                      QVariant regionValue;
                      if (!region.isEmpty()) {
                          // Region 0 also meets rows whose Region_Id is NULL. Without a region,
                          // regionValue stays null and is stored so.
                          taken += QStringLiteral(" AND COALESCE(Region_Id, 0) = ?");
                          regionValue = region.toLongLong();
                          values << regionValue;
                      }
                      if (!a.query(taken, values).isEmpty())
                          throw db::DbError(QStringLiteral("گزارش با شماره %1 موجود است").arg(no));
                      a.exec(QStringLiteral("INSERT INTO P_RPG (RepName, systemid, RepNO, "
                                            "StoreMode, MaxCount, IsAdvanced, RepQuery, "
                                            "Region_Id) VALUES (?, ?, ?, 0, 0, 1, '', ?)"),
                             {text(call, "@RepName"), system, no, regionValue});
                      tx.commit();
                  }});
    registry.add({QStringLiteral("USP_RPT_CreateView"),
                  reportParams({{"@Rpg_Id", "int"}, {"@SystemId", "int"}, {"@Region_Id", "text"}}),
                  [number](db::Connection& a, Call& call) {
                      call.result.resultSets.append(oneRow(
                          QStringLiteral("F1"),
                          CreateReportView(a, number(call, "@Rpg_Id"), number(call, "@SystemId"),
                                           number(call, "@Region_Id"))));
                  }});
    registry.add(
        {QStringLiteral("USP_RPT_CreateFieldListForReport"),
         reportParams({{"@Rpg_Id", "int"}, {"@SystemId", "int"}, {"@Region_Id", "int"}}),
         [number](db::Connection& a, Call& call) {
             const int id = number(call, "@Rpg_Id");
             // Without a region the report's own region keeps its levels, as its text.
             const int region =
                 call[QStringLiteral("@Region_Id")].isNull()
                     ? a.scalar(
                            QStringLiteral("SELECT COALESCE(Region_Id, 0) FROM P_RPG WHERE ID = ?"),
                            {id})
                           .toInt()
                     : number(call, "@Region_Id");
             CreateFieldList(a, id, region);
         }});
    registry.add({QStringLiteral("USP_RPT_CREATE_FileReport"),
                  reportParams({{"@RPG_ID", "int"},
                                {"@SystemId", "int"},
                                {"@FileReportNO", "int"},
                                {"@NewField", "int"}}),
                  [number](db::Connection& a, Call& call) {
                      // A null @NewField asks for new fields like a non-zero one; 0 keeps the
                      // stored fields.
                      createFileReport(a, number(call, "@RPG_ID"), number(call, "@SystemId"),
                                       number(call, "@FileReportNO"),
                                       call[QStringLiteral("@NewField")].isNull() ||
                                           number(call, "@NewField") != 0);
                  }});
    // Both procedures share one body; header, captured by value for each, decides whether the
    // P_RPG row goes too.
    for (const bool header : {true, false})
        registry.add({header ? QStringLiteral("USP_RPT_DeleteReport")
                             : QStringLiteral("USP_RPT_DeleteReportExceptP_RPG"),
                      reportParams({{"@REP_NO", "int"},
                                    {"@SystemID", "int"},
                                    {"@Region_Id", "text"},
                                    {"@RPG_ID", "int"}}),
                      [header](db::Connection& a, Call& call) {
                          // Finding the report and deleting it happen in one transaction. The
                          // return value is the id found, or 0 when none matched.
                          db::Tx tx(a);
                          const int id = reportToDelete(a, call);
                          if (id > 0) deleteReportRows(a, id, header);
                          tx.commit();
                          call.result.returnValue = id;
                      }});
    registry.add(
        {QStringLiteral("USP_Insert_P_RPG_Condition_Group"),
         reportParams({{"@RPG_ID", "int"},
                       {"@Field_ID", "int"},
                       {"@Operand", "text"},
                       {"@Condition", "text"},
                       {"@TableName", "text"},
                       {"@Datatype", "text"},
                       {"@Tbl2_Name", "text"},
                       {"@Tbl2_Id", "int"},
                       {"@Fld2_Name", "text"},
                       {"@Fld2_ID", "int"},
                       {"@OpenParan", "text"},
                       {"@CloseParan", "text"},
                       {"@GroupNO", "int"}}),
         [text, number](db::Connection& a, Call& call) {
             const QVariant name =
                 a.scalar(QStringLiteral("SELECT field_name FROM v_al_fields WHERE id = ?"),
                          {number(call, "@Field_ID")});
             // Operand codes in this code go up to 21, so two characters hold them. Trimming comes
             // before the cut, or a leading space could cost a digit.
             a.exec(QStringLiteral(
                        "INSERT INTO P_RPG_Condition_Group (RPG_ID, Field_ID, Operand, Condition, "
                        "TableName, DataType, Tbl2_Name, Tbl2_Id, Fld2_Name, Fld2_ID, OpenParan, "
                        "CloseParan, Field_Name, GroupNO) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                        "?, ?, ?, ?)"),
                    {number(call, "@RPG_ID"), number(call, "@Field_ID"),
                     text(call, "@Operand").trimmed().left(2), text(call, "@Condition"),
                     text(call, "@TableName"), text(call, "@Datatype"), text(call, "@Tbl2_Name"),
                     number(call, "@Tbl2_Id"), text(call, "@Fld2_Name"), number(call, "@Fld2_ID"),
                     text(call, "@OpenParan").left(5), text(call, "@CloseParan").left(5),
                     name.isNull() ? QVariant(QString()) : name, number(call, "@GroupNO")});
         }});
    registry.add({QStringLiteral("USP_RPT_GetWhereRegion"),
                  reportParams({{"@RPG_ID", "int"}, {"@Region_ID", "int"}}),
                  [number](db::Connection& a, Call& call) {
                      const int region = number(call, "@Region_ID");
                      QString where;
                      // Region 0 means no restriction: the report is not even built, and the text
                      // stays empty.
                      if (region != 0) {
                          try {
                              // Just the region terms of the statement are turned into text and
                              // joined with AND, with their values written in, so the result needs
                              // no parameters beside it.
                              const ReportStatement s =
                                  buildReportStatement(a, number(call, "@RPG_ID"), region);
                              QStringList terms;
                              for (const ConditionTerm& t : s.regionTerms)
                                  terms << ConditionSqlText(t, s, reportDialectOf(a),
                                                            ReportValues::Inline)
                                               .text;
                              where = terms.join(QStringLiteral(" AND "));
                          } catch (const ReportSqlError& e) {
                              throw asDbError(e);
                          }
                      }
                      call.result.resultSets.append(oneRow(QStringLiteral("WhereRegion"), where));
                  }});
    registry.add(
        {QStringLiteral("USP_RPT_Repair_BoxId_Need"), reportParams({{"@RPG_ID", "int"}}),
         [number](db::Connection& a, Call& call) {
             const int id = number(call, "@RPG_ID");
             db::Tx tx(a);
             // Acts only on a report where no condition has a box: its conditions go into box 1
             // and form one group. If a single condition has a box number, nothing changes.
             // convertToStandard() copies conditions by their boxes, so it needs them filled.
             if (a.query(QStringLiteral("SELECT 1 FROM P_RPG_Condition WHERE RPG_ID = ? AND "
                                        "(COALESCE(BoxId1, 0) > 0 OR COALESCE(BoxId2, 0) > 0 OR "
                                        "COALESCE(BoxId3, 0) > 0 OR COALESCE(BoxId4, 0) > 0 OR "
                                        "COALESCE(BoxId5, 0) > 0 OR COALESCE(BoxId6, 0) > 0 OR "
                                        "COALESCE(BoxId7, 0) > 0 OR COALESCE(BoxId8, 0) > 0 OR "
                                        "COALESCE(BoxId9, 0) > 0)"),
                         {id})
                     .isEmpty())
                 a.exec(QStringLiteral("UPDATE P_RPG_Condition SET BoxId1 = 1, BoxId2 = 0, "
                                       "BoxId3 = 0, BoxId4 = 0, BoxId5 = 0, BoxId6 = 0, "
                                       "BoxId7 = 0, BoxId8 = 0, BoxId9 = 0 WHERE RPG_ID = ?"),
                        {id});
             tx.commit();
         }});
    registry.add(
        {QStringLiteral("USP_RPT_ConvertToStandart"), reportParams({{"@Id", "int"}}),
         [number](db::Connection& a, Call& call) { convertToStandard(a, number(call, "@Id")); }});
    registry.add(
        {QStringLiteral("USP_RPT_GetINStatement"), reportParams({{"@id", "int"}}),
         [number](db::Connection& a, Call& call) {
             const db::Rows r =
                 a.query(QStringLiteral("SELECT f.field_name, t.table_name FROM v_al_fields f "
                                        "INNER JOIN VW_al_tables_Forms t ON t.id = f.table_id "
                                        "WHERE f.id = ?"),
                         {number(call, "@id")});
             // An unknown field gives the column Statement without a row. Quoting aside, field
             // code of table b_x gives (SELECT code FROM b_x), a subquery that can follow IN.
             db::Rows out;
             out.columns = {QStringLiteral("Statement")};
             if (!r.isEmpty() && !r[0].text(QStringLiteral("field_name")).isEmpty()) {
                 const ReportSqlDialect& d = reportDialectOf(a);
                 out.values.append({QStringLiteral("(SELECT ") +
                                    d.name(r[0].text(QStringLiteral("field_name"))) +
                                    QStringLiteral(" FROM ") +
                                    d.name(r[0].text(QStringLiteral("table_name"))) + u')'});
             }
             call.result.resultSets.append(out);
         }});
    registry.add(
        {QStringLiteral("USP_RPT_GetOperandList"), reportParams({{"@RPG_ID", "int"}}),
         [number](db::Connection& a, Call& call) {
             // The outer joins keep a condition whose field, compared field or operator is not
             // found, with nulls in its place. The bracket marks make sense only in row order,
             // hence the sort by sid.
             call.result.resultSets.append(a.query(
                 QStringLiteral("SELECT c.TableName, f.field_name, c.Condition, o.OP, "
                                "c.Tbl2_Name AS Tbl2_name, f2.field_name AS Fld2Name, c.Fld2_ID, "
                                "o.Grp, c.OpenParan, o.name FROM P_RPG_Condition c "
                                "LEFT OUTER JOIN v_al_fields f ON f.id = c.Field_ID "
                                "LEFT OUTER JOIN v_al_fields f2 ON f2.id = c.Fld2_ID "
                                "LEFT OUTER JOIN P_Operand o ON o.id = c.Operand "
                                "WHERE c.RPG_ID = ? ORDER BY c.sid"),
                 {number(call, "@RPG_ID")}));
         }});
    registry.add(
        {QStringLiteral("USP_RPT_GetOperandList_Group"),
         reportParams({{"@ID", "int"}, {"@GroupNO", "int"}}),
         [number](db::Connection& a, Call& call) {
             call.result.resultSets.append(a.query(
                 QStringLiteral("SELECT c.TableName, f.field_name, c.Tbl2_Name, c.Tbl2_Id, "
                                "c.Fld2_Name, c.Fld2_ID, c.OpenParan, c.CloseParan, c.Condition, "
                                "c.Operand, o.Grp, c.DataType AS Datatype, o.OP, "
                                "f2.field_name AS Fld2Name FROM P_RPG_Condition_Group c "
                                "LEFT OUTER JOIN v_al_fields f ON f.id = c.Field_ID "
                                "LEFT OUTER JOIN v_al_fields f2 ON f2.id = c.Fld2_ID "
                                "LEFT OUTER JOIN P_Operand o ON o.id = c.Operand "
                                "WHERE c.RPG_ID = ? AND c.GroupNO = ? ORDER BY c.SID"),
                 {number(call, "@ID"), number(call, "@GroupNO")}));
         }});
    registry.add(
        {QStringLiteral("USP_RPT_GetTableRelations"), reportParams({{"@Id", "int"}, {"@M", "int"}}),
         [number](db::Connection& a, Call& call) {
             // Both halves put this table's field first. The first lists its fields that point to
             // a master, the second the fields of other tables that point to it; f.table_id <> ?
             // leaves out a relation of the table with itself, which the first half has already
             // given.
             const int id = number(call, "@Id");
             // The two views are unions: joined to themselves they were read again for each
             // row (seconds on the demo), so each is read once into a set of its own.
             call.result.resultSets.append(a.query(
                 QStringLiteral(
                     "WITH fl AS MATERIALIZED (SELECT id, table_id, field_title, masterfield "
                     "FROM v_al_fields), "
                     "tb AS MATERIALIZED (SELECT id, table_title FROM VW_al_tables_Forms) "
                     "SELECT f.id AS \"شناسه1\", f.field_title AS \"فيلد1\", f.table_id AS "
                     "\"کد1\", "
                     "t.table_title AS \"جدول1\", 'به' AS \"به\", m.table_id AS \"کد2\", "
                     "mt.table_title AS \"جدول2\", m.id AS \"شناسه2\", m.field_title AS \"فيلد2\" "
                     "FROM fl f INNER JOIN fl m ON m.id = f.masterfield "
                     "INNER JOIN tb t ON t.id = f.table_id "
                     "INNER JOIN tb mt ON mt.id = m.table_id WHERE f.table_id = ? "
                     "UNION ALL "
                     "SELECT m.id, m.field_title, m.table_id, mt.table_title, 'به', f.table_id, "
                     "t.table_title, f.id, f.field_title "
                     "FROM fl f INNER JOIN fl m ON m.id = f.masterfield "
                     "INNER JOIN tb t ON t.id = f.table_id "
                     "INNER JOIN tb mt ON mt.id = m.table_id "
                     "WHERE m.table_id = ? AND f.table_id <> ? ORDER BY 1, 8"),
                 {id, id, id}));
         }});
    registry.add({QStringLiteral("Get_RelationCodes"), reportParams({{"@TableList", "text"}}),
                  [text](db::Connection& a, Call& call) {
                      QVariantList ids;
                      // Pieces that are not whole numbers are passed over: "4, x,7" gives 4 and 7.
                      for (const QString& part : text(call, "@TableList").split(u','))
                          if (bool ok = false; part.trimmed().toInt(&ok), ok)
                              ids << part.trimmed().toInt();
                      db::Rows out;
                      out.columns = {QStringLiteral("F1")};
                      if (!ids.isEmpty()) {
                          // The marks stand twice in the query, so the ids are bound twice: for 4
                          // and 7 the text holds "?,?" in two places and four values follow. A
                          // relation counts when both of its tables are in the list.
                          QStringList marks(ids.size(), QStringLiteral("?"));
                          const QString in = marks.join(u',');
                          const db::Rows r = a.query(
                              QStringLiteral("SELECT f.id AS a, m.id AS b FROM v_al_fields f "
                                             "INNER JOIN v_al_fields m ON m.id = f.masterfield "
                                             "WHERE f.table_id IN (%1) AND m.table_id IN (%1)")
                                  .arg(in),
                              ids + ids);
                          // Both ends of each relation are collected: 12 to 3 and 15 to 3 give 12,
                          // 3, 15, 3 and in the end "3,12,15".
                          QList<qint64> codes;
                          for (int i = 0; i < r.size(); ++i)
                              codes << r[i].integer(QStringLiteral("a"))
                                    << r[i].integer(QStringLiteral("b"));
                          // unique() removes neighbouring duplicates only, so the sort must come
                          // first.
                          std::sort(codes.begin(), codes.end());
                          codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
                          QStringList list;
                          for (qint64 c : codes)
                              list << QString::number(c);
                          if (!list.isEmpty()) out.values.append({list.join(u',')});
                      }
                      call.result.resultSets.append(out);
                  }});
    registry.add({QStringLiteral("GetLinkedFields"),
                  reportParams({{"@TableID", "int"}, {"@Alias", "text"}, {"@Seperator", "text"}}),
                  [text, number](db::Connection& a, Call& call) {
                      // A null separator becomes one space, while an empty one is kept. The alias
                      // is trimmed first, since its form is checked from end to end.
                      call.result.resultSets.append(linkedFields(
                          a, number(call, "@TableID"), text(call, "@Alias").trimmed(),
                          call[QStringLiteral("@Seperator")].isNull() ? QStringLiteral(" ")
                                                                      : text(call, "@Seperator")));
                  }});
}

} // namespace server
