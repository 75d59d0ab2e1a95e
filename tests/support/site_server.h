#pragma once

#include "db/connection.h"
#include "db/connection_settings.h"
#include "support/db_fixture.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <memory>

namespace rztest
{

// The real site server (the rezaroruzu-site executable) on a free loopback port, with a
// fresh site database of the backend; stopped and its database removed when the object dies.
// On PostgreSQL the site's own role is made first by the site's administrator command, and
// the site logs in as that role.
class SiteServer
{
public:
    SiteServer(Backend backend, bool demo = true, const QProcessEnvironment& extraEnv = {},
               const QStringList& extraArgs = {});
    ~SiteServer();
    SiteServer(const SiteServer&) = delete;
    SiteServer& operator=(const SiteServer&) = delete;

    bool started() const { return m_port > 0; }
    QString error() const { return m_error; }
    int port() const { return m_port; }
    QString url() const { return QStringLiteral("127.0.0.1"); }
    // The site's own database, for checks made directly on it.
    const db::ConnectionSettings& database() const { return m_settings; }
    // The site's own login on PostgreSQL.
    const QString& role() const { return m_role; }
    qint64 processId() const { return m_process ? m_process->processId() : 0; }
    // Stops the site at once (SIGKILL), as a power cut would, keeping its database.
    void kill();
    // Starts the site again on the same port and database; false when it does not listen.
    bool restart();
    // Runs an operator's command of the site program on the site's database (as its own
    // login); true when it ended well, with what it printed.
    bool command(const QStringList& args, QString* output);

private:
    bool launch();

    Backend m_backend;
    std::unique_ptr<QProcess> m_process;
    db::ConnectionSettings m_settings;
    QString m_role;
    QStringList m_args;
    QProcessEnvironment m_env;
    int m_port = 0;
    QString m_error;
};

// Points the program's ini files at the site server: a fresh configuration and data folder
// (REZARORUZU_CONFIG, REZARORUZU_DATA) under the test's temporary folder, whose dat ini file
// names the site as the data centre and the headquarters. Returns the folder; empty when the
// ini file could not be written.
QString useSiteServer(const SiteServer& site, const QString& name);

// A database test with the real site server beside it: the ini files point at the site
// (useSiteServer) and m_siteDb reaches the site's own database. Base is DbTest or a fixture
// derived from it.
template <class Base = DbTest> class WithSiteServer : public Base
{
protected:
    void SetUp() override
    {
        Base::SetUp();
        if (this->HasFatalFailure() || this->IsSkipped()) return;
        m_site = std::make_unique<SiteServer>(this->backend());
        ASSERT_TRUE(m_site->started()) << m_site->error().toStdString();
        m_folder = useSiteServer(*m_site, QStringLiteral("site"));
        ASSERT_FALSE(m_folder.isEmpty());
        m_siteDb = std::make_unique<db::Connection>();
        m_siteDb->open(m_site->database());
    }
    void TearDown() override
    {
        m_siteDb.reset();
        m_site.reset();
        Base::TearDown();
    }
    db::Connection& site() { return *m_siteDb; }

    std::unique_ptr<SiteServer> m_site;
    std::unique_ptr<db::Connection> m_siteDb;
    QString m_folder;
};

} // namespace rztest
