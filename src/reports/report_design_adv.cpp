/*
 * Holds the rules, loading and saving of a report definition edited as text grids, where row 0 is
 * a heading and data starts at row 1. loadDefinition fills the files and the three grids (fields,
 * conditions, relations) from the database, and the group functions keep the mark cells of the
 * conditions in step with the lists in ConditionGroups. ValidateDefinition and the date and
 * integer checks examine the grids before a save. writeDefinition then stores the header and its
 * child rows in one transaction and builds the report's SQL from them, and finishDefinition needs
 * the id it returns to create the view and field list. Dates are Jalali in the grid and Gregorian
 * in the database, converted on load and on save.
 */
#include "reports/report_design_adv.h"

#include "db/connection.h"
#include "db/transaction.h"
#include "platform/jalali.h"
#include "platform/trim.h"
#include "reports/report_design_rules.h"
#include "reports/report_lookup_rows.h"
#include "server/reports/proc_reports.h"

#include <algorithm>

namespace reports::adv
{

namespace
{

// %1 takes the alias as it stands in the grid; relation, field and condition rows share this
// message.
const QString kMissingFile =
    QStringLiteral("پرونده ي %1 از ليست پرونده هاي انتخاب شده حذف شده است");

// Trimmed reading of a cell. It goes through cellOf, so a row or cell outside the grid reads as
// empty and callers can ask for row 1 without checking the size first.
QString t(const Rows& rows, int row, int cell)
{
    return trimText(cellOf(rows, row, cell));
}

// Leaves out the heading row; the qMax keeps a grid without even a heading at 0 instead of -1.
int dataRows(const Rows& rows)
{
    return qMax(0, int(rows.size()) - 1);
}

// Text that is not a whole number becomes a null of type int, which is bound as SQL NULL, rather
// than 0. So " 12 " gives 12, "0" gives 0, and "" or "abc" gives NULL.
QVariant intOrNull(const QString& text)
{
    bool ok = false;
    const int v = trimText(text).toInt(&ok);
    return ok ? QVariant(v) : QVariant(QMetaType(QMetaType::Int));
}

// Groups count from 1 and their marks lie in consecutive cells, so group 3 is read from acMark1 +
// 2. A blank mark reads as 0, meaning the condition is not in the group.
int markOf(const Rows& rows, int row, int group)
{
    return t(rows, row, acMark1 + group - 1).toInt();
}

// The file cell of a relation row whose name is not among the files; -1 when both are there.
int missingRelationFile(const Files& files, const Rows& relations, int r)
{
    // Side 1 is tested first, so it is the one reported when both names are missing. A blank cell
    // is looked up like any other name, which is why callers pass over blank rows before asking.
    for (int c : {int(arFile1), int(arFile2)})
        if (!files.alias.contains(cellOf(relations, r, c))) return c;
    return -1;
}

// With two files or more, those that no relation names.
QStringList unrelatedFiles(const Files& files, const Rows& relations)
{
    QStringList out;
    // A single file has nothing to be related to, so it is not reported.
    if (files.count() < 2) return out;
    for (const QString& alias : files.alias) {
        bool named = false;
        for (int r = 1; r < relations.size() && !named; ++r)
            named =
                cellOf(relations, r, arFile1) == alias || cellOf(relations, r, arFile2) == alias;
        if (!named) out << alias;
    }
    return out;
}

// The first field row of a file that is not among the files (computed rows have none); 0 when
// there is none.
int fieldOfMissingFile(const Files& files, const Rows& fields)
{
    // The search starts at row 1, which leaves 0 free to mean that no row was found.
    for (int r = 1; r < fields.size(); ++r) {
        if (t(fields, r, afFile).isEmpty() || t(fields, r, afKind) == QLatin1String("1")) continue;
        if (!files.alias.contains(cellOf(fields, r, afFile))) return r;
    }
    return 0;
}

// More than one file and the one relation row still blank.
bool relationMissing(const Files& files, const Rows& relations)
{
    return files.count() > 1 && dataRows(relations) == 1 && t(relations, 1, arFile1).isEmpty();
}

} // namespace

// Every bound is checked here, so short rows and empty grids give an empty string instead of an
// out-of-range access. The text comes back untrimmed; aliases and titles are compared in that
// form.
QString cellOf(const Rows& rows, int row, int cell)
{
    if (row < 0 || row >= rows.size() || cell < 0 || cell >= rows[row].size()) return {};
    return rows[row][cell];
}

// Widens a short row up to the wanted cell but does not add rows. Writing cell 5 of a row with 3
// cells appends three blanks and then sets the last one; a row outside the grid is ignored.
void setCellOf(Rows& rows, int row, int cell, const QString& text)
{
    if (row < 0 || row >= rows.size() || cell < 0) return;
    QStringList& r = rows[row];
    while (r.size() <= cell)
        r << QString();
    r[cell] = text;
}

// Builds the line shown for a condition in a group, for example "A.Price = 5", or "A.Price = 5
// (B.Cost )" when a second field is set. The lambda returns blanks for cells that a short row does
// not have.
QString groupDisplayText(const QStringList& row)
{
    const auto c = [&row](int i) { return i < row.size() ? row[i] : QString(); };
    QString text = c(acFile) + u'.' + c(acTitle) + u' ' + c(acOperatorName) + u' ' + c(acValue);
    if (!trimText(c(acField2)).isEmpty())
        text += QStringLiteral(" (") + c(acTable2) + u'.' + c(acField2) + QStringLiteral(" )");
    return trimText(text);
}

// Enters a condition in a group in three places that must agree: its number in numbers, its text
// at the same index in texts, and the group number in its mark cell. Returns false and changes
// nothing for a group or row out of range, a row without number or title, or a condition already
// in the group. The text is a copy made now and does not follow later edits of the row.
bool AddToGroup(Rows& conditions, ConditionGroups& groups, int row, int group)
{
    if (group <= 0 || group > kGroups || row < 1 || row >= conditions.size()) return false;
    const QString number = t(conditions, row, acNumber);
    if (number.isEmpty() || t(conditions, row, acTitle).isEmpty()) return false;
    // Groups are numbered from 1 but the lists are indexed from 0, hence the - 1 here and in the
    // functions below.
    QStringList& list = groups.numbers[group - 1];
    if (list.contains(number)) return false;
    list << number;
    groups.texts[group - 1] << groupDisplayText(conditions[row]);
    setCellOf(conditions, row, acMark1 + group - 1, QString::number(group));
    return true;
}

// Derives the marks of one group from its number list, which is the leading side here. Each data
// row gets either the group number or "0", so marks left over from removed members are cleared.
void RebuildGroupMarks(Rows& conditions, const ConditionGroups& groups, int group)
{
    if (group <= 0 || group > kGroups) return;
    for (int r = 1; r < conditions.size(); ++r) {
        // A row without a number cannot belong to a group, even if the list held an empty entry.
        const bool in = groups.numbers[group - 1].contains(t(conditions, r, acNumber)) &&
                        !t(conditions, r, acNumber).isEmpty();
        setCellOf(conditions, r, acMark1 + group - 1,
                  in ? QString::number(group) : QStringLiteral("0"));
    }
}

void RebuildAllGroupMarks(Rows& conditions, const ConditionGroups& groups)
{
    for (int g = 1; g <= kGroups; ++g)
        RebuildGroupMarks(conditions, groups, g);
}

// The index is the position in the group's list, not a grid row. Number and text are removed at
// the same index to keep the two lists parallel, and the marks are then derived again so the
// removed condition loses its own.
void RemoveFromGroup(Rows& conditions, ConditionGroups& groups, int group, int index)
{
    if (group <= 0 || group > kGroups) return;
    QStringList& list = groups.numbers[group - 1];
    if (index < 0 || index >= list.size()) return;
    list.removeAt(index);
    groups.texts[group - 1].removeAt(index);
    RebuildGroupMarks(conditions, groups, group);
}

// Takes a condition out of the lists only. There is no grid here to update, so if its row stays in
// the conditions, the marks need RebuildAllGroupMarks afterwards.
void RemoveFromAllGroups(ConditionGroups& groups, const QString& number)
{
    if (trimText(number).isEmpty()) return;
    for (int g = 0; g < kGroups; ++g) {
        // One hit per group is enough, because AddToGroup refuses a number that the list already
        // holds.
        const int i = int(groups.numbers[g].indexOf(trimText(number)));
        if (i < 0) continue;
        groups.numbers[g].removeAt(i);
        groups.texts[g].removeAt(i);
    }
}

// Uses the highest number plus one, not the row count, so numbers stay unique after a deletion:
// rows 1 and 3 give 4. Deleting the highest row frees its number again, so that number must leave
// the groups first, or the next condition would inherit its memberships. An empty grid gives "1".
QString NextConditionNumber(const Rows& conditions)
{
    int highest = 0;
    for (int r = 1; r < conditions.size(); ++r)
        highest = qMax(highest, t(conditions, r, acNumber).toInt());
    return QString::number(highest + 1);
}

// Reads the marks, not the lists, so they must be up to date. Rows without a title are unfinished
// and do not count; a grid with no titled row passes.
bool AllConditionsGrouped(const Rows& conditions)
{
    for (int r = 1; r < conditions.size(); ++r) {
        if (t(conditions, r, acTitle).isEmpty()) continue;
        bool any = false;
        for (int g = 1; g <= kGroups && !any; ++g)
            any = markOf(conditions, r, g) != 0;
        if (!any) return false;
    }
    return true;
}

bool AllGroupsEmpty(const ConditionGroups& groups)
{
    return std::all_of(groups.numbers.begin(), groups.numbers.end(),
                       [](const QStringList& l) { return l.isEmpty(); });
}

// True when no filled group follows an empty one. With groups 1 and 2 filled, 3 empty and 4
// filled, firstEmpty is 2, and the second loop finds group 4 at index 3 and returns false.
bool GroupsFilledInOrder(const ConditionGroups& groups)
{
    int firstEmpty = -1;
    for (int g = 0; g < kGroups; ++g)
        if (groups.numbers[g].isEmpty()) {
            firstEmpty = g;
            break;
        }
    // With no empty group, or only the last one empty, nothing can follow the gap.
    if (firstEmpty < 0 || firstEmpty == kGroups - 1) return true;
    for (int g = firstEmpty + 1; g < kGroups; ++g)
        if (!groups.numbers[g].isEmpty()) return false;
    return true;
}

// The reverse of RebuildAllGroupMarks: fills the lists from the marks, for example after
// loadDefinition. Whatever groups held before is dropped, and members end up in row order.
void groupsFromMarks(const Rows& conditions, ConditionGroups& groups)
{
    groups = ConditionGroups{};
    // AddToGroup writes marks as it goes, so it works on a copy while the marks are read from the
    // untouched original.
    Rows copy = conditions;
    for (int r = 1; r < copy.size(); ++r)
        for (int j = 1; j <= kGroups; ++j) {
            // The value of the mark names the group, not the column it stands in. AddToGroup turns
            // down a value above kGroups and a second mark for the same group.
            const int v = markOf(conditions, r, j);
            if (v > 0) AddToGroup(copy, groups, r, v);
        }
}

// Decides whether a condition's value is treated as a typed value, that is checked as a date or
// integer and converted between calendars. Operator ids up to 13 qualify; a blank id is taken as
// 1000 and so does not.
bool comparesValue(const QString& operatorId)
{
    const QString id = trimText(operatorId);
    const int v = id.isEmpty() ? 1000 : id.toInt();
    return v <= 13;
}

// Besides checking, it writes the padded date back into the grid, so the saved value is the one
// that was tested. It does not stop at a bad row, so the remaining dates are padded too.
bool DatesValid(Rows& conditions, int* badRow)
{
    bool ok = true;
    // Going from the bottom up makes the last write to badRow the topmost bad row: with rows 2 and
    // 5 wrong, it is set to 5 and then to 2.
    for (int r = int(conditions.size()) - 1; r >= 1; --r) {
        if (t(conditions, r, acFile).isEmpty()) continue;
        if (!comparesValue(cellOf(conditions, r, acOperator))) continue;
        // compare returns 0 for equal text, so a non-zero result means another data type.
        if (t(conditions, r, acDataType).compare(QLatin1String("datetime"), Qt::CaseInsensitive))
            continue;
        const QString padded = PadShortJalaliDate(t(conditions, r, acValue));
        setCellOf(conditions, r, acValue, padded);
        if (!IsValidJalaliDate(padded)) {
            ok = false;
            if (badRow) *badRow = r;
        }
    }
    return ok;
}

// Stops at the first value that is not a whole 64-bit number; "12.5" and an empty value both fail.
// Unlike DatesValid it leaves the grid as it is. badRow may be null.
bool IntegersValid(const Rows& conditions, int* badRow)
{
    for (int r = 1; r < conditions.size(); ++r) {
        if (t(conditions, r, acFile).isEmpty()) continue;
        if (!comparesValue(cellOf(conditions, r, acOperator))) continue;
        if (t(conditions, r, acDataType).compare(QLatin1String("int"), Qt::CaseInsensitive))
            continue;
        bool whole = false;
        t(conditions, r, acValue).toLongLong(&whole);
        if (!whole) {
            if (badRow) *badRow = r;
            return false;
        }
    }
    return true;
}

// Returns at the first refusal, so the list holds either one refusing finding or only warnings,
// possibly none. The order of the checks therefore decides which problem the user sees first. Date
// and integer values are not examined here; DatesValid and IntegersValid do that.
QList<Finding> ValidateDefinition(const Files& files, const Rows& fields, const Rows& conditions,
                                  const Rows& relations)
{
    using P = Finding::Place;
    QList<Finding> out;
    // The last member of a Finding is false for a refusal and true for a warning the user may pass
    // over.
    const auto refuse = [&out](const QString& m, P p, int row = 0) {
        out << Finding{m, p, row, false};
        return out;
    };
    if (files.count() == 0) return refuse(QStringLiteral("حداقل يک پرونده انتخاب کنيد"), P::Files);
    if (t(fields, 1, afTitle).isEmpty() || (fields.size() == 3 && t(fields, 1, afFile).isEmpty()))
        return refuse(QStringLiteral("حداقل يک ستون انتخاب کنيد"), P::Field, 1);
    if (relationMissing(files, relations))
        return refuse(QStringLiteral("ارتباط بين پرونده ها را مشخص کنيد"), P::Relation, 1);

    // Duplicate titles: the first row holding the title is selected.
    QStringList titles;
    // Rows without a file are left out, so blank rows do not count as duplicates of each other.
    for (int r = 1; r < fields.size(); ++r)
        if (!t(fields, r, afFile).isEmpty()) titles << cellOf(fields, r, afTitle);
    // Sorting a copy brings equal titles together, so comparing neighbours is enough: A, B, A
    // becomes A, A, B and the match is found at i = 1. The comparison is exact, including spaces
    // and case.
    QStringList sorted = titles;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 1; i < sorted.size(); ++i)
        if (sorted[i] == sorted[i - 1]) {
            int first = 1;
            for (int r = 1; r < fields.size(); ++r)
                if (cellOf(fields, r, afTitle) == sorted[i]) {
                    first = r;
                    break;
                }
            return refuse(QStringLiteral(" عنوان اطلاعات تکراري است<") + sorted[i] + u'>', P::Field,
                          first);
        }

