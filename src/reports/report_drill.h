#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

namespace db
{
class Connection;
}

namespace reports
{

// The header of a report as the drill-down viewer reads it; id 0 when there is no such row.
struct DrillHeader {
    int id = 0;
    QString repName;
    int repNo = 0;
    QString lastLevelSelect;
    int levels = 0;
    QString sumCounter;
    int funcCount = 0;
    int maxCount = 0;
};
DrillHeader readDrillHeader(db::Connection& a, int reportId);

// One drill-down level (numbered from 1) with the value chosen on it.
struct DrillLevel {
    QString fieldTitle; // Field_Tilte: the column whose value a row passes down
    QString dataType;   // Field_DataType: "n" (any case) a number
    QString lParam;     // L_Param
    int width = 0;      // f_width, in letters
    QString titleFormula;
    QString finalSelect;
    QString selectThisLevel;
    bool chosen = false;
    bool yesNo = false;
    QVariant value;    // bound as chosen: null for an empty value
    QString valueText; // as the path shows it
};
QList<DrillLevel> readDrillLevels(db::Connection& a, int reportId);

// An aggregate column of the report.
struct DrillAggregate {
    QString fn;           // lower case
    QString titleFormula; // the title in single quotes
    QString tempTag;      // ",1,2,"
    bool shownAt(int level) const;
};
QList<DrillAggregate> readDrillAggregates(db::Connection& a, int reportId);

// Takes a row's cell as the level's chosen value: an empty text or number is null (the next
// level tests IS NULL), a yes/no column gives 0 for "false" (or 0) and 1 otherwise, a number
// level binds a number (a text that is no number stays text), any other level binds the text.
void chooseLevelValue(DrillLevel& level, const QVariant& cell, bool yesNoColumn);

// The path of the levels above `level`: title "=" value (or "= true"/"= false") each, joined by
// "  /  ", without single quotes.
QString drillPathText(const QList<DrillLevel>& levels, int level);

// The client summary of a level: for each aggregate shown at it, in order, the title (without
// its quotes) and the value over the rows (largest for max, smallest for min, the sum for the
// others, written as the whole number at or below it; avg the sum over the rows to 4 decimals).
// `column` gives the grid column of a title in quotes (-1: none), `value` a row's value. A
// level without rows gives the titles with empty values.
struct DrillSummary {
    QStringList titles;
    QStringList values;
};
DrillSummary clientSummary(const QList<DrillAggregate>& aggregates, int level, int rowCount,
                           const std::function<int(const QString&)>& column,
                           const std::function<QVariant(int row, int column)>& value);

} // namespace reports
