/*
 * Two small modal-style dialogs, a password prompt and a list chooser, that share one row of OK
 * and Cancel buttons. Each records its outcome in Accepted, which the caller reads after the
 * dialog closes together with Pass or selectedObject.
 */
#include "shell/small_forms.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace shell
{

namespace
{
// `done` runs before accept or reject, so Accepted is already set when the dialog's finishing
// signals go out.
QHBoxLayout* okCancel(QDialog* d, const std::function<void(bool)>& done)
{
    auto* row = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("تاييد"), d);
    auto* cancel = new QPushButton(QStringLiteral("انصراف"), d);
    ok->setDefault(true);
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    row->addStretch();
    QObject::connect(ok, &QPushButton::clicked, d, [d, done] {
        done(true);
        d->accept();
    });
    QObject::connect(cancel, &QPushButton::clicked, d, [d, done] {
        done(false);
        d->reject();
    });
    return row;
}
} // namespace

TGetPassFrm::TGetPassFrm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("دريافت رمز"));
    setLayoutDirection(Qt::RightToLeft);
    auto* v = new QVBoxLayout(this);
    v->addWidget(new QLabel(QStringLiteral("رمز خود را وارد کنيد"), this));
    Pass = new QLineEdit(this);
    Pass->setEchoMode(QLineEdit::Password);
    v->addWidget(Pass);
    v->addLayout(okCancel(this, [this](bool ok) { Accepted = ok; }));
    // Escape and the window's close button reject without passing through Cancel; this resets
    // Accepted for them, which a reused dialog could still hold as true.
    connect(this, &QDialog::rejected, this, [this] { Accepted = false; });
}

void TGetPassFrm::showEvent(QShowEvent* e)
{
    // Cleared on showing, not on closing, so the caller can still read the password after OK, and
    // the next prompt starts empty.
    Pass->clear();
    Pass->setFocus();
    QDialog::showEvent(e);
}

TSelectFrm::TSelectFrm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("انتخاب"));
    setLayoutDirection(Qt::RightToLeft);
    auto* v = new QVBoxLayout(this);
    List = new QListWidget(this);
    v->addWidget(List);
    v->addLayout(okCancel(this, [this](bool ok) { Accepted = ok; }));
    connect(this, &QDialog::rejected, this, [this] { Accepted = false; });
    // A double click accepts, also on an empty list.
    List->viewport()->installEventFilter(this);
}

bool TSelectFrm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == List->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        Accepted = true;
        accept();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

QVariant TSelectFrm::selectedObject() const
{
    const QListWidgetItem* item = List->currentItem();
    // After a double click on an empty list Accepted is true but there is no current item, so
    // callers must be ready for an invalid value.
    return item ? item->data(Qt::UserRole) : QVariant();
}

} // namespace shell
