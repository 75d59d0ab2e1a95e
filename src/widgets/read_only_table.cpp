#include "widgets/read_only_table.h"

#include <QFontMetricsF>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <QtMath>

namespace
{

// The narrowest width that holds `title` on at most two lines, broken at a blank; measured in
// fractions, as a line is laid out, and rounded up.
int twoLineWidth(const QFontMetricsF& fm, const QString& title)
{
    qreal best = fm.horizontalAdvance(title);
    for (qsizetype at = title.indexOf(u' '); at > 0; at = title.indexOf(u' ', at + 1))
        best = qMin(best, qMax(fm.horizontalAdvance(title.left(at)),
                               fm.horizontalAdvance(title.mid(at + 1))));
    return qCeil(best);
}

} // namespace

QTableWidget* makeReadOnlyTable(QWidget* parent, const QStringList& titles, const char* name)
{
    auto* g = new QTableWidget(0, int(titles.size()), parent);
    g->setObjectName(QLatin1String(name));
    g->setHorizontalHeaderLabels(titles);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->verticalHeader()->hide();
    g->horizontalHeader()->setStretchLastSection(true);
    return g;
}

void wrapTitles(QTableWidget* grid, int stretched)
{
    QHeaderView* header = grid->horizontalHeader();
    header->ensurePolished();
    // the titles stay in the font they are measured in: a selected row would draw them bold
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    header->setDefaultAlignment(Qt::AlignCenter | Qt::Alignment(Qt::TextWordWrap));
    header->setMinimumHeight(header->sizeHint().height() + header->fontMetrics().lineSpacing());
    header->setSectionResizeMode(stretched, QHeaderView::Stretch);
    // the style's least width of a section is about a hundred pixels: a column of a few digits
    // under a one-word title needs less
    header->setMinimumSectionSize(
        2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) +
        header->fontMetrics().horizontalAdvance(QStringLiteral("000")));
    fitColumnsToContents(grid, stretched);
}

void fitColumnsToContents(QTableWidget* grid, int stretched)
{
    QHeaderView* header = grid->horizontalHeader();
    // measured in the font the titles are drawn in: the style sheet may make it bold
    header->ensurePolished();
    const QFontMetricsF fm(header->font());
    // a wrapped line may be drawn with the blank it breaks at
    const int room = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) +
                     qCeil(fm.horizontalAdvance(u' ')) + 1;
    for (int c = 0; c < grid->columnCount(); ++c) {
        if (c == stretched) continue;
        const QTableWidgetItem* title = grid->horizontalHeaderItem(c);
        const int wrapped = twoLineWidth(fm, title ? title->text() : QString()) + room;
        const int cells = static_cast<const QAbstractItemView*>(grid)->sizeHintForColumn(c);
        grid->setColumnWidth(c, qMax(wrapped, cells));
    }
}

int widthForColumns(const QTableWidget* grid, int stretched, int stretchedWidth)
{
    int width = stretchedWidth;
    for (int c = 0; c < grid->columnCount(); ++c)
        if (c != stretched) width += grid->columnWidth(c);
    return width + 2 * grid->frameWidth() + grid->verticalScrollBar()->sizeHint().width();
}