    for (int r = 1; r < relations.size(); ++r) {
        int filled = 0;
        // The first four cells are the file and column names of both sides. A row must have all
        // four or none; a wholly blank row is skipped.
        for (int c = 0; c < 4; ++c)
            filled += t(relations, r, c).isEmpty() ? 0 : 1;
        if (filled == 0) continue;
        if (filled < 4)
            return refuse(
                QStringLiteral("اطلاعات سطر %1 جدول ارتباط پرونده ها را کامل وارد کنيد").arg(r),
                P::Relation, r);
        const int missing = missingRelationFile(files, relations, r);
        if (missing >= 0)
            return refuse(kMissingFile.arg(cellOf(relations, r, missing)), P::Relation, r);
    }

    int rows = 0, grouped = 0, withFunction = 0;
    // Found once before the loop. It is 0 when no file is missing, which r never equals because it
    // starts at 1.
    const int missingField = fieldOfMissingFile(files, fields);
    for (int r = 1; r < fields.size(); ++r) {
        if (t(fields, r, afFile).isEmpty()) continue;
        ++rows;
        const bool computed = t(fields, r, afKind) == QLatin1String("1");
        if (r == missingField)
            return refuse(kMissingFile.arg(cellOf(fields, r, afFile)), P::Field, r);
        if (computed && t(fields, r, afFormula).isEmpty())
            return refuse(QStringLiteral("در فيلد محاسباتي چيزي وجود ندارد"), P::Field, r);
        // Grouped columns have to be visible, so hidden and paging exclude each other on a row.
        const bool paging = !t(fields, r, afPaging).isEmpty();
        if (!t(fields, r, afHidden).isEmpty() && paging)
            return refuse(QStringLiteral("سطر دسته بندي شده نمي تواند مخفي باشد"), P::Field, r);
        grouped += paging ? 1 : 0;
        withFunction += t(fields, r, afFunction).isEmpty() ? 0 : 1;
    }
    // At least one column has to stay outside the grouping: three columns with three grouped are
    // refused, with two grouped they pass. The rows > 0 test keeps 0 == 0 from counting as a match
    // here and in the next check.
    if (rows > 0 && grouped == rows)
        return refuse(QStringLiteral("تمامي سطرهاي گزارش را در دسته بندي قرار داده ايد حداقل يک "
                                     "ستون بايد خارج از دسته بندي باشد"),
                      P::Field);
    if (rows > 0 && withFunction == rows)
        return refuse(QStringLiteral(" همه ستونها را بصورت تابع تعريف کرده ايد "), P::Field);

