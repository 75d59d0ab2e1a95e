/*
 * Checks what InboundGate lets a session copy into the database: which tables, which rows, and
 * which existing rows a copy reaches. A gate is built from a connection and a session, and most
 * tests put the same question to the administrator's gate and to that of a user of region 1302. A
 * table is judged first, by tableRefusal; a row is then judged through the column that ties it to
 * a region, either directly or by way of its unit, person or letter. Several tests change the
 * dictionary or add rows first and build the gate afterwards.
 */
#include "core/access.h"
#include "core/inbound_gate.h"
#include "core/session.h"
#include "db/connection.h"
#include "support/db_fixture.h"
#include "support/demo_session.h"

#include <gtest/gtest.h>

namespace
{

class InboundGateTest : public rztest::DemoDbTest
{
protected:
    // The demo's clerk, placed in region 1302 (no unit of every region).
    foundation::Session regionUser() const
    {
        foundation::Session s = rztest::demoSession(rztest::DemoUser::Clerk);
        // Number and text are set together, so that the session does not name two different
        // regions.
        s.RegionId = 1302;
        s.RegionIdText = QStringLiteral("1302");
        return s;
    }
    // MIN or MAX over no rows gives NULL, which toLongLong turns into 0. A region without demo
    // rows therefore shows up as id 0, not as an error.
    qint64 first(const QString& sql) { return a().scalar(sql).toLongLong(); }
};
// TEST_P bodies run only for parameters supplied by an instantiation; without one, none of the
// tests below would run.
RZ_INSTANTIATE_DB_TEST(InboundGateTest);

} // namespace

