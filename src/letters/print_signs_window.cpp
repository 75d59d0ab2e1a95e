/*
 * Holds the list, grid and buttons that the letter print windows share, and runs the print from
 * ticked rows to preview. The constructor creates and connects the widgets but puts them in no
 * layout, which is left to the derived class. printSelected collects the ticked ids, gets their
 * sheets through the virtual readSheets and opens the preview.
 */
#include "letters/print_signs_window.h"

#include "core/data_set.h"
#include "core/data_set_model.h"
#include "letters/letter_sheet_painter.h"
#include "widgets/data_grid.h"
#include "widgets/data_prompts.h"
#include "widgets/form_helpers.h"
#include "widgets/persian_dialogs.h"

#include <QPushButton>

namespace letters
{

PrintSignsWindow::PrintSignsWindow(db::Connection& a, const foundation::Session& session,
                                   QWidget* parent)
    : QWidget(parent), m_a(a), m_session(session), m_list(std::make_unique<DataSet>(a))
{
    setLayoutDirection(Qt::RightToLeft);
    // Closing the window deletes it, so it must be created with new, and pointers to it are dead
    // after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    m_list->setReadOnly(true);
    m_selectAll = new QPushButton(QStringLiteral("انتخاب همه"), this);
    m_selectAll->setObjectName(QStringLiteral("BtnSelectAll"));
    m_clear = new QPushButton(QStringLiteral("لغو انتخاب ها"), this);
    m_clear->setObjectName(QStringLiteral("BtnClearSelection"));
    m_print = new QPushButton(QStringLiteral("چاپ ابلاغهاي انتخاب شده"), this);
    m_print->setObjectName(QStringLiteral("BtnPrint"));
    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("GrdSigns"));
    m_grid->setReadOnly(true);
    m_grid->setMultiSelect(true);
    connect(m_selectAll, &QPushButton::clicked, this, &PrintSignsWindow::selectAll);
    connect(m_clear, &QPushButton::clicked, this, &PrintSignsWindow::clearSelection);
    connect(m_print, &QPushButton::clicked, this, &PrintSignsWindow::printSelected);
}

PrintSignsWindow::~PrintSignsWindow()
{
    // Members are destroyed before the child widgets, so m_list would go while the grid still
    // pointed at it; detaching first prevents that.
    m_grid->setDataSet(nullptr);
}

void PrintSignsWindow::selectAll()
{
    tickAllRows(m_grid);
}

void PrintSignsWindow::clearSelection()
{
    if (DataSetModel* model = m_grid->dataModel()) model->clearChecked();
}

void PrintSignsWindow::printSelected()
{
    const QList<qint64> ids = tickedValues(m_grid, QStringLiteral("id"));
    if (ids.isEmpty()) {
        ShowPersianMessage(QStringLiteral("ابتدا يک يا چند پرسنل را انتخاب کنيد"));
        return;
    }
    QList<LetterSheet> sheets;
    // When the read does not succeed, the sheets of the previous print stay in m_lastSheets.
    if (!dataprompts::runGuarded(this, m_a, [&] { sheets = readSheets(ids); })) return;
    // Stored before the empty check, so a print that finds no sheets also empties lastSheets().
    m_lastSheets = sheets;
    if (sheets.isEmpty()) {
        ShowPersianMessage(QStringLiteral("ابلاغي براي چاپ يافت نشد"));
        return;
    }
    previewLetterSheets(this, sheets, windowTitle());
}

} // namespace letters
