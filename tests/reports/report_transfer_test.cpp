/*
 * Writes reports from a database to a transfer file, reads such files back, and checks both the
 * bytes and the resulting rows. The database tests share one fixture, which supplies a filled
 * database, a scope of system and region, and paths in a temporary folder; a test picks report
 * keys by number range, writes them to a file and often reads that file into the same database or
 * into one on the other backend. Hand-made and edited files show what the reader skips, renumbers
 * or refuses. The last test needs no database and drives the dialog that collects the number
 * ranges.
 */
#include "db/connection.h"
#include "reports/report_list.h"
#include "reports/report_transfer.h"
#include "reports/report_transfer_form.h"
#include "support/db_fixture.h"
#include "support/shots.h"
#include "support/wait_for.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>

using namespace rztest;
using namespace reports;

namespace
{

// A failed open ends only this helper: ASSERT_TRUE records the failure and returns from here,
// while the calling test runs on. The bytes are flushed when f goes out of scope, so the file is
// complete once the helper has returned.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The lines of a file as CR LF joins them, from Latin-1 text.
QByteArray crlf(const QStringList& lines)
{
    QByteArray out;
    // The last line gets its break too, so a list that stops at a label gives a file with a whole
    // label line and nothing after it, which the truncated cases rely on.
    for (const QString& l : lines)
        out += l.toUtf8() + "\r\n";
    return out;
}

// The key lines of a file (the values after "P_RPG.Id" and "*.RPG_ID") blanked.
QByteArray withoutKeys(const QByteArray& file)
{
    // Splitting at the line feed alone leaves the carriage return on each line, hence the "\r" in
    // the comparisons and in the replacement. "P_RPG.Id\r\n101\r\n" becomes "P_RPG.Id\r\n#\r\n",
    // and joining with a line feed restores the layout.
    QList<QByteArray> lines = file.split('\n');
    // The bound leaves out the last piece, because a key label there would have no following line
    // to blank.
    for (int i = 0; i + 1 < lines.size(); ++i)
        if (lines[i] == "P_RPG.Id\r" || lines[i].endsWith(".RPG_ID\r")) lines[i + 1] = "#\r";
    return lines.join('\n');
}

// Keeps the test data and the scope in step: addFixture stores its reports under system 7 and
// region 12, the same pair that scope() gives by default, so select() finds them unless a test
// asks for another region.
class ReportTransferTest : public DbTest
{
protected:
    QString path(const QString& name) const { return QDir(testTempDir()).filePath(name); }

