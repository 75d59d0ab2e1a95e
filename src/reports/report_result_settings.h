#pragma once

#include "core/grouped_rows.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

namespace db
{
class Connection;
}

namespace server
{
struct ReportStatement;
}

namespace reports
{

// Texts the result windows show.
QString importedReportText();
QString noRecordsText();

// The header of a report as the result grid reads it; `found` false when there is no such row.
struct ReportResultHeader {
    bool found = false;
    int id = 0;
    int repNo = 0;
    QString repName;
    QString repQuery;
    QString lastLevelSelect;
    bool imported() const;
};
ReportResultHeader readResultHeader(db::Connection& a, int reportId);

// The column settings of a report, one entry per P_RPG_Fields row in select order.
struct ReportColumnSettings {
    QStringList titles;    // Field_Tilte
    QStringList widths;    // f_width
    QStringList hidden;    // IsHide
    QStringList levels;    // paging
    QStringList functions; // fn
    int size() const { return int(titles.size()); }
};
ReportColumnSettings readColumnSettings(db::Connection& a, int reportId);

// The result columns (lower case) of a statement whose values are dates shown as they are.
QSet<QString> dateColumnsOf(const server::ReportStatement& statement);

// What the result grid runs: the statement (the stored text for every region, else the report
// built again for the region), the result columns that hold dates (lower case), and for each
// grouped column shown by the name of a code, the result column that holds the code, which the
// statement then selects too (last). Throws server::ReportSqlError.
struct ReportResultQuery {
    QString sql;
    QSet<QString> dateColumns;
    QHash<QString, QString> groupKeys;
};
ReportResultQuery resultQueryFor(db::Connection& a, int reportId, const QString& stored,
                                 int regionId, const ReportColumnSettings& settings);

// How the grid shows a result: its columns (named "clm_" and the result column's place), the
// width of each in letters, and the columns it is grouped by, outermost first.
struct ReportResultLayout {
    QList<GroupedColumn> columns;
    QStringList names;
    QList<int> widthLetters;
    QStringList groupFields;
};
// `resultColumns` are the names the statement gives its columns; a name "c<k>" at place k - 1
// stands for the k-th settings row, whose title is then the caption. A grouped column with an
// entry in `groupKeys` is grouped by that column's values, which stays hidden.
ReportResultLayout planResultLayout(const ReportColumnSettings& settings,
                                    const QStringList& resultColumns,
                                    const QHash<QString, QString>& groupKeys = {});

} // namespace reports
