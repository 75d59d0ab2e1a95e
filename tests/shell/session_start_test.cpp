/*
 * Drives the start-up helpers of the shell namespace against a demo database and checks both what
 * they return and the rows they leave behind. The database tests share one pattern: shape rows in
 * al_parameters, al_parameter_details or al_onlineuser through a(), call the helper, then read the
 * result or the table back. Steps within a test build on the rows left by earlier steps, so their
 * order matters. The last test covers a plain text function and needs no database.
 */
#include "core/session.h"
#include "db/connection.h"
#include "platform/number_string.h"
#include "shell/session_start.h"
#include "support/db_fixture.h"
#include "support/demo_session.h"

using namespace rztest;

class SessionStartTest : public DemoDbTest
{
protected:
    // Deletes before inserting, so the table holds one CORVALDATA row afterwards, or none when the
    // variant is invalid. The value is stored as given, so a caller wanting a readable version
    // must encode it first.
    void setVersion(const QVariant& stored)
    {
        a().exec(QStringLiteral("DELETE FROM al_parameters WHERE paramname = 'CORVALDATA'"));
        if (stored.isValid())
            a().exec(
                QStringLiteral(
                    "INSERT INTO al_parameters (paramname, paramvalue) VALUES ('CORVALDATA', ?)"),
                {stored});
    }
};
RZ_INSTANTIATE_DB_TEST(SessionStartTest);

TEST_P(SessionStartTest, VersionCheck)
{
    // An empty string is the success result. This has to run before setVersion replaces the demo's
    // own row.
    EXPECT_EQ(shell::checkDatabaseVersion(a()), QString())
        << "demo database carries the program version";
    a().exec(QStringLiteral(
        "INSERT INTO al_parameters (paramname, paramvalue) VALUES ('THISVERSION', 'x')"));
    // Called for its side effect only: the check removes the THISVERSION row planted above, which
    // the count of 0 then proves.
    shell::checkDatabaseVersion(a());
    EXPECT_EQ(a().scalar(QStringLiteral(
                             "SELECT COUNT(*) FROM al_parameters WHERE paramname = 'THISVERSION'"))
                  .toInt(),
              0);

    setVersion(QVariant());
    EXPECT_TRUE(shell::checkDatabaseVersion(a()).startsWith(
        QStringLiteral("شماره نسخه نرم افزار از ستاد")));
    // 4.26.1 against the program's 4.26 is a mismatch, so sharing the leading digits is not
    // enough. The message quotes the decoded stored version.
    setVersion(platform::EncodeNumberString(QStringLiteral("4.26.1"), false));
    EXPECT_EQ(shell::checkDatabaseVersion(a()),
              QStringLiteral("نسخه پايگاه داده = 4.26.1 و نسخه نرم افزار = 4.26 همخواني ندارند .  "
                             "لطفا از نسخه صحيح استفاده کنيد"));
    // Text that cannot be decoded is reported as an empty version, which leaves two spaces after
    // the equals sign in the expected message.
    setVersion(QStringLiteral("garbage"));
    EXPECT_TRUE(
        shell::checkDatabaseVersion(a()).startsWith(QStringLiteral("نسخه پايگاه داده =  و")));
    // Encoded with the flag set to true, where the 4.26.1 case used false; the check reads both
    // forms.
    setVersion(platform::EncodeNumberString(QStringLiteral("4.26"), true));
    EXPECT_EQ(shell::checkDatabaseVersion(a()), QString());
}

