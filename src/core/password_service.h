#pragma once

#include <QString>

namespace db
{
class Connection;
}

namespace foundation
{

// The one place that reads and writes al_users.password. Passwords are stored as salted
// slow hashes; the default password of a new or reset user is stored hashed with the
// must-change marker. Values stored by older installations (the default password in the
// clear, or a number string) are still accepted and replaced by a hash on success.
class PasswordService
{
public:
    explicit PasswordService(QString defaultPassword = QStringLiteral("549"));

    const QString& defaultPassword() const { return m_default; }

    struct Check {
        bool ok = false;
        bool mustChange = false;
        bool needsRehash = false;
    };
    // Throws db::DbError (Persian) when a stored hash cannot be checked (its library is missing).
    Check verify(const QString& stored, bool mustChangeMarker, const QString& typed) const;

    // Stores a password the user chose (clears the marker).
    void setPassword(db::Connection& a, int userId, const QString& plain) const;
    // Stores the default password with the must-change marker.
    void resetToDefault(db::Connection& a, int userId) const;
    // Replaces an older stored form after a successful check.
    void upgradeStored(db::Connection& a, int userId, const QString& plain, bool mustChange) const;

    // Throws db::DbError (Persian) when no hash can be made.
    static QString hash(const QString& plain);
    static bool isHash(const QString& stored);

private:
    QString m_default;
};

} // namespace foundation
