/*
 * Runs the import engine straight on the demo database, with no window, and compares its result
 * with the rows it leaves. A test sets up the map row in the dictionary tables, writes a file of
 * fixed-length records, answers the engine's questions through hooks and calls RunImport, mostly
 * by way of one helper. The checks then read the counts, the message, the derived rows and,
 * through triggers, the number of statements used. The map row is read again for each run, so a
 * change of import type or condition must come before the run it is meant for.
 */
#include "db/connection.h"
#include "db/rows.h"
#include "db/values.h"
#include "exchange/files/demo_personnel_file.h"
#include "exchange/files/import_run.h"
#include "server/common/region_engine.h"
#include "server/demo/demo_data_import.h"
#include "support/db_fixture.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace exchange;

namespace
{

// Generated persons are numbered upwards from here, far above demo codes such as 1001. Record n of
// a generated file has the code 7000000 + n, so tests compute which person a record stands for,
// and f_cod < kFirstCode picks out the persons that did not come from a generated file.
constexpr qint64 kFirstCode = 7000000;

// Holds one engine and one temporary directory for a test, with helpers that edit the dictionary,
// write files and start a run. Runs within a test share the database and the engine, so rows, map
// settings and hooks left by one run are there for the next.
class ImportRunTest : public rztest::DemoDbTest
{
protected:
    // Converts the first value of the query to a number, so it also serves to read a single
    // integer column or a MIN, not just COUNT(*). A NULL comes out as 0, so a check for 0 cannot
    // tell NULL from zero.
    qint64 count(const QString& sql, const QVariantList& params = {})
    {
        return a().scalar(sql, params).toLongLong();
    }
    qint64 personnel() { return count(QStringLiteral("SELECT COUNT(*) FROM p_master_1")); }
    qint64 degrees() { return count(QStringLiteral("SELECT COUNT(*) FROM p_master_1_mad")); }