// The tables a copy may write: never the system's own, shared lists only for a session of every
// region, regional tables for both.
TEST_P(InboundGateTest, TablesACopyMayWrite)
{
    // demoSession() without an argument gives the administrator, the session of every region; the
    // first check below confirms it before the cases rely on it.
    const foundation::InboundGate admin(a(), rztest::demoSession());
    const foundation::InboundGate region(a(), regionUser());
    EXPECT_TRUE(admin.reachesEveryRegion());
    EXPECT_EQ(region.region(), 1302);

    struct Case {
        const char* table;
        bool admin, region;
    };
    // Names are matched without regard to case or surrounding spaces: " B_Orgs " is taken as
    // b_orgs, and AL_FIELDS is refused like its lower-case form. A table that does not exist, or a
    // name with more than an identifier in it, is refused for the administrator as well.
    const Case cases[] = {
        {"al_tables", false, false},
        {"AL_FIELDS", false, false},
        {"al_parameters", false, false},
        {"al_usersroles", false, false},
        {"al_rolesunits", false, false},
        {"al_users", false, false},
        {"al_user_regions", false, false},
        {"al_units", false, false},
        {"al_seqs", false, false},
        {"al_education_years", false, false},
        {"al_sections", false, false},
        {"b_statistic_types", false, false},
        {"b_regions", false, false},
        {"al_import_maps", false, false},
        {"p_rpg", false, false},
        {"g_table", false, false},
        {"rz_schema_version", false, false},
        {"no_such_table", false, false},
        {"b_orgs; drop", false, false},
        {"b_cities", true, false},
        {"al_grades", true, false},
        {"p_master_1", true, true},
        {" B_Orgs ", true, true},
        {"b_org_cities", true, true},
        {"p_master_1_mad", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        const QString table = QLatin1String(c.table);
        // tableRefusal returns the reason for a refusal, so an empty text means that the table may
        // be written.
        EXPECT_EQ(admin.tableRefusal(table).isEmpty(), c.admin)
            << admin.tableRefusal(table).toStdString();
        EXPECT_EQ(region.tableRefusal(table).isEmpty(), c.region);
    }
    // regionColumn names the column that ties a row to a region, and is empty for a table the gate
    // does not open.
    EXPECT_EQ(region.regionColumn(QStringLiteral("p_master_1")), QStringLiteral("f_mna"));
    EXPECT_TRUE(region.regionColumn(QStringLiteral("al_users")).isEmpty());
}

// The region column the gate uses is the program's own: a dictionary that lost it or names
// another column refuses the table instead of opening it to every region.
TEST_P(InboundGateTest, ADictionaryThatDisagreesRefusesTheTable)
{
    struct Case {
        const char* table;
        const char* field; // null: the field cleared
    };
    const Case cases[] = {{"p_master_1", nullptr},
                          {"p_master_1", "f_cod"},
                          {"b_orgs", ""},
                          {"b_org_cities", "id"},
                          {"p_master_1_mad", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        const QString table = QLatin1String(c.table);
        // The old value is kept because the cases run on one database and p_master_1 comes up
        // twice.
        const QVariant before = a().scalar(
            QStringLiteral("SELECT region_field FROM al_tables WHERE lower(table_name) = ?"),
            {table});
        // A null pointer becomes a null QVariant and is bound as SQL NULL, which clears the field.
        const QVariant field = c.field ? QVariant(QLatin1String(c.field)) : QVariant();
        a().exec(
            QStringLiteral("UPDATE al_tables SET region_field = ? WHERE lower(table_name) = ?"),
            {field, table});
        // The administrator is refused too: reaching every region does not make up for a
        // dictionary that disagrees.
        for (const foundation::Session& s : {rztest::demoSession(), regionUser()}) {
            // The gate is built after the UPDATE, so the result holds whether a gate reads the
            // dictionary when it is built or when it is asked.
            const foundation::InboundGate gate(a(), s);
            EXPECT_FALSE(gate.tableRefusal(table).isEmpty());
            // For p_master_1 the value 1302 is the session's own region and would be admitted with
            // an intact dictionary, so the refusal comes from the changed field alone.
            EXPECT_FALSE(gate.admitsRow(table, 1302, false, {}));
        }
        a().exec(
            QStringLiteral("UPDATE al_tables SET region_field = ? WHERE lower(table_name) = ?"),
            {before, table});
        // With the old value back the table opens again. This shows that the refusals above came
        // from the change and that the next case starts from a good dictionary.
        EXPECT_TRUE(foundation::InboundGate(a(), regionUser()).tableRefusal(table).isEmpty());
    }
}

// A row is taken only when it and the local row it replaces are of the session's regions; a
// region session never moves a row, the administrator's may.
TEST_P(InboundGateTest, RowsOfTheSessionsRegionsAreAdmitted)
{
    const qint64 unit1302 =
        first(QStringLiteral("SELECT MIN(id) FROM b_orgs WHERE region_id = 1302"));
    const qint64 unit1301 =
        first(QStringLiteral("SELECT MIN(id) FROM b_orgs WHERE region_id = 1301"));
    // Has to differ from unit1302, so the region needs at least two units. The pair serves the
    // case where a row changes its unit but stays inside the region, which is refused all the
    // same.
    const qint64 other1302 =
        first(QStringLiteral("SELECT MAX(id) FROM b_orgs WHERE region_id = 1302"));
    const qint64 person1302 =
        first(QStringLiteral("SELECT MIN(f_cod) FROM p_master_1 WHERE f_mna = 1302"));
    const qint64 person1301 =
        first(QStringLiteral("SELECT MIN(f_cod) FROM p_master_1 WHERE f_mna = 1301"));
    const QVariant none;
    // incoming is the value of the table's region column in the arriving row, and local the same
    // column of the row it would replace. local has a meaning only when localExists is true.
    struct Case {
        const char* table;
        QVariant incoming;
        bool localExists;
        QVariant local;
        bool admin, region;
    };
    // What the value stands for depends on the table: a region code for p_master_1, a unit id for
    // b_org_cities, a person's f_cod for p_master_1_mad. The text "1302" counts as the number
    // 1302. An empty value, or a unit that does not exist such as 99999999, belongs to no region
    // and is refused to the region user. The administrator is stopped only at al_usersroles, where
    // the table itself is refused.
    const Case cases[] = {
        {"p_master_1", 1302, false, none, true, true},
        {"p_master_1", QStringLiteral("1302"), true, 1302, true, true},
        {"p_master_1", 1301, false, none, true, false},
        {"p_master_1", 1302, true, 1301, true, false}, // moved into the region
        {"p_master_1", 1301, true, 1302, true, false}, // moved out of it
        {"p_master_1", none, false, none, true, false},
        {"p_master_1", 1303, false, none, true, false},
        {"b_org_cities", unit1302, false, none, true, true},
        {"b_org_cities", unit1302, true, unit1302, true, true},
        {"b_org_cities", unit1301, false, none, true, false},
        {"b_org_cities", unit1302, true, unit1301, true, false},
        {"b_org_cities", other1302, true, unit1302, true, false},
        {"b_org_cities", 99999999, false, none, true, false},
        {"p_master_1_mad", person1302, false, none, true, true},
        {"p_master_1_mad", person1301, false, none, true, false},
        {"p_master_1_mad", person1302, true, person1301, true, false},
        {"b_cities", none, false, none, true, false},
        {"al_usersroles", none, false, none, false, false},
    };
    const foundation::InboundGate admin(a(), rztest::demoSession());
    const foundation::InboundGate region(a(), regionUser());
    int i = 0;
    for (const Case& c : cases) {
        // Several cases share a table, so the index tells which one failed.
        SCOPED_TRACE(
            QStringLiteral("%1 case %2").arg(QLatin1String(c.table)).arg(i++).toStdString());
        const QString table = QLatin1String(c.table);
        EXPECT_EQ(admin.admitsRow(table, c.incoming, c.localExists, c.local), c.admin);
        EXPECT_EQ(region.admitsRow(table, c.incoming, c.localExists, c.local), c.region);
    }
}

// The rows a copy reaches: the region's alone for a region user, every row for the
// administrator.
TEST_P(InboundGateTest, RowsReachTheSessionsRegion)
{
    // Counts the rows a gate reaches by putting its condition into a plain query. The condition
    // carries placeholders, so values() has to go with it, and it may be used only when limited()
    // is true; without a limit the whole table is counted.
    const auto count = [&](const foundation::InboundGate& gate, const QString& table) {
        const foundation::RegionRows rows = gate.rows(table);
        QString sql = QStringLiteral("SELECT COUNT(*) FROM %1").arg(table);
        if (rows.limited()) sql += QStringLiteral(" WHERE ") + rows.condition();
        return a().scalar(sql, rows.values()).toLongLong();
    };
    const foundation::InboundGate admin(a(), rztest::demoSession());
    const foundation::InboundGate region(a(), regionUser());
    const QString persons = QStringLiteral("p_master_1");
    EXPECT_EQ(count(region, persons),
              first(QStringLiteral("SELECT COUNT(*) FROM p_master_1 WHERE f_mna = 1302")));
    EXPECT_EQ(count(admin, persons), first(QStringLiteral("SELECT COUNT(*) FROM p_master_1")));
    // The expected count goes through org_id to the unit's region_id, so the gate must follow the
    // same path to agree.
    EXPECT_EQ(count(region, QStringLiteral("b_org_degrees")),
              first(QStringLiteral("SELECT COUNT(*) FROM b_org_degrees d JOIN b_orgs o ON o.id "
                                   "= d.org_id WHERE o.region_id = 1302")));
    // A dictionary row naming another column does not move the wall.
    a().exec(QStringLiteral(
        "UPDATE al_tables SET region_field = NULL WHERE lower(table_name) = 'p_master_1'"));
    const foundation::InboundGate after(a(), regionUser());
    // Clearing the field makes tableRefusal close the table, but rows() is asked separately. If a
    // missing field meant no limit here, the region user would reach every person.
    EXPECT_TRUE(after.rows(persons).limited());
    EXPECT_EQ(count(after, persons),
              first(QStringLiteral("SELECT COUNT(*) FROM p_master_1 WHERE f_mna = 1302")));
}

// A row is judged by the reference the program reads its region through: a letter's line by
// its letter, statistics and need rows by their unit, an annex by the unit it is attached to,
// an event's pay items by the event's person.
TEST_P(InboundGateTest, ARowIsJudgedByItsOwner)
{
    const qint64 unit1301 =
        first(QStringLiteral("SELECT MIN(id) FROM b_orgs WHERE region_id = 1301"));
    const qint64 unit1302 =
        first(QStringLiteral("SELECT MIN(id) FROM b_orgs WHERE region_id = 1302"));
    // Makes one letter for each of the two regions, with 962000000 plus the region code as its id:
    // 1301 gives 962001301 and 1302 gives 962001302, the constants below. Changing the base means
    // changing those constants and the line ids further down.
    a().exec(QStringLiteral("INSERT INTO b_significations_head (id, personnel_id, year_id, "
                            "region_id) SELECT 962000000 + f_mna, MIN(f_cod), 6, f_mna FROM "
                            "p_master_1 WHERE f_mna IN (1301, 1302) GROUP BY f_mna"));
    const qint64 head1301 = 962001301, head1302 = 962001302;
    const foundation::InboundGate admin(a(), rztest::demoSession());
    const foundation::InboundGate region(a(), regionUser());
    struct Case {
        const char* table;
        const char* owner;
        QVariant incoming;
        bool localExists;
        QVariant local;
        bool region;
    };
    // The incoming value is an owner's id, never a region code. A line with hid 962001302 passes
    // because that letter is of region 1302. The same line is refused when the local row hangs on
    // 962001301, since the copy would take it out of another region's letter.
    const Case cases[] = {
        {"b_significations_detail", "hid", head1302, false, {}, true},
        {"b_significations_detail", "hid", head1301, false, {}, false},
        {"b_significations_detail", "hid", head1302, true, head1302, true},
        {"b_significations_detail", "hid", head1302, true, head1301, false},
        {"b_org_details", "org_id", unit1302, false, {}, true},
        {"b_org_details", "org_id", unit1301, false, {}, false},
        {"b_need", "org_id", unit1301, false, {}, false},
        {"b_need", "org_id", unit1302, true, unit1302, true},
        {"b_org_appends", "org_id", unit1301, false, {}, false},
        {"b_org_appends", "org_id", unit1302, false, {}, true},
    };
    for (const Case& c : cases) {
        const QString table = QLatin1String(c.table);
        SCOPED_TRACE(table.toStdString() + " " + c.incoming.toString().toStdString());
        // Checks that the gate really judges by the owner column; a right answer reached through
        // another column would not be enough.
        EXPECT_EQ(region.regionColumn(table), QLatin1String(c.owner));
        EXPECT_EQ(region.admitsRow(table, c.incoming, c.localExists, c.local), c.region);
        EXPECT_TRUE(admin.admitsRow(table, c.incoming, c.localExists, c.local));
    }
    // The lines of the region's letters are its rows, their own region column empty or not.
    a().exec(QStringLiteral("INSERT INTO b_significations_detail (id, hid, region_id) VALUES "
                            "(962000001, ?, NULL), (962000002, ?, 1302), (962000003, ?, NULL)"),
             {head1302, head1302, head1301});
    // Two of the three new lines hang on the letter of 1302, one with an empty region_id and one
    // with 1302, so 2 are expected. The condition is appended after AND and must therefore hold
    // together as a single term. The lower bound on id keeps lines with smaller ids out of the
    // count.
    const foundation::RegionRows lines = region.rows(QStringLiteral("b_significations_detail"));
    ASSERT_TRUE(lines.limited());
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_significations_detail WHERE id "
                                        "> 962000000 AND ") +
                             lines.condition(),
                         lines.values())
                  .toInt(),
              2);
}

