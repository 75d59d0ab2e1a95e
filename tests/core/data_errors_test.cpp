/*
 * Checks how an exception becomes the message a user reads and the details kept beside it. Each
 * case gives an action to failureOf, which passes whatever was thrown, with the fixture's
 * connection, to describeDataFailure. The test then looks at message and details separately, for
 * failures from the database, from std::runtime_error and from a thrown int.
 */
#include "core/abort.h"
#include "core/data_errors.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "support/db_fixture.h"

#include <stdexcept>

using namespace rztest;

namespace
{
class DataErrorsTest : public DbTest
{
protected:
    // An action that throws nothing records a test failure and yields an empty result, so the
    // caller's checks still run.
    DataActionFailure failureOf(const std::function<void()>& action)
    {
        try {
            action();
        } catch (...) {
            return describeDataFailure(a(), std::current_exception());
        }
        ADD_FAILURE() << "nothing was thrown";
        return {};
    }
};
RZ_INSTANTIATE_DB_TEST(DataErrorsTest);

// Tests ASCII letters only, so digits, punctuation and Persian text pass.
bool hasLatinLetter(const QString& s)
{
    for (QChar c : s)
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) return true;
    return false;
}
} // namespace

// Every failure a form shows reads in Persian: the database's or a library's own English text
// stays in the details.
TEST_P(DataErrorsTest, WhatTheUserReadsIsPersianWithTheRawTextInTheDetails)
{
    const DataActionFailure missing =
        failureOf([&] { a().query(QStringLiteral("SELECT * FROM no_such_table_here")); });
    EXPECT_TRUE(missing.message.startsWith(QStringLiteral("خطا در بروز رساني پايگاه داده")));
    EXPECT_FALSE(hasLatinLetter(missing.message)) << missing.message.toStdString();
    EXPECT_TRUE(missing.details.contains(QStringLiteral("no_such_table_here")));

    a().exec(QStringLiteral("INSERT INTO p_states (id, name) VALUES (1, 'a')"));
    // Repeats id 1, so this insert is the one that must fail.
    const DataActionFailure twice = failureOf(
        [&] { a().exec(QStringLiteral("INSERT INTO p_states (id, name) VALUES (1, 'b')")); });
    EXPECT_TRUE(twice.message.contains(QStringLiteral("تكراري"))) << twice.message.toStdString();
    EXPECT_FALSE(twice.details.isEmpty());

    const DataActionFailure library = failureOf([] { throw std::runtime_error("bad_alloc"); });
    EXPECT_FALSE(hasLatinLetter(library.message)) << library.message.toStdString();
    EXPECT_EQ(library.details, QStringLiteral("bad_alloc"));

    // A text already in Persian becomes the message itself, unlike bad_alloc above.
    const DataActionFailure ours =
        failureOf([] { throw std::runtime_error("گزارش هيچ ستوني ندارد"); });
    EXPECT_EQ(ours.message, QStringLiteral("گزارش هيچ ستوني ندارد"));

    // An int has no what() to read, yet the user must still get a message.
    const DataActionFailure unknown = failureOf([] { throw 7; });
    EXPECT_FALSE(unknown.message.isEmpty());
    EXPECT_FALSE(hasLatinLetter(unknown.message));
}
