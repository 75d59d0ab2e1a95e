/*
 * Checks the mode bits and the lifetime of what the program puts on disk: folders at 0700, files
 * at 0600, saves that replace a file whole or not at all, and temporary folders that go away with
 * their process. The fixture gives each of its tests a folder of its own and a known umask, so a
 * mode that was not set on purpose shows up as 0755 or 0644. The test of leftover temporary
 * folders needs other live processes, so it starts this same binary again and talks to it through
 * its standard input and output.
 */
#include "platform/config_paths.h"
#include "platform/ini_file.h"
#include "platform/private_files.h"
#include "platform/xlsx_writer.h"
#include "support/db_fixture.h"
#include "support/file_mode.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace
{

// The mode bits of a file or folder, or -1 when it is missing.
using rztest::modeOf;

// Runs with the usual umask, under which a plain file is readable by every account.
class PrivateFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The umask belongs to the whole process, so the old one is kept for TearDown. With 022 a
        // folder asked for as 0777 comes out as 0755 and a file asked for as 0666 as 0644, the
        // open modes the tests start from.
        m_umask = ::umask(022);
        dir = rztest::testTempDir() + QStringLiteral("/private_%1").arg(++counter);
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
    }
    void TearDown() override { ::umask(m_umask); }

    QString dir;
    // Shared by the whole class because gtest makes a new fixture object for each test; it numbers
    // the folders so that no two tests of a run use the same one.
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
    // Without this check the 0600 below could come from the way the file was made instead of from
    // makePrivateFile.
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
    // Opens the saved file to others (0604), so the 0600 after the second commit shows that the
    // mode is not taken over from the file being replaced.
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
        // After cancelWriting the commit must refuse, and in the next block the object goes away
        // without a commit. Both have to leave "second" in place.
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
    // Hidden files are listed too, since a leftover temporary file with a leading dot would
    // otherwise go unseen.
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

// Files an earlier version left readable by others, and the program's own folder, become the
// user's alone with their content kept; what is not a file or folder of the user's is left.
TEST_F(PrivateFilesTest, FilesLeftOpenByAnEarlierVersionBecomePrivate)
{
    const auto write = [](const QString& path) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("kept");
    };
    const QString database = dir + QStringLiteral("/rezaroruzu.sqlite");
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        write(database + suffix);
    const QString ini = dir + QStringLiteral("/rezaroruzuDat.Ini");
    write(ini);
    const QString target = dir + QStringLiteral("/target.dat");
    write(target);
    const QString link = dir + QStringLiteral("/link.ini");
    ASSERT_TRUE(QFile::link(target, link));
    ASSERT_EQ(modeOf(ini), 0644);

    platform::keepDatabasePrivate(database);
    // The link and the missing file are handed over along with the ini file: the link's target
    // must keep its 0644, and the missing file must not come into being.
    platform::keepFilesPrivate({ini, link, dir + QStringLiteral("/missing.ini")});
    for (const QString& path :
         {database, database + QStringLiteral("-wal"), database + QStringLiteral("-shm"), ini}) {
        EXPECT_EQ(modeOf(path), 0600) << path.toStdString();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("kept"));
    }
    EXPECT_EQ(modeOf(target), 0644) << "a link is not followed";
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/missing.ini")));
    EXPECT_FALSE(QFile::exists(database + QStringLiteral("-journal")));

    const QString templates = dir + QStringLiteral("/templates");
    ASSERT_TRUE(QDir().mkpath(templates));
    ASSERT_EQ(modeOf(templates), 0755);
    EXPECT_TRUE(platform::keepFolderPrivate(templates));
    EXPECT_EQ(modeOf(templates), 0700);
    // A missing folder is made together with its parent, whereas a plain file at the path, as in
    // the last check, gives false.
    EXPECT_TRUE(platform::keepFolderPrivate(dir + QStringLiteral("/new/templates")));
    EXPECT_EQ(modeOf(dir + QStringLiteral("/new/templates")), 0700);
    EXPECT_FALSE(platform::keepFolderPrivate(target));
}

namespace
{
constexpr char kHoldFolder[] = "REZ_TEST_HOLD_TEMP_FOLDER";
}

// Not a test of its own: the program's temporary folder held by another process, for the test
// below, which starts this binary with kHoldFolder set.
TEST(TempFolderHolder, HoldsTheProgramsFolder)
{
    if (qEnvironmentVariableIsEmpty(kHoldFolder)) GTEST_SKIP() << "started by another test";
    const QString folder = platform::privateTempFolder();
    std::printf("%s\n", qPrintable(folder));
    // Output to a pipe is held in a buffer, so without the flush the parent would wait for the
    // path while this process already waits for input.
    std::fflush(stdout);
    char line[16];
    // Holds the folder until the test closes the input or kills the process.
    while (std::fgets(line, sizeof line, stdin)) {
    }
}

