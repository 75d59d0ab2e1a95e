#pragma once

#include "server/reports/report_sql.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>

namespace db
{
class Connection;
}

// Rules of the advanced report designer that need no window: its condition cells, the nine
// condition groups and their marks, its checks before a save and the save itself. Grids are
// lists of rows of 51 cells, row 0 the header (as the designer grid hands them over).
namespace reports::adv
{

using Rows = QList<QStringList>;

// Cells of the advanced field grid (cell 11 is not used).
enum AdvFieldCell {
    afSerial = 0,
    afFile = 1,
    afTitle = 2,
    afType = 3,
    afSort = 4,
    afSortType = 5,
    afPaging = 6,
    afFunction = 7,
    afWidth = 8,
    afFormula = 9,
    afHidden = 10,
    afKind = 12,
    afSqlFormula = 13,
    afFieldId = 14,
};
// Cells of the advanced condition grid; marks of groups 1 to 9 in cells 12 to 20.
enum AdvConditionCell {
    acFile = 0,
    acTitle = 1,
    acOperatorName = 2,
    acValue = 3,
    acTable2 = 4,
    acField2 = 5,
    acFieldId = 6,
    acOperator = 7,
    acDataType = 8,
    acTable2Id = 9,
    acField2Id = 10,
    acNumber = 11,
    acMark1 = 12,
};
// Cells of the relation grid.
enum AdvRelationCell {
    arFile1 = 0,
    arField1 = 1,
    arFile2 = 2,
    arField2 = 3,
    arTable1Id = 4,
    arField1Id = 5,
    arTable2Id = 6,
    arField2Id = 7,
};
constexpr int kGroups = 9;

QString cellOf(const Rows& rows, int row, int cell);
void setCellOf(Rows& rows, int row, int cell, const QString& text);

// The nine condition groups: the condition numbers of each and the texts their boxes show.
struct ConditionGroups {
    std::array<QStringList, kGroups> numbers;
    std::array<QStringList, kGroups> texts;
};

// file "." title " " operator " " value, and " (" table2 "." field2 " )" when there is a field 2.
QString groupDisplayText(const QStringList& row);
// Puts the row's condition into the group (1..9) unless it is there; false when nothing changed.
bool AddToGroup(Rows& conditions, ConditionGroups& groups, int row, int group);
// The group's mark cell of every data row follows the group's list.
void RebuildGroupMarks(Rows& conditions, const ConditionGroups& groups, int group);
void RebuildAllGroupMarks(Rows& conditions, const ConditionGroups& groups);
void RemoveFromGroup(Rows& conditions, ConditionGroups& groups, int group, int index);
void RemoveFromAllGroups(ConditionGroups& groups, const QString& number);
QString NextConditionNumber(const Rows& conditions);
bool AllConditionsGrouped(const Rows& conditions);
bool AllGroupsEmpty(const ConditionGroups& groups);
bool GroupsFilledInOrder(const ConditionGroups& groups);
// The groups as the stored marks give them (cells 12..20 of each row).
void groupsFromMarks(const Rows& conditions, ConditionGroups& groups);

// Value cells of date conditions padded and checked; false at the first bad one (its row in
// *badRow). Whole numbers of "int" conditions likewise.
bool DatesValid(Rows& conditions, int* badRow = nullptr);
bool IntegersValid(const Rows& conditions, int* badRow = nullptr);
// True for an operator id that compares with a value (a blank id counts as 1000).
bool comparesValue(const QString& operatorId);

// The files of the report as the window keeps them, without the trailing blank entry.
struct Files {
    QStringList alias, tableId, join;
    int count() const { return int(alias.size()); }
};
// The alias register (P_RPG_AlTables).
struct AliasRegister {
    QStringList tableId, aliasName, w, listNo;
    int count() const { return int(tableId.size()); }
};

// One finding of the checks: its message, whether it only warns, and what to select.
struct Finding {
    enum class Place { None, Files, Field, Condition, Relation, Number, Title };
    QString message;
    Place place = Place::None;
    int row = 0;
    bool warning = false;
};

// The checks of the definition in order; the first non-warning finding refuses the save, the
// warnings before it are shown too.
QList<Finding> ValidateDefinition(const Files& files, const Rows& fields, const Rows& conditions,
                                  const Rows& relations);

// The join text a file at the position gets until one is chosen: "اصلي" for the first, "AND".
QString defaultJoin(int position);

// A stored definition as the window shows it: the group mode, the files (a missing join text
// is the default), the alias register and the three grids (row 0 the header, at least one data
// row).
struct LoadedDefinition {
    int groupMode = 0;
    Files files;
    AliasRegister aliases;
    Rows fields, conditions, relations;
};

// Reads the report's definition, its condition groups repaired first
// (USP_RPT_Repair_BoxId_Need).
LoadedDefinition loadDefinition(db::Connection& a, int reportId);

// What leaving the relation grid asks of the relations (its incomplete rows dropped first):
// with two files or more a relation, relations between the files only, every file related,
// and every column of a file among them. The same rules as the definition's checks above.
bool RelationsComplete(const Files& files, const Rows& relations, const Rows& fields);
// True when no column row and no condition row names the file.
bool FileUnused(const QString& alias, const Rows& fields, const Rows& conditions);

// What a save writes.
struct Definition {
    int reportId = 0;
    int openedRepNo = 0;
    int systemId = 7;
    int regionId = 0;     // the session's region, written on insert
    int regionClause = 0; // the region term of the statement (0: every region)
    int fileReportNo = 0; // the report file's number when editing
    QVariant ownerId;     // the saving user, written on insert
    int number = 0;
    QString title, comment;
    bool distinct = false;
    bool reportFile = false;
    int storeMode = 0;
    int maxCount = 100;
    int groupMode = 0;
    bool lastTestFailed = false;
    Files files;
    AliasRegister aliases;
    Rows fields, conditions, relations;
    bool allGroupsEmpty = true;
};

// True when a new header row would be inserted (a new report or a changed number).
bool insertsHeader(const Definition& d);
// The report this window saved before with a failed test and now saves again under its number:
// it is replaced (by id, never another report of that number). 0 when none.
int replacedReport(db::Connection& a, const Definition& d);
// Another report of the system and region holds the number.
bool numberTaken(db::Connection& a, const Definition& d);
// Writes the header, every definition row and the statement's stored texts in one
// transaction; the report's id, and the count test (values bound) in *countTest. Throws
// db::DbError or server::ReportSqlError; nothing is written then.
int writeDefinition(db::Connection& a, const Definition& d,
                    server::ReportSqlText* countTest = nullptr);
// After the count test: the view, the field list and the report file, each on its own. False
// when no view could be made (nothing else is done then).
bool finishDefinition(db::Connection& a, const Definition& d, int reportId);

} // namespace reports::adv