    // Changes the stored map row and not the engine. The tests use 1 to add records, 2 to ask
    // about clearing the table first and 3 to update the rows found by key. The setting stays for
    // later runs in the same test.
    void setMapType(int type, qint64 map = server::kDemoPersonnelMapId)
    {
        a().exec(QStringLiteral("UPDATE al_import_maps SET import_type = ? WHERE id = ?"),
                 {type, map});
    }
    // Sets the condition of the demo map's pairing of the given layout field.
    void setCondition(int schemaField, const QString& condition)
    {
        // Both ids are needed to hit one pairing: the map alone would put the condition on each
        // paired field. A field without a pairing matches no row, and the condition is then simply
        // not there.
        a().exec(
            QStringLiteral("UPDATE al_import_map_fields SET condition = ? WHERE map_id = ? AND "
                           "schema_field_id = ?"),
            {condition, server::kDemoPersonnelMapId, schemaField});
    }
    // Writes the bytes into the temporary directory and returns the path. The QFile is closed when
    // the function returns, so the data is on disk before the engine opens it. Opening for writing
    // empties an existing file, so two files needed at the same time must have different names.
    QString file(const QByteArray& bytes, const char* name = "personnel.dat")
    {
        const QString path = dir.filePath(QLatin1String(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Runs one import with region 0, that is, for no particular region. From and to are record
    // positions counted from 0, both ends included, and -1 for both takes the whole file. Person 0
    // means no single person is picked. The map row is fetched here at each call, which is how
    // setMapType and setCondition take effect.
    ImportResult run(const QString& path, qint64 from = -1, qint64 to = -1, int person = 0,
                     qint64 map = server::kDemoPersonnelMapId,
                     const QString& table = QStringLiteral("p_master_1"))
    {
        return engine.RunImport(a(), table, importMapRow(a(), map), path, from, to, person, 6, 0);
    }
    // A table of our own with a foreign key, described in the dictionary, and a layout and
    // map of three fields onto it: id (2 bytes), degree (2 bytes), name (10 bytes).
    qint64 ownTableMap(int importType, bool withKey)
    {
        // The table, dictionary rows and ids below are fixed, so a second call within one test
        // would collide with the first. The field ids come from 9001 * 10 + i: 90010 for id, 90011
        // for degree_id and 90012 for name. Tests that change the key column rely on these
        // numbers.
        a().exec(QStringLiteral("CREATE TABLE t_import_fk (id INTEGER NOT NULL PRIMARY KEY, "
                                "degree_id INTEGER REFERENCES al_educational_degrees(id), "
                                "name VARCHAR(20))"));
        a().exec(QStringLiteral("INSERT INTO al_tables (id, table_name, table_title) VALUES "
                                "(9001, 't_import_fk', 'آزمايش')"));
        const char* const columns[] = {"id", "degree_id", "name"};
        const char* const types[] = {"int", "int", "string"};
        for (int i = 0; i < 3; ++i)
            a().exec(QStringLiteral("INSERT INTO al_fields (id, table_id, field_name, field_title, "
                                    "datatype) VALUES (?, 9001, ?, ?, ?)"),
                     {9001 * 10 + i, QLatin1String(columns[i]), QLatin1String(columns[i]),
                      QLatin1String(types[i])});
        a().exec(QStringLiteral("INSERT INTO al_import_schemas (id, name, import_export, active) "
                                "VALUES (90, 'fk', 1, 1)"));
        // The lengths add up to 14 bytes a record, the size ownRecord builds. A change in one
        // place must be made in the other, or the file size is no longer a multiple of the record
        // length.
        const int lengths[] = {2, 2, 10};
        const int inTypes[] = {2, 2, 1};
        const int exTypes[] = {2, 2, 1};
        for (int i = 0; i < 3; ++i)
            a().exec(
                QStringLiteral("INSERT INTO al_import_schema_fields (id, schema_id, seq, name, "
                               "length, in_datatype, ex_datatype, arrlen) VALUES (?, 90, ?, ?, "
                               "?, ?, ?, 0)"),
                {900 + i, i + 1, QLatin1String(columns[i]), lengths[i], inTypes[i], exTypes[i]});
        // With a key, master_field1 names field 90010, the id column. Without one it is a NULL
        // typed as an integer, so the column is bound with the right type on either backend.
        a().exec(QStringLiteral("INSERT INTO al_import_maps (id, name, schema_id, table_id, "
                                "import_type, master_field1) VALUES (90, 'fk', 90, 9001, ?, ?)"),
                 {importType, withKey ? QVariant(90010) : QVariant(QMetaType(QMetaType::Int))});
        // Pairs by position: layout field 900 goes to column field 90010, 901 to 90011 and 902 to
        // 90012. The three arrays above must therefore keep the same order.
        for (int i = 0; i < 3; ++i)
            a().exec(QStringLiteral("INSERT INTO al_import_map_fields (id, map_id, field_id, "
                                    "schema_field_id) VALUES (?, 90, ?, ?)"),
                     {9000 + i, 9001 * 10 + i, 900 + i});
        return 90;
    }
    // Builds one 14-byte record with both numbers low byte first: degree 99 becomes 63 00 in hex.
    // The name is filled with blanks to 10 bytes, but leftJustified does not cut a longer one,
    // which would shift the records after it.
    static QByteArray ownRecord(int id, int degree, const char* name)
    {
        QByteArray r;
        r += char(id & 0xFF);
        r += char(id >> 8);
        r += char(degree & 0xFF);
        r += char(degree >> 8);
        r += QByteArray(name).leftJustified(10, ' ');
        return r;
    }

    void SetUp() override
    {
        DemoDbTest::SetUp();
        // The persons a whole file does not hold are removed, as after a yes.
        engine.hooks.confirmPurge = [](const QString&) { return true; };
    }

    QTemporaryDir dir;
    // Hooks stay set until they are replaced. Several tests give it lambdas that hold loop
    // variables by reference, so each pass must set its hooks again before it runs the engine.
    Timport engine;
};
// The TEST_P bodies below run once for each parameter given here. They branch on the dialect where
// SQLite and PostgreSQL need different triggers or different limits.
RZ_INSTANTIATE_DB_TEST(ImportRunTest);

} // namespace

// Positions 10 to 20, both included, are 20 - 10 + 1 = 11 records with the codes 7000010 to
// 7000020. The engine stops right after position 20, so the index reached is 21 and the message
// counts 11 of 21, not of the 2500 in the file.
TEST_P(ImportRunTest, RangeAppliesItsRecordsAndStopsAfterIt)
{
    setMapType(1);
    int batches = 0;
    // Keeps the number handed over at the last commit. It must end as 1, although 11 records were
    // written, so it does not count records.
    engine.hooks.committed = [&](int n) { batches = n; };
    // Taken before the run, because the end message must give this number as the persons removed.
    const qint64 present = personnel();
    const ImportResult r = run(file(generatedPersonnelDat(kFirstCode, 2500)), 10, 20);
    EXPECT_EQ(r.outcome, ImportOutcome::Done);
    EXPECT_EQ(r.applied, 11);
    EXPECT_EQ(r.indexReached, 21);
    EXPECT_EQ(r.message, QStringLiteral("ورود داده تمام شد . تعداد رکورد اعمال شده : 11 از 21 "
                                        "رکورد \n%1 پرسنل که در فايل نبودند حذف شدند .")
                             .arg(present));
    EXPECT_EQ(personnel(), 11); // the personnel file replaces every person, after a yes
    EXPECT_EQ(count(QStringLiteral("SELECT MIN(f_cod) FROM p_master_1")), kFirstCode + 10);
    EXPECT_EQ(count(QStringLiteral("SELECT MAX(f_cod) FROM p_master_1")), kFirstCode + 20);
    EXPECT_EQ(batches, 1);
}

TEST_P(ImportRunTest, WholeFileIsWrittenInOneTransactionWithEveryValue)
{
    setMapType(1);
    QList<int> depths;
    // Notes the transaction depth each time the engine reports a commit. A list of exactly one 0
    // proves two things at once: there was a single commit for the 2500 records, and the
    // transaction was already closed when the hook was called.
    engine.hooks.committed = [&](int) { depths << a().transactionDepth(); };
    const ImportResult r = run(file(generatedPersonnelDat(kFirstCode, 2500)));
    EXPECT_EQ(r.outcome, ImportOutcome::Done);
    EXPECT_EQ(r.applied, 2500);
    EXPECT_EQ(depths, (QList<int>{0})); // one commit, after the rebuild
    EXPECT_EQ(personnel(), 2500);
    // Record 2 of the file is the third demo person, with the code moved.
    const db::Rows rows =
        a().query(QStringLiteral("SELECT * FROM p_master_1 WHERE f_cod = ?"), {kFirstCode + 2});
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].text(QStringLiteral("f_nam")), QStringLiteral("پيمان"));
    // Texts are compared character by character: the two blanks between the parts and the forms of
    // yeh and kaf belong to the expected value.
    EXPECT_EQ(rows[0].text(QStringLiteral("f_fam")), QStringLiteral("کاظمي  نيا"));
    EXPECT_EQ(rows[0].text(QStringLiteral("f_shm")), QStringLiteral("0034567890"));
    EXPECT_EQ(rows[0].integer(QStringLiteral("f_mna")), 1301);
    EXPECT_EQ(rows[0].integer(QStringLiteral("f_hes")), 1);
    EXPECT_EQ(rows[0].integer(QStringLiteral("f_sdc")), 11);
    EXPECT_EQ(db::toDate(rows[0][QStringLiteral("f_bdt")]), QDate(1988, 11, 30));
    // For code 7000002 the remainder by 100000 is 2, so the expected text is "2", without leading
    // zeros.
    EXPECT_EQ(rows[0].text(QStringLiteral("f_shn")), QString::number((kFirstCode + 2) % 100000));
}

TEST_P(ImportRunTest, ClearQuestionIsAskedBeforeAnythingIsDeleted)
{
    // In personnelAfter, -1 stands for a declined run that changes nothing, -2 for exactly one
    // person more than before, and another value for the exact number left. The cases share the
    // database and their order matters: "one person" needs 1004 to be absent, so it must run
    // before "all, Yes" writes the five persons of the file.
    struct Case {
        const char* name;
        qint64 from, to;
        int person;
        bool answer;
        bool asked;
        qint64 personnelAfter; // -1: unchanged
    } const cases[] = {
        {"all, No", -1, -1, 0, false, true, -1},        {"from 1, No", 1, 3, 0, false, true, -1},
        {"one person", -1, -1, 1004, false, false, -2}, {"all, Yes", -1, -1, 0, true, true, 5},
        {"from 2", 2, 3, 0, false, false, 2},
    };
    setMapType(2);
    const QString path = file(demoPersonnelDat());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 before = personnel();
        const qint64 degreesBefore = degrees();
        bool asked = false;
        int depth = -1;
        // The question is expected when the run starts at the beginning (-1) or at record 1, but
        // not from record 2 on, nor for a single person. The depth is noted inside the hook
        // because it has to be 0 while the user is thinking: an open transaction would last as
        // long as the answer takes.
        engine.hooks.confirmClear = [&] {
            asked = true;
            depth = a().transactionDepth();
            return c.answer;
        };
        const ImportResult r = run(path, c.from, c.to, c.person);
        EXPECT_EQ(asked, c.asked);
        if (asked) {
            EXPECT_EQ(depth, 0);
        }
        if (c.personnelAfter == -1) {
            // A no is an outcome of its own with an empty message, so the caller has nothing to
            // show. Both the persons and their degree rows must be as they were.
            EXPECT_EQ(r.outcome, ImportOutcome::Declined);
            EXPECT_TRUE(r.message.isEmpty());
            EXPECT_EQ(personnel(), before);
            EXPECT_EQ(degrees(), degreesBefore);
        } else if (c.personnelAfter == -2) {
            EXPECT_EQ(r.applied, 1);
            EXPECT_EQ(personnel(), before + 1);
        } else {
            EXPECT_EQ(personnel(), c.personnelAfter);
        }
    }
}

