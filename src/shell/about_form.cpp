/*
 * Builds the about box once, in its constructor: an icon beside four labels, with a default button
 * below that closes the dialog as accepted.
 */
#include "shell/about_form.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace shell
{

TfrmAbout::TfrmAbout(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("درباره"));
    setLayoutDirection(Qt::RightToLeft);
    auto* icon = new QLabel(this);
    // A null window icon would leave the corner blank, so the style's computer icon stands in for
    // it.
    const QIcon programIcon =
        windowIcon().isNull() ? style()->standardIcon(QStyle::SP_ComputerIcon) : windowIcon();
    icon->setPixmap(programIcon.pixmap(48, 48));
    lblProduct = new QLabel(QStringLiteral("سيستم ورناس"), this);
    QFont big = lblProduct->font();
    big.setPointSize(big.pointSize() + 4);
    big.setBold(true);
    lblProduct->setFont(big);
    // Left empty here; the opener has to fill in the text.
    lblVersion = new QLabel(this);
    lblMaker = new QLabel(QStringLiteral("گروه فناوري اطلاعات آموزش و پرورش"), this);
    lblAddress =
        new QLabel(QStringLiteral("پشتيباني: واحد فناوري اطلاعات اداره آموزش و پرورش منطقه"), this);
    auto* ok = new QPushButton(QStringLiteral("تاييد"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* grid = new QGridLayout(this);
    // The icon spans the four label rows. In this right-to-left window column 0 lies on the right,
    // and the button spans both columns.
    grid->addWidget(icon, 0, 0, 4, 1, Qt::AlignTop);
    grid->addWidget(lblProduct, 0, 1);
    grid->addWidget(lblVersion, 1, 1);
    grid->addWidget(lblMaker, 2, 1);
    grid->addWidget(lblAddress, 3, 1, Qt::AlignRight);
    grid->addWidget(ok, 4, 0, 1, 2, Qt::AlignHCenter);
    grid->setHorizontalSpacing(16);
}

} // namespace shell