    // A report may have no conditions, in which case its grid still has one blank row, so the rows
    // are examined only when row 1 has a file or a title.
    if (!t(conditions, 1, acFile).isEmpty() || !t(conditions, 1, acTitle).isEmpty()) {
        for (int r = 1; r < conditions.size(); ++r) {
            const bool file = !t(conditions, r, acFile).isEmpty();
            const bool column = !t(conditions, r, acTitle).isEmpty();
            // A row with neither file nor column counts as unused; with just one of them it is
            // refused below.
            if (!file && !column) continue;
            const QString at = QStringLiteral("در سطر %1 جدول شرايط ارتباط ").arg(r);
            if (!file) return refuse(at + QStringLiteral("پرونده را انتخاب کنيد"), P::Condition, r);
            if (!column)
                return refuse(at + QStringLiteral("عنوان اطلاعات را انتخاب کنيد"), P::Condition, r);
            if (t(conditions, r, acOperator).isEmpty())
                return refuse(at + QStringLiteral("شرط را انتخاب کنيد"), P::Condition, r);
            if (t(conditions, r, acValue).isEmpty())
                return refuse(at + QStringLiteral("مقدار شرط را انتخاب کنيد"), P::Condition, r);
            if (!files.alias.contains(cellOf(conditions, r, acFile)))
                return refuse(kMissingFile.arg(cellOf(conditions, r, acFile)), P::Condition, r);
        }
    }
    // Reached only when nothing was refused. A file that no relation names does not block the
    // save, so it is added as a warning, one for each such file.
    for (const QString& alias : unrelatedFiles(files, relations))
        out << Finding{QStringLiteral("پرونده ي %1 در ارتباط بين پرونده ها آورده نشده است و "
                                      "ممکن است ايراد ايجاد کند")
                           .arg(alias),
                       P::Files, 0, true};
    return out;
}

