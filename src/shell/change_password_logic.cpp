/*
 * Checks a requested password change and stores it through the password service, handing back the
 * text to show. The checks on the typed values come first, so the database is read only for input
 * that has passed them, and ok turns true only once setPassword has returned.
 */
#include "shell/change_password_logic.h"

#include "core/password_service.h"
#include "core/text_utils.h"
#include "db/connection.h"

namespace shell
{

QString changePassword(db::Connection& a, const foundation::PasswordService& passwords, int userId,
                       const QString& userCode, bool forced, const ChangePasswordInput& in,
                       bool& ok)
{
    // Cleared up front, so that each early return below reports a failure by itself.
    ok = false;
    if (trimText(in.current).isEmpty()) return QStringLiteral("كلمه عبور فعلي را وارد نماييد");
    if (trimText(in.next).isEmpty()) return QStringLiteral("كلمه عبور جديد را وارد نماييد");
    if (trimText(in.next) != trimText(in.repeat))
        return QStringLiteral("كلمه عبور جديد و تايپ مجدد آن بايد يكي باشد");
    if (trimText(in.next) == trimText(userCode))
        return QStringLiteral("كلمه عبور و كد كاربر نمي تواند يكسان باشد");
    // The rule holds for what is stored: the trimmed text.
    if (trimText(in.next).size() <= 3)
        return QStringLiteral("رمز عبور وارد شده بايد بيش از 3 كاراكتر باشد");
    // A forced change skips this comparison, though the current password must still be filled in
    // above.
    if (!forced) {
        const db::Rows rows = a.query(
            QStringLiteral("SELECT password, must_change_password FROM al_users WHERE id = ?"),
            {userId});
        // An id that finds no row counts as a wrong password.
        const bool matches =
            !rows.isEmpty() &&
            passwords
                .verify(rows[0].text(QStringLiteral("password")),
                        rows[0].integer(QStringLiteral("must_change_password")) != 0, in.current)
                .ok;
        if (!matches) return QStringLiteral("كلمه عبور فعلي درست وارد نشده است");
    }
    passwords.setPassword(a, userId, in.next);
    ok = true;
    return QStringLiteral("كلمه عبور با موفقيت تغيير يافت");
}

} // namespace shell
