#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace db
{
class Connection;
}

// Rules both report designers share, without a window: the cells of their grids, the file list
// and its alias register, relations, brackets, dates and numbers of conditions, sort numbers,
// level tags and the common checks before a save.
namespace reports
{

// Cells of one designer grid: row 0 is the header, every row holds kDesignCells cells.
constexpr int kDesignCells = 51;
// Data rows a grid holds (the bracket marks of a condition grid cover 50 rows).
constexpr int kDesignRowLimit = 50;

struct DesignRows {
    QList<QStringList> rows;

    DesignRows();
    explicit DesignRows(const QStringList& header);
    int rowCount() const { return int(rows.size()); }
    int dataRows() const { return int(rows.size()) - 1; }
    QString cell(int row, int col) const;
    QString trimmed(int row, int col) const { return cell(row, col).trimmed(); }
    void setCell(int row, int col, const QString& text);
    static QStringList blankRow();
};

// A cell holds more than blanks.
inline bool filled(const DesignRows& g, int r, int c)
{
    return !g.trimmed(r, c).isEmpty();
}

// Cells of the field grid.
enum FieldCell {
    fSerial = 0,
    fFile = 1,
    fTitle = 2,
    fType = 3,
    fSort = 4,
    fSortType = 5,
    fPaging = 6,
    fFunction = 7,
    fWidth = 8,
    fFormula = 9,
    fHidden = 10,
    fLevel = 11,
    fKind = 12,
    fSqlFormula = 13,
    fFieldId = 14,
    fTempTag = 15,
    fGroupNo = 16,
    fExpression = 17,
};
// Cells of the condition grids.
enum ConditionCell {
    cOpen = 0,
    cFile = 1,
    cTitle = 2,
    cOperatorName = 3,
    cValue = 4,
    cTable2 = 5,
    cField2 = 6,
    cClose = 7,
    cFieldId = 8,
    cOperator = 9,
    cDataType = 10,
    cTable2Id = 11,
    cField2Id = 12,
    cBox = 13,
};
// Cells of the relation grid.
enum RelationCell {
    rFile1 = 0,
    rField1 = 1,
    rFile2 = 2,
    rField2 = 3,
    rTable1Id = 4,
    rField1Id = 5,
    rTable2Id = 6,
    rField2Id = 7,
};

extern const QString kComputedFile;  // "[محاسبات] "
extern const QString kGroupFile;     // "[گروهبندي] "
extern const QString kSortAscending; // "صعودي"
extern const QString kSortDescending;
extern const QString kPagingMark; // "دسته بندي"
extern const QString kMainJoin;   // "اصلي"

QStringList fieldGridHeader();
QStringList conditionGridHeader();
QStringList relationGridHeader();

// ---- Grid routines ----
bool RowIncomplete(const DesignRows& grid, int row);
void RemoveIncompleteRows(DesignRows& grid, int firstRow);
// Removes incomplete rows from row 1, then appends one blank row; its index. No row is appended
// when the grid already holds kDesignRowLimit data rows (-1).
int AppendBlankRow(DesignRows& grid);
// Removes a row; a grid keeps at least one data row (the last one is cleared instead).
void DeleteGridRow(DesignRows& grid, int row);
// Inserts a blank row below `row`; its index, or -1 when the grid is full.
int InsertRowAfter(DesignRows& grid, int row);
void SwapRows(DesignRows& grid, int a, int b);
// Every row whose serial cell is not blank gets its row position.
void RenumberSerials(DesignRows& fields);

// ---- Files and aliases ----
// The report's files: three parallel lists, one entry per file, no blank line.
struct DesignFiles {
    QStringList alias;
    QStringList join;
    QStringList tableId;
    int count() const { return int(alias.size()); }
    int indexOfAlias(const QString& a) const;
};

// The alias register: entries mirroring P_RPG_AlTables.
struct AliasRegister {
    QStringList tableId;
    QStringList aliasName;
    QStringList w;
    QStringList listNo;
    int count() const { return int(tableId.size()); }
    void append(const QString& table, const QString& alias, const QString& kind, int list);
};

// "[title]", or "[title_n]" when the register holds n entries of the table.
QString aliasFor(const AliasRegister& reg, const QString& tableId, const QString& tableTitle);
// Adds a file the user chose: register entry (w "1"), alias and join kind; the alias.
QString addDesignFile(DesignFiles& files, AliasRegister& reg, const QString& tableId,
                      const QString& tableTitle);

// The link an automatic relation takes: the first earlier file with exactly one master link
// to the new file.
struct AutomaticRelation {
    int earlierFile = -1;
    QString fieldId, fieldTitle, table1Id, masterId, table2Id, masterTitle;
};
std::optional<AutomaticRelation> findAutomaticRelation(db::Connection& a, const DesignFiles& files,
                                                       int newFile);
// Writes the automatic relation for the last file into the relation grid (nothing when none).
bool addAutomaticRelation(db::Connection& a, const DesignFiles& files, DesignRows& relations);

// True when no field row and no main condition row names the alias.
bool FileUnused(const QString& alias, const DesignRows& fields, const DesignRows& conditions);
void RemoveRelationsOfFile(DesignRows& relations, const QString& alias);
enum class FileRemoval { Nothing, Refused, Removed };
extern const QString kFileInUse;
// Removes file `index` with its register entry and its relations.
FileRemoval RemoveSelectedFile(DesignFiles& files, AliasRegister& reg, DesignRows& relations,
                               const DesignRows& fields, const DesignRows& conditions, int index);

// Drops incomplete relation rows from row 2, then tests the relations.
bool RelationsComplete(const DesignFiles& files, DesignRows& relations, const DesignRows& fields);

// ---- Conditions ----
// Marks of a condition grid: for data row k mark 2k-1 is 1 when it opens, mark 2k -1 when it
// closes (indices from 1; index 0 unused). Reading stops at the first row without a file.
QList<int> bracketMarks(const DesignRows& conditions);
bool CheckParentheses(const DesignRows& conditions, QList<int>* marks = nullptr);
// Block numbers of the first n rows as the marks give them (all 1 without marks).
QList<int> conditionBlocks(const QList<int>& marks, int rows);
// The operator id of a condition row (a missing id counts as 1000).
int operatorId(const DesignRows& conditions, int row);
// Pads short Jalali dates of date rows; the first invalid row, or -1.
int DatesValid(DesignRows& conditions);
// The first row of an integer field whose value is not a whole number, or -1.
int IntegersValid(DesignRows& conditions);
extern const QString kDateInvalid;
extern const QString kIntegerInvalid;
// "ليست خطا" with one line per failing test, empty when both hold.
QString conditionListErrors(DesignRows& conditions);
// Whether the region sees the condition group tabs.
bool groupTabsVisible(int regionId, const QString& regionIdText);

// ---- Columns ----
int NextSortNumber(const DesignRows& fields);
void CompactSortNumbers(DesignRows& fields);
int pagingRows(const DesignRows& fields);
void ComputeTempTags(DesignRows& fields);
// Group columns whose group grid holds no condition are removed, from the last row up.
void DropEmptyGroupColumns(DesignRows& fields, const QList<DesignRows>& groups);
// The first data row that names a file with a blank title, or -1.
int FindEmptyTitleRow(const DesignRows& fields);
extern const QString kEmptyTitle;
// The dictionary type as the field grid codes it.
QString WriteDataType(const QString& dataType, bool hasMasterField);
QString functionPersian(const QString& stored);
QString functionStored(const QString& persian);
// The next function of the cell cycle for a type.
QString nextFunction(const QString& type, const QString& current);
QString nextTypeCode(const QString& current);

// ---- Checks before a save ----
enum class DesignArea { None, Permission, Files, Fields, Conditions, Relations, Group };
struct DesignCheck {
    bool ok = true;
    QString message;
    DesignArea area = DesignArea::None;
    int row = -1;
    int col = -1;
    int group = 0;
    QStringList warnings; // shown after a valid check, the save goes on
};
// The checks both designers share, in their order; mends levels (trimmed, 0 cleared).
DesignCheck ValidateDefinition(int permission, const DesignFiles& files, DesignRows& fields,
                               const DesignRows& conditions, const DesignRows& relations);
DesignCheck ValidateGroupConditions(const QList<DesignRows>& groups);
// Texts that a column of the store would cut.
DesignCheck checkStoredLengths(const QString& title, const QString& comment,
                               const DesignRows& fields, const DesignRows& conditions,
                               const QList<DesignRows>& groups);

} // namespace reports
