/*
 * Shows a list of error rows in a modal right-to-left window, from which the user can print it or
 * save it as a workbook. The grid, the printout and the workbook take their columns from one
 * shared definition. Printing and saving also build the same intermediate table from the data set
 * at that moment, so they agree in titles, rows and order. The window keeps a bare pointer to the
 * set and never deletes it, so the caller must keep the set alive while the window is open.
 */
#include "need/need_rule_errors_form.h"

#include "core/data_set.h"
#include "platform/config_paths.h"
#include "platform/xlsx_writer.h"
#include "widgets/data_grid.h"
#include "widgets/data_navigator.h"
#include "widgets/grid_tools.h"
#include "widgets/html_print.h"
#include "widgets/persian_dialogs.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTextDocument>
#include <QTextOption>
#include <QToolButton>
#include <QVBoxLayout>

namespace need
{

namespace
{
// Built on the first call and then returned by reference, so callers can keep the reference. A
// column added here reaches the window, the printout and the workbook together.
const QList<letters::GridColumn>& errorColumns()
{
    static const QList<letters::GridColumn> columns = {
        {QStringLiteral("Row"), QStringLiteral("سطر")},
        {QStringLiteral("RecID"), QStringLiteral("رديف")},
        {QStringLiteral("Message"), QStringLiteral("پيغام")},
        {QStringLiteral("Postid"), QStringLiteral("پست")},
        {QStringLiteral("PostName"), QStringLiteral("نام پست")},
        {QStringLiteral("PersonId"), QStringLiteral("كد پرسنلي")},
        {QStringLiteral("PersonName"), QStringLiteral("نام پرسنل")}};
    return columns;
}

// Cells are read by record and field number, so the current row that the grid and the navigator
// share stays where it is.
platform::XlsxTable errorTable(const DataSet& list)
{
    platform::XlsxTable t;
    t.sheetName = QStringLiteral("خطاها");
    for (const letters::GridColumn& c : errorColumns())
        t.titles << c.title;
    for (int r = 0; r < list.recordCount(); ++r) {
        QVariantList row;
        for (const letters::GridColumn& c : errorColumns()) {
            // A field that the set lacks gives an empty cell instead of being skipped, so a row
            // keeps seven cells under the seven titles.
            const int f = list.fieldIndex(c.name);
            row << (f < 0 ? QVariant() : list.value(r, f));
        }
        t.rows << row;
    }
    return t;
}
} // namespace

TFrmRecSignOrgMinErr::TFrmRecSignOrgMinErr(DataSet* list, QWidget* parent)
    : QDialog(parent), m_list(list)
{
    setWindowTitle(QStringLiteral("خطاهاي مربوط به صدور ابلاغ پستهاي غير آموزشي واحد سازماني"));
    setWindowFlag(Qt::Tool);
    setLayoutDirection(Qt::RightToLeft);
    setModal(true);
    resize(900, 420);

    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("GrErrorList"));
    m_grid->setReadOnly(true);
    m_grid->setDataSet(list);
    letters::showGridColumns(m_grid, errorColumns());
    // The width is addressed by the field's index in the set, not by its place in errorColumns().
    m_grid->setColumnWidth(list->fieldIndex(QStringLiteral("Message")), 380);

    m_nav = new DataNavigator(this);
    m_nav->setObjectName(QStringLiteral("NV"));
    m_nav->setDataSet(list);
    m_nav->setVisibleButtons(
        {DataNavigator::First, DataNavigator::Prior, DataNavigator::Next, DataNavigator::Last});
    m_print = new QToolButton(this);
    m_print->setText(QStringLiteral("چاپ"));
    m_export = new QToolButton(this);
    m_export->setText(QStringLiteral("Excel"));
    connect(m_print, &QToolButton::clicked, this, &TFrmRecSignOrgMinErr::onPrint);
    connect(m_export, &QToolButton::clicked, this, &TFrmRecSignOrgMinErr::onExport);
    auto* close = new QPushButton(QStringLiteral("خروج"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto* bar = new QHBoxLayout;
    bar->addWidget(m_nav);
    bar->addWidget(m_print);
    bar->addWidget(m_export);
    bar->addStretch();
    bar->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_grid);
    layout->addLayout(bar);
}

void TFrmRecSignOrgMinErr::printTo(QPrinter& printer) const
{
    QString html = QStringLiteral("<html dir=\"rtl\"><body dir=\"rtl\"><h3>%1</h3>"
                                  "<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" "
                                  "width=\"100%\">")
                       .arg(windowTitle().toHtmlEscaped());
    const platform::XlsxTable t = errorTable(*m_list);
    QList<QStringList> rows;
    for (const QVariantList& row : t.rows) {
        QStringList cells;
        for (const QVariant& v : row)
            cells << v.toString();
        rows << cells;
    }
    html += rightToLeftTableRows(t.titles, rows);
    html += QStringLiteral("</table></body></html>");
    QTextDocument doc;
    QTextOption option = doc.defaultTextOption();
    option.setTextDirection(Qt::RightToLeft);
    doc.setDefaultTextOption(option);
    doc.setDefaultFont(font());
    doc.setHtml(html);
    doc.print(&printer);
}

bool TFrmRecSignOrgMinErr::exportTo(const QString& path)
{
    // Building the table is inside the try as well. XlsxError is turned into a message and false;
    // an exception of another type passes on to the caller.
    try {
        platform::writeXlsx(path, errorTable(*m_list));
        return true;
    } catch (const platform::XlsxError& e) {
        ShowMessageWithDetails(QStringLiteral("خطا در ايجاد فايل اکسل"), e.text());
        return false;
    }
}

void TFrmRecSignOrgMinErr::onPrint()
{
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted) return;
    // The output settings are final once the dialog has been accepted, so this comes after it and
    // before anything is written.
    keepPrintFilePrivate(printer);
    printTo(printer);
}

void TFrmRecSignOrgMinErr::onExport()
{
    const QString path =
        QFileDialog::getSaveFileName(this, QStringLiteral("انتقال به اکسل"),
                                     platform::dialogStartPath(QStringLiteral("ErrorList.xlsx")),
                                     QStringLiteral("Excel (*.xlsx)"));
    if (path.isEmpty()) return;
    // A name without the extension gets it: "list" becomes "list.xlsx", while "LIST.XLSX" stays as
    // typed. The result is dropped because exportTo() has already shown its message.
    exportTo(path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive)
                 ? path
                 : path + QStringLiteral(".xlsx"));
}

void showRuleErrors(DataSet* list, QWidget* parent)
{
    TFrmRecSignOrgMinErr window(list, parent);
    window.exec();
}

} // namespace need
