/*
 * Steps CheckSignsRun through a letters database and compares its counters and error list with the
 * flags and letter numbers it leaves behind. SetUp adds a numbering record and a rule that 13-hour
 * rows break, so the hours given to a test letter normally decide whether it passes. A run is
 * opened, started and stepped while busy, and passed letters get their numbers at its end.
 * CheckRulesWrapper replaces a procedure in the shared registry, so a test that uses it keeps it
 * alive for the whole run.
 */
#include "core/session.h"
#include "db/db_error.h"
#include "db/procedures.h"
#include "letters/check_signs_run.h"
#include "server/letters_fixture.h"

#include <QSet>
#include <thread>

using namespace rztest;
using letters::CheckSignsRun;

namespace
{

// Wraps SP_CheckRules: adds a warning (type 8) to chosen rows and fails chosen rows with an
// exception, as a server might; restored when the test ends.
struct CheckRulesWrapper {
    // The procedure body reads both sets at call time, so a test can fill them after it has
    // inserted its rows and knows their ids.
    QSet<qint64> warned;
    QSet<qint64> throwing;
    db::Procedure original;

    // The lambda holds this, so the wrapper must stay at one address and outlive the runs that
    // call it. SP_CheckRules must already be registered when it is built.
    CheckRulesWrapper()
    {
        original = *db::procedures().find(QStringLiteral("SP_CheckRules"));
        db::Procedure p = original;
        p.body = [this](db::Connection& a, db::ProcCall& call) {
            const qint64 id = call[QStringLiteral("@SignId")].toLongLong();
            // Thrown before the original runs, so the row gets no result at all. The text starts
            // with a space because it ends up directly behind the run's own message.
            if (throwing.contains(id)) throw db::DbError(QStringLiteral(" boom"));
            original.body(a, call);
            // Added after the original has filled its first result set, so a row may carry both
            // rule errors and the warning. The eighth value is the type, the ninth the row id.
            if (warned.contains(id))
                call.result.resultSets[0].values << QVariantList{
                    QString(), 9001, QString(), 501, QString(), QString(), QStringLiteral("هشدار"),
                    8,         id};
        };
        db::procedures().add(p);
    }
    ~CheckRulesWrapper() { db::procedures().add(original); }
};

} // namespace

class BatchRunTest : public LettersDbTest
{
public:
    void SetUp() override
    {
        LettersDbTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be checked here before the database is used.
        if (IsSkipped() || HasFatalFailure()) return;
        // With serial 100 and step 1 the first number given is 101. The column limit is quoted
        // because the word is reserved in SQL dialects.
        a().exec(QStringLiteral(
            "INSERT INTO al_letter_mng (region_id, system_id, automatic, serial, step, "
            "\"limit\") VALUES (1301, 7, 1, 100, 1, 100000)"));
        // Rows of 13 hours break a rule of the region.
        addRule(1, 7, QStringLiteral("ساعت نادرست"), 1301, 1,
                {QString(), QStringLiteral("SD.hours = 13")});
        ctx.regionId = 1301;
        ctx.yearId = 6;
        ctx.yearNumber = 1405;
        ctx.userId = 3;
    }

    // A header of region 1301 and year 6 with one row per hours value.
    qint64 letter(qint64 person, const QList<int>& hours, QList<qint64>* rows = nullptr,
                  int year = 6)
    {
        const qint64 h = addHeader(person, 1301, year);
        for (int hr : hours) {
            // Ids are appended, so two calls can share one list: after one-row letters for 9001
            // and then 9002, rows[1] belongs to the second letter.
            const qint64 r = addRow(h, 501, 1, 201, 2, hr);
            if (rows) *rows << r;
        }
        return h;
    }
    QString letterNo(qint64 hid)
    {
        return a()
            .scalar(QStringLiteral("SELECT letterno FROM b_significations_head WHERE id = ?"),
                    {hid})
            .toString();
    }
    int headFlag(qint64 hid)
    {
        return a()
            .scalar(QStringLiteral("SELECT isconfirmed FROM b_significations_head WHERE id = ?"),
                    {hid})
            .toInt();
    }
    int rowFlag(qint64 id)
    {
        return a()
            .scalar(QStringLiteral("SELECT isconfirmed FROM b_significations_detail WHERE id = ?"),
                    {id})
            .toInt();
    }
    static void runToEnd(CheckSignsRun& run)
    {
        ASSERT_TRUE(run.start());
        // The guard ends a run that never stops being busy; the state check below then fails
        // instead of the test hanging.
        for (int guard = 0; run.isBusy() && guard < 100000; ++guard)
            run.step();
        ASSERT_EQ(run.state(), CheckSignsRun::State::Completed);
    }
    CheckSignsRun makeRun(const letters::SignFilter& f = {})
    {
        CheckSignsRun run(a(), ctx, f);
        run.open();
        return run;
    }

