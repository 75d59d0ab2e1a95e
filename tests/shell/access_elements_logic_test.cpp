/*
 * Exercises the editing of access elements and their granting to roles. AccessElements keeps the
 * elements as a tree in al_units, and RoleGrants records in al_rolesunits which of them a role may
 * use, refusing changes to roles held by the session's own user. SetUp replaces the demo's tree
 * with three elements, top with its child in system 1 and other in system 2, and adds role 2.
 * Refusals are compared as texts through refusal(), which gives "<accepted>" when the action went
 * through.
 */
#include "core/abort.h"
#include "core/session.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "db/rows.h"
#include "refusal.h"
#include "shell/access_elements_logic.h"
#include "support/db_fixture.h"

using namespace rztest;
using shell::AccessElements;
using shell::ElementValues;
using shell::RoleGrants;

class AccessElementsTest : public DemoDbTest
{
protected:
    void SetUp() override
    {
        DemoDbTest::SetUp();
        // A skip in the base SetUp returns from that function alone, so this one has to stop by
        // itself before it touches the database.
        if (IsSkipped()) return;
        // The element tree of these tests alone, without the demo's action units.
        a().exec(QStringLiteral("DELETE FROM al_rolesunits"));
        // Comes after al_rolesunits, whose rows refer to elements by a foreign key.
        a().exec(QStringLiteral("DELETE FROM al_units"));
        // The demo may already hold system 1, and that row is then kept as it is.
        a().exec(QStringLiteral("INSERT INTO al_systems (id, name) VALUES (1, 'system one') ON "
                                "CONFLICT (id) DO NOTHING"));
        a().exec(QStringLiteral(
            "INSERT INTO al_roles (id, code, name, system_id) VALUES (2, '2', 'r2', 1)"));
        // Parent -1 puts an element directly under the root, and id 0 in the values marks a new
        // one. The id returned is kept, as the next call needs it for the parent.
        top = elements().addElement(1, -1, {0, QStringLiteral("10"), QStringLiteral("top"), {}});
        child =
            elements().addElement(1, top, {0, QStringLiteral("11"), QStringLiteral("child"), {}});
        // An element of another system, used to show that codes are unique across systems and that
        // saving one system's tree leaves the other's grants alone.
        other =
            elements().addElement(2, -1, {0, QStringLiteral("20"), QStringLiteral("other"), {}});
    }
    AccessElements elements() { return AccessElements(a()); }
    int count(const QString& sql, const QVariantList& p = {}) { return a().scalar(sql, p).toInt(); }
    int top = 0, child = 0, other = 0;
    // The administrator's window, opened as karbar1 (id 3), who holds role 1.
    foundation::Session session = [] {
        foundation::Session s;
        s.UserId = 3;
        s.IsAdmin = true;
        return s;
    }();
};
RZ_INSTANTIATE_DB_TEST(AccessElementsTest);

TEST_P(AccessElementsTest, ElementChecksInOrder)
{
    // id -1 stands for top, whose real id is known only at run time; 0 asks for a new element.
    struct Case {
        int id;
        const char* code;
        const char* name;
        const char* message;
    };
    const Case cases[] = {
        {0, "0", "x", "كد عنصر را وارد نماييد"},
        {0, "1x", "x", "كد عنصر را وارد نماييد"},
        {0, "12", " ", "عنوان عنصر را وارد نماييد"},
        {0, "20", "x", "كد عنصر تكراري مي باشد"}, // another system's code counts too
        {-1, "11", "x", "كد عنصر تكراري مي باشد"},
        {-1, "10", "renamed", "<accepted>"}, // its own code does not count
    };
    for (const Case& c : cases) {
        ElementValues v{
            c.id < 0 ? top : 0, QString::fromUtf8(c.code), QString::fromUtf8(c.name), {}};
        EXPECT_EQ(refusal([&] {
                      if (v.id)
                          elements().updateElement(v);
                      else
                          elements().addElement(1, top, v);
                  }),
                  QString::fromUtf8(c.message))
            << c.code;
    }
    // The accepted rename must have been stored, with the code unchanged.
    EXPECT_EQ(elements().element(top).name, QStringLiteral("renamed"));
    EXPECT_EQ(elements().element(top).code, QStringLiteral("10"));
}

