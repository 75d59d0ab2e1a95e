/*
 * Tests the numbering of confirmed letter headers after a check run, above all when a run was cut
 * short, the counter gave no number or a filter reached part of the rows. Each test sets the
 * counter row, adds headers with their detail rows, steps a run to its end or to a chosen point
 * and then reads the tables. The common demand is that a later run brings flags and numbers into
 * agreement again, without giving a number twice. Runs of one test share the database, so the
 * order of the steps matters.
 */
#include "db/connection.h"
#include "letters/check_signs_filter.h"
#include "letters/check_signs_run.h"
#include "server/letters_fixture.h"

#include <QProcess>
#include <QProcessEnvironment>

using namespace rztest;
using letters::CheckSignsRun;

namespace
{

// Adds to the letters fixture a single counter row, headers whose rows pass, and a run driven by
// hand without a window or event loop.
class BatchNumberingTest : public LettersDbTest
{
public:
    void SetUp() override
    {
        LettersDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ctx = {1301, 6, 1405, 3};
    }

    int headerConfirmed(qint64 header)
    {
        return a()
            .scalar(QStringLiteral("SELECT isconfirmed FROM b_significations_head WHERE id = ?"),
                    {header})
            .toInt();
    }

    void counter(int automatic, int serial, int limit)
    {
        // The old row goes first, so one counter exists and tests may call this again to change
        // it. The column name limit is an SQL keyword and has to be quoted in the dialect of the
        // connection.
        a().exec(QStringLiteral("DELETE FROM al_letter_mng"));
        a().exec(QStringLiteral("INSERT INTO al_letter_mng (region_id, system_id, automatic, "
                                "serial, step, %1) VALUES (1301, 7, ?, ?, 1, ?)")
                     .arg(a().dialect().quoteIdentifier(QStringLiteral("limit"))),
                 {automatic, serial, limit});
    }
    // Headers of region 1301, one clean row each (they all pass).
    QList<qint64> letters(int count, int year = 6)
    {
        QList<qint64> ids;
        for (int i = 0; i < count; ++i) {
            const qint64 h = addHeader(9001, 1301, year);
            // a row inside its own school year (year 6 is 1405-1406)
            const int back = 6 - year;
            // The dates move with the year: for year 5 back is 1, so the row starts and ends one
            // year earlier. Dates left in year 6 would lie outside the header's school year.
            addRow(h, 501, 1, 201, 2, 10, firstDay().addYears(-back), lastDay().addYears(-back));
            ids << h;
        }
        return ids;
    }
    // Steps until the run is no longer busy. The guard turns a run that never ends into a failed
    // state check instead of a hang. EXPECT is used because the ASSERT macros need a function
    // returning void.
    CheckSignsRun runToEnd(const letters::SignFilter& f = {})
    {
        CheckSignsRun run(a(), ctx, f);
        run.open();
        EXPECT_TRUE(run.start());
        for (int guard = 0; run.isBusy() && guard < 100000; ++guard)
            run.step();
        EXPECT_EQ(run.state(), CheckSignsRun::State::Completed);
        return run;
    }
    db::Rows heads()
    {
        return a().query(QStringLiteral(
            "SELECT id, letterno, isconfirmed FROM b_significations_head ORDER BY id"));
    }

    letters::CheckSignsContext ctx;
};
RZ_INSTANTIATE_DB_TEST(BatchNumberingTest);

// Every confirmed header has a number, each number once.
void expectAllNumberedOnce(const db::Rows& rows, int expected)
{
    // A repeated number fails the contains check and also leaves the set one short. The final size
    // catches missing headers too, which the loop over the existing rows cannot notice.
    QSet<QString> numbers;
    for (int i = 0; i < rows.size(); ++i) {
        const QString no = rows[i].text(QStringLiteral("letterno")).trimmed();
        EXPECT_EQ(rows[i].integer(QStringLiteral("isconfirmed")), 1) << i;
        EXPECT_FALSE(no.isEmpty()) << "header " << rows[i].integer(QStringLiteral("id"));
        EXPECT_FALSE(numbers.contains(no)) << no.toStdString();
        numbers.insert(no);
    }
    EXPECT_EQ(numbers.size(), expected);
}

} // namespace

