/*
 * Checks how the database schema is read and changed: names of relations, columns with their keys,
 * view replacement and scripts, planner statistics, identity values, transaction locks and foreign
 * keys. All tests but the foreign-key one start with makeProbe(), which lays out the same small
 * schema, and then work through the connection a(). The lock test also opens two connections of
 * its own, because one session cannot wait for itself. Where PostgreSQL and SQLite keep their
 * statistics differently, the test branches on the dialect.
 */
#include "db/catalogue.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "db/locks.h"
#include "db/transaction.h"
#include "support/db_fixture.h"

#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <thread>

using namespace rztest;

class CatalogueTest : public DbTest
{
protected:
    // Makes two tables, an index and a view, but no rows; tests insert what they need. Identity
    // and blob columns are spelled differently by each server, so the dialect supplies them.
    // rz_probe has a single identity key, rz_probe_pair a key of two columns that the caller
    // fills.
    void makeProbe()
    {
        a().exec(QStringLiteral("CREATE TABLE rz_probe (id %1, code VARCHAR(12) NOT NULL, "
                                "note TEXT, amount NUMERIC(12,2), pic %2)")
                     .arg(a().dialect().identityKey(), a().dialect().blobType()));
        a().exec(QStringLiteral("CREATE TABLE rz_probe_pair (a INTEGER NOT NULL, b INTEGER NOT "
                                "NULL, c CHAR(3), PRIMARY KEY (a, b))"));
        a().exec(QStringLiteral("CREATE INDEX ix_rz_probe_code ON rz_probe (code)"));
        a().exec(QStringLiteral("CREATE VIEW vw_rz_probe AS SELECT id, code FROM rz_probe"));
    }
    // Returns a pointer into the caller's list, so the list must outlive it; nullptr if no name
    // matches exactly, case included.
    static const db::CatalogueColumn* find(const QList<db::CatalogueColumn>& columns,
                                           const char* name)
    {
        for (const db::CatalogueColumn& c : columns)
            if (c.name == QLatin1String(name)) return &c;
        return nullptr;
    }
};

RZ_INSTANTIATE_DB_TEST(CatalogueTest);

TEST_P(CatalogueTest, TablesViewsColumnsAndIndexesAreFound)
{
    makeProbe();
    const QStringList tables = db::relationNames(a(), db::Relations::Tables);
    const QStringList views = db::relationNames(a(), db::Relations::Views);
    const QStringList both = db::relationNames(a(), db::Relations::TablesAndViews);
    EXPECT_TRUE(tables.contains(QStringLiteral("rz_probe")));
    EXPECT_TRUE(tables.contains(QStringLiteral("al_users")));
    EXPECT_FALSE(tables.contains(QStringLiteral("vw_rz_probe")));
    EXPECT_TRUE(views.contains(QStringLiteral("vw_rz_probe")));
    EXPECT_FALSE(views.contains(QStringLiteral("rz_probe")));
    // The sizes add up only if no relation is missing or listed twice in the combined list.
    EXPECT_EQ(both.size(), tables.size() + views.size());
    // SQLite's own tables, such as sqlite_sequence, must not appear among the user's.
    for (const QString& name : both)
        EXPECT_FALSE(name.startsWith(QLatin1String("sqlite_"))) << name.toStdString();

    // Names are found regardless of case, and a view does not count as a table.
    EXPECT_TRUE(db::tableExists(a(), QStringLiteral("RZ_Probe")));
    EXPECT_FALSE(db::tableExists(a(), QStringLiteral("vw_rz_probe")));
    EXPECT_FALSE(db::tableExists(a(), QStringLiteral("rz_none")));
    EXPECT_TRUE(db::columnExists(a(), QStringLiteral("rz_probe"), QStringLiteral("note")));
    EXPECT_FALSE(db::columnExists(a(), QStringLiteral("rz_probe"), QStringLiteral("nope")));
    // A missing table gives false here, not an exception.
    EXPECT_FALSE(db::columnExists(a(), QStringLiteral("rz_none"), QStringLiteral("id")));
    EXPECT_TRUE(db::indexExists(a(), QStringLiteral("ix_rz_probe_code")));
    EXPECT_FALSE(db::indexExists(a(), QStringLiteral("ix_rz_none")));
    // Unqualified names reach the current schema.
    const QString schema = db::currentSchema(a());
    // An empty schema would make the next statement read ".rz_probe", which is a syntax error.
    ASSERT_FALSE(schema.isEmpty());
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM %1.rz_probe").arg(schema)).toInt(),
              0);
}

