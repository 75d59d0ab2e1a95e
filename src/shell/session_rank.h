#pragma once

// What a session may hand to other users: the administrator everything; anyone else only
// the regions he holds and the units his own active roles grant, only to users whose regions
// are all his own, and nothing to himself. The database's year and period and the commands
// that replace or copy the whole database belong to the administrator (the year and period
// also to the province's manager).

#include <QString>
#include <QVariant>

namespace db
{
class Connection;
}
namespace foundation
{
struct Session;
}

namespace shell
{

// The administrator, or the province's manager (region text "0").
bool isProvinceWide(const foundation::Session& s);

// Whether a user code reads as the administrator's or the manager's (look-alike letters too).
bool isRankCode(const QString& usercode);

// Refuses (Abort) anyone but the administrator the backup and restore of the whole database.
void checkWholeDatabaseRight(const foundation::Session& s);

// The checks of the users and roles windows for the session's user; every refusal throws Abort
// with its Persian message. No cache: each call asks the database.
class SessionRank
{
public:
    SessionRank(db::Connection& a, const foundation::Session& s) : m_a(a), m_s(s) {}

    bool administrator() const;
    int userId() const;

    // The session's user is still there and still holds the session's region and the unit (a
    // window's), as the database says now: a right withdrawn while a window is open stops its
    // next write (foundation::checkSessionStanding).
    void checkStillHolds(int unitCode) const;

    // A condition on al_users (with its values) keeping the users the session may
    // see: everyone for the administrator; otherwise users whose regions are all the session
    // user's, the administrator and the manager left out.
    QString visibleUsersCondition() const;
    QVariantList visibleUsersValues() const;

    // The user is one the session may change: not himself, not the administrator or the
    // manager, every region of the user his, and no unit of the user beyond his.
    void checkMayChangeUser(const QVariant& userId) const;
    // A new or renamed code: the manager's is the administrator's to give.
    void checkMayUseCode(const QString& usercode) const;
    // A region the session's user holds (never 0, every region).
    void checkMayGiveRegion(int regionCode) const;
    // A role that grants nothing beyond the session user's own units.
    void checkMayGiveRole(const QVariant& roleId) const;

    // A role that grants nothing beyond the session user's own units, every holder of which is
    // a user whose regions are all the session user's and whom he may change.
    void checkMayChangeRole(int roleId) const;
    // The units a role would grant after a save: none beyond the session user's own, unless the
    // role grants it already. `ticked` are al_units ids.
    void checkMayTick(int roleId, const QList<int>& ticked) const;
    // The al_units ids the session user's active roles grant.
    QList<int> ownUnits() const;

private:
    db::Connection& m_a;
    const foundation::Session& m_s;
};

} // namespace shell
