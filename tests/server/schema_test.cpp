/*
 * Checks that the schema upgrades bring an empty or old database to the program's version, refuse
 * a newer one and leave nothing behind on failure, then checks the demo data built on that schema.
 * The applied version is read from rz_schema_version, which ensureSchema extends as upgrades
 * succeed. Tests that need a damaged or bare database use a separate SQLite file, or empty the
 * schema on PostgreSQL.
 */
#include "db/connection.h"
#include "db/db_error.h"
#include "server/demo/demo_data.h"
#include "server/schema/schema.h"
#include "support/db_fixture.h"

using namespace rztest;

namespace server
{
// Declared by hand so that this single upgrade can be called directly; the signature has to match
// the definition, or linking fails.
void upgrade374CapacityRegions(db::Connection& a); // upgrade_374_capacity_regions.cpp
}

class SchemaTest : public DbTest
{
};
RZ_INSTANTIATE_DB_TEST(SchemaTest);

TEST_P(SchemaTest, FreshDatabaseIsAtProgramVersionAndReopensCleanly)
{
    EXPECT_EQ(server::schemaVersion(a()), server::programSchemaVersion());
    server::ensureSchema(a()); // a second run changes nothing
    // There is one version row for each upgrade, so an upgrade applied twice would show as a
    // surplus row.
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM rz_schema_version")).toInt(),
              int(server::upgrades().size()));
}

TEST_P(SchemaTest, NewerDatabaseIsRefused)
{
    // One version above the program's own is the smallest step that must be refused.
    a().exec(QStringLiteral("INSERT INTO rz_schema_version (version) VALUES (?)"),
             {server::programSchemaVersion() + 1});
    try {
        server::ensureSchema(a());
        FAIL() << "newer schema accepted";
    } catch (const db::DbError& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("جديدتر"))) << e.text().toStdString();
    }
}

TEST_P(SchemaTest, OlderDatabaseIsUpgraded)
{
    // Pretend only the version table exists: every upgrade must run again on an empty db.
    if (backend() == Backend::SQLite) {
        const QString path = testTempDir() + QStringLiteral("/older.sqlite");
        // A file left by an earlier run would already hold the tables, and the upgrades would not
        // start from an empty database.
        QFile::remove(path);
        db::Connection c;
        c.open(db::ConnectionSettings::sqlite(path));
        c.exec(QStringLiteral(
            "CREATE TABLE rz_schema_version (version INTEGER NOT NULL, applied TIMESTAMP)"));
        // An empty version table counts as version 0, so the first upgrade is the starting point.
        EXPECT_EQ(server::schemaVersion(c), 0);
        server::ensureSchema(c);
        EXPECT_EQ(server::schemaVersion(c), server::programSchemaVersion());
        EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM al_seqs")).toInt(), 0);
    } else {
        // CASCADE removes every table along with the schema, so the schema must be created again
        // before the version table can be.
        a().exec(QStringLiteral("DROP SCHEMA public CASCADE"));
        a().exec(QStringLiteral("CREATE SCHEMA public"));
        a().exec(QStringLiteral(
            "CREATE TABLE rz_schema_version (version INTEGER NOT NULL, applied TIMESTAMP)"));
        server::ensureSchema(a());
        EXPECT_EQ(server::schemaVersion(a()), server::programSchemaVersion());
    }
}

TEST_P(SchemaTest, FailedUpgradeLeavesNothingHalfWritten)
{
    const QString path = testTempDir() + QStringLiteral("/half.sqlite");
    if (backend() != Backend::SQLite)
        GTEST_SKIP() << "covered on SQLite; PostgreSQL DDL is transactional alike";
    QFile::remove(path);
    db::Connection c;
    c.open(db::ConnectionSettings::sqlite(path));
    // A table the first upgrade creates already exists: the upgrade fails and rolls back.
    c.exec(QStringLiteral("CREATE TABLE al_logs (x INTEGER)"));
    // The failure must be reported as a DbError, and afterwards neither a version row nor
    // al_parameters may remain; otherwise the next start would find a partly built schema.
    EXPECT_THROW(server::ensureSchema(c), db::DbError);
    EXPECT_EQ(server::schemaVersion(c), 0);
    EXPECT_TRUE(
        c.query(QStringLiteral("SELECT name FROM sqlite_master WHERE name = 'al_parameters'"))
            .isEmpty());
}

