/*
 * Holds a batch check of a region's letter rows to the answers the single-row procedure gives for
 * the same rows. SetUp generates the region and adds rules, limits and changed data that make some
 * rows fail. The tests then compare the errors and confirmations of both ways, the inputs each way
 * builds from a row, and how a limit that counts confirmations behaves from one chunk to the next.
 * A run is opened, started and then stepped until it is no longer busy; it writes confirmations on
 * the way, so whatever needs the untouched rows is read before that.
 */
#include "db/connection.h"
#include "db/row_cells.h"
#include "letters/check_signs_run.h"
#include "server/demo/demo_data_letters.h"
#include "server/letters/sign_check.h"
#include "support/db_fixture.h"

#include <QHash>
#include <QSet>

using namespace rztest;
using letters::CheckSignsRun;

namespace
{

// Rows read together: the region of the tests spans a few chunks.
constexpr int kChunk = 256;

using Verdicts = QHash<qint64, QList<std::pair<QString, int>>>;

class BatchAgreementTest : public DemoDbTest
{
public:
    void SetUp() override
    {
        DemoDbTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it is
        // checked here before a() is used.
        if (IsSkipped() || HasFatalFailure()) return;
        // A region of several chunks, all of it unconfirmed.
        server::RegionOptions o;
        o.units = 9;
        o.rowsPerLetter = 2;
        o.confirmedShare = 0;
        o.yearId = 6;
        o.seed = 19;
        server::generateRegion(a(), 1301, 320, 1, o);
        // Rules over the header, the row, the person and the unit; one with a comment (it runs
        // alone) and one that cannot run on some rows.
        const auto rule = [&](int id, int code, const char* message, const QVariantList& sql) {
            // sql holds the conditions for header, row, person and unit, in the order of the last
            // four columns; a null QVariant leaves that one out. The priority follows the id, so
            // rule 101 gets 111.
            a().exec(
                QStringLiteral("INSERT INTO b_signrules (id, priority, errorcode, errormessage, "
                               "state_id, region_id, signsqltext, signdsqltext, personelsqltext, "
                               "orgsqltext) VALUES (?, ?, ?, ?, 0, 1301, ?, ?, ?, ?)"),
                QVariantList{id, 10 + id, code, QString::fromUtf8(message)} + sql);
        };
        rule(101, 201, "ساعت سيزده تا پانزده",
             {QVariant(), "SD.hours BETWEEN 13 AND 15", QVariant(), QVariant()});
        rule(102, 202, "شخص و گروه",
             {QVariant(), "SD.train_group_id = 2", "P.f_cod % 3 = 0", QVariant()});
        rule(103, 203, "واحد و سربرگ", {"SH.hours > 30", QVariant(), QVariant(), "O.id % 2 = 0"});
        // In SQL, -- runs to the end of the line and would swallow a condition joined after it
        // there.
        rule(104, 204, "يازده ساعت",
             {QVariant(), "SD.hours = 11 -- eleven", QVariant(), QVariant()});
        // Fails on the rows of the fewest hours only (division by zero on PostgreSQL, an integer
        // overflow on SQLite).
        const int least =
            a().scalar(QStringLiteral("SELECT MIN(hours) FROM b_significations_detail")).toInt();
        // For a row of the least hours PostgreSQL divides by 0, and SQLite reaches
        // -9223372036854775808, whose abs has no 64-bit value. One hour more gives 1 / 1 and
        // 9223372036854775807, so there the condition runs and is false.
        const QString failing =
            a().dialect().isPostgres()
                ? QStringLiteral("1 / (SD.hours - %1) < 0").arg(least)
                : QStringLiteral("abs(SD.hours - %1 - 9223372036854775807 - 1) < 0").arg(least);
        rule(105, 205, "ناقص", {QVariant(), failing, QVariant(), QVariant()});
        // The region user's limits leave some posts, units and persons out.
        a().exec(QStringLiteral("DELETE FROM al_userrolesignreclimit WHERE user_id = 3"));
        // Outside these limits are post 4, units such as 1, 6 and 11, and persons whose f_cod is a
        // multiple of 11. User 3 is the one makeRun passes to the run.
        a().exec(QStringLiteral("INSERT INTO al_userrolesignreclimit (user_id, postsqlstr, "
                                "orgsqlstr, personnelsqlstr) VALUES (3, ?, ?, ?)"),
                 {QStringLiteral("OP.id <> 4"), QStringLiteral("O.id % 5 <> 1"),
                  QStringLiteral("P.f_cod % 11 <> 0")});
        // Less need in some units, and some rows leave their school year.
        a().exec(QStringLiteral("UPDATE b_need SET hours = hours - 30 WHERE org_id % 3 = 0"));
        a().exec(
            QStringLiteral("UPDATE b_significations_detail SET end_date = ? WHERE id % 17 = 0"),
            {QDate(2028, 1, 1)});
    }

