/*
 * Holds the data side of entering one unit's statistics: the form's definition, the chosen year,
 * period and breakdowns, and the grid of cell texts. LoadForm600 comes first, since it sets the
 * axes, the lists and the size of cells that the other methods index by. For a formatted form
 * LoadGridData then spreads the stored rows over the cells and notes the values it finds in
 * OldValues; the checks look at the cells, and save writes the differences in one transaction. A
 * plain form uses plainSql to select its rows and checkPlainRow to check a row before it is
 * posted.
 */
#include "orgs/form600_logic.h"

#include "core/region_scope.h"
#include "core/session.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "db/id_sequences.h"
#include "db/transaction.h"
#include "expr/expression_parser.h"
#include "server/common/condition_sql.h"
#include "server/common/typed_condition.h"

#include <QSet>

namespace orgs
{

namespace
{
const QString kNumberMessage = QStringLiteral("يک عدد وارد کنيد ");

QString mandatoryMessage(const QString& title)
{
    return QStringLiteral("فيلد ") + title + QStringLiteral(" اجباري است ");
}

// The text the expression language gives for a number, so that "07" and "7" compare equal.
QString numberText(double value)
{
    return QString::asprintf("%.10g", value);
}
} // namespace

QString breakdownColumn(int breakdown)
{
    switch (breakdown) {
    case ByField:
        return QStringLiteral("field_id");
    case ByBase:
        return QStringLiteral("base_id");
    case ByCourse:
        return QStringLiteral("course_id");
    case ByGroup:
        return QStringLiteral("group_id");
    default:
        return {};
    }
}

Form600Logic::Form600Logic(db::Connection& a, const foundation::Session& s) : m_a(a), m_s(s) {}

// Accepts whole numbers that fit 64 bits, with blanks around them: " 07 " gives 7, while "12.5",
// an empty text and an overflowing number give no value. A blank cell is therefore no number, and
// callers that allow one test for it first.
std::optional<qint64> Form600Logic::cellNumber(const QString& text)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return n;
}

// In the formatted grid the two axes are spread over columns and rows, so they need no list; in a
// plain form each breakdown in use has one.
bool Form600Logic::listShown(int breakdown) const
{
    if (!uses(breakdown)) return false;
    return !m_formatted || (breakdown != ColAxis && breakdown != RowAxis);
}

bool Form600Logic::selectionComplete() const
{
    for (int b : {ByField, ByBase, ByCourse, ByGroup})
        if (listShown(b) && !selected.contains(b)) return false;
    return true;
}

QString Form600Logic::conditionOf(int breakdown) const
{
    return m_conditions.value(breakdown).trimmed();
}