// Every reference of a row is judged: its own region column, when it has one, agrees with its
// owner; one left empty does not make the row another region's.
TEST_P(InboundGateTest, EveryReferenceOfARowIsJudged)
{
    const qint64 unit1301 =
        first(QStringLiteral("SELECT MIN(id) FROM b_orgs WHERE region_id = 1301"));
    const qint64 unit1302 =
        first(QStringLiteral("SELECT MIN(id) FROM b_orgs WHERE region_id = 1302"));
    const qint64 person1301 =
        first(QStringLiteral("SELECT MIN(f_cod) FROM p_master_1 WHERE f_mna = 1301"));
    const qint64 person1302 =
        first(QStringLiteral("SELECT MIN(f_cod) FROM p_master_1 WHERE f_mna = 1302"));
    // Ids again end in the region code, so 963001301 in the cases below is the letter of 1301 and
    // 963001302 that of 1302.
    a().exec(QStringLiteral("INSERT INTO b_significations_head (id, personnel_id, year_id, "
                            "region_id) VALUES (963001301, ?, 6, 1301), (963001302, ?, 6, 1302)"),
             {person1301, person1302});
    const foundation::InboundGate region(a(), regionUser());
    const QString detail = QStringLiteral("b_significations_detail");
    // The owner comes first and the row's own region column second; the comparison is of lists, so
    // the order counts.
    EXPECT_EQ(region.referenceColumns(detail), (QStringList{"hid", "region_id"}));
    // Builds a row as column name to value. Two columns are enough for the cases here, either two
    // references or a key and its region.
    const auto row = [](const char* a, const QVariant& x, const char* b, const QVariant& y) {
        return QVariantHash{{QLatin1String(a), x}, {QLatin1String(b), y}};
    };
    const QVariant none;
    struct Case {
        const char* table;
        QVariantHash incoming;
        bool localExists;
        QVariantHash local;
        bool admitted;
    };
    // admitsValues sees the whole row where admitsRow sees one value, so a contradiction between
    // two columns can be caught. With hid 963001301 and region_id 1302 the second column fits but
    // the letter is of 1301, and the row is refused; the reverse pair is refused too. In
    // b_significations_surplus the person alone decides: region_id 1301 does no harm when the
    // person is of 1302.
    const Case cases[] = {
        // A line naming 1302 in its column but written into 1301's letter.
        {"b_significations_detail", row("hid", 963001301, "region_id", 1302), false, {}, false},
        {"b_significations_detail", row("hid", 963001302, "region_id", 1301), false, {}, false},
        {"b_significations_detail", row("hid", 963001302, "region_id", none), false, {}, true},
        // The region's own line, its column left empty as the demo leaves it.
        {"b_significations_detail", row("hid", 963001302, "region_id", 1302), true,
         row("hid", 963001302, "region_id", none), true},
        {"b_org_details", row("org_id", unit1301, "region_id", 1302), false, {}, false},
        {"b_need", row("org_id", unit1301, "region_id", 1302), false, {}, false},
        {"b_need", row("org_id", unit1302, "region_id", 1302), false, {}, true},
        // Surplus letters other regions issued for the region's staff are the region's.
        {"b_significations_surplus",
         row("personnel_id", person1302, "region_id", 1301),
         false,
         {},
         true},
        {"b_significations_surplus",
         row("personnel_id", person1301, "region_id", 1301),
         false,
         {},
         false},
        {"p_master_1", row("f_cod", 1, "f_mna", 1302), true, row("f_cod", 1, "f_mna", 1301), false},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(
            QStringLiteral("%1 case %2").arg(QLatin1String(c.table)).arg(i++).toStdString());
        EXPECT_EQ(region.admitsValues(QLatin1String(c.table), c.incoming, c.localExists, c.local),
                  c.admitted);
    }
}

