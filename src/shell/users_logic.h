#pragma once

#include <QString>
#include <QVariant>

namespace db
{
class Connection;
class Rows;
} // namespace db
namespace foundation
{
class PasswordService;
}

namespace shell
{

// Three conditions that limit the letters a user may issue, each as SQL and as its Persian
// wording.
struct LetterLimits {
    QString postSql, postFarsi;
    QString orgSql, orgFarsi;
    QString personnelSql, personnelFarsi;

    // True when none of the three SQL conditions is given: the user then has no limits row.
    bool isEmpty() const;
    bool operator==(const LetterLimits&) const = default;
};

// One user row as the form edits it. An empty id means a new user.
struct UserValues {
    QVariant id;
    QString usercode;
    QString name;
    QVariant personnelId;
};

// One role of a user. An empty id means a new grant.
struct UserRoleValues {
    QVariant id;
    QVariant userId;
    QVariant roleId;
    QVariant assignDate;
};

enum class RegionCandidates { CurrentState, WithPersonnel };

// Checks and writes of the users window. Every refusal throws Abort with the message to show;
// each save and delete runs in one transaction.
class UsersAdmin
{
public:
    UsersAdmin(db::Connection& a, const foundation::PasswordService& passwords, int sessionUserId);

    // The administrator's own code; never listed, never reset or deleted (in any case).
    static bool isAdminCode(const QString& usercode);
    // The user list: every user but the administrator.
    static QString listSql();
    static QString personnelSql();

    // The save checks in order: code, name, the id (taken from the sequence when empty),
    // unique code (without regard to case) and unique name. Trims code and name.
    void checkUser(UserValues& u) const;
    // What follows the user row's write: the limits, and the default password (hashed, with
    // the must-change marker) for a user without a password.
    void afterUserWritten(int userId, const LetterLimits& limits) const;
    // The whole save in one transaction; returns the user's id.
    int saveUser(UserValues u, const LetterLimits& limits) const;

    // Refuses the session's own user and the administrator; removes the user with the user's
    // roles, regions and letter limits in one transaction.
    void deleteUser(int userId) const;

    // Stores the default password with the must-change marker; returns the confirmation.
    QString resetPassword(int userId, const QString& usercode) const;

    LetterLimits loadLimits(int userId) const;
    void writeLimits(int userId, const LetterLimits& limits) const;

    // Checks of a user's role before it is saved, in order; fills id and user id.
    void checkUserRole(UserRoleValues& r, const QVariant& currentUserId, bool isNew) const;

    // Regions of the regions page; nothing for a user without an id.
    db::Rows userRegions(int userId) const;
    db::Rows regionCandidates(int userId, int stateId, RegionCandidates which) const;
    void addRegion(int userId, int regionCode) const;
    void removeRegion(int userId, int regionCode) const;

private:
    db::Connection& m_a;
    const foundation::PasswordService& m_passwords;
    int m_sessionUserId;
};

} // namespace shell