// The group list joins the unit's own row so that its condition can refer to columns of o as well.
// The unit id is the first parameter, ahead of the condition's values, because placeholders are
// filled by position. A condition that is refused raises a DbError, which ends the load.
QList<ListItem> Form600Logic::readList(int breakdown, bool, bool) const
{
    QString sql;
    QVariantList params;
    QList<server::ConditionTable> over; // what the list's condition is written over
    switch (breakdown) {
    case ByGroup:
        sql = QStringLiteral("SELECT DISTINCT GR.id, GR.name FROM b_form_groups GR, b_orgs o "
                             "WHERE o.id = ?");
        params << UnitId;
        over = {{QStringLiteral("b_form_groups"), QStringLiteral("GR")},
                {QStringLiteral("b_orgs"), QStringLiteral("o")}};
        break;
    case ByField:
        sql = QStringLiteral("SELECT F.id, F.name FROM al_course_fields F");
        over = {{QStringLiteral("al_course_fields"), QStringLiteral("F")}};
        break;
    case ByCourse:
        sql = QStringLiteral("SELECT C.id, C.name FROM al_courses C");
        over = {{QStringLiteral("al_courses"), QStringLiteral("C")}};
        break;
    case ByBase:
        sql = QStringLiteral("SELECT G.id, G.name FROM al_grades G");
        over = {{QStringLiteral("al_grades"), QStringLiteral("G")}};
        break;
    default:
        return {};
    }
    const QString condition = conditionOf(breakdown);
    if (!condition.isEmpty()) {
        // What runs is the condition as read, kept to the session's region.
        const server::ConditionRead read =
            server::readCondition(m_a, over, condition, foundation::dataRegionOf(m_a, m_s));
        if (!read.ok())
            throw db::DbError(QStringLiteral("شرط ليست فرم قابل اجرا نيست: ") + read.refusal);
        // The brackets keep an OR inside the condition from loosening the test on o.id: without
        // them, o.id = ? AND x OR y would accept rows through y alone. The closing bracket stands
        // on a new line so that a line comment at the end of the condition could not swallow it.
        sql += (breakdown == ByGroup ? QStringLiteral(" AND (") : QStringLiteral(" WHERE (")) +
               read.sql + QStringLiteral("\n)");
        params += read.values;
    }
    sql += QStringLiteral(" ORDER BY 1");
    db::ReadOnlyRun scope(m_a, server::kConditionTimeoutMs);
    const db::Rows rows = scope.query(sql, params);
    QList<ListItem> items;
    for (int i = 0; i < rows.size(); ++i)
        items << ListItem{int(rows.value(i, 0).toLongLong()), rows.value(i, 1).toString()};
    return items;
}

