/*
 * Checks a typed password against three stored forms, tried in order: a hash, the default password
 * followed by a no-break space, and an encoded number string. Writes all end in upgradeStored,
 * which makes the hash before it runs the UPDATE, so a failed hash throws and leaves the row as it
 * was. verify writes nothing; needsRehash tells the caller to follow up with upgradeStored.
 */
#include "core/password_service.h"

#include "core/text_utils.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "platform/number_string.h"
#include "platform/password_hash.h"

namespace foundation
{

PasswordService::PasswordService(QString defaultPassword) : m_default(std::move(defaultPassword)) {}

QString PasswordService::hash(const QString& plain)
{
    // No password is ever stored empty: a hash that could not be made stops the write.
    const QString hashed = platform::hashPassword(plain);
    if (hashed.isEmpty()) {
        const QString reason = platform::passwordLibraryError();
        throw db::DbError(reason.isEmpty() ? QStringLiteral("ساخت رمز کلمه عبور ممکن نشد")
                                           : reason);
    }
    return hashed;
}

bool PasswordService::isHash(const QString& stored)
{
    return stored.startsWith(QStringLiteral("$argon2"));
}

PasswordService::Check PasswordService::verify(const QString& stored, bool mustChangeMarker,
                                               const QString& typed) const
{
    Check c;
    // setPassword puts a new password through the same trimText before hashing, so the stored and
    // the typed text are compared in one form.
    const QString t = trimText(typed);
    if (t.isEmpty()) return c;
    if (isHash(stored)) {
        // A library that cannot be loaded is its own error, not a wrong password.
        const QString unavailable = platform::passwordLibraryError();
        if (!unavailable.isEmpty()) throw db::DbError(unavailable);
        c.ok = platform::verifyPassword(stored, t);
        c.mustChange = c.ok && mustChangeMarker;
        return c;
    }
    // The trailing U+00A0 marks this form. A match sets mustChange whatever mustChangeMarker says,
    // because the user is still on the default password.
    if (stored == m_default + QChar(0x00A0)) {
        c.ok = t == m_default;
        c.mustChange = c.ok;
        c.needsRehash = c.ok;
        return c;
    }
    const QString decoded = trimText(platform::DecodeNumberString(stored));
    c.ok = !decoded.isEmpty() && decoded == t;
    c.mustChange = c.ok && mustChangeMarker;
    // A match on an old form asks for a new hash; the hash branch above leaves this false.
    c.needsRehash = c.ok;
    return c;
}

void PasswordService::setPassword(db::Connection& a, int userId, const QString& plain) const
{
    upgradeStored(a, userId, trimText(plain), false);
}

void PasswordService::resetToDefault(db::Connection& a, int userId) const
{
    upgradeStored(a, userId, m_default, true);
}

void PasswordService::upgradeStored(db::Connection& a, int userId, const QString& plain,
                                    bool mustChange) const
{
    a.exec(QStringLiteral("UPDATE al_users SET password = ?, must_change_password = ?, "
                          "lastchangedate = ? WHERE id = ?"),
           {hash(plain), mustChange ? 1 : 0, QDateTime::currentDateTime(), userId});
}

} // namespace foundation