// The run happens in a child process, so killing it ends the work with no destructor or closing
// step. What the next run finds is what had reached the database by then.
TEST_P(BatchNumberingTest, RunKilledWhileNumberingIsFinishedByTheNextRun)
{
    // More headers than one batch numbers.
    const int headers = CheckSignsRun::kNumberingBatch + 6;
    counter(1, 100, 100000);
    letters(headers);
    const db::ConnectionSettings& s = database().settings();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child keeps the environment of this process and receives the password as an extra
    // variable; the other connection settings and the run's context go as arguments.
    env.insert(QStringLiteral("REZ_CHILD_DB_PASSWORD"), s.password);
    child.setProcessEnvironment(env);
    child.start(
        QStringLiteral(REZ_CHECK_SIGNS_CHILD),
        {s.driver == db::Driver::PostgreSQL ? QStringLiteral("postgres") : QStringLiteral("sqlite"),
         s.database, s.server, QString::number(s.port), s.user, QStringLiteral("1301"),
         QStringLiteral("6"), QStringLiteral("1405"), QStringLiteral("3")});
    ASSERT_TRUE(child.waitForStarted(10000));
    // The child's line is the signal that the first batch has been numbered. Killing it earlier
    // could leave fewer numbers than the counts below expect.
    ASSERT_TRUE(child.waitForReadyRead(60000)) << child.readAllStandardError().toStdString();
    const QByteArray said = child.readAllStandardOutput();
    EXPECT_EQ(said.trimmed(), "numbering " + QByteArray::number(CheckSignsRun::kNumberingBatch));
    child.kill();
    // Waits until the process is really gone, so it can change nothing while the tables are read.
    ASSERT_TRUE(child.waitForFinished(10000));

    // the killed run confirmed every row and numbered the first batch of headers, with the
    // counter moved on as far
    const db::Rows before = heads();
    int numbered = 0;
    for (int i = 0; i < before.size(); ++i)
        numbered += before[i].text(QStringLiteral("letterno")).trimmed().isEmpty() ? 0 : 1;
    EXPECT_EQ(numbered, CheckSignsRun::kNumberingBatch);
    // The counter has to agree with the numbers on the headers. If it lagged behind, the next run
    // would hand out numbers already used.
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT serial FROM al_letter_mng")).toInt(),
              100 + CheckSignsRun::kNumberingBatch);

    CheckSignsRun next = runToEnd();
    EXPECT_EQ(next.rowCount(), 0); // nothing left to check, yet the numbering is finished
    // There are kNumberingBatch + 6 headers and one full batch was done, which leaves 6.
    EXPECT_EQ(next.numbered(), 6);
    EXPECT_TRUE(next.numberingMessage().isEmpty());
    expectAllNumberedOnce(heads(), headers);
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT serial FROM al_letter_mng")).toInt(),
              100 + headers);
}

