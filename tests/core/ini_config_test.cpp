/*
 * Feeds ini texts to readIniConfig and checks the configuration that comes out: login status,
 * credentials, database and server lists, install level and options. The input is either a file
 * written by writeDemoIniConfig or a text that iniWith assembles and parses in memory. LoginStatus
 * is 0 when the program can start, -1 when the database or server list is empty and -2 when the
 * credentials cannot be used, each refusal with its own message. The last test covers the next
 * step, where connectionSettingsFor turns a server and a database name into a driver, host, port
 * and path.
 */
#include "core/ini_config.h"
#include "platform/codepage.h"
#include "platform/ini_file.h"
#include "platform/number_string.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace foundation;
using namespace platform;

namespace
{

// Both messages are compared whole, so every character counts, including the space at the end of
// this one.
const QString kNoDatabase = QStringLiteral(
    "در فايل اتصال ، نام پايگاه داده و نام سرور مشخص نشده است آن فايل را تصحيح کنيد ");
const QString kBadCredentials = QStringLiteral(
    "در فايل اتصال ، نام کاربر و رمز به درستي تنظيم نشده . لطفا فايل را دوباره بسازيد");

// Gives a text the number-string form in which most Code entries are stored. User and password
// first go through a substitution of their own, EncodeIniUser and EncodeIniPassword.
QString code(const QString& text)
{
    return EncodeNumberString(text, true);
}

// An ini with working credentials plus the given extra lines.
platform::IniFile iniWith(const QString& lines, bool credentials = true)
{
    // The credentials come first and end with a line break, so lines that start with a bare key
    // such as Code5= still fall into [MainCodes]; lines for other sections must bring their
    // header. Without credentials there is no [MainCodes] at all unless the caller's lines open
    // it.
    QString text;
    if (credentials)
        text += QStringLiteral("[MainCodes]\nCode1=") +
                code(EncodeIniPassword(QStringLiteral("pw"))) + QStringLiteral("\nCode2=") +
                code(EncodeIniUser(QStringLiteral("usr"))) + u'\n';
    text += lines;
    platform::IniFile ini;
    ini.parse(text.toUtf8());
    return ini;
}

} // namespace

TEST(IniConfig, DemoFileReadsBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rezaroruzuDat.Ini"));
    {
        // The inner scope closes the file, so its text is on disk before writeDemoIniConfig works
        // on the same path. The semicolon in the URL shows that a value is not cut there.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[DataCenter]\nURL=http://127.0.0.1:8080/x;y\n");
    }
    DemoIniSettings demo;
    demo.installLevel = 1;
    ASSERT_TRUE(writeDemoIniConfig(path, demo));

    // Apart from the install level, the values expected here are the defaults of DemoIniSettings.
    const IniConfig c = readIniConfig(path);
    EXPECT_EQ(c.LoginStatus, 0);
    EXPECT_TRUE(c.CanStart);
    EXPECT_TRUE(c.LoginError.isEmpty());
    EXPECT_EQ(c.DbUser, QStringLiteral("rezaroruzu"));
    EXPECT_EQ(c.DbPassword, QStringLiteral("demo1404"));
    EXPECT_EQ(c.InstallLevel, 1);
    EXPECT_FALSE(c.MultiDB);
    ASSERT_EQ(c.DbNameLists.size(), 1);
    EXPECT_EQ(c.DbNameLists[0].DbName, QStringLiteral("rezaroruzu"));
    EXPECT_EQ(c.DbNameLists[0].DisplayName, QStringLiteral("پايگاه داده اصلي كلوپا"));
    EXPECT_EQ(c.DbName, QStringLiteral("rezaroruzu"));
    EXPECT_EQ(c.ServerName, QStringLiteral("sqlite"));

    // The stored codes are scrambled, and the other sections are kept.
    const platform::IniFile ini(path);
    // The plain user name contains an r, so a stored code without one cannot be the name itself.
    EXPECT_FALSE(
        ini.readString(QStringLiteral("MainCodes"), QStringLiteral("Code2")).contains(u'r'));
    EXPECT_EQ(ini.readString(QStringLiteral("DataCenter"), QStringLiteral("URL")),
              QStringLiteral("http://127.0.0.1:8080/x;y"));

    DemoIniSettings multi;
    multi.multiDB = true;
    multi.databases = {{QStringLiteral("rz_a"), QStringLiteral("الف")},
                       {QStringLiteral("rz_b"), QStringLiteral("ب")}};
    multi.servers = {QStringLiteral("localhost:5433"), QStringLiteral("sqlite")};
    // Written over the first file, so the old single database and server must be replaced, not
    // added to.
    ASSERT_TRUE(writeDemoIniConfig(path, multi));
    const IniConfig m = readIniConfig(path);
    EXPECT_EQ(m.LoginStatus, 0);
    EXPECT_TRUE(m.MultiDB);
    EXPECT_EQ(m.DbNameLists.size(), 2);
    EXPECT_EQ(m.DbNameLists[1].DisplayName, QStringLiteral("ب"));
    EXPECT_EQ(m.ServerNames, multi.servers);
    EXPECT_TRUE(m.DbName.isEmpty()); // the login picks them
    EXPECT_TRUE(m.ServerName.isEmpty());
}

