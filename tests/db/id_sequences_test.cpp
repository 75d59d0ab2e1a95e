/*
 * Tests GetNextSeqId, which hands out keys from a row in al_seqs and checks that row against the
 * keys already in the table. A usable stored value n gives n + 1 and leaves n + 2 behind. A value
 * that is missing, unusable or behind the table is repaired from the table's own keys. The
 * fixture's helpers set up both sides, then next() and nextval() show the id and what was stored.
 */
#include "db/connection.h"
#include "db/db_error.h"
#include "db/id_sequences.h"
#include "support/db_fixture.h"

#include <QSet>
#include <thread>

using namespace rztest;

class IdSequenceTest : public DbTest
{
protected:
    void keys(std::initializer_list<qint64> ids)
    {
        for (qint64 id : ids)
            a().exec(QStringLiteral("INSERT INTO p_states (id, name) VALUES (?, ?)"),
                     {id, QStringLiteral("s")});
    }
    void keyRange(qint64 from, qint64 to)
    {
        for (qint64 id = from; id <= to; ++id)
            keys({id});
    }
    void stored(const QVariant& value)
    {
        a().exec(QStringLiteral("INSERT INTO al_seqs (seqname, nextval) VALUES (?, ?)"),
                 {QStringLiteral("S"), value});
    }
    qint64 next()
    {
        return db::GetNextSeqId(a(), QStringLiteral("S"), QStringLiteral("p_states"),
                                QStringLiteral("id"));
    }
    QVariant nextval()
    {
        return a().scalar(QStringLiteral("SELECT nextval FROM al_seqs WHERE seqname = ?"),
                          {QStringLiteral("S")});
    }
};
RZ_INSTANTIATE_DB_TEST(IdSequenceTest);

// One starting state and its result. A range such as 1 to 0 means an empty table.
struct SeqCase {
    const char* name;
    qint64 keysFrom, keysTo; // table keys keysFrom..keysTo (none when keysTo < keysFrom)
    QList<qint64> extraKeys; // further keys
    QVariant nextval;        // stored value; invalid QVariant = no row
    qint64 expected;         // id handed out
    qint64 expectedNextval;  // stored afterwards
};

// With 10 stored and keys up to 10, the id is 11 and 12 is stored. With keys up to 15, 11 is
// already taken, so the repair starts from 15 and gives 16 and 17. The key 100000005 lies above
// the ceiling and is left out, so keys 1 to 5 give 6. An empty table does not pull a valid row
// back: 40 still gives 41.
TEST_P(IdSequenceTest, StepsRepairsAndCeiling)
{
    const SeqCase cases[] = {
        {"empty table, no row", 1, 0, {}, QVariant(), 1, 2},
        {"fast path", 1, 10, {}, 10, 11, 12},
        {"sequence behind the table", 1, 15, {}, 10, 16, 17},
        {"foreign keys ignored by repair", 1, 5, {100000005}, QVariant(), 6, 7},
        {"ceiling replaced by repair", 1, 0, {}, 100000000, 1, 2},
        {"ceiling with keys", 1, 3, {}, 99999999, 4, 5},
        {"null value repaired", 1, 4, {}, QVariant(QMetaType(QMetaType::LongLong)), 5, 6},
        {"negative value", 1, 0, {}, -7, 1, 2},
        {"empty table, row ahead", 1, 0, {}, 40, 41, 42},
    };
    for (const SeqCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one database, so both tables are emptied before each.
        a().exec(QStringLiteral("DELETE FROM p_states"));
        a().exec(QStringLiteral("DELETE FROM al_seqs"));
        keyRange(c.keysFrom, c.keysTo);
        for (qint64 k : c.extraKeys)
            keys({k});
        // A typed null is still a valid QVariant, so that case stores a row holding null, while a
        // default QVariant stores no row.
        if (c.nextval.isValid()) stored(c.nextval);
        EXPECT_EQ(next(), c.expected);
        EXPECT_EQ(nextval().toLongLong(), c.expectedNextval);
    }
}