TEST_P(ImportRunTest, OnePersonTouchesOnlyThatPersonsRows)
{
    // Degrees of the person and of another; the demo file holds both.
    a().exec(QStringLiteral("DELETE FROM p_master_1_mad WHERE f_p_master_1_code IN (1001, 1004)"));
    a().exec(QStringLiteral("INSERT INTO p_master_1_mad (f_p_master_1_code, inx, f_mad) VALUES "
                            "(1004, 1, 3), (1001, 1, 4)"));
    // Leaves a staging row for the other person with value 5, while his finished row holds 4. If
    // the rebuild for 1004 took in the whole staging table, 1001 would end up with 5; the last
    // check of this test reads his value to catch that.
    a().exec(
        QStringLiteral("INSERT INTO p_mad (f_p_master_1_code, inx, f_mad) VALUES (1001, 1, 5)"));
    const qint64 before = personnel();
    // Counted after the rows above were added, so person 1001 is part of the number that must not
    // change.
    const qint64 otherDegrees = count(
        QStringLiteral("SELECT COUNT(*) FROM p_master_1_mad WHERE f_p_master_1_code <> 1004"));
    const ImportResult r = run(file(demoPersonnelDat()), -1, -1, 1004);
    EXPECT_EQ(r.outcome, ImportOutcome::Done);
    EXPECT_EQ(r.applied, 1);
    // The file is read to its end even for one person: the index reaches 5, the number of records,
    // while only one record is applied.
    EXPECT_EQ(r.indexReached, 5);
    EXPECT_EQ(personnel(), before + 1);
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT f_nam FROM p_master_1 WHERE f_cod = 1004")).toString(),
        QStringLiteral("پيمان"));
    // The person's degree row stays: the file brings none for the person.
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM p_master_1_mad WHERE f_p_master_1_code = 1004")),
        1);
    EXPECT_EQ(count(QStringLiteral(
                  "SELECT COUNT(*) FROM p_master_1_mad WHERE f_p_master_1_code <> 1004")),
              otherDegrees);
    // This query selects the value itself and no COUNT(*): the 4 is the degree stored for 1001,
    // unchanged.
    EXPECT_EQ(
        count(QStringLiteral("SELECT f_mad FROM p_master_1_mad WHERE f_p_master_1_code = 1001")),
        4);
}

TEST_P(ImportRunTest, ConditionsAndTheCachedBracketQuery)
{
    // The second case shows that 1004 belongs to region 1302, yet the first case takes it while
    // the region condition asks for 1301. That is the effect of the code's bracket list being
    // tested first. A bracket query that cannot run lets the five records through instead of
    // stopping the import.
    struct Case {
        const char* name;
        const char* region; // condition of the region field (seq 7), empty for none
        const char* codes;  // condition of the code field (seq 1)
        QList<qint64> applied;
    } const cases[] = {
        // The region field's pairing comes after the code's: a code in the list is taken at once.
        {"bracket first", "1301", "[SELECT 1001 UNION SELECT 1004]", {1001, 1004}},
        {"plain only", "1302", "", {1004, 1006}},
        // The list is read once, while the table is still empty: 1002 is not in it even after
        // 1001 has been written.
        {"cached", "", "[SELECT f_cod + 1 FROM p_master_1 UNION SELECT 1001]", {1001}},
        {"failing query accepts",
         "",
         "[SELECT no_such_column FROM p_master_1]",
         {1001, 1002, 1004, 1005, 1006}},
    };
    const QString path = file(demoPersonnelDat());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setCondition(7, QString::fromLatin1(c.region));
        setCondition(1, QString::fromLatin1(c.codes));
        // Each case starts from an empty table: a person the file does not hold of another
        // region than the file's is kept.
        a().exec(QStringLiteral("DELETE FROM p_master_1"));
        // A fresh engine has no bracket list left from the case before. It also loses the purge
        // answer given in SetUp, so these cases depend on the table having been emptied just
        // above.
        engine = Timport();
        const ImportResult r = run(path);
        EXPECT_EQ(r.applied, c.applied.size());
        QList<qint64> codes;
        const db::Rows rows =
            a().query(QStringLiteral("SELECT f_cod FROM p_master_1 ORDER BY f_cod"));
        // The rows are sorted by code, so the list can be compared with the expected one in a
        // single step, whatever order the records were written in.
        for (int i = 0; i < rows.size(); ++i)
            codes << rows[i].integer(QStringLiteral("f_cod"));
        EXPECT_EQ(codes, c.applied);
    }
}

TEST_P(ImportRunTest, UpdateModeEditsTheRowFoundByItsKeys)
{
    // The demo map updates p_master_1 by f_cod. For one person the master is not purged.
    a().exec(
        QStringLiteral("UPDATE p_master_1 SET f_nam = 'old', f_par = 'P-1' WHERE f_cod = 1001"));
    const qint64 before = personnel();
    const ImportResult r = run(file(demoPersonnelDat()), -1, -1, 1001);
    EXPECT_EQ(r.applied, 1);
    EXPECT_EQ(personnel(), before);
    const db::Rows rows = a().query(QStringLiteral("SELECT * FROM p_master_1 WHERE f_cod = 1001"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].text(QStringLiteral("f_nam")), QStringLiteral("علي"));
    EXPECT_EQ(rows[0].text(QStringLiteral("f_par")), QStringLiteral("P-1")); // not in the map

    // A table of our own: a key read twice edits its row; without a key column nothing is saved.
    const qint64 map = ownTableMap(3, true);
    const QString path = file(
        ownRecord(1, 0, "first") + ownRecord(2, 0, "second") + ownRecord(1, 0, "again"), "own.dat");
    // Record 1 is inserted, record 2 too, and the third finds the row written by the first and
    // changes its name to "again". The engine must therefore see rows written earlier in the same
    // run; otherwise the repeated id would break the primary key.
    ImportResult own = run(path, -1, -1, 0, map, QStringLiteral("t_import_fk"));
    EXPECT_EQ(own.outcome, ImportOutcome::Done);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM t_import_fk")), 2);
    // The blanks that fill a text field without conversion are not kept.
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT name FROM t_import_fk WHERE id = 1")).toString(),
              QStringLiteral("again"));
    a().exec(QStringLiteral("DELETE FROM t_import_fk"));
    a().exec(QStringLiteral("UPDATE al_import_maps SET master_field1 = NULL WHERE id = ?"), {map});
    // With no key column the three records still count as applied although the table stays empty.
    // The applied number tells how many records were gone through, not how many rows were saved.
    own = run(path, -1, -1, 0, map, QStringLiteral("t_import_fk"));
    EXPECT_EQ(own.applied, 3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM t_import_fk")), 0);
}

