/*
 * Copies a list of rule errors into a read-only grid of two columns and lets the user walk through
 * it, print it or export it. The list itself is not kept: after construction the grid is the
 * source for everything, so print and export read headings and texts back from it. The navigator
 * buttons all lead to move(), which either changes the current row or hands over to the print or
 * export step.
 */
#include "letters/sign_rule_errors_form.h"

#include "platform/config_paths.h"
#include "platform/xlsx_writer.h"
#include "widgets/html_print.h"
#include "widgets/persian_dialogs.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPagedPaintDevice>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTextDocument>
#include <QTextOption>
#include <QToolButton>
#include <QVBoxLayout>

namespace letters
{

TFrmSignCheckRulesErr::TFrmSignCheckRulesErr(const QList<RuleError>& errors, QWidget* parent,
                                             const QString& firstColumnTitle)
    : QDialog(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("FrmSignCheckRulesErr"));
    setWindowTitle(QStringLiteral("خطاهاي مربوط به كنترل قوانين ابلاغ"));
    setLayoutDirection(Qt::RightToLeft);
    m_grid = new QTableWidget(int(errors.size()), 2, this);
    m_grid->setHorizontalHeaderLabels({firstColumnTitle, QStringLiteral("پيغام خطا")});
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setColumnWidth(0, 200);
    for (int i = 0; i < errors.size(); ++i) {
        m_grid->setItem(i, 0, new QTableWidgetItem(errors[i].orgName));
        m_grid->setItem(i, 1, new QTableWidgetItem(errors[i].message));
    }
    // With the first row current from the start, the first press of Next goes to the second error.
    if (!errors.isEmpty()) m_grid->setCurrentCell(0, 0);
    // a long message wraps onto more lines of its row rather than being cut
    m_grid->setWordWrap(true);
    m_grid->setTextElideMode(Qt::ElideNone);
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);

    auto* nav = new QHBoxLayout;
    // Right to left: first is at the right, and the arrows point the way the list reads.
    const struct {
        const char* text;
        const char* tip;
    } buttons[] = {{"⏭", "اولين"}, {"▶", "قبلي"},  {"◀", "بعدي"},
                   {"⏮", "آخرين"}, {"چاپ", "چاپ"}, {"Excel", "انتقال به اکسل"}};
    // The loop counts through NavButton, so buttons[] and m_nav must keep the order of that enum;
    // navButton() finds a button by the same number. The lambda copies b, so each button keeps its
    // own value after the loop moves on.
    for (int b = First; b <= Export; ++b) {
        auto* button = new QToolButton(this);
        button->setText(QString::fromUtf8(buttons[b].text));
        button->setToolTip(QString::fromUtf8(buttons[b].tip));
        connect(button, &QToolButton::clicked, this, [this, b] { move(NavButton(b)); });
        nav->addWidget(button);
        m_nav << button;
    }
    nav->addStretch();
    auto* close = new QPushButton(QStringLiteral("خروج"), this);
    close->setObjectName(QStringLiteral("btnExit"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    nav->addWidget(close);
    auto* l = new QVBoxLayout(this);
    l->addWidget(m_grid);
    l->addLayout(nav);
    // wide enough for the longest message where the screen allows
    int widest = 0;
    for (const RuleError& e : errors)
        widest = qMax(widest, fontMetrics().horizontalAdvance(e.message));
    // 200 is the width given to the first column above. A longest message of 500 pixels gives 200
    // + 500 + 60 = 760, while one of 300 gives 560 and is raised to 640.
    int width = qMax(640, 200 + widest + 60);
    // The screen limit comes after the minimum and wins over it: 600 available pixels give 540.
    // Multiplying before dividing matters, as 9 / 10 alone is 0 in integers.
    if (const QScreen* where = parent ? parent->screen() : screen())
        width = qMin(width, where->availableGeometry().width() * 9 / 10);
    resize(width, 300);
}

void TFrmSignCheckRulesErr::move(NavButton b)
{
    // Print and export leave before the row test, so they also work on an empty list.
    if (b == Print) return printClick();
    if (b == Export) return exportClick();
    const int rows = m_grid->rowCount();
    if (rows == 0) return;
    const int cur = qMax(0, m_grid->currentRow());
    // Moves stop at the ends instead of wrapping: with 5 rows, Next on row 4 asks for 5 and stays
    // on 4, and Prior on row 0 stays on 0.
    const int row = b == First  ? 0
                    : b == Last ? rows - 1
                                : qBound(0, cur + (b == Next ? 1 : -1), rows - 1);
    m_grid->setCurrentCell(row, m_grid->currentColumn() < 0 ? 0 : m_grid->currentColumn());
}

void TFrmSignCheckRulesErr::printTo(QPagedPaintDevice* device) const
{
    QString html = QStringLiteral("<html><body dir=\"rtl\"><h3 align=\"center\">") +
                   windowTitle().toHtmlEscaped() +
                   QStringLiteral("</h3><table dir=\"rtl\" width=\"100%\" border=\"1\" "
                                  "cellspacing=\"0\" cellpadding=\"3\">");
    QStringList titles;
    for (int c = 0; c < m_grid->columnCount(); ++c)
        titles << m_grid->horizontalHeaderItem(c)->text();
    QList<QStringList> rows;
    for (int r = 0; r < m_grid->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < m_grid->columnCount(); ++c) {
            // A cell without an item becomes empty text, so the later cells of the row stay under
            // their own headings.
            const QTableWidgetItem* item = m_grid->item(r, c);
            cells << (item ? item->text() : QString());
        }
        rows << cells;
    }
    html += rightToLeftTableRows(titles, rows);
    html += QStringLiteral("</table></body></html>");
    QTextDocument doc;
    doc.setDefaultTextOption(QTextOption(Qt::AlignRight));
    doc.setHtml(html);
    doc.print(device);
}

void TFrmSignCheckRulesErr::exportTo(const QString& path) const
{
    platform::XlsxTable table;
    for (int c = 0; c < m_grid->columnCount(); ++c)
        table.titles << m_grid->horizontalHeaderItem(c)->text();
    for (int r = 0; r < m_grid->rowCount(); ++r) {
        QVariantList row;
        for (int c = 0; c < m_grid->columnCount(); ++c) {
            const QTableWidgetItem* item = m_grid->item(r, c);
            row << (item ? item->text() : QString());
        }
        table.rows << row;
    }
    platform::writeXlsx(path, table);
}

void TFrmSignCheckRulesErr::printClick()
{
    // The preview keeps a pointer to this printer, so the printer is declared first and destroyed
    // last.
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog preview(&printer, this);
    preview.setWindowTitle(windowTitle());
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) {
        keepPrintFilePrivate(*p);
        printTo(p);
    });
    preview.exec();
}

void TFrmSignCheckRulesErr::exportClick()
{
    QString path =
        QFileDialog::getSaveFileName(this, QStringLiteral("ذخيره خطاها"),
                                     platform::dialogStartPath(QStringLiteral("RuleErrors.xlsx")),
                                     QStringLiteral("Excel (*.xlsx)"));
    if (path.isEmpty()) return;
    // "errors" becomes "errors.xlsx", while "errors.XLSX" is left as typed.
    if (!path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
        path += QStringLiteral(".xlsx");
    // exportTo() leaves the error to its caller; it is caught here because Qt does not support
    // exceptions passing out of a slot into its event loop.
    try {
        exportTo(path);
    } catch (const platform::XlsxError& e) {
        ShowMessageWithDetails(QStringLiteral("فايل اکسل ساخته نشد"), e.text());
    }
}

} // namespace letters
