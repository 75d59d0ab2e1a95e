/*
 * Checks which units a session may use and how units are registered in the database. Before each
 * database test the fixture writes a small set of units, users, roles and grants, chosen so that
 * each rule has a row that would show its breach. sessionOf builds the matching sessions, and the
 * tests compare HasAccess and registerUnit with the results expected from those rows. The last
 * test needs no database and covers the command line check.
 */
#include "core/access.h"
#include "core/session.h"
#include "support/db_fixture.h"

using namespace rztest;

namespace
{

enum Who { Admin, Maintenance, User, UserWithoutRoles };

// Ids 10 and 11 are the users that SetUp inserts, the first with roles 1 and 2 and the second with
// none. The admin and maintenance sessions get id 1, to which SetUp gives no role, so what they
// are granted comes from the session and not from these grants.
foundation::Session sessionOf(Who who)
{
    foundation::Session s;
    s.IsAdmin = who == Admin;
    s.MasterLogin = who == Maintenance;
    s.UserId = who == User ? 10 : who == UserWithoutRoles ? 11 : 1;
    s.UserCode = who == Admin ? QStringLiteral("ADMIN") : QStringLiteral("u");
    return s;
}

} // namespace

class AccessTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // A skip or fatal failure in the base SetUp only leaves that function, so it has to be
        // tested here before the connection is used.
        if (IsSkipped() || HasFatalFailure()) return;
        // Unit ids differ from their codes: grants refer to ids, components carry codes.
        for (int code : {50, 51, 52, 53, 54})
            a().exec(QStringLiteral("INSERT INTO al_units (id, code, name, parent_id, system_id) "
                                    "VALUES (?, ?, 'u', -1, 1)"),
                     {code * 10, code});
        a().exec(QStringLiteral("INSERT INTO al_users (id, usercode) VALUES (10, 'u10')"));
        a().exec(QStringLiteral("INSERT INTO al_users (id, usercode) VALUES (11, 'u11')"));
        a().exec(QStringLiteral("INSERT INTO al_roles (id, name) VALUES (1, 'r1')"));
        a().exec(QStringLiteral("INSERT INTO al_roles (id, name) VALUES (2, 'r2')"));
        a().exec(QStringLiteral("INSERT INTO al_roles (id, name) VALUES (3, 'r3')"));
        a().exec(
            QStringLiteral("INSERT INTO al_usersroles (id, user_id, role_id) VALUES (1, 10, 1)"));
        a().exec(
            QStringLiteral("INSERT INTO al_usersroles (id, user_id, role_id) VALUES (2, 10, 2)"));
        // Role 3 grants everything but belongs to nobody.
        const QString grant = QStringLiteral(
            "INSERT INTO al_rolesunits (role_id, unit_id, hasaccess) VALUES (?, ?, ?)");
        // User 10 holds roles 1 and 2. Unit 510 is refused by role 1 and granted by role 2, 520 is
        // only refused, and 530 has a null grant. Unit 540 is granted by role 3 alone, so it would
        // pass for user 10 only if the query forgot to look at the user's own roles.
        a().exec(grant, {1, 500, 1});
        a().exec(grant, {1, 510, 0});
        a().exec(grant, {2, 510, 1});
        a().exec(grant, {2, 520, 0});
        a().exec(grant, {1, 530, QVariant()});
        for (int id : {500, 510, 520, 530, 540})
            a().exec(grant, {3, id, 1});
    }
};
RZ_INSTANTIATE_DB_TEST(AccessTest);

TEST_P(AccessTest, Matrix)
{
    struct Case {
        Who who;
        int code;
        bool granted;
    };
    // Code 0 is open to all four kinds of session and -100 to the admin alone. Code 999 is not
    // among the units of SetUp: the admin and maintenance sessions pass, the plain user does not.
    // Code 500 is the id of the unit with code 50, which role 1 grants, so a lookup by id would
    // show up as a wrong grant.
    const Case cases[] = {
        {Admin, -100, true},
        {Admin, 0, true},
        {Admin, 999, true},
        {Admin, 52, true},
        {Maintenance, -100, false},
        {Maintenance, 0, true},
        {Maintenance, 999, true},
        {Maintenance, 52, true},
        {User, -100, false},
        {User, 0, true},
        {User, 999, false},
        {User, 50, true},
        {User, 51, true}, // refused by one role, granted by the other
        {User, 52, false},
        {User, 53, false},  // a null grant refuses
        {User, 54, false},  // registered, never granted to the user's roles
        {User, 500, false}, // an id is not a code
        {UserWithoutRoles, 50, false},
        {UserWithoutRoles, 0, true},
    };
    for (const Case& c : cases) {
        const foundation::Session s = sessionOf(c.who);
        // The streamed text names the failing row, as all rows share this one line.
        EXPECT_EQ(foundation::HasAccess(a(), s, s.UserId, c.code), c.granted)
            << "who " << c.who << " code " << c.code;
    }
}

