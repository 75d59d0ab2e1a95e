/*
 * Checks that server::lookup, given a LookupMemo, reads a query from the database once for each
 * pair of statement text and typed values and then repeats that answer. The tests read rz_memo,
 * change v behind the memo through setAll, and read again: an old figure proves a remembered
 * answer, a new one a fresh read. The table is made anew for each test, after the base set-up.
 */
#include "db/connection.h"
#include "server/common/lookup_memo.h"
#include "support/db_fixture.h"

using namespace rztest;

class LookupMemoTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        a().exec(QStringLiteral("CREATE TABLE rz_memo (k TEXT, v INTEGER)"));
        a().exec(QStringLiteral("INSERT INTO rz_memo (k, v) VALUES ('', 1), ('a', 2)"));
    }
    void setAll(int v) { a().exec(QStringLiteral("UPDATE rz_memo SET v = ?"), {v}); }
};
RZ_INSTANTIATE_DB_TEST(LookupMemoTest);

TEST_P(LookupMemoTest, EachStatementAndValuesAreReadOnce)
{
    server::LookupMemo memo;
    const QString sql = QStringLiteral("SELECT COUNT(*), SUM(v) FROM rz_memo WHERE k = ? OR "
                                       "(k IS NULL AND CAST(? AS TEXT) IS NULL) OR v = ?");
    const auto sum = [&](const QString& text, const QVariantList& params) {
        return server::lookup(a(), &memo, text, params).value(0, 1).toInt();
    };
    EXPECT_EQ(sum(sql, {QStringLiteral(""), QStringLiteral(""), 0}), 1);
    EXPECT_EQ(sum(sql, {QStringLiteral("a"), QStringLiteral("a"), 0}), 2);
    setAll(10);
    // The same values, also through a copy of the text made elsewhere, give what was read.
    EXPECT_EQ(sum(sql, {QStringLiteral(""), QStringLiteral(""), 0}), 1);
    // Joining two pieces gives the text a buffer of its own, so the hit below shows that
    // statements are matched by content, not by address.
    const QString copy = QString(sql.left(20)) + sql.mid(20);
    ASSERT_NE(copy.constData(), sql.constData());
    EXPECT_EQ(sum(copy, {QStringLiteral("a"), QStringLiteral("a"), 0}), 2);
    // Other values are read now: a null text is not the empty one, a number is not its text.
    EXPECT_EQ(sum(sql, {QString(), QString(), 0}), 0);
    EXPECT_EQ(sum(sql, {QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("10")}), 20);
    EXPECT_EQ(sum(sql, {QStringLiteral("a"), QStringLiteral("a"), 10}), 20);
    // A 64-bit zero is not the remembered int zero: 10 is read now, where a match would have given
    // 2.
    EXPECT_EQ(sum(sql, {QStringLiteral("a"), QStringLiteral("a"), Q_INT64_C(0)}), 10);
    // Without a memo every read goes to the database.
    setAll(3);
    EXPECT_EQ(server::lookup(a(), nullptr, sql, {QStringLiteral("a"), QStringLiteral("a"), 0})
                  .value(0, 1)
                  .toInt(),
              3);
}

TEST_P(LookupMemoTest, DatesAreKeptByDay)
{
    server::LookupMemo memo;
    const QString sql = QStringLiteral("SELECT v, CAST(? AS DATE) FROM rz_memo WHERE k = 'a'");
    const auto read = [&](const QDate& d) {
        return server::lookup(a(), &memo, sql, {d}).value(0, 0).toInt();
    };
    EXPECT_EQ(read(QDate(2026, 3, 21)), 2);
    setAll(7);
    EXPECT_EQ(read(QDate(2026, 3, 21)), 2);
    // The date does not filter the rows, so v alone tells the source: 2 is remembered, 7 was read
    // after setAll.
    EXPECT_EQ(read(QDate(2026, 3, 22)), 7);
    EXPECT_EQ(read(QDate()), 7);
}