// A yes or no answer from the same helpers as ValidateDefinition, but stricter on one point: an
// unrelated file, only a warning there, gives false here. With no files there is nothing to
// relate, so the answer is true.
bool RelationsComplete(const Files& files, const Rows& relations, const Rows& fields)
{
    if (files.count() == 0) return true;
    if (relationMissing(files, relations)) return false;
    for (int r = 1; r < relations.size(); ++r)
        if (!t(relations, r, arFile1).isEmpty() && missingRelationFile(files, relations, r) >= 0)
            return false;
    return unrelatedFiles(files, relations).isEmpty() && fieldOfMissingFile(files, fields) == 0;
}

// Looks at fields and conditions only; a relation that names the alias does not make the file
// count as used.
bool FileUnused(const QString& alias, const Rows& fields, const Rows& conditions)
{
    for (int r = 1; r < fields.size(); ++r)
        if (cellOf(fields, r, afFile) == alias) return false;
    for (int r = 1; r < conditions.size(); ++r)
        if (cellOf(conditions, r, acFile) == alias) return false;
    return true;
}

namespace
{

// A stored value as a cell: NULL is blank (PostgreSQL hands NULL numbers over as 0).
QString cellText(const db::Row& row, const QString& column)
{
    const QVariant v = row[column];
    return v.isNull() ? QString() : v.toString();
}

// A grid of n data rows (at least one), every row of all its cells.
Rows blankGrid(int n)
{
    // The loaders index cells directly without a bounds check, so every cell constant they use
    // must stay below this width. The extra row in the next line is the heading, which stays
    // blank.
    constexpr int kCells = 51;
    return Rows(qMax(1, n) + 1, QStringList(kCells));
}

// The order by sid is the order in which writeDefinition inserted the files, so positions survive
// a save and a load; a file without a stored join gets the default for its position.
void loadFiles(db::Connection& a, int reportId, LoadedDefinition& d)
{
    const db::Rows files =
        a.query(QStringLiteral(
                    "SELECT t.table_title, t.id, al.AliasName, pt.Join_Type FROM P_RPG_Tables pt "
                    "INNER JOIN VW_al_tables_Forms t ON t.id = pt.Table_id "
                    "LEFT OUTER JOIN P_RPG_AlTables al ON al.RPG_ID = pt.RPG_ID AND "
                    "al.P_RPG_Tables_id = pt.sid WHERE pt.RPG_ID = ? ORDER BY pt.sid"),
                {reportId});
    for (int i = 0; i < files.size(); ++i) {
        d.files.alias << files[i].text(QStringLiteral("AliasName"));
        d.files.tableId << files[i].text(QStringLiteral("id"));
        QString join = files[i].text(QStringLiteral("Join_Type"));
        if (join.isEmpty()) join = defaultJoin(i);
        d.files.join << join;
    }
    const db::Rows reg = a.query(QStringLiteral("SELECT * FROM P_RPG_AlTables WHERE w = 1 AND "
                                                "RPG_ID = ? ORDER BY sid"),
                                 {reportId});
    // The lists in d.aliases are parallel. writeDefinition matches them to files through listNo,
    // the 0-based position of the file.
    for (int i = 0; i < reg.size(); ++i) {
        d.aliases.tableId << reg[i].text(QStringLiteral("Tableid"));
        d.aliases.aliasName << reg[i].text(QStringLiteral("AliasName"));
        d.aliases.w << reg[i].text(QStringLiteral("w"));
        d.aliases.listNo << reg[i].text(QStringLiteral("ListNo"));
    }
}

void loadFields(db::Connection& a, int reportId, Rows& rows)
{
    // persian and stored are parallel: "max" is at index 2 and so shows the third word.
    // writeDefinition holds the same two lists for the way back, so a function added to one place
    // must be added to the other at the same index.
    static const QStringList persian{QStringLiteral("جمع"), QStringLiteral("تعداد"),
                                     QStringLiteral("بيشينه"), QStringLiteral("کمينه"),
                                     QStringLiteral("ميانگين")};
    static const QStringList stored{QStringLiteral("sum"), QStringLiteral("count"),
                                    QStringLiteral("max"), QStringLiteral("min"),
                                    QStringLiteral("avg")};
    const db::Rows r = a.query(
        QStringLiteral("SELECT f.f_width, f.TableName, f.Field_Tilte, f.Field_id, "
                       "f.Field_DataType, f.Sort, f.SortType, f.fn, f.Paging, f.Select_Serial, "
                       "f.CalculateF, f.CalculateL, f.IsHide FROM P_RPG_Fields f "
                       "INNER JOIN v_al_fields v ON v.id = f.Field_id WHERE f.RPG_ID = ? "
                       "ORDER BY f.Select_Serial"),
        {reportId});
    rows = blankGrid(r.size());
    for (int i = 0; i < r.size(); ++i) {
        QStringList& cells = rows[i + 1];
        const auto v = [&](const char* c) {
            return trimText(cellText(r[i], QString::fromLatin1(c)));
        };
        cells[afSerial] = v("Select_Serial");
        cells[afFile] = cellText(r[i], QStringLiteral("TableName"));
        cells[afTitle] = cellText(r[i], QStringLiteral("Field_Tilte"));
        cells[afType] = v("Field_DataType");
        cells[afSort] = v("Sort");
        const QString st = v("SortType");
        // 1 is shown as the ascending word and 2 as the descending one; anything else, including
        // the 0 written for an unsorted column, is shown blank.
        cells[afSortType] = st == QLatin1String("1")   ? QStringLiteral("صعودي")
                            : st == QLatin1String("2") ? QStringLiteral("نزولي")
                                                       : QString();
        cells[afPaging] =
            v("Paging") == QLatin1String("1") ? QStringLiteral("دسته بندي") : QString();
        const int fn = int(stored.indexOf(v("fn")));
        cells[afFunction] = fn >= 0 ? persian[fn] : QString();
        cells[afWidth] = v("f_width");
        cells[afFormula] = cellText(r[i], QStringLiteral("CalculateF"));
        cells[afHidden] = v("IsHide") == QLatin1String("1") ? QStringLiteral("*") : QString();
        cells[afSqlFormula] = cellText(r[i], QStringLiteral("CalculateL"));
        cells[afFieldId] = v("Field_id");
        // Whether a column is computed is not read from the database but follows from its having a
        // formula.
        cells[afKind] = trimText(cells[afFormula]).isEmpty() ? QString() : QStringLiteral("1");
    }
}

void loadConditions(db::Connection& a, int reportId, Rows& rows)
{
    const db::Rows r = a.query(
        QStringLiteral("SELECT v.field_title, c.Field_id, c.Operand, c.Condition, c.TableName, "
                       "o.name AS P_Operand_name, c.DataType, c.BoxId1, c.BoxId2, c.BoxId3, "
                       "c.BoxId4, c.BoxId5, c.BoxId6, c.BoxId7, c.BoxId8, c.BoxId9, c.Tbl2_Name, "
                       "c.Tbl2_Id, c.Fld2_Name, c.Fld2_ID FROM P_RPG_Condition c "
                       "INNER JOIN v_al_fields v ON v.id = c.Field_id "
                       "LEFT OUTER JOIN P_Operand o ON o.id = c.Operand WHERE c.RPG_ID = ? "
                       "ORDER BY c.sid"),
        {reportId});
    rows = blankGrid(r.size());
    for (int i = 0; i < r.size(); ++i) {
        QStringList& cells = rows[i + 1];
        const auto v = [&](const char* c) { return cellText(r[i], QString::fromLatin1(c)); };
        // Condition numbers are given anew on each load from the row order, 1 upwards, so gaps
        // left by deletions disappear.
        cells[acNumber] = QString::number(i + 1);
        cells[acFile] = v("TableName");
        cells[acTitle] = v("field_title");
        cells[acOperatorName] = v("P_Operand_name");
        cells[acFieldId] = trimText(v("Field_id"));
        cells[acOperator] = trimText(v("Operand"));
        cells[acTable2] = v("Tbl2_Name");
        cells[acTable2Id] = trimText(v("Tbl2_Id"));
        cells[acField2] = v("Fld2_Name");
        cells[acField2Id] = trimText(v("Fld2_ID"));
        cells[acDataType] = v("DataType");
        QString value = v("Condition");
        // Only datetime values under a comparing operator are stored as Gregorian dates.
        // writeDefinition uses the same two tests before converting back, and both must change
        // together or values would be converted one way only.
        if (!trimText(v("DataType")).compare(QLatin1String("datetime"), Qt::CaseInsensitive) &&
            comparesValue(v("Operand")))
            value = GregorianToJalali(value);
        cells[acValue] = value;
        // NULL box values come in as 0, so a loaded row has a number in every mark cell.
        for (int g = 1; g <= kGroups; ++g)
            cells[acMark1 + g - 1] =
                QString::number(r[i].integer(QStringLiteral("BoxId%1").arg(g)));
    }
}

void loadRelations(db::Connection& a, int reportId, Rows& rows)
{
    const db::Rows r = a.query(
        QStringLiteral("SELECT r.Field1_id, r.Field2_id, r.Table1_id, r.Table1Name, r.Table2_id, "
                       "r.Table2Name, f1.field_title AS field_title1, f2.field_title AS "
                       "field_title2 FROM P_Rpg_Relation r INNER JOIN v_al_fields f1 ON f1.id = "
                       "r.Field1_id INNER JOIN v_al_fields f2 ON f2.id = r.Field2_id WHERE "
                       "r.RPG_ID = ? ORDER BY r.sid"),
        {reportId});
    rows = blankGrid(r.size());
    // The position in this array is the grid cell: 0 to 3 are the names ValidateDefinition counts,
    // 4 to 7 the ids behind them.
    const char* cols[] = {"Table1Name", "field_title1", "Table2Name", "field_title2",
                          "Table1_id",  "Field1_id",    "Table2_id",  "Field2_id"};
    for (int i = 0; i < r.size(); ++i)
        for (int c = 0; c < 8; ++c)
            rows[i + 1][c] = trimText(cellText(r[i], QString::fromLatin1(cols[c])));
}

} // namespace

