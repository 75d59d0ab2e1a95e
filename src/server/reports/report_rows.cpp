/*
 * Writes a report definition into the P_RPG tables and then derives its SQL, view and field list
 * from it. Constructing a ReportRows inserts the header row and keeps its id, which each add
 * method puts on the rows it inserts; the running file and field counters turn the order of the
 * calls into stored order numbers. storeReportSql works from the report id alone, so the
 * definition's rows must be in place before it is called. It stores the SQL texts first and builds
 * the view, the drill-down columns and the report file after them.
 */
#include "server/reports/report_rows.h"

#include "db/connection.h"
#include "db/transaction.h"
#include "server/reports/proc_reports.h"
#include "server/reports/report_sql.h"

namespace server
{

namespace
{
// In Qt 6 a QVariant holding a null QString does not count as null itself, so a null text is
// turned into a typed null QVariant. An empty but non-null string stays a text.
QVariant reportTextOrNull(const QString& s)
{
    return s.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(s);
}
} // namespace

ReportRows::ReportRows(db::Connection& a, const Header& h) : m_a(a)
{
    // RETURNING hands back the id from the insert itself, so no second query has to find the new
    // row. Two columns are named unlike their source: IsAdvanced takes h.standard and Cond takes
    // h.groupMode.
    m_id = int(a.scalar(QStringLiteral("INSERT INTO P_RPG (RepName, systemid, Region_Id, RepNO, "
                                       "StoreMode, MaxCount, SetDistinct, IsAdvanced, Cond) "
                                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING ID"),
                        {h.name, h.systemId, h.regionId, h.number, h.storeMode, h.maxCount,
                         h.distinct ? 1 : 0, h.standard ? 1 : 0, h.groupMode})
                   .toLongLong());
}

void ReportRows::addFile(int tableId, const QString& join, const QString& alias)
{
    // The first insert must come first, because its sid ties the alias row to this use of the
    // table. One table can thus be added twice under two aliases.
    const QVariant sid = m_a.scalar(QStringLiteral("INSERT INTO P_RPG_Tables (RPG_ID, Table_id, "
                                                   "Join_Type) VALUES (?, ?, ?) RETURNING sid"),
                                    {m_id, tableId, join});
    m_a.exec(QStringLiteral("INSERT INTO P_RPG_AlTables (RPG_ID, w, Tableid, AliasName, ListNo, "
                            "P_RPG_Tables_id) VALUES (?, 1, ?, ?, ?, ?)"),
             {m_id, tableId, alias, m_files++, sid});
}

void ReportRows::addField(const Field& f)
{
    // Counted up before use, so Select_Serial gets the new value, whereas ListNo in addFile gets
    // the counter's value before its step. Fields therefore have to be added in the order they are
    // to be numbered.
    ++m_fields;
    // f.fieldId is bound twice, once for Field_ID and once for the lookup of FieldLatin, which
    // becomes NULL when v_al_fields has no such id. The formula also goes in twice, to CalculateF
    // and CalculateL. The values must keep the order of the placeholders.
    m_a.exec(QStringLiteral("INSERT INTO P_RPG_Fields (RPG_ID, Field_ID, Sort, SortType, Paging, "
                            "Field_Tilte, FieldLatin, Field_DataType, TableName, Select_Serial, "
                            "fn, f_width, ShowLevel, TempTag, IsHide, CalculateF, CalculateL, "
                            "GroupNO) VALUES (?, ?, ?, ?, ?, ?, (SELECT field_name FROM "
                            "v_al_fields WHERE id = ?), ?, ?, ?, ?, 20, ?, ?, ?, ?, ?, ?)"),
             {m_id, f.fieldId, f.sort, f.sortType, f.paging ? 1 : 0, f.title, f.fieldId, f.type,
              f.alias, m_fields, f.function, f.showLevel, f.tempTag, f.hidden ? 1 : 0, f.formula,
              f.formula, f.groupNo});
}

void ReportRows::addCondition(const Condition& c)
{
    // BoxId is the literal 1 in the statement, so the nine entries of c.boxes fill BoxId1 to
    // BoxId9: boxes[0] goes to BoxId1 and boxes[8] to BoxId9.
    m_a.exec(QStringLiteral(
                 "INSERT INTO P_RPG_Condition (RPG_ID, Field_ID, Operand, Condition, TableName, "
                 "DataType, Tbl2_Name, Tbl2_Id, Fld2_Name, Fld2_ID, OpenParan, CloseParan, BoxId, "
                 "BoxId1, BoxId2, BoxId3, BoxId4, BoxId5, BoxId6, BoxId7, BoxId8, BoxId9) "
                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             {m_id,
              c.fieldId,
              c.operand,
              c.value,
              c.alias,
              c.dataType,
              reportTextOrNull(c.table2),
              c.table2Id,
              QString(),
              c.field2Id,
              c.open,
              c.close,
              c.boxes[0],
              c.boxes[1],
              c.boxes[2],
              c.boxes[3],
              c.boxes[4],
              c.boxes[5],
              c.boxes[6],
              c.boxes[7],
              c.boxes[8]});
}

void ReportRows::addGroupCondition(int group, const Condition& c)
{
    // Goes through the procedure instead of a direct insert, with `group` as the group number.
    // c.boxes is not passed on.
    m_a.call(QStringLiteral("USP_Insert_P_RPG_Condition_Group"),
             {{QStringLiteral("@RPG_ID"), m_id},
              {QStringLiteral("@Field_ID"), c.fieldId},
              {QStringLiteral("@Operand"), c.operand},
              {QStringLiteral("@Condition"), c.value},
              {QStringLiteral("@TableName"), c.alias},
              {QStringLiteral("@Datatype"), c.dataType},
              {QStringLiteral("@Tbl2_Name"), c.table2},
              {QStringLiteral("@Tbl2_Id"), c.table2Id},
              {QStringLiteral("@Fld2_Name"), QString()},
              {QStringLiteral("@Fld2_ID"), c.field2Id},
              {QStringLiteral("@OpenParan"), c.open},
              {QStringLiteral("@CloseParan"), c.close},
              {QStringLiteral("@GroupNO"), group}});
}

void ReportRows::addRelation(const QString& alias1, int field1, const QString& alias2, int field2)
{
    // The caller gives only field ids; each side's table id is looked up from its field, which is
    // why field1 and field2 are both bound twice. The aliases tell two uses of the same table
    // apart.
    m_a.exec(QStringLiteral("INSERT INTO P_Rpg_Relation (RPG_ID, Table1_id, Table1Name, Field1_id, "
                            "Table2_id, Table2Name, Field2_id) VALUES (?, (SELECT table_id FROM "
                            "v_al_fields WHERE id = ?), ?, ?, (SELECT table_id FROM v_al_fields "
                            "WHERE id = ?), ?, ?)"),
             {m_id, field1, alias1, field1, field2, alias2, field2});
}

void storeReportSql(db::Connection& a, int reportId, int regionId, bool reportFile)
{
    // Both texts are built before the first update, so an exception from either leaves the stored
    // SQL as it was. The values are asked for inline because only the text members are saved
    // below.
    const ReportStatement s = buildReportStatement(a, reportId, regionId);
    const ReportSqlTexts t = assembleReportSql(s, reportDialectOf(a), ReportValues::Inline);
    const int system =
        a.scalar(QStringLiteral("SELECT systemid FROM P_RPG WHERE ID = ?"), {reportId}).toInt();
    {
        db::Tx tx(a);
        a.exec(
            QStringLiteral("UPDATE P_RPG SET RepQuery = ?, RepFromClouse = ?, OrderByClouse = ?, "
                           "SelectClouse = ?, WhereCluse = ?, GrpBy = ?, joins = '', "
                           "NoBreakRepQuery = NULL, OrderByTitle = '' WHERE ID = ?"),
            {t.query.text, t.from.text, t.orderBy.text, t.select.text, t.where.text, t.groupBy.text,
             reportId});
        // The texts are committed before the view is tried, so they stay stored even if no view
        // comes of it.
        tx.commit();
    }
    const QString view = CreateReportView(a, reportId, system, regionId);
    // Without a view the report keeps its earlier ViewRpgName and IsReportFile, and neither the
    // field list nor the report file is made.
    if (view.isEmpty()) return;
    a.exec(QStringLiteral("UPDATE P_RPG SET ViewRpgName = ?, IsReportFile = ? WHERE ID = ?"),
           {view, reportFile ? 1 : 0, reportId});
    // Takes the same regionId as the statement and the view, so that the drill-down texts are
    // limited to the same region as the report.
    CreateFieldList(a, reportId, regionId);
    if (reportFile)
        a.call(QStringLiteral("USP_RPT_CREATE_FileReport"), {{QStringLiteral("@RPG_ID"), reportId},
                                                             {QStringLiteral("@SystemId"), system},
                                                             {QStringLiteral("@FileReportNO"), 0},
                                                             {QStringLiteral("@NewField"), 1}});
}

} // namespace server