TEST_P(CatalogueTest, ColumnsComeInOrderWithTheirKindsAndKeys)
{
    makeProbe();
    const QList<db::CatalogueColumn> columns =
        db::catalogueColumns(a(), QStringLiteral("rz_probe"));
    QStringList names;
    for (const db::CatalogueColumn& c : columns)
        names << c.name;
    EXPECT_EQ(names, QStringList({"id", "code", "note", "amount", "pic"}));
    // The lines below index into the list, so a wrong size has to end the test here.
    ASSERT_EQ(columns.size(), 5);
    EXPECT_TRUE(columns[0].key);
    EXPECT_TRUE(columns[0].identity);
    EXPECT_FALSE(columns[1].key);
    EXPECT_FALSE(columns[1].identity);
    // The length comes from VARCHAR(12); the TEXT column below has no limit and reports 0.
    EXPECT_EQ(columns[1].length, 12);
    // Only parts of the type names are compared, because servers spell them differently:
    // PostgreSQL calls this type character varying.
    EXPECT_TRUE(columns[1].declaredType.contains(QLatin1String("12")))
        << columns[1].declaredType.toStdString();
    EXPECT_TRUE(columns[1].typeName.contains(QLatin1String("char"), Qt::CaseInsensitive))
        << columns[1].typeName.toStdString();
    EXPECT_EQ(columns[2].length, 0);
    for (const db::CatalogueColumn& c : columns)
        EXPECT_FALSE(c.generated) << c.name.toStdString();

    // The name is given in upper case to show that this lookup ignores case as well. Each column
    // of a composite key is marked as key, not just the first.
    const QList<db::CatalogueColumn> pair =
        db::catalogueColumns(a(), QStringLiteral("RZ_PROBE_PAIR"));
    ASSERT_EQ(pair.size(), 3);
    EXPECT_TRUE(pair[0].key);
    EXPECT_TRUE(pair[1].key);
    EXPECT_FALSE(pair[2].key);
    EXPECT_FALSE(pair[0].identity); // a key the caller gives
    EXPECT_EQ(pair[2].length, 3);
    EXPECT_TRUE(db::catalogueColumns(a(), QStringLiteral("rz_none")).isEmpty());

    // A temporary table of the session, only when asked for (SQLite always sees it).
    a().exec(QStringLiteral("CREATE TEMPORARY TABLE rz_probe_tmp (k INTEGER, t VARCHAR(5))"));
    const QList<db::CatalogueColumn> temporary =
        db::catalogueColumns(a(), QStringLiteral("rz_probe_tmp"), true);
    ASSERT_EQ(temporary.size(), 2);
    EXPECT_EQ(temporary[1].name, QStringLiteral("t"));
    EXPECT_EQ(temporary[1].length, 5);
    ASSERT_NE(find(temporary, "k"), nullptr);
}

