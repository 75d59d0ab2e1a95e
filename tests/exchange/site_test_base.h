#pragma once

// A site server of the test's backend on loopback, started by the test, and a client with the
// configured site credentials.
#include "exchange/site/web_connection.h"
#include "platform/ini_file.h"
#include "support/db_fixture.h"
#include "support/site_server.h"

#include <QProcessEnvironment>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

namespace rztest
{

inline exchange::SiteCredentials siteCredentials()
{
    return exchange::readSiteCredentials(platform::IniFile());
}

class SiteTestBase : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override
    {
        if (GetParam() == Backend::PostgreSQL) RZ_SKIP_WITHOUT_POSTGRES();
    }
    void start(const QStringList& args = {})
    {
        m_site = std::make_unique<SiteServer>(GetParam(), true, QProcessEnvironment(), args);
        ASSERT_TRUE(m_site->started()) << m_site->error().toStdString();
    }
    exchange::TWebConnectionEx connection()
    {
        return exchange::TWebConnectionEx({m_site->url(), m_site->port(), {}}, siteCredentials());
    }

    std::unique_ptr<SiteServer> m_site;
};

} // namespace rztest
