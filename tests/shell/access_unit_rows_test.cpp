#include "core/access.h"
#include "core/session.h"
#include "server/schema/access_unit_rows.h"
#include "server/schema/schema.h"
#include "shell/access_elements_logic.h"
#include "shell/main_commands.h"
#include "support/db_fixture.h"
#include "support/demo_session.h"

#include <QSet>

using namespace rztest;

namespace
{

class AccessUnitRowsTest : public DemoDbTest
{
protected:
    // Codes of the units in the program's tree of the roles editor.
    QSet<int> codesInTree()
    {
        QSet<int> codes;
        for (const shell::ElementNode& n : shell::ElementTree(a()).allInTreeOrder(1))
            codes << n.code;
        return codes;
    }
};
RZ_INSTANTIATE_DB_TEST(AccessUnitRowsTest);

// Every unit the program tests, the commands' and their forms' own, stands in the tree the
// roles editor shows, so that a role can be given it.
TEST_P(AccessUnitRowsTest, EveryUnitTheProgramTestsIsInTheRolesEditorsTree)
{
    QSet<int> tested;
    for (const shell::CommandDef& c : shell::mainCommands()) {
        if (c.secured && c.tag > 0) tested << c.tag;
        if (c.unit != shell::NoUnit && c.unit > 0) tested << c.unit;
    }
    // the forms' own units: letter form, templates, letter rules, statistical forms, import
    // and export layouts, and the data rights of the signers' grid
    tested += QSet<int>{117, 118, 119, 37,  148, 120, 121, 122, 111, 112,
                        113, 142, 143, 144, 127, 128, 129, 130, 131, 132};
    for (const foundation::UnitRegistration& u : foundation::dataRightUnits(36))
        tested << u.code;
    const QSet<int> tree = codesInTree();
    for (int code : tested)
        EXPECT_TRUE(tree.contains(code)) << code;
    for (int code : server::programAccessUnitCodes())
        EXPECT_TRUE(tested.contains(code)) << code << " is kept but never tested";
}

// A database whose office gave the id of a program unit to an element of its own: the upgrade
// gives the unit a free id, leaves the office's element as it was, and a role can grant it.
TEST_P(AccessUnitRowsTest, AUnitWhoseIdIsTakenGetsAFreeOne)
{
    a().exec(QStringLiteral("DELETE FROM al_units WHERE code IN (536, 636)"));
    a().exec(QStringLiteral("INSERT INTO al_units (id, code, name, parent_id, system_id) "
                            "VALUES (536, 9536, 'عنصر اداره', -1, 1)"));
    // a unit a form registered for itself, outside the tree
    a().exec(QStringLiteral("UPDATE al_units SET system_id = 4, parent_id = 36 WHERE code = 736"));
    a().exec(QStringLiteral("DELETE FROM rz_schema_version WHERE version >= 362"));
    server::ensureSchema(a());

    const db::Rows office =
        a().query(QStringLiteral("SELECT code, name FROM al_units WHERE id = 536"));
    ASSERT_EQ(office.size(), 1);
    EXPECT_EQ(office[0][QStringLiteral("code")].toInt(), 9536);
    EXPECT_EQ(office[0][QStringLiteral("name")].toString(), QStringLiteral("عنصر اداره"));
    const QSet<int> tree = codesInTree();
    const int parent =
        a().scalar(QStringLiteral("SELECT id FROM al_units WHERE code = 36")).toInt();
    for (int code : {536, 636, 736}) {
        SCOPED_TRACE(code);
        const db::Rows r = a().query(
            QStringLiteral("SELECT id, parent_id, system_id FROM al_units WHERE code = ?"), {code});
        ASSERT_EQ(r.size(), 1);
        EXPECT_EQ(r[0][QStringLiteral("parent_id")].toInt(), parent);
        EXPECT_EQ(r[0][QStringLiteral("system_id")].toInt(), 1);
        EXPECT_TRUE(tree.contains(code));
    }
    EXPECT_NE(a().scalar(QStringLiteral("SELECT id FROM al_units WHERE code = 536")).toInt(), 536);

    // a role given the moved unit grants it through the real access check
    const int unit = a().scalar(QStringLiteral("SELECT id FROM al_units WHERE code = 536")).toInt();
    const QVariant role =
        a().scalar(QStringLiteral("SELECT MIN(role_id) FROM al_usersroles WHERE user_id = 3"));
    ASSERT_FALSE(role.isNull());
    foundation::Session s;
    s.UserId = rztest::demo::kClerk;
    EXPECT_FALSE(foundation::HasAccess(a(), s, 536));
    a().exec(
        QStringLiteral("INSERT INTO al_rolesunits (role_id, unit_id, hasaccess) VALUES (?, ?, 1)"),
        {role, unit});
    EXPECT_TRUE(foundation::HasAccess(a(), s, 536));
    EXPECT_FALSE(foundation::HasAccess(a(), s, 9536));
}

} // namespace