    letters::CheckSignsContext ctx;
};
RZ_INSTANTIATE_DB_TEST(BatchRunTest);

TEST_P(BatchRunTest, WarningOnlyRowPassesAndIsNumberedRuleErrorRowIsNot)
{
    CheckRulesWrapper wrap;
    QList<qint64> warnedRows, badRows;
    const qint64 warned = letter(9001, {10}, &warnedRows);
    const qint64 bad = letter(9002, {13}, &badRows);
    wrap.warned << warnedRows[0];
    CheckSignsRun run = makeRun();
    ASSERT_EQ(run.rowCount(), 2);
    runToEnd(run);

    EXPECT_EQ(run.checked(), 2);
    // The warned row appears in the error list yet counts as correct, so two rows give two error
    // lines but one failure.
    EXPECT_EQ(run.failed(), 1);
    EXPECT_EQ(run.correct(), 1);
    EXPECT_EQ(run.passedRows(), QList<qint64>{warnedRows[0]});
    EXPECT_EQ(run.numbered(), 1);
    ASSERT_EQ(run.errors().size(), 2);
    EXPECT_EQ(run.errors()[0].type, 8);
    EXPECT_EQ(run.errors()[0].id, warnedRows[0]);
    EXPECT_EQ(run.errors()[1].type, 1);
    EXPECT_EQ(run.errors()[1].message, QStringLiteral("ساعت نادرست"));
    EXPECT_EQ(run.errors()[1].personCode.toLongLong(), 9002);
    EXPECT_EQ(run.errors()[1].orgName, QStringLiteral("دبيرستان فردوسي"));

    EXPECT_EQ(letterNo(warned), QStringLiteral("101 "));
    EXPECT_EQ(headFlag(warned), 1);
    EXPECT_EQ(rowFlag(warnedRows[0]), 1);
    EXPECT_TRUE(letterNo(bad).isEmpty());
    EXPECT_EQ(headFlag(bad), 0);
    EXPECT_EQ(rowFlag(badRows[0]), 0);
    // The rows were read again: only the failing row is left.
    EXPECT_EQ(run.rowCount(), 1);
}

TEST_P(BatchRunTest, ExceptionBecomesTypeFiveLineAndTheRunGoesOn)
{
    CheckRulesWrapper wrap;
    QList<qint64> rows;
    const qint64 first = letter(9001, {10}, &rows);
    const qint64 second = letter(9002, {10}, &rows);
    a().exec(QStringLiteral("UPDATE b_significations_head SET letterno = 'x 1 ' WHERE id = ?"),
             {first});
    wrap.throwing << rows[0];
    CheckSignsRun run = makeRun();
    runToEnd(run);

    ASSERT_EQ(run.errors().size(), 1);
    const letters::CheckSignsError& e = run.errors()[0];
    EXPECT_EQ(e.type, letters::kCheckFailedType);
    EXPECT_EQ(e.message, QStringLiteral("کنترل ابلاغ با مشکل مواجه شد boom"));
    EXPECT_EQ(e.number, QStringLiteral("x 1 "));
    EXPECT_EQ(e.personCode.toLongLong(), 9001);
    EXPECT_EQ(e.personName, QStringLiteral("علي احمدي"));
    EXPECT_EQ(e.orgCode.toLongLong(), 501);
    EXPECT_EQ(e.postTitle, QStringLiteral("دبير"));
    EXPECT_EQ(e.id, rows[0]);
    EXPECT_EQ(run.failed(), 1);
    EXPECT_EQ(run.correct(), 1);
    EXPECT_EQ(rowFlag(rows[0]), 0);
    EXPECT_EQ(rowFlag(rows[1]), 1);
    EXPECT_EQ(letterNo(second), QStringLiteral("101 "));
}

