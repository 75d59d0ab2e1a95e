#include "platform/config_paths.h"
#include "platform/ini_file.h"
#include "platform/private_files.h"
#include "platform/xlsx_writer.h"
#include "support/db_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace
{

// The mode bits of a file or folder, or -1 when it is missing.
int modeOf(const QString& path)
{
    struct stat st {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return int(st.st_mode & 07777);
}

// Runs with the usual umask, under which a plain file is readable by every account.
class PrivateFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_umask = ::umask(022);
        dir = rztest::testTempDir() + QStringLiteral("/private_%1").arg(++counter);
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
    }
    void TearDown() override { ::umask(m_umask); }

    QString dir;
    static inline int counter = 0;

private:
    mode_t m_umask = 022;
};

} // namespace

TEST_F(PrivateFilesTest, FilesAndFoldersAreTheUsersAlone)
{
    const QString folder = dir + QStringLiteral("/a/b/c");
    ASSERT_TRUE(platform::ensurePrivateFolder(folder));
    for (const QString& made : {dir + QStringLiteral("/a"), dir + QStringLiteral("/a/b"), folder})
        EXPECT_EQ(modeOf(made), 0700) << made.toStdString();
    EXPECT_EQ(modeOf(dir), 0755) << "a folder that was there is left as it is";
    ASSERT_TRUE(platform::ensureFolder(dir + QStringLiteral("/d")));
    EXPECT_EQ(modeOf(dir + QStringLiteral("/d")), 0700);

    const QString fresh = folder + QStringLiteral("/fresh.dat");
    ASSERT_TRUE(platform::makePrivateFile(fresh));
    EXPECT_EQ(modeOf(fresh), 0600);
    const QString open = dir + QStringLiteral("/open.dat");
    {
        QFile f(open);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("kept");
    }
    ASSERT_EQ(modeOf(open), 0644);
    ASSERT_TRUE(platform::makePrivateFile(open));
    EXPECT_EQ(modeOf(open), 0600);
    QFile kept(open);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("kept"));
}

TEST_F(PrivateFilesTest, SavedFilesAreTheUsersAloneAndReplacedWhole)
{
    const QString path = dir + QStringLiteral("/sub/saved.ini");
    {
        platform::PrivateSaveFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("first");
        ASSERT_TRUE(f.commit());
    }
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(modeOf(dir + QStringLiteral("/sub")), 0700);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    {
        platform::PrivateSaveFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("second");
        ASSERT_TRUE(f.commit());
    }
    EXPECT_EQ(modeOf(path), 0600);
    {
        platform::PrivateSaveFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("third");
        f.cancelWriting();
        EXPECT_FALSE(f.commit());
    }
    {
        platform::PrivateSaveFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("never committed");
    }
    QFile read(path);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    EXPECT_EQ(read.readAll(), QByteArray("second"));
    EXPECT_EQ(QDir(dir + QStringLiteral("/sub")).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("saved.ini")})
        << "no temporary file is left behind";

    // The ini files and the workbooks the program writes.
    platform::IniFile ini(dir + QStringLiteral("/config/rezaroruzuDat.Ini"));
    ini.setValue(QStringLiteral("MainCodes"), QStringLiteral("User"), QStringLiteral("x"));
    ASSERT_TRUE(ini.save());
    EXPECT_EQ(modeOf(dir + QStringLiteral("/config/rezaroruzuDat.Ini")), 0600);
    EXPECT_EQ(modeOf(dir + QStringLiteral("/config")), 0700);
    platform::XlsxTable table;
    table.sheetName = QStringLiteral("برگ");
    table.titles = {QStringLiteral("نام")};
    table.rows = {{QStringLiteral("علي")}};
    platform::writeXlsx(dir + QStringLiteral("/book.xlsx"), table);
    EXPECT_EQ(modeOf(dir + QStringLiteral("/book.xlsx")), 0600);
}

TEST_F(PrivateFilesTest, TheTemporaryFolderIsTheUsersAlone)
{
    const QString temp = platform::privateTempFolder();
    ASSERT_FALSE(temp.isEmpty());
    EXPECT_EQ(temp, platform::privateTempFolder()) << "one folder for the whole run";
    EXPECT_TRUE(temp.startsWith(QDir::tempPath() + QLatin1Char('/')));
    EXPECT_EQ(modeOf(temp), 0700);
}
