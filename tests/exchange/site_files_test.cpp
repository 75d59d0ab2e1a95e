// The central site's SQLite database holds every region's rows: under the usual umask its file
// and the journal files beside it are the site user's alone, also those an earlier version left
// readable by others.

#include "support/file_mode.h"
#include "support/site_server.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace
{
using rztest::modeOf;
} // namespace

TEST(SiteFiles, TheSitesDatabaseAndItsJournalFilesAreTheSiteUsersAlone)
{
    const mode_t before = ::umask(022);
    rztest::SiteServer site(rztest::Backend::SQLite);
    ASSERT_TRUE(site.started()) << site.error().toStdString();
    const QString path = site.database().database;
    const QStringList files = {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")};
    // Killed as a power cut would: the log and its index stay beside the database.
    site.kill();
    for (const QString& file : files)
        EXPECT_EQ(modeOf(file), 0600) << file.toStdString();

    for (const QString& file : files)
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0) << file.toStdString();
    ASSERT_TRUE(site.restart()) << site.error().toStdString();
    for (const QString& file : files)
        EXPECT_EQ(modeOf(file), 0600) << file.toStdString();
    ::umask(before);
}