TEST_P(BatchRunTest, HeadersAreConfirmedExactlyWhenAllTheirRowsAre)
{
    QList<qint64> mixedRows;
    const qint64 allGood = letter(9001, {10, 12});
    const qint64 mixed = letter(9002, {10, 13}, &mixedRows);
    const qint64 alreadyNumbered = letter(9003, {8});
    a().exec(QStringLiteral("UPDATE b_significations_head SET letterno = 'old 5 ' WHERE id = ?"),
             {alreadyNumbered});
    // Headers without rows (of the region and of another) and one of another year that claim
    // a flag.
    const qint64 empty = addHeader(9004, 1301, 6);
    const qint64 otherRegion = addHeader(9006, 1302, 6);
    const qint64 otherYear = addHeader(9005, 1301, 5);
    addRow(otherYear, 501, 1, 201, 2, 10, firstDay(), lastDay(), 1, false);
    a().exec(
        QStringLiteral("UPDATE b_significations_head SET isconfirmed = 1 WHERE id IN (?, ?, ?)"),
        {empty, otherRegion, otherYear});

    CheckSignsRun run = makeRun(letters::SignFilter{QStringLiteral(" AND year_id = ?"), {6}});
    runToEnd(run);

    EXPECT_EQ(headFlag(allGood), 1);
    EXPECT_FALSE(letterNo(allGood).isEmpty());
    // Rows are confirmed one by one: the 10-hour row is, the 13-hour row is not, and that one
    // failure keeps the header unconfirmed and unnumbered.
    EXPECT_EQ(rowFlag(mixedRows[0]), 1);
    EXPECT_EQ(rowFlag(mixedRows[1]), 0);
    EXPECT_EQ(headFlag(mixed), 0);
    EXPECT_TRUE(letterNo(mixed).isEmpty());
    EXPECT_EQ(headFlag(alreadyNumbered), 1);
    EXPECT_EQ(letterNo(alreadyNumbered), QStringLiteral("old 5 "));
    // A header without rows loses its claimed flag, since it has no confirmed row to support it.
    EXPECT_EQ(headFlag(empty), 0);
    EXPECT_EQ(headFlag(otherRegion), 1); // other regions and years are left as they were
    EXPECT_EQ(headFlag(otherYear), 1);
    // Only allGood is counted; the letter that had a number keeps it and is confirmed without
    // taking another.
    EXPECT_EQ(run.numbered(), 1);
}

TEST_P(BatchRunTest, PauseKeepsErrorsAndPassedRowsAndTheEndNumbersThem)
{
    QList<qint64> heads;
    heads << letter(9001, {10}) << letter(9002, {13}) << letter(9003, {10}) << letter(9004, {10});
    CheckSignsRun run = makeRun();
    ASSERT_TRUE(run.start());
    run.step();
    run.step();
    run.pause();
    EXPECT_EQ(run.state(), CheckSignsRun::State::Paused);
    run.step(); // nothing happens while paused
    EXPECT_EQ(run.checked(), 2);
    EXPECT_EQ(run.errors().size(), 1);

    ASSERT_TRUE(run.start());  // resumes
    EXPECT_FALSE(run.start()); // a second run cannot start while one runs
    EXPECT_EQ(run.position(), 2);
    for (int guard = 0; run.isBusy() && guard < 100; ++guard)
        run.step();
    EXPECT_EQ(run.checked(), 4);
    EXPECT_EQ(run.failed(), 1);
    EXPECT_EQ(run.errors().size(), 1);
    EXPECT_EQ(run.numbered(), 3);
    // Numbers follow the order of the passed rows: letters one, three and four get 101, 102 and
    // 103, and the failing second letter leaves no gap.
    EXPECT_EQ(letterNo(heads[0]), QStringLiteral("101 ")); // passed before the pause
    EXPECT_TRUE(letterNo(heads[1]).isEmpty());
    EXPECT_EQ(letterNo(heads[2]), QStringLiteral("102 "));
    EXPECT_EQ(letterNo(heads[3]), QStringLiteral("103 "));

    // A run after a finished run starts clean over what is left.
    ASSERT_TRUE(run.start());
    EXPECT_EQ(run.checked(), 0);
    EXPECT_TRUE(run.errors().isEmpty());
    for (int guard = 0; run.isBusy() && guard < 100; ++guard)
        run.step();
    EXPECT_EQ(run.checked(), 1);
    EXPECT_EQ(run.failed(), 1);
}

