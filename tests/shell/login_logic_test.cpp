/*
 * Checks who may log in, to which region and with which stored form of password, against the demo
 * database. Most tests go through the fixture's login(), which starts a new session and hands it
 * to shell::authenticate, and then look at the outcome, the session or the stored password. Others
 * call the region list, the database settings check or the guard key functions directly. Tests
 * change tables through a() and expect the next call to see the change, so the order of statements
 * inside a test matters.
 */
#include "core/password_service.h"
#include "core/session.h"
#include "db/connection.h"
#include "platform/number_string.h"
#include "server/demo/demo_data.h"
#include "shell/login_logic.h"
#include "shell/security_defaults.h"
#include "shell/session_start.h"
#include "support/db_fixture.h"
#include "support/demo_session.h"

using namespace rztest;
using shell::LoginOutcome;

// GoogleTest builds a new fixture object for each test, so the session and password service are
// shared by the calls of one test but not between tests.
class LoginTest : public DemoDbTest
{
protected:
    shell::LoginResult login(const QString& user, const QString& password, int region)
    {
        // A new session for each attempt, so that values checked afterwards cannot be left over
        // from an earlier login.
        session = foundation::Session();
        return shell::authenticate(a(), session, user, password, region, passwords);
    }
    // Writes `stored` into the password column as it is, so the caller chooses the form: old
    // default, scrambled or hash. The user is also given region 1301, the one the tests log these
    // users in to.
    void addUser(int id, const QString& code, const QString& stored, int mustChange = 0)
    {
        a().exec(QStringLiteral("INSERT INTO al_users (id, usercode, name, password, "
                                "must_change_password) VALUES (?, ?, ?, ?, ?)"),
                 {id, code, QStringLiteral("كاربر ") + code, stored, mustChange});
        a().exec(QStringLiteral("INSERT INTO al_user_regions (user_id, region_id) VALUES (?, ?)"),
                 {id, 1301});
    }
    // Reads the column itself, to show what a login left there.
    QString storedPassword(int id)
    {
        return a()
            .scalar(QStringLiteral("SELECT password FROM al_users WHERE id = ?"), {id})
            .toString();
    }
    foundation::Session session;
    // The demo database's keys (set, as the administrator's first login sets them).
    struct {
        QString adminKey = rztest::demo::kAdminKey;
    } secrets;
    foundation::PasswordService passwords;
};
RZ_INSTANTIATE_DB_TEST(LoginTest);

TEST_P(LoginTest, DemoUsersLogIn)
{
    // The user code is typed in capitals but comes back in lower case, so authenticate() finds the
    // user whatever the case and reports its own spelling.
    shell::LoginResult r = login(QStringLiteral("ADMIN"), QStringLiteral("admin"), 1301);
    EXPECT_EQ(r.outcome, LoginOutcome::Accepted) << r.message.toStdString();
    EXPECT_EQ(r.userCode, QStringLiteral("admin"));
    EXPECT_FALSE(r.mustChangePassword);
    EXPECT_EQ(session.RegionId, 1301);
    EXPECT_EQ(session.RegionTypeId, 1);

    r = login(QStringLiteral("karbar1"), QStringLiteral("549"), 1301);
    EXPECT_EQ(r.outcome, LoginOutcome::Accepted) << r.message.toStdString();
    // Accepted and having to change the password are separate answers: a caller that looks at the
    // outcome alone would miss the second.
    EXPECT_TRUE(r.mustChangePassword);
}

TEST_P(LoginTest, AdminKeyOutsideTheRegionRanges)
{
    a().exec(QStringLiteral(
        "INSERT INTO b_regions (code, name, region_type_id, state_id) VALUES (2000, 'دور', 1, 1)"));
    a().exec(QStringLiteral(
        "INSERT INTO p_master_1 (f_cod, f_nam, f_fam, f_mna) VALUES (1, 'a', 'b', 2000)"));
    // Only the admin key opens region 2000; the stored password ends the program.
    shell::LoginResult r = login(QStringLiteral("Admin"), QStringLiteral("admin"), 2000);
    // A wrong password for admin has two outcomes: EndProgram in region 2000, and Refused in
    // region 1301 further down. Callers have to handle both.
    EXPECT_EQ(r.outcome, LoginOutcome::EndProgram);
    EXPECT_EQ(r.message, QStringLiteral("رمز کاربر admin اشتباه است"));
    r = login(QStringLiteral("admin"), secrets.adminKey, 2000);
    EXPECT_EQ(r.outcome, LoginOutcome::Accepted) << r.message.toStdString();
    // Inside the ranges the key is an ordinary (wrong) password.
    r = login(QStringLiteral("admin"), secrets.adminKey, 1301);
    EXPECT_EQ(r.outcome, LoginOutcome::Refused);
}