// The first file gets the main join and each later one "AND". loadFiles uses this when no join is
// stored.
QString defaultJoin(int position)
{
    return position == 0 ? kMainJoin : QStringLiteral("AND");
}

LoadedDefinition loadDefinition(db::Connection& a, int reportId)
{
    // Runs before any reading, so loadConditions sees the box values as the procedure leaves them.
    a.call(QStringLiteral("USP_RPT_Repair_BoxId_Need"), {{QStringLiteral("@RPG_ID"), reportId}});
    LoadedDefinition d;
    // Any non-zero Cond becomes 1; a NULL or a report that does not exist gives 0.
    d.groupMode =
        a.scalar(QStringLiteral("SELECT Cond FROM P_RPG WHERE ID = ?"), {reportId}).toInt() != 0
            ? 1
            : 0;
    loadFiles(a, reportId, d);
    loadFields(a, reportId, d.fields);
    loadConditions(a, reportId, d.conditions);
    loadRelations(a, reportId, d.relations);
    return d;
}

// A new report, or one whose number was changed, gets a new header row. Opening number 12 and
// saving it as 15 therefore inserts a report and leaves 12 in place; saving it as 12 updates the
// row.
bool insertsHeader(const Definition& d)
{
    return d.reportId == 0 || d.number != d.openedRepNo;
}

