/*
 * Checks that queryReadOnly runs a text only if it is a single statement and not transaction
 * control. The main test feeds it texts whose semicolons hide in strings, quoted names, comments
 * and dollar quotes, each inside an open transaction that is then committed. Three rows planted in
 * SetUp show whether a hidden DELETE got through. A second test checks the refusal's wording and
 * the binding of placeholders.
 */
#include "db/connection.h"
#include "db/db_error.h"
#include "db/transaction.h"
#include "support/db_fixture.h"

using namespace rztest;

namespace
{

class OneStatementTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // The base SetUp may have skipped or failed, and returning from it does not stop this
        // function, so the connection must not be used then.
        if (IsSkipped() || HasFatalFailure()) return;
        for (const char* name : {"K1", "K2", "K3"})
            a().exec(
                QStringLiteral("INSERT INTO al_parameters (paramname, paramvalue) VALUES (?, 'v')"),
                {QString::fromLatin1(name)});
    }
    int kept()
    {
        // The underscore matches exactly one character, so K1, K2 and K3 are counted.
        return int(a().scalar(QStringLiteral(
                                  "SELECT COUNT(*) FROM al_parameters WHERE paramname LIKE 'K_'"))
                       .toInt());
    }
    bool pg() const { return backend() == Backend::PostgreSQL; }
};
RZ_INSTANTIATE_DB_TEST(OneStatementTest);

// RunsOnPostgres marks texts that are one statement under PostgreSQL's rules but must be refused
// on SQLite.
enum Outcome { Runs, Refused, RunsOnPostgres };

struct Case {
    const char* sql;
    Outcome outcome;
};

} // namespace

TEST_P(OneStatementTest, AReadOnlyTextOfMoreThanOneStatementIsRefusedAndWritesNothing)
{
    // In 'a'';' the doubled quote keeps the string open, so its first semicolon is data and only
    // the next one ends the statement. In x$$$ the dollars belong to the name; taken as an opening
    // quote, they would hide the COMMIT after them. In E'\' PostgreSQL reads the backslash as
    // escaping the quote, so the string runs on to the end, while SQLite ends it there and meets a
    // DELETE. One closing semicolon with nothing after it is allowed.
    const Case cases[] = {
        {"SELECT 1; DELETE FROM al_parameters", Refused},
        {"SELECT 1; COMMIT; DELETE FROM al_parameters", Refused},
        {"SELECT 1 AS x$$$; ROLLBACK; DELETE FROM al_parameters; SELECT 1 AS y$$$", Refused},
        {"SELECT 1 AS x$$$; COMMIT; SELECT 1 AS y$$$", Refused},
        {"SELECT 'a'';'; DELETE FROM al_parameters", Refused},
        {"SELECT \"a;\" FROM (SELECT 1 AS \"a;\") t; DELETE FROM al_parameters", Refused},
        {"SELECT 1 /* ; */; DELETE FROM al_parameters", Refused},
        // PostgreSQL's comments nest: there the whole tail is one comment.
        {"SELECT 1 /* /* */ ; DELETE FROM al_parameters; -- */", RunsOnPostgres},
        {"SELECT 1 -- x\n; DELETE FROM al_parameters", Refused},
        {"SELECT $$;$$; DELETE FROM al_parameters", Refused},
        {"SELECT $t$ a $t$; BEGIN; DELETE FROM al_parameters", Refused},
        {"SELECT E'\\';DELETE FROM al_parameters;--'", RunsOnPostgres},
        {"SELECT 'unclosed; DELETE FROM al_parameters", Refused},
        {"COMMIT", Refused},
        {"ROLLBACK", Refused},
        {" /* x */ BEGIN", Refused},
        {"SAVEPOINT s", Refused},
        {"SELECT ';' AS a", Runs},
        {"SELECT 1 AS x$$$", Runs},
        {"SELECT 1 AS a -- ; DELETE FROM al_parameters", Runs},
        {"SELECT 1 AS a /* ; */;", Runs},
        {"SELECT \"a;\" FROM (SELECT 1 AS \"a;\") t", Runs},
        {"SELECT $$a;b$$ AS d", RunsOnPostgres},
    };
    for (const Case& c : cases) {
        const QString sql = QString::fromUtf8(c.sql);
        const bool runs = c.outcome == Runs || (c.outcome == RunsOnPostgres && pg());
        {
            // As stored texts run: in a savepoint of an open transaction.
            db::Tx tx(a());
            if (runs) {
                EXPECT_NO_THROW(a().queryReadOnly(sql)) << c.sql;
            } else {
                try {
                    a().queryReadOnly(sql);
                    ADD_FAILURE() << "ran: " << c.sql;
                } catch (const db::DbError& e) {
                    // The refusal speaks Persian, or is the server's own parse error.
                    EXPECT_FALSE(e.text().isEmpty()) << c.sql;
                }
            }
            // Committed after a refusal too: a DELETE that had slipped through would become
            // permanent and show in the count below. It also shows that the caller's transaction
            // survives the refusal.
            tx.commit();
        }
        EXPECT_EQ(kept(), 3) << c.sql;
        EXPECT_EQ(a().transactionDepth(), 0);
    }
}

TEST_P(OneStatementTest, ARefusalIsPersianAndBoundValuesStillBind)
{
    try {
        a().queryReadOnly(QStringLiteral("SELECT 1; DELETE FROM al_parameters"));
        FAIL();
    } catch (const db::DbError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("متن دستور بيش از يک دستور دارد و اجرا نشد"));
    }
    // A '?' inside a string or comment is no placeholder; the others bind in order.
    const QString escaped = pg() ? QStringLiteral("E'\\?'") : QStringLiteral("'?'");
    // Of the six question marks, only the two in the WHERE clause take values. Counting one from a
    // string or comment would shift the binding or leave a value missing.
    const db::Rows rows = a().queryReadOnly(
        QStringLiteral("SELECT '?' AS q, %1 AS e /* ? */, paramname FROM al_parameters "
                       "WHERE paramname = ? OR paramname = ? ORDER BY paramname -- ?")
            .arg(escaped),
        {QStringLiteral("K3"), QStringLiteral("K1")});
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.value(0, QStringLiteral("q")).toString(), QStringLiteral("?"));
    EXPECT_EQ(rows.value(0, QStringLiteral("e")).toString(), QStringLiteral("?"));
    // The values are bound as K3, K1, but the rows are ordered by name, so K3 comes second.
    EXPECT_EQ(rows.value(1, QStringLiteral("paramname")).toString(), QStringLiteral("K3"));
}
