/*
 * Holds the rules of the report designers apart from their windows: the code works on DesignRows,
 * lists of text rows whose row 0 is the header and whose data starts at row 1, the same numbering
 * the grid widget uses. Row routines add, remove and swap rows and leave one data row standing.
 * The file routines keep DesignFiles, the AliasRegister and the relation rows in step when a file
 * is added or removed. The check routines read those grids and answer with a row number, a bool or
 * a DesignCheck that stops at the first fault. Several of them also tidy the grid they check, so
 * their order matters.
 */
#include "reports/report_design_rules.h"

#include "db/connection.h"
#include "db/rows.h"
#include "platform/jalali.h"

#include <QRegularExpression>
#include <algorithm>

namespace reports
{

// This mark and the next end in a space, while cells are read through trimmed(), so a comparison
// has to trim the constant too, as RelationsComplete does.
const QString kComputedFile = QStringLiteral("[محاسبات] ");
const QString kGroupFile = QStringLiteral("[گروهبندي] ");
const QString kSortAscending = QStringLiteral("صعودي");
const QString kSortDescending = QStringLiteral("نزولي");
// pagingRows and ValidateDefinition recognise a paging column by this exact text in its fPaging
// cell; a changed spelling would make the count 0 for rows that still hold the old text.
const QString kPagingMark = QStringLiteral("دسته بندي");
// The join text of the file at index 0; addDesignFile gives later files AND, and
// RemoveSelectedFile writes this mark back when another file moves up to index 0.
const QString kMainJoin = QStringLiteral("اصلي");
const QString kFileInUse =
    QStringLiteral("فيلد هاي اين جدول در ليست فيلدها يا شرايط بکار رفته اند");
const QString kDateInvalid = QStringLiteral("تاريخ وارد شده صحيح نمي باشد");
const QString kIntegerInvalid = QStringLiteral("نوع وارد شده بايد عدد صحيح باشد");
const QString kEmptyTitle = QStringLiteral("عنوان اطلاعات نمي تواند خالي باشد");

namespace
{

// Pads the visible titles to a full row of kDesignCells cells. The titles are written by index, so
// the list must not be longer than that.
QStringList headerOf(const QStringList& visible)
{
    QStringList h = DesignRows::blankRow();
    for (int i = 0; i < visible.size(); ++i)
        h[i] = visible[i];
    return h;
}

// Accepts an optional sign and digits, with blanks around them ignored. Blank text fails, and so
// does a number too large for int: "3000000000" passes the pattern but not toInt. `value` is
// written only on success, so on failure the caller's starting value stays.
bool isWhole(const QString& text, int* value = nullptr)
{
    static const QRegularExpression whole(QStringLiteral("^[+-]?\\d+$"));
    const QString t = text.trimmed();
    if (!whole.match(t).hasMatch()) return false;
    bool ok = false;
    const int v = t.toInt(&ok);
    if (ok && value) *value = v;
    return ok;
}

QString fileMissing(const QString& alias)
{
    return QStringLiteral("پرونده ي ") + alias +
           QStringLiteral(" از ليست پرونده هاي انتخاب شده حذف شده است");
}

// Builds a failed check. Row and column stay -1 when the fault belongs to no particular cell;
// checks of group grids set `group` on the result afterwards.
DesignCheck fail(const QString& message, DesignArea area, int row = -1, int col = -1)
{
    DesignCheck c;
    c.ok = false;
    c.message = message;
    c.area = area;
    c.row = row;
    c.col = col;
    return c;
}

// The checks of one condition row that the main grid and the groups share; empty when valid.
QString conditionRowFault(const DesignRows& g, int r, bool group)
{
    // The row number goes into the message as the user counts it, since data rows start at 1.
    const QString at = QStringLiteral("در سطر ") + QString::number(r);
    const bool file = filled(g, r, cFile), title = filled(g, r, cTitle);
    if (title && !file) return at + QStringLiteral(" جدول شرايط ارتباط پرونده را انتخاب کنيد");
    // A group row must have a title, so a wholly blank group row would be a fault here;
    // ValidateGroupConditions skips such rows before calling. In the main grid the title is needed
    // only once a file is chosen, and a blank row leaves through the next test as valid.
    if (group ? !title : (file && !title))
        return at + QStringLiteral(" جدول شرايط ارتباط عنوان اطلاعات را انتخاب کنيد");
    if (!file) return QString();
    if (!filled(g, r, cOperator) || !filled(g, r, cOperatorName))
        return at + QStringLiteral(" جدول شرايط ارتباط شرط را انتخاب کنيد");
    // The right side of a condition is either a typed value or a second field (table and column).
    // Both together are accepted only when the value cell holds exactly IN or NOT IN, in capitals.
    const bool value = filled(g, r, cValue), t2 = filled(g, r, cTable2), f2 = filled(g, r, cField2);
    const QString v = g.trimmed(r, cValue);
    if (value && t2 && f2 && v != QLatin1String("IN") && v != QLatin1String("NOT IN"))
        return at + QStringLiteral(" جدول شرايط ارتباط مقدار شرط را بدرستي وارد کنيد");
    // Catches half a second field, such as a table without its column, even when a value is typed
    // as well, and a row with no right side at all.
    if (t2 != f2 || (!value && !t2 && !f2))
        return at + QStringLiteral(" جدول شرايط ارتباط مقدار شرط را انتخاب کنيد");
    return QString();
}

} // namespace

// ---- DesignRows ----

DesignRows::DesignRows() : rows{blankRow(), blankRow()} {}

// A new grid starts with the header and one blank data row, the smallest shape the row routines
// below leave behind.
DesignRows::DesignRows(const QStringList& header) : rows{headerOf(header), blankRow()} {}

// Each row has exactly kDesignCells cells, so cell() and setCell() can check the column against
// that constant and not against the row's own length. Rows put into `rows` directly must keep this
// length.
QStringList DesignRows::blankRow()
{
    QStringList r;
    r.reserve(kDesignCells);
    for (int i = 0; i < kDesignCells; ++i)
        r << QString();
    return r;
}

// Reading outside the grid gives blank text, which lets callers ask for row 1 without first
// checking that it exists.
QString DesignRows::cell(int row, int col) const
{
    if (row < 0 || row >= rows.size() || col < 0 || col >= kDesignCells) return QString();
    return rows[row][col];
}

// Writing below the last row grows the grid with blank rows up to it: row 5 in a grid of 2 rows
// adds rows 2 to 5. A negative row or a column out of range is ignored. The row limit is not
// checked here but in AppendBlankRow and InsertRowAfter.
void DesignRows::setCell(int row, int col, const QString& text)
{
    if (row < 0 || col < 0 || col >= kDesignCells) return;
    while (rows.size() <= row)
        rows << blankRow();
    rows[row][col] = text;
}

QStringList fieldGridHeader()
{
    return headerOf({QStringLiteral("رديف"), QStringLiteral("نام پرونده"),
                     QStringLiteral("عنوان اطلاعات"), QStringLiteral("نوع"),
                     QStringLiteral("مرتب سازي"), QStringLiteral("نوع مرتب سازي"),
                     QStringLiteral("دسته بندي"), QStringLiteral("تابع"), QStringLiteral("عرض"),
                     QStringLiteral("محاسبات"), QStringLiteral("مخفي"), QStringLiteral("سطح")});
}

QStringList conditionGridHeader()
{
    return headerOf({QStringLiteral("("), QStringLiteral("نام پرونده"),
                     QStringLiteral("عنوان اطلاعات"), QStringLiteral("شرط"),
                     QStringLiteral("مقدار"), QStringLiteral("جدول 2"), QStringLiteral("ستون 2"),
                     QStringLiteral(")")});
}

QStringList relationGridHeader()
{
    return headerOf({QStringLiteral("پرونده اول"), QStringLiteral("ستون پرونده اول"),
                     QStringLiteral("پرونده دوم"), QStringLiteral("ستون پرونده دوم")});
}

// ---- Grid routines ----

bool RowIncomplete(const DesignRows& grid, int row)
{
    for (int c = 0; c <= 3; ++c)
        if (grid.trimmed(row, c).isEmpty()) return true;
    return false;
}

void RemoveIncompleteRows(DesignRows& grid, int firstRow)
{
    // Runs from the bottom so that a removal does not shift rows still to be looked at; the lower
    // bound of 1 keeps the header even when `firstRow` is 0.
    for (int r = grid.rowCount() - 1; r >= std::max(firstRow, 1); --r)
        if (RowIncomplete(grid, r)) grid.rows.removeAt(r);
    // At least one data row has to remain, because callers treat a single blank row as an empty
    // grid.
    if (grid.rowCount() < 2) grid.rows << DesignRows::blankRow();
}

// Returns the number of the blank row to fill, or -1 when the grid is full. Incomplete rows are
// removed first and stay removed even when -1 comes back, so row numbers held from before the call
// may no longer fit.
int AppendBlankRow(DesignRows& grid)
{
    RemoveIncompleteRows(grid, 1);
    // A grid emptied by the removal keeps its one blank row.
    if (grid.dataRows() == 1 && RowIncomplete(grid, 1)) return 1;
    // The limit counts data rows without the header and is tested after the removal, so incomplete
    // rows do not take up room.
    if (grid.dataRows() >= kDesignRowLimit) return -1;
    grid.rows << DesignRows::blankRow();
    return grid.rowCount() - 1;
}

// The header and rows past the end are ignored. The only data row is blanked in place, which keeps
// the grid at two rows.
void DeleteGridRow(DesignRows& grid, int row)
{
    if (row < 1 || row >= grid.rowCount()) return;
    if (grid.dataRows() <= 1) {
        grid.rows[row] = DesignRows::blankRow();
        return;
    }
    grid.rows.removeAt(row);
}

int InsertRowAfter(DesignRows& grid, int row)
{
    if (grid.dataRows() >= kDesignRowLimit) return -1;
    // A row number out of range is pulled in: row 0 puts the new row at 1, and a number past the
    // end appends it. The contents of `row` are not looked at.
    const int at = std::clamp(row + 1, 1, grid.rowCount());
    grid.rows.insert(at, DesignRows::blankRow());
    return at;
}

// Both numbers must be existing data rows; otherwise nothing moves, which keeps the header in
// place.
void SwapRows(DesignRows& grid, int a, int b)
{
    if (a < 1 || b < 1 || a >= grid.rowCount() || b >= grid.rowCount()) return;
    grid.rows.swapItemsAt(a, b);
}

void RenumberSerials(DesignRows& fields)
{
    // A blank serial stays blank but its row still counts: with row 2 blank, three rows read 1,
    // blank, 3.
    for (int r = 1; r < fields.rowCount(); ++r)
        if (!fields.trimmed(r, fSerial).isEmpty()) fields.setCell(r, fSerial, QString::number(r));
}

// ---- Files and aliases ----

int DesignFiles::indexOfAlias(const QString& a) const
{
    return int(alias.indexOf(a));
}

// The four lists run in parallel, one entry per file, so an entry must be added to or removed from
// all four together. `list` is the file's index in DesignFiles, kept as text.
void AliasRegister::append(const QString& table, const QString& alias, const QString& kind,
                           int list)
{
    tableId << table;
    aliasName << alias;
    w << kind;
    listNo << QString::number(list);
}

// The suffix is the number of entries the register now holds for this table: with none the alias
// is [T], with one it is [T_1], with two [T_2].
QString aliasFor(const AliasRegister& reg, const QString& tableId, const QString& tableTitle)
{
    const int n = int(reg.tableId.count(tableId));
    if (n == 0) return QLatin1Char('[') + tableTitle + QLatin1Char(']');
    return QLatin1Char('[') + tableTitle + QLatin1Char('_') + QString::number(n) + QLatin1Char(']');
}

QString addDesignFile(DesignFiles& files, AliasRegister& reg, const QString& tableId,
                      const QString& tableTitle)
{
    const QString alias = aliasFor(reg, tableId, tableTitle);
    // The register is written first, while files.count() is still the index the new file is about
    // to get.
    reg.append(tableId, alias, QStringLiteral("1"), files.count());
    files.alias << alias;
    files.join << (files.count() == 1 ? kMainJoin : QStringLiteral("AND"));
    files.tableId << tableId;
    return alias;
}

// Looks for a link in which a field of an earlier file has a field of the new file as its master;
// the reverse direction is not searched. Earlier files are tried in list order and the first
// usable one wins. The first file has nothing before it, so index 0 gives no relation, and neither
// does the -1 that an empty file list produces.
std::optional<AutomaticRelation> findAutomaticRelation(db::Connection& a, const DesignFiles& files,
                                                       int newFile)
{
    if (newFile < 1 || newFile >= files.count()) return std::nullopt;
    for (int i = 0; i < newFile; ++i) {
        const db::Rows rows = a.query(
            QStringLiteral("SELECT v_al_fields.id, v_al_fields.table_id AS Table1_id, "
                           "v_al_fields.field_title, master_fields.id AS masterid, "
                           "master_fields.table_id AS Table2_id, master_fields.field_title AS "
                           "masterTitle FROM v_al_fields INNER JOIN v_al_fields master_fields ON "
                           "master_fields.id = v_al_fields.masterfield WHERE v_al_fields.table_id "
                           "= ? AND master_fields.table_id = ?"),
            {files.tableId[i].toLongLong(), files.tableId[newFile].toLongLong()});
        // Only a single matching field pair is taken; with none, or with several to choose from,
        // the search goes on to the next earlier file.
        if (rows.size() != 1) continue;
        AutomaticRelation r;
        r.earlierFile = i;
        r.fieldId = rows[0].text(QStringLiteral("id"));
        r.fieldTitle = rows[0].text(QStringLiteral("field_title"));
        r.table1Id = rows[0].text(QStringLiteral("Table1_id"));
        r.masterId = rows[0].text(QStringLiteral("masterid"));
        r.table2Id = rows[0].text(QStringLiteral("Table2_id"));
        r.masterTitle = rows[0].text(QStringLiteral("masterTitle"));
        return r;
    }
    return std::nullopt;
}

bool addAutomaticRelation(db::Connection& a, const DesignFiles& files, DesignRows& relations)
{
    const int last = files.count() - 1;
    // The link is sought before the grid is touched, so the relation rows stay as they are when
    // there is none.
    const auto link = findAutomaticRelation(a, files, last);
    if (!link) return false;
    // AppendBlankRow also clears out incomplete rows, so the returned number, not an earlier row
    // count, tells where to write.
    const int row = AppendBlankRow(relations);
    if (row < 0) return false;
    relations.setCell(row, rFile1, files.alias[link->earlierFile]);
    relations.setCell(row, rField1, link->fieldTitle);
    relations.setCell(row, rFile2, files.alias[last]);
    relations.setCell(row, rField2, link->masterTitle);
    // The id cells carry what the visible titles cannot: RemoveSelectedFile finds a file's
    // relation by rTable2Id and drops rows where it is blank.
    relations.setCell(row, rTable1Id, files.tableId[link->earlierFile]);
    relations.setCell(row, rField1Id, link->fieldId);
    relations.setCell(row, rTable2Id, link->table2Id);
    relations.setCell(row, rField2Id, link->masterId);
    // Leaves a blank row below the new relation while the limit allows; a full grid simply ends
    // with the relation.
    if (relations.dataRows() < kDesignRowLimit) relations.rows << DesignRows::blankRow();
    return true;
}

// Looks only at the report columns and the main conditions. Relations do not count as use, since
// RemoveSelectedFile removes them together with the file.
bool FileUnused(const QString& alias, const DesignRows& fields, const DesignRows& conditions)
{
    for (int r = 1; r < fields.rowCount(); ++r)
        if (fields.trimmed(r, fFile) == alias) return false;
    for (int r = 1; r < conditions.rowCount(); ++r)
        if (conditions.trimmed(r, cFile) == alias) return false;
    return true;
}

// With an alias, drops the rows that name it on either side and those without a first column. With
// an empty alias no file is meant, and the call only sweeps out rows lacking the first file, its
// column or the second file.
void RemoveRelationsOfFile(DesignRows& relations, const QString& alias)
{
    for (int r = relations.rowCount() - 1; r >= 1; --r) {
        const bool named = !alias.isEmpty() && (relations.trimmed(r, rFile1) == alias ||
                                                relations.trimmed(r, rFile2) == alias);
        const bool blank = alias.isEmpty() ? (relations.trimmed(r, rFile1).isEmpty() ||
                                              relations.trimmed(r, rField1).isEmpty() ||
                                              relations.trimmed(r, rFile2).isEmpty())
                                           : relations.trimmed(r, rField1).isEmpty();
        if (named || blank) relations.rows.removeAt(r);
    }
    if (relations.rowCount() < 2) relations.rows << DesignRows::blankRow();
}

// Everything that can refuse comes before the first change, so Refused leaves files, register and
// relations untouched. After that the register, the three file lists and the relations are updated
// in one pass; `index` is the file's place in DesignFiles.
FileRemoval RemoveSelectedFile(DesignFiles& files, AliasRegister& reg, DesignRows& relations,
                               const DesignRows& fields, const DesignRows& conditions, int index)
{
    if (files.count() == 0) {
        RemoveRelationsOfFile(relations, QString());
        return FileRemoval::Nothing;
    }
    if (index < 0 || index >= files.count()) return FileRemoval::Nothing;
    // Copied before the lists shrink, because the relation search below still needs the removed
    // file's alias and table.
    const QString alias = files.alias[index];
    const QString table = files.tableId[index];
    if (!FileUnused(alias, fields, conditions)) return FileRemoval::Refused;

    const int entry = int(reg.listNo.indexOf(QString::number(index)));
    if (entry >= 0) {
        reg.tableId.removeAt(entry);
        reg.aliasName.removeAt(entry);
        reg.w.removeAt(entry);
        reg.listNo.removeAt(entry);
    }
    // The files behind the removed one move up, so their stored numbers must follow: removing
    // index 1 from 0, 1, 2 turns the 2 into a 1. Without this a later removal would hit the wrong
    // register entry.
    for (QString& n : reg.listNo)
        if (n.toInt() > index) n = QString::number(n.toInt() - 1);
    files.alias.removeAt(index);
    files.join.removeAt(index);
    files.tableId.removeAt(index);
    if (!files.join.isEmpty()) files.join[0] = kMainJoin;

    bool found = false;
    // Goes upward from the last row, dropping rows without a second table id on the way, and stops
    // at the first relation that has the removed table on its second side and names the alias.
    // Rows above that one are not visited.
    for (int r = relations.rowCount() - 1; r >= 1; --r) {
        const QString second = relations.trimmed(r, rTable2Id);
        if (second.isEmpty()) {
            relations.rows.removeAt(r);
            continue;
        }
        if (second == table &&
            (relations.trimmed(r, rFile1) == alias || relations.trimmed(r, rFile2) == alias)) {
            relations.rows.removeAt(r);
            found = true;
            break;
        }
    }
    // Reached when the file stood only on the first side of relations, or in none; the match then
    // goes by alias alone.
    if (!found) RemoveRelationsOfFile(relations, alias);
    if (relations.rowCount() < 2) relations.rows << DesignRows::blankRow();
    return FileRemoval::Removed;
}

// Changes the relations it checks: incomplete rows from row 2 down are removed before the tests,
// while row 1 is kept even when incomplete. With no files the answer is true.
bool RelationsComplete(const DesignFiles& files, DesignRows& relations, const DesignRows& fields)
{
    RemoveIncompleteRows(relations, 2);
    if (files.count() == 0) return true;
    // Two or more files with nothing but a blank first row means that no relation has been given.
    if (files.count() >= 2 && relations.dataRows() == 1 && relations.trimmed(1, rFile1).isEmpty())
        return false;
    for (int r = 1; r < relations.rowCount(); ++r) {
        if (relations.trimmed(r, rFile1).isEmpty()) continue;
        if (files.indexOfAlias(relations.trimmed(r, rFile1)) < 0 ||
            files.indexOfAlias(relations.trimmed(r, rFile2)) < 0)
            return false;
    }
    if (files.count() >= 2) {
        // Every file must appear on some side of a relation. ValidateDefinition only warns about
        // the same state.
        for (const QString& alias : files.alias) {
            bool named = false;
            for (int r = 1; r < relations.rowCount() && !named; ++r)
                named =
                    relations.trimmed(r, rFile1) == alias || relations.trimmed(r, rFile2) == alias;
            if (!named) return false;
        }
    }
    for (int r = 1; r < fields.rowCount(); ++r) {
        const QString file = fields.trimmed(r, fFile);
        if (file.isEmpty() || file == kComputedFile.trimmed() || file == kGroupFile.trimmed())
            continue;
        const QString kind = fields.trimmed(r, fKind);
        // Computed columns (kind 1) and group columns (kind -2) belong to no selected file, so
        // their file cell is not looked up among the aliases.
        if (kind == QLatin1String("1") || kind == QLatin1String("-2")) continue;
        if (files.indexOfAlias(file) < 0) return false;
    }
    return true;
}

// ---- Conditions ----

QList<int> bracketMarks(const DesignRows& conditions)
{
    // Row k owns two places, 2k-1 for its opening bracket (1) and 2k for its closing one (-1);
    // place 0 is unused. Rows "(" and ")" give 1, 0, 0, -1 in places 1 to 4. Reading ends at the
    // first row without a file, so brackets below it are not seen.
    QList<int> marks(2 * kDesignRowLimit + 1, 0);
    for (int k = 1; k < conditions.rowCount() && k <= kDesignRowLimit; ++k) {
        if (conditions.trimmed(k, cFile).isEmpty()) break;
        const QString open = conditions.trimmed(k, cOpen);
        // Text other than "-" counts as an opening bracket, whereas only ")" closes.
        marks[2 * k - 1] = (!open.isEmpty() && open != QLatin1String("-")) ? 1 : 0;
        marks[2 * k] = conditions.trimmed(k, cClose) == QLatin1String(")") ? -1 : 0;
    }
    return marks;
}

// Counts the leading condition rows that have a file. It must stop where bracketMarks stops, so
// that 2n is the place of the last row's closing bracket.
static int readRows(const DesignRows& conditions)
{
    int n = 0;
    while (n + 1 < conditions.rowCount() && n < kDesignRowLimit &&
           !conditions.trimmed(n + 1, cFile).isEmpty())
        ++n;
    return n;
}

// Accepts either no brackets at all or a flat run of groups covering all the read rows, with no
// nesting. `marksOut` is filled before the tests, so the caller gets the marks even when the
// answer is false.
bool CheckParentheses(const DesignRows& conditions, QList<int>* marksOut)
{
    const QList<int> marks = bracketMarks(conditions);
    if (marksOut) *marksOut = marks;
    const int n = readRows(conditions);
    bool any = false;
    for (int i = 1; i <= 2 * n; ++i)
        any = any || marks[i] != 0;
    if (!any) return true;
    // Once one bracket is used, the first row must open and the last must close; no condition may
    // stand outside the groups.
    if (marks[1] != 1 || marks[2 * n] != -1) return false;
    int sum = 0;
    for (int k = 1; k <= n; ++k) {
        // After a closed group the next row has to open a new one.
        if (k > 1 && marks[2 * k - 2] == -1 && marks[2 * k - 1] == 0) return false;
        // The running sum is the depth. Rows (a), (b, c) go 1, 0, 1, 1, 1, 0 and pass; a second
        // opening before a close brings it to 2 and fails.
        sum += marks[2 * k - 1];
        if (sum < -1 || sum > 1) return false;
        sum += marks[2 * k];
        if (sum < -1 || sum > 1) return false;
    }
    return true;
}

// Gives each row the number of the bracket group it stands in, counted by openings: for (a), (b,
// c) the result is 1, 2, 2. Without an opening bracket on row 1 the rows all form block 1. The
// marks should have passed CheckParentheses.
QList<int> conditionBlocks(const QList<int>& marks, int rows)
{
    QList<int> blocks;
    const bool none = marks.size() < 2 || marks[1] == 0;
    int opened = 0;
    for (int k = 1; k <= rows; ++k) {
        if (!none && 2 * k - 1 < marks.size() && marks[2 * k - 1] == 1) ++opened;
        blocks << (none ? 1 : std::max(opened, 1));
    }
    return blocks;
}

// A missing or unreadable operator becomes 1000, above the 13 that DatesValid and IntegersValid
// test against, so such rows skip the value checks.
int operatorId(const DesignRows& conditions, int row)
{
    bool ok = false;
    const int id = conditions.trimmed(row, cOperator).toInt(&ok);
    return ok ? id : 1000;
}

static bool secondFieldSet(const DesignRows& g, int r)
{
    return filled(g, r, cTable2) && filled(g, r, cField2);
}

// Returns the topmost row with a bad date, or -1. It edits the grid: incomplete rows from row 2
// down are removed first, so the returned number refers to the grid after that, and each checked
// date is written back in its padded form.
int DatesValid(DesignRows& conditions)
{
    RemoveIncompleteRows(conditions, 2);
    int invalid = -1;
    for (int r = conditions.rowCount() - 1; r >= 1; --r) {
        if (operatorId(conditions, r) > 13) continue;
        if (conditions.trimmed(r, cDataType)
                .compare(QLatin1String("datetime"), Qt::CaseInsensitive) != 0)
            continue;
        const QString padded = PadShortJalaliDate(conditions.trimmed(r, cValue));
        conditions.setCell(r, cValue, padded);
        // A row compared with a second field needs no valid typed date. Since the loop climbs, a
        // later hit overwrites an earlier one and the topmost row is what remains.
        if (!IsValidJalaliDate(padded) && !secondFieldSet(conditions, r)) invalid = r;
    }
    return invalid;
}

// The same upward scan for whole numbers, but without removing rows or rewriting values.
int IntegersValid(DesignRows& conditions)
{
    int invalid = -1;
    for (int r = conditions.rowCount() - 1; r >= 1; --r) {
        if (operatorId(conditions, r) > 13) continue;
        if (conditions.trimmed(r, cDataType).compare(QLatin1String("int"), Qt::CaseInsensitive) !=
            0)
            continue;
        if (!isWhole(conditions.cell(r, cValue)) && !secondFieldSet(conditions, r)) invalid = r;
    }
    return invalid;
}

QString conditionListErrors(DesignRows& conditions)
{
    QString text;
    // The dates go first because DatesValid also removes incomplete rows, so IntegersValid sees
    // the tidied grid. Both messages can appear together; blank text means no fault.
    if (DatesValid(conditions) >= 0) text += QStringLiteral("\n\r") + kDateInvalid;
    if (IntegersValid(conditions) >= 0) text += QStringLiteral("\n\r") + kIntegerInvalid;
    return text.isEmpty() ? text : QStringLiteral("ليست خطا") + text;
}

// Four ids are matched exactly, then the leading digits of the number: 8912 qualifies through 89.
// The text form is tested for 74 only, so it can qualify where the number does not.
bool groupTabsVisible(int regionId, const QString& regionIdText)
{
    if (regionId == 1198 || regionId == 1199 || regionId == 1411 || regionId == 2300) return true;
    const QString id = QString::number(regionId);
    for (const char* prefix : {"89", "99", "74"})
        if (id.startsWith(QLatin1String(prefix))) return true;
    return regionIdText.trimmed().startsWith(QLatin1String("74"));
}

// ---- Columns ----

int NextSortNumber(const DesignRows& fields)
{
    // Gives the lowest free number rather than the highest plus one: with 1 and 3 in use the
    // answer is 2. Cells without a whole number are ignored.
    QList<int> used;
    for (int r = 1; r < fields.rowCount(); ++r) {
        int v = 0;
        if (isWhole(fields.cell(r, fSort), &v)) used << v;
    }
    int n = 1;
    while (used.contains(n))
        ++n;
    return n;
}

// Renumbers the sort cells from 1 without gaps and keeps their order. Equal values are ordered by
// row: 5, 2, 5 in rows 1 to 3 become 2, 1, 3. Cells that hold no whole number stay as they are.
void CompactSortNumbers(DesignRows& fields)
{
    QList<std::pair<int, int>> sorted; // value, row
    for (int r = 1; r < fields.rowCount(); ++r) {
        int v = 0;
        if (isWhole(fields.cell(r, fSort), &v)) sorted.append({v, r});
    }
    std::stable_sort(sorted.begin(), sorted.end());
    for (int i = 0; i < sorted.size(); ++i)
        fields.setCell(sorted[i].second, fSort, QString::number(i + 1));
}

int pagingRows(const DesignRows& fields)
{
    int c = 0;
    for (int r = 1; r < fields.rowCount(); ++r)
        if (fields.trimmed(r, fPaging) == kPagingMark) ++c;
    return c;
}

// Lists the levels with a comma on both sides of each number, so ",2," can be found without also
// matching 12. Levels 1 to 3 give ",1,2,3,"; when `from` is above `to` only "," is left.
static QString levelTag(int from, int to)
{
    QString tag = QStringLiteral(",");
    for (int k = from; k <= to; ++k)
        tag += QString::number(k) + QLatin1Char(',');
    return tag;
}

// Turns the level cell into a list of levels, with c as the number of paging columns. For c = 3,
// "-2" gives ",1,2,", "+2" gives ",2,3,", and plain "2" gives ",2,". A blank level on a column
// with a function covers 1 to c. Other rows keep the tag they already had.
void ComputeTempTags(DesignRows& fields)
{
    const int c = pagingRows(fields);
    for (int r = 1; r < fields.rowCount(); ++r) {
        const QString level = fields.trimmed(r, fLevel);
        int v = 0;
        // The sign must be tested before the plain number, because isWhole accepts signed text as
        // well and would otherwise send "+2" to the single-level case.
        if (level.startsWith(QLatin1Char('-')) && isWhole(level, &v))
            fields.setCell(r, fTempTag, levelTag(1, -v));
        else if (level.startsWith(QLatin1Char('+')) && isWhole(level, &v))
            fields.setCell(r, fTempTag, levelTag(v, c));
        else if (!level.isEmpty() && isWhole(level, &v))
            fields.setCell(r, fTempTag, levelTag(v, v));
        else if (level.isEmpty() && !fields.trimmed(r, fFunction).isEmpty())
            fields.setCell(r, fTempTag, levelTag(1, c));
    }
}

// Removes group columns whose group grid has no file in its first row. The group number is
// 1-based, and text that is no number becomes 0, which counts as no group.
void DropEmptyGroupColumns(DesignRows& fields, const QList<DesignRows>& groups)
{
    for (int r = fields.rowCount() - 1; r >= 1; --r) {
        if (fields.trimmed(r, fKind) != QLatin1String("-2")) continue;
        const int k = fields.trimmed(r, fGroupNo).toInt();
        const bool holds = k >= 1 && k <= groups.size() && groups[k - 1].dataRows() >= 1 &&
                           !groups[k - 1].trimmed(1, cFile).isEmpty();
        // The upward loop makes the removal harmless to the rows still to come; when it is the
        // last data row, DeleteGridRow blanks it instead.
        if (!holds) DeleteGridRow(fields, r);
    }
}

int FindEmptyTitleRow(const DesignRows& fields)
{
    for (int r = 1; r < fields.rowCount(); ++r)
        if (!fields.trimmed(r, fFile).isEmpty() && fields.trimmed(r, fTitle).isEmpty()) return r;
    return -1;
}

// A field with a master field is "d" whatever its stored type. Type names are compared without
// regard to case, and an unknown one gives blank text.
QString WriteDataType(const QString& dataType, bool hasMasterField)
{
    if (hasMasterField) return QStringLiteral("d");
    const QString t = dataType.trimmed().toLower();
    if (t == QLatin1String("float") || t == QLatin1String("longint") || t == QLatin1String("int") ||
        t == QLatin1String("bit"))
        return QStringLiteral("N");
    if (t == QLatin1String("string") || t == QLatin1String("memo")) return QStringLiteral("A");
    if (t == QLatin1String("datetime")) return QStringLiteral("dte");
    return QString();
}

// Paired by position with storedFunctions: functionPersian and functionStored use the index found
// in one list to read the other, so the two must keep the same order and length.
static const QStringList& persianFunctions()
{
    static const QStringList names{QStringLiteral("جمع"), QStringLiteral("تعداد"),
                                   QStringLiteral("بيشينه"), QStringLiteral("کمينه"),
                                   QStringLiteral("ميانگين")};
    return names;
}

static const QStringList& storedFunctions()
{
    static const QStringList names{QStringLiteral("sum"), QStringLiteral("count"),
                                   QStringLiteral("max"), QStringLiteral("min"),
                                   QStringLiteral("avg")};
    return names;
}

QString functionPersian(const QString& stored)
{
    const int i = int(storedFunctions().indexOf(stored.trimmed().toLower()));
    return i < 0 ? QString() : persianFunctions()[i];
}

QString functionStored(const QString& persian)
{
    const int i = int(persianFunctions().indexOf(persian.trimmed()));
    return i < 0 ? QString() : storedFunctions()[i];
}

// Steps to the next choice. For type N it goes from blank through the five functions in list order
// and back to blank; other types only switch between blank and the count function. Text not in the
// list also leads to blank.
QString nextFunction(const QString& type, const QString& current)
{
    const QString cur = current.trimmed();
    if (type.trimmed() != QLatin1String("N"))
        return cur.isEmpty() ? persianFunctions()[1] : QString();
    const int i = int(persianFunctions().indexOf(cur));
    if (cur.isEmpty()) return persianFunctions()[0];
    if (i < 0 || i + 1 >= persianFunctions().size()) return QString();
    return persianFunctions()[i + 1];
}

// Cycles H, A, d, N and back to H. "dte" stays fixed, and blank or unknown text starts at H.
QString nextTypeCode(const QString& current)
{
    const QString t = current.trimmed();
    if (t == QLatin1String("dte")) return t;
    if (t == QLatin1String("H")) return QStringLiteral("A");
    if (t == QLatin1String("A")) return QStringLiteral("d");
    if (t == QLatin1String("d")) return QStringLiteral("N");
    return QStringLiteral("H");
}

// ---- Checks ----

DesignCheck ValidateDefinition(int permission, const DesignFiles& files, DesignRows& fields,
                               const DesignRows& conditions, const DesignRows& relations)
{
    if (permission != 0 && permission != 1 && permission != 3 && permission != 7)
        return fail(QStringLiteral("لطفا دسترسي را بدرستي وارد نماييد"), DesignArea::Permission);
    if (!CheckParentheses(conditions))
        return fail(QStringLiteral("پرانتزهاي شرايط انتخاب بدرستي طبقه بندي نشده اند"),
                    DesignArea::Conditions, 1, cOpen);
    if (files.count() == 0)
        return fail(QStringLiteral("حداقل يک پرونده انتخاب کنيد"), DesignArea::Files);
    if (fields.trimmed(1, fTitle).isEmpty() ||
        (fields.dataRows() == 2 && fields.trimmed(1, fFile).isEmpty()))
        return fail(QStringLiteral("حداقل يک ستون انتخاب کنيد"), DesignArea::Fields, 1, fTitle);
    if (files.count() >= 2 && relations.dataRows() == 1 && relations.trimmed(1, rFile1).isEmpty())
        return fail(QStringLiteral("ارتباط بين پرونده ها را مشخص کنيد"), DesignArea::Relations, 1,
                    rFile1);

    // Sorting the titles with their row numbers puts equal ones side by side. The fault points to
    // the upper row of the first equal pair; blank titles do not take part.
    QList<std::pair<QString, int>> titles;
    for (int r = 1; r < fields.rowCount(); ++r)
        if (!fields.trimmed(r, fTitle).isEmpty()) titles.append({fields.trimmed(r, fTitle), r});
    std::stable_sort(titles.begin(), titles.end());
    for (int i = 1; i < titles.size(); ++i)
        if (titles[i].first == titles[i - 1].first)
            return fail(QStringLiteral(" عنوان اطلاعات تکراري است<") + titles[i].first +
                            QLatin1Char('>'),
                        DesignArea::Fields, titles[i - 1].second, fTitle);

    for (int r = 1; r < relations.rowCount(); ++r) {
        int set = 0;
        for (int c = rFile1; c <= rField2; ++c)
            set += filled(relations, r, c) ? 1 : 0;
        // The four visible cells of a relation go together: a blank row passes, a row with one to
        // three filled cells does not.
        if (set != 0 && set != 4)
            return fail(QStringLiteral("اطلاعات سطر ") + QString::number(r) +
                            QStringLiteral(" جدول ارتباط پرونده ها را کامل وارد کنيد"),
                        DesignArea::Relations, r, rFile1);
        for (int c : {int(rFile1), int(rFile2)})
            if (filled(relations, r, c) && files.indexOfAlias(relations.trimmed(r, c)) < 0)
                return fail(fileMissing(relations.trimmed(r, c)), DesignArea::Relations, r, c);
    }

    int dataRows = 0;
    for (int r = 1; r < fields.rowCount(); ++r) {
        QString level = fields.trimmed(r, fLevel);
        int v = 1;
        // A level of 0 means no level and is stored as blank, so the tests below do not count it.
        // Text that is no number is left for the level test to report.
        if (isWhole(level, &v) && v == 0) level.clear();
        fields.setCell(r, fLevel, level);
        const QString file = fields.trimmed(r, fFile);
        if (file.isEmpty()) continue;
        // Only rows with a file count as columns here; the limits below compare the paging, level
        // and function counts with this number.
        ++dataRows;
        const QString kind = fields.trimmed(r, fKind);
        if (kind == QLatin1String("1")) {
            if (fields.trimmed(r, fSqlFormula).isEmpty() && fields.trimmed(r, fFormula).isEmpty())
                return fail(QStringLiteral("در فيلد محاسباتي چيزي وجود ندارد"), DesignArea::Fields,
                            r, fFormula);
        } else if (kind == QLatin1String("-2")) {
            if (fields.trimmed(r, fSqlFormula).isEmpty())
                return fail(QStringLiteral(" شرايط گروهبندي صحيح نميباشد  <") +
                                fields.trimmed(r, fTitle) + QLatin1Char('>'),
                            DesignArea::Fields, r, fFormula);
        } else if (files.indexOfAlias(file) < 0) {
            return fail(fileMissing(file), DesignArea::Fields, r, fFile);
        }
        if (fields.trimmed(r, fHidden) == QLatin1String("*") &&
            fields.trimmed(r, fPaging) == kPagingMark)
            return fail(QStringLiteral("سطر دسته بندي شده نمي تواند مخفي باشد"), DesignArea::Fields,
                        r, fHidden);
    }

    // The level tests need the full paging count, so they run in a loop of their own after the
    // columns have been gone through.
    const int c = pagingRows(fields);
    if (dataRows > 0 && c >= dataRows)
        return fail(QStringLiteral("تمامي سطرهاي گزارش را در دسته بندي قرار داده ايد حداقل يک ستون "
                                   "بايد خارج از دسته بندي باشد"),
                    DesignArea::Fields, 1, fPaging);
    int levels = 0, functions = 0;
    for (int r = 1; r < fields.rowCount(); ++r) {
        if (fields.trimmed(r, fFile).isEmpty()) continue;
        const QString level = fields.trimmed(r, fLevel);
        if (!fields.trimmed(r, fFunction).isEmpty()) ++functions;
        if (level.isEmpty()) continue;
        int v = 0;
        if (!isWhole(level, &v))
            return fail(QStringLiteral("مقدار وارد شده در ستون سطح معتبر نمي باشد"),
                        DesignArea::Fields, r, fLevel);
        // Signed levels are measured without their sign: with two paging columns both "+2" and
        // "-2" fit, while "3" does not.
        if (std::abs(v) > c)
            return fail(
                QStringLiteral("مقدار وارد شده در ستون سطح بيشتر از تعداد دسته بندي مي باشد"),
                DesignArea::Fields, r, fLevel);
        ++levels;
    }
    for (int r = 1; r < fields.rowCount(); ++r)
        if (fields.trimmed(r, fPaging) == kPagingMark && !fields.trimmed(r, fLevel).isEmpty())
            return fail(QStringLiteral("در ستون دسته بندي ، سطح بندي مجاز نيست"),
                        DesignArea::Fields, r, fLevel);
    // One column outside the paging must stay without a level: with 3 columns and 1 paging column,
    // 2 levels are already too many.
    if (levels > 0 && levels >= dataRows - c)
        return fail(QStringLiteral(" همه ستونها را بصورت سطح تعريف کرده ايد "), DesignArea::Fields,
                    1, fLevel);
    if (dataRows > 0 && functions >= dataRows)
        return fail(QStringLiteral(" همه ستونها را بصورت تابع تعريف کرده ايد "), DesignArea::Fields,
                    1, fFunction);

    // A first row with neither file nor title means that no conditions are given, and the rows
    // below it are then not checked.
    if (filled(conditions, 1, cFile) || filled(conditions, 1, cTitle)) {
        for (int r = 1; r < conditions.rowCount(); ++r) {
            const QString fault = conditionRowFault(conditions, r, false);
            if (!fault.isEmpty()) return fail(fault, DesignArea::Conditions, r, cFile);
            const QString file = conditions.trimmed(r, cFile);
            if (!file.isEmpty() && files.indexOfAlias(file) < 0)
                return fail(fileMissing(file), DesignArea::Conditions, r, cFile);
        }
    }

    // From here on the definition is accepted. A file missing from the relations adds a warning
    // but does not fail the check.
    DesignCheck ok;
    if (files.count() >= 2)
        for (const QString& alias : files.alias) {
            bool named = false;
            for (int r = 1; r < relations.rowCount() && !named; ++r)
                named =
                    relations.trimmed(r, rFile1) == alias || relations.trimmed(r, rFile2) == alias;
            if (!named)
                ok.warnings << QStringLiteral("پرونده ي ") + alias +
                                   QStringLiteral(" در ارتباط بين پرونده ها آورده نشده است و ممکن "
                                                  "است ايراد ايجاد کند");
        }
    return ok;
}

DesignCheck ValidateGroupConditions(const QList<DesignRows>& groups)
{
    for (int k = 1; k <= groups.size(); ++k) {
        const DesignRows& g = groups[k - 1];
        // A group whose first row is blank counts as unused and is passed over as a whole; in a
        // used group only the blank rows are skipped.
        if (!filled(g, 1, cFile) && !filled(g, 1, cTitle)) continue;
        for (int r = 1; r < g.rowCount(); ++r) {
            if (!filled(g, r, cFile) && !filled(g, r, cTitle)) continue;
            const QString fault = conditionRowFault(g, r, true);
            if (fault.isEmpty()) continue;
            DesignCheck c = fail(fault, DesignArea::Group, r, cFile);
            // Groups are numbered from 1, as in the fGroupNo cells; checkStoredLengths uses 0 for
            // the main condition grid.
            c.group = k;
            return c;
        }
    }
    return {};
}

// Titles and the comment are measured trimmed, while formulas and condition values are measured as
// they stand, outer blanks included. Exactly the limit still passes: 400 characters are accepted,
// 401 are not.
DesignCheck checkStoredLengths(const QString& title, const QString& comment,
                               const DesignRows& fields, const DesignRows& conditions,
                               const QList<DesignRows>& groups)
{
    if (title.trimmed().size() > 400)
        return fail(QStringLiteral("عنوان گزارش بيش از 400 حرف است"), DesignArea::None);
    if (comment.trimmed().size() > 4000)
        return fail(QStringLiteral("توضيحات گزارش بيش از 4000 حرف است"), DesignArea::None);
    for (int r = 1; r < fields.rowCount(); ++r) {
        if (fields.trimmed(r, fTitle).size() > 200)
            return fail(QStringLiteral("عنوان اطلاعات سطر %1 بيش از 200 حرف است").arg(r),
                        DesignArea::Fields, r, fTitle);
        if (fields.cell(r, fFormula).size() > 4000 || fields.cell(r, fSqlFormula).size() > 4000)
            return fail(QStringLiteral("فرمول سطر %1 بيش از 4000 حرف است").arg(r),
                        DesignArea::Fields, r, fFormula);
    }
    // Shared by the main conditions and the group grids, so that area and group number are the
    // only differences in the result.
    const auto values = [](const DesignRows& g, DesignArea area, int group) {
        for (int r = 1; r < g.rowCount(); ++r)
            if (g.cell(r, cValue).size() > 1000) {
                DesignCheck c = fail(QStringLiteral("مقدار شرط سطر %1 بيش از 1000 حرف است").arg(r),
                                     area, r, cValue);
                c.group = group;
                return c;
            }
        return DesignCheck{};
    };
    DesignCheck c = values(conditions, DesignArea::Conditions, 0);
    // The loop ends as soon as one grid fails, which keeps that fault from being overwritten by
    // the result of the next group.
    for (int k = 1; c.ok && k <= groups.size(); ++k)
        c = values(groups[k - 1], DesignArea::Group, k);
    return c;
}

} // namespace reports