// Keyed by a text column: a record finds the row of its text and updates it; the others are
// inserted.
TEST_P(ImportRunTest, UpdateMapFindsTheRowsOfATextKey)
{
    const qint64 map = ownTableMap(3, true);
    // Moves the key from the id column (90010) to the name column (90012). The id then becomes an
    // ordinary value that an update may change.
    a().exec(QStringLiteral("UPDATE al_import_maps SET master_field1 = 90012 WHERE id = ?"), {map});
    a().exec(
        QStringLiteral("INSERT INTO t_import_fk (id, name) VALUES (1, 'first'), (2, 'second')"));
    // "second" is filled up to 10 bytes in the file but stored without blanks, so it is found only
    // if the filling is dropped before the lookup. Its row goes from id 2 to id 7, "first" is not
    // in the file and keeps id 1, and "third" is inserted as 8.
    const ImportResult r =
        run(file(ownRecord(7, 0, "second") + ownRecord(8, 0, "third"), "own.dat"), -1, -1, 0, map,
            QStringLiteral("t_import_fk"));
    EXPECT_EQ(r.outcome, ImportOutcome::Done) << r.message.toStdString();
    EXPECT_EQ(r.applied, 2);
    const db::Rows rows = a().query(QStringLiteral("SELECT id, name FROM t_import_fk ORDER BY id"));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows.value(0, 0).toInt(), 1);
    EXPECT_EQ(rows.value(1, 0).toInt(), 7);
    EXPECT_EQ(rows.value(1, 1).toString(), QStringLiteral("second"));
    EXPECT_EQ(rows.value(2, 0).toInt(), 8);
    EXPECT_EQ(rows.value(2, 1).toString(), QStringLiteral("third"));
}

TEST_P(ImportRunTest, ForeignKeyValueMissingInItsTableIsLeftEmpty)
{
    const qint64 map = ownTableMap(1, false);
    // Makes the starting point certain on any demo data: 99 does not exist, and 7 is put back by
    // the next statement.
    a().exec(QStringLiteral("DELETE FROM al_educational_degrees WHERE id IN (7, 99)"));
    a().exec(QStringLiteral("INSERT INTO al_educational_degrees (id, name) VALUES (7, 'd')"));
    // Checks how the foreign key is listed: table1 and field1 are the side referred to, table2 and
    // field2 the side that refers. Comparing in upper case makes the result independent of how the
    // backend spells the table name.
    const db::Rows fks = a().query(QStringLiteral(
        "SELECT * FROM p_GetAllRelationInCatalogue WHERE upper(table2) = 'T_IMPORT_FK'"));
    ASSERT_EQ(fks.size(), 1);
    EXPECT_EQ(fks[0].text(QStringLiteral("table1")), QStringLiteral("al_educational_degrees"));
    EXPECT_EQ(fks[0].text(QStringLiteral("field1")), QStringLiteral("id"));
    EXPECT_EQ(fks[0].text(QStringLiteral("field2")), QStringLiteral("degree_id"));

    const ImportResult r =
        run(file(ownRecord(1, 7, "a") + ownRecord(2, 99, "b") + ownRecord(3, 7, "c"), "own.dat"),
            -1, -1, 0, map, QStringLiteral("t_import_fk"));
    // The record with degree 99 is neither refused nor left out. It counts as applied, and only
    // its degree_id is stored as NULL, which the foreign key accepts.
    EXPECT_EQ(r.applied, 3);
    EXPECT_EQ(r.rejected, 0);
    const db::Rows rows =
        a().query(QStringLiteral("SELECT id, degree_id FROM t_import_fk ORDER BY id"));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].integer(QStringLiteral("degree_id")), 7);
    EXPECT_TRUE(rows[1][QStringLiteral("degree_id")].isNull());
    EXPECT_EQ(rows[2].integer(QStringLiteral("degree_id")), 7);
}

