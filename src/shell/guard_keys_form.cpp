/*
 * Asks for new values of the two guard keys, each typed twice, and also offers the four input rows
 * for use in other forms. Enter leads from box to box through the event filter and on the last box
 * does what the OK button does. okClick passes the texts to storeRequiredGuardKeys and closes the
 * dialog only when no refusal and no database error comes back.
 */
#include "shell/guard_keys_form.h"

#include "db/db_error.h"
#include "shell/security_defaults.h"
#include "widgets/persian_dialogs.h"
#include "widgets/small_routines.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace shell
{

namespace
{

// A wrapped right-to-left note, justified: left to the leading side, Qt draws a wrapped line
// with the blank it breaks after and pushes its last word past the label's left edge.
QLabel* wrappedNote(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignJustify | Qt::AlignVCenter);
    return label;
}

} // namespace

// The boxes belong to the given parent, which deletes them; the returned struct only points at
// them, so it must not be used after the parent is gone.
GuardKeyEdits addGuardKeyRows(QFormLayout* form, QWidget* parent)
{
    const auto secret = [parent] {
        auto* e = new QLineEdit(parent);
        e->setEchoMode(QLineEdit::Password);
        // Overrides the right-to-left direction the box would otherwise take from its
        // surroundings.
        e->setLayoutDirection(Qt::LeftToRight);
        return e;
    };
    GuardKeyEdits k{secret(), secret(), secret(), secret()};
    form->addRow(QStringLiteral("کليد جديد مدير سيستم :"), k.adminKey);
    form->addRow(QStringLiteral("تکرار کليد مدير سيستم :"), k.adminKeyAgain);
    form->addRow(QStringLiteral("رمز جديد نگهداري :"), k.maintenanceCode);
    form->addRow(QStringLiteral("تکرار رمز نگهداري :"), k.maintenanceCodeAgain);
    return k;
}

TFrmGuardKeys::TFrmGuardKeys(db::Connection& a, const foundation::Session& s, QWidget* parent)
    : QDialog(parent), m_a(a), m_s(s)
{
    setObjectName(QStringLiteral("frmGuardKeys"));
    setWindowTitle(QStringLiteral("تعيين کليدهاي امنيتي"));
    setLayoutDirection(Qt::RightToLeft);
    auto* v = new QVBoxLayout(this);
    v->addWidget(wrappedNote(
        QStringLiteral("کليد مدير سيستم و رمز نگهداري هنوز مقدار پيش فرض سيستم را دارند و هر کسي "
                       "که آن را بداند مي تواند از آنها استفاده کند. پيش از ادامه، براي هر يک "
                       "مقدار تازه اي وارد کنيد."),
        this));
    // the rules a key is held to, before the first refusal
    QLabel* rules = wrappedNote(QStringLiteral("هر يک دست کم %1 نويسه باشد ، کليد مدير سيستم و "
                                               "رمز نگهداري يکسان نباشند و هر يک دو بار وارد شود.")
                                    .arg(kMinimumGuardKeyLength),
                                this);
    // The minimum length in this text is filled in from kMinimumGuardKeyLength, so it follows a
    // change of the constant.
    rules->setObjectName(QStringLiteral("lblRules"));
    v->addWidget(rules);
    auto* form = new QFormLayout;
    const GuardKeyEdits k = addGuardKeyRows(form, this);
    // Kept as members because the event filter compares against these pointers and okClick reads
    // the texts through them.
    edtAdminKey = k.adminKey;
    edtAdminKeyAgain = k.adminKeyAgain;
    edtMaintenanceCode = k.maintenanceCode;
    edtMaintenanceCodeAgain = k.maintenanceCodeAgain;
    v->addLayout(form);
    auto* row = new QHBoxLayout;
    btnOk = new QPushButton(QStringLiteral("تاييد"), this);
    btnCancel = new QPushButton(QStringLiteral("انصراف"), this);
    // The stretch comes first, so in this right-to-left layout the buttons end up at the left
    // edge.
    row->addStretch();
    row->addWidget(btnOk);
    row->addWidget(btnCancel);
    v->addLayout(row);
    // Enter in a box moves to the next; on the last it confirms, as "تاييد" does (a button
    // with the focus takes Enter itself).
    for (QLineEdit* box :
         {edtAdminKey, edtAdminKeyAgain, edtMaintenanceCode, edtMaintenanceCodeAgain})
        box->installEventFilter(this);
    connect(btnOk, &QPushButton::clicked, this, &TFrmGuardKeys::okClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    setMinimumWidth(420);
}

bool TFrmGuardKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Key_Return is the main key and Key_Enter the one on the keypad; both count.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // From the first admin key box the focus goes to its repeat, then to the maintenance
            // code, then to that one's repeat, where Enter confirms.
            if (watched == edtAdminKey)
                edtAdminKeyAgain->setFocus(Qt::TabFocusReason);
            else if (watched == edtAdminKeyAgain)
                edtMaintenanceCode->setFocus(Qt::TabFocusReason);
            else if (watched == edtMaintenanceCode)
                edtMaintenanceCodeAgain->setFocus(Qt::TabFocusReason);
            else if (watched == edtMaintenanceCodeAgain)
                okClick();
            else
                return QDialog::eventFilter(watched, event);
            // Swallows the key. Passed on, it would reach the dialog, where Enter can press a
            // default button while boxes are still empty.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFrmGuardKeys::okClick()
{
    QString refused;
    // A database error is shown and the dialog stays open with the boxes as typed, so the user can
    // try again.
    try {
        refused =
            storeRequiredGuardKeys(m_a, m_s,
                                   {edtAdminKey->text(), edtAdminKeyAgain->text(),
                                    edtMaintenanceCode->text(), edtMaintenanceCodeAgain->text()});
    } catch (const db::DbError& e) {
        FormatDbError(m_a, e.text());
        return;
    }
    // A refusal also leaves the dialog open and the entries in place, so they can be corrected.
    if (!refused.isEmpty()) {
        ShowPersianMessage(refused);
        return;
    }
    // accept() hides the dialog but does not by itself destroy it, so the boxes are emptied first
    // and the keys do not linger in them.
    for (QLineEdit* e :
         {edtAdminKey, edtAdminKeyAgain, edtMaintenanceCode, edtMaintenanceCodeAgain})
        e->clear();
    accept();
}

} // namespace shell