// Returns true with m_exists false when no form has this id; false is kept for a form without
// usable fields and comes with loadError set. Database errors pass through to the caller.
bool Form600Logic::LoadForm600(int formId, qint64 unitId, int unitSex)
{
    FormId = formId;
    UnitId = unitId;
    years.clear();
    periods.clear();
    const db::Rows y =
        m_a.query(QStringLiteral("SELECT id, name FROM al_education_years ORDER BY id"));
    for (int i = 0; i < y.size(); ++i)
        years << ListItem{int(y.value(i, 0).toLongLong()), y.value(i, 1).toString()};
    year = m_s.YearId;
    const db::Rows p = m_a.query(
        QStringLiteral("SELECT id, name FROM b_statistic_types WHERE id IN (SELECT statistic_id "
                       "FROM b_org_detail_form_statistics WHERE form_id = ?) ORDER BY id"),
        {formId});
    for (int i = 0; i < p.size(); ++i)
        periods << ListItem{int(p.value(i, 0).toLongLong()), p.value(i, 1).toString()};
    period = m_s.StatisticId;

    const db::Rows form =
        m_a.query(QStringLiteral("SELECT * FROM b_org_detail_forms WHERE id = ?"), {formId});
    m_exists = !form.isEmpty();
    if (!m_exists) return true;
    const db::Row f = form[0];
    m_caption = f.text(QStringLiteral("code")) + u',' + f.text(QStringLiteral("name"));
    m_description = f.text(QStringLiteral("description"));
    m_formatted = f.integer(QStringLiteral("showinform")) != 0;
    ColAxis = m_formatted ? int(f.integer(QStringLiteral("colfield"))) : 0;
    RowAxis = m_formatted ? int(f.integer(QStringLiteral("rowfield"))) : 0;
    const struct {
        int breakdown;
        const char* flag;
        const char* condition;
    } kinds[] = {{ByField, "field_id", "field_condition"},
                 {ByBase, "base_id", "base_condition"},
                 {ByCourse, "course_id", "course_condition"},
                 {ByGroup, "group_id", "group_condition"}};
    for (const auto& k : kinds) {
        m_uses[k.breakdown] = f.integer(QLatin1String(k.flag)) != 0;
        m_conditions[k.breakdown] = f.text(QLatin1String(k.condition));
    }
    // an axis is a breakdown the rows carry even when its flag was left off
    if (ColAxis > 0) m_uses[ColAxis] = true;
    if (RowAxis > 0) m_uses[RowAxis] = true;
    selected.clear();
    // Runs after the axes are marked as used, as an axis needs its items too: they become the
    // columns and rows below. Only breakdowns with a list get a starting choice, its first item;
    // an empty list leaves selectionComplete false.
    for (const auto& k : kinds) {
        if (!uses(k.breakdown)) continue;
        m_lists[k.breakdown] = readList(k.breakdown, false, false);
        if (listShown(k.breakdown) && !m_lists[k.breakdown].isEmpty())
            selected[k.breakdown] = m_lists[k.breakdown].first().id;
    }

    QString sql = QStringLiteral(
        "SELECT f.*, d.field_name AS bfield_name, d.field_title AS bfield_title FROM "
        "b_org_detail_form_fields f INNER JOIN al_fields d ON d.id = f.field_name WHERE "
        "f.b_org_detail_forms_id = ?");
    // A field without a sex type counts as 0 here and stays; one of the listed types is dropped. A
    // unitSex other than 1 and 2 filters nothing.
    if (unitSex == 1)
        sql += QStringLiteral(" AND COALESCE(f.sex_field_type_id, 0) NOT IN (1, 3, 6)");
    else if (unitSex == 2)
        sql += QStringLiteral(" AND COALESCE(f.sex_field_type_id, 0) NOT IN (2, 3, 5)");
    // Here a missing type works the other way: it becomes 0, which matches neither filter, so such
    // a field is dropped for statistics 11 and 12.
    if (m_s.StatisticId == 11)
        sql += QStringLiteral(" AND COALESCE(f.statistic_type_id, 0) = 11");
    else if (m_s.StatisticId == 12)
        sql += QStringLiteral(" AND COALESCE(f.statistic_type_id, 0) IN (12, 13)");
    sql += QStringLiteral(" ORDER BY f.seq, f.id");
    const db::Rows fields = m_a.query(sql, {formId});
    if (fields.isEmpty()) {
        loadError =
            QStringLiteral("طراحي فرم داراي مشکل است . فيلدي براي ورود داده ها اتخاب نشده است");
        return false;
    }
    // only columns of b_org_details reach the statements
    const QSet<QString> columns = [&] {
        QSet<QString> set;
        for (const QString& c :
             m_a.query(QStringLiteral("SELECT * FROM b_org_details WHERE 1 = 0")).columns)
            set.insert(c.toLower());
        return set;
    }();
    QList<TFormField> base;
    for (int i = 0; i < fields.size(); ++i) {
        TFormField t;
        t.FieldId = int(fields[i].integer(QStringLiteral("field_name")));
        t.FieldName = fields[i].text(QStringLiteral("bfield_name")).toLower();
        if (!columns.contains(t.FieldName)) continue;
        const QString alter = fields[i].text(QStringLiteral("alter_caption")).trimmed();
        t.FieldTitle = alter.isEmpty() ? fields[i].text(QStringLiteral("bfield_title")) : alter;
        t.GroupName = fields[i].text(QStringLiteral("groupname"));
        t.ChecksumSql = fields[i].text(QStringLiteral("checksum_sql")).trimmed();
        t.ChecksumMessage = fields[i].text(QStringLiteral("checksum_message"));
        t.Mandatory = fields[i].integer(QStringLiteral("mandatory")) != 0;
        base << t;
    }
    if (base.isEmpty()) {
        loadError =
            QStringLiteral("طراحي فرم داراي مشکل است . فيلدي براي ورود داده ها اتخاب نشده است");
        return false;
    }
    FormFields.clear();
    // The base fields are repeated for each axis item: two items and three fields give six
    // columns, 0 to 2 for the first item and 3 to 5 for the second. The loop copies t, so setting
    // the axis leaves base as it was. Columns with the same AxisId form the group that the
    // checksum and mandatory checks work in.
    if (ColAxis > 0) {
        for (const ListItem& item : m_lists.value(ColAxis))
            for (TFormField t : base) {
                t.AxisId = item.id;
                t.AxisName = QString::number(item.id) + u'-' + item.name;
                FormFields << t;
            }
    } else {
        FormFields = base;
    }
    RowHeadings.clear();
    RowKeys.clear();
    if (RowAxis > 0) {
        for (const ListItem& item : m_lists.value(RowAxis)) {
            RowHeadings << QString::number(item.id) + u'-' + item.name;
            RowKeys << item.id;
        }
        if (RowKeys.isEmpty()) {
            RowHeadings << QStringLiteral("(ليست خالي است)");
            RowKeys << -1;
        }
    } else {
        // Without a row axis there is one data row; its key 0 is the value LoadGridData looks up
        // in that case.
        RowHeadings << QStringLiteral("مقدار ");
        RowKeys << 0;
    }
    // Sized once here; loading, checking and saving index cells by positions in RowKeys and
    // FormFields, so the three have to stay in step.
    cells = QVector<QVector<QString>>(RowKeys.size(), QVector<QString>(FormFields.size()));
    return true;
}

