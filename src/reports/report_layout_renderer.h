#pragma once

#include "reports/report_layout.h"
#include "reports/report_region.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QList>
#include <QStringList>
#include <QVariantList>
#include <optional>

class QPainter;
class QPagedPaintDevice;

namespace db
{
struct ConnectionSettings;
}

namespace reports
{

// Lays a layout's rows out on pages and paints any page on demand, right to left, in the
// letters' Persian face. Rows are taken as they come (appendRows), row heights and page breaks
// are worked out once as they arrive, and no page is kept after it was painted.
class ReportLayoutRenderer
{
public:
    explicit ReportLayoutRenderer(ReportLayout layout);

    const ReportLayout& layout() const { return m_layout; }
    void setColumns(const QStringList& columns);
    const QStringList& columns() const { return m_columns; }
    // The titles of the columns, place by place (a stored report's Field_Tilte of "c<k>"): a
    // Field names its column by title, so that a reordered report keeps each field in its box;
    // a name of the result ("c2") is still taken.
    void setColumnTitles(const QStringList& titles);
    void appendRows(const QList<QVariantList>& rows);
    // No more rows will come.
    void finish();
    bool isFinished() const { return m_finished; }
    qint64 rowCount() const { return m_rows.size(); }

    // Rows enough to fill the first page when every row has the detail band's height, and one
    // more that starts the next page.
    int firstPageRows() const;

    // Pages known so far; all of them once finished (at least one).
    int pageCount() const;
    // A page whose rows are all known.
    bool pageReady(int page) const;
    // The Field elements' columns that the data does not have (they print empty).
    QStringList missingFields() const;

    // Paints a page with the painter's origin at the top left of the printable area; `pxPerMm`
    // is the device's resolution.
    void paintPage(QPainter& p, int page, double pxPerMm) const;
    // The whole paper of one page as an image of the given resolution.
    QImage pageImage(int page, double dpi) const;
    // Paints every page on a printer or PDF writer whose painter is active; the page count.
    int paintAll(QPainter& p, QPagedPaintDevice& device) const;
    // Writes every page to a PDF file; false when the file cannot be written.
    bool writePdf(const QString& path) const;

    // The first page from `from` on, then from the first, with a row whose printed fields hold
    // the text (case ignored); -1 when none does.
    int findText(const QString& text, int from) const;

    // A value as it prints.
    static QString valueText(const QVariant& v);

private:
    double rowHeight(const QVariantList& row, qint64 rowNumber) const;
    double elementHeight(int detailElement, const QString& text) const;
    QString elementText(const LayoutElement& e, int column, const QVariantList* row,
                        qint64 rowNumber, int page) const;
    void paintBand(QPainter& p, const LayoutBand& band, double top, double height,
                   const QVariantList* row, qint64 rowNumber, int page, double pxPerMm) const;
    double available() const;

    ReportLayout m_layout;
    double m_contentWidth = 0;
    double m_contentHeight = 0;
    double m_available = 1;
    // Per detail element: its font and, for a wrapping text, the metrics rows are measured with.
    QList<QFont> m_detailFonts;
    QList<std::optional<QFontMetricsF>> m_detailMetrics;
    int columnOfField(const QString& field) const;

    QStringList m_columns;
    QStringList m_titles;
    QList<int> m_fieldColumn; // per detail element: column index, -1 none
    QList<QVariantList> m_rows;
    QList<double> m_heights;
    QList<qint64> m_pageStarts{0};
    double m_used = 0;
    bool m_finished = false;
    QString m_family;
};

// Runs a statement read-only on a connection of its own with these settings and feeds the
// renderer (columns, rows, finish), waiting in a local event loop; empty, or the database's
// error text.
QString fillRenderer(ReportLayoutRenderer& renderer, const db::ConnectionSettings& settings,
                     const QString& sql, const QVariantList& params = {});
// As above, for a typed statement run as the runner runs it (report_region.h).
QString fillRenderer(ReportLayoutRenderer& renderer, const db::ConnectionSettings& settings,
                     const TypedStatement& statement);

} // namespace reports
