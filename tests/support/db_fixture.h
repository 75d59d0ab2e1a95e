#pragma once

#include "db/connection.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace rztest
{

enum class Backend { SQLite, PostgreSQL };
std::string backendName(Backend backend);

// True when a PostgreSQL server for tests is configured (REZ_PG_HOST); with REZ_PG_REQUIRED
// set, a test on PostgreSQL fails instead of being skipped when none is.
bool postgresConfigured();
bool postgresRequired();

// PostgreSQL logins on the test server (REZ_PG_HOST, REZ_PG_PORT): the server's administrator
// (REZ_PG_USER, REZ_PG_PASSWORD), who makes and drops databases and roles, and the program's own
// login (no superuser; owner of every database the fixture makes), which the tests' code uses.
db::ConnectionSettings postgresAdminSettings(const QString& database);
db::ConnectionSettings postgresAppSettings(const QString& database);

// A fresh database with the schema (and the demo data when asked), copied from a template
// built once per test binary; removed again when the object dies.
class TestDatabase
{
public:
    TestDatabase(Backend backend, bool demo);
    ~TestDatabase();
    const db::ConnectionSettings& settings() const { return m_settings; }
    // A new connection to this database.
    std::unique_ptr<db::Connection> connect() const;

private:
    Backend m_backend;
    db::ConnectionSettings m_settings;
};

// Base of every database test: runs once per backend (see RZ_INSTANTIATE_DB_TEST).
class DbTest : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override;
    void TearDown() override;
    virtual bool withDemoData() const { return false; }

    db::Connection& a() { return *m_a; }
    Backend backend() const { return GetParam(); }
    const TestDatabase& database() const { return *m_db; }

private:
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<db::Connection> m_a;
};

class DemoDbTest : public DbTest
{
protected:
    bool withDemoData() const override { return true; }
};

// A temporary folder for the test's own files.
QString testTempDir();

} // namespace rztest

// In a test or set-up that needs a PostgreSQL server: fails when one is required and none is
// configured, else skips.
#define RZ_SKIP_WITHOUT_POSTGRES()                                                                 \
    do {                                                                                           \
        if (!rztest::postgresConfigured()) {                                                       \
            if (rztest::postgresRequired()) FAIL() << "PostgreSQL is required";                    \
            GTEST_SKIP() << "no PostgreSQL server configured";                                     \
        }                                                                                          \
    } while (0)

#define RZ_INSTANTIATE_DB_TEST(Suite)                                                              \
    INSTANTIATE_TEST_SUITE_P(                                                                      \
        Db, Suite, ::testing::Values(::rztest::Backend::SQLite, ::rztest::Backend::PostgreSQL),    \
        [](const ::testing::TestParamInfo<::rztest::Backend>& info) {                              \
            return ::rztest::backendName(info.param);                                              \
        })

namespace rztest
{
// For benchmarks: runs the body once per backend on a fresh database, saying so and going on
// when no PostgreSQL server is configured.
void forEachBackend(bool demo, const std::function<void(Backend, const TestDatabase&)>& body);
} // namespace rztest