// The number of entries has to equal headerRows(), because the grid builder reads one entry per
// heading row with at(). The first entry also names the column in checksum messages.
QStringList Form600Logic::columnHeaders(int col) const
{
    const TFormField& f = FormFields.at(col);
    if (ColAxis > 0) return {f.AxisName, f.GroupName, f.FieldTitle};
    return {f.GroupName, f.FieldTitle};
}

// Placeholders and params are added in the same order, as they are matched by position. A shown
// list without a choice selects the rows whose column is NULL or 0; an axis has no list and is not
// restricted. With base 4 chosen, the text gains " AND base_id = ?" and params gains 4.
QString Form600Logic::plainSql(QVariantList* params) const
{
    QString sql = QStringLiteral("SELECT * FROM b_org_details WHERE year_id = ? AND form_id = ? "
                                 "AND statistic_id = ? AND org_id = ?");
    *params = {year, FormId, period, UnitId};
    for (int b : {ByGroup, ByField, ByCourse, ByBase}) {
        if (!listShown(b)) continue;
        if (selected.contains(b)) {
            sql += QStringLiteral(" AND %1 = ?").arg(breakdownColumn(b));
            *params << selected.value(b);
        } else {
            sql += QStringLiteral(" AND COALESCE(%1, 0) = 0").arg(breakdownColumn(b));
        }
    }
    return sql + QStringLiteral(" ORDER BY id");
}

// Clearing comes first, so an incomplete selection leaves an empty grid and not the previous one.
// A stored row fills the line of its row key and the columns of its column key: with base across
// and field down, base_id 2 and field_id 31 fill the columns of base 2 in the line of field 31.
void Form600Logic::LoadGridData()
{
    for (auto& row : cells)
        row.fill(QString());
    OldValues.clear();
    if (!selectionComplete() || year == 0 || period == 0) return;
    QString sql = QStringLiteral("SELECT * FROM b_org_details WHERE year_id = ? AND form_id = ? "
                                 "AND statistic_id = ? AND org_id = ?");
    QVariantList params{year, FormId, period, UnitId};
    for (int b : {ByGroup, ByField, ByCourse, ByBase})
        if (listShown(b)) {
            sql += QStringLiteral(" AND %1 = ?").arg(breakdownColumn(b));
            params << selected.value(b);
        }
    const db::Rows rows = m_a.query(sql + QStringLiteral(" ORDER BY id"), params);
    for (int i = 0; i < rows.size(); ++i) {
        const db::Row r = rows[i];
        const int colKey = ColAxis > 0 ? int(r.integer(breakdownColumn(ColAxis), -1)) : -1;
        const int rowKey = RowAxis > 0 ? int(r.integer(breakdownColumn(RowAxis), -1)) : 0;
        const int row = int(RowKeys.indexOf(rowKey));
        if (row < 0) continue;
        for (int c = 0; c < FormFields.size(); ++c) {
            if (FormFields[c].AxisId != colKey) continue;
            const QVariant v = r[FormFields[c].FieldName];
            // A NULL is not noted in OldValues; if the cell is filled later, SaveCell finds the
            // row by its keys instead.
            if (v.isNull()) continue;
            cells[row][c] = v.toString();
            OldValues << TOldValue{r.text(QStringLiteral("id")), c, row, cells[row][c]};
        }
    }
}

