#pragma once

// The quick print: a ready page layout that lays a report's columns out from right to left,
// portrait or landscape by the total column width. Positions are in quick-print units of
// 1/96 inch, measured from the left edge of the band as the layout is drawn.

#include "reports/report_layout.h"
#include "reports/report_region.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace db
{
class Connection;
}

namespace reports
{

constexpr double kQuickUnitMm = 25.4 / 96;

struct QuickPrintColumn {
    QString field; // the result column
    QString title;
    std::optional<int> width; // f_width * 5 of the column's settings row, when one matched
    // Placed by the plan:
    int x = 0;
    int boxWidth = 0;
};

struct QuickPrintPlan {
    bool landscape = false;
    int bandWidth = 718; // 1046 landscape
    int start = 677;     // 1005 landscape: the row number's box
    QList<QuickPrintColumn> placed;
};

// totalWidth is the sum of f_width (NULL as 0); columns in the query's order.
QuickPrintPlan planQuickPrint(int totalWidth, const QList<QuickPrintColumn>& columns);
ReportLayout quickPrintLayout(const QString& title, const QuickPrintPlan& plan);

// The columns of a report's statement with their titles (the k-th settings row for "c<k>") and
// widths, looked up by title with the title bound.
QList<QuickPrintColumn> quickPrintColumns(db::Connection& a, int reportId,
                                          const QStringList& resultColumns);
int quickPrintTotalWidth(db::Connection& a, int reportId);
// The columns a statement gives, without running it to its end (read-only).
QStringList statementColumns(db::Connection& a, const QString& sql);
// A typed statement's columns, read as it runs (report_region.h).
QStringList statementColumns(db::Connection& a, const TypedStatement& statement);

// The layout of a stored report's quick print; its data is the report.
ReportLayout quickPrintLayoutFor(db::Connection& a, int reportId);

// "چاپ آماده": previews the report's quick print in the viewer (modal).
class TfrmRPG_Preview
{
public:
    static void preview(QWidget* parent, db::Connection& a, int reportId, int regionId = 0);
};

} // namespace reports