TEST_P(ImportRunTest, FileThatDoesNotFitIsRefusedAndNothingChanges)
{
    const qint64 before = personnel();
    const qint64 degreesBefore = degrees();
    // One byte too many is enough: five records of 95 bytes and the extra "x" make 476 bytes,
    // which 95 does not divide. The other path lies in the temporary directory but is never
    // created. The messages are compared whole, with the blank at the end of the first.
    struct Case {
        const char* name;
        QString path;
        QString message;
    } const cases[] = {
        {"size", file(demoPersonnelDat() + "x"),
         QStringLiteral("اين فايل متناسب با شماي ورود داده نيست حجم آن بايد ضريبي از  95  باشد ")},
        {"missing", dir.filePath(QStringLiteral("none.dat")), QStringLiteral("فايل وجود ندارد")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ImportResult r = run(c.path);
        EXPECT_EQ(r.outcome, ImportOutcome::Refused);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(personnel(), before);
        EXPECT_EQ(degrees(), degreesBefore);
    }
}

TEST_P(ImportRunTest, StopOrRefusedErrorLeavesTheTablesAsTheyWere)
{
    setMapType(1);
    // Both counts are taken once, before the loop, and hold for the two stopped cases. The case
    // that goes on replaces the persons, so it has to stay last.
    const qint64 before = personnel();
    const qint64 degreesBefore = degrees();
    const QString path = file(generatedPersonnelDat(kFirstCode, 2500));
    struct Case {
        const char* name;
        bool whileWriting; // the request comes while the records are written
        bool stop;         // the answer to the stop question
    } const cases[] = {{"stop while reading", false, true},
                       {"stop while writing", true, true},
                       {"go on after a stop request while writing", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int depth = -1;
        int asked = 0;
        bool requested = false;
        // Asks to stop exactly once, when the chosen counter stands at 1500: the records written
        // or the records read. The requested flag keeps later polls at the same count from asking
        // again. The test relies on the engine polling at exactly 1500; if it skipped that number,
        // no question would come and the check on asked would fail.
        engine.hooks.cancelRequested = [&] {
            const bool now = !requested && (c.whileWriting ? engine.progress.applied == 1500
                                                           : engine.progress.index == 1500);
            requested = requested || now;
            return now;
        };
        // Depth 0 is required even when the request arrives in the middle of the writing, so no
        // transaction stays open while the question waits. When the answer is to go on, the 2500
        // persons must still be complete at the end, including those written before the question.
        engine.hooks.confirmStop = [&] {
            ++asked;
            depth = a().transactionDepth();
            return c.stop;
        };
        const ImportResult r = run(path);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(depth, 0);
        if (!c.stop) {
            EXPECT_EQ(r.outcome, ImportOutcome::Done);
            EXPECT_EQ(personnel(), 2500);
            continue;
        }
        EXPECT_EQ(r.outcome, ImportOutcome::Stopped);
        // Nothing counts as applied after a stop, not even the 1500 records already written when
        // the request came, because none of them remains in the tables.
        EXPECT_EQ(r.applied, 0);
        EXPECT_EQ(personnel(), before);
        EXPECT_EQ(degrees(), degreesBefore);
        EXPECT_TRUE(r.message.startsWith(QStringLiteral("ورود داده به درخواست شما متوقف شد . ")))
            << r.message.toStdString();
        EXPECT_TRUE(r.message.contains(QStringLiteral("هيچ تغييري در جدول ها داده نشد")));
    }
}

TEST_P(ImportRunTest, ArrayFieldsFillTheStagingTablesAndTheRebuildDerivesThePersonsRows)
{
    // A layout of code (4 bytes), group (1 byte) and two degrees of 2 bytes each.
    const qint64 table = kPersonnelTableId;
    a().exec(QStringLiteral("INSERT INTO al_import_schemas (id, name, import_export, active, "
                            "pkfieldname) VALUES (91, 'arrays', 1, 1, 'f_cod')"));
    a().exec(
        QStringLiteral("INSERT INTO al_import_schema_fields (id, schema_id, seq, name, length, "
                       "in_datatype, ex_datatype, arrlen, weak_table_name, weak_table_pk, "
                       "weak_table_value) VALUES (911, 91, 1, 'code', 4, 8, 3, 0, NULL, NULL, "
                       "NULL), (912, 91, 2, 'grp', 1, 2, 4, 0, NULL, NULL, NULL), (913, 91, 3, "
                       "'mad', 4, 2, 2, 2, 'p_mad', 'f_p_master_1_code', 'f_mad')"));
    a().exec(
        QStringLiteral("INSERT INTO al_import_maps (id, name, schema_id, table_id, import_type) "
                       "VALUES (91, 'arrays', 91, ?, 1)"),
        {table});
    // Only the code and the group are paired with columns. The array field 913 has no pairing: its
    // weak_table columns name the staging table p_mad, the column for the person's code and the
    // column for the value.
    a().exec(
        QStringLiteral("INSERT INTO al_import_map_fields (id, map_id, field_id, schema_field_id) "
                       "VALUES (9101, 91, ?, 911), (9102, 91, (SELECT id FROM al_fields WHERE "
                       "table_id = ? AND field_name = 'f_grp'), 912)"),
        {kPersonnelCodeFieldId, table});
    // Builds a record of 4 + 1 + 2 * 2 = 9 bytes, numbers low byte first. The high byte of each
    // degree is fixed at zero, so degrees here must stay below 256.
    const auto record = [](qint32 code, int grp, int mad1, int mad2) {
        QByteArray r;
        for (int i = 0; i < 4; ++i)
            r += char((code >> (8 * i)) & 0xFF);
        r += char(grp);
        r += char(mad1) + QByteArray(1, '\0') + char(mad2) + QByteArray(1, '\0');
        return r;
    };
    const ImportResult r =
        run(file(record(501, 3, 2, 0) + record(502, 7, 3, 4), "arrays.dat"), -1, -1, 0, 91);
    EXPECT_EQ(r.outcome, ImportOutcome::Done);
    EXPECT_TRUE(r.rebuilt);
    EXPECT_EQ(personnel(), 2);
    const db::Rows mad =
        a().query(QStringLiteral("SELECT f_p_master_1_code, inx, f_mad FROM p_master_1_mad ORDER "
                                 "BY f_p_master_1_code, inx"));
    // Person 501 brings the degrees 2 and 0, person 502 brings 3 and 4. Sorted, the rows are (501,
    // 1, 2), (502, 1, 3) and (502, 2, 4), which is why the last one has the index 2.
    ASSERT_EQ(mad.size(), 3); // the 0 element is not stored
    EXPECT_EQ(mad[0].integer(QStringLiteral("f_mad")), 2);
    EXPECT_EQ(mad[2].integer(QStringLiteral("f_p_master_1_code")), 502);
    EXPECT_EQ(mad[2].integer(QStringLiteral("inx")), 2);
    EXPECT_EQ(mad[2].integer(QStringLiteral("f_mad")), 4);
    // No pairing fills f_class, so it is derived and not read from the file: group 3 must give
    // class 1 and group 7 class 3.
    EXPECT_EQ(count(QStringLiteral("SELECT f_class FROM p_master_1 WHERE f_cod = 501")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT f_class FROM p_master_1 WHERE f_cod = 502")), 3);
}

TEST_P(ImportRunTest, ImportingTheDemoFileKeepsTheDemoPersons)
{
    // A person's texts as they come back through the Iran System code page: one yeh, one kaf,
    // no half spaces and no spaces at all (a final letter shape brings one of its own).
    const auto shape = [](QString text) {
        text.replace(QChar(0x06CC), QChar(0x064A)).replace(QChar(0x0643), QChar(0x06A9));
        text.remove(QChar(0x200C)).remove(u' ');
        return text;
    };
    // Turns each person into one line of code, names, region and f_sdc. Both the state before and
    // the state after go through the same shape step, so only differences beyond the known ones of
    // the code page show up.
    const auto persons = [&] {
        QStringList out;
        const db::Rows rows = a().query(QStringLiteral(
            "SELECT f_cod, f_nam, f_fam, f_mna, f_sdc FROM p_master_1 ORDER BY f_cod"));
        for (int i = 0; i < rows.size(); ++i)
            out << QStringLiteral("%1 %2 %3 %4 %5")
                       .arg(rows[i].text(QStringLiteral("f_cod")),
                            shape(rows[i].text(QStringLiteral("f_nam"))),
                            shape(rows[i].text(QStringLiteral("f_fam"))),
                            rows[i].text(QStringLiteral("f_mna")),
                            rows[i].text(QStringLiteral("f_sdc")));
        return out;
    };
    const QStringList before = persons();
    // Guards against a comparison of two empty or tiny lists, which would prove little.
    ASSERT_GT(before.size(), 100);
    const QByteArray dat = personnelDatOf(a());
    EXPECT_EQ(dat.size(), before.size() * kDemoPersonnelRecordLength);
    const ImportResult r = run(file(dat)); // the demo map, as the demo installation has it
    EXPECT_EQ(r.outcome, ImportOutcome::Done) << r.message.toStdString();
    EXPECT_EQ(r.applied, before.size());
    EXPECT_EQ(persons(), before);
}

TEST_P(ImportRunTest, KilledImportLeavesTheTablesAsTheyWere)
{
    const db::ConnectionSettings& s = database().settings();
    // Mode is passed to the child program, word is what it prints on reaching the point where it
    // is to be killed, and type is the import type stored before it starts. The first case is
    // killed at the clear question, the second while it writes.
    struct Case {
        const char* mode;
        const char* word;
        int type;
    } const cases[] = {{"clear", "asking", 2}, {"batch", "importing", 1}};
    const QString path = file(generatedPersonnelDat(kFirstCode, 4000));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        setMapType(c.type);
        const qint64 before = personnel();
        const qint64 degreesBefore = degrees();
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The password goes through the environment because a process's arguments show up in
        // process listings. The other connection settings are passed as arguments.
        env.insert(QStringLiteral("REZ_CHILD_DB_PASSWORD"), s.password);
        child.setProcessEnvironment(env);
        child.start(QStringLiteral(REZ_IMPORT_CHILD),
                    {s.driver == db::Driver::PostgreSQL ? QStringLiteral("postgres")
                                                        : QStringLiteral("sqlite"),
                     s.database, s.server, QString::number(s.port), s.user, path,
                     QString::number(server::kDemoPersonnelMapId), QLatin1String(c.mode)});
        ASSERT_TRUE(child.waitForStarted(10000));
        // The first output is the signal that the child has reached its point; up to two minutes
        // are allowed for it. Killing it earlier could hit a child that has not begun, and the
        // unchanged counts would then prove nothing.
        ASSERT_TRUE(child.waitForReadyRead(120000)) << child.readAllStandardError().toStdString();
        EXPECT_TRUE(child.readAllStandardOutput().contains(c.word));
        // kill() gives the child no chance to roll back itself, so the database has to discard the
        // unfinished transaction. Waiting for the process to end comes before the counts, so they
        // are not taken beside a child that is still writing.
        child.kill();
        ASSERT_TRUE(child.waitForFinished(10000));
        // Asked or halfway through the writing: nothing of the import stays.
        EXPECT_EQ(personnel(), before);
        EXPECT_EQ(degrees(), degreesBefore);
    }
}

TEST_P(ImportRunTest, SequenceIdsAndRefusedRecordsNeedNoStatementsOfTheirOwnPerRecord)
{
    // A table whose id comes from a sequence and whose code is unique: records repeating a code
    // are refused, alone and in a run of them, the others are written.
    a().exec(QStringLiteral("CREATE TABLE t_import_seq (id INTEGER NOT NULL PRIMARY KEY, code "
                            "INTEGER NOT NULL UNIQUE, name VARCHAR(20))"));
    a().exec(QStringLiteral("INSERT INTO al_tables (id, table_name, table_title) VALUES "
                            "(9002, 't_import_seq', 'آزمايش')"));
    const char* const columns[] = {"id", "code", "name"};
    const char* const types[] = {"int", "int", "string"};
    // Only the id field gets a sequence name. The layout below carries just code and name, so the
    // id can come from nowhere but the sequence.
    for (int i = 0; i < 3; ++i)
        a().exec(QStringLiteral("INSERT INTO al_fields (id, table_id, field_name, field_title, "
                                "datatype, sequencename) VALUES (?, 9002, ?, ?, ?, ?)"),
                 {9002 * 10 + i, QLatin1String(columns[i]), QLatin1String(columns[i]),
                  QLatin1String(types[i]),
                  i == 0 ? QVariant(QStringLiteral("s_import_seq")) : QVariant()});
    a().exec(QStringLiteral("INSERT INTO al_import_schemas (id, name, import_export, active) "
                            "VALUES (91, 'seq', 1, 1)"));
    a().exec(QStringLiteral("INSERT INTO al_import_schema_fields (id, schema_id, seq, name, "
                            "length, in_datatype, ex_datatype, arrlen) VALUES (910, 91, 1, "
                            "'code', 2, 2, 2, 0), (911, 91, 2, 'name', 10, 1, 1, 0)"));
    a().exec(QStringLiteral("INSERT INTO al_import_maps (id, name, schema_id, table_id, "
                            "import_type) VALUES (91, 'seq', 91, 9002, 1)"));
    a().exec(QStringLiteral("INSERT INTO al_import_map_fields (id, map_id, field_id, "
                            "schema_field_id) VALUES (9100, 91, 90021, 910), (9101, 91, 90022, "
                            "911)"));
    a().exec(QStringLiteral("INSERT INTO al_seqs (seqname, nextval) VALUES ('s_import_seq', 10)"));
    // Every write of the sequence is counted.
    a().exec(QStringLiteral("CREATE TABLE t_seq_writes (n INTEGER)"));
    // The triggers are made after the sequence row was inserted, so that insert is not counted.
    // PostgreSQL takes both events in one trigger with a function; SQLite needs a trigger for each
    // event, hence the loop in the other branch.
    if (a().dialect().isPostgres()) {
        a().exec(QStringLiteral("CREATE FUNCTION t_count_seq() RETURNS trigger AS $$ BEGIN "
                                "INSERT INTO t_seq_writes VALUES (1); RETURN NULL; END $$ "
                                "LANGUAGE plpgsql"));
        a().exec(QStringLiteral("CREATE TRIGGER t_seq_written AFTER INSERT OR UPDATE ON al_seqs "
                                "FOR EACH ROW EXECUTE FUNCTION t_count_seq()"));
    } else {
        for (const char* event : {"INSERT", "UPDATE"})
            a().exec(QStringLiteral("CREATE TRIGGER t_seq_%1 AFTER %1 ON al_seqs BEGIN INSERT "
                                    "INTO t_seq_writes VALUES (1); END")
                         .arg(QLatin1String(event)));
    }
    constexpr int kRecords = 3000;
    QByteArray bytes;
    QSet<int> refused;
    // Record i has the code 100 + i, except 42 records (700, 1901 and 2200 to 2239) that repeat
    // 100, the code of record 0. The unique column refuses those, and the set remembers which
    // ones.
    for (int i = 0; i < kRecords; ++i) {
        int code = 100 + i;
        // alone, and a run of 40 together
        if (i == 700 || i == 1901 || (i >= 2200 && i < 2240)) {
            code = 100;
            refused.insert(i);
        }
        bytes += char(code & 0xFF);
        bytes += char(code >> 8);
        bytes += QByteArray("n").leftJustified(10, ' ');
    }
    const ImportResult r =
        run(file(bytes, "seq.dat"), -1, -1, 0, 91, QStringLiteral("t_import_seq"));
    EXPECT_EQ(r.outcome, ImportOutcome::Done);
    // Refused records count as applied too: 3000 applied, 42 rejected, 2958 rows in the table.
    EXPECT_EQ(r.applied, kRecords);
    EXPECT_EQ(r.rejected, refused.size());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM t_import_seq")),
              kRecords - refused.size());
    // Each record took the id one id a record takes, two apart, refused ones as well, and the
    // sequence ends after the last.
    const db::Rows rows =
        a().query(QStringLiteral("SELECT id, code FROM t_import_seq ORDER BY id"));
    int at = 0;
    // Record i has the id 11 + 2 * i: the first gets 11, the second 13. Record 700 is refused but
    // uses up 1411, so record 701 has 1413. The variable at walks the rows found, while i walks
    // the records of the file.
    for (int i = 0; i < kRecords; ++i) {
        if (refused.contains(i)) continue;
        ASSERT_LT(at, rows.size());
        EXPECT_EQ(rows[at].integer(QStringLiteral("id")), 11 + 2 * i) << i;
        EXPECT_EQ(rows[at].integer(QStringLiteral("code")), 100 + i) << i;
        ++at;
    }
    // The last record took 11 + 2 * 2999 = 6009, so the next value is 6010.
    EXPECT_EQ(count(QStringLiteral("SELECT nextval FROM al_seqs WHERE seqname = 's_import_seq'")),
              11 + 2 * (kRecords - 1) + 1);
    // The sequence is written a block of records at a time, not once a record.
    EXPECT_LE(count(QStringLiteral("SELECT COUNT(*) FROM t_seq_writes")), 10);
}

namespace
{

// Clean rows reach PostgreSQL as one COPY; a refused record costs only the copies around it.
// On SQLite each row is one step of the prepared insert, a refused one failing alone.
TEST_P(ImportRunTest, CleanRowsAreOneWriteAndARefusalCostsOnlyTheWritesAroundIt)
{
    // The file holds the codes 7000000 to 7005999, one record for each.
    constexpr qint64 kRecords = 6000;
    const bool postgres = a().dialect().isPostgres();
    setMapType(1); // appended
    if (postgres) {
        // Each insert statement that writes rows counts once (a refused one is undone).
        a().exec(QStringLiteral("CREATE TABLE t_inserts (n INTEGER)"));
        a().exec(QStringLiteral("CREATE FUNCTION t_count_inserts() RETURNS trigger AS $$ BEGIN "
                                "INSERT INTO t_inserts VALUES (1); RETURN NULL; END $$ "
                                "LANGUAGE plpgsql"));
        // A statement trigger fires once for a whole COPY, however many rows it brings, so the
        // table holds one row per write and not one per person.
        a().exec(QStringLiteral("CREATE TRIGGER t_inserted AFTER INSERT ON p_master_1 FOR EACH "
                                "STATEMENT EXECUTE FUNCTION t_count_inserts()"));
    }
    const QByteArray clean = generatedPersonnelDat(kFirstCode, kRecords);
    struct Case {
        const char* name;
        QByteArray bytes;
        qint64 rejected;
        qint64 mostWrites; // on PostgreSQL
    };
    // The same person twice: the second is refused.
    const Case cases[] = {
        {"clean", clean, 0, 1},
        {"one refused",
         clean + clean.mid(3000 * kDemoPersonnelRecordLength, kDemoPersonnelRecordLength), 1, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (postgres) a().exec(QStringLiteral("DELETE FROM t_inserts"));
        // New persons each time: a person present before is updated in place.
        a().exec(QStringLiteral("DELETE FROM p_master_1"));
        const ImportResult r = run(file(c.bytes, "generated.dat"));
        EXPECT_EQ(r.outcome, ImportOutcome::Done);
        EXPECT_EQ(r.rejected, c.rejected);
        EXPECT_EQ(personnel(), kRecords);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM p_master_1 WHERE f_cod = ?"),
                        {kFirstCode + 3000}),
                  1);
        if (postgres) {
            const qint64 writes = count(QStringLiteral("SELECT COUNT(*) FROM t_inserts"));
            // At least one write must have been counted. Without this check a trigger that never
            // fired would pass the upper limit with 0.
            EXPECT_GE(writes, 1);
            EXPECT_LE(writes, c.mostWrites);
        }
    }
}

} // namespace

namespace
{

// An update map writes its records together on PostgreSQL with the results of one record at a
// time, also beside row triggers that refuse a record: the persons present are updated (keeping
// what the layout does not carry), the others inserted, a refused one left out alone and
// counted; then the tables it wrote are analysed.
TEST_P(ImportRunTest, UpdateMapWritesTogetherAndARefusedRecordIsLeftOutAlone)
{
    constexpr qint64 kRecords = 3000, kPresent = 1000;
    const bool postgres = a().dialect().isPostgres();
    // One refused code, 7000500, is among the 1000 persons present and the other, 7001500, is new,
    // so a refusal is met once on the update side and once on the insert side.
    const qint64 refusedPresent = kFirstCode + 500, refusedNew = kFirstCode + 1500;
    setMapType(1);
    ASSERT_EQ(run(file(generatedPersonnelDat(kFirstCode, kPresent), "present.dat")).outcome,
              ImportOutcome::Done);
    // Marks the persons present: f_nam is in the layout and must be overwritten, f_par is not and
    // must survive. This has to come before the refusing triggers are created, since they would
    // reject the marking of 7000500 as well.
    a().exec(QStringLiteral("UPDATE p_master_1 SET f_nam = 'old', f_par = 'P' WHERE f_cod >= ?"),
             {kFirstCode});
    setMapType(3);
    if (postgres) {
        // The exception fails the whole statement it occurs in, not just the row, so records
        // written together must be tried again in smaller parts before the good ones can be kept.
        a().exec(QStringLiteral("CREATE FUNCTION t_refuse() RETURNS trigger AS $$ BEGIN IF "
                                "NEW.f_cod IN (%1, %2) THEN RAISE EXCEPTION 'refused'; END IF; "
                                "RETURN NEW; END $$ LANGUAGE plpgsql")
                     .arg(refusedPresent)
                     .arg(refusedNew));
        a().exec(QStringLiteral("CREATE TRIGGER t_refused BEFORE INSERT OR UPDATE ON p_master_1 "
                                "FOR EACH ROW EXECUTE FUNCTION t_refuse()"));
        // Each update statement that was kept counts once.
        a().exec(QStringLiteral("CREATE TABLE t_updates (n INTEGER)"));
        a().exec(QStringLiteral("CREATE FUNCTION t_count_updates() RETURNS trigger AS $$ BEGIN "
                                "INSERT INTO t_updates VALUES (1); RETURN NULL; END $$ "
                                "LANGUAGE plpgsql"));
        a().exec(QStringLiteral("CREATE TRIGGER t_updated AFTER UPDATE ON p_master_1 FOR EACH "
                                "STATEMENT EXECUTE FUNCTION t_count_updates()"));
    } else {
        // RAISE(ABORT) undoes the current statement only and leaves the transaction open, so the
        // import can go on with the next record.
        for (const char* event : {"INSERT", "UPDATE"})
            a().exec(QStringLiteral("CREATE TRIGGER t_refused_%1 BEFORE %1 ON p_master_1 WHEN "
                                    "NEW.f_cod IN (%2, %3) BEGIN SELECT RAISE(ABORT, 'refused'); "
                                    "END")
                         .arg(QLatin1String(event))
                         .arg(refusedPresent)
                         .arg(refusedNew));
    }
    const qint64 others =
        count(QStringLiteral("SELECT COUNT(*) FROM p_master_1 WHERE f_cod < ?"), {kFirstCode});
    // Lowered so that the 3000 records of this run are enough to have the tables analysed at the
    // end.
    engine.analyseAfterRecords = 1000;
    const ImportResult r = run(file(generatedPersonnelDat(kFirstCode, kRecords)));
    EXPECT_EQ(r.outcome, ImportOutcome::Done) << r.message.toStdString();
    EXPECT_EQ(r.applied, kRecords);
    EXPECT_EQ(r.rejected, 2);
    // Only the refused new person is missing, hence minus one. The refused present person still
    // has his old row and is counted.
    EXPECT_EQ(personnel(), others + kRecords - 1);
    const auto persons = [&](const char* where) {
        return count(QStringLiteral("SELECT COUNT(*) FROM p_master_1 WHERE f_cod >= ? AND ") +
                         QLatin1String(where),
                     {kFirstCode});
    };
    // The present ones were updated and kept what the layout does not carry, the refused one
    // is as it was.
    EXPECT_EQ(persons("f_par = 'P'"), kPresent);
    // Exactly one old name remains, and the next check shows that it belongs to the refused
    // person.
    EXPECT_EQ(persons("f_nam = 'old'"), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM p_master_1 WHERE f_cod = ? AND f_nam = "
                                   "'old'"),
                    {refusedPresent}),
              1);
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM p_master_1 WHERE f_cod = ?"), {refusedNew}), 0);
    // New persons have no f_par: 3000 - 1000 - 1 = 1999, the one being the refused new person.
    EXPECT_EQ(persons("f_par IS NULL AND f_nam IS NOT NULL AND f_fam IS NOT NULL"),
              kRecords - kPresent - 1);
    if (postgres) {
        // A few statements for the whole file, a refusal costing only those around it.
        EXPECT_LE(count(QStringLiteral("SELECT COUNT(*) FROM t_updates")), 40);
        // PostgreSQL updates reltuples when it analyses a table, so an estimate that covers the
        // current rows shows that this was done after the writing.
        EXPECT_GE(a().scalar(QStringLiteral("SELECT reltuples FROM pg_class WHERE relname = "
                                            "'p_master_1'"))
                      .toDouble(),
                  double(personnel()));
    } else {
        // The first number in stat is the row count SQLite found during ANALYZE. It must equal the
        // present count, so an analysis made before the import would not do.
        const QString stat =
            a().scalar(QStringLiteral("SELECT stat FROM sqlite_stat1 WHERE tbl = 'p_master_1' "
                                      "ORDER BY idx LIMIT 1"))
                .toString();
        EXPECT_EQ(stat.section(u' ', 0, 0).toLongLong(), personnel()) << stat.toStdString();
    }
}