// The pointer goes into OldValues and is dead once LoadGridData or save replaces that list.
const TOldValue* Form600Logic::oldValue(int col, int row) const
{
    for (const TOldValue& o : OldValues)
        if (o.Col == col && o.Row == row) return &o;
    return nullptr;
}

std::optional<EntryError> Form600Logic::checkNumbers() const
{
    for (int r = 0; r < cells.size(); ++r)
        for (int c = 0; c < cells[r].size(); ++c)
            if (!cells[r][c].trimmed().isEmpty() && !cellNumber(cells[r][c]))
                return EntryError{kNumberMessage, r, c};
    return std::nullopt;
}

// Within a row, the cells of one axis value form a group, and a checksum can use the fields of its
// own group. Blank cells count as 0, but a group with nothing in it is skipped. Both sides are
// compared as text: if the checksum gives 7, a cell "07" is read as 7, written as "7" and passes,
// while a blank one becomes "0" and is refused.
std::optional<EntryError> Form600Logic::CheckGridChecksums() const
{
    for (int r = 0; r < cells.size(); ++r) {
        for (int c = 0; c < FormFields.size(); ++c) {
            const TFormField& f = FormFields[c];
            if (f.ChecksumSql.isEmpty()) continue;
            // the columns of this column's axis value are the checksum's variables
            QList<int> group;
            bool filled = false;
            for (int g = 0; g < FormFields.size(); ++g)
                if (FormFields[g].AxisId == f.AxisId) {
                    group << g;
                    filled = filled || !cells[r][g].trimmed().isEmpty();
                }
            if (!filled) continue;
            // Sized in full before the loop, because the parser is given addresses of the elements
            // and a growing vector would move them.
            std::vector<double> values(size_t(group.size()), 0.0);
            TExpressionParser parser;
            for (int i = 0; i < group.size(); ++i) {
                values[size_t(i)] = double(cellNumber(cells[r][group[i]]).value_or(0));
                parser.AddNumberVariable(FormFields[group[i]].FieldName, &values[size_t(i)]);
            }
            const QString where = QStringLiteral("سلول[") + columnHeaders(c).first() +
                                  QStringLiteral("],[") + RowHeadings.value(r) +
                                  QStringLiteral("] : ");
            QString result;
            try {
                result = parser.EvaluateAsText(parser.CompileExpression(f.ChecksumSql));
            } catch (const ExpressionError&) {
                return EntryError{where + QStringLiteral("شرط سازگاري قابل محاسبه نيست"), r, c};
            }
            const QString own = numberText(double(cellNumber(cells[r][c]).value_or(0)));
            if (result != own) return EntryError{where + f.ChecksumMessage, r, c};
        }
    }
    return std::nullopt;
}

// A mandatory field is demanded only where another cell of its group in the same row is filled, so
// untouched groups can stay blank.
std::optional<EntryError> Form600Logic::checkMandatory() const
{
    for (int r = 0; r < cells.size(); ++r)
        for (int c = 0; c < FormFields.size(); ++c) {
            if (!FormFields[c].Mandatory || !cells[r][c].trimmed().isEmpty()) continue;
            for (int g = 0; g < FormFields.size(); ++g)
                if (FormFields[g].AxisId == FormFields[c].AxisId &&
                    !cells[r][g].trimmed().isEmpty())
                    return EntryError{mandatoryMessage(FormFields[c].FieldTitle), r, c};
        }
    return std::nullopt;
}

