/*
 * Checks the rules of user administration directly against a demo database, with no window in
 * between. Each test makes a short-lived UsersAdmin through admin(), which ties together the
 * database connection, the fixture's password service and an administrator session, then reads the
 * tables back with plain SQL. The tests count on the demo data holding two users, ids 1 and 3.
 * Refused calls go through refusal(), which turns the outcome into a text that can be compared.
 */
#include "core/abort.h"
#include "core/password_service.h"
#include "core/session.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "db/rows.h"
#include "refusal.h"
#include "shell/users_logic.h"
#include "support/db_fixture.h"

#include <QDate>

using namespace rztest;
using shell::LetterLimits;
using shell::UserRoleValues;
using shell::UserValues;

class UsersLogicTest : public DemoDbTest
{
protected:
    // The administrator's window opened as karbar1 (id 3); the admin is id 1.
    shell::UsersAdmin admin() { return shell::UsersAdmin(a(), passwords, session); }
    int count(const QString& sql, const QVariantList& p = {}) { return a().scalar(sql, p).toInt(); }
    foundation::PasswordService passwords;
    foundation::Session session = [] {
        foundation::Session s;
        // The session's own user is 3, which is why deleteUser(3) is refused as deleting oneself.
        s.UserId = 3;
        s.IsAdmin = true;
        return s;
    }();
};
RZ_INSTANTIATE_DB_TEST(UsersLogicTest);

TEST_P(UsersLogicTest, SaveChecksInOrder)
{
    struct Case {
        QVariant id;
        const char* code;
        const char* name;
        const char* message;
    };
    // The first row lacks both code and name and expects the message about the code, so the code
    // is checked before the name. " KARBAR1 " is refused against the stored karbar1, so outer
    // spaces and letter case do not count.
    const Case cases[] = {
        {{}, "  ", "", "كد كاربر را وارد نماييد"},
        {{}, "new", " ", "نام كاربر را وارد نماييد"},
        {{}, " KARBAR1 ", "نام ديگر", "كد كاربر تكراري مي باشد"},
        {{}, "Admin", "نام ديگر", "كد كاربر تكراري مي باشد"},
        {{}, "karbar2", "كاربر ناحيه يك", "نام كاربر تكراري مي باشد"},
        {3, "karbar1", "كاربر ناحيه يك", "<accepted>"}, // its own row does not count
    };
    for (const Case& c : cases) {
        UserValues u{c.id, QString::fromUtf8(c.code), QString::fromUtf8(c.name), {}};
        EXPECT_EQ(refusal([&] { admin().saveUser(u, {}); }), QString::fromUtf8(c.message))
            << c.code;
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM al_users")), 2);
}

TEST_P(UsersLogicTest, NewUserGetsAnIdAndTheDefaultPasswordHashedWithTheMarker)
{
    const int id =
        admin().saveUser({{}, QStringLiteral(" karbar2 "), QStringLiteral("دو"), 1002}, {});
    EXPECT_GT(id, 3);
    const db::Rows r = a().query(QStringLiteral("SELECT * FROM al_users WHERE id = ?"), {id});
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0].text(QStringLiteral("usercode")), QStringLiteral("karbar2"));
    EXPECT_EQ(r[0].integer(QStringLiteral("personnel_id")), 1002);
    EXPECT_EQ(r[0].integer(QStringLiteral("must_change_password")), 1);
    const QString stored = r[0].text(QStringLiteral("password"));
    EXPECT_TRUE(foundation::PasswordService::isHash(stored));
    // The second argument carries the must-change marker, 1 in this row; with it on, the default
    // password matches and asks for a change.
    EXPECT_TRUE(passwords.verify(stored, true, QStringLiteral("549")).mustChange);
    // Saving again keeps the password the user has.
    passwords.setPassword(a(), id, QStringLiteral("secret1"));
    admin().saveUser({id, QStringLiteral("karbar2"), QStringLiteral("دو"), {}}, {});
    EXPECT_TRUE(
        passwords
            .verify(a().scalar(QStringLiteral("SELECT password FROM al_users WHERE id = ?"), {id})
                        .toString(),
                    false, QStringLiteral("secret1"))
            .ok);
}

TEST_P(UsersLogicTest, LimitsAreWrittenBoundAndDroppedWhenCleared)
{
    LetterLimits l;
    l.orgSql = QStringLiteral("O.name = 'x''; DROP TABLE al_users; --'");
    l.orgFarsi = QStringLiteral("[نام] = 'x'");
    admin().saveUser({3, QStringLiteral("karbar1"), QStringLiteral("كاربر ناحيه يك"), {}}, l);
    EXPECT_EQ(admin().loadLimits(3), l);
    // Only the SQL text is blanked while orgFarsi keeps its text, yet the row must go: a
    // description alone does not keep a limit.
    l.orgSql = QStringLiteral("  ");
    admin().saveUser({3, QStringLiteral("karbar1"), QStringLiteral("كاربر ناحيه يك"), {}}, l);
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM al_userrolesignreclimit WHERE user_id = 3")), 0);
    // The DROP TABLE inside orgSql was stored as data; had it been run, this count would fail.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM al_users")), 2);
}

TEST_P(UsersLogicTest, AFailingLimitsWriteLeavesNoUser)
{
    a().exec(QStringLiteral("DROP TABLE al_userrolesignreclimit"));
    LetterLimits l;
    // A limit that is not blank gives the save something to write into the dropped table. The new
    // user must not remain when that write fails, so user and limits are saved together or not at
    // all.
    l.postSql = QStringLiteral("OP.id = 1");
    EXPECT_THROW(admin().saveUser({{}, QStringLiteral("karbar2"), QStringLiteral("دو"), {}}, l),
                 db::DbError);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM al_users WHERE usercode = 'karbar2'")), 0);
}

