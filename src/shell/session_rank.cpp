/*
 * Decides which users, regions, roles and units a session may touch. The administrator passes the
 * checkMay methods outright; other sessions are measured against the regions and units their own
 * user holds, read from the database at each call. The SQL fragments at the top are joined into
 * the queries and bind by position, so the values must follow the order of the question marks in
 * the finished text. A check that passes returns quietly, and one that fails throws Abort with the
 * message to show.
 */
#include "shell/session_rank.h"

#include "core/abort.h"
#include "core/access.h"
#include "core/session.h"
#include "core/session_guard.h"
#include "db/connection.h"
#include "db/rows.h"
#include "platform/look_alike.h"

#include <QSet>

namespace shell
{

namespace
{
// The regions of the user bound to the first value.
const QString kMyRegions =
    QStringLiteral("(SELECT mine.region_id FROM al_user_regions mine WHERE mine.user_id = ?)");
// The units the active roles of the user bound to the first value grant.
const QString kMyUnits = QStringLiteral(
    "(SELECT own.unit_id FROM al_rolesunits own WHERE COALESCE(own.hasaccess, 0) <> 0 AND "
    "own.role_id IN (SELECT mr.role_id FROM al_usersroles mr WHERE mr.user_id = ? AND "
    "COALESCE(mr.inactive, 0) = 0))");
// A user (its table named `user`) with a region outside the regions of the user bound to the
// first value.
QString foreignRegion(const QString& user = QStringLiteral("u"))
{
    // Binds one value, the acting user's id, inside kMyRegions. If he holds regions 1 and 2, a
    // user with 2 and 5 matches because of 5, and a user with only 2 does not.
    return QStringLiteral("EXISTS (SELECT 1 FROM al_user_regions ur WHERE ur.user_id = %1.id AND "
                          "ur.region_id NOT IN ")
               .arg(user) +
           kMyRegions + u')';
}
// A user (its table named `user`) without any region: the administrator's alone.
QString noRegion(const QString& user = QStringLiteral("u"))
{
    // Needed beside foreignRegion(), which finds nothing for a user without regions and would let
    // him through. Binds no value.
    return QStringLiteral("NOT EXISTS (SELECT 1 FROM al_user_regions nr WHERE nr.user_id = %1.id)")
        .arg(user);
}
// A user (its table named `user`) whose active roles grant a unit beyond those of the user bound
// to the first value.
QString unitsBeyond(const QString& user = QStringLiteral("u"))
{
    // Binds one value, inside kMyUnits. If the acting user holds units 10 and 11, a user whose
    // roles grant 10 and 12 matches because of 12. Inactive roles and rows without access count on
    // neither side.
    return QStringLiteral("EXISTS (SELECT 1 FROM al_rolesunits hu WHERE COALESCE(hu.hasaccess, 0) "
                          "<> 0 AND hu.role_id IN (SELECT hr.role_id FROM al_usersroles hr WHERE "
                          "hr.user_id = %1.id AND COALESCE(hr.inactive, 0) = 0) AND hu.unit_id "
                          "NOT IN ")
               .arg(user) +
           kMyUnits + u')';
}
// The codes of the administrator and the manager as the login reads them.
QString rankCodes(const QString& user = QStringLiteral("u"))
{
    // Trimmed and lowered, so a stored " Admin " matches too. Binds no value.
    return QStringLiteral("lower(trim(%1.usercode)) IN ('admin', 'manager')").arg(user);
}

const QString kNotYours =
    QStringLiteral("اين كاربر به مناطق يا دسترسي هايي فراتر از شما دسترسي دارد و امكان تغيير آن "
                   "را نداريد");
} // namespace

// A region text of "0" stands for all regions, so such a session counts as province-wide without
// being the administrator.
bool isProvinceWide(const foundation::Session& s)
{
    return s.IsAdmin || s.RegionIdText.trimmed() == QLatin1String("0");
}

// Both sides go through lookAlikeKey(), so the comparison does not depend on what form that key
// takes.
bool isRankCode(const QString& usercode)
{
    const QString key = platform::lookAlikeKey(usercode);
    return key == platform::lookAlikeKey(QStringLiteral("admin")) ||
           key == platform::lookAlikeKey(QStringLiteral("manager"));
}

// Being province-wide is not enough here: a session with region "0" is refused as well.
void checkWholeDatabaseRight(const foundation::Session& s)
{
    if (!s.IsAdmin)
        throw Abort(QStringLiteral(
            "پشتيبان گيري و بازگرداندن كل پايگاه داده تنها توسط مدير سيستم امكانپذير است"));
}

bool SessionRank::administrator() const
{
    return m_s.IsAdmin;
}

int SessionRank::userId() const
{
    return m_s.UserId;
}

// The administrator is not exempt from this check, unlike the checkMay methods.
void SessionRank::checkStillHolds(int unitCode) const
{
    foundation::checkSessionStanding(m_a, m_s, unitCode);
}

// A condition for a query on al_users without an alias, to be used with visibleUsersValues(). It
// leaves out rank codes, users with a foreign region and users with none. Units are not looked at,
// so a listed user may still be refused by checkMayChangeUser().
QString SessionRank::visibleUsersCondition() const
{
    // An always-true condition lets the caller join it with AND without a special case.
    if (administrator()) return QStringLiteral("1 = 1");
    const QString table = QStringLiteral("al_users");
    return QStringLiteral("NOT ") + rankCodes(table) + QStringLiteral(" AND NOT ") +
           foreignRegion(table) + QStringLiteral(" AND NOT ") + noRegion(table);
}

// Has to match visibleUsersCondition() in number: no value for the administrator, one for others,
// bound at the place where the condition stands in the query.
QVariantList SessionRank::visibleUsersValues() const
{
    if (administrator()) return {};
    return {userId()};
}

// Goes from cheap to costly: own account, rank code, foreign region, no region, units beyond. An
// empty id means there is no stored user to compare, and it passes.
void SessionRank::checkMayChangeUser(const QVariant& userId) const
{
    if (administrator() || userId.isNull() || userId.toString().trimmed().isEmpty()) return;
    if (userId.toInt() == m_s.UserId)
        throw Abort(QStringLiteral("امكان تغيير كاربر و دسترسي هاي خود را نداريد"));
    const db::Rows u =
        m_a.query(QStringLiteral("SELECT usercode FROM al_users WHERE id = ?"), {userId});
    // An id without a row has no regions or roles to protect, so it passes.
    if (u.isEmpty()) return;
    if (isRankCode(u[0].text(QStringLiteral("usercode")))) throw Abort(kNotYours);
    // The user being changed is bound first, as u.id stands before the fragment that takes the
    // acting user's id.
    const int foreignRegions =
        m_a.scalar(QStringLiteral("SELECT COUNT(*) FROM al_users u WHERE u.id = ? AND ") +
                       foreignRegion(),
                   {userId, m_s.UserId})
            .toInt();
    if (foreignRegions > 0) throw Abort(kNotYours);
    // A user of no region belongs to no region's holder.
    if (m_a.scalar(QStringLiteral("SELECT COUNT(*) FROM al_users u WHERE u.id = ? AND ") +
                       noRegion(),
                   {userId})
            .toInt() > 0)
        throw Abort(kNotYours);
    const int beyond =
        m_a.scalar(QStringLiteral("SELECT COUNT(*) FROM al_users u WHERE u.id = ? AND ") +
                       unitsBeyond(),
                   {userId, m_s.UserId})
            .toInt();
    if (beyond > 0) throw Abort(kNotYours);
}

void SessionRank::checkMayUseCode(const QString& usercode) const
{
    if (administrator() || !isRankCode(usercode)) return;
    throw Abort(QStringLiteral("كاربر مدير را تنها مدير سيستم مي تواند تعريف كند"));
}

void SessionRank::checkMayGiveRegion(int regionCode) const
{
    if (administrator()) return;
    // Region 0 is refused without a query, whatever rows the user has, since "0" is the mark of a
    // province-wide session.
    const bool held =
        regionCode != 0 &&
        !m_a.query(
                QStringLiteral("SELECT 1 FROM al_user_regions WHERE user_id = ? AND region_id = ?"),
                {m_s.UserId, regionCode})
             .isEmpty();
    if (!held)
        throw Abort(QStringLiteral("شما به اين منطقه دسترسي نداريد و امكان دادن آن را نداريد"));
}

void SessionRank::checkMayGiveRole(const QVariant& roleId) const
{
    if (administrator()) return;
    // Counts the units the role grants that the acting user lacks: with units 3 and 4 of his own,
    // a role granting 3 and 8 gives 1 and is refused. A role that grants nothing gives 0 and may
    // be given.
    const int beyond =
        m_a.scalar(QStringLiteral("SELECT COUNT(*) FROM al_rolesunits ru WHERE ru.role_id = ? AND "
                                  "COALESCE(ru.hasaccess, 0) <> 0 AND ru.unit_id NOT IN ") +
                       kMyUnits,
                   {roleId, m_s.UserId})
            .toInt();
    if (beyond > 0)
        throw Abort(QStringLiteral(
            "اين نقش دسترسي هايي دارد كه به شما داده نشده است و امكان دادن آن را نداريد"));
}

// Changing a role changes the rights of all who hold it, so its holders are checked first, then
// its own units. Holders count even where their assignment is inactive, as h.inactive is not
// tested.
void SessionRank::checkMayChangeRole(int roleId) const
{
    if (administrator()) return;
    // The brackets round the OR parts keep the role test on all of them; without them AND would
    // bind it to the first only. Two values are enough, because only foreignRegion() has a
    // question mark of its own.
    const int foreign =
        m_a.scalar(QStringLiteral("SELECT COUNT(*) FROM al_usersroles h INNER JOIN al_users u "
                                  "ON u.id = h.user_id WHERE h.role_id = ? AND (") +
                       rankCodes() + QStringLiteral(" OR ") + foreignRegion() +
                       QStringLiteral(" OR ") + noRegion() + u')',
                   {roleId, m_s.UserId})
            .toInt();
    if (foreign > 0)
        throw Abort(QStringLiteral(
            "اين نقش به كاربران مناطق ديگر داده شده است و امكان تغيير آن را نداريد"));
    // Nor one that a user of his regions holds whom he may not change: one with units beyond his.
    const int richer =
        m_a.scalar(QStringLiteral("SELECT COUNT(*) FROM al_usersroles h INNER JOIN al_users u "
                                  "ON u.id = h.user_id WHERE h.role_id = ? AND u.id <> ? AND ") +
                       unitsBeyond(),
                   {roleId, m_s.UserId, m_s.UserId})
            .toInt();
    if (richer > 0)
        throw Abort(QStringLiteral("اين نقش به كاربراني داده شده است كه دسترسي هايي فراتر از شما "
                                   "دارند و امكان تغيير آن را نداريد"));
    // Held by no one or not, a role granting what he does not hold is beyond him.
    const int beyondMine =
        m_a.scalar(QStringLiteral("SELECT COUNT(*) FROM al_rolesunits ru WHERE ru.role_id = ? AND "
                                  "COALESCE(ru.hasaccess, 0) <> 0 AND ru.unit_id NOT IN ") +
                       kMyUnits,
                   {roleId, m_s.UserId})
            .toInt();
    if (beyondMine > 0)
        throw Abort(QStringLiteral(
            "اين نقش دسترسي هايي دارد كه به شما داده نشده است و امكان تغيير آن را نداريد"));
}

// DISTINCT gives a unit once even when several roles grant it. The rows come in no set order, and
// for the administrator too the list holds only what his roles grant.
QList<int> SessionRank::ownUnits() const
{
    const db::Rows r = m_a.query(QStringLiteral("SELECT DISTINCT unit_id FROM al_rolesunits "
                                                "WHERE unit_id IN ") +
                                     kMyUnits,
                                 {m_s.UserId});
    QList<int> out;
    for (int i = 0; i < r.size(); ++i)
        out << int(r[i].integer(QStringLiteral("unit_id")));
    return out;
}

// A tick passes if the session's user holds the unit or the role already grants it, so saving a
// role does not fail on grants made by someone with more rights. With own units 1 and 2 and a role
// granting 2 and 7, ticks 1 and 7 pass, while 9 is refused.
void SessionRank::checkMayTick(int roleId, const QList<int>& ticked) const
{
    if (administrator()) return;
    const QList<int> own = ownUnits();
    const QSet<int> mine(own.begin(), own.end());
    QSet<int> granted;
    const db::Rows r = m_a.query(QStringLiteral("SELECT unit_id FROM al_rolesunits WHERE role_id "
                                                "= ? AND COALESCE(hasaccess, 0) <> 0"),
                                 {roleId});
    for (int i = 0; i < r.size(); ++i)
        granted.insert(int(r[i].integer(QStringLiteral("unit_id"))));
    for (int unit : ticked) {
        if (mine.contains(unit) || granted.contains(unit)) continue;
        // The title is read only for the first refused unit, and the throw ends the loop there. A
        // unit without a row is shown by its number.
        const db::Rows u =
            m_a.query(QStringLiteral("SELECT code, name FROM al_units WHERE id = ?"), {unit});
        const QString title = u.isEmpty() ? QString::number(unit)
                                          : QString(u'(' + u[0].text(QStringLiteral("code")) +
                                                    u')' + u[0].text(QStringLiteral("name")));
        throw Abort(QStringLiteral("دسترسي %1 به شما داده نشده است و امكان دادن آن به نقش را "
                                   "نداريد")
                        .arg(title));
    }
}

} // namespace shell