TEST_P(LoginTest, AdminKeyIsAWrongPasswordForOtherUsers)
{
    // karbar1 may enter region 1301, so the refusal comes from the password and not from the
    // region.
    EXPECT_EQ(login(QStringLiteral("karbar1"), secrets.adminKey, 1301).outcome,
              LoginOutcome::Refused);
}

TEST_P(LoginTest, RegionListsFollowTheUser)
{
    // Leaves one person, in region 1302, so that a list drawn from the persons gives 1302 alone
    // and can be told from one drawn from the regions or from the user's rights.
    a().exec(QStringLiteral("DELETE FROM p_master_1"));
    a().exec(QStringLiteral(
        "INSERT INTO p_master_1 (f_cod, f_nam, f_fam, f_mna) VALUES (1, 'a', 'b', 1302)"));
    // Keeps the order of the items, so the comparisons below check the order of the list as well
    // as its content.
    auto codes = [](const QList<shell::RegionItem>& items) {
        QList<int> c;
        for (const auto& i : items)
            c << i.code;
        return c;
    };
    EXPECT_EQ(codes(shell::loginRegions(a(), QStringLiteral("admin"), secrets.adminKey)),
              QList<int>{1302});
    // In capitals the same key lists both regions and not just the one with a person: here the
    // spelling of the code counts, while login() accepts either. The parentheses keep the comma in
    // the braces from splitting the macro's arguments.
    EXPECT_EQ(codes(shell::loginRegions(a(), QStringLiteral("ADMIN"), secrets.adminKey)),
              (QList<int>{1301, 1302}));
    EXPECT_EQ(codes(shell::loginRegions(a(), QStringLiteral("karbar1"), QString())),
              QList<int>{1301});
    // Spaces around the user code make no difference; the list is the same as without them.
    EXPECT_EQ(codes(shell::loginRegions(a(), QStringLiteral(" karbar1 "), QString())),
              QList<int>{1301});
    EXPECT_EQ(codes(shell::loginRegions(a(), QStringLiteral(" admin"), secrets.adminKey)),
              QList<int>{1302});
    // The quotes belong to the user code being looked up. Pasted into the SQL text they would make
    // the condition true for every user; the empty list shows they are compared as plain text.
    EXPECT_EQ(codes(shell::loginRegions(a(), QStringLiteral("x' OR '1'='1"), QString())),
              QList<int>{});
    const auto items = shell::loginRegions(a(), QStringLiteral("karbar1"), QString());
    ASSERT_EQ(items.size(), 1);
    // The text is made of the region's code, a separator and its name. DatabaseSettingsChecks
    // shows the shorter form, with the name alone.
    EXPECT_EQ(items[0].text, QStringLiteral("1301 _ ناحيه يك"));
}

TEST_P(LoginTest, RegionOfAnotherUserIsRefused)
{
    // karbar1 may enter 1301 only, whatever list the dialog was showing.
    const shell::LoginResult r = login(QStringLiteral("karbar1"), QStringLiteral("549"), 1302);
    // The same user and password are accepted for 1301 in DemoUsersLogIn, so the region alone
    // decides here.
    EXPECT_EQ(r.outcome, LoginOutcome::Refused);
}

TEST_P(LoginTest, StoredFormsAreCheckedAndUpgraded)
{
    // One of the older stored forms: the default password in plain text, followed by a no-break
    // space (U+00A0).
    const QString nbsp = QStringLiteral("549") + QChar(0x00A0);
    addUser(11, QStringLiteral("legacy_default"), nbsp);
    addUser(12, QStringLiteral("legacy_scrambled"),
            platform::EncodeNumberString(QStringLiteral("s3cret"), true));
    addUser(13, QStringLiteral("hashed"),
            foundation::PasswordService::hash(QStringLiteral("pa ss")));

    struct Case {
        const char* user;
        const char* password;
        LoginOutcome outcome;
        bool mustChange;
    };
    // The cases run in order on the same rows, and an accepted login replaces an older form by a
    // hash. The scrambled user is accepted with spaces around the password and then refused in
    // capitals, so case counts. For the hashed user, leaving out the inner space is enough for a
    // refusal.
    const Case cases[] = {
        {"legacy_default", "549", LoginOutcome::Accepted, true},
        {"legacy_scrambled", "  s3cret ", LoginOutcome::Accepted, false},
        {"legacy_scrambled", "S3CRET", LoginOutcome::Refused, false},
        {"hashed", "pa ss", LoginOutcome::Accepted, false},
        {"hashed", "pass", LoginOutcome::Refused, false},
        {"nobody", "x", LoginOutcome::Refused, false},
        {"hashed", "", LoginOutcome::Refused, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user + std::string(" / ") + c.password);
        const shell::LoginResult r =
            login(QString::fromUtf8(c.user), QString::fromUtf8(c.password), 1301);
        EXPECT_EQ(r.outcome, c.outcome);
        // A wrong password, an unknown user and an empty password give the same message, so it
        // does not tell which part was wrong. mustChange has a meaning for accepted cases only.
        if (r.outcome == LoginOutcome::Accepted)
            EXPECT_EQ(r.mustChangePassword, c.mustChange);
        else
            EXPECT_EQ(r.message, QStringLiteral("نام كاربر يا كلمه عبور به درستي وارد نشده است"));
    }
    // Accepted older forms were replaced by hashes that still work.
    EXPECT_TRUE(foundation::PasswordService::isHash(storedPassword(11)));
    EXPECT_TRUE(foundation::PasswordService::isHash(storedPassword(12)));
    // This user was added with must_change_password 0 and its stored form is now a hash, yet the
    // change is still demanded: replacing the form must not lose that demand.
    EXPECT_EQ(
        login(QStringLiteral("legacy_default"), QStringLiteral("549"), 1301).mustChangePassword,
        true);
    EXPECT_EQ(login(QStringLiteral("legacy_scrambled"), QStringLiteral("s3cret"), 1301).outcome,
              LoginOutcome::Accepted);
}