TEST_P(SessionStartTest, SessionParametersAndLetterGroupRepair)
{
    struct Case {
        QVariant stored; // invalid = no row
        int expected;
        const char* storedAfter;
    };
    // Only the stored 2 is kept. The 4, the missing row and the non-numeric x all end as 1, and
    // that 1 is written back to the table, as a new row where there was none.
    const Case cases[] = {{QStringLiteral("2"), 2, "2"},
                          {QStringLiteral("4"), 1, "1"},
                          {QVariant(), 1, "1"},
                          {QStringLiteral("x"), 1, "1"}};
    for (const Case& c : cases) {
        a().exec(QStringLiteral("DELETE FROM al_parameters WHERE paramname = 'THISGRP'"));
        if (c.stored.isValid())
            a().exec(QStringLiteral(
                         "INSERT INTO al_parameters (paramname, paramvalue) VALUES ('THISGRP', ?)"),
                     {c.stored});
        // A new Session for each case, so a letter group read in one pass cannot satisfy the next.
        foundation::Session s;
        shell::readSessionParameters(a(), s);
        EXPECT_EQ(s.LetterGroup, c.expected);
        EXPECT_EQ(
            a().scalar(QStringLiteral(
                           "SELECT paramvalue FROM al_parameters WHERE paramname = 'THISGRP'"))
                .toString(),
            QString::fromLatin1(c.storedAfter));
        EXPECT_EQ(s.YearId, 6);
        EXPECT_EQ(s.YearName, QStringLiteral("1405-1406"));
        EXPECT_EQ(s.YearNumber, 1405);
        EXPECT_EQ(s.StatisticId, 1);
        EXPECT_TRUE(s.UseIndyClient);
    }
    // The match on the connection type is case-sensitive: lower-case socket leaves UseIndyClient
    // true, and only SOCKET turns it off.
    a().exec(QStringLiteral(
        "INSERT INTO al_parameters (paramname, paramvalue) VALUES ('CONNECTIONTYPE', 'socket')"));
    foundation::Session s;
    shell::readSessionParameters(a(), s);
    EXPECT_TRUE(s.UseIndyClient);
    a().exec(QStringLiteral(
        "UPDATE al_parameters SET paramvalue = 'SOCKET' WHERE paramname = 'CONNECTIONTYPE'"));
    // Reads into the same Session again, so the call must overwrite the earlier true and not just
    // set a default.
    shell::readSessionParameters(a(), s);
    EXPECT_FALSE(s.UseIndyClient);
}

TEST_P(SessionStartTest, OrgChangeIndicatorAndYearGuard)
{
    foundation::Session s;
    s.RegionId = rztest::demo::kRegion;
    s.YearId = rztest::demo::kYear;
    EXPECT_TRUE(shell::refreshOrgChangeIndicator(a(), s))
        << "a missing row counts as changed and is written";
    // No WHERE is needed because the first call left a single row. With '0' stored the answer
    // becomes false, and the count of 1 shows that the second call added no row.
    a().exec(QStringLiteral("UPDATE al_parameter_details SET paramvalue_detail = '0'"));
    EXPECT_FALSE(shell::refreshOrgChangeIndicator(a(), s));
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM al_parameter_details")).toInt(), 1);

    EXPECT_TRUE(shell::yearUnchanged(a(), s));
    // The session keeps its year while the stored one moves to 7, so the guard must read the table
    // on each call.
    a().exec(
        QStringLiteral("UPDATE al_parameters SET paramvalue = '7' WHERE paramname = 'THISYEAR'"));
    EXPECT_FALSE(shell::yearUnchanged(a(), s));
    a().exec(
        QStringLiteral("UPDATE al_parameters SET paramvalue = '' WHERE paramname = 'THISYEAR'"));
    s.YearId = 0;
    EXPECT_TRUE(shell::yearUnchanged(a(), s)) << "an empty THISYEAR compares as 0";
}

TEST_P(SessionStartTest, OnlineUserRows)
{
    // A row from two days ago under another computer and user. Recording pc1 must drop it and add
    // its own, giving 1; removing pc1 then reaches 0, which proves that the remaining row was the
    // new one.
    a().exec(QStringLiteral("INSERT INTO al_onlineuser (computername, port, username, today) "
                            "VALUES ('old', '3000', 'x', ?)"),
             {QDateTime(QDate::currentDate().addDays(-2), QTime(9, 0))});
    shell::recordOnlineUser(a(), QStringLiteral("pc1"), QStringLiteral("مدير سيستم"));
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM al_onlineuser")).toInt(), 1);
    shell::removeOnlineUser(a(), QStringLiteral("pc1"), QStringLiteral("مدير سيستم"));
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM al_onlineuser")).toInt(), 0);
}

TEST(SessionStart, RegionIdText)
{
    // These two user names give "0" whatever region is passed; karbar1 gets the region number as
    // text.
    EXPECT_EQ(shell::regionIdText(QStringLiteral("admin"), 1301), QStringLiteral("0"));
    EXPECT_EQ(shell::regionIdText(QStringLiteral("Manager"), 1301), QStringLiteral("0"));
    EXPECT_EQ(shell::regionIdText(QStringLiteral("karbar1"), 1301), QStringLiteral("1301"));
}