    // The context is region 1301, year id 6, year 1405 and user 3, matching what SetUp filled. The
    // run comes back open but not started, so a test can use rowCount and checkArgs before any row
    // is confirmed.
    CheckSignsRun makeRun()
    {
        CheckSignsRun run(a(), {1301, 6, 1405, 3},
                          letters::SignFilter{QStringLiteral(" AND year_id = ?"), {6}});
        run.setChunkRows(kChunk);
        run.open();
        return run;
    }
};
RZ_INSTANTIATE_DB_TEST(BatchAgreementTest);

} // namespace

TEST_P(BatchAgreementTest, BatchRunAndSingleRowCheckAgreeOnEveryRow)
{
    // Every row alone, as the letter form checks it (mode 1 confirms nothing).
    const db::Rows rows = a().query(
        QStringLiteral("SELECT * FROM b_significations_v WHERE COALESCE(disconfirmed, 0) = 0 "
                       "AND region_id = 1301 AND year_id = 6 ORDER BY id, did"));
    // More than 512 rows means at least three chunks.
    ASSERT_GT(rows.size(), 2 * kChunk);
    CheckSignsRun probe = makeRun();
    Verdicts alone;
    QSet<int> types;
    int failing = 0;
    for (int i = 0; i < rows.size(); ++i) {
        // These are the arguments the run builds for the row; only the mode is replaced, in place
        // through the reference.
        db::ProcArgs args = probe.checkArgs(rows[i]);
        for (auto& [name, value] : args)
            if (name == QLatin1String("@SignificationForm")) value = server::LetterFormMode;
        const db::Rows errors = a().call(QStringLiteral("SP_CheckRules"), args).rows();
        // The errors keep their order, because the batch has to report them for a row in the same
        // order.
        auto& list = alone[rows[i].integer(QStringLiteral("did"))];
        bool fails = false;
        for (int k = 0; k < errors.size(); ++k) {
            const int type = int(errors[k].integer(QStringLiteral("Type")));
            list << std::pair{errors[k].text(QStringLiteral("Message")), type};
            types.insert(type);
            // A row with nothing but warnings still passes.
            fails = fails || type != server::Warning;
        }
        failing += fails ? 1 : 0;
    }
    // The region breaks rules, need, limits and the school year, and most rows pass.
    for (int type : {server::RuleBroken, server::NeedExceeded, server::OutsideUserLimits,
                     server::OutsideSchoolYear, server::ConditionFailed})
        EXPECT_TRUE(types.contains(type)) << type;
    // With no failing row, or only failing ones, the agreement checked below would prove little.
    EXPECT_GT(failing, 0);
    EXPECT_LT(failing, rows.size());

    CheckSignsRun run = makeRun();
    ASSERT_EQ(run.rowCount(), rows.size());
    ASSERT_TRUE(run.start());
    // The guard ends the loop if the run never finishes; the state check below then fails and the
    // test does not hang.
    for (int guard = 0; run.isBusy() && guard < 100000; ++guard)
        run.step();
    ASSERT_EQ(run.state(), CheckSignsRun::State::Completed);
    EXPECT_EQ(run.checked(), rows.size());
    EXPECT_EQ(run.failed(), failing);

    Verdicts batch;
    for (const letters::CheckSignsError& e : run.errors())
        batch[e.id] << std::pair{e.message, e.type};
    for (int i = 0; i < rows.size(); ++i) {
        const qint64 id = rows[i].integer(QStringLiteral("did"));
        // value() gives an empty list for an id it does not know, so a row that is clean alone
        // must have no errors in the batch either.
        const auto expected = alone.value(id);
        const auto got = batch.value(id);
        EXPECT_EQ(got.size(), expected.size()) << "row " << id;
        // A difference in length is already reported; the shorter length keeps the index inside
        // both lists.
        for (int k = 0; k < qMin(got.size(), expected.size()); ++k) {
            EXPECT_EQ(got[k].first, expected[k].first) << "row " << id;
            EXPECT_EQ(got[k].second, expected[k].second) << "row " << id;
        }
    }
    // The rows that passed, and only they, are confirmed.
    const QSet<qint64> passed(run.passedRows().begin(), run.passedRows().end());
    EXPECT_EQ(passed.size(), rows.size() - failing);
    for (int i = 0; i < rows.size(); ++i) {
        // The flag is read from the table, to check what the run wrote and not just what it
        // reports.
        const qint64 id = rows[i].integer(QStringLiteral("did"));
        EXPECT_EQ(a().scalar(QStringLiteral(
                                 "SELECT isconfirmed FROM b_significations_detail WHERE id = ?"),
                             {id})
                      .toInt(),
                  passed.contains(id) ? 1 : 0)
            << "row " << id;
    }
}

