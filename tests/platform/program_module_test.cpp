#include "platform/on_demand_library.h"
#include "platform/site_http_client.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The site transport is a module beside the program, found from the program's own folder.
TEST(ProgramModule, TheSiteTransportIsFoundBesideTheProgram)
{
    void* module = platform::openProgramModule("rezaroruzu-site-net.so");
    ASSERT_NE(module, nullptr);
    for (const char* name : {"rz_site_call_new", "rz_site_call_free", "rz_site_call_start",
                             "rz_site_call_finish", "rz_site_call_small_reply", "rz_site_get"})
        EXPECT_NE(platform::librarySymbol(module, name), nullptr) << name;
    EXPECT_EQ(platform::openProgramModule("rezaroruzu-no-such-module.so"), nullptr);
    // A name with a folder in it is looked for under the program's folders only.
    EXPECT_EQ(platform::openProgramModule("../../../../../../usr/lib/nothing.so"), nullptr);
}

// A call through the module reports its own failures and leaves no reply file.
TEST(ProgramModule, ACallWithoutAnAddressFailsWithItsReason)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("reply.dat"));
    QFile stale(file);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("old");
    stale.close();
    platform::SiteRequest request;
    request.sql = QStringLiteral("select 1");
    QString error;
    EXPECT_FALSE(platform::postSiteRequest(request, file, &error));
    EXPECT_EQ(error, QStringLiteral("آدرس سايت تعيين نشده است"));
    EXPECT_FALSE(QFile::exists(file));
    QString dateError;
    EXPECT_FALSE(platform::fetchSiteDate(QString(), 80, 1000, &dateError).isValid());
    EXPECT_EQ(dateError, QStringLiteral("آدرس سايت تعيين نشده است"));
}