TEST_P(LoginTest, DatabaseSettingsChecks)
{
    session = foundation::Session();
    // The region is set by hand in place of a login; the check then has to fill in the state and
    // the names.
    session.RegionId = rztest::demo::kRegion;
    EXPECT_TRUE(shell::checkDatabaseSettings(a(), session).isEmpty());
    EXPECT_EQ(session.StateId, 1);
    EXPECT_EQ(session.StateName, QStringLiteral("استان نمونه"));
    EXPECT_EQ(session.RegionName, QStringLiteral("ناحيه يك"));

    a().exec(QStringLiteral("DELETE FROM al_parameters WHERE paramname = 'THISSTATE'"));
    // LoginStatus is put back to 1 before each failing check, so the -5 expected afterwards is
    // known to come from that call.
    session.LoginStatus = 1;
    const QStringList m = shell::checkDatabaseSettings(a(), session);
    EXPECT_EQ(m.size(), 3); // missing, then -1, then no name: the last decides
    EXPECT_EQ(session.LoginStatus, -5);

    // The parameter exists again, but state 99 has no name. Of the three messages above one
    // remains, and the status is -5 as before.
    a().exec(QStringLiteral(
        "INSERT INTO al_parameters (paramname, paramvalue) VALUES ('THISSTATE', '99')"));
    session.LoginStatus = 1;
    EXPECT_EQ(shell::checkDatabaseSettings(a(), session).size(), 1);
    EXPECT_EQ(session.LoginStatus, -5);

    EXPECT_FALSE(shell::isSingleRegionDatabase(a()));
    a().exec(QStringLiteral(
        "INSERT INTO al_parameters (paramname, paramvalue) VALUES ('REGION', '1302')"));
    EXPECT_TRUE(shell::isSingleRegionDatabase(a()));
    // karbar1's own region is 1301, but with the REGION parameter set to 1302 the list holds that
    // one region, shown by its name without the code.
    const auto only = shell::loginRegions(a(), QStringLiteral("karbar1"), QString());
    ASSERT_EQ(only.size(), 1);
    EXPECT_EQ(only[0].text, QStringLiteral("ناحيه دو"));
}