    // Two reports with explicit keys: one with quotes and Persian text (a Persian yeh among
    // it), one with multi-line values and a row of each remaining detail table.
    void addFixture(db::Connection& c)
    {
        // LastLevelSelect, ViewRpgName, OwnerID and Permission are filled here on purpose for the
        // round trip, which expects the reader to replace the first and leave the other three
        // null.
        c.exec(QStringLiteral(
                   "INSERT INTO P_RPG (ID, RepNO, RepName, RepQuery, RepFromClouse, WhereCluse, "
                   "SelectClouse, joins, systemid, IsReportFile, StoreMode, MaxCount, "
                   "LastLevelSelect, ViewRpgName, Levels, FuncCount, Cond1, Cond2, Cond3, Cond4, "
                   "Cond5, Cond6, Cond7, Cond8, Cond9, IsAdvanced, SetDistinct, Region_Id, "
                   "OwnerID, Permission) VALUES (101, 11, ?, ?, 'b_orgs a', ?, 'a.name', '', 7, "
                   "0, 1, 100, 'SELECT 1', 'VW_RPG_7_101', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, "
                   "12, 5, 7)"),
               {QStringLiteral("پرسنل 'شاغل' \"ويژه\" ی"),
                QStringLiteral("SELECT a.name FROM b_orgs a WHERE a.name = 'x'"),
                QStringLiteral("a.name = 'x'")});
        // This occurrence points at table row 31, inserted further down, and is the one whose link
        // must be remapped on reading. The next occurrence has no link, a lower sid and a higher
        // w, so sorting by sid and sorting by w give different orders.
        c.exec(QStringLiteral("INSERT INTO P_RPG_AlTables (sid, RPG_ID, w, Tableid, AliasName, "
                              "ListNo, P_RPG_Tables_id) VALUES (21, 101, 1, 501, 'a', 1, 31)"));
        c.exec(QStringLiteral("INSERT INTO P_RPG_AlTables (sid, RPG_ID, w, Tableid, AliasName, "
                              "ListNo) VALUES (20, 101, 2, 502, 'b', 2)"));
        c.exec(QStringLiteral("INSERT INTO P_RPG_Fields (sid, RPG_ID, Field_ID, Sort, SortType, "
                              "Paging, Field_Tilte, Field_DataType, TableName, Select_Serial, "
                              "f_width, IsHide, TempTag) VALUES (41, 101, 77, ' ', '0', 0, ?, 'A', "
                              "'a', 1, 20, 0, ',1,')"),
               {QStringLiteral("نام واحد")});
        c.exec(QStringLiteral("INSERT INTO P_RPG_Tables (sid, RPG_ID, Table_id, Join_Type) VALUES "
                              "(31, 101, 501, ?)"),
               {QStringLiteral("اصلي")});
        // RepQuery mixes CR LF with a bare LF, and Comment uses a bare LF. Both kinds of break
        // come back from a file as CR LF, which the round trip checks.
        c.exec(QStringLiteral("INSERT INTO P_RPG (ID, RepNO, RepName, RepQuery, systemid, Comment, "
                              "IsReportFile, StoreMode, MaxCount, Levels, FuncCount, IsAdvanced, "
                              "SetDistinct, Region_Id) VALUES (102, 12, ?, ?, 7, ?, 1, 0, 0, 0, 0, "
                              "0, 1, 12)"),
               {QStringLiteral("چند سطري"), QStringLiteral("SELECT *\r\nFROM b_orgs\nWHERE 1 = 1"),
                QStringLiteral("خط اول\nخط دوم")});
        // The doubled quotes are SQL escaping: the stored Condition is 'a''b' with its outer
        // quotes and the inner pair, so the value itself is full of quotes.
        c.exec(QStringLiteral("INSERT INTO P_RPG_Condition (sid, RPG_ID, Field_ID, Operand, "
                              "Condition, DataType, TableName, BoxId1, BoxId2, OpenParan, "
                              "CloseParan, Field_Name) VALUES (51, 102, 78, '1', '''a''''b''', "
                              "'A', 'a', 1, 0, '(', ')', 'name')"));
        c.exec(QStringLiteral("INSERT INTO P_RPG_Condition_Group (SID, RPG_ID, Field_ID, Operand, "
                              "Condition, DataType, GroupNO) VALUES (61, 102, 79, '2', '5', 'N', "
                              "1)"));
        c.exec(QStringLiteral("INSERT INTO P_Rpg_Relation (sid, RPG_ID, Field1_id, Field2_id, "
                              "Table1Name, Table2Name, Table1_id) VALUES (71, 102, 77, 80, 'a', "
                              "'b', 501)"));
    }
    // The region is text, not a number. "12" matches the fixture, and "0" reaches reports of other
    // regions as well.
    static TransferScope scope(const char* region = "12")
    {
        return {7, QString::fromLatin1(region)};
    }
    QList<int> select(db::Connection& c, const QList<TransferRange>& ranges,
                      const char* region = "12")
    {
        return selectReportsForTransfer(c, scope(region), ranges);
    }
    // Counts in the fixture's own database a(); a second database opened by a test has to be
    // queried through its own connection.
    qint64 count(const QString& sql, const QVariantList& values = {})
    {
        return a().scalar(sql, values).toLongLong();
    }
};
RZ_INSTANTIATE_DB_TEST(ReportTransferTest);

} // namespace

