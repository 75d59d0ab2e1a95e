/*
 * Exercises shell::changePassword against the demo database. One test feeds it input that must be
 * refused and expects a particular message for each case; the other follows an accepted change
 * into the user's al_users row and then on to a second change. Both go through one helper that
 * fixes the user, so cases differ only in the forced flag and the three typed texts.
 */
#include "core/password_service.h"
#include "db/connection.h"
#include "shell/change_password_logic.h"
#include "support/db_fixture.h"

using namespace rztest;

class ChangePasswordTest : public DemoDbTest
{
protected:
    // The id 3 and the code karbar1 stand for one user: the tests read row 3 back and offer the
    // code itself as a password.
    QString change(bool forced, const char* current, const char* next, const char* repeat, bool& ok)
    {
        return shell::changePassword(
            a(), passwords, 3, QStringLiteral("karbar1"), forced,
            {QString::fromUtf8(current), QString::fromUtf8(next), QString::fromUtf8(repeat)}, ok);
    }
    foundation::PasswordService passwords;
};
RZ_INSTANTIATE_DB_TEST(ChangePasswordTest);

TEST_P(ChangePasswordTest, ChecksInOrder)
{
    struct Case {
        bool forced;
        const char* current;
        const char* next;
        const char* repeat;
        const char* message;
    };
    // Rows that break two rules pin which message wins: "wrong" with "abc" reports the length, not
    // the current password. " karbar1 " passes the comparison with "karbar1" and is then refused
    // as the user code, so trimming comes before both checks.
    const Case cases[] = {
        {false, " ", "abcd", "abcd", "كلمه عبور فعلي را وارد نماييد"},
        {false, "549", "  ", "", "كلمه عبور جديد را وارد نماييد"},
        {false, "549", "abcd", "abce", "كلمه عبور جديد و تايپ مجدد آن بايد يكي باشد"},
        {false, "549", " karbar1 ", "karbar1", "كلمه عبور و كد كاربر نمي تواند يكسان باشد"},
        {false, "549", "abc", "abc", "رمز عبور وارد شده بايد بيش از 3 كاراكتر باشد"},
        {false, "wrong", "abcd", "abcd", "كلمه عبور فعلي درست وارد نشده است"},
        {true, "wrong", "abc", "abc", "رمز عبور وارد شده بايد بيش از 3 كاراكتر باشد"},
        // The rule holds for the trimmed text that would be stored.
        {true, "549", "   ab", "   ab", "رمز عبور وارد شده بايد بيش از 3 كاراكتر باشد"},
        {true, "549", "abc   ", "abc   ", "رمز عبور وارد شده بايد بيش از 3 كاراكتر باشد"},
    };
    for (const Case& c : cases) {
        // Starts as true so that the false expected below must have been written by the call.
        bool ok = true;
        EXPECT_EQ(change(c.forced, c.current, c.next, c.repeat, ok), QString::fromUtf8(c.message))
            << c.message;
        EXPECT_FALSE(ok);
    }
}

TEST_P(ChangePasswordTest, NewPasswordIsStoredHashedAndClearsTheMarker)
{
    bool ok = false;
    EXPECT_EQ(change(true, "549", " abcd ", "abcd", ok),
              QStringLiteral("كلمه عبور با موفقيت تغيير يافت"));
    EXPECT_TRUE(ok);
    const db::Rows r = a().query(
        QStringLiteral("SELECT password, must_change_password FROM al_users WHERE id = 3"));
    EXPECT_TRUE(foundation::PasswordService::isHash(r[0].text(QStringLiteral("password"))));
    EXPECT_EQ(r[0].integer(QStringLiteral("must_change_password")), 0);
    // Verifying the bare "abcd" shows that the spaces typed around it were dropped before hashing.
    EXPECT_TRUE(
        passwords.verify(r[0].text(QStringLiteral("password")), false, QStringLiteral("abcd")).ok);
    // A voluntary change now needs the new password as the current one.
    EXPECT_EQ(change(false, "549", "efgh", "efgh", ok),
              QStringLiteral("كلمه عبور فعلي درست وارد نشده است"));
    change(false, "abcd", "efgh", "efgh", ok);
    EXPECT_TRUE(ok);
}