// Gives the key for one breakdown of a cell: the list's choice, the row's key, the column's axis
// item, or a null integer when the form does not use the breakdown. SaveCell stores the null as
// NULL and searches for it with IS NULL, since = NULL matches nothing in SQL.
QVariant Form600Logic::breakdownValue(int breakdown, int col, int row) const
{
    if (listShown(breakdown)) return selected.value(breakdown);
    if (m_formatted && breakdown == RowAxis) return RowKeys.value(row);
    if (m_formatted && breakdown == ColAxis) return FormFields.value(col).AxisId;
    return QVariant(QMetaType(QMetaType::Int));
}

// Tries three ways in turn: a value noted as old is updated by its row id, otherwise a row with
// the same keys is looked up and updated, otherwise one is inserted. For a new row with three
// filled cells, the first is inserted and the other two find that row and update it. The text must
// already have passed checkNumbers, as the parsed number is used untested.
void Form600Logic::SaveCell(int col, int row, const QString& text, QList<TOldValue>& olds)
{
    const TFormField& f = FormFields.at(col);
    const qint64 number = *cellNumber(text);
    for (TOldValue& o : olds) {
        if (o.Col != col || o.Row != row) continue;
        // Compared as numbers, so retyping 7 as "07" writes nothing.
        if (cellNumber(o.Value) == number) return;
        m_a.exec(QStringLiteral("UPDATE b_org_details SET %1 = ? WHERE id = ?").arg(f.FieldName),
                 {number, o.RowId.toLongLong()});
        o.Value = text.trimmed();
        return;
    }
    QString find = QStringLiteral("SELECT id FROM b_org_details WHERE year_id = ? AND "
                                  "statistic_id = ? AND org_id = ? AND form_id = ?");
    QVariantList params{year, period, UnitId, FormId};
    QHash<int, QVariant> keys;
    for (int b : {ByGroup, ByField, ByCourse, ByBase}) {
        keys[b] = breakdownValue(b, col, row);
        if (keys[b].isNull()) {
            find += QStringLiteral(" AND %1 IS NULL").arg(breakdownColumn(b));
        } else {
            find += QStringLiteral(" AND %1 = ?").arg(breakdownColumn(b));
            params << keys[b];
        }
    }
    QVariant id = m_a.scalar(find, params);
    if (!id.isNull()) {
        m_a.exec(QStringLiteral("UPDATE b_org_details SET %1 = ? WHERE id = ?").arg(f.FieldName),
                 {number, id});
    } else {
        id = db::GetNextSeqId(m_a, QStringLiteral("ORGDETAIL"), QStringLiteral("b_org_details"),
                              QStringLiteral("id"));
        m_a.exec(QStringLiteral("INSERT INTO b_org_details (statistic_id, form_id, year_id, id, "
                                "org_id, field_id, base_id, course_id, group_id, state_id, "
                                "region_id, lastuser, %1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                                "?, ?)")
                     .arg(f.FieldName),
                 {period, FormId, year, id, UnitId, keys[ByField], keys[ByBase], keys[ByCourse],
                  keys[ByGroup], m_s.StateId, m_s.RegionId, m_s.UserId, number});
    }
    olds << TOldValue{id.toString(), col, row, text.trimmed()};
}