// Pins the file format byte for byte against a stored file, so a change in order, encoding or line
// breaks shows up here first. The explicit keys of the fixture are part of the expected bytes.
TEST_P(ReportTransferTest, GoldenBytes)
{
    addFixture(a());
    const QList<int> ids = select(a(), {{"1", "20"}});
    // The extra parentheses keep the commas of the braces from being taken as separate macro
    // arguments.
    ASSERT_EQ(ids, (QList<int>{101, 102}));
    int maximum = 0, steps = 0;
    // A folder of its own lets the listing at the end of the test prove that the write left
    // exactly one file in it.
    QDir(testTempDir()).mkpath(QStringLiteral("golden"));
    const QString file = path(QStringLiteral("golden/golden.txt"));
    // The first callback receives the total once it is known and the second counts the steps, so
    // comparing the two shows whether progress reaches its end.
    writeReportTransfer(a(), ids, file, {[&](int m) { maximum = m; }, [&] { ++steps; }});
    const QByteArray expected =
        fileBytes(QStringLiteral(REZ_TEST_DATA_DIR "/report_transfer_golden.txt"));
    // Stops before the comparison if the stored file gave no bytes, so that an empty result can't
    // pass as a match.
    ASSERT_FALSE(expected.isEmpty());
    const QByteArray written = fileBytes(file);
    EXPECT_EQ(written, expected);
    EXPECT_TRUE(written.endsWith("P_RPG_END\r\n"));
    EXPECT_FALSE(written.startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(maximum, steps); // the bar ends full
    EXPECT_EQ(steps, 2 * 7 + 7);
    // Two writes of one database give the same bytes; no temporary file stays behind.
    writeReportTransfer(a(), ids, file);
    EXPECT_EQ(fileBytes(file), written);
    EXPECT_EQ(QDir(path(QStringLiteral("golden"))).entryList(QDir::Files | QDir::Hidden),
              QStringList{"golden.txt"});
}

TEST_P(ReportTransferTest, SelectionRules)
{
    addFixture(a());
    a().exec(QStringLiteral("INSERT INTO P_RPG (ID, RepNO, RepName, systemid, Region_Id) VALUES "
                            "(103, 13, 'x', 3, 12)")); // another system
    a().exec(QStringLiteral("INSERT INTO P_RPG (ID, RepNO, RepName, systemid, Region_Id) VALUES "
                            "(104, 14, 'y', 7, 13)")); // another region
    EXPECT_TRUE(select(a(), {{"", ""}, {"", ""}, {"", ""}, {"", ""}}).isEmpty());
    EXPECT_TRUE(select(a(), {{"1", ""}}).isEmpty()); // only "from": ignored
    // The half-open range has only an upper end and still counts, and several ranges are combined:
    // 11 to 11 gives 101, 12 to 13 gives 102. Both numbers also lie below 99, yet each key is
    // returned once.
    EXPECT_EQ(select(a(), {{"11", "11"}, {"", "99"}, {"12", "13"}}), (QList<int>{101, 102}));
    // Numbers 13 and 14 exist, but 13 belongs to system 3 and 14 to region 13, so the scope
    // removes both.
    EXPECT_EQ(select(a(), {{"13", "14"}}), QList<int>{});
    // Region "0" lifts the region filter and adds 104. The system filter stays, which is why 103
    // is still absent.
    EXPECT_EQ(select(a(), {{"1", "99"}}, "0"), (QList<int>{101, 102, 104}));
    // A bound that is not a plain number raises an error; it is neither ignored like an empty one
    // nor passed on into the query.
    EXPECT_THROW(select(a(), {{"1", "5 OR 1=1"}}), TransferError);
    EXPECT_THROW(select(a(), {{"x", "5"}}), TransferError);
}

// Takes the fixture from one backend to the other through a file, checks the rows there, then
// writes them again and compares the two files. Values that may differ are evened out first, so
// any other difference is a loss in the transfer.
TEST_P(ReportTransferTest, RoundTripBetweenBackends)
{
    addFixture(a());
    const QString first = path(QStringLiteral("first.txt"));
    writeReportTransfer(a(), select(a(), {{"1", "99"}}), first);

    const Backend other = backend() == Backend::SQLite ? Backend::PostgreSQL : Backend::SQLite;
    // Only a run on SQLite can end here; with PostgreSQL as the source the target is SQLite, which
    // needs no configuration.
    if (other == Backend::PostgreSQL && !postgresConfigured()) GTEST_SKIP() << "no PostgreSQL";
    TestDatabase target(other, false);
    auto b = target.connect();
    QStringList notices;
    const TransferReadResult read =
        readReportTransfer(*b, scope(), first, [&](const QString& t) { notices << t; });
    EXPECT_EQ(read.reports, 2);
    EXPECT_EQ(read.skippedLabels, 0);
    // The target holds no reports yet, so numbers 11 and 12 are free and nothing has to be
    // renumbered.
    EXPECT_TRUE(notices.isEmpty());
    const db::Rows heads = b->query(QStringLiteral(
        "SELECT RepNO, systemid, Region_Id, LastLevelSelect, ViewRpgName, OwnerID, Permission, "
        "RepQuery, Comment FROM P_RPG ORDER BY RepNO"));
    // The order by RepNO makes heads[0] report 11 and heads[1] report 12, whatever keys the target
    // gave them.
    ASSERT_EQ(heads.size(), 2);
    EXPECT_EQ(heads[0].text(QStringLiteral("LastLevelSelect")), QStringLiteral("Imported"));
    EXPECT_EQ(heads[0].integer(QStringLiteral("Region_Id")), 12);
    EXPECT_TRUE(heads[0][QStringLiteral("ViewRpgName")].isNull());
    EXPECT_TRUE(heads[0][QStringLiteral("OwnerID")].isNull());
    EXPECT_TRUE(heads[0][QStringLiteral("Permission")].isNull());
    EXPECT_EQ(heads[1].text(QStringLiteral("RepQuery")),
              QStringLiteral("SELECT *\r\nFROM b_orgs\r\nWHERE 1 = 1"));
    EXPECT_EQ(heads[1].text(QStringLiteral("Comment")), QStringLiteral("خط اول\r\nخط دوم"));
    // The occurrence of the file was relinked to the new table row.
    const db::Rows link = b->query(QStringLiteral(
        "SELECT a.P_RPG_Tables_id, t.sid FROM P_RPG_AlTables a, P_RPG_Tables t WHERE a.RPG_ID = "
        "t.RPG_ID AND a.w = 1"));
    ASSERT_EQ(link.size(), 1);
    EXPECT_EQ(link.value(0, 0).toLongLong(), link.value(0, 1).toLongLong());

    const QString second = path(QStringLiteral("second.txt"));
    writeReportTransfer(*b, selectReportsForTransfer(*b, scope(), {{"1", "99"}}), second);
    // Identical but for the keys, the view name and the other database's key of the file's
    // table row, which do not travel.
    QByteArray expected = withoutKeys(fileBytes(first));
    expected.replace("P_RPG.ViewRpgName\r\nVW_RPG_7_101\r\n", "P_RPG.ViewRpgName\r\n\r\n");
    QByteArray again = withoutKeys(fileBytes(second));
    const QByteArray link31 = "P_RPG_AlTables.P_RPG_Tables_id\r\n31\r\n";
    // Makes sure the first file really holds the link to row 31; otherwise the replacement below
    // would have nothing to map back to.
    ASSERT_TRUE(expected.contains(link31));
    // The second file carries the target's own sid in this place. Swapping exactly that value back
    // to 31 means the comparison still fails if the link points at another row.
    const QByteArray newLink = "P_RPG_AlTables.P_RPG_Tables_id\r\n" +
                               QByteArray::number(link.value(0, 1).toLongLong()) + "\r\n";
    again.replace(newLink, link31);
    EXPECT_EQ(again, expected);
}

// Reads a report back into the database it came from, where its number is taken, and shows that
// key, system and region come from the reader's side and not from the file.
TEST_P(ReportTransferTest, ReadingRenumbersAndUsesTheReadersSystemAndRegion)
{
    addFixture(a());
    const QString file = path(QStringLiteral("t.txt"));
    writeReportTransfer(a(), {101}, file);
    // The file's systemid and Id are never used.
    QByteArray bytes = fileBytes(file);
    bytes.replace("P_RPG.systemid\r\n7\r\n", "P_RPG.systemid\r\n3\r\n");
    // 102 is the key of another report already in the table, so a reader that used the file's Id
    // would collide with it.
    bytes.replace("P_RPG.Id\r\n101\r\n", "P_RPG.Id\r\n102\r\n");
    writeFile(file, bytes);
    QStringList notices;
    const auto notify = [&](const QString& t) { notices << t; };
    TransferReadResult r = readReportTransfer(a(), scope(), file, notify);
    ASSERT_EQ(r.reports, 1);
    // The notice names the old and the new number. Region 12 holds 11 and 12, so report 11 becomes
    // 13, one above the highest in use.
    EXPECT_EQ(notices, QStringList{QStringLiteral(
                           "گزارش با شماره 11 موجود است اين گزارش با شماره ي 13 ساخته خواهد شد")});
    const db::Rows row =
        a().query(QStringLiteral("SELECT ID, RepNO, systemid, Region_Id FROM P_RPG WHERE ID = ?"),
                  {r.newIds.first()});
    EXPECT_NE(row[0].integer(QStringLiteral("ID")), 102);
    EXPECT_EQ(row[0].integer(QStringLiteral("RepNO")), 13);
    EXPECT_EQ(row[0].integer(QStringLiteral("systemid")), 7);
    // A reader on the admin account: region 0, and the number 11 is free there.
    notices.clear();
    // The same file under region "0" brings no notice, since number 11 is taken in region 12 only;
    // the new row is stored with region 0.
    r = readReportTransfer(a(), scope("0"), file, notify);
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_EQ(a().query(QStringLiteral("SELECT RepNO, Region_Id FROM P_RPG WHERE ID = ?"),
                        {r.newIds.first()})
                  .value(0, 1)
                  .toLongLong(),
              0);
}

TEST_P(ReportTransferTest, HostileAndBrokenFiles)
{
    const QStringList head = {"P_RPG", "P_RPG.RepNO", "50", "P_RPG.RepName", "a"};
    // Here reports is the number of rows in P_RPG after the attempt, which is checked for refused
    // files too. The skipped count is compared only for accepted files, because a refused read
    // throws and returns no result.
    struct Case {
        const char* name;
        QByteArray bytes;
        bool refused;
        int reports;
        int skipped;
    } cases[] = {
        {"empty", QByteArray(), true, 0, 0},
        {"other format", QByteArray("[Section]\r\nkey=value\r\n"), true, 0, 0},
        {"owner label",
         crlf(head + QStringList{"P_RPG.OwnerID", "5", "P_RPG.Permission", "0", "P_RPG.Region_Id",
                                 "99", "P_RPG_END"}),
         false, 1, 3},
        {"number with a statement",
         crlf({"P_RPG", "P_RPG.RepNO", "1; DELETE FROM P_RPG", "P_RPG_END"}), true, 0, 0},
        {"label of another table",
         crlf(head + QStringList{"P_RPG_Fields.Field_ID", "3", "P_RPG_END"}), false, 1, 1},
        {"wrong type in a row",
         crlf(head + QStringList{"P_RPG_Fields", "P_RPG_Fields.f_width", "wide", "P_RPG_END"}),
         true, 0, 0},
        {"truncated after one report",
         crlf(head + QStringList{"P_RPG", "P_RPG.RepNO", "51", "P_RPG.RepName"}), true, 1, 0},
        {"truncated row", crlf(head + QStringList{"P_RPG_Tables", "P_RPG_Tables.Table_id"}), true,
         0, 0},
        {"no number",
         crlf({"P_RPG", "P_RPG.RepName", "b", "P_RPG", "P_RPG.RepName", "c", "P_RPG_END"}), false,
         2, 0},
    };
    // Clearing both tables first gives each case an empty start, so the counts below are the work
    // of that one file. Refusal is not all or nothing: in "truncated after one report" the
    // complete report 50 stays and only the broken one is dropped, while a fault inside the sole
    // report leaves no row at all.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        a().exec(QStringLiteral("DELETE FROM P_RPG"));
        a().exec(QStringLiteral("DELETE FROM P_RPG_Fields"));
        const QString file = path(QStringLiteral("hostile.txt"));
        writeFile(file, c.bytes);
        TransferReadResult r;
        bool refused = false;
        QString message;
        try {
            r = readReportTransfer(a(), scope(), file, {});
        } catch (const TransferError& e) {
            refused = true;
            message = e.text();
        }
        EXPECT_EQ(refused, c.refused) << message.toStdString();
        if (refused) {
            EXPECT_FALSE(message.isEmpty());
        } else {
            EXPECT_EQ(r.skippedLabels, c.skipped);
        }
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM P_RPG")), c.reports);
        // Holds for accepted and refused files alike: owner and permission stay null and the
        // region is the reader's 12, even where the file says 5, 0 and 99.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM P_RPG WHERE OwnerID IS NOT NULL OR "
                                       "Permission IS NOT NULL OR Region_Id <> 12")),
                  0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM P_RPG_Fields")), 0);
    }
    // Reports without a number get the next free ones.
    a().exec(QStringLiteral("DELETE FROM P_RPG"));
    const QString file = path(QStringLiteral("numbers.txt"));
    writeFile(file,
              crlf({"P_RPG", "P_RPG.RepName", "b", "P_RPG", "P_RPG.RepName", "c", "P_RPG_END"}));
    readReportTransfer(a(), scope(), file, {});
    // The table is empty before this read, so the two reports take 1 and 2.
    EXPECT_EQ(count(QStringLiteral("SELECT MAX(RepNO) FROM P_RPG")), 2);
}