TEST_P(CatalogueTest, ViewsAreReplacedAndScriptedAgain)
{
    makeProbe();
    // Two rows with different codes, so that the filtered view below counts 1 and the unfiltered
    // one 2.
    a().exec(QStringLiteral("INSERT INTO rz_probe (code) VALUES ('a'), ('b')"));
    // Same columns, then other columns: both replace the view.
    db::createOrReplaceView(a(), QStringLiteral("vw_rz_probe"),
                            QStringLiteral("SELECT id, code FROM rz_probe WHERE code = 'b'"));
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM vw_rz_probe")).toInt(), 1);
    db::createOrReplaceView(a(), QStringLiteral("vw_rz_probe"),
                            QStringLiteral("SELECT code, note, id FROM rz_probe"));
    EXPECT_EQ(a().query(QStringLiteral("SELECT * FROM vw_rz_probe")).columns.size(), 3);
    // The select is incomplete, so the server refuses it and the error reaches the caller.
    EXPECT_THROW(db::createOrReplaceView(a(), QStringLiteral("vw_rz_probe"),
                                         QStringLiteral("SELECT code FROM")),
                 db::DbError);
    // After the failure no transaction may stay open on the connection; otherwise the statements
    // that follow would run inside it.
    EXPECT_EQ(a().transactionDepth(), 0);
    // A refused text leaves the view as it was.
    EXPECT_EQ(a().query(QStringLiteral("SELECT * FROM vw_rz_probe")).columns.size(), 3);

    // The script makes the view again once it is gone.
    const QString script = db::viewScript(a(), QStringLiteral("vw_rz_probe"));
    ASSERT_FALSE(script.isEmpty());
    // Neither an unknown name nor a table has a view script; both give an empty text instead of an
    // error.
    EXPECT_TRUE(db::viewScript(a(), QStringLiteral("vw_rz_none")).isEmpty());
    EXPECT_TRUE(db::viewScript(a(), QStringLiteral("rz_probe")).isEmpty());
    // The view has to go first, or the count at the end could come from the old one.
    a().exec(QStringLiteral("DROP VIEW vw_rz_probe"));
    // The script may hold several statements, and each is run by itself. Splitting at semicolons
    // is enough here because the view's select contains none.
    for (const QString& statement : script.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (!statement.trimmed().isEmpty()) a().exec(statement);
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM vw_rz_probe")).toInt(), 2);
}

TEST_P(CatalogueTest, IndexesAreRebuiltAndCountsRefreshed)
{
    makeProbe();
    a().exec(QStringLiteral("INSERT INTO rz_probe (code) VALUES ('a'), ('b')"));
    db::reindexAll(a());
    db::refreshPlannerCounts(a(), QStringLiteral("rz_probe"));
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM rz_probe WHERE code = 'b'")).toInt(),
              1);
    // Text that is more than a table name is refused with a DbError.
    EXPECT_THROW(db::refreshPlannerCounts(a(), QStringLiteral("rz_probe; DROP TABLE rz_probe")),
                 db::DbError);
}

TEST_P(CatalogueTest, AnalysingIndexedColumnsCountsTheRowsAndTheirKeys)
{
    makeProbe();
    // 300 rows share 30 codes, c0 to c29, so each code occurs 10 times, while every note is
    // different. The figures expected below follow from this.
    for (int i = 0; i < 300; ++i)
        a().exec(QStringLiteral("INSERT INTO rz_probe (code, note) VALUES (?, ?)"),
                 {QStringLiteral("c%1").arg(i % 30), QStringLiteral("n%1").arg(i)});
    // rz_probe_pair is empty, so this also shows that a table without rows causes no error.
    db::analyseIndexedColumns(a(), {QStringLiteral("rz_probe"), QStringLiteral("rz_probe_pair")});
    if (a().dialect().isPostgres()) {
        // reltuples is the row count the planner works with. The schema is part of the filter
        // because another schema may hold a table of the same name.
        EXPECT_EQ(a().scalar(QStringLiteral("SELECT reltuples FROM pg_class WHERE relname = "
                                            "'rz_probe' AND relnamespace = current_schema()::"
                                            "regnamespace"))
                      .toDouble(),
                  300.0);
        // pg_stats has a row for a column once it has been analysed, so 1 means the column was
        // covered and 0 that it was not. The id counts as indexed through its primary key.
        const auto analysed = [&](const char* column) {
            return a()
                .scalar(QStringLiteral("SELECT COUNT(*) FROM pg_stats WHERE schemaname = "
                                       "current_schema() AND tablename = 'rz_probe' AND "
                                       "attname = ?"),
                        {QLatin1String(column)})
                .toInt();
        };
        EXPECT_EQ(analysed("code"), 1);
        EXPECT_EQ(analysed("id"), 1);
        EXPECT_EQ(analysed("note"), 0); // left to the server's own analysis
    } else {
        const QString stat = a().scalar(QStringLiteral("SELECT stat FROM sqlite_stat1 WHERE tbl = "
                                                       "'rz_probe' AND idx = 'ix_rz_probe_code'"))
                                 .toString();
        // SQLite stores the number of rows in the index, then the average number of rows for one
        // key: 300 rows over 30 codes give 10.
        EXPECT_EQ(stat, QStringLiteral("300 10"));
    }
    EXPECT_THROW(db::analyseIndexedColumns(a(), {QStringLiteral("rz_probe; DROP TABLE rz_probe")}),
                 db::DbError);
    // The refused call must not have run the DROP contained in its argument.
    EXPECT_TRUE(db::tableExists(a(), QStringLiteral("rz_probe")));
}