TEST_P(AccessElementsTest, TreeOfOneSystemWithTopElementsUnderTheRoot)
{
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT parent_id FROM al_units WHERE id = ?"), {top}).toInt(),
        -1);
    // For a top element ost_id is its own id.
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT ost_id FROM al_units WHERE id = ?"), {top}).toInt(),
              top);
    // Two nodes and not three, as other belongs to system 2. A parent comes before its child, and
    // the title is the code in brackets followed by the name.
    const auto nodes = shell::ElementTree(a()).allInTreeOrder(1);
    ASSERT_EQ(nodes.size(), 2);
    EXPECT_EQ(nodes[0].id, top);
    EXPECT_EQ(nodes[1].title(), QStringLiteral("(11)child"));
}

TEST_P(AccessElementsTest, DeleteKeepsParentsAndDropsGrants)
{
    RoleGrants grants(a(), session);
    // The second list gives the elements shown and the third the ticked ones. Both elements get a
    // row, top's without access, so the counts below can tell whose rows a delete removes.
    grants.saveRoleUnits(2, {top, child}, {child});
    EXPECT_EQ(elements().deleteElement(top), AccessElements::DeleteResult::HasChildren);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM al_units WHERE id = ?"), {top}), 1);
    EXPECT_EQ(elements().deleteElement(child), AccessElements::DeleteResult::Deleted);
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM al_rolesunits WHERE unit_id = ?"), {child}), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM al_rolesunits WHERE unit_id = ?"), {top}),
              1);
}

TEST_P(AccessElementsTest, RoleSaveWritesExactlyTheTickedElementsOfItsSystem)
{
    // The grant on other is written directly and is not in the tree saved below, so it must
    // survive. The first save gives child access and top a row with hasaccess 0. The second swaps
    // them, and the total stays at three because rows are replaced and not added.
    RoleGrants grants(a(), session);
    a().exec(
        QStringLiteral("INSERT INTO al_rolesunits (role_id, unit_id, hasaccess) VALUES (2, ?, 1)"),
        {other});
    const QList<int> tree = {top, child};
    grants.saveRoleUnits(2, tree, {child});
    EXPECT_EQ(grants.grantedElements(2), (QSet<int>{child, other}));
    EXPECT_EQ(count(QStringLiteral(
                  "SELECT COUNT(*) FROM al_rolesunits WHERE role_id = 2 AND hasaccess = 0")),
              1);
    grants.saveRoleUnits(2, tree, {top});
    EXPECT_EQ(grants.grantedElements(2), (QSet<int>{top, other}));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM al_rolesunits WHERE role_id = 2")), 3);
}

TEST_P(AccessElementsTest, ARoleSaveThatFailsHalfWayWritesNothing)
{
    RoleGrants grants(a(), session);
    grants.saveRoleUnits(2, {top, child}, {top});
    // An element id that is no element breaks the foreign key on the second row.
    EXPECT_THROW(grants.saveRoleUnits(2, {child, 999999}, {child, 999999}), db::DbError);
    // The failed save began with child, a valid element, so finding just top shows that this first
    // row was undone too and the earlier grants came back.
    EXPECT_EQ(grants.grantedElements(2), QSet<int>{top});
}

TEST_P(AccessElementsTest, OwnRolesCannotBeEdited)
{
    // The session is an administrator's, which does not lift the rule.
    RoleGrants grants(a(), session); // karbar1 holds role 1
    EXPECT_EQ(refusal([&] { grants.saveRoleUnits(1, {top}, {top}); }),
              QStringLiteral("شما امكان ويرايش دسترسي نقشهاي خود را نداريد"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM al_rolesunits WHERE role_id = 1")), 0);
    // The same save for role 2, which the user does not hold, goes through, so the refusal came
    // from the role and not from the element.
    EXPECT_EQ(refusal([&] { grants.saveRoleUnits(2, {top}, {top}); }),
              QStringLiteral("<accepted>"));
}

TEST_P(AccessElementsTest, NewRoleKeysAndRoleDelete)
{
    RoleGrants grants(a(), session);
    // The pair is the id and the code as text, both one past role 2, the highest after SetUp.
    const auto keys = grants.nextRoleKeys();
    EXPECT_EQ(keys.first, 3);
    EXPECT_EQ(keys.second, QStringLiteral("3"));
    grants.saveRoleUnits(2, {top}, {top});
    // The role is given to the session's user after the save, since saving a role the user holds
    // is refused. Deleting it must clear both its grants and its users.
    a().exec(QStringLiteral("INSERT INTO al_usersroles (id, user_id, role_id) VALUES (901, 3, 2)"));
    grants.deleteRole(2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM al_rolesunits WHERE role_id = 2")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM al_usersroles WHERE role_id = 2")), 0);
}