// Many reports are read a slice at a time: each still gets exactly its own rows, in order, as
// if it were written alone.
TEST_P(ReportTransferTest, ManyReportsWriteAsEachAlone)
{
    QList<int> ids;
    for (int r = 0; r < 205; ++r) {
        // Keys out of number order, so that the file's order (by key) is not the numbers'.
        const int id = 1000 + (r * 37) % 205;
        ids << id;
        a().exec(QStringLiteral("INSERT INTO P_RPG (ID, RepNO, RepName, systemid, Region_Id) "
                                "VALUES (?, ?, ?, 7, 12)"),
                 {id, 100 + r, QStringLiteral("گزارش %1").arg(r)});
        // One, two or three field rows by turns, and a table row for every second report only, so
        // neighbouring reports differ in their row counts and a row given to the wrong one changes
        // the file.
        for (int f = 0; f < 1 + r % 3; ++f)
            a().exec(QStringLiteral("INSERT INTO P_RPG_Fields (RPG_ID, Field_ID, Field_Tilte, "
                                    "Select_Serial) VALUES (?, ?, ?, ?)"),
                     {id, 77 + f, QStringLiteral("ستون %1-%2").arg(r).arg(f), f + 1});
        if (r % 2 == 0)
            a().exec(QStringLiteral("INSERT INTO P_RPG_Tables (RPG_ID, Table_id, Join_Type) "
                                    "VALUES (?, 501, ?)"),
                     {id, QStringLiteral("اصلي")});
    }
    // The selection returns keys in ascending order. The joined single files below also depend on
    // this order to match the common file.
    std::sort(ids.begin(), ids.end());
    ASSERT_EQ(select(a(), {{"1", "1000"}}), ids);
    const QString all = path(QStringLiteral("all.txt"));
    int maximum = 0, steps = 0;
    writeReportTransfer(a(), ids, all, {[&](int m) { maximum = m; }, [&] { ++steps; }});
    EXPECT_EQ(steps, maximum);
    QByteArray alone;
    const QString one = path(QStringLiteral("one.txt"));
    for (int id : ids) {
        writeReportTransfer(a(), {id}, one);
        QByteArray bytes = fileBytes(one);
        ASSERT_TRUE(bytes.endsWith("P_RPG_END\r\n"));
        // Each single file ends with its own end line, while the common file has just one, so it
        // is cut off here and added once after the last report.
        bytes.chop(int(qstrlen("P_RPG_END\r\n")));
        alone += bytes;
    }
    EXPECT_EQ(fileBytes(all), alone + "P_RPG_END\r\n");
    // And all of them read back.
    a().exec(QStringLiteral("DELETE FROM P_RPG_Fields"));
    a().exec(QStringLiteral("DELETE FROM P_RPG_Tables"));
    a().exec(QStringLiteral("DELETE FROM P_RPG"));
    // The tables were emptied first, so the rows counted below can only come from the file.
    const TransferReadResult r = readReportTransfer(a(), scope(), all, {});
    EXPECT_EQ(r.reports, 205);
    // Of the numbers 0 to 204, 69 leave remainder 0 and 68 each leave 1 and 2, which gives 69 +
    // 136 + 204 = 409 rows.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM P_RPG_Fields")), 69 * 1 + 68 * 2 + 68 * 3);
    // Report 204 has remainder 0 and so a single field row; the join also shows that this row
    // hangs on a report that exists.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM P_RPG_Fields f INNER JOIN P_RPG p ON "
                                   "p.ID = f.RPG_ID WHERE f.Field_Tilte LIKE ?"),
                    {QStringLiteral("ستون 204-%")}),
              1);
}

