/*
 * Builds the modal window in which the user types up to four ranges of report numbers. The
 * constructor lays out the boxes, the button and the Enter keys close the window through accept(),
 * and ranges() reads the boxes as typed, without checking them.
 */
#include "reports/report_transfer_form.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace reports
{

TfrmTashilat::TfrmTashilat(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmTashilat"));
    setLayoutDirection(Qt::RightToLeft);
    setModal(true);
    auto* frame = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("محدوده شماره هاي گزارش"), this);
    title->setAlignment(Qt::AlignCenter);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    frame->addWidget(title);
    auto* grid = new QGridLayout;
    // Four is the length of m_from and m_to and the count ranges() reads back. Object names count
    // from 1: row 0 holds edtFrom1 and edtTo1.
    for (int row = 0; row < 4; ++row) {
        grid->addWidget(new QLabel(QStringLiteral("از"), this), row, 0);
        m_from[row] = new QLineEdit(this);
        m_from[row]->setObjectName(QStringLiteral("edtFrom%1").arg(row + 1));
        m_from[row]->setLayoutDirection(Qt::LeftToRight);
        grid->addWidget(m_from[row], row, 1);
        grid->addWidget(new QLabel(QStringLiteral("تا"), this), row, 2);
        m_to[row] = new QLineEdit(this);
        m_to[row]->setObjectName(QStringLiteral("edtTo%1").arg(row + 1));
        m_to[row]->setLayoutDirection(Qt::LeftToRight);
        grid->addWidget(m_to[row], row, 3);
    }
    frame->addLayout(grid);
    auto* ok = new QPushButton(QStringLiteral("تاييد"), this);
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setDefault(true);
    ok->setAutoDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    frame->addWidget(ok, 0, Qt::AlignCenter);
    // A frameless window has no border of its own; the selector depends on the object name set
    // above.
    setStyleSheet(QStringLiteral("QDialog#frmTashilat { border: 1px solid palette(dark); }"));
}

QList<TransferRange> TfrmTashilat::ranges() const
{
    QList<TransferRange> list;
    for (int row = 0; row < 4; ++row)
        list.append({m_from[row]->text(), m_to[row]->text()});
    return list;
}

void TfrmTashilat::keyPressEvent(QKeyEvent* event)
{
    // Both Enter keys close the dialog without the button having the focus; other keys, Escape
    // among them, keep QDialog's handling.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace reports