// The expected input goes from the row through named arguments to signCheckInput, while
// batchCheckInput reads the row's columns directly and takes the user, region and year dates as
// parameters. If the two differed, the batch would judge a row on other values than the procedure
// does.
TEST_P(BatchAgreementTest, RowInputIsWhatTheProcedureReadsFromItsArguments)
{
    // Nulls and a time of day in the dates the check reads.
    a().exec(QStringLiteral("UPDATE b_significations_detail SET start_date = NULL, hours = NULL "
                            "WHERE id % 13 = 0"));
    a().exec(QStringLiteral("UPDATE b_significations_head SET letterno = '12 ', letterdate = ? "
                            "WHERE id % 7 = 0"),
             {QDateTime(QDate(2025, 10, 2), QTime(23, 59, 58))});
    const db::Rows rows = a().query(
        QStringLiteral("SELECT * FROM b_significations_v WHERE region_id = 1301 ORDER BY id, did"));
    ASSERT_GT(rows.size(), 0);
    CheckSignsRun run = makeRun();
    const db::Procedure* procedure = db::procedures().find(QStringLiteral("SP_CheckRules"));
    ASSERT_NE(procedure, nullptr);
    const letters::BatchColumns columns(rows);
    for (int i = 0; i < rows.size(); ++i) {
        const db::ProcCall call(*procedure, run.checkArgs(rows[i]));
        const server::SignCheckInput expected = server::signCheckInput(call);
        const server::SignCheckInput got = letters::batchCheckInput(
            columns, rows[i], 3, 1301, server::dateFromText(call[QStringLiteral("@StartDateYear")]),
            server::dateFromText(call[QStringLiteral("@EndDateYear")]));
        EXPECT_TRUE(got == expected) << "row " << rows[i].integer(QStringLiteral("did"));
    }
    // The run reads its chunks in place: the same inputs.
    std::optional<letters::BatchColumns> inPlace;
    int i = 0;
    // The column names arrive before the rows, which is why the columns sit in an optional that
    // the first callback fills. The query is the one that gave rows, so i pairs each set of cells
    // with its row.
    a().readCells(
        QStringLiteral("SELECT * FROM b_significations_v WHERE region_id = 1301 ORDER BY id, did"),
        {}, [&](const QStringList& names, int) { inPlace.emplace(names); },
        [&](const db::RowCells& cells) {
            // A failed ASSERT leaves only this callback, so i stops growing and is never used past
            // the end of rows.
            ASSERT_LT(i, rows.size());
            const db::ProcCall call(*procedure, run.checkArgs(rows[i]));
            const server::SignCheckInput got = letters::batchCheckInput(
                *inPlace, cells, 3, 1301,
                server::dateFromText(call[QStringLiteral("@StartDateYear")]),
                server::dateFromText(call[QStringLiteral("@EndDateYear")]));
            EXPECT_TRUE(got == server::signCheckInput(call))
                << "row " << rows[i].integer(QStringLiteral("did"));
            ++i;
        });
    // Catches a read that delivers too few rows, or none, when the checks in the callback would
    // not have run.
    EXPECT_EQ(i, rows.size());
}