TEST(IniConfig, DemoWriterRefusesWhatCannotBeStored)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.ini"));
    DemoIniSettings s;
    s.user = QStringLiteral("Admin"); // upper case never comes out of the substitution
    EXPECT_FALSE(writeDemoIniConfig(path, s));
    // Reset before each attempt, so that every refusal has exactly one cause.
    s = DemoIniSettings();
    s.password.clear();
    EXPECT_FALSE(writeDemoIniConfig(path, s));
    s = DemoIniSettings();
    // The semicolon separates list entries: "a;b" would be read back as two databases.
    s.databases = {{QStringLiteral("a;b"), QStringLiteral("x")}};
    EXPECT_FALSE(writeDemoIniConfig(path, s));
    // The file never existed, so its absence shows that a refused write leaves nothing behind, not
    // even an empty file.
    EXPECT_FALSE(QFile::exists(path));
}

TEST(IniConfig, ListsAndStatus)
{
    // A missing key takes its default, while a key that is present but empty gives an empty list
    // and status -1. A semicolon at the end adds no entry, so "a;b;c;" is three names, but an
    // empty entry in the middle stays. Captions are matched by position and filled up with empty
    // texts; without FDBNameStr only the first name gets the default caption. Bad credentials win
    // over an empty list, hence -2 in the last case.
    struct Case {
        const char* name;
        QString lines;
        bool credentials;
        int status;
        QStringList dbNames;
        QStringList captions;
        QStringList servers;
    } cases[] = {
        {"defaults", QString(), true, 0, {"rezaroruzu"}, {"پايگاه داده اصلي كلوپا"}, {"sqlite"}},
        {"empty name list", "[DataBaseList]\nEDBNameStr=\n", true, -1, {}, {}, {"sqlite"}},
        {"single name without ;",
         "[DataBaseList]\nEDBNameStr=rz\nFDBNameStr=اصلي\nServerStr=h1",
         true,
         0,
         {"rz"},
         {"اصلي"},
         {"h1"}},
        {"fewer captions",
         "[DataBaseList]\nEDBNameStr=a;b;c;\nFDBNameStr=A;\n",
         true,
         0,
         {"a", "b", "c"},
         {"A", "", ""},
         {"sqlite"}},
        {"empty middle entry",
         "[DataBaseList]\nEDBNameStr=a;;b\n",
         true,
         0,
         {"a", "", "b"},
         {"پايگاه داده اصلي كلوپا", "", ""},
         {"sqlite"}},
        {"empty server list",
         "[DataBaseList]\nServerStr=\n",
         true,
         -1,
         {"rezaroruzu"},
         {"پايگاه داده اصلي كلوپا"},
         {}},
        {"no credentials",
         QString(),
         false,
         -2,
         {"rezaroruzu"},
         {"پايگاه داده اصلي كلوپا"},
         {"sqlite"}},
        {"credentials override missing lists",
         "[DataBaseList]\nEDBNameStr=\n",
         false,
         -2,
         {},
         {},
         {"sqlite"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const IniConfig cfg = readIniConfig(iniWith(c.lines, c.credentials));
        EXPECT_EQ(cfg.LoginStatus, c.status);
        EXPECT_EQ(cfg.CanStart, c.status == 0);
        EXPECT_EQ(cfg.LoginError, c.status == -1   ? kNoDatabase
                                  : c.status == -2 ? kBadCredentials
                                                   : QString());
        QStringList names, captions;
        for (const TDbNameList& d : cfg.DbNameLists) {
            names << d.DbName;
            captions << d.DisplayName;
        }
        EXPECT_EQ(names, c.dbNames);
        EXPECT_EQ(captions, c.captions);
        EXPECT_EQ(cfg.ServerNames, c.servers);
        // With a single database there is nothing to choose at login, so the first name and first
        // server are taken. After a refusal DbName stays empty even where names were read.
        if (c.status == 0) {
            EXPECT_EQ(cfg.DbName, c.dbNames.first());
            EXPECT_EQ(cfg.ServerName, c.servers.first());
        } else {
            EXPECT_TRUE(cfg.DbName.isEmpty());
        }
    }
}

TEST(IniConfig, CredentialsThatFailToDecodeRefuseTheStart)
{
    // Three ways to fail: a password code that is no valid encoding, a user code made from spaces
    // only, and a user code whose eighth character was overwritten with x. The last has the right
    // length but must still be noticed.
    const QString cases[] = {
        QStringLiteral("[MainCodes]\nCode1=12345\nCode2=") + code(QStringLiteral("usr")),
        QStringLiteral("[MainCodes]\nCode1=") + code(QStringLiteral("pw")) +
            QStringLiteral("\nCode2=") + code(QStringLiteral("   ")),
        QStringLiteral("[MainCodes]\nCode1=") + code(QStringLiteral("pw")) +
            QStringLiteral("\nCode2=") + code(QStringLiteral("usr")).replace(7, 1, u'x'),
    };
    for (const QString& lines : cases) {
        // The cases bring their own [MainCodes], so iniWith is told not to add working
        // credentials.
        const IniConfig c = readIniConfig(iniWith(lines, false));
        EXPECT_EQ(c.LoginStatus, -2) << lines.toStdString();
        EXPECT_EQ(c.LoginError, kBadCredentials);
        EXPECT_FALSE(c.CanStart);
    }
}

TEST(IniConfig, InstallLevelAndCodes)
{
    // Surrounding spaces are ignored, so " 2 " is level 2. A level that is unknown, negative, not
    // a number or missing becomes 0, and Code5 is rewritten to match: "7" is read back as "0".
    struct Case {
        QString code5;
        bool present;
        int level;
        QString normalised;
    } cases[] = {
        {QStringLiteral("7"), true, 0, QStringLiteral("0")},
        {QString(), false, 0, QStringLiteral("0")},
        {QStringLiteral("1"), true, 1, QStringLiteral("1")},
        {QStringLiteral(" 2 "), true, 2, QStringLiteral("2")},
        {QStringLiteral("-1"), true, 0, QStringLiteral("0")},
        {QStringLiteral("x"), true, 0, QStringLiteral("0")},
    };
    for (const Case& c : cases) {
        const QString lines = c.present ? QStringLiteral("Code5=") + code(c.code5) : QString();
        const IniConfig cfg = readIniConfig(iniWith(lines));
        EXPECT_EQ(cfg.InstallLevel, c.level) << c.code5.toStdString();
        EXPECT_EQ(cfg.Code5, c.normalised);
    }
    // A level of a refused start stays 0.
    const IniConfig refused = readIniConfig(
        iniWith(QStringLiteral("[MainCodes]\nCode5=") + code(QStringLiteral("2")), false));
    EXPECT_EQ(refused.InstallLevel, 0);

    // Code4 holds a plain path, while the other codes are encoded. Code7 checks that letters
    // outside Latin survive the encoding.
    const IniConfig codes = readIniConfig(
        iniWith(QStringLiteral("Code3=") + code(QStringLiteral("OFFICE-PC")) +
                QStringLiteral("\nCode4=/etc/rz/link.udl\nCode6=") + code(QStringLiteral("six")) +
                QStringLiteral("\nCode7=") + code(QStringLiteral("هفت"))));
    EXPECT_EQ(codes.MaintenanceMachine, QStringLiteral("OFFICE-PC"));
    EXPECT_EQ(codes.UdlFileName, QStringLiteral("/etc/rz/link.udl"));
    EXPECT_EQ(codes.Code6, QStringLiteral("six"));
    EXPECT_EQ(codes.Code7, QStringLiteral("هفت"));
    EXPECT_EQ(codes.DbUser, QStringLiteral("usr"));
    EXPECT_EQ(codes.DbPassword, QStringLiteral("pw"));
}

TEST(IniConfig, OptionsAndSync)
{
    // Section and key names are matched without regard to case. MultiDB is on for 1, 2 and TRUE
    // but not for yes. Sync works the other way round: it is on by default and only an exact 0
    // turns it off, so an empty value and 00 leave it on.
    struct Case {
        const char* lines;
        bool multiDB;
        bool sync;
    } cases[] = {
        {"", false, true},
        {"[Options]\nMultiDB=1\n[sync]\ns=0\n", true, false},
        {"[OPTIONS]\nmultidb=TRUE\n[Sync]\nS=1\n", true, true},
        {"[Options]\nMultiDB=false\n[sync]\ns=\n", false, true},
        {"[Options]\nMultiDB=yes\n", false, true},
        {"[Options]\nMultiDB=2\n[sync]\ns=00\n", true, true},
        {"[Options]\nMultiDB=0\n", false, true},
    };
    for (const Case& c : cases) {
        const IniConfig cfg = readIniConfig(iniWith(QString::fromUtf8(c.lines)));
        EXPECT_EQ(cfg.MultiDB, c.multiDB) << c.lines;
        EXPECT_EQ(cfg.SyncEnabled, c.sync) << c.lines;
    }
}

TEST(IniConfig, OldWindows1256File)
{
    // Put together as bytes because iniWith always encodes as UTF-8. The captions are in
    // Windows-1256 and the lines end in CR LF, so parse has to recognise the older encoding by
    // itself.
    const QByteArray bytes =
        "[MainCodes]\r\nCode1=" + code(EncodeIniPassword(QStringLiteral("pw"))).toLatin1() +
        "\r\nCode2=" + code(EncodeIniUser(QStringLiteral("usr"))).toLatin1() +
        "\r\n[DataBaseList]\r\nEDBNameStr=rz;rz2;\r\nFDBNameStr=" +
        platform::toWindows1256(QStringLiteral("اصلي;آزمايشي;")) + "\r\nServerStr=db.local;\r\n";
    platform::IniFile ini;
    ini.parse(bytes);
    const IniConfig c = readIniConfig(ini);
    EXPECT_EQ(c.LoginStatus, 0);
    ASSERT_EQ(c.DbNameLists.size(), 2);
    EXPECT_EQ(c.DbNameLists[1].DisplayName, QStringLiteral("آزمايشي"));
    EXPECT_EQ(c.ServerName, QStringLiteral("db.local"));
}

TEST(IniConfig, ConnectionSettings)
{
    using Driver = DbConnectionSettings::Driver;
    // An empty server or "sqlite" in any case means a file: a relative name goes under /data, a
    // bare one gets .sqlite, and an absolute path stays. Other servers mean PostgreSQL, with a
    // port after a colon or comma, or else 5432. Brackets are removed from "[::1]:5434", while a
    // bare "::1" must not be split into a host and port 1. In "host:port" the tail is no number,
    // so the whole text remains the host.
    struct Case {
        const char* server;
        const char* db;
        Driver driver;
        const char* host;
        int port;
        const char* database;
    } cases[] = {
        {"sqlite", "rezaroruzu", Driver::SQLite, "", 0, "/data/rezaroruzu.sqlite"},
        {"", "sub/rz.db", Driver::SQLite, "", 0, "/data/sub/rz.db"},
        {"SQLite", "/srv/rz.db", Driver::SQLite, "", 0, "/srv/rz.db"},
        {"dbhost", "rezaroruzu", Driver::PostgreSQL, "dbhost", 5432, "rezaroruzu"},
        {"dbhost:6543", "rz", Driver::PostgreSQL, "dbhost", 6543, "rz"},
        {"10.1.1.5,5433", "rz", Driver::PostgreSQL, "10.1.1.5", 5433, "rz"},
        {"[::1]:5434", "rz", Driver::PostgreSQL, "::1", 5434, "rz"},
        {"::1", "rz", Driver::PostgreSQL, "::1", 5432, "rz"},
        {"host:port", "rz", Driver::PostgreSQL, "host:port", 5432, "rz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server);
        const DbConnectionSettings s = connectionSettingsFor(
            QString::fromUtf8(c.server), QString::fromUtf8(c.db), QStringLiteral("u"),
            QStringLiteral("p"), QStringLiteral("/data"));
        EXPECT_EQ(s.driver, c.driver);
        EXPECT_EQ(s.server, QString::fromUtf8(c.host));
        EXPECT_EQ(s.port, c.port);
        EXPECT_EQ(s.database, QString::fromUtf8(c.database));
        // User and password are handed through unchanged for both drivers.
        EXPECT_EQ(s.user, QStringLiteral("u"));
        EXPECT_EQ(s.password, QStringLiteral("p"));
    }
}