// The province's teaching-fee list: a region session writes its province's rows, never another
// province's nor the shared codes, and never moves one between regions.
TEST_P(InboundGateTest, TheProvincesListIsTheRegionsProvinces)
{
    // Adds a second province with region 2101 in it, to have a region that is surely outside the
    // session's province. The state goes in before the region that refers to it.
    a().exec(QStringLiteral("INSERT INTO p_states (id, name) VALUES (2, 'x')"));
    a().exec(QStringLiteral("INSERT INTO b_regions (code, name, region_type_id, state_id) VALUES "
                            "(2101, 'x', 1, 2)"));
    const foundation::InboundGate region(a(), regionUser());
    const QString list = QStringLiteral("b_haghtad");
    // 1301 is not the session's region, but it lies in the same province, and that is the measure
    // for this table.
    EXPECT_TRUE(region.admitsRow(list, 1301, false, {}));
    EXPECT_TRUE(region.admitsRow(list, 1302, true, 1302));
    EXPECT_FALSE(region.admitsRow(list, 2101, false, {}));
    // 1000 and 0 are no region of the province; rows under such codes are shared and closed to a
    // region session.
    EXPECT_FALSE(region.admitsRow(list, 1000, false, {}));
    EXPECT_FALSE(region.admitsRow(list, 0, false, {}));
    // Both regions are of the province, so either value alone would pass. The refusal comes from
    // the change from 1302 to 1301.
    EXPECT_FALSE(region.admitsRow(list, 1301, true, 1302));
    // Of the four rows, those of 1301 and 1302 are reached, while 2101 and 1000 are not, which
    // gives the 2 expected below. That number also relies on the table holding no other rows of
    // the province.
    a().exec(QStringLiteral("INSERT INTO b_haghtad (id, region_id) VALUES (1, 1301), (2, 1302), "
                            "(3, 2101), (4, 1000)"));
    const foundation::RegionRows rows = region.rows(list);
    ASSERT_TRUE(rows.limited());
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_haghtad WHERE ") + rows.condition(),
                         rows.values())
                  .toInt(),
              2);
}