// Finds the row left by an earlier save whose test failed, so that a retry replaces it. Say 12 was
// opened and saved as 15, and the test failed: reportId now names the row stored with 15 while
// openedRepNo is still 12, so the next save as 15 returns that row. If the stored number differs
// or the row is gone, the result is 0 and nothing is replaced.
int replacedReport(db::Connection& a, const Definition& d)
{
    if (!d.lastTestFailed || d.reportId == 0 || !insertsHeader(d)) return 0;
    const QVariant number =
        a.scalar(QStringLiteral("SELECT RepNO FROM P_RPG WHERE ID = ?"), {d.reportId});
    return !number.isNull() && number.toInt() == d.number ? d.reportId : 0;
}

// A number must be unique within its system and region, a NULL region counting as 0. The row about
// to be replaced is left out, or a retry would collide with itself. A report keeping its number
// finds its own row here, so the answer is only of use when insertsHeader is true.
bool numberTaken(db::Connection& a, const Definition& d)
{
    return a.scalar(QStringLiteral("SELECT COUNT(*) FROM P_RPG WHERE RepNO = ? AND systemid = ? "
                                   "AND COALESCE(Region_Id, 0) = ? AND ID <> ?"),
                    {d.number, d.systemId, d.regionId, replacedReport(a, d)})
               .toInt() > 0;
}