// Values with quotes, comment marks and an empty line in the middle must come back unchanged, and
// a value the format can't carry must stop the write without leaving a file.
TEST_P(ReportTransferTest, QuotesAndBreaksTravelAsTheyAre)
{
    const QString tricky = QStringLiteral("'); DELETE FROM P_RPG; --\r\nP_RPG.x در متن");
    a().exec(QStringLiteral("INSERT INTO P_RPG (ID, RepNO, RepName, systemid, Region_Id) VALUES "
                            "(201, 5, ?, 7, 12)"),
             {QStringLiteral("'\"'' --")});
    a().exec(QStringLiteral("INSERT INTO P_RPG_Fields (RPG_ID, CalculateF) VALUES (201, ?)"),
             {QStringLiteral("a\r\n\r\nb'")});
    const QString file = path(QStringLiteral("q.txt"));
    writeReportTransfer(a(), {201}, file);
    const TransferReadResult r = readReportTransfer(a(), scope(), file, {});
    ASSERT_EQ(r.reports, 1);
    // Report 201 is still in the table, so the lookup goes by the new key; otherwise the test
    // would only see the original row again.
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT RepName FROM P_RPG WHERE ID = ?"), {r.newIds[0]})
                  .toString(),
              QStringLiteral("'\"'' --"));
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT CalculateF FROM P_RPG_Fields WHERE RPG_ID = ?"),
                         {r.newIds[0]})
                  .toString(),
              QStringLiteral("a\r\n\r\nb'"));
    // A later line that looks like a label cannot travel: the write stops, no file is left.
    a().exec(QStringLiteral("UPDATE P_RPG SET Comment = ? WHERE ID = 201"), {tricky});
    const QString refused = path(QStringLiteral("refused.txt"));
    EXPECT_THROW(writeReportTransfer(a(), {201}, refused), TransferError);
    EXPECT_FALSE(QFile::exists(refused));
    // So does a character without a Windows-1256 form.
    a().exec(QStringLiteral("UPDATE P_RPG SET Comment = ? WHERE ID = 201"),
             {QStringLiteral("漢字")});
    // A plain EXPECT_THROW would not give access to the message, which has to contain the column,
    // Comment, and the report's number, 5. The failure inside the try block reports a write that
    // went through.
    try {
        writeReportTransfer(a(), {201}, refused);
        ADD_FAILURE() << "written";
    } catch (const TransferError& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("Comment"))) << e.text().toStdString();
        EXPECT_TRUE(e.text().contains(QStringLiteral("5")));
    }
    EXPECT_FALSE(QFile::exists(refused));
}

TEST(ReportTransferDialog, RangesEnterAndLook)
{
    TfrmTashilat dialog;
    dialog.fromBox(0)->setText(QStringLiteral("10"));
    dialog.toBox(0)->setText(QStringLiteral("20"));
    dialog.fromBox(2)->setText(QStringLiteral("7"));
    dialog.show();
    // The picture has to be taken before the Return key below, which closes the dialog.
    dialog.grab().save(rztest::shotsDir() + QStringLiteral("rptlist_tashilat.png"));
    dialog.toBox(3)->setFocus();
    // Return in the last box accepts the dialog, without a click on its button.
    QTest::keyClick(dialog.toBox(3), Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const QList<TransferRange> r = dialog.ranges();
    ASSERT_EQ(r.size(), 4);
    EXPECT_EQ(r[0].from, QStringLiteral("10"));
    // Row 2 has only a lower bound and is still returned, with an empty upper one; ranges() gives
    // all four rows, and it is the selection that ignores such a range.
    EXPECT_EQ(r[2].to, QString());
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(dialog.findChildren<QPushButton*>().size(), 1);
}