class DemoDataTest : public DemoDbTest
{
};
RZ_INSTANTIATE_DB_TEST(DemoDataTest);

TEST_P(DemoDataTest, DemoInstallationIsComplete)
{
    // The parameter holds the id of the school year, not its name; the check below ties id 6 to
    // 1405-1406.
    EXPECT_EQ(a().scalar(QStringLiteral(
                             "SELECT paramvalue FROM al_parameters WHERE paramname = 'THISYEAR'"))
                  .toString(),
              QStringLiteral("6"));
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_regions")).toInt(), 2);
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT name FROM al_education_years WHERE id = 6")).toString(),
        QStringLiteral("1405-1406"));
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT COUNT(*) FROM al_users WHERE lower(usercode) = 'admin'"))
            .toInt(),
        1);
    EXPECT_GE(a().scalar(QStringLiteral("SELECT COUNT(*) FROM al_usersroles")).toInt(), 1);
}

// A database just filled plans on counts of its own: every table of the schema was analysed.
TEST_P(DemoDataTest, FilledTablesAreAnalysed)
{
    // PostgreSQL keeps -1 in reltuples until a table is first vacuumed or analysed, so a negative
    // value marks one that was missed. SQLite writes sqlite_stat1 only on ANALYZE, so there one
    // filled table is looked up.
    if (a().dialect().isPostgres()) {
        EXPECT_EQ(
            a().scalar(QStringLiteral("SELECT COUNT(*) FROM pg_class c JOIN pg_namespace n ON "
                                      "n.oid = c.relnamespace WHERE c.relkind = 'r' AND "
                                      "n.nspname = current_schema() AND c.reltuples < 0"))
                .toInt(),
            0);
        EXPECT_GE(a().scalar(QStringLiteral("SELECT reltuples FROM pg_class WHERE relname = "
                                            "'b_significations_detail'"))
                      .toDouble(),
                  1);
    } else {
        EXPECT_GE(a().scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_stat1 WHERE tbl = "
                                            "'b_significations_detail'"))
                      .toInt(),
                  1);
    }
}

// Class capacity rows saved without a region take their unit's; a row with its region keeps it.
TEST_P(DemoDataTest, CapacityRowsOfNoRegionTakeTheirUnitsRegion)
{
    const QVariant unit =
        a().scalar(QStringLiteral("SELECT MIN(id) FROM b_orgs WHERE region_id = 1302 AND id > 0"));
    // MIN over no rows gives null, so this stops the test when the demo data has no unit in that
    // region.
    ASSERT_TRUE(unit.isValid() && !unit.isNull());
    // Both rows belong to a unit of region 1302. The second is given 1301 on purpose: if the
    // upgrade overwrote filled regions too, it would change to 1302.
    a().exec(QStringLiteral("INSERT INTO b_orgsclasscapacity (id, org_id, year_id, region_id) "
                            "VALUES (9001, ?, 6, NULL), (9002, ?, 6, 1301)"),
             {unit, unit});
    // Called directly, because ensureSchema runs no upgrade on a database that is already at the
    // program's version.
    server::upgrade374CapacityRegions(a());
    // A region that is still null reads as 0 here, so a row the upgrade missed fails the
    // comparison.
    const auto regionOf = [&](int id) {
        return a()
            .scalar(QStringLiteral("SELECT region_id FROM b_orgsclasscapacity WHERE id = ?"), {id})
            .toInt();
    };
    EXPECT_EQ(regionOf(9001), 1302);
    EXPECT_EQ(regionOf(9002), 1301);
}
