/*
 * Shows the rows of one dictionary table in a read-only grid, with a find box bound to that grid.
 * The first show runs the statement tableContentsFor() builds and fills the data set behind the
 * grid; done() closes the set again. setTable() has to come before the first show, because the
 * read uses the id it stores.
 */
#include "reports/report_table_contents_dialog.h"

#include "core/data_set.h"
#include "core/data_set_model.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "reports/report_layout.h"
#include "reports/report_region.h"
#include "widgets/data_grid.h"
#include "widgets/find_edit.h"
#include "widgets/persian_dialogs.h"
#include "widgets/small_routines.h"

#include <QKeyEvent>
#include <QVBoxLayout>

namespace reports
{

TfrmShowContentTables::TfrmShowContentTables(db::Connection& a, const foundation::Session& s,
                                             QWidget* parent)
    : QDialog(parent), a(a), s(s)
{
    setObjectName(QStringLiteral("frmShowContentTables"));
    setLayoutDirection(Qt::RightToLeft);
    setModal(true);
    m_set = new DataSet(a, this);
    m_set->setReadOnly(true);
    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("grdContents"));
    m_grid->setReadOnly(true);
    m_grid->setDataSet(m_set);
    m_find = new TndNewFindEdit(this);
    m_find->setObjectName(QStringLiteral("edtFind"));
    m_find->setGridFind(m_grid);
    m_find->setFindMode(TndNewFindEdit::ftLocate);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_grid);
    resize(760, 480);
}

void TfrmShowContentTables::setTable(int tableId, const QString& caption)
{
    m_tableId = tableId;
    setWindowTitle(caption);
}

bool TfrmShowContentTables::openContents()
{
    DesignerRead read;
    try {
        read = tableContentsFor(a, s, m_tableId);
        m_set->setSql(read.sql, read.values);
        m_set->open();
    } catch (const ReportLayoutError& e) {
        // Errors end here as a message box and a false result, so showEvent() can call this
        // without a handler of its own.
        ShowPersianMessage(e.text());
        return false;
    } catch (const db::DbError& e) {
        FormatDbError(a, e.text());
        return false;
    }
    // Titles and fields pair by position, up to the shorter list, so a field without a title keeps
    // its header as it was.
    for (int c = 0; c < read.titles.size() && c < m_set->fieldCount(); ++c)
        m_grid->dataModel()->setHeaderTitle(c, read.titles[c]);
    // A column of 400 is cut to 150, while one of 90 keeps its width.
    for (int c = 0; c < m_set->fieldCount(); ++c)
        if (m_grid->columnWidth(c) > kMaxColumnWidth) m_grid->setColumnWidth(c, kMaxColumnWidth);
    return true;
}

void TfrmShowContentTables::showEvent(QShowEvent* event)
{
    if (!m_opened) {
        // Set before the read, so a failed opening is not tried again by a later show event.
        m_opened = true;
        openContents();
        m_grid->setFocus();
    }
    QDialog::showEvent(event);
}

void TfrmShowContentTables::done(int result)
{
    // QDialog's accept() and reject() both end in done(), so either way out closes the set.
    if (m_set->isActive()) m_set->close();
    QDialog::done(result);
}

void TfrmShowContentTables::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace reports
