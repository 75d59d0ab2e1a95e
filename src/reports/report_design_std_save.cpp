#include "reports/report_design_std_save.h"

#include "core/jalali.h"
#include "core/session.h"
#include "db/connection.h"
#include "db/rows.h"
#include "db/transaction.h"
#include "server/proc_reports.h"
#include "server/report_sql_dialect.h"

namespace reports
{

namespace
{

bool filled(const DesignRows& g, int r, int c)
{
    return !g.trimmed(r, c).isEmpty();
}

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

bool isDateValueRow(const DesignRows& g, int r)
{
    return operatorId(g, r) <= 13 &&
           g.trimmed(r, cDataType).compare(QLatin1String("datetime"), Qt::CaseInsensitive) == 0;
}

QString storedValue(const DesignRows& g, int r)
{
    const QString v = g.cell(r, cValue);
    return isDateValueRow(g, r) ? ShortJalaliToGregorian(v.trimmed()) : v;
}

QString shownValue(const QString& stored, const QString& dataType, int op)
{
    if (op <= 13 && dataType.compare(QLatin1String("datetime"), Qt::CaseInsensitive) == 0) {
        const QString j = GregorianToJalali(stored.trimmed().left(10).replace(u'-', u'/'));
        if (!j.isEmpty()) return j;
    }
    return stored;
}

int opOf(const QVariant& v)
{
    bool ok = false;
    const int id = textOf(v).trimmed().toInt(&ok);
    return ok ? id : 1000;
}

void loadFiles(db::Connection& a, int id, StdDesign& d)
{
    const db::Rows rows = a.query(
        QStringLiteral("SELECT table_title, VW_al_tables_Forms.id AS id, P_RPG_AlTables.AliasName "
                       "AS AliasName, P_RPG_Tables.Join_Type AS Join_Type FROM P_RPG_Tables "
                       "INNER JOIN VW_al_tables_Forms ON VW_al_tables_Forms.id = "
                       "P_RPG_Tables.Table_id LEFT OUTER JOIN P_RPG_AlTables ON "
                       "P_RPG_AlTables.RPG_ID = P_RPG_Tables.RPG_ID AND P_RPG_Tables_id = "
                       "P_RPG_Tables.sid WHERE P_RPG_Tables.RPG_ID = ? ORDER BY "
                       "P_RPG_Tables.sid"),
        {id});
    d.files = DesignFiles();
    for (int i = 0; i < rows.size(); ++i) {
        d.files.alias << rows[i].text(QStringLiteral("AliasName"));
        d.files.tableId << rows[i].text(QStringLiteral("id"));
        QString join = rows[i].text(QStringLiteral("Join_Type")).trimmed();
        if (join.isEmpty()) join = i == 0 ? kMainJoin : QStringLiteral("AND");
        d.files.join << join;
    }
    d.aliases = AliasRegister();
    const db::Rows reg = a.query(QStringLiteral("SELECT Tableid, AliasName, w, ListNo FROM "
                                                "P_RPG_AlTables WHERE w = 1 AND RPG_ID = ? ORDER "
                                                "BY sid"),
                                 {id});
    for (int i = 0; i < reg.size(); ++i)
        d.aliases.append(reg[i].text(QStringLiteral("Tableid")),
                         reg[i].text(QStringLiteral("AliasName")), reg[i].text(QStringLiteral("w")),
                         int(reg[i].integer(QStringLiteral("ListNo"))));
}

void loadFields(db::Connection& a, int id, StdDesign& d)
{
    const db::Rows rows = a.query(
        QStringLiteral("SELECT P_RPG_Fields.f_width, P_RPG_Fields.TableName, "
                       "P_RPG_Fields.Field_Tilte, P_RPG_Fields.Field_id, "
                       "P_RPG_Fields.Field_DataType, P_RPG_Fields.sort, P_RPG_Fields.GroupNO, "
                       "P_RPG_Fields.sortType, P_RPG_Fields.fn, P_RPG_Fields.paging, "
                       "Select_Serial, CalculateF, CalculateL, ShowLevel, IsHide FROM "
                       "P_RPG_Fields INNER JOIN v_al_fields ON v_al_fields.id = "
                       "P_RPG_Fields.Field_id WHERE RPG_ID = ? ORDER BY Select_Serial"),
        {id});
    d.fields = DesignRows(fieldGridHeader());
    d.fields.rows.removeLast();
    for (int i = 0; i < rows.size(); ++i) {
        const db::Row r = rows[i];
        QStringList c = DesignRows::blankRow();
        c[fSerial] = r.text(QStringLiteral("Select_Serial"));
        c[fFile] = r.text(QStringLiteral("TableName"));
        c[fTitle] = r.text(QStringLiteral("Field_Tilte"));
        c[fType] = r.text(QStringLiteral("Field_DataType"));
        c[fSort] = r.text(QStringLiteral("sort")).trimmed();
        const QString sortType = r.text(QStringLiteral("sortType")).trimmed();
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
        const QString fieldId = r.text(QStringLiteral("Field_id"));
        c[fFieldId] = fieldId;
        c[fGroupNo] = idText(r[QStringLiteral("GroupNO")]);
        if (fieldId == QLatin1String("-1")) c[fKind] = QStringLiteral("1");
        if (fieldId == QLatin1String("-2")) {
            c[fKind] = QStringLiteral("-2");
            const int k = c[fGroupNo].toInt();
            if (k >= 1 && k <= kConditionGroups) d.groupCaptions[k - 1] = c[fTitle];
        }
        d.fields.rows << c;
    }
    if (d.fields.rowCount() < 2) d.fields.rows << DesignRows::blankRow();
}

void loadConditions(db::Connection& a, int id, StdDesign& d)
{
    const db::Rows rows = a.query(
        QStringLiteral("SELECT v_al_fields.field_title, P_RPG_Condition.Field_id, Operand, "
                       "Condition, P_RPG_Condition.TableName, P_Operand.name AS P_Operand_name, "
                       "P_RPG_Condition.Datatype, BoxId, OpenParan, CloseParan, "
                       "P_RPG_Condition.Tbl2_Name, P_RPG_Condition.Tbl2_Id, "
                       "P_RPG_Condition.Fld2_Name, P_RPG_Condition.Fld2_ID FROM P_RPG_Condition "
                       "INNER JOIN v_al_fields ON v_al_fields.id = P_RPG_Condition.Field_id LEFT "
                       "OUTER JOIN P_Operand ON P_Operand.id = P_RPG_Condition.Operand WHERE "
                       "RPG_ID = ? ORDER BY P_RPG_Condition.sid"),
        {id});
    d.conditions = DesignRows(conditionGridHeader());
    d.conditions.rows.removeLast();
    for (int i = 0; i < rows.size() && i < kDesignRowLimit; ++i) {
        const db::Row r = rows[i];
        QStringList c = DesignRows::blankRow();
        c[cOpen] = r.text(QStringLiteral("OpenParan"));
        c[cClose] = r.text(QStringLiteral("CloseParan"));
        c[cFile] = r.text(QStringLiteral("TableName"));
        c[cTitle] = r.text(QStringLiteral("field_title"));
        c[cOperatorName] = r.text(QStringLiteral("P_Operand_name"));
        c[cFieldId] = r.text(QStringLiteral("Field_id"));
        c[cOperator] = r.text(QStringLiteral("Operand")).trimmed();
        c[cTable2] = r.text(QStringLiteral("Tbl2_Name"));
        c[cTable2Id] = idText(r[QStringLiteral("Tbl2_Id")]);
        c[cField2] = r.text(QStringLiteral("Fld2_Name"));
        c[cField2Id] = idText(r[QStringLiteral("Fld2_ID")]);
        c[cBox] = r.text(QStringLiteral("BoxId"));
        c[cDataType] = r.text(QStringLiteral("Datatype"));
        c[cValue] = shownValue(r.text(QStringLiteral("Condition")), c[cDataType],
                               opOf(r[QStringLiteral("Operand")]));
        d.conditions.rows << c;
    }
    if (d.conditions.rowCount() < 2) d.conditions.rows << DesignRows::blankRow();
}

void loadGroups(db::Connection& a, int id, StdDesign& d)
{
    const db::Rows rows = a.query(
        QStringLiteral("SELECT CG.Field_ID, CG.Operand, CG.Condition, CG.TableName, CG.Datatype, "
                       "CG.Tbl2_Name, CG.Tbl2_Id, CG.Fld2_Name, CG.Fld2_ID, CG.OpenParan, "
                       "CG.CloseParan, CG.GroupNO, VF.field_title, PO.name AS OperandName FROM "
                       "P_RPG_Condition_Group CG INNER JOIN v_al_fields VF ON VF.id = CG.Field_ID "
                       "INNER JOIN P_Operand PO ON PO.id = CG.Operand WHERE CG.RPG_ID = ? ORDER "
                       "BY CG.SID"),
        {id});
    for (int i = 0; i < rows.size(); ++i) {
        const db::Row r = rows[i];
        if (r[QStringLiteral("GroupNO")].isNull()) continue;
        const int k = int(r.integer(QStringLiteral("GroupNO")));
        if (k < 1 || k > kConditionGroups) break;
        DesignRows& g = d.groups[k - 1];
        const int row = AppendBlankRow(g);
        if (row < 0) continue;
        g.setCell(row, cOpen, r.text(QStringLiteral("OpenParan")));
        g.setCell(row, cFile, r.text(QStringLiteral("TableName")));
        g.setCell(row, cTitle, r.text(QStringLiteral("field_title")));
        g.setCell(row, cOperatorName, r.text(QStringLiteral("OperandName")));
        g.setCell(row, cTable2, r.text(QStringLiteral("Tbl2_Name")));
        g.setCell(row, cField2, r.text(QStringLiteral("Fld2_Name")));
        g.setCell(row, cClose, r.text(QStringLiteral("CloseParan")));
        g.setCell(row, cFieldId, r.text(QStringLiteral("Field_ID")));
        g.setCell(row, cBox, QStringLiteral("1")); // a row with a field had it picked
        g.setCell(row, cOperator, r.text(QStringLiteral("Operand")).trimmed());
        g.setCell(row, cDataType, r.text(QStringLiteral("Datatype")));
        g.setCell(row, cTable2Id, idText(r[QStringLiteral("Tbl2_Id")]));
        g.setCell(row, cField2Id, idText(r[QStringLiteral("Fld2_ID")]));
        g.setCell(row, cValue,
                  shownValue(r.text(QStringLiteral("Condition")), g.cell(row, cDataType),
                             opOf(r[QStringLiteral("Operand")])));
    }
}

void loadRelations(db::Connection& a, int id, StdDesign& d)
{
    const db::Rows rows = a.query(
        QStringLiteral("SELECT P_Rpg_Relation.Field1_id, P_Rpg_Relation.Field2_id, Table1_id, "
                       "Table1Name, Table2_id, Table2Name, v_al_fields1.field_title AS "
                       "field_title1, v_al_fields2.field_title AS field_title2 FROM "
                       "P_Rpg_Relation INNER JOIN v_al_fields v_al_fields1 ON v_al_fields1.id = "
                       "P_Rpg_Relation.Field1_id INNER JOIN v_al_fields v_al_fields2 ON "
                       "v_al_fields2.id = P_Rpg_Relation.Field2_id WHERE RPG_ID = ? ORDER BY "
                       "P_Rpg_Relation.sid"),
        {id});
    d.relations = DesignRows(relationGridHeader());
    d.relations.rows.removeLast();
    for (int i = 0; i < rows.size(); ++i) {
        QStringList c = DesignRows::blankRow();
        c[rFile1] = rows[i].text(QStringLiteral("Table1Name"));
        c[rField1] = rows[i].text(QStringLiteral("field_title1"));
        c[rFile2] = rows[i].text(QStringLiteral("Table2Name"));
        c[rField2] = rows[i].text(QStringLiteral("field_title2"));
        c[rTable1Id] = rows[i].text(QStringLiteral("Table1_id"));
        c[rField1Id] = rows[i].text(QStringLiteral("Field1_id"));
        c[rTable2Id] = rows[i].text(QStringLiteral("Table2_id"));
        c[rField2Id] = rows[i].text(QStringLiteral("Field2_id"));
        d.relations.rows << c;
    }
    if (d.relations.rowCount() < 2) d.relations.rows << DesignRows::blankRow();
}

// Steps of the rows: files and aliases, columns, conditions, groups, relations.
void writeFiles(db::Connection& a, int id, const StdDesign& d)
{
    for (int i = 0; i < d.files.count(); ++i) {
        const QVariant sid = a.scalar(QStringLiteral("INSERT INTO P_RPG_Tables (RPG_ID, Table_id, "
                                                     "Join_Type) VALUES (?, ?, ?) RETURNING sid"),
                                      {id, numberOrNull(d.files.tableId[i]), d.files.join[i]});
        const int entry = int(d.aliases.listNo.indexOf(QString::number(i)));
        const QString table = entry >= 0 ? d.aliases.tableId[entry] : d.files.tableId[i];
        const QString alias = entry >= 0 ? d.aliases.aliasName[entry] : d.files.alias[i];
        a.exec(QStringLiteral("INSERT INTO P_RPG_AlTables (RPG_ID, w, Tableid, AliasName, ListNo, "
                              "P_RPG_Tables_id) VALUES (?, 1, ?, ?, ?, ?)"),
               {id, numberOrNull(table), alias, i, sid});
    }
}

void writeFields(db::Connection& a, int id, StdDesign& d)
{
    for (int r = 1; r < d.fields.rowCount(); ++r) {
        if (d.fields.trimmed(r, fFieldId).isEmpty()) continue;
        bool widthOk = false;
        d.fields.cell(r, fWidth).trimmed().toInt(&widthOk);
        if (!widthOk) d.fields.setCell(r, fWidth, QStringLiteral("20"));
        const QString sortType = d.fields.trimmed(r, fSortType);
        a.exec(QStringLiteral("INSERT INTO P_RPG_Fields (RPG_ID, Field_ID, Sort, SortType, Paging, "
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
                d.fields.trimmed(r, fHidden) == QLatin1String("*") ? 1 : 0,
                d.fields.cell(r, fFormula), d.fields.cell(r, fSqlFormula),
                numberOrNull(d.fields.cell(r, fGroupNo))});
    }
}

void writeConditions(db::Connection& a, int id, const StdDesign& d)
{
    const DesignRows& g = d.conditions;
    for (int r = 1; r < g.rowCount(); ++r) {
        if (!filled(g, r, cFieldId) || !filled(g, r, cOperator) || !filled(g, r, cFile)) continue;
        if (!filled(g, r, cValue) && !(filled(g, r, cTable2) && filled(g, r, cField2))) continue;
        a.exec(QStringLiteral("INSERT INTO P_RPG_Condition (RPG_ID, Field_ID, Operand, Condition, "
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

void writeGroups(db::Connection& a, int id, const StdDesign& d)
{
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

void writeRelations(db::Connection& a, int id, const StdDesign& d)
{
    const DesignRows& g = d.relations;
    for (int r = 1; r < g.rowCount(); ++r) {
        if (!filled(g, r, rFile1) || !filled(g, r, rField1Id) || !filled(g, r, rFile2) ||
            !filled(g, r, rField2Id))
            continue;
        a.exec(QStringLiteral("INSERT INTO P_Rpg_Relation (RPG_ID, Table1_id, Table1Name, "
                              "Field1_id, Table2_id, Table2Name, Field2_id) VALUES (?, ?, ?, ?, "
                              "?, ?, ?)"),
               {id, numberOrNull(g.cell(r, rTable1Id)), g.cell(r, rFile1),
                numberOrNull(g.cell(r, rField1Id)), numberOrNull(g.cell(r, rTable2Id)),
                g.cell(r, rFile2), numberOrNull(g.cell(r, rField2Id))});
    }
}

} // namespace

StdDesign::StdDesign()
    : fields(fieldGridHeader()), conditions(conditionGridHeader()),
      relations(relationGridHeader())
{
    for (int k = 1; k <= kConditionGroups; ++k) {
        groups << DesignRows(conditionGridHeader());
        groupCaptions << QStringLiteral("گروه") + QString::number(k);
    }
}

void StdDesign::setPermission(int value)
{
    visible = value % 2 == 1;
    copy = value % 4 == 3;
    change = value % 8 == 7;
}

QString DefinitionSignature(const StdDesign& d)
{
    QString s = d.number + d.comment + d.title;
    for (bool b : {d.distinct, d.reportFile, d.visible, d.copy, d.change})
        s += b ? QLatin1Char('0') : QLatin1Char('1');
    s += QString::number(d.loadKind) + QString::number(d.storeMode) + d.maxCount;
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

void loadStdDesign(db::Connection& a, int reportId, StdDesign& d)
{
    loadFiles(a, reportId, d);
    loadFields(a, reportId, d);
    loadConditions(a, reportId, d);
    loadGroups(a, reportId, d);
    loadRelations(a, reportId, d);
}

int reportRegionClause(const foundation::Session& s, bool allRegions)
{
    if (allRegions || s.RegionIdText.trimmed() == QLatin1String("0")) return 0;
    return s.RegionIdText.trimmed().toInt();
}

bool reportNumberTaken(db::Connection& a, const foundation::Session& s, const StdSaveState& st,
                       int number)
{
    const int except = st.failedTest && st.failedNumber == number ? st.failedReportId : 0;
    return a.scalar(QStringLiteral("SELECT COUNT(*) FROM P_RPG WHERE RepNO = ? AND systemid = ? "
                                   "AND Region_Id = ? AND ID <> ?"),
                    {number, st.systemId, s.RegionIdText.trimmed().toInt(), except})
               .toLongLong() > 0;
}

StdSaveResult writeStdReport(db::Connection& a, const foundation::Session& s, StdSaveState& st,
                             StdDesign& d)
{
    const int number = d.number.trimmed().toInt();
    const int region = s.RegionIdText.trimmed().toInt();
    StdSaveResult out;
    db::Tx tx(a);
    int id = st.reportId;
    if (st.reportId != 0 && number == st.openedRepNo) {
        a.call(QStringLiteral("USP_RPT_DeleteReportExceptP_RPG"),
               {{QStringLiteral("@REP_NO"), QVariant(QMetaType(QMetaType::Int))},
                {QStringLiteral("@SystemID"), st.systemId},
                {QStringLiteral("@Region_Id"), s.RegionIdText},
                {QStringLiteral("@RPG_ID"), st.reportId}});
        a.exec(QStringLiteral("UPDATE P_RPG SET StoreMode = ?, MaxCount = ? WHERE ID = ?"),
               {d.storedMode(), d.rowsPerPage(), st.reportId});
    } else {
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

    out.statement = server::buildReportStatement(a, id, reportRegionClause(s, st.allRegions));
    const auto& dialect = server::reportDialectOf(a);
    const server::ReportSqlTexts t =
        server::assembleReportSql(out.statement, dialect, server::ReportValues::Inline);
    out.bound = server::assembleReportSql(out.statement, dialect, server::ReportValues::Bound);
    for (int i = 0, r = 1; i < out.statement.columns.size() && r < d.fields.rowCount(); ++r) {
        if (d.fields.trimmed(r, fFieldId).isEmpty()) continue;
        d.fields.setCell(r, fExpression,
                         server::reportExprText(out.statement.columns[i++].expr, out.statement,
                                                dialect, server::ReportValues::Inline)
                             .text);
    }
    a.exec(QStringLiteral("UPDATE P_RPG SET RepQuery = ?, RepFromClouse = ?, OrderByClouse = ?, "
                          "SelectClouse = ?, WhereCluse = ?, GrpBy = ?, IsAdvanced = 1, "
                          "SetDistinct = ?, joins = '', Cond1 = 0, Cond2 = 0, Cond3 = 0, Cond4 = "
                          "0, Cond5 = 0, Cond6 = 0, Cond7 = 0, Cond8 = 0, Cond9 = 0, Permission = "
                          "?, RepName = ?, NoBreakRepQuery = NULL, OrderByTitle = '' WHERE ID = ?"),
           {t.query.text, t.from.text, t.orderBy.text, t.select.text, t.where.text, t.groupBy.text,
            d.distinct ? 1 : 0, d.permission(), d.title.trimmed(), id});
    if (!st.keepOwner)
        a.exec(QStringLiteral("UPDATE P_RPG SET OwnerID = ?, Region_Id = ? WHERE ID = ?"),
               {s.UserId, region, id});
    tx.commit();
    st.reportId = id;
    return out;
}

bool finishStdReport(db::Connection& a, const foundation::Session& s, const StdSaveState& st,
                     const StdDesign& d)
{
    const QString view =
        server::CreateReportView(a, st.reportId, st.systemId, reportRegionClause(s, st.allRegions))
            .trimmed();
    if (view.isEmpty()) return false;
    {
        db::Tx tx(a);
        a.exec(QStringLiteral("UPDATE P_RPG SET ViewRpgName = ?, StoreMode = ?, Comment = ?, "
                              "IsReportFile = ? WHERE ID = ?"),
               {view, d.storedMode(), d.comment.trimmed(), d.reportFile ? 1 : 0, st.reportId});
        tx.commit();
    }
    {
        db::Tx tx(a);
        server::CreateFieldList(a, st.reportId);
        tx.commit();
    }
    if (d.reportFile) {
        // The registration this report already has is kept, not made twice.
        const int registered =
            a.scalar(QStringLiteral("SELECT FileReportNO FROM P_RPG WHERE ID = ?"), {st.reportId})
                .toInt();
        db::Tx tx(a);
        a.call(QStringLiteral("USP_RPT_CREATE_FileReport"),
               {{QStringLiteral("@RPG_ID"), st.reportId},
                {QStringLiteral("@SystemId"), st.systemId},
                {QStringLiteral("@FileReportNO"), registered},
                {QStringLiteral("@NewField"), 1}});
        tx.commit();
    }
    return true;
}

QString countTestSql(const StdSaveResult& r)
{
    return r.bound.countTest.text;
}

} // namespace reports
