/*
 * Shows a read-only grid over a query and renews it by timer while the connection answers. The
 * constructor prepares the query, grid and timer but neither opens the query nor starts the timer;
 * the first show does both. Every renewal goes through requery(), which stops the timer on
 * failure, and showing the dialog again starts it anew.
 */
#include "shell/online_users_form.h"

#include "core/abort.h"
#include "core/data_set.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "db/error_text.h"
#include "widgets/data_grid.h"
#include "widgets/persian_dialogs.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace shell
{

// The table's dictionary id is read from the database while the members are initialised; toInt()
// gives 0 when the result is no number.
TfrmOnlineUser::TfrmOnlineUser(db::Connection& a, QWidget* parent)
    : QDialog(parent), m_a(a),
      m_query(new DataSet(a,
                          QStringLiteral("SELECT computername, port, username, today "
                                         "FROM al_onlineuser"),
                          {},
                          // the dictionary's titles of the table's columns
                          a.scalar(QStringLiteral("SELECT id FROM al_tables "
                                                  "WHERE lower(table_name) = 'al_onlineuser'"))
                              .toInt(),
                          this)),
      m_grid(new DataGrid(this)), m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("frmOnlineUser"));
    setWindowTitle(QStringLiteral("کاربران فعال"));
    setLayoutDirection(Qt::RightToLeft);
    resize(620, 320);
    m_query->setReadOnly(true);
    m_query->setFieldKind(QStringLiteral("today"), FieldKind::DateTime);
    m_grid->setReadOnly(true);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setDataSet(m_query);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    auto* close = new QPushButton(QStringLiteral("بستن"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_grid);
    layout->addLayout(buttons);
    m_timer->setInterval(5000);
    connect(m_timer, &QTimer::timeout, this, &TfrmOnlineUser::requery);
}

void TfrmOnlineUser::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The timer starts before the first query on purpose: if that query fails, requery() stops the
    // timer, and starting it afterwards would undo the stop.
    m_timer->start();
    // Fills the grid at once instead of after the first five seconds. A query that is still open
    // is left for the next tick.
    if (!m_query->isActive()) requery();
}

void TfrmOnlineUser::requery()
{
    try {
        // The query is closed first so that opening it runs the SELECT again and picks up new
        // rows.
        m_query->close();
        m_query->open();
    } catch (const Abort& e) {
        // The session's rights were taken away: the list stops refreshing.
        m_timer->stop();
        ShowPersianMessage(e.message());
    } catch (const db::DbError& e) {
        // Stopped before the message appears, so no further tick can fail and stack another
        // message while this one is open.
        m_timer->stop();
        ShowPersianMessage(db::FormatDbErrorText(m_a, e.text()));
    }
}

} // namespace shell