TEST_P(IdSequenceTest, ATableWithoutAFreeKeyIsRefusedInPersian)
{
    // The largest key is already 99999999, so a repair that starts from it finds no number left
    // below the ceiling.
    keys({99999999});
    try {
        next();
        ADD_FAILURE() << "a key at the floor was handed out";
    } catch (const db::DbError& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("شناسه آزادي"))) << e.text().toStdString();
        EXPECT_TRUE(e.text().contains(QStringLiteral("p_states")));
    }
    // The refusal must not leave a transaction open on the connection.
    EXPECT_EQ(a().transactionDepth(), 0);
}

TEST_P(IdSequenceTest, SuccessiveIdsAdvanceByTwo)
{
    keyRange(1, 10);
    stored(10);
    EXPECT_EQ(next(), 11);
    // No row with key 11 was inserted, so the step to 13 comes from the stored value alone.
    // Inserting 13 then does not disturb it: 14 is stored and 15 follows.
    EXPECT_EQ(next(), 13);
    keys({13});
    EXPECT_EQ(next(), 15);
}

TEST_P(IdSequenceTest, CorruptTextValueIsRepairedOnSqlite)
{
    // SQLite lets a numeric column hold text that does not convert to a number, so this state can
    // only be set up there.
    if (backend() != Backend::SQLite) GTEST_SKIP() << "PostgreSQL's typed column cannot hold text";
    keyRange(1, 3);
    stored(QStringLiteral("garbage"));
    EXPECT_EQ(next(), 4);
    EXPECT_EQ(nextval().toLongLong(), 5);
}

TEST_P(IdSequenceTest, UnknownTableIsADatabaseErrorAndChangesNothing)
{
    stored(10);
    EXPECT_THROW(db::GetNextSeqId(a(), QStringLiteral("S"), QStringLiteral("no_such_table"),
                                  QStringLiteral("id")),
                 db::DbError);
    // A table name cannot be bound as a value, so one that carries more SQL has to be refused.
    EXPECT_THROW(db::GetNextSeqId(a(), QStringLiteral("S"), QStringLiteral("p_states; delete"),
                                  QStringLiteral("id")),
                 db::DbError);
    EXPECT_EQ(nextval().toLongLong(), 10);
    EXPECT_EQ(a().transactionDepth(), 0);
}

TEST_P(IdSequenceTest, ExhaustedSequenceIsRefused)
{
    keys({99999999});
    EXPECT_THROW(next(), db::DbError);
}

TEST_P(IdSequenceTest, EightClientsNeverShareAnId)
{
    constexpr int kThreads = 8;
    constexpr int kPerThread = 1000;
    // Sized before the threads start, and each thread writes only to its own slot, so no lock is
    // needed.
    std::vector<std::vector<qint64>> got(kThreads);
    std::vector<std::string> errors(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            try {
                // Each thread opens its own connection, so the clients compete in the database and
                // not for one shared object. No SHARED row is stored beforehand, so they also
                // compete over its creation.
                auto c = database().connect();
                for (int i = 0; i < kPerThread; ++i)
                    got[t].push_back(db::GetNextSeqId(*c, QStringLiteral("SHARED"),
                                                      QStringLiteral("p_states"),
                                                      QStringLiteral("id")));
            } catch (const db::DbError& e) {
                // An exception that leaves a thread's function ends the whole process, so the
                // error is kept and checked after the join.
                errors[t] = e.text().toStdString();
            }
        });
    }
    for (auto& th : threads)
        th.join();
    QSet<qint64> all;
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(errors[t], "");
        for (qint64 id : got[t])
            all.insert(id);
    }
    // A set drops duplicates, so it reaches 8000 only if no id was handed out twice. The ids are
    // never inserted into p_states, so the sequence row alone has to keep them apart.
    EXPECT_EQ(all.size(), kThreads * kPerThread);
}
