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
struct Session;
} // namespace foundation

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
// each save and delete runs in one transaction. A session that is not the administrator's sees
// and changes only the users its rank reaches (shell/session_rank.h).
class UsersAdmin
{
public:
    // The access unit of the users window, checked again at each write.
    static constexpr int kUsersUnit = 11;

    UsersAdmin(db::Connection& a, const foundation::PasswordService& passwords,
               const foundation::Session& s);

    // The administrator's own code; never listed, never reset or deleted (in any case).
    static bool isAdminCode(const QString& usercode);
    // The user list: every user but the administrator, and for anyone else only the users
    // whose regions are all his (listValues() are its values).
    QString listSql() const;
    QVariantList listValues() const;
    // The persons the person picker offers: those of the session's region (every region's for
    // whoever reads all regions); personnelValues() are its values.
    QString personnelSql() const;
    QVariantList personnelValues() const;

    // Refuses a user the session may not change (none for a new user), and anything once the
    // session's user has lost the users unit.
    void checkMayChange(const QVariant& userId) const;
    // Whether the session may give the role (grants nothing beyond its own units).
    bool mayGiveRole(const QVariant& roleId) const;

    // The save checks in order: code, name, the id (taken from the sequence when empty),
    // unique code and unique name (both as the search folds them: case, Arabic and Persian
    // letters, look-alikes), a person of the session's region. Trims code and name.
    void checkUser(UserValues& u) const;
    // What follows the user row's write: the limits, the default password (hashed, with
    // the must-change marker) for a user without a password, and, for anyone but the
    // administrator, the session's region for a user of none (a user of no region is the
    // administrator's alone).
    void afterUserWritten(int userId, const LetterLimits& limits) const;
    // The whole save in one transaction; returns the user's id.
    int saveUser(UserValues u, const LetterLimits& limits) const;

    // Refuses the session's own user, the administrator and a user the session may not change;
    // removes the user with the user's
    // roles, regions and letter limits in one transaction.
    void deleteUser(int userId) const;

    // Stores the default password with the must-change marker; returns the confirmation.
    QString resetPassword(int userId, const QString& usercode) const;

    LetterLimits loadLimits(int userId) const;
    void writeLimits(int userId, const LetterLimits& limits) const;

    // Checks of a user's role before it is saved, in order; fills id and user id. The user must
    // be one the session may change and the role one it may give.
    void checkUserRole(UserRoleValues& r, const QVariant& currentUserId, bool isNew) const;

    // Regions of the regions page; nothing for a user without an id.
    db::Rows userRegions(int userId) const;
    // Candidates not yet held by the user; for anyone but the administrator only regions the
    // session's user holds.
    db::Rows regionCandidates(int userId, int stateId, RegionCandidates which) const;
    // Region 0 is ignored by the administrator's window; anyone else is refused a region he
    // does not hold, or a user he may not change.
    void addRegion(int userId, int regionCode) const;
    void removeRegion(int userId, int regionCode) const;

private:
    // A person given to a user (other than the one stored) must be one the picker offers.
    void checkPerson(const QVariant& userId, const QVariant& personnelId) const;

    db::Connection& m_a;
    const foundation::PasswordService& m_passwords;
    const foundation::Session& m_s;
};

} // namespace shell