// Unit 4105 widens what reports read, and nothing else: its holder's copies and writes keep to
// his region.
TEST_P(InboundGateTest, TheReportsUnitWidensReportsOnly)
{
    // Grants unit 4105 to each role the clerk holds, so the test need not know the role ids. If
    // the unit or the roles were absent the statement would insert nothing without an error.
    a().exec(QStringLiteral("INSERT INTO al_rolesunits (role_id, unit_id, hasaccess) SELECT "
                            "ur.role_id, u.id, 1 FROM al_units u, al_usersroles ur WHERE u.code "
                            "= 4105 AND ur.user_id = ?"),
             {rztest::demo::kClerk});
    const foundation::Session s = regionUser();
    // Stops the test when the grant did not take effect; otherwise the checks for an unchanged
    // data region would pass without proving anything.
    ASSERT_TRUE(foundation::HasAccess(a(), s, foundation::AllRegionsUnit));
    EXPECT_EQ(foundation::dataRegionOf(a(), s), 1302);
    // 0 stands for every region. The same session still gets 1302 from dataRegionOf, so the two
    // functions must not be exchanged for one another.
    EXPECT_EQ(foundation::reportRegionOf(a(), s), 0);
    const foundation::InboundGate gate(a(), s);
    EXPECT_EQ(gate.region(), 1302);
    // b_cities is a shared list, open only to a session of every region. Its refusal shows that
    // the gate does not count the reports unit as such a session.
    EXPECT_FALSE(gate.tableRefusal(QStringLiteral("b_cities")).isEmpty());
    EXPECT_FALSE(gate.admitsRow(QStringLiteral("p_master_1"), 1301, false, {}));
    EXPECT_EQ(foundation::reportRegionOf(a(), regionUser()), 0);
    EXPECT_EQ(foundation::reportRegionOf(a(), rztest::demoSession()), 0);
}

TEST(ReplaceQuestion, NamesTheCountAndTheTable)
{
    // Only the count and the table's name are looked for, so the wording around them may change
    // freely.
    const QString q = foundation::replaceQuestion(QStringLiteral("پرسنل"), 242);
    EXPECT_TRUE(q.contains(QStringLiteral("242")));
    EXPECT_TRUE(q.contains(QStringLiteral("پرسنل")));
}