TEST_P(UsersLogicTest, DeleteRemovesEverythingThatHangsOnTheUser)
{
    LetterLimits l;
    l.personnelSql = QStringLiteral("P.f_jnc = 1");
    const int id = admin().saveUser({{}, QStringLiteral("karbar2"), QStringLiteral("دو"), {}}, l);
    admin().addRegion(id, 1301);
    // Limits and regions already have a row for the new user; this grant fills the third table, so
    // that each zero in the loop below shows a real removal.
    a().exec(QStringLiteral("INSERT INTO al_usersroles (id, user_id, role_id) VALUES (?, ?, 1)"),
             {900, id});
    EXPECT_EQ(refusal([&] { admin().deleteUser(3); }),
              QStringLiteral("شما امكان حذف كاربر خود را نداريد"));
    // Refused as well, but without a text: an accepted call would read "<accepted>".
    EXPECT_EQ(refusal([&] { admin().deleteUser(1); }), QString()); // the admin
    admin().deleteUser(id);
    for (const char* t : {"al_usersroles", "al_user_regions", "al_userrolesignreclimit"})
        EXPECT_EQ(
            count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE user_id = ?").arg(QLatin1String(t)),
                  {id}),
            0)
            << t;
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM al_users")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM al_usersroles WHERE user_id = 3")), 1);
}

TEST_P(UsersLogicTest, ResetStoresTheDefaultHashedAndProtectsTheAdminInAnyCase)
{
    passwords.setPassword(a(), 3, QStringLiteral("secret1"));
    EXPECT_EQ(admin().resetPassword(3, QStringLiteral("karbar1")),
              QStringLiteral("رمز كاربر به 549 تغيير يافت"));
    const db::Rows r = a().query(
        QStringLiteral("SELECT password, must_change_password FROM al_users WHERE id = 3"));
    EXPECT_EQ(r[0].integer(QStringLiteral("must_change_password")), 1);
    EXPECT_TRUE(passwords.verify(r[0].text(QStringLiteral("password")), true, QStringLiteral("549"))
                    .mustChange);
    const QString adminBefore =
        a().scalar(QStringLiteral("SELECT password FROM al_users WHERE id = 1")).toString();
    // The refusal holds for the code in any case and with a space in front; the stored text
    // compared afterwards shows that none of the three calls wrote.
    for (const char* code : {"admin", " ADMIN", "Admin"})
        EXPECT_EQ(refusal([&] { admin().resetPassword(1, QString::fromUtf8(code)); }),
                  QStringLiteral("رمز كاربر admin را نمي توان تغيير داد "));
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT password FROM al_users WHERE id = 1")).toString(),
              adminBefore);
}

TEST_P(UsersLogicTest, RoleChecksInOrder)
{
    const QVariant today = QDate::currentDate().startOfDay();
    struct Case {
        UserRoleValues r;
        QVariant current;
        bool isNew;
        const char* message;
    };
    // The third row has no user of its own and still gets as far as the role check, because the
    // current user 3 stands in. The fourth does the same and is refused, as user 3 already holds
    // role 1.
    const Case cases[] = {
        {{{}, 3, 1, {}}, 3, true, "تاريخ تخصيص را مشخص نماييد"},
        {{{}, {}, 1, today}, {}, true, "يك كاربر را براي تخصيص انتخاب نماييد"},
        {{{}, {}, {}, today}, 3, true, "يك نقش را براي تخصيص انتخاب نماييد"},
        {{{}, {}, 1, today}, 3, true, "تخصيص تكراري مي باشد"},
        {{1, 3, 1, today},
         3,
         false,
         "<accepted>"}, // an existing grant may keep or take a held role
    };
    for (const Case& c : cases) {
        // checkUserRole writes into its argument, so each case works on a copy.
        UserRoleValues r = c.r;
        EXPECT_EQ(refusal([&] { admin().checkUserRole(r, c.current, c.isNew); }),
                  QString::fromUtf8(c.message));
    }
    UserRoleValues fresh{{}, {}, 1, today};
    admin().checkUserRole(fresh, 1, true);
    // The check also completes a new grant: it gives it an id and, as no user was set, takes the
    // current user, 1.
    EXPECT_FALSE(fresh.id.isNull());
    EXPECT_EQ(fresh.userId.toInt(), 1);
}

TEST_P(UsersLogicTest, RegionsOfAUserAndTheirCandidates)
{
    auto codes = [](const db::Rows& r) {
        QList<int> out;
        for (int i = 0; i < r.size(); ++i)
            out << int(r[i].integer(QStringLiteral("code")));
        return out;
    };
    using shell::RegionCandidates;
    EXPECT_EQ(codes(admin().userRegions(3)), QList<int>{1301});
    EXPECT_EQ(codes(admin().regionCandidates(3, 1, RegionCandidates::CurrentState)),
              QList<int>{1302});
    admin().addRegion(3, 1302);
    admin().addRegion(3, 0);
    EXPECT_EQ(codes(admin().userRegions(3)), (QList<int>{1301, 1302}));
    // 1301 and 1302 are both held now and region 0 added nothing, so no candidate is left;
    // removing 1301 below makes it a candidate again.
    EXPECT_TRUE(codes(admin().regionCandidates(3, 1, RegionCandidates::WithPersonnel)).isEmpty());
    admin().removeRegion(3, 1301);
    EXPECT_EQ(codes(admin().userRegions(3)), QList<int>{1302});
    EXPECT_EQ(codes(admin().regionCandidates(3, 1, RegionCandidates::WithPersonnel)),
              QList<int>{1301});
}