// Saves the definition and returns its id, which is new when a header was inserted. Header, child
// rows and SQL texts share one transaction, committed at the end. Incomplete rows are skipped
// without a message, so the checks above belong before this call. countTest may be null; otherwise
// it receives the count query with bound values.
int writeDefinition(db::Connection& a, const Definition& d, server::ReportSqlText* countTest)
{
    db::Tx tx(a);
    int id = d.reportId;
    if (!insertsHeader(d)) {
        // The header row keeps its ID and is updated in place, while the child rows are inserted
        // again further down. Number, system, region and owner are not part of the update; they
        // are set only on insert.
        a.call(QStringLiteral("USP_RPT_DeleteReportExceptP_RPG"),
               {{QStringLiteral("@REP_NO"), d.number},
                {QStringLiteral("@SystemID"), d.systemId},
                {QStringLiteral("@RPG_ID"), id}});
        a.exec(QStringLiteral("UPDATE P_RPG SET StoreMode = ?, MaxCount = ?, RepName = ?, "
                              "Comment = ?, SetDistinct = ?, IsAdvanced = 0, Cond = ?, "
                              "IsReportFile = ? WHERE ID = ?"),
               {d.storeMode, d.maxCount, d.title, trimText(d.comment), d.distinct ? 1 : 0,
                d.groupMode, d.reportFile ? 1 : 0, id});
    } else {
        // The failed row has to go before the insert, since the new header carries the same
        // number.
        if (const int old = replacedReport(a, d))
            a.call(QStringLiteral("USP_RPT_DeleteReport"),
                   {{QStringLiteral("@REP_NO"), d.number},
                    {QStringLiteral("@SystemID"), d.systemId},
                    {QStringLiteral("@RPG_ID"), old}});
        id = int(a.scalar(QStringLiteral("INSERT INTO P_RPG (RepName, systemid, RepNO, StoreMode, "
                                         "MaxCount, IsAdvanced, SetDistinct, Cond, Comment, "
                                         "IsReportFile, Region_Id, OwnerID) VALUES (?, ?, ?, ?, "
                                         "?, 0, ?, ?, ?, ?, ?, ?) RETURNING ID"),
                          {d.title, d.systemId, d.number, d.storeMode, d.maxCount,
                           d.distinct ? 1 : 0, d.groupMode, trimText(d.comment),
                           d.reportFile ? 1 : 0, d.regionId, d.ownerId})
                     .toLongLong());
    }

    for (int i = 0; i < d.files.count(); ++i) {
        // The sid of the new row is needed at once: the aliases store it, and loadFiles joins them
        // to their file by it.
        const QVariant sid = a.scalarCached(
            QStringLiteral("INSERT INTO P_RPG_Tables (RPG_ID, Table_id, Join_Type) VALUES (?, ?, "
                           "?) RETURNING sid"),
            {id, intOrNull(d.files.tableId[i]), d.files.join.value(i)});
        for (int k = 0; k < d.aliases.count(); ++k)
            if (d.aliases.listNo.value(k).toInt() == i &&
                d.aliases.w.value(k) == QLatin1String("1"))
                a.execCached(
                    QStringLiteral("INSERT INTO P_RPG_AlTables (RPG_ID, w, Tableid, AliasName, "
                                   "ListNo, P_RPG_Tables_id) VALUES (?, 1, ?, ?, ?, ?)"),
                    {id, intOrNull(d.aliases.tableId[k]), d.aliases.aliasName.value(k), i, sid});
    }

    // Counts the rows actually written, so skipped rows leave no gap: if row 2 is skipped, rows 1
    // and 3 get 1 and 3 becomes 2. loadFields orders by this value; the serial cell of the grid is
    // not used.
    int serial = 0;
    for (int r = 1; r < d.fields.size(); ++r) {
        if (t(d.fields, r, afFieldId).isEmpty() || t(d.fields, r, afFile).isEmpty()) continue;
        ++serial;
        const QString sortType = t(d.fields, r, afSortType);
        const QString function = t(d.fields, r, afFunction);
        static const QStringList persian{QStringLiteral("جمع"), QStringLiteral("تعداد"),
                                         QStringLiteral("بيشينه"), QStringLiteral("کمينه"),
                                         QStringLiteral("ميانگين")};
        static const QStringList stored{QStringLiteral("sum"), QStringLiteral("count"),
                                        QStringLiteral("max"), QStringLiteral("min"),
                                        QStringLiteral("avg")};
        // A blank or unknown function gives -1 and is stored as empty text.
        const int fn = int(persian.indexOf(function));
        const QString width =
            t(d.fields, r, afWidth).isEmpty() ? QStringLiteral("20") : t(d.fields, r, afWidth);
        const QString sort = t(d.fields, r, afSort);
        // The field id is bound twice, once as the value and once for the subquery that looks up
        // the field's name, so the order of the values must follow the placeholders exactly. An
        // empty sort is stored as a single space, which loadFields trims away again.
        a.execCached(
            QStringLiteral("INSERT INTO P_RPG_Fields (RPG_ID, Field_ID, Sort, SortType, Paging, "
                           "Field_Tilte, FieldLatin, Field_DataType, TableName, Select_Serial, "
                           "fn, f_width, IsHide, CalculateF, CalculateL) VALUES (?, ?, ?, ?, "
                           "?, ?, (SELECT field_name FROM v_al_fields WHERE id = ?), ?, ?, ?, "
                           "?, ?, ?, ?, ?)"),
            {id, intOrNull(cellOf(d.fields, r, afFieldId)),
             sort.isEmpty() ? QStringLiteral(" ") : sort,
             sortType == QStringLiteral("صعودي")   ? QStringLiteral("1")
             : sortType == QStringLiteral("نزولي") ? QStringLiteral("2")
                                                   : QStringLiteral("0"),
             t(d.fields, r, afPaging).isEmpty() ? 0 : 1, cellOf(d.fields, r, afTitle),
             intOrNull(cellOf(d.fields, r, afFieldId)), t(d.fields, r, afType),
             cellOf(d.fields, r, afFile), serial, fn >= 0 ? stored[fn] : QString(),
             intOrNull(width), t(d.fields, r, afHidden).isEmpty() ? 0 : 1,
             cellOf(d.fields, r, afFormula), cellOf(d.fields, r, afSqlFormula)});
    }

    for (int r = 1; r < d.conditions.size(); ++r) {
        const Rows& c = d.conditions;
        if (t(c, r, acFieldId).isEmpty() || t(c, r, acOperator).isEmpty() ||
            t(c, r, acFile).isEmpty() || t(c, r, acValue).isEmpty())
            continue;
        QString value = cellOf(c, r, acValue);
        // Mirrors the test in loadConditions: dates under a comparing operator go back to
        // Gregorian, other values are stored as typed.
        if (comparesValue(cellOf(c, r, acOperator)) &&
            !t(c, r, acDataType).compare(QLatin1String("datetime"), Qt::CaseInsensitive))
            value = ShortJalaliToGregorian(trimText(value));
        QVariantList values{id,
                            intOrNull(cellOf(c, r, acFieldId)),
                            t(c, r, acOperator),
                            value,
                            cellOf(c, r, acFile),
                            cellOf(c, r, acDataType),
                            cellOf(c, r, acTable2),
                            intOrNull(cellOf(c, r, acTable2Id)),
                            cellOf(c, r, acField2),
                            intOrNull(cellOf(c, r, acField2Id))};
        // The statement has nine BoxId placeholders, so kGroups must stay 9 for the values to line
        // up. When no group was used, every condition is put in group 1, giving 1, 0, 0 and so on.
        for (int g = 1; g <= kGroups; ++g)
            values << (d.allGroupsEmpty ? (g == 1 ? 1 : 0) : markOf(c, r, g));
        a.execCached(
            QStringLiteral("INSERT INTO P_RPG_Condition (RPG_ID, Field_ID, Operand, Condition, "
                           "TableName, DataType, Tbl2_Name, Tbl2_Id, Fld2_Name, Fld2_ID, BoxId1, "
                           "BoxId2, BoxId3, BoxId4, BoxId5, BoxId6, BoxId7, BoxId8, BoxId9, "
                           "Field_Name) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                           "?, ?, ?, (SELECT field_name FROM v_al_fields WHERE id = ?))"),
            values << intOrNull(cellOf(c, r, acFieldId)));
    }
    // Overrides the group mode written with the header, since no groups were set up by the user.
    if (d.allGroupsEmpty) a.exec(QStringLiteral("UPDATE P_RPG SET Cond = 0 WHERE ID = ?"), {id});

    for (int r = 1; r < d.relations.size(); ++r) {
        const Rows& rel = d.relations;
        // File names and field ids are required on both sides; a missing table id does not skip
        // the row and is stored as NULL.
        if (t(rel, r, arFile1).isEmpty() || t(rel, r, arField1Id).isEmpty() ||
            t(rel, r, arFile2).isEmpty() || t(rel, r, arField2Id).isEmpty())
            continue;
        a.execCached(
            QStringLiteral("INSERT INTO P_Rpg_Relation (RPG_ID, Table1_id, Table1Name, Field1_id, "
                           "Table2_id, Table2Name, Field2_id) VALUES (?, ?, ?, ?, ?, ?, ?)"),
            {id, intOrNull(cellOf(rel, r, arTable1Id)), cellOf(rel, r, arFile1),
             intOrNull(cellOf(rel, r, arField1Id)), intOrNull(cellOf(rel, r, arTable2Id)),
             cellOf(rel, r, arFile2), intOrNull(cellOf(rel, r, arField2Id))});
    }

    // The builder is handed the id and not the grids of d, so it has to come after all the inserts
    // above and use the same connection, where the uncommitted rows are visible.
    const server::ReportStatement statement = server::buildReportStatement(a, id, d.regionClause);
    writeLookupRows(a, id, statement);
    const auto& dialect = server::reportDialectOf(a);
    // From here on t is this result and hides the helper t() for trimmed cells. The stored texts
    // carry their values inline, while the count query below is assembled from the same statement
    // with bound values.
    const server::ReportSqlTexts t =
        server::assembleReportSql(statement, dialect, server::ReportValues::Inline);
    a.execCached(QStringLiteral("UPDATE P_RPG SET RepQuery = ?, RepFromClouse = ?, OrderByClouse = "
                                "?, SelectClouse = ?, WhereCluse = ?, GrpBy = ?, joins = '', "
                                "NoBreakRepQuery = NULL, OrderByTitle = '' WHERE ID = ?"),
                 {t.query.text, t.from.text, t.orderBy.text, t.select.text, t.where.text,
                  t.groupBy.text, id});
    if (countTest)
        *countTest =
            server::assembleReportSql(statement, dialect, server::ReportValues::Bound).countTest;
    tx.commit();
    return id;
}

