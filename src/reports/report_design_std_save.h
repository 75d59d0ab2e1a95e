#pragma once

#include "reports/report_design_rules.h"
#include "server/reports/report_sql.h"

#include <QList>
#include <QString>
#include <algorithm>

namespace db
{
class Connection;
}
namespace foundation
{
struct Session;
}

namespace reports
{

constexpr int kConditionGroups = 20;

// What the standard designer shows, without its window: the title panel, the bottom panel and
// the cells of every grid.
struct StdDesign {
    QString number;
    QString comment;
    QString title;
    bool distinct = false;
    bool reportFile = false;
    bool visible = true;
    bool copy = true;
    bool change = true;
    int loadKind = 0;  // 0 "يکجا", 1 "پلکاني"
    int storeMode = 0; // 0 "کل اطلاعات", 1 "صفحه به صفحه"
    QString maxCount = QStringLiteral("100");
    bool maxCountEnabled = false;
    DesignFiles files;
    AliasRegister aliases;
    DesignRows fields;
    DesignRows conditions;
    DesignRows relations;
    QList<DesignRows> groups;  // groups 1..20
    QStringList groupCaptions; // tab captions of groups 1..20

    StdDesign();
    int permission() const { return (visible ? 1 : 0) + (copy ? 2 : 0) + (change ? 4 : 0); }
    void setPermission(int value);
    int storedMode() const { return loadKind == 1 ? 2 : storeMode; }
    // Rows per page while the box is in use (100 to 100000), else 0.
    int rowsPerPage() const
    {
        return maxCountEnabled ? std::clamp(maxCount.trimmed().toInt(), 100, 100000) : 0;
    }
};

// Everything a save compares against: header, columns, conditions (groups included),
// relations and files.
QString DefinitionSignature(const StdDesign& d);

// Reads a stored definition into the design, in the order files, alias register, columns,
// main conditions, condition groups, relations.
void loadStdDesign(db::Connection& a, int reportId, StdDesign& d);

// What the window keeps between saves.
struct StdSaveState {
    int reportId = 0;
    int openedRepNo = 0;
    int systemId = 7;
    int fileReportNo = 0;
    bool editMode = false;
    bool allRegions = false;
    bool failedTest = false; // the last save of this window failed its count test
    int failedNumber = 0;
    int failedReportId = 0;
    bool keepOwner = false; // an unchanged standard report saved by another user
};

// The region whose clause the report gets: 0 for every region.
int reportRegionClause(const foundation::Session& s, bool allRegions);

// True when another report of the system and region holds the number (the report of a failed
// test of this window excepted when the number is unchanged).
bool reportNumberTaken(db::Connection& a, const foundation::Session& s, const StdSaveState& st,
                       int number);

struct StdSaveResult {
    server::ReportStatement statement;
    server::ReportSqlTexts bound; // the count test runs these, values bound
};

// Writes the header, the definition rows and the assembled texts in one transaction: a
// failure (thrown as db::DbError or server::ReportSqlError) leaves the store as it was.
// Sets st.reportId. Fills cell 17 of the columns.
StdSaveResult writeStdReport(db::Connection& a, const foundation::Session& s, StdSaveState& st,
                             StdDesign& d);

// After the count test: the view, the field list and the report file, each in its own
// transaction. False when the view could not be made.
bool finishStdReport(db::Connection& a, const foundation::Session& s, const StdSaveState& st,
                     const StdDesign& d);

// The count test text of a save, values bound.
QString countTestSql(const StdSaveResult& r);

} // namespace reports
