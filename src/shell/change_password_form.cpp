/*
 * Asks for the current password and the new one twice, and passes them to changePassword. In
 * forced mode the current password is filled in and locked, and a notice tells the user that the
 * change is required. Enter is handled by eventFilter, which walks through the three edits and
 * calls okClick from the last. The dialog is accepted only when changePassword reports success
 * through its ok flag.
 */
#include "shell/change_password_form.h"

#include "core/password_service.h"
#include "core/session.h"
#include "db/db_error.h"
#include "shell/change_password_logic.h"
#include "widgets/persian_dialogs.h"
#include "widgets/small_routines.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace shell
{

TFrmChangePassword::TFrmChangePassword(db::Connection& a, const foundation::Session& s,
                                       const foundation::PasswordService& passwords, bool forced,
                                       QWidget* parent)
    : QDialog(parent), Forced(forced), m_a(a), m_s(s), m_passwords(passwords)
{
    setWindowTitle(QStringLiteral("تغيير كلمه عبور"));
    setLayoutDirection(Qt::RightToLeft);
    auto* v = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    auto masked = [this] {
        auto* e = new QLineEdit(this);
        e->setEchoMode(QLineEdit::Password);
        e->setLayoutDirection(Qt::LeftToRight);
        // The filter lets the dialog see Enter before the edit does.
        e->installEventFilter(this);
        return e;
    };
    edtCurrent = masked();
    edtNew = masked();
    edtRepeat = masked();
    form->addRow(QStringLiteral("كلمه عبور فعلي:"), edtCurrent);
    form->addRow(QStringLiteral("كلمه عبور جديد:"), edtNew);
    form->addRow(QStringLiteral("تكرار كلمه عبور:"), edtRepeat);
    v->addLayout(form);
    auto* row = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("تاييد"), this);
    auto* cancel = new QPushButton(QStringLiteral("انصراف"), this);
    // Neither button may become the dialog's default, otherwise Enter could press it instead of
    // moving to the next edit.
    ok->setAutoDefault(false);
    cancel->setAutoDefault(false);
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    v->addLayout(row);
    connect(ok, &QPushButton::clicked, this, &TFrmChangePassword::okClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The filled-in default password is read back from the edit by okClick like a typed one, so
    // both modes share one path.
    if (Forced) {
        edtCurrent->setText(passwords.defaultPassword());
        edtCurrent->setEnabled(false);
    }
}

void TFrmChangePassword::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    (Forced ? edtNew : edtCurrent)->setFocus();
    // The notice appears once, however often the dialog is shown. The zero timer delays it until
    // the event loop runs again, so the message box does not open inside the show event.
    if (Forced && !m_noticeShown) {
        m_noticeShown = true;
        QTimer::singleShot(0, this, [] {
            ShowPersianMessage(QStringLiteral("شما بايد كلمه عبور خود را تغيير دهيد"));
        });
    }
}

bool TFrmChangePassword::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == edtCurrent)
                edtNew->setFocus();
            else if (watched == edtNew)
                edtRepeat->setFocus();
            else if (watched == edtRepeat)
                okClick();
            // The key is consumed here, so neither the edit nor QDialog acts on the same Enter a
            // second time.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFrmChangePassword::okClick()
{
    bool ok = false;
    QString message;
    try {
        message = changePassword(m_a, m_passwords, m_s.UserId, m_s.UserCode, Forced,
                                 {edtCurrent->text(), edtNew->text(), edtRepeat->text()}, ok);
    } catch (const db::DbError& e) {
        FormatDbError(m_a, e.text());
        return;
    }
    // The message is shown for success and refusal alike. After a refusal the dialog stays open
    // with the typed text, ready for another try.
    ShowPersianMessage(message);
    if (ok) accept();
}

} // namespace shell