TEST_P(BatchNumberingTest, CounterThatGivesNoNumberIsToldAndTheNextRunCatchesUp)
{
    // In the first case serial 100 with limit 101 leaves room for one number, so one of three
    // headers is numbered. In the second the counter is not automatic and none is.
    struct Case {
        const char* name;
        int automatic, limit;
        const char* message;
    } const cases[] = {
        {"limit", 1, 101, "محدوده تخصيص شماره دبيرخانه به اتمام رسيده است"},
        {"off", 0, 100000, "به صورت اتوماتيک فعال نيست"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Detail rows point to their header through hid, so they are removed first.
        a().exec(QStringLiteral("DELETE FROM b_significations_detail"));
        a().exec(QStringLiteral("DELETE FROM b_significations_head"));
        counter(c.automatic, 100, c.limit);
        letters(3);
        CheckSignsRun run = runToEnd();
        EXPECT_EQ(run.numbered(), c.automatic ? 1 : 0);
        EXPECT_TRUE(run.numberingMessage().contains(QString::fromUtf8(c.message)))
            << run.numberingMessage().toStdString();
        // the counter is set right: the confirmed headers left over get their numbers
        counter(1, 200, 100000);
        // All rows are confirmed by now, so this run has only numbering to do. The counter was
        // moved on to 200, away from the number the limit case has already used.
        CheckSignsRun again = runToEnd();
        EXPECT_TRUE(again.numberingMessage().isEmpty());
        expectAllNumberedOnce(heads(), 3);
    }
}

TEST_P(BatchNumberingTest, RunWithoutAYearFilterRecomputesTheFlagsOfEveryYearItTouched)
{
    // The older headers belong to year 5, so that school year needs its own row before they are
    // added.
    a().exec(QStringLiteral("INSERT INTO al_education_years (id, name, item_id) VALUES "
                            "(5, '1404-1405', 1404)"));
    counter(1, 100, 100000);
    const QList<qint64> old = letters(2, 5);
    const QList<qint64> now = letters(1, 6);
    CheckSignsRun run = runToEnd(); // no year in the filter: both years are checked
    EXPECT_EQ(run.checked(), 3);
    // The run's context names year 6, yet the two headers of year 5 must have their flags set as
    // well.
    for (qint64 h : old + now)
        EXPECT_EQ(headerConfirmed(h), 1) << h;
}

// A filter that reaches some rows of a header: the header is numbered only when its rows outside
// the filter are confirmed too.
TEST_P(BatchNumberingTest, AFilterReachingSomeRowsOfAHeaderNumbersItOnlyWhenItIsComplete)
{
    counter(1, 100, 100000);
    // Three headers, each with one open row in unit 501. The first also has an open row in unit
    // 502, the second has no other row, and the third has a row in unit 502 that is already
    // confirmed.
    const qint64 otherRowOpen = addHeader();
    addRow(otherRowOpen, 501, 1, 201, 2, 10);
    addRow(otherRowOpen, 502, 1, 201, 2, 10);
    const qint64 alone = addHeader();
    addRow(alone, 501, 1, 201, 2, 10);
    const qint64 otherRowDone = addHeader();
    addRow(otherRowDone, 501, 1, 201, 2, 10);
    addRow(otherRowDone, 502, 1, 201, 2, 10, firstDay(), lastDay(), 1, true);
    CheckSignsRun run = runToEnd(letters::SignFilter{QStringLiteral(" AND org_id = ?"), {501}});
    EXPECT_EQ(run.checked(), 3);
    EXPECT_EQ(run.failed(), 0);
    // All three reached rows pass, but only the second and third headers are complete after that.
    EXPECT_EQ(run.numbered(), 2);
    const auto letterNo = [&](qint64 h) {
        return a()
            .scalar(QStringLiteral("SELECT letterno FROM b_significations_head WHERE id = ?"), {h})
            .toString()
            .trimmed();
    };
    // Its row in unit 502 was outside the filter and is still open, so the header gets neither
    // flag nor number.
    EXPECT_TRUE(letterNo(otherRowOpen).isEmpty());
    EXPECT_EQ(headerConfirmed(otherRowOpen), 0);
    for (qint64 h : {alone, otherRowDone}) {
        EXPECT_FALSE(letterNo(h).isEmpty()) << h;
        EXPECT_EQ(headerConfirmed(h), 1) << h;
    }
}

// A run cut short, after some chunks or while numbering, and a rerun to its end with a filter
// that names no school year: every header the rerun reaches is confirmed exactly when all its
// rows are, also those whose rows only the cut run confirmed.
TEST_P(BatchNumberingTest, ARerunWithoutAYearLeavesEveryHeaderItReachesConsistent)
{
    a().exec(QStringLiteral("INSERT INTO al_education_years (id, name, item_id) VALUES "
                            "(5, '1404-1405', 1404)"));
    // The unit filter of the last case still reaches all the headers, because letters() puts its
    // rows in unit 501.
    struct Case {
        const char* what;
        bool whileNumbering;
        const char* filter;
    } const cases[] = {
        {"cut after two chunks", false, ""},
        {"cut while numbering", true, ""},
        {"cut after two chunks, a unit's rows", false, " and org_id = 501"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        a().exec(QStringLiteral("DELETE FROM b_significations_detail"));
        a().exec(QStringLiteral("DELETE FROM b_significations_head"));
        counter(1, 100, 100000);
        const QList<qint64> old = letters(4, 5);
        const QList<qint64> now = letters(2, 6);
        {
            CheckSignsRun cut(a(), ctx, {});
            // Chunks of two rows over six rows in total: position 4 is reached after two chunks,
            // with two rows still to check.
            cut.setChunkRows(2);
            cut.open();
            ASSERT_TRUE(cut.start());
            for (int guard = 0; cut.isBusy() && guard < 1000; ++guard) {
                if (!c.whileNumbering && cut.position() == 4) break;
                if (c.whileNumbering && cut.numbered() > 0) break;
                cut.step();
            }
            // Had the run ended by itself, its closing step would have been done and the case
            // would test nothing.
            ASSERT_TRUE(cut.isBusy());
        } // dropped before its closing step
        const auto filter = letters::parseSignFilter(QString::fromUtf8(c.filter));
        ASSERT_TRUE(filter.has_value());
        CheckSignsRun rerun = runToEnd(*filter);
        EXPECT_EQ(rerun.failed(), 0);
        // Counts headers whose flag differs from what their rows say. The expected flag is 1 when
        // the header has rows and none is unconfirmed, otherwise 0; a NULL flag is read as 0.
        EXPECT_EQ(a().scalar(QStringLiteral(
                                 "SELECT COUNT(*) FROM b_significations_head h WHERE "
                                 "COALESCE(h.isconfirmed, 0) <> CASE WHEN EXISTS (SELECT 1 FROM "
                                 "b_significations_detail d WHERE d.hid = h.id) AND NOT EXISTS "
                                 "(SELECT 1 FROM b_significations_detail d WHERE d.hid = h.id "
                                 "AND COALESCE(d.isconfirmed, 0) = 0) THEN 1 ELSE 0 END"))
                      .toInt(),
                  0);
        // The agreement above would also hold if nothing were confirmed, so the flags themselves
        // are checked for both years.
        for (qint64 h : old + now)
            EXPECT_EQ(headerConfirmed(h), 1) << h;
    }
}

TEST_P(BatchNumberingTest, LogRowTakesTheRegionUnderItsOwnParameterName)
{
    CheckSignsRun run(a(), ctx, {});
    // The log row is written without opening or starting the run.
    ASSERT_TRUE(run.writeLog());
    const db::Rows logs = a().query(QStringLiteral("SELECT type, region_id FROM al_logs"));
    ASSERT_EQ(logs.size(), 1);
    EXPECT_EQ(logs[0].integer(QStringLiteral("region_id")), 1301);
    // the parameters as the server names them
    a().call(QStringLiteral("Stp_InsertLog"), {{"@Type", QStringLiteral("x")},
                                               {"@UserID", 3},
                                               {"@SystemID", 7},
                                               {"@LogDate", QDateTime::currentDateTime()},
                                               {"@Target", QStringLiteral("t")},
                                               {"@St_online", 1},
                                               {"@ThisRegion_id", 1302}});
    // Region 1302 differs from the 1301 of the context, so the stored value must come from the
    // parameter passed in this call.
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT region_id FROM al_logs WHERE type = 'x'")).toInt(),
              1302);
}