TEST_P(BatchRunTest, FilterSelectsRowsAndNoRowsIsLoggedAtOnce)
{
    letter(9001, {10});
    letter(9002, {10});
    EXPECT_EQ(
        makeRun(*letters::parseSignFilter(QStringLiteral(" and personnel_id = 9002"))).rowCount(),
        1);
    EXPECT_EQ(makeRun(*letters::parseSignFilter(QStringLiteral(" and year_id =6 and org_id = 502")))
                  .rowCount(),
              0);
    CheckSignsRun run = makeRun();
    EXPECT_TRUE(run.writeLog());
    const db::Rows log =
        a().query(QStringLiteral("SELECT type, userid, systemid, region_id, logdate FROM al_logs "
                                 "WHERE type = 'CheckSigns'"));
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0].integer("userid"), 3);
    EXPECT_EQ(log[0].integer("systemid"), 7);
    EXPECT_EQ(log[0].integer("region_id"), 1301);
}

TEST_P(BatchRunTest, TwoRunsOnTwoConnectionsNeverGiveOneNumberTwice)
{
    QList<qint64> heads;
    // Both threads work on the same 80 rows, two for each of 40 letters, so they compete for the
    // same headers and the same numbering record.
    for (int i = 0; i < 40; ++i)
        heads << letter(9001 + i, {10, 12});
    int numbered[2] = {0, 0};
    QString failures[2];
    const auto work = [&](int k) {
        try {
            auto c = database().connect();
            CheckSignsRun run(*c, ctx, {});
            run.open();
            run.start();
            while (run.isBusy())
                run.step();
            // Each thread writes only its own slot, and the slots are read after both joins, so no
            // lock is needed.
            numbered[k] = run.numbered();
        } catch (const db::DbError& e) {
            // An exception that left the thread function would end the whole process, so the error
            // is kept as text and asserted after the joins.
            failures[k] = e.text();
        }
    };
    std::thread t0(work, 0), t1(work, 1);
    t0.join();
    t1.join();
    EXPECT_TRUE(failures[0].isEmpty()) << failures[0].toStdString();
    EXPECT_TRUE(failures[1].isEmpty()) << failures[1].toStdString();
    // A letter numbered by both runs would push the sum above 40.
    EXPECT_EQ(numbered[0] + numbered[1], heads.size());
    QSet<QString> numbers;
    for (qint64 h : heads) {
        const QString n = letterNo(h);
        EXPECT_FALSE(n.isEmpty());
        numbers.insert(n);
    }
    EXPECT_EQ(numbers.size(), heads.size());
    // 100 plus 40 letters gives 140; a higher serial would mean that numbers were taken and then
    // not used.
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT serial FROM al_letter_mng")).toInt(),
              100 + heads.size());
}

TEST_P(BatchRunTest, RuleChangedDuringARunCountsFromTheResumeOn)
{
    QList<qint64> rows;
    for (qint64 person : {9001, 9002, 9003})
        letter(person, {10}, &rows);
    CheckSignsRun run = makeRun();
    ASSERT_TRUE(run.start());
    run.step();
    // Rows of 10 hours break the rule from now on; the running check still has the old one.
    a().exec(QStringLiteral("UPDATE b_signrules SET signdsqltext = 'SD.hours = 10'"));
    // The second row passes although it has 10 hours, since the rules are loaded when the run
    // starts or resumes, not at each step.
    run.step();
    EXPECT_EQ(run.failed(), 0);
    run.pause();
    runToEnd(run); // resumes
    EXPECT_EQ(run.checked(), 3);
    EXPECT_EQ(run.failed(), 1);
    // Rows passed under the old rule keep their result; only the third, checked after the resume,
    // is held to the new one.
    EXPECT_EQ(rowFlag(rows[0]), 1);
    EXPECT_EQ(rowFlag(rows[1]), 1);
    EXPECT_EQ(rowFlag(rows[2]), 0);
}