// One session object serves all three calls while the grants change beneath it, so a result
// remembered from an earlier call would fail. Code 52 is unit 520: role 2 first refuses it, then
// grants it, and once the user loses role 2 the remaining role 1 has no row for it.
TEST_P(AccessTest, EveryTestAsksTheDatabaseAgain)
{
    const foundation::Session s = sessionOf(User);
    EXPECT_FALSE(foundation::HasAccess(a(), s, 52));
    a().exec(QStringLiteral(
        "UPDATE al_rolesunits SET hasaccess = 1 WHERE role_id = 2 AND unit_id = 520"));
    EXPECT_TRUE(foundation::HasAccess(a(), s, 52));
    a().exec(QStringLiteral("DELETE FROM al_usersroles WHERE role_id = 2"));
    EXPECT_FALSE(foundation::HasAccess(a(), s, 52));
}

TEST_P(AccessTest, RegistrationWritesOnceWithTheFormAsParent)
{
    // The first pass must write each unit and return true; the second finds the codes present and
    // must return false.
    for (const foundation::UnitRegistration& u : foundation::dataRightUnits(60))
        EXPECT_TRUE(foundation::registerUnit(a(), u));
    for (const foundation::UnitRegistration& u : foundation::dataRightUnits(60))
        EXPECT_FALSE(foundation::registerUnit(a(), u)) << "second run writes nothing";
    const db::Rows rows = a().query(
        QStringLiteral("SELECT id, code, name, description, parent_id, system_id FROM al_units "
                       "WHERE parent_id = 60 ORDER BY id"));
    ASSERT_EQ(rows.size(), 3);
    const QStringList names = {QStringLiteral("افزودن"), QStringLiteral("ويرايش"),
                               QStringLiteral("حذف")};
    for (int i = 0; i < 3; ++i) {
        // For form 60 the ids are 560, 660 and 760, and each code equals its id. The order by id
        // in the query is what lets the names be compared by position.
        EXPECT_EQ(rows[i].integer(QStringLiteral("id")), 560 + 100 * i);
        EXPECT_EQ(rows[i].integer(QStringLiteral("code")), 560 + 100 * i);
        EXPECT_EQ(rows[i].text(QStringLiteral("name")), names[i]);
        EXPECT_EQ(rows[i].text(QStringLiteral("description")), names[i]);
        EXPECT_EQ(rows[i].integer(QStringLiteral("system_id")), 4);
    }
    // A code that another element already carries is not given a second row.
    EXPECT_FALSE(foundation::registerUnit(a(), {7, 50, QStringLiteral("x")}));
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM al_units WHERE code = 50")).toInt(),
              1);
    // A name with a quote is a value like any other.
    EXPECT_TRUE(foundation::registerUnit(a(), {7, 77, QStringLiteral("it's")}));
    // The row is found by id 77 although 77 was given as the code: registration uses the code as
    // the id too, unlike the rows of SetUp.
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT name FROM al_units WHERE id = 77")).toString(),
              QStringLiteral("it's"));
}

// The word counts only directly after the program name and in this exact case. Further arguments
// do no harm, and a list holding just the program name gives false.
TEST(Access, InsertDbIsTheExactFirstArgument)
{
    EXPECT_TRUE(foundation::isInsertDbRun({QStringLiteral("prog"), QStringLiteral("InsertDB")}));
    EXPECT_TRUE(foundation::isInsertDbRun(
        {QStringLiteral("prog"), QStringLiteral("InsertDB"), QStringLiteral("x")}));
    EXPECT_FALSE(foundation::isInsertDbRun({QStringLiteral("prog"), QStringLiteral("insertdb")}));
    EXPECT_FALSE(foundation::isInsertDbRun(
        {QStringLiteral("prog"), QStringLiteral("x"), QStringLiteral("InsertDB")}));
    EXPECT_FALSE(foundation::isInsertDbRun({QStringLiteral("prog")}));
}