TEST_P(BatchAgreementTest, LimitReadingTheRunsOwnConfirmationsSeesEarlierChunks)
{
    // The unit limit lets rows through only while no row of the region's letters is confirmed
    // beyond those confirmed before the run: the first chunk's rows meet it, and once their
    // confirmations are written every later row is outside it, also of units met before. The
    // limit's count is kept to the session's region, as every condition a user composes.
    const int before =
        a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_significations_detail WHERE "
                                  "isconfirmed = 1 AND hid IN (SELECT id FROM "
                                  "b_significations_head WHERE region_id = 1301)"))
            .toInt();
    // The post and person limits are cleared so that they put no row outside and the unit limit
    // decides alone.
    a().exec(QStringLiteral("UPDATE al_userrolesignreclimit SET postsqlstr = NULL, "
                            "personnelsqlstr = NULL, orgsqlstr = ? WHERE user_id = 3"),
             {QStringLiteral("(SELECT COUNT(*) FROM b_significations_detail d WHERE "
                             "d.isconfirmed = 1) <= %1")
                  .arg(before)});
    // The filter and order must match the run's, since the first 256 rows here are taken to be its
    // first chunk.
    const db::Rows rows = a().query(
        QStringLiteral("SELECT did, org_id FROM b_significations_v WHERE COALESCE(disconfirmed, "
                       "0) = 0 AND region_id = 1301 AND year_id = 6 ORDER BY id, did"));
    ASSERT_GT(rows.size(), kChunk);
    QSet<qint64> firstUnits;
    for (int i = 0; i < kChunk; ++i)
        firstUnits.insert(rows[i].integer(QStringLiteral("org_id")));
    int laterOfFirstUnits = 0;
    for (int i = kChunk; i < rows.size(); ++i)
        laterOfFirstUnits += firstUnits.contains(rows[i].integer(QStringLiteral("org_id"))) ? 1 : 0;
    // Such rows would slip through if the run reused a unit's answer from the first chunk; without
    // one of them the test could not tell.
    ASSERT_GT(laterOfFirstUnits, 0);

    CheckSignsRun run = makeRun();
    ASSERT_TRUE(run.start());
    for (int guard = 0; run.isBusy() && guard < 100000; ++guard)
        run.step();
    ASSERT_EQ(run.state(), CheckSignsRun::State::Completed);
    // The message says that the row's unit is outside the user's allowed range. It is compared
    // exactly, so its Arabic yeh and kaf have to stay as they are.
    const QString outside =
        QString::fromUtf8("واحد سازماني اين سطر ابلاغ خارج از محدوده مجاز كاربر است");
    QSet<qint64> outsideRows;
    for (const letters::CheckSignsError& e : run.errors())
        if (e.message == outside) {
            EXPECT_EQ(e.type, server::OutsideUserLimits);
            outsideRows.insert(e.id);
        }
    const QSet<qint64> passed(run.passedRows().begin(), run.passedRows().end());
    int passedFirst = 0;
    for (int i = 0; i < rows.size(); ++i) {
        const qint64 id = rows[i].integer(QStringLiteral("did"));
        // Rows of the first chunk are inside the limit but may still fail other checks, so their
        // passes are only counted.
        if (i < kChunk) {
            EXPECT_FALSE(outsideRows.contains(id)) << "row " << id;
            passedFirst += passed.contains(id) ? 1 : 0;
        } else {
            EXPECT_TRUE(outsideRows.contains(id)) << "row " << id;
            EXPECT_FALSE(passed.contains(id)) << "row " << id;
        }
    }
    // At least one confirmation from the first chunk is needed to lift the count above the limit
    // for the later ones.
    EXPECT_GT(passedFirst, 0);
}