// Second part of a save, run with the id from writeDefinition. Each step commits by itself, so a
// failure in a later step leaves the results of the earlier ones. Returns false when no view name
// comes back, before anything is recorded.
bool finishDefinition(db::Connection& a, const Definition& d, int reportId)
{
    const QString view =
        server::CreateReportView(a, reportId, d.systemId, d.regionClause).trimmed();
    if (view.isEmpty()) return false;
    {
        // The view name is committed before the field list is created, so it stays recorded even
        // if that step fails.
        db::Tx tx(a);
        a.execCached(QStringLiteral("UPDATE P_RPG SET ViewRpgName = ?, StoreMode = ?, Comment = ?, "
                                    "IsReportFile = ? WHERE ID = ?"),
                     {view, d.storeMode, trimText(d.comment), d.reportFile ? 1 : 0, reportId});
        tx.commit();
    }
    {
        db::Tx tx(a);
        server::CreateFieldList(a, reportId, d.regionClause);
        tx.commit();
    }
    // Only a report kept as a file needs this last step.
    if (d.reportFile) {
        db::Tx tx(a);
        a.call(QStringLiteral("USP_RPT_CREATE_FileReport"),
               {{QStringLiteral("@RPG_ID"), reportId},
                {QStringLiteral("@SystemId"), d.systemId},
                {QStringLiteral("@FileReportNO"), d.fileReportNo},
                {QStringLiteral("@NewField"), 1}});
        tx.commit();
    }
    return true;
}

} // namespace reports::adv
