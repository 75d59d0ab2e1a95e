#include "letters/sign_rule_errors_form.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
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
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setColumnWidth(0, 200);
    for (int i = 0; i < errors.size(); ++i) {
        m_grid->setItem(i, 0, new QTableWidgetItem(errors[i].orgName));
        m_grid->setItem(i, 1, new QTableWidgetItem(errors[i].message));
    }
    auto* close = new QPushButton(QStringLiteral("خروج"), this);
    close->setObjectName(QStringLiteral("btnExit"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* l = new QVBoxLayout(this);
    l->addWidget(m_grid);
    l->addWidget(close, 0, Qt::AlignLeft);
    resize(640, 300);
}

} // namespace letters