// An update map's region import under the database's region rule: records whose key finds no
// row are inserted with no update statement run for them (on PostgreSQL a statement-level
// trigger counts each update, found rows or none); the persons present are updated, keeping
// what the layout does not carry, and the other region's records are left out.
TEST_P(ImportRunTest, UpdateMapRunsNoUpdateForNewPersonsUnderTheRegionRule)
{
    // Generated persons alternate between the regions, so 1200 of the 2400 records belong to 1301.
    constexpr qint64 kRecords = 2400; // every other person of 1301
    constexpr int kRegion = 1301;
    const bool postgres = a().dialect().isPostgres();
    setMapType(3);
    if (postgres) {
        a().exec(QStringLiteral("CREATE TABLE t_updates (n INTEGER)"));
        a().exec(QStringLiteral("CREATE FUNCTION t_count_updates() RETURNS trigger AS $$ BEGIN "
                                "INSERT INTO t_updates VALUES (1); RETURN NULL; END $$ "
                                "LANGUAGE plpgsql"));
        a().exec(QStringLiteral("CREATE TRIGGER t_updated AFTER UPDATE ON p_master_1 FOR EACH "
                                "STATEMENT EXECUTE FUNCTION t_count_updates()"));
    }
    // Looks only at the file's own range of codes, so other persons of the region do not disturb
    // the numbers.
    const auto persons = [&](const char* where) {
        return count(QStringLiteral("SELECT COUNT(*) FROM p_master_1 WHERE f_cod BETWEEN ? AND ? "
                                    "AND ") +
                         QLatin1String(where),
                     {kFirstCode, kFirstCode + kRecords - 1});
    };
    const QString path = file(generatedPersonnelDat(kFirstCode, kRecords));
    server::applyRegionRule(a(), kRegion);
    // In round "new" exactly one update is allowed, the rebuild's, which leaves none for the
    // records. In round "present" the limits 2 and 3 leave one or two statements for updating 1200
    // persons together.
    struct Round {
        const char* name;
        // On PostgreSQL, with the rebuild's one pass over the master.
        qint64 fewestUpdates, mostUpdates;
        qint64 keptByThePersons; // what the layout does not carry
    };
    for (const Round& round : {Round{"new", 1, 1, 0}, Round{"present", 2, 3, kRecords / 2}}) {
        SCOPED_TRACE(round.name);
        if (postgres) a().exec(QStringLiteral("DELETE FROM t_updates"));
        // Calls the engine directly because the helper always passes region 0; the region given
        // here must be the one the rule was set for.
        const ImportResult r = engine.RunImport(a(), QStringLiteral("p_master_1"),
                                                importMapRow(a(), server::kDemoPersonnelMapId),
                                                path, -1, -1, 0, 6, kRegion);
        EXPECT_EQ(r.outcome, ImportOutcome::Done) << r.message.toStdString();
        // Records of the other region are not counted as applied, unlike refused records, which
        // are.
        EXPECT_EQ(r.applied, kRecords / 2);
        EXPECT_EQ(persons("1 = 1"), kRecords / 2);
        EXPECT_EQ(persons("f_mna = 1301 AND f_nam IS NOT NULL AND f_nam <> 'old'"), kRecords / 2);
        EXPECT_EQ(persons("f_par = 'P'"), round.keptByThePersons);
        if (postgres) {
            const qint64 updates = count(QStringLiteral("SELECT COUNT(*) FROM t_updates"));
            EXPECT_GE(updates, round.fewestUpdates);
            EXPECT_LE(updates, round.mostUpdates);
        }
        // Prepares the next round: the second pass must replace 'old' in f_nam and keep 'P' in
        // f_par for the 1200 persons. This update also fires the counting trigger, but the counter
        // is emptied at the start of each round.
        a().exec(QStringLiteral("UPDATE p_master_1 SET f_nam = 'old', f_par = 'P' WHERE f_cod "
                                "BETWEEN ? AND ?"),
                 {kFirstCode, kFirstCode + kRecords - 1});
    }
    // Sets the rule back to region 0, the value the run helper passes.
    server::applyRegionRule(a(), 0);
}

} // namespace
