/*
 * Reads and writes access elements, roles and the grants that join them. ElementTree turns a
 * system's flat rows into a parent-first walk, AccessElements checks an element before storing it,
 * and RoleGrants asks SessionRank about the session's user before it changes a role. Refusals
 * leave as exceptions ahead of the writes. Writes of several statements share one transaction
 * whose commit comes last, so an early return or a throw leaves them uncommitted.
 */
#include "shell/access_elements_logic.h"

#include "core/abort.h"
#include "core/session.h"
#include "core/text_utils.h"
#include "db/connection.h"
#include "db/id_sequences.h"
#include "db/rows.h"
#include "db/transaction.h"
#include "shell/session_rank.h"

#include <QHash>
#include <algorithm>

namespace shell
{

QString ElementNode::title() const
{
    return u'(' + QString::number(code) + u')' + name;
}

// Groups the rows by parent, then walks depth first from -1. Rows with ids 1 and 3 at the top and
// 2 and 4 under 1 are visited as 1, 2, 4, 3. A null parent counts as the root; a row whose parent
// chain does not lead to the root within this system is not visited.
void ElementTree::visitInTreeOrder(
    int systemId, const std::function<void(const ElementNode&, int parentId)>& visit) const
{
    const db::Rows r = m_a.query(QStringLiteral("SELECT id, code, name, COALESCE(parent_id, -1) AS "
                                                "parent_id FROM al_units WHERE system_id = ? "
                                                "ORDER BY id"),
                                 {systemId});
    QHash<int, QList<ElementNode>> byParent;
    for (int i = 0; i < r.size(); ++i)
        byParent[int(r[i].integer(QStringLiteral("parent_id")))].append(
            {int(r[i].integer(QStringLiteral("id"))), int(r[i].integer(QStringLiteral("code"))),
             r[i].text(QStringLiteral("name"))});
    // Stops an id from being visited twice. With -1 seeded, a row that itself has id -1 can't send
    // the walk back to the root without end.
    QSet<int> seen{-1};
    std::function<void(int)> walk = [&](int parentId) {
        for (const ElementNode& n : byParent.value(parentId)) {
            if (seen.contains(n.id)) continue;
            seen.insert(n.id);
            visit(n, parentId);
            walk(n.id);
        }
    };
    walk(-1);
}

QList<ElementNode> ElementTree::allInTreeOrder(int systemId) const
{
    QList<ElementNode> out;
    visitInTreeOrder(systemId, [&](const ElementNode& n, int) { out.append(n); });
    return out;
}

// An unknown id gives blank values with id 0, not an exception.
ElementValues AccessElements::element(int id) const
{
    ElementValues v;
    const db::Rows r = m_a.query(
        QStringLiteral("SELECT id, code, name, description FROM al_units WHERE id = ?"), {id});
    if (r.isEmpty()) return v;
    v.id = id;
    v.code = r[0].text(QStringLiteral("code"));
    v.name = r[0].text(QStringLiteral("name"));
    v.description = r[0].text(QStringLiteral("description"));
    return v;
}

// Returns the code as a number or throws Abort at the first rule broken. Text such as "12a", an
// empty code and 0 are all refused. exceptId leaves the element's own row out of the duplicate
// search, so an update may keep its code; addElement passes 0 because its row does not exist yet.
int AccessElements::checkedCode(const ElementValues& v, int exceptId) const
{
    bool ok = false;
    const int code = trimText(v.code).toInt(&ok);
    if (!ok || code == 0) throw Abort(QStringLiteral("كد عنصر را وارد نماييد"));
    if (trimText(v.name).isEmpty()) throw Abort(QStringLiteral("عنوان عنصر را وارد نماييد"));
    if (m_a.scalar(QStringLiteral("SELECT COUNT(*) FROM al_units WHERE code = ? AND id <> ?"),
                   {code, exceptId})
            .toInt() > 0)
        throw Abort(QStringLiteral("كد عنصر تكراري مي باشد"));
    return code;
}

int AccessElements::addElement(int systemId, int parentId, const ElementValues& v) const
{
    // Opened before the check, so the search for a duplicate, the new id and the insert belong to
    // one transaction.
    db::Tx tx(m_a);
    const int code = checkedCode(v, 0);
    const int id = int(db::GetNextSeqId(m_a, QStringLiteral("UNITS"), QStringLiteral("al_units"),
                                        QStringLiteral("id")));
    // The new id is stored in ost_id as well. The name is checked trimmed but stored as typed.
    m_a.exec(QStringLiteral("INSERT INTO al_units (id, code, name, description, parent_id, "
                            "system_id, ost_id) VALUES (?, ?, ?, ?, ?, ?, ?)"),
             {id, code, v.name, v.description, parentId > 0 ? parentId : -1, systemId, id});
    tx.commit();
    return id;
}

// Leaves the parent and the system as they are; an element can't be moved through here.
void AccessElements::updateElement(const ElementValues& v) const
{
    const int code = checkedCode(v, v.id);
    m_a.exec(QStringLiteral("UPDATE al_units SET code = ?, name = ?, description = ? WHERE id = ?"),
             {code, v.name, v.description, v.id});
}

AccessElements::DeleteResult AccessElements::deleteElement(int id) const
{
    db::Tx tx(m_a);
    // An element with children is kept, since deleting it would cut them off from the root and the
    // tree walk would no longer reach them.
    if (!m_a.query(QStringLiteral("SELECT id FROM al_units WHERE parent_id = ?"), {id}).isEmpty())
        return DeleteResult::HasChildren;
    m_a.exec(QStringLiteral("DELETE FROM al_rolesunits WHERE unit_id = ?"), {id});
    m_a.exec(QStringLiteral("DELETE FROM al_units WHERE id = ?"), {id});
    tx.commit();
    return DeleteResult::Deleted;
}

QString RoleGrants::systemTitle(int systemId) const
{
    return m_a.scalar(QStringLiteral("SELECT name FROM al_systems WHERE id = ?"), {systemId})
        .toString();
}

// The caller has to bind the system id to the single placeholder.
QString RoleGrants::rolesSql()
{
    return QStringLiteral("SELECT * FROM al_roles WHERE system_id = ? ORDER BY id");
}

// A row alone is no grant: saveRoleUnits also writes rows with hasaccess 0 for unticked elements,
// and those and nulls are left out here.
QSet<int> RoleGrants::grantedElements(int roleId) const
{
    const db::Rows r = m_a.query(QStringLiteral("SELECT unit_id FROM al_rolesunits "
                                                "WHERE role_id = ? AND COALESCE(hasaccess, 0) = 1"),
                                 {roleId});
    QSet<int> out;
    for (int i = 0; i < r.size(); ++i)
        out.insert(int(r[i].integer(QStringLiteral("unit_id"))));
    return out;
}

bool RoleGrants::holdsRole(int roleId) const
{
    return !m_a.query(
                   QStringLiteral("SELECT id FROM al_usersroles WHERE user_id = ? AND role_id = ?"),
                   {m_s.UserId, roleId})
                .isEmpty();
}

// The user's own roles are refused first, with their own message, before the right and the rank
// are looked at.
void RoleGrants::checkMayEdit(int roleId) const
{
    if (holdsRole(roleId))
        throw Abort(QStringLiteral("شما امكان ويرايش دسترسي نقشهاي خود را نداريد"));
    checkMayChange(roleId);
}

void RoleGrants::checkRight() const
{
    SessionRank(m_a, m_s).checkStillHolds(kRolesUnit);
}

void RoleGrants::checkMayChange(int roleId) const
{
    checkRight();
    SessionRank(m_a, m_s).checkMayChangeRole(roleId);
}

bool RoleGrants::administrator() const
{
    return m_s.IsAdmin;
}

// If the user's roles grant 1 and 2 and this role grants 2 and 5, the result is 1, 2 and 5.
// Without the role's own grants, element 5 could not stay ticked.
QSet<int> RoleGrants::tickable(int roleId) const
{
    const QList<int> own = SessionRank(m_a, m_s).ownUnits();
    QSet<int> out(own.begin(), own.end());
    out.unite(grantedElements(roleId));
    return out;
}

// All checks run before the transaction opens, so a refused save writes nothing. Just the listed
// elements are rewritten: with elements 1, 2, 3 and 2 ticked, the rows get 0, 1, 0, while grants
// of elements outside the list stay as they were.
void RoleGrants::saveRoleUnits(int roleId, const QList<int>& elements,
                               const QSet<int>& ticked) const
{
    checkMayEdit(roleId);
    // A QSet has no fixed order; sorting hands the check the same sequence for the same ticks.
    QList<int> sorted(ticked.begin(), ticked.end());
    std::sort(sorted.begin(), sorted.end());
    SessionRank(m_a, m_s).checkMayTick(roleId, sorted);
    db::Tx tx(m_a);
    for (int element : elements) {
        // Deleting first makes the insert work whether or not the pair had a row, and leaves one
        // row for it.
        m_a.exec(QStringLiteral("DELETE FROM al_rolesunits WHERE unit_id = ? AND role_id = ?"),
                 {element, roleId});
        m_a.exec(QStringLiteral("INSERT INTO al_rolesunits (role_id, unit_id, hasaccess) "
                                "VALUES (?, ?, ?)"),
                 {roleId, element, ticked.contains(element) ? 1 : 0});
    }
    tx.commit();
}

// Looks at the roles of all systems together. Codes are compared as numbers, so "9" and "10" lead
// to "11"; a code that is not a number counts as 0. With no roles the keys are 1 and "1".
QPair<int, QString> RoleGrants::nextRoleKeys() const
{
    const db::Rows r = m_a.query(QStringLiteral("SELECT id, code FROM al_roles"));
    int maxId = 0;
    int maxCode = 0;
    for (int i = 0; i < r.size(); ++i) {
        maxId = qMax(maxId, int(r[i].integer(QStringLiteral("id"))));
        maxCode = qMax(maxCode, trimText(r[i].text(QStringLiteral("code"))).toInt());
    }
    return {maxId + 1, QString::number(maxCode + 1)};
}

// Grants and user rows go before the role they refer to, so none is left pointing at a missing
// role.
void RoleGrants::deleteRole(int roleId) const
{
    checkMayChange(roleId);
    db::Tx tx(m_a);
    m_a.exec(QStringLiteral("DELETE FROM al_rolesunits WHERE role_id = ?"), {roleId});
    m_a.exec(QStringLiteral("DELETE FROM al_usersroles WHERE role_id = ?"), {roleId});
    m_a.exec(QStringLiteral("DELETE FROM al_roles WHERE id = ?"), {roleId});
    tx.commit();
}

} // namespace shell
