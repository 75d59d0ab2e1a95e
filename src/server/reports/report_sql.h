#pragma once

#include "server/reports/report_formula.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <memory>
#include <optional>
#include <stdexcept>

namespace db
{
class Connection;
enum class Driver;
} // namespace db

namespace server
{

class ReportSqlDialect;

// A definition that cannot become SQL: the Persian text names the row or the missing name.
class ReportSqlError : public std::runtime_error
{
public:
    explicit ReportSqlError(const QString& text)
        : std::runtime_error(text.toStdString()), m_text(text)
    {
    }
    const QString& text() const { return m_text; }

private:
    QString m_text;
};

struct ReportWhere;

// An expression of the select list or of a level condition.
struct ReportExpr {
    enum class Kind {
        Column,             // a column of a file
        PersianDate,        // persian_date(inner)
        Formula,            // a computed column's formula
        GroupCase,          // CASE WHEN condition THEN formula END
        Description,        // the identifier columns of a master row
        CodeAndDescription, // inner (the code), a blank and the description
        Aggregate,          // fn(inner) of a drill-down level
    };
    Kind kind = Kind::Column;
    ReportColumnRef column;
    QList<ReportColumnRef> description;
    std::shared_ptr<const ReportFormula> formula;
    std::shared_ptr<const ReportWhere> condition;
    std::shared_ptr<const ReportExpr> inner;
    QString function; // Aggregate: sum, count, max, min, avg
};

struct ReportStatement;

// A file of the FROM part: one of the report's files, or the lookup of a coded column.
struct ReportFile {
    enum class Join { Main, Inner, LeftOuter };
    int tableId = 0;
    QString table;       // dictionary name
    QString storedAlias; // the alias as the definition keeps it ("[الف]"), or the lookup's
    Join join = Join::Main;
    bool lookup = false;
    // Joined files: " and a = b" terms; a lookup: its one ON term.
    QList<std::pair<ReportColumnRef, ReportColumnRef>> relations;
    // Another report read as a file by a region user: its own statement, kept to the region,
    // stands in for its view (which keeps to the region of whoever saved it, or to none).
    std::shared_ptr<const ReportStatement> source;
};

// One condition as stored, typed.
struct ConditionTerm {
    // InRegion: the column refers to a row of listTable (by its key listField) whose
    // regionField equals the value.
    enum class Kind { Compare, CompareColumns, IsNull, IsNotNull, In, NotIn, Equals, InRegion };
    Kind kind = Kind::Compare;
    ReportExpr expr;        // the tested column (or a level's expression for Equals)
    QString op;             // =, <>, >, >=, <, <=, LIKE
    QString stored;         // the value as stored
    QVariant value;         // the value typed by the column's type
    ReportColumnRef second; // CompareColumns
    QString listTable;      // In, NotIn: the dictionary table and column of the list
    QString listField;
    QString placeholder; // Equals without a chosen value: the level's placeholder text
    QString regionField; // InRegion
};

// The condition of a WHERE part or of a group column.
struct ReportWhere {
    // Standard form: bracket blocks; grouped form: up to nine groups joined by the mode.
    bool grouped = false;
    QList<ConditionTerm> terms; // in stored order
    QList<int> block;           // standard: block number of each term, from 1
    QStringList connector;      // standard: "AND" or "OR" of each term, from its operator's group
    QStringList blockConnector; // standard: the connector list; entry b - 1 stands before block b
    int blockCount = 0;
    int mode = 0;             // grouped: 0 AND inside and OR between, 1 the other way
    QList<QList<int>> groups; // grouped: term places of groups 1..9
    bool isEmpty() const { return terms.isEmpty(); }
};

struct ReportColumn {
    ReportExpr expr;
    QString caption;        // the column's title in the result (a coded column's may carry _n)
    QString title;          // Field_Tilte as stored
    QString dataType;       // Field_DataType: N, A, dte, d, H
    QString dictionaryType; // the dictionary type of the value, for a report file's columns
    QString function;       // fn
    QString tempTag;
    bool hidden = false;
    bool paging = false;
    int fieldId = 0;
    int sid = 0;
    int width = 0;
};

struct ReportOrder {
    int position = 0; // from 1
    bool descending = false;
};

// One drill-down level: the column whose values a row passes down.
struct ReportLevel {
    int number = 0;  // from 1
    int column = -1; // place in ReportStatement::columns of the full statement
    QString placeholder;
};

// A report as a statement: what the definition rows say, with every name resolved from the
// dictionary views and every value typed.
struct ReportStatement {
    int reportId = 0;
    bool advanced = false; // the advanced designer's report (IsAdvanced 0)
    bool distinct = false;
    QList<ReportFile> files; // the report's files in order, then the lookups
    QList<ReportColumn> columns;
    ReportWhere where;
    QList<ConditionTerm> regionTerms; // joined by AND after the WHERE part
    QList<ConditionTerm> levelTerms;  // the chosen values of the levels above
    QList<int> groupBy;               // positions from 1
    bool groupByApplied = false;      // the GROUP BY part is part of the query
    QList<ReportOrder> orderBy;
    QList<ReportLevel> levels;
    int level = 0; // 0: the report's own statement; n: level n; levels + 1: the detail level
    // A level of a coded column (shown by its description) also selects the code, last, and
    // groups by it; the value a row passes down is that column's. -1: none.
    int levelKey = -1;
};

// Texts of a statement in one dialect, with the values the bound form needs, in order.
struct ReportSqlText {
    QString text;
    QVariantList params;
    void append(const ReportSqlText& other)
    {
        text += other.text;
        params += other.params;
    }
};

struct ReportSqlTexts {
    ReportSqlText select;  // SelectClouse
    ReportSqlText from;    // RepFromClouse
    ReportSqlText where;   // WhereCluse
    ReportSqlText groupBy; // GrpBy
    ReportSqlText orderBy; // OrderByClouse
    ReportSqlText query;   // RepQuery
    ReportSqlText countTest;
};

enum class ReportValues { Bound, Inline };

// Reads a report's definition rows and builds its statement; `regionId` other than 0 adds a
// region term for every file of the report whose table has a region field in the dictionary
// (server/common/region_reach.h). Throws ReportSqlError.
ReportStatement buildReportStatement(db::Connection& a, int reportId, int regionId = 0);
// The statement of drill-down level n (1..levels, or levels + 1 for the detail rows) with the
// values chosen at the levels above (fewer values: the rest stay placeholders; a null value
// tests for null). A coded level is grouped by its code and a chosen value of it is a code.
ReportStatement buildLevelStatement(const ReportStatement& report, int level,
                                    const QVariantList& chosen = {});

// The code behind a coded column shown by its description (or by code and description);
// nullopt for any other column.
std::optional<ReportExpr> codeOfColumn(const ReportStatement& report, const ReportExpr& e);
// A hidden column selecting `code` beside the shown column it belongs to, so that rows group
// and are found again by the code while the description is shown.
ReportColumn hiddenCodeColumn(const ReportColumn& shown, const ReportExpr& code);

// The clause texts and the query in the order the report store keeps them.
ReportSqlTexts assembleReportSql(const ReportStatement& statement, const ReportSqlDialect& dialect,
                                 ReportValues values);

// The runnable dialect of a connection, or of a backend.
const ReportSqlDialect& reportDialectOf(const db::Connection& a);
const ReportSqlDialect& reportDialectOf(db::Driver driver);

// Texts of the conditions, as the designers build them from stored rows.
ReportSqlText ConditionSqlText(const ConditionTerm& term, const ReportStatement& statement,
                               const ReportSqlDialect& dialect, ReportValues values);
// Text of block b (from 1) of a standard condition.
ReportSqlText BuildBlockText(const ReportWhere& where, int block, const ReportStatement& statement,
                             const ReportSqlDialect& dialect, ReportValues values);
// " WHERE (...)", " Where (...)OR(...)" or empty.
ReportSqlText BuildWhereClause(const ReportWhere& where, const ReportStatement& statement,
                               const ReportSqlDialect& dialect, ReportValues values);
// " CASE WHEN ... THEN formula END ", empty when the group has no condition.
ReportSqlText BuildGroupCase(const ReportWhere& where, const QString& formula,
                             const ReportStatement& statement, const ReportSqlDialect& dialect,
                             ReportValues values);
// " ORDER BY 1 ASC,2 DESC " or " ORDER BY " when nothing is sorted.
QString BuildOrderBy(const ReportStatement& statement);

// The expression of a column, and the alias of a file, as the dialect writes them.
ReportSqlText reportExprText(const ReportExpr& expr, const ReportStatement& statement,
                             const ReportSqlDialect& dialect, ReportValues values);
QString reportFileAlias(const ReportStatement& statement, int file,
                        const ReportSqlDialect& dialect);

} // namespace server