// Comes after SaveCell has run for the filled cells. A cell that had a value and is now blank is
// set to NULL, then rows left without any data are deleted.
void Form600Logic::ClearEmptiedCells(QList<TOldValue>& olds)
{
    // Backwards, so that removing an entry does not shift those still to be visited.
    for (int i = int(olds.size()) - 1; i >= 0; --i) {
        const TOldValue& o = olds[i];
        if (!cells[o.Row][o.Col].trimmed().isEmpty()) continue;
        m_a.exec(QStringLiteral("UPDATE b_org_details SET %1 = NULL WHERE id = ?")
                     .arg(FormFields[o.Col].FieldName),
                 {o.RowId.toLongLong()});
        olds.removeAt(i);
    }
    // Columns that do not count as data. The others are read from the table itself, so a new data
    // column is covered at once, but a new bookkeeping column must be added here: its value would
    // otherwise keep an emptied row from being deleted.
    static const QSet<QString> keys{QStringLiteral("id"),
                                    QStringLiteral("org_id"),
                                    QStringLiteral("year_id"),
                                    QStringLiteral("field_id"),
                                    QStringLiteral("course_id"),
                                    QStringLiteral("group_id"),
                                    QStringLiteral("base_id"),
                                    QStringLiteral("state_id"),
                                    QStringLiteral("region_id"),
                                    QStringLiteral("lastuser"),
                                    QStringLiteral("lastchangedate"),
                                    QStringLiteral("statistic_id"),
                                    QStringLiteral("form_id")};
    QString sql = QStringLiteral("DELETE FROM b_org_details WHERE year_id = ? AND org_id = ?");
    for (const QString& c :
         m_a.query(QStringLiteral("SELECT * FROM b_org_details WHERE 1 = 0")).columns)
        if (!keys.contains(c.toLower()))
            sql += QStringLiteral(" AND %1 IS NULL").arg(m_a.dialect().quoteIdentifier(c));
    m_a.exec(sql, {year, UnitId});
}

// Works on a copy of OldValues and puts it back after the commit, so a failure on the way leaves
// the list as it was before. ChangedData records that a save went through, not that a value
// differed.
void Form600Logic::save()
{
    QList<TOldValue> olds = OldValues;
    db::Tx tx(m_a);
    for (int r = 0; r < cells.size(); ++r)
        for (int c = 0; c < FormFields.size(); ++c)
            if (!cells[r][c].trimmed().isEmpty()) SaveCell(c, r, cells[r][c], olds);
    ClearEmptiedCells(olds);
    tx.commit();
    OldValues = olds;
    ChangedData = true;
}

// Mandatory fields are checked first, over the whole form, then the checksums. Each column of the
// row is a variable for them, with a null or non-numeric value as 0. The keys of row must be lower
// case, as FieldName is. The errors carry a message without a cell.
std::optional<EntryError> Form600Logic::checkPlainRow(const QHash<QString, QVariant>& row) const
{
    for (const TFormField& f : FormFields)
        if (f.Mandatory && (row.value(f.FieldName).isNull() ||
                            row.value(f.FieldName).toString().trimmed().isEmpty()))
            return EntryError{QStringLiteral(" فيلد ") + f.FieldTitle +
                              QStringLiteral(" اجباري است ")};
    for (const TFormField& f : FormFields) {
        if (f.ChecksumSql.isEmpty()) continue;
        TExpressionParser parser;
        std::vector<double> values;
        // Reserving the full size keeps push_back from moving the elements, whose addresses the
        // parser is given.
        values.reserve(size_t(row.size()));
        for (auto it = row.cbegin(); it != row.cend(); ++it) {
            bool ok = false;
            const double v = it.value().toDouble(&ok);
            values.push_back(ok ? v : 0.0);
            parser.AddNumberVariable(it.key(), &values.back());
        }
        QString result;
        try {
            result = parser.EvaluateAsText(parser.CompileExpression(f.ChecksumSql));
        } catch (const ExpressionError&) {
            return EntryError{QStringLiteral("شرط سازگاري فيلد ") + f.FieldTitle +
                              QStringLiteral(" قابل محاسبه نيست")};
        }
        bool ok = false;
        const double own = row.value(f.FieldName).toDouble(&ok);
        if (result != numberText(ok ? own : 0.0)) return EntryError{f.ChecksumMessage};
    }
    return std::nullopt;
}

} // namespace orgs
