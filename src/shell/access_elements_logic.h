#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>
#include <functional>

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

// One access element as the trees show it: "(" code ")" name, carrying the id.
struct ElementNode {
    int id = 0;
    int code = 0;
    QString name;
    QString title() const;
};

struct ElementValues {
    int id = 0;
    QString code;
    QString name;
    QString description;
};

// Reads the element tree of a system; the root carries -1.
class ElementTree
{
public:
    explicit ElementTree(db::Connection& a) : m_a(a) {}
    // Visits every element under the root of a system, parents before their children and
    // brothers in id order, with the id of its parent; the system is read in one query.
    void visitInTreeOrder(int systemId,
                          const std::function<void(const ElementNode&, int parentId)>& visit) const;
    QList<ElementNode> allInTreeOrder(int systemId) const;

private:
    db::Connection& m_a;
};

// Checks and writes of the access elements editor; refusals throw Abort with the message.
class AccessElements
{
public:
    explicit AccessElements(db::Connection& a) : m_a(a) {}
    db::Connection& connection() const { return m_a; }

    ElementValues element(int id) const;
    // Checks in order: code, title, code unique over all systems. Returns the new id; a
    // parent id of 0 or below makes a top element (-1).
    int addElement(int systemId, int parentId, const ElementValues& v) const;
    void updateElement(const ElementValues& v) const;
    enum class DeleteResult { Deleted, HasChildren };
    // Removes the element with every role grant of it, in one transaction.
    DeleteResult deleteElement(int id) const;

private:
    int checkedCode(const ElementValues& v, int exceptId) const;
    db::Connection& m_a;
};

// The roles editor: a role's granted elements and their save. Anyone but the administrator
// changes only roles whose holders are all users of his regions, and grants no element his own
// roles do not grant (shell/session_rank.h).
class RoleGrants
{
public:
    // The access unit of the roles window, checked again at each write.
    static constexpr int kRolesUnit = 13;

    RoleGrants(db::Connection& a, const foundation::Session& s) : m_a(a), m_s(s) {}
    db::Connection& connection() const { return m_a; }

    QString systemTitle(int systemId) const;
    static QString rolesSql();
    QSet<int> grantedElements(int roleId) const;
    bool holdsRole(int roleId) const;
    // Refuses a role the session's user holds, or one he may not change.
    void checkMayEdit(int roleId) const;
    // Refuses any write once the session's user has lost the roles unit (asked anew each time).
    void checkRight() const;
    // Refuses a rename or delete of a role the session may not change: one held by a user he may
    // not change (of another region or none, with units beyond his, the administrator or the
    // manager), and anything after checkRight.
    void checkMayChange(int roleId) const;
    bool administrator() const;
    // The elements anyone but the administrator may tick on the role: those his own roles
    // grant and those the role grants already.
    QSet<int> tickable(int roleId) const;
    // One row per element of the tree (hasAccess 1 when ticked, else 0), in one transaction,
    // after the checks of checkMayEdit and of the elements ticked.
    void saveRoleUnits(int roleId, const QList<int>& elements, const QSet<int>& ticked) const;
    // Keys of a new role: the largest id and numeric code plus one.
    QPair<int, QString> nextRoleKeys() const;
    // Removes the role with its grants and its users' rows, in one transaction.
    void deleteRole(int roleId) const;

private:
    db::Connection& m_a;
    const foundation::Session& m_s;
};

} // namespace shell
