/*
 * Turns the columns of a report's result into a printable table and shows it in the viewer. The
 * column names come from the report's own query, run so that it returns no rows, and the widths
 * from the stored field definitions. planQuickPrint then gives each column its place, and
 * quickPrintLayout makes the page elements from these places. Errors from the database travel up
 * to preview, which shows them.
 */
#include "reports/report_quick_print.h"

#include "db/connection.h"
#include "db/db_error.h"
#include "reports/report_layout_renderer.h"
#include "reports/report_result_settings.h"
#include "reports/report_runner.h"
#include "reports/report_viewer.h"
#include "widgets/persian_dialogs.h"
#include "widgets/small_routines.h"

#include <QEventLoop>

namespace reports
{

namespace
{

// These sizes are in quick-print units; placed turns them into millimetres.
constexpr int kTitleTop = 29;
constexpr int kTitleHeight = 24;
constexpr int kRowHeight = 22;
constexpr int kBoxHeight = 20;
constexpr int kNumberWidth = 41;

// An element placed in quick-print units from the band's left edge.
LayoutElement placed(LayoutElementKind kind, int bandWidth, int x, int top, int width, int height)
{
    LayoutElement e;
    e.kind = kind;
    // The layout measures from the right edge, so the left position is turned round: in a band of
    // 718, a box at 677 with width 41 gets 718 - 677 - 41 = 0 and touches the right edge.
    e.right = (bandWidth - x - width) * kQuickUnitMm;
    e.top = top * kQuickUnitMm;
    e.width = width * kQuickUnitMm;
    e.height = height * kQuickUnitMm;
    e.fontSize = 9;
    return e;
}

} // namespace

// Places the columns from right to left, beside the row-number box, with a gap of 10. In portrait,
// widths of 100 and 200 give x = 677 - 110 = 567 and then 567 - 210 = 357. A column without a
// width counts as 100.
QuickPrintPlan planQuickPrint(int totalWidth, const QList<QuickPrintColumn>& columns)
{
    QuickPrintPlan plan;
    // A total of exactly 600 still prints in portrait.
    plan.landscape = totalWidth > 600;
    plan.bandWidth = plan.landscape ? 1046 : 718;
    // Both starts leave 41 units at the right, the width of the row-number box, so they must
    // change together with kNumberWidth and the band widths.
    plan.start = plan.landscape ? 1005 : 677;
    int x = plan.start;
    for (QuickPrintColumn c : columns) {
        x -= c.width ? *c.width + 10 : 110;
        // Ends at the first column that does not fit; a narrower one after it is not tried, so the
        // printed columns are an unbroken run from the first.
        if (x < 0) break;
        c.x = x;
        c.boxWidth = c.width ? *c.width : 100;
        plan.placed << c;
    }
    return plan;
}

ReportLayout quickPrintLayout(const QString& title, const QuickPrintPlan& plan)
{
    ReportLayout layout;
    layout.title = title;
    layout.landscape = plan.landscape;
    const int W = plan.bandWidth;
    // The two margins share what the band leaves of the A4 width. Taking 0.05 off each gives the
    // band 0.1 mm of play, and the margin cannot fall below 0.
    const double side = ((plan.landscape ? 297.0 : 210.0) - W * kQuickUnitMm) / 2;
    layout.marginLeft = layout.marginRight = qMax(0.0, side - 0.05);
    layout.marginTop = layout.marginBottom = 10;
    // Room for the column heads, which end at 29 + 24 = 53.
    layout.header.height = 55 * kQuickUnitMm;
    layout.detail.height = kRowHeight * kQuickUnitMm;
    layout.footer.height = 0;

    LayoutElement bar = placed(LayoutElementKind::Frame, W, 0, 0, W, 26);
    // The caption keeps 80 units free on each side, which centres it and leaves the left side to
    // the page number, ending at 4 + 76 = 80.
    LayoutElement caption = placed(LayoutElementKind::Text, W, 80, 1, W - 160, 24);
    caption.text = title;
    caption.fontSize = 12;
    caption.bold = true;
    caption.align = Qt::AlignHCenter | Qt::AlignVCenter;
    LayoutElement page = placed(LayoutElementKind::PageNumber, W, 4, 3, 76, 20);
    page.text = QStringLiteral("صفحه ");
    page.align = Qt::AlignLeft | Qt::AlignVCenter;
    LayoutElement number =
        placed(LayoutElementKind::Text, W, plan.start, kTitleTop, kNumberWidth, kTitleHeight);
    number.text = QStringLiteral("رديف");
    number.bold = true;
    number.frame = true;
    number.align = Qt::AlignHCenter | Qt::AlignVCenter;
    layout.header.elements << bar << caption << page << number;

    LayoutElement row =
        placed(LayoutElementKind::RowNumber, W, plan.start, 0, kNumberWidth, kBoxHeight);
    row.frame = true;
    row.align = Qt::AlignHCenter | Qt::AlignVCenter;
    layout.detail.elements << row;
    // Head and value take the same x and width, so that each value stands under its title.
    for (const QuickPrintColumn& c : plan.placed) {
        LayoutElement head =
            placed(LayoutElementKind::Text, W, c.x, kTitleTop, c.boxWidth, kTitleHeight);
        head.text = c.title;
        head.bold = number.bold;
        head.wrap = true;
        head.frame = true;
        head.align = Qt::AlignHCenter | Qt::AlignVCenter;
        layout.header.elements << head;
        LayoutElement value = placed(LayoutElementKind::Field, W, c.x, 0, c.boxWidth, kBoxHeight);
        value.field = c.field;
        value.text = QStringLiteral("  ");
        value.wrap = true;
        value.frame = true;
        layout.detail.elements << value;
    }
    // No rule across the band: the framed boxes mark the row, which grows with a wrapped value.
    return layout;
}

QList<QuickPrintColumn> quickPrintColumns(db::Connection& a, int reportId,
                                          const QStringList& resultColumns)
{
    const ReportColumnSettings settings = readColumnSettings(a, reportId);
    QList<QuickPrintColumn> columns;
    for (int k = 0; k < resultColumns.size(); ++k) {
        QuickPrintColumn c;
        c.field = resultColumns.at(k);
        c.title = c.field;
        // The stored title replaces only a generic name that fits its position: a third column
        // called c3 takes titles.at(2), while one with another name keeps it.
        if (k < settings.size() &&
            c.field.compare(QStringLiteral("c%1").arg(k + 1), Qt::CaseInsensitive) == 0)
            c.title = settings.titles.at(k);
        // Looked up by title, so the title must be settled first. Without a matching row the width
        // stays unset, which planQuickPrint allows for.
        const db::Rows width = a.queryCached(
            QStringLiteral("SELECT f_width * 5 AS f_width FROM P_RPG_Fields WHERE RPG_ID = ? AND "
                           "Field_Tilte = ?"),
            {reportId, c.title});
        if (!width.isEmpty()) c.width = int(width[0].integer(QStringLiteral("f_width")));
        columns << c;
    }
    return columns;
}

// Adds up the stored f_width values without the factor 5 used in quickPrintColumns; the limit of
// 600 in planQuickPrint is compared with this sum. A report without fields gives 0.
int quickPrintTotalWidth(db::Connection& a, int reportId)
{
    return a
        .scalar(QStringLiteral("SELECT COALESCE(SUM(f_width), 0) FROM P_RPG_Fields WHERE "
                               "RPG_ID = ?"),
                {reportId})
        .toInt();
}

QStringList statementColumns(db::Connection& a, const QString& sql)
{
    TypedStatement statement;
    statement.sql = sql;
    return statementColumns(a, statement);
}

QStringList statementColumns(db::Connection& a, const TypedStatement& statement)
{
    // A semicolon inside the brackets of the subquery would be a syntax error, so trailing ones
    // are cut off.
    QString inner = statement.sql.trimmed();
    while (inner.endsWith(u';'))
        inner.chop(1);
    TypedStatement columnsOnly = statement;
    // The condition is never true, so the query yields its column names without rows.
    columnsOnly.sql = QStringLiteral("SELECT * FROM (") + inner + QStringLiteral(") q WHERE 1 = 0");
    ReportQueryRunner runner(a.settings());
    QStringList columns;
    QString error;
    // The runner reports by signals; this local loop waits for them, so the caller gets a plain
    // return value while the application goes on handling events.
    QEventLoop loop;
    QObject::connect(&runner, &ReportQueryRunner::columnsReady, &loop,
                     [&](const QStringList& c) { columns = c; });
    QObject::connect(&runner, &ReportQueryRunner::finished, &loop, [&] { loop.quit(); });
    QObject::connect(&runner, &ReportQueryRunner::failed, &loop, [&](const QString& m) {
        error = m;
        loop.quit();
    });
    // The loop is entered only after a successful start, since otherwise no signal might come to
    // end it.
    if (runner.start(columnsOnly)) loop.exec();
    // The handlers write to local variables, so the runner must have ended before the function
    // returns.
    runner.wait();
    if (!error.isEmpty()) throw db::DbError(error);
    return columns;
}

ReportLayout quickPrintLayoutFor(db::Connection& a, int reportId)
{
    const ReportResultHeader header = readResultHeader(a, reportId);
    const QStringList columns = statementColumns(a, header.repQuery);
    const QuickPrintPlan plan =
        planQuickPrint(quickPrintTotalWidth(a, reportId), quickPrintColumns(a, reportId, columns));
    ReportLayout layout = quickPrintLayout(header.repName, plan);
    layout.data.reportId = reportId;
    return layout;
}

void TfrmRPG_Preview::preview(QWidget* parent, db::Connection& a, int reportId, int regionId)
{
    try {
        // The layout is complete before the viewer opens, so an error in building it shows a
        // message and no viewer.
        const ReportLayout layout = quickPrintLayoutFor(a, reportId);
        ReportViewer::showModal(parent, a, layout, {}, regionId);
    } catch (const db::DbError& e) {
        FormatDbError(a, e.text());
    }
}

} // namespace reports