TEST_P(CatalogueTest, ExplicitKeysMoveTheIdentityPast)
{
    makeProbe();
    // In PostgreSQL an id given explicitly does not advance the sequence behind the column, so
    // without the next call the following insert would get a low number and later ones would run
    // into 50.
    a().exec(QStringLiteral("INSERT INTO rz_probe (id, code) VALUES (50, 'x')"));
    db::moveIdentityPast(a(), QStringLiteral("rz_probe"), QStringLiteral("id"));
    a().exec(QStringLiteral("INSERT INTO rz_probe (code) VALUES ('y')"));
    // Only being past 50 matters; the exact number is left to the server.
    EXPECT_GT(a().scalar(QStringLiteral("SELECT id FROM rz_probe WHERE code = 'y'")).toLongLong(),
              50);
}

TEST_P(CatalogueTest, TransactionLockMakesTheSecondWaitForTheFirst)
{
    makeProbe();
    // Both flags are written by the second thread and read by the first, hence atomic. The error
    // text is a plain string because it is read only after join(). A seen of -1 means the count
    // was never reached.
    std::atomic<bool> locked{false};
    std::atomic<qint64> seen{-1};
    std::string error;
    std::unique_ptr<db::Connection> first = database().connect();
    std::thread second;
    {
        db::Tx tx(*first);
        // The first connection takes its locks before the thread starts, so the second cannot get
        // there earlier. Only the text key is contended; the numeric one just exercises the other
        // form of the call.
        db::lockForTransaction(*first, QStringLiteral("rz_probe:1"));
        db::lockForTransaction(*first, qint64(4711));
        first->exec(QStringLiteral("INSERT INTO rz_probe (code) VALUES ('first')"));
        second = std::thread([&] {
            // An exception that leaves a thread function ends the whole program, so a DbError is
            // kept as text and checked after the join.
            try {
                auto c = database().connect();
                db::Tx tx2(*c);
                db::lockForTransaction(*c, QStringLiteral("rz_probe:1"));
                locked = true;
                seen = c->scalar(QStringLiteral("SELECT COUNT(*) FROM rz_probe WHERE code = ?"),
                                 {QStringLiteral("first")})
                           .toLongLong();
                tx2.commit();
            } catch (const db::DbError& e) {
                error = e.text().toStdString();
            }
        });
        // Gives the second thread time to connect and reach the lock, where it must still be
        // waiting.
        QThread::msleep(400);
        EXPECT_FALSE(locked.load());
        // The commit ends the transaction and with it the lock. The second then goes on and must
        // see the row inserted here, so seen becomes 1.
        tx.commit();
    }
    second.join();
    EXPECT_EQ(error, "");
    EXPECT_TRUE(locked.load());
    EXPECT_EQ(seen.load(), 1);
}

TEST_P(CatalogueTest, ForeignKeyColumnsNameBothEnds)
{
    a().exec(QStringLiteral("CREATE TABLE rz_parent (id INTEGER NOT NULL PRIMARY KEY)"));
    // other_id names no column of rz_parent and so refers to its primary key; it must be reported
    // with id all the same.
    a().exec(QStringLiteral("CREATE TABLE rz_child (id INTEGER NOT NULL PRIMARY KEY, parent_id "
                            "INTEGER REFERENCES rz_parent (id), other_id INTEGER REFERENCES "
                            "rz_parent)"));
    // The select is used as a subquery, so it can be filtered and sorted. table1 and field1 are
    // the referenced end, table2 and field2 the referring one.
    const db::Rows rows =
        a().query(QStringLiteral("SELECT table1, field1, table2, field2 FROM (") +
                  db::foreignKeyColumnsSelect(a().dialect()) +
                  QStringLiteral(") x WHERE lower(table2) = 'rz_child' ORDER BY field2"));
    ASSERT_EQ(rows.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(rows.value(i, 0).toString().toLower(), QStringLiteral("rz_parent"));
        EXPECT_EQ(rows.value(i, 1).toString().toLower(), QStringLiteral("id"));
    }
    // Sorted by field2, other_id comes before parent_id. Names are lowered first, so their case in
    // the catalogue does not matter.
    EXPECT_EQ(rows.value(0, 3).toString().toLower(), QStringLiteral("other_id"));
    EXPECT_EQ(rows.value(1, 3).toString().toLower(), QStringLiteral("parent_id"));
}
