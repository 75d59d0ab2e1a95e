/*
 * Decides which changes to users, roles, regions and letter limits a session may make, and writes
 * the permitted ones. saveUser() shows the main path: checkUser() normalises the values and fills
 * the id, the row is written, then afterUserWritten() adds limits, password and region, all before
 * one commit. Rights are not cached: a SessionRank is built afresh in the methods that need one. A
 * refusal leaves by throwing Abort, so code after a check may rely on it having passed.
 */
#include "shell/users_logic.h"

#include "core/abort.h"
#include "core/password_service.h"
#include "core/persian_match.h"
#include "core/region_scope.h"
#include "core/session.h"
#include "core/text_utils.h"
#include "db/connection.h"
#include "db/id_sequences.h"
#include "db/rows.h"
#include "db/transaction.h"
#include "platform/look_alike.h"
#include "shell/session_rank.h"
#include "shell/session_start.h"

namespace shell
{

namespace
{
// Null and whitespace-only text count alike, but a numeric 0 does not: it reads as "0". Callers
// for whom 0 means nobody have to test it separately, as checkUserRole() does.
bool blank(const QVariant& v)
{
    return v.isNull() || trimText(v.toString()).isEmpty();
}
} // namespace

// Judged by the SQL texts alone. With one SQL condition present, writeLimits() stores all six
// texts; with none, it stores nothing, even if Persian wording was entered.
bool LetterLimits::isEmpty() const
{
    return trimText(postSql).isEmpty() && trimText(orgSql).isEmpty() &&
           trimText(personnelSql).isEmpty();
}

UsersAdmin::UsersAdmin(db::Connection& a, const foundation::PasswordService& passwords,
                       const foundation::Session& s)
    : m_a(a), m_passwords(passwords), m_s(s)
{
}

bool UsersAdmin::isAdminCode(const QString& usercode)
{
    return isNamedUser(trimText(usercode), QLatin1String("admin"));
}

// The rank's condition may contain placeholders, so run this only with listValues(). The admin
// filter adds none and leaves their order untouched. A row whose usercode is NULL is not listed
// either, since comparing NULL with 'admin' is not true in SQL.
QString UsersAdmin::listSql() const
{
    return QStringLiteral("SELECT * FROM al_users WHERE lower(trim(usercode)) <> 'admin' AND ") +
           SessionRank(m_a, m_s).visibleUsersCondition() + QStringLiteral(" ORDER BY id");
}

QVariantList UsersAdmin::listValues() const
{
    return SessionRank(m_a, m_s).visibleUsersValues();
}

void UsersAdmin::checkMayChange(const QVariant& userId) const
{
    const SessionRank rank(m_a, m_s);
    // Asked before the user is looked at, so a session that has lost the unit is refused whichever
    // user it names.
    rank.checkStillHolds(kUsersUnit);
    rank.checkMayChangeUser(userId);
}

// Turns the throwing check into a yes or no answer. Only Abort means no; an exception of another
// type still reaches the caller.
bool UsersAdmin::mayGiveRole(const QVariant& roleId) const
{
    try {
        SessionRank(m_a, m_s).checkMayGiveRole(roleId);
        return true;
    } catch (const Abort&) {
        return false;
    }
}

QString UsersAdmin::personnelSql() const
{
    // "code" and "name" are the columns the person list's dictionary table describes, so the
    // person search titles and searches both.
    const QString all = QStringLiteral("SELECT f_cod, f_cod AS code, "
                                       "COALESCE(f_nam, '') || ' ' || COALESCE(f_fam, '') AS name "
                                       "FROM p_master_1");
    // Region 0 means no region filter. personnelValues() makes the same test, which keeps the
    // number of values equal to the number of placeholders: none here, one below.
    if (foundation::dataRegionOf(m_a, m_s) == 0) return all;
    return all + QStringLiteral(" WHERE f_mna = ?");
}

QVariantList UsersAdmin::personnelValues() const
{
    const int region = foundation::dataRegionOf(m_a, m_s);
    return region == 0 ? QVariantList() : QVariantList{region};
}

// Changes u in place: code and name come back trimmed and a new user gets an id. The caller must
// write these values, not the ones it passed in.
void UsersAdmin::checkUser(UserValues& u) const
{
    u.usercode = trimText(u.usercode);
    u.name = trimText(u.name);
    // Has to run while a new user's id is still blank, because once the sequence has filled it
    // nothing in u tells a new user from an existing one.
    checkMayChange(u.id);
    // A code of nothing but invisible characters is no code.
    if (platform::lookAlikeKey(u.usercode).isEmpty())
        throw Abort(QStringLiteral("كد كاربر را وارد نماييد"));
    if (u.name.isEmpty()) throw Abort(QStringLiteral("نام كاربر را وارد نماييد"));
    // The id is needed before the uniqueness query below: with a null id, "id <> ?" would be true
    // for no row and duplicates would pass.
    if (blank(u.id))
        u.id = db::GetNextSeqId(m_a, QStringLiteral("USERS"), QStringLiteral("al_users"),
                                QStringLiteral("id"));
    // A code that only looks like another one (case, letters of other scripts, invisible
    // characters) would pass for that user in every list; a name is one the search finds as
    // another (Arabic and Persian kaf and yeh, case).
    const QString look = platform::lookAlikeKey(u.usercode);
    const QString folded = searchFold(u.name);
    const db::Rows others =
        m_a.query(QStringLiteral("SELECT usercode, name FROM al_users WHERE id <> ?"), {u.id});
    // A repeated name is only remembered while a repeated code throws at once, so the code's
    // message wins whatever the row order. If the first row shares the name and the second the
    // code, the user is told about the code.
    bool sameName = false;
    for (int i = 0; i < others.size(); ++i) {
        if (platform::lookAlikeKey(others[i].text(QStringLiteral("usercode"))) == look)
            throw Abort(QStringLiteral("كد كاربر تكراري مي باشد"));
        sameName =
            sameName || searchFold(trimText(others[i].text(QStringLiteral("name")))) == folded;
    }
    if (sameName) throw Abort(QStringLiteral("نام كاربر تكراري مي باشد"));
    checkPerson(u.id, u.personnelId);
    SessionRank(m_a, m_s).checkMayUseCode(u.usercode);
}

void UsersAdmin::checkPerson(const QVariant& userId, const QVariant& personnelId) const
{
    if (blank(personnelId)) return;
    const QVariantList region = personnelValues();
    // No value means the session reads all regions, so any person may be chosen.
    if (region.isEmpty()) return;
    const QVariant stored =
        m_a.scalar(QStringLiteral("SELECT personnel_id FROM al_users WHERE id = ?"), {userId});
    // An unchanged person is accepted even from another region, so that editing only the name of
    // such a user is not refused. Comparing as text lets a numeric 12 match a stored "12".
    if (!blank(stored) && stored.toString().trimmed() == personnelId.toString().trimmed()) return;
    if (m_a.query(QStringLiteral("SELECT 1 FROM p_master_1 WHERE f_cod = ? AND f_mna = ?"),
                  {personnelId, region.first()})
            .isEmpty())
        throw Abort(QStringLiteral("اين شخص از پرسنل منطقه شما نيست"));
}

// Expects the user row to exist already, as it reads the password back from it. It may still
// refuse, so it belongs in the same transaction as that write.
void UsersAdmin::afterUserWritten(int userId, const LetterLimits& limits) const
{
    writeLimits(userId, limits);
    const QVariant stored =
        m_a.scalar(QStringLiteral("SELECT password FROM al_users WHERE id = ?"), {userId});
    // Only a missing password is set; saving an existing user again leaves the chosen one alone.
    if (blank(stored)) m_passwords.resetToDefault(m_a, userId);
    const SessionRank rank(m_a, m_s);
    // A user who already holds a region keeps the set unchanged. Otherwise the session's region is
    // added: with session region 3, a new user 40 gets the row (40, 3).
    if (rank.administrator() ||
        !m_a.query(QStringLiteral("SELECT 1 FROM al_user_regions WHERE user_id = ?"), {userId})
             .isEmpty())
        return;
    rank.checkMayGiveRegion(m_s.RegionId);
    m_a.exec(QStringLiteral("INSERT INTO al_user_regions (user_id, region_id) VALUES (?, ?)"),
             {userId, m_s.RegionId});
}

// Takes u by value, so the trimmed texts and the new id do not reach the caller's copy; the id
// comes back as the result.
int UsersAdmin::saveUser(UserValues u, const LetterLimits& limits) const
{
    db::Tx tx(m_a);
    // Must be read before checkUser(), which fills the id; afterwards a new user would look like
    // an existing one and take the UPDATE branch.
    const bool isNew = blank(u.id);
    checkUser(u);
    const int id = u.id.toInt();
    if (isNew)
        m_a.exec(QStringLiteral("INSERT INTO al_users (id, usercode, name, personnel_id) "
                                "VALUES (?, ?, ?, ?)"),
                 {id, u.usercode, u.name, u.personnelId});
    else
        m_a.exec(QStringLiteral("UPDATE al_users SET usercode = ?, name = ?, personnel_id = ? "
                                "WHERE id = ?"),
                 {u.usercode, u.name, u.personnelId, id});
    afterUserWritten(id, limits);
    tx.commit();
    return id;
}

void UsersAdmin::deleteUser(int userId) const
{
    if (userId == m_s.UserId) throw Abort(QStringLiteral("شما امكان حذف كاربر خود را نداريد"));
    db::Tx tx(m_a);
    const QVariant code =
        m_a.scalar(QStringLiteral("SELECT usercode FROM al_users WHERE id = ?"), {userId});
    // The code is read from the table, not taken from the caller. This Abort carries no message.
    if (isAdminCode(code.toString())) throw Abort();
    checkMayChange(userId);
    // Dependent rows go before the user row, so no step leaves them pointing at a user already
    // gone.
    m_a.exec(QStringLiteral("DELETE FROM al_usersroles WHERE user_id = ?"), {userId});
    m_a.exec(QStringLiteral("DELETE FROM al_user_regions WHERE user_id = ?"), {userId});
    m_a.exec(QStringLiteral("DELETE FROM al_userrolesignreclimit WHERE user_id = ?"), {userId});
    m_a.exec(QStringLiteral("DELETE FROM al_users WHERE id = ?"), {userId});
    tx.commit();
}

QString UsersAdmin::resetPassword(int userId, const QString& usercode) const
{
    const QVariant stored =
        m_a.scalar(QStringLiteral("SELECT usercode FROM al_users WHERE id = ?"), {userId});
    // Both the caller's code and the stored one are tested, since the displayed code may have been
    // edited without being saved.
    if (isAdminCode(usercode) || isAdminCode(stored.toString()))
        throw Abort(QStringLiteral("رمز كاربر admin را نمي توان تغيير داد "));
    checkMayChange(userId);
    m_passwords.resetToDefault(m_a, userId);
    return QStringLiteral("رمز كاربر به") + u' ' + m_passwords.defaultPassword() + u' ' +
           QStringLiteral("تغيير يافت");
}

LetterLimits UsersAdmin::loadLimits(int userId) const
{
    LetterLimits l;
    const db::Rows r = m_a.query(
        QStringLiteral("SELECT * FROM al_userrolesignreclimit WHERE user_id = ?"), {userId});
    // A user without a row gets empty texts, the counterpart of writeLimits(), which keeps no row
    // for empty limits.
    if (r.isEmpty()) return l;
    l.postSql = r[0].text(QStringLiteral("postsqlstr"));
    l.postFarsi = r[0].text(QStringLiteral("postfarsistr"));
    l.orgSql = r[0].text(QStringLiteral("orgsqlstr"));
    l.orgFarsi = r[0].text(QStringLiteral("orgfarsistr"));
    l.personnelSql = r[0].text(QStringLiteral("personnelsqlstr"));
    l.personnelFarsi = r[0].text(QStringLiteral("personnelfarsistr"));
    return l;
}

void UsersAdmin::writeLimits(int userId, const LetterLimits& l) const
{
    // saveUser() gets here with its own Tx open, so db::Tx has to accept nesting. Together the
    // delete and insert replace the row, and empty limits just remove it.
    db::Tx tx(m_a);
    m_a.exec(QStringLiteral("DELETE FROM al_userrolesignreclimit WHERE user_id = ?"), {userId});
    if (!l.isEmpty())
        m_a.exec(QStringLiteral("INSERT INTO al_userrolesignreclimit (user_id, postsqlstr, "
                                "postfarsistr, orgsqlstr, orgfarsistr, personnelsqlstr, "
                                "personnelfarsistr) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                 {userId, l.postSql, l.postFarsi, l.orgSql, l.orgFarsi, l.personnelSql,
                  l.personnelFarsi});
    tx.commit();
}

void UsersAdmin::checkUserRole(UserRoleValues& r, const QVariant& currentUserId, bool isNew) const
{
    if (r.assignDate.isNull()) throw Abort(QStringLiteral("تاريخ تخصيص را مشخص نماييد"));
    if (blank(r.id))
        r.id = db::GetNextSeqId(m_a, QStringLiteral("USERSROLES"), QStringLiteral("al_usersroles"),
                                QStringLiteral("id"));
    // The selected user is only a default; a user id already in r is kept.
    if (blank(r.userId)) r.userId = currentUserId;
    if (blank(r.userId) || r.userId.toInt() == 0)
        throw Abort(QStringLiteral("يك كاربر را براي تخصيص انتخاب نماييد"));
    if (blank(r.roleId)) throw Abort(QStringLiteral("يك نقش را براي تخصيص انتخاب نماييد"));
    const SessionRank rank(m_a, m_s);
    rank.checkStillHolds(kUsersUnit);
    rank.checkMayChangeUser(r.userId);
    rank.checkMayGiveRole(r.roleId);
    // Only a new grant is tested, because an edited one, say with just a new date, would find its
    // own row and be refused.
    if (isNew && !m_a.query(QStringLiteral("SELECT id FROM al_usersroles "
                                           "WHERE user_id = ? AND role_id = ?"),
                            {r.userId, r.roleId})
                      .isEmpty())
        throw Abort(QStringLiteral("تخصيص تكراري مي باشد"));
}

db::Rows UsersAdmin::userRegions(int userId) const
{
    return m_a.query(QStringLiteral("SELECT code, name FROM b_regions WHERE code IN "
                                    "(SELECT region_id FROM al_user_regions WHERE user_id = ?) "
                                    "ORDER BY code"),
                     {userId});
}

// The values must follow the placeholders: state first if used, then the user, then the session's
// user. For user 5, session user 2 and state 3, a session that is not the administrator's binds 3,
// 5, 2 for CurrentState and 5, 2 for WithPersonnel, which ignores stateId.
db::Rows UsersAdmin::regionCandidates(int userId, int stateId, RegionCandidates which) const
{
    QString notHeld =
        QStringLiteral("code NOT IN (SELECT region_id FROM al_user_regions WHERE user_id = ?)");
    QVariantList values{userId};
    if (!m_s.IsAdmin) {
        notHeld += QStringLiteral(
            " AND code IN (SELECT region_id FROM al_user_regions WHERE user_id = ?)");
        values << m_s.UserId;
    }
    notHeld += QStringLiteral(" ORDER BY code");
    if (which == RegionCandidates::CurrentState)
        return m_a.query(
            QStringLiteral("SELECT code, name FROM b_regions WHERE state_id = ? AND ") + notHeld,
            QVariantList{stateId} + values);
    return m_a.query(QStringLiteral("SELECT code, name FROM b_regions WHERE code IN "
                                    "(SELECT f_mna FROM p_master_1 WHERE f_mna IS NOT NULL) AND ") +
                         notHeld,
                     values);
}

void UsersAdmin::addRegion(int userId, int regionCode) const
{
    if (userId == 0) return;
    const SessionRank rank(m_a, m_s);
    rank.checkStillHolds(kUsersUnit);
    rank.checkMayChangeUser(userId);
    rank.checkMayGiveRegion(regionCode);
    // Tested after the rank checks, so region 0 is dropped quietly only for a session those checks
    // let through.
    if (regionCode == 0) return;
    m_a.exec(QStringLiteral("INSERT INTO al_user_regions (user_id, region_id) VALUES (?, ?)"),
             {userId, regionCode});
}

// Needs only the right to change the user, not the right to give the region. Removing a region the
// user does not hold deletes no row.
void UsersAdmin::removeRegion(int userId, int regionCode) const
{
    if (userId == 0 || regionCode == 0) return;
    checkMayChange(userId);
    m_a.exec(QStringLiteral("DELETE FROM al_user_regions WHERE user_id = ? AND region_id = ?"),
             {userId, regionCode});
}

} // namespace shell