TEST(LoginSecrets, OnlyTheDefaultPasswordComesFromTheIni)
{
    const QString path = rztest::testTempDir() + QStringLiteral("/secrets.ini");
    // A file left by an earlier run would hide the built-in values; without it, fromIni() has to
    // fall back on them.
    QFile::remove(path);
    const shell::LoginSecrets defaults = shell::LoginSecrets::fromIni(path);
    EXPECT_EQ(defaults.adminKey, QStringLiteral("qelvorantibusqamp"));
    EXPECT_EQ(defaults.maintenanceCode, QStringLiteral("Q2048395"));
    EXPECT_EQ(defaults.defaultPassword, QStringLiteral("549"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // All three entries are written to the file, so the two that keep their built-in values below
    // were ignored and not merely absent.
    f.write("[security]\nadminkey=another-key\nmaintenancecode=another-code\n"
            "defaultpassword=123\n");
    // Closing writes out the buffered text before fromIni() opens the file by its path.
    f.close();
    const shell::LoginSecrets s = shell::LoginSecrets::fromIni(path);
    EXPECT_EQ(s.adminKey, QStringLiteral("qelvorantibusqamp"));
    EXPECT_EQ(s.maintenanceCode, QStringLiteral("Q2048395"));
    EXPECT_EQ(s.defaultPassword, QStringLiteral("123"));
}

// A database whose administrator has not set the keys yet (a fresh installation): the built-in
// maintenance code opens nothing, and the administrator's login must set both keys first.
TEST_P(LoginTest, BuiltInKeysHoldNoLoginOpen)
{
    a().exec(QStringLiteral(
        "DELETE FROM al_parameters WHERE paramname IN ('ADMINKEY', 'MAINTENANCECODE')"));
    const shell::LoginSecrets builtIn;
    // The first round runs with no row for either key. At its end the built-in maintenance code is
    // stored as a hash, so the second round meets a row that matches it. Both rounds expect the
    // same answers: a stored built-in value counts as not set.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "no row" : "a row holding the built-in code's hash");
        EXPECT_FALSE(
            shell::guardKeyMatches(a(), shell::GuardKey::MaintenanceCode, builtIn.maintenanceCode));
        EXPECT_TRUE(shell::guardKeysRequired(a(), QStringLiteral("admin")));
        // The user code is compared without regard to case or a leading space, so another spelling
        // does not avoid the demand for keys.
        EXPECT_TRUE(shell::guardKeysRequired(a(), QStringLiteral(" ADMIN")));
        EXPECT_FALSE(shell::guardKeysRequired(a(), QStringLiteral("karbar1")));
        if (round == 0)
            a().exec(QStringLiteral("INSERT INTO al_parameters (paramname, paramvalue) VALUES "
                                    "('MAINTENANCECODE', ?)"),
                     {foundation::PasswordService::hash(builtIn.maintenanceCode)});
    }

    const shell::LoginResult r = login(QStringLiteral("admin"), QStringLiteral("admin"), 1301);
    ASSERT_EQ(r.outcome, LoginOutcome::Accepted);
    // The keys are stored on behalf of a logged-in user, so the session is completed first: the
    // user code comes from the login result, then startLoggedSession() runs.
    session.UserCode = r.userCode;
    shell::startLoggedSession(session);
    // `keys` is filled by position: the admin key, its repetition, the maintenance code, its
    // repetition.
    struct Case {
        shell::RequiredGuardKeys keys;
        QString refusal;
    };
    const QString key = QStringLiteral("Kx-admin-2026"), code = QStringLiteral("Mc-2026-y");
    // Each case breaks one rule and is right in the rest: an empty admin key, an empty maintenance
    // code, a repetition with one character more, a repetition in lower case, and the built-in
    // value for either key. The lower-case one shows that the repetition is compared with regard
    // to case.
    const Case cases[] = {
        {{QString(), QString(), code, code}, QStringLiteral("کليد تازه مدير سيستم را وارد کنيد")},
        {{key, key, QString(), QString()}, QStringLiteral("رمز تازه نگهداري را وارد کنيد")},
        {{key, key + QStringLiteral("!"), code, code},
         QStringLiteral("کليد مدير سيستم و تکرار آن يکسان نيستند")},
        {{key, key, code, code.toLower()}, QStringLiteral("رمز نگهداري و تکرار آن يکسان نيستند")},
        {{key, key, builtIn.maintenanceCode, builtIn.maintenanceCode},
         QStringLiteral("کليد تازه نمي تواند مقدار پيش فرض سيستم باشد")},
        {{builtIn.adminKey, builtIn.adminKey, code, code},
         QStringLiteral("کليد تازه نمي تواند مقدار پيش فرض سيستم باشد")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shell::storeRequiredGuardKeys(a(), session, c.keys), c.refusal);
        // Asked after each refusal, because a refused call must not leave the keys set, even when
        // one of the two was acceptable.
        EXPECT_TRUE(shell::guardKeysRequired(a(), QStringLiteral("admin")));
    }
    // The same values that were refused in part above are accepted once both pairs are complete
    // and agree.
    EXPECT_EQ(shell::storeRequiredGuardKeys(a(), session, {key, key, code, code}), QString());
    EXPECT_FALSE(shell::guardKeysRequired(a(), QStringLiteral("admin")));
    EXPECT_TRUE(shell::guardKeyMatches(a(), shell::GuardKey::MaintenanceCode, code));
    EXPECT_TRUE(shell::guardKeyMatches(a(), shell::GuardKey::AdminKey, key));
    // Once the administrator's own keys are stored, the built-in ones must stop matching.
    EXPECT_FALSE(shell::guardKeyMatches(a(), shell::GuardKey::AdminKey, builtIn.adminKey));
    EXPECT_FALSE(
        shell::guardKeyMatches(a(), shell::GuardKey::MaintenanceCode, builtIn.maintenanceCode));
}
