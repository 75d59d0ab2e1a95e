#include "shell/online_users_form.h"

#include "core/data_set.h"
#include "db/connection.h"
#include "widgets/data_grid.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace shell
{

TfrmOnlineUser::TfrmOnlineUser(db::Connection& a, QWidget* parent)
    : QDialog(parent),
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
    if (!m_query->isActive()) m_query->open();
    m_timer->start();
}

void TfrmOnlineUser::requery()
{
    m_query->close();
    m_query->open();
}

} // namespace shell