// A start removes the temporary folders of instances that were killed (and of earlier
// versions, which held no lock), never the folder of an instance that still runs, nor anything
// not named as the program names its folders, nor what a link named so points at.
TEST_F(PrivateFilesTest, AStartRemovesTheFoldersOfKilledInstancesOnly)
{
    const QString temp = dir + QStringLiteral("/tmp");
    ASSERT_TRUE(QDir().mkpath(temp));
    const QByteArray oldTemp = qgetenv("TMPDIR");
    // QDir::tempPath() follows TMPDIR, so the removal below looks in this empty folder and its
    // count does not depend on what lies in the real temporary folder.
    qputenv("TMPDIR", temp.toUtf8());
    // A failed ASSERT returns from the test at once, so the guard puts TMPDIR back on that way out
    // too. A null value means it was unset, which is not the same as set but empty.
    const auto restore = qScopeGuard([&oldTemp] {
        if (oldTemp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", oldTemp);
    });
    // Starts this binary with only the holder test and returns the folder it prints, or a null
    // text after 100 waits of at most 200 ms, about 20 seconds. The prefix passes over gtest's own
    // output. A line counts only once its line break has arrived, so a path cut between two reads
    // is not taken for a whole one.
    const auto holder = [&](QProcess& p) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(kHoldFolder), QStringLiteral("1"));
        env.insert(QStringLiteral("TMPDIR"), temp);
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=TempFolderHolder.*")});
        QString out;
        for (int i = 0; i < 100; ++i) {
            p.waitForReadyRead(200);
            out += QString::fromLocal8Bit(p.readAllStandardOutput());
            for (const QString& line : out.split(u'\n'))
                if (line.startsWith(temp + QStringLiteral("/rezaroruzu-")) &&
                    out.contains(line + u'\n'))
                    return line.trimmed();
        }
        return QString();
    };
    QProcess running, killed;
    const QString runningFolder = holder(running);
    const QString killedFolder = holder(killed);
    ASSERT_TRUE(runningFolder.startsWith(temp + QStringLiteral("/rezaroruzu-")));
    ASSERT_TRUE(killedFolder.startsWith(temp + QStringLiteral("/rezaroruzu-")));
    // A file inside makes sure that the removal also copes with a folder that is not empty.
    QFile(killedFolder + QStringLiteral("/sheet.xlsx")).open(QIODevice::WriteOnly);
    // The kill leaves the process no chance to clean up, and the wait makes sure it has ended
    // before the removal runs.
    killed.kill();
    killed.waitForFinished();
    ASSERT_TRUE(QFileInfo(killedFolder).isDir());

    // The names differ in what follows the dash. Ab12Cd has six characters and is removed; data
    // has four and 1234567 has seven, so both stay. Link01 has six as well, but it is a link, and
    // the folder it points at must keep its content.
    const QString earlier = temp + QStringLiteral("/rezaroruzu-Ab12Cd");
    ASSERT_TRUE(QDir().mkpath(earlier + QStringLiteral("/inner")));
    const QString other = temp + QStringLiteral("/rezaroruzu-data");
    const QString longer = temp + QStringLiteral("/rezaroruzu-1234567");
    const QString pointed = dir + QStringLiteral("/pointed");
    for (const QString& keep : {other, longer, pointed})
        ASSERT_TRUE(QDir().mkpath(keep));
    QFile(pointed + QStringLiteral("/kept")).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(pointed, temp + QStringLiteral("/rezaroruzu-Link01")));

    // The two are killedFolder and earlier; the folder of the running process is still held and
    // does not count.
    EXPECT_EQ(platform::removeLeftTempFolders(), 2);
    EXPECT_FALSE(QFileInfo::exists(killedFolder));
    EXPECT_FALSE(QFileInfo::exists(earlier));
    EXPECT_TRUE(QFileInfo(runningFolder).isDir()) << "an instance that runs keeps its folder";
    for (const QString& keep : {other, longer})
        EXPECT_TRUE(QFileInfo(keep).isDir()) << keep.toStdString();
    EXPECT_TRUE(QFileInfo::exists(pointed + QStringLiteral("/kept")));

    // Closing the input makes fgets return null in the child, so its loop ends and the process
    // exits in the normal way, unlike the killed one.
    running.closeWriteChannel();
    EXPECT_TRUE(running.waitForFinished(10000));
    EXPECT_FALSE(QFileInfo::exists(runningFolder)) << "an instance that ends removes its folder";
}
