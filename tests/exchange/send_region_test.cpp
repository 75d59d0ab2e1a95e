// The checks and the send of a region's tables against the real site server.
#include "core/session.h"
#include "db/connection.h"
#include "db/procedures.h"
#include "exchange/site/check_value_form.h"
#include "exchange/site/error_texts.h"
#include "exchange/site/send_region.h"
#include "exchange/site/sync_class.h"
#include "exchange/site/web_connection.h"
#include "platform/jalali.h"
#include "server/exchange/send_region.h"
#include "support/db_fixture.h"
#include "support/demo_session.h"
#include "support/modal_answer.h"
#include "support/shots.h"
#include "support/site_server.h"
#include "support/test_env.h"
#include "widgets/calendar_form.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTextDocument>
#include <QTextOption>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>

using namespace exchange;

namespace
{

} // namespace

// The expected codes follow the usual check digit of a national code: nine digits weighted 10 down
// to 2, summed, remainder by 11; a remainder under 2 is itself the tenth digit, otherwise 11 minus
// it is. For 0012345679 the sum is 112, the remainder 2, the check digit 9, so the same code
// ending in 8 fails.
TEST(SendRegionRules, NationalCodesAndCheckNames)
{
    struct Nin {
        const char* code;
        bool valid;
    };
    // 1234567891 covers the other branch of the rule: its sum is 210, the remainder 1, and the
    // check digit is that 1 itself. The refused ones are a wrong check digit, nine digits, a
    // letter, an empty text and eleven digits.
    for (const Nin c : {Nin{"0012345679", true}, Nin{"4498765435", true}, Nin{"1234567891", true},
                        Nin{"0012345678", false}, Nin{"123456789", false}, Nin{"12345678a9", false},
                        Nin{"", false}, Nin{"00123456790", false}})
        EXPECT_EQ(server::validNationalCode(QString::fromLatin1(c.code)), c.valid) << c.code;

    struct Sql {
        const char* text;
        const char* name; // empty: refused
    };
    // The text comes from a table row, so only a known check name may get through. Outer blanks, a
    // dbo. prefix and letter case are forgiven, and the call carries the registered spelling; a
    // second statement after a semicolon refuses the whole text.
    for (const Sql c :
         {Sql{"Stp_CheckNationalCodes", "Stp_CheckNationalCodes"},
          Sql{" dbo.stp_checknationalcodes ", "Stp_CheckNationalCodes"},
          Sql{"Stp_CheckNationalCodes #SystemID#", ""}, // one number too many
          Sql{"Stp_Unknown 1", ""}, Sql{"Stp_CheckNationalCodes; DROP TABLE al_users", ""},
          Sql{"DROP TABLE al_users", ""}, Sql{"", ""}}) {
        const server::ParamSqlCall call = server::parseParamSql(QString::fromLatin1(c.text));
        EXPECT_EQ(call.name, QString::fromLatin1(c.name)) << c.text;
        // Name and error exclude each other: an accepted text has a name and no error, a refused
        // one has an error and an empty name.
        EXPECT_EQ(call.error.isEmpty(), *c.name != 0) << c.text;
    }
}

// shouldSend is called here without its third argument, the unfinished mark. Without it a ticked
// retry reopens only status 2; a row already at 3 stays closed, which keeps a failed table from
// being sent twice in one run.
TEST(SendRegionRules, RowsToSendAndTheirConditions)
{
    // Status, retry ticked, sent.
    for (const auto& [status, retry, sent] :
         {std::tuple{0, false, true}, std::tuple{0, true, true}, std::tuple{1, false, false},
          std::tuple{2, false, false}, std::tuple{2, true, true}, std::tuple{3, false, false},
          std::tuple{3, true, false}})
        EXPECT_EQ(shouldSend(status, retry), sent) << status << retry;

    // values holds what is bound to the question marks, in the order they stand in text. For a
    // refused case text and values are not compared.
    struct Case {
        const char* where;
        bool dateCondition;
        const char* dateCond;
        const char* text;
        QVariantList values;
        bool refused;
    };
    // The Jalali day must reach the database as a Gregorian date: 1405/08/24 is 2026-11-15, seven
    // days before 1405/09/01.
    const QDate day = QDate::fromString(JalaliToGregorian(QStringLiteral("1405/08/24")),
                                        QStringLiteral("yyyy/MM/dd"));
    // Placeholders become bound values and are never written into the text: #REGION# gives 1301,
    // #YEAR# gives 6, #STATISTIC# gives 3. Both parts are trimmed and joined with AND; when one is
    // empty the other stands alone, and when both are, the condition is empty. The first case has
    // a date text with its flag off, so that text must be ignored.
    const Case cases[] = {
        {"region_id = #REGION# and year_id = #YEAR#",
         false,
         "x >= #DATEVALUE#",
         "region_id = ? and year_id = ?",
         {1301, 6},
         false},
        {" region_id = #REGION# ",
         true,
         " lastchangedate >= #DATEVALUE# ",
         "region_id = ? AND lastchangedate >= ?",
         {1301, day},
         false},
        {"", true, "lastchangedate >= #DATEVALUE#", "lastchangedate >= ?", {day}, false},
        {"statistic_id = #STATISTIC#", false, "", "statistic_id = ?", {3}, false},
        {"", false, "", "", {}, false},
        {"name = 'x'", false, "", "", {}, true},
        {"region_id = 1; delete from b_orgs", false, "", "", {}, true},
    };
    for (const Case& c : cases) {
        SendRow row;
        row.description = QStringLiteral("جدول");
        row.whereCond = QString::fromLatin1(c.where);
        row.dateCondition = c.dateCondition;
        row.dateCond = QString::fromLatin1(c.dateCond);
        row.dateValue = QStringLiteral("1405/08/24");
        // The order is year, region, statistic, while the texts mostly name the region first;
        // swapping the first two arguments would bind 6 as the region.
        const SendCondition s = sendCondition(row, 6, 1301, 3);
        EXPECT_EQ(!s.error.isEmpty(), c.refused) << c.where << s.error.toStdString();
        if (c.refused) continue;
        EXPECT_EQ(s.where.text, QString::fromLatin1(c.text)) << c.where;
        EXPECT_EQ(s.where.values, c.values) << c.where;
    }
    // There is no month 13. The bad date has to end in an error, since dropping the condition
    // would send more rows than were asked for.
    SendRow badDate;
    badDate.dateCondition = true;
    badDate.dateCond = QStringLiteral("d >= #DATEVALUE#");
    badDate.dateValue = QStringLiteral("1405/13/01");
    EXPECT_FALSE(sendCondition(badDate, 6, 1301, 3).error.isEmpty());
}

// Both rules are plain functions of the values given, so fixed dates and times test them without a
// server or the machine's clock.
TEST(SendRegionRules, ClockAndWindow)
{
    // The region's clock is held against the site's. 10:20:30 against 10:59:00 is 38 minutes apart
    // and passes; against 11:20:30 it is a full hour apart and is refused.
    const QDateTime local(QDate(2026, 12, 15), QTime(10, 20, 30));
    EXPECT_TRUE(
        clockRefusal(local, QStringLiteral("2026/12/15"), QStringLiteral("10:59:00")).isEmpty());
    // The time is equal here and only the day differs, so the text must be the one about dates.
    EXPECT_TRUE(clockRefusal(local, QStringLiteral("2026/12/14"), QStringLiteral("10:20:30"))
                    .startsWith(QStringLiteral("تاريخ سرور منطقه با تاريخ سرور سايت")));
    EXPECT_TRUE(clockRefusal(local, QStringLiteral("2026/12/15"), QStringLiteral("11:20:30"))
                    .contains(QStringLiteral("ساعت سرور سايت كه 11:20 است")));

    // 2026-12-15 is 1405/09/24.
    const QDate day(2026, 12, 15);
    // start and end are days of the Jalali month, from and to are times of day. Either range being
    // open is enough to send.
    struct Case {
        int start, end;
        const char *from, *to;
        QTime at;
        bool allowed;
    };
    // The day is the 24th. Days 20 to 28 contain it, so no times are needed; days 1 to 10 do not,
    // so the times decide. A range such as 20:00 to 06:00 runs over midnight: 21:00 and 05:59 are
    // inside, 12:00 is outside. With both days 0 even 00:00 to 23:59 does not open the window.
    for (const Case c :
         {Case{20, 28, "", "", QTime(10, 0), true}, Case{1, 10, "", "", QTime(10, 0), false},
          Case{1, 10, "08:00", "14:00", QTime(10, 0), true},
          Case{1, 10, "08:00", "14:00", QTime(15, 0), false},
          Case{1, 10, "20:00", "06:00", QTime(21, 0), true},
          Case{1, 10, "20:00", "06:00", QTime(5, 59), true},
          Case{1, 10, "20:00", "06:00", QTime(12, 0), false},
          Case{0, 0, "00:00", "23:59", QTime(12, 0), false}})
        EXPECT_EQ(server::sendAccessAllowed(day, c.at, c.start, c.end, QLatin1String(c.from),
                                            QLatin1String(c.to)),
                  c.allowed)
            << c.start << c.from << c.at.toString().toStdString();
}

namespace
{

// Joins two databases: a() is the region's own, site() the one behind the running site server.
// Tests send through the product code and then read site() directly, so a result is never judged
// by the sender's word alone.
class SendRegionTest : public rztest::WithSiteServer<>
{
protected:
    void SetUp() override
    {
        WithSiteServer<>::SetUp();
        // A fatal failure or a skip in the base SetUp only returns from that function. Without
        // this check the lines below would go on with a fixture that was never completed.
        if (HasFatalFailure() || IsSkipped()) return;
        m_session.RegionId = rztest::demo::kRegion;
        m_session.YearId = rztest::demo::kYear;
        m_session.StatisticId = 1;
        m_session.UserId = 1;
        m_session.UserCode = QStringLiteral("admin");
        // SendRegion and the form work on this very session object: they write the site's date
        // into it, and tests change it after building them.
        m_session.a = &a();
    }
    // Adds rows on both sides of the send conditions. Units 130101 and 130150 belong to region
    // 1301 and 130250 to 1302; of the personnel rows, 73 is of year 5 and must stay behind when
    // region 1301 sends year 6.
    void addUnits()
    {
        a().exec(
            QStringLiteral("INSERT INTO b_orgs (id, name, region_id, section_id, organ_type_id, "
                           "org_types_id, active, tajzie) VALUES (130101, ?, 1301, 1, 1, 1, 1, 0), "
                           "(130150, ?, 1301, 1, 1, 1, 1, 0), (130250, ?, 1302, 1, 1, 1, 1, 0)"),
            {QStringLiteral("دبستان شهيد رجايي"), QStringLiteral("دبستان تازه"),
             QStringLiteral("واحد منطقه ديگر")});
        a().exec(
            QStringLiteral("INSERT INTO b_haghtad_allowed (id, personnel_id, region_id, year_id) "
                           "VALUES (71, 5001, 1301, 6), (72, 5002, 1301, 6), (73, 5003, 1301, 5)"));
    }
    // Asks the site's database itself, not the web connection that the send uses.
    int siteCount(const QString& sql) { return site().scalar(sql).toInt(); }
    foundation::Session m_session;
};
RZ_INSTANTIATE_DB_TEST(SendRegionTest);

} // namespace

// The check of national codes is also callable from SQL on the connection, with the same verdicts
// as validNationalCode.
TEST_P(SendRegionTest, ValidateNinIsAFunctionOfTheConnection)
{
    for (const auto& [code, valid] : {std::pair{"0012345679", 1}, std::pair{"0012345678", 0},
                                      std::pair{"123456789", 0}, std::pair{"12345678a9", 0}})
        EXPECT_EQ(a().scalar(QStringLiteral("SELECT ValidateNIN(?)"), {QString::fromLatin1(code)})
                      .toInt(),
                  valid)
            << code;
    // A missing code gives NULL, not 0, so a query can tell missing from invalid.
    EXPECT_TRUE(a().scalar(QStringLiteral("SELECT ValidateNIN(NULL)")).isNull());
}

// runCheck returns the status it reached: 2 without findings, 3 with blocking findings, 4 with
// warnings only. The test takes one run through all three, then repeats it with changed settings
// and with another region.
TEST_P(SendRegionTest, CheckStatusesFollowTheFindings)
{
    // Set before SendRegion is built, so the run works for a region that holds only the rows
    // inserted below.
    m_session.RegionId = 1399;
    // Only rows 2 (wrong check digit) and 3 (no code) may be reported. Row 1 is valid, row 4 has
    // f_hes 0 and row 5 is of another region, though both carry the same wrong code as row 2.
    a().exec(QStringLiteral(
        "INSERT INTO p_master_1 (f_cod, f_nam, f_fam, f_shm, f_mna, f_hes) VALUES "
        "(1, 'a', 'b', '0012345679', 1399, 1), (2, 'c', 'd', '0012345678', 1399, 1), "
        "(3, 'e', 'f', NULL, 1399, 1), (4, 'g', 'h', '0012345678', 1399, 0), "
        "(5, 'i', 'j', '0012345678', 1398, 1)"));
    // Row 1 is active and of system 7 but names a check that does not exist. Row 20 belongs to
    // system 3 and row 21 is inactive, so neither may be listed. Checks 10 and 13 come from the
    // fixture's own data.
    a().exec(QStringLiteral("INSERT INTO al_param_control (id, param, param_name, param_sql, "
                            "messages_type, active, systemid) VALUES "
                            "(1, 'SIGNS', 'x', 'Stp_RemovedCheck', 0, 1, 7), "
                            "(20, 'OTHER', 'y', 'Stp_CheckNationalCodes', 0, 1, 3), "
                            "(21, 'OFF', 'z', 'Stp_CheckNationalCodes', 0, 0, 7)"));
    // The same two logs for two regions show below that forgetFailedSteps touches only the
    // session's region.
    for (const int region : {1399, 1301})
        a().exec(QStringLiteral(
                     "INSERT INTO al_logs (type, region_id, systemid) VALUES ('CheckSigns', ?, 7), "
                     "('DownloadOrgHead', ?, 7)"),
                 {region, region});
    SendRegion run(a(), m_session);
    run.open();
    QList<ParamRow> params = run.params();
    QList<int> ids;
    for (const ParamRow& p : params)
        ids << p.id;
    EXPECT_EQ(ids, (QList<int>{1, 10, 13})); // active, systems 0 and 7
    QString notice;
    // An empty result means the checks may run. The call also fetches the site's date, which lands
    // both in the session and in the run's server date table.
    ASSERT_TRUE(run.prepareChecks(SendTarget::DataCenter, &notice).isEmpty());
    EXPECT_EQ(m_session.SiteDate, QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd")));
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT serverdate FROM ") + run.serverDateTable() +
                         QStringLiteral(" WHERE region_id = 1399"))
                  .toString(),
              m_session.SiteDate);
    // An unknown check name is a blocking finding and never runs.
    EXPECT_EQ(run.runCheck(params[0]), 3);
    // The national codes: one invalid (a warning as the row's type says), one missing.
    EXPECT_EQ(run.runCheck(params[1]), 4);
    const QList<ErrorRow> nin = run.errorsOf(10);
    ASSERT_EQ(nin.size(), 2);
    EXPECT_TRUE(nin[0].messages.contains(QStringLiteral("0012345678")))
        << nin[0].messages.toStdString();
    // No unit of region 1399 is kept by two regions.
    EXPECT_EQ(run.runCheck(params[2]), 2);
    // Blocking because of the first check, which ended at 3; the warnings of the second would not
    // be enough.
    EXPECT_TRUE(run.hasBlockingErrors());
    run.forgetFailedSteps();
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT COUNT(*) FROM al_logs WHERE region_id = 1399")).toInt(),
        1);
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT COUNT(*) FROM al_logs WHERE region_id = 1301")).toInt(),
        2);

    // The national codes as blocking findings; findings of an earlier run are gone.
    a().exec(QStringLiteral("UPDATE al_param_control SET messages_type = 0 WHERE id = 10"));
    // With row 1 gone and the list opened again, index 0 is check 10. Without a new open() the run
    // would still hold the old list.
    a().exec(QStringLiteral("DELETE FROM al_param_control WHERE id = 1"));
    run.open();
    params = run.params();
    ASSERT_TRUE(run.prepareChecks(SendTarget::State, &notice).isEmpty());
    EXPECT_EQ(run.runCheck(params[0]), 3);
    // Still two, not four: preparing the checks clears what the earlier run found.
    EXPECT_EQ(run.errorsOf(10).size(), 2);
    // The status is kept in the run's own list as well, which is read here afresh and not from the
    // copy in params.
    EXPECT_EQ(run.params()[0].status, 3);

    // Region 1301: a unit the site also keeps for region 1302.
    m_session.RegionId = rztest::demo::kRegion;
    // A new run for the new region; the first one was opened for 1399.
    SendRegion r1301(a(), m_session);
    r1301.open();
    ASSERT_TRUE(r1301.prepareChecks(SendTarget::DataCenter, &notice).isEmpty());
    // Parameters come in the order of their ids, so the last one is check 13, the one for units
    // kept by two regions.
    ParamRow dup = r1301.params().last();
    EXPECT_EQ(r1301.runCheck(dup), 4);
    const QList<ErrorRow> twice = r1301.errorsOf(13);
    ASSERT_EQ(twice.size(), 1);
    EXPECT_EQ(twice[0].orgId.toLongLong(), 130102);
    EXPECT_EQ(twice[0].messages,
              QStringLiteral("واحد مورد نظر در دو منطقه 1301 و 1302 تكرار شده و تيك تجزيه ندارد "));

    // The findings as a workbook.
    const QString path = QDir(rztest::testTempDir()).filePath(QStringLiteral("بررسي.xlsx"));
    r1301.exportErrors(path, 13);
    // Shows only that a workbook with some content was written, under a file name with Persian
    // letters; the cells are not read back.
    EXPECT_GT(QFile(path).size(), 1000);
}

// Follows one region through three rounds: a first send with an unknown method in the list, a
// reopened window where nothing is left to send, and a retry next to a table that the site
// refuses.
TEST_P(SendRegionTest, SendsEachTableByItsMethodAndRecordsTheSend)
{
    addUnits();
    // Row 3 has a method nobody knows. Row 4 has datacenter 0, so it must not appear in a send to
    // the data center; that leaves rows 1, 2 and 3.
    a().exec(QStringLiteral("INSERT INTO al_sendtable (id, tablename, description, datacenter, "
                            "online, active, wherecond, sendmethod) VALUES "
                            "(3, 'b_orgs', 'unknown', 1, 1, 1, 'region_id = #REGION#', 'Foo'), "
                            "(4, 'b_orgs', 'state only', 0, 1, 1, '', 'SendTovra')"));
    SendRegion run(a(), m_session);
    run.open();
    // The order matters: the table list is filled first, and readSendLogs then marks the rows in
    // it that were sent before. sendRows is read last, otherwise the copy would lack those marks.
    run.fillSendTable(SendTarget::DataCenter);
    EXPECT_TRUE(run.readSiteDateTime().isEmpty());
    EXPECT_TRUE(run.readSendWindow().isEmpty());
    EXPECT_TRUE(m_session.WorkAllowed);
    EXPECT_EQ(m_session.SendStartDay, 1);
    EXPECT_EQ(m_session.OutsideTimeEnd, QStringLiteral("14:00"));
    run.readSendLogs(SendTarget::DataCenter);
    QList<SendRow> rows = run.sendRows();
    ASSERT_EQ(rows.size(), 3);
    // Emptied so that the count of 2 below can come only from this send.
    site().exec(QStringLiteral("DELETE FROM paygah_logs"));
    for (SendRow& row : rows) {
        QStringList log;
        // sendRow writes the outcome into the row it is given, so the loop takes the rows by
        // reference.
        run.sendRow(row, SendTarget::DataCenter, &log, {});
        if (row.id != 3) {
            EXPECT_EQ(row.status, 2) << row.id << log.join(u'\n').toStdString();
        }
    }
    EXPECT_EQ(rows[2].status, 0); // an unknown method sends nothing
    EXPECT_EQ(rows[0].sended, 100);
    EXPECT_EQ(rows[0].sendDate, DateTimeToJalali(QDate::currentDate()));
    // Both units arrive stamped with the sending region in sync_region_id, which the local rows
    // did not set.
    EXPECT_EQ(
        siteCount(QStringLiteral("SELECT COUNT(*) FROM b_orgs WHERE id IN (130101, 130150) AND "
                                 "sync_region_id = 1301")),
        2);
    EXPECT_EQ(siteCount(QStringLiteral("SELECT COUNT(*) FROM b_orgs WHERE id = 130250")), 0);
    // Two of the three: row 73 is of year 5 and the table's condition asks for the session's year,
    // 6.
    EXPECT_EQ(siteCount(QStringLiteral(
                  "SELECT COUNT(*) FROM b_haghtad_allowed WHERE id IN (71, 72, 73)")),
              2);
    // One log at the site for each table sent, and one in al_logs on this side; the unknown method
    // leaves neither.
    EXPECT_EQ(siteCount(QStringLiteral("SELECT COUNT(*) FROM paygah_logs WHERE region_id = 1301")),
              2);
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT COUNT(*) FROM al_logs WHERE target = 'DataCenter' AND "
                                  "region_id = 1301 AND online = 1 AND systemid = 7"))
            .toInt(),
        2);
    // The text says that not all the data has been sent. One table left at status 0 is enough for
    // that, and then no LastSendData may be recorded.
    EXPECT_EQ(run.finishSend(SendTarget::DataCenter),
              QStringLiteral("تمامي اطلاعات ارسال نشده است"));
    EXPECT_TRUE(
        a().scalar(QStringLiteral("SELECT 1 FROM al_parameter_details WHERE paramname_detail "
                                  "LIKE 'LastSendData%'"))
            .isNull());

    // Opened again without the unknown method: the tables sent this month show as sent and are
    // not sent again; the send date is recorded once per target, region and year.
    a().exec(QStringLiteral("UPDATE al_sendtable SET active = 0 WHERE id = 3"));
    // Two passes, because finishSend reports success in both and yet the count afterwards must be
    // 1.
    for (int pass = 0; pass < 2; ++pass) {
        run.open();
        run.fillSendTable(SendTarget::DataCenter);
        run.readSendLogs(SendTarget::DataCenter);
        rows = run.sendRows();
        ASSERT_EQ(rows.size(), 2);
        for (SendRow& row : rows) {
            EXPECT_EQ(row.status, 2);
            QStringList log;
            run.sendRow(row, SendTarget::DataCenter, &log, {});
            // An empty log shows that sendRow returned without doing anything for a row at status
            // 2 with no retry ticked.
            EXPECT_TRUE(log.isEmpty());
        }
        EXPECT_EQ(run.finishSend(SendTarget::DataCenter),
                  QStringLiteral("ارسال اطلاعات با موفقيت انجام شد"));
    }
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT COUNT(*) FROM al_parameter_details WHERE "
                                  "paramname_detail = 'LastSendData' AND region_id = 1301 AND "
                                  "year_id = 6 AND paramvalue_detail = ?"),
                   {m_session.SiteDate})
            .toInt(),
        1);

    // A retry sends again; a table the site refuses fails and nothing is recorded for it.
    a().exec(
        QStringLiteral("INSERT INTO al_sendtable (id, tablename, description, datacenter, online, "
                       "active, wherecond, sendmethod) VALUES (5, 'al_logs', 'refused', 1, 1, 1, "
                       "'', 'UpdateInsertEx')"));
    // Removes the LastSendData of the successful round, so that finding none after the next round
    // proves that the failed send recorded none.
    a().exec(QStringLiteral("DELETE FROM al_parameter_details"));
    run.open();
    run.fillSendTable(SendTarget::DataCenter);
    run.readSendLogs(SendTarget::DataCenter);
    rows = run.sendRows();
    ASSERT_EQ(rows.size(), 3);
    // The tick is set on the local copy, which is the one handed to sendRow; the list inside the
    // run does not have it.
    rows[0].retrySend = true;
    // Taken away at the site only. Its return after the loop proves that the retry really sent the
    // rows again and did not merely report status 2.
    site().exec(QStringLiteral("DELETE FROM b_orgs WHERE id = 130150"));
    for (SendRow& row : rows) {
        QStringList log;
        run.sendRow(row, SendTarget::DataCenter, &log, {});
        if (row.id == 5) {
            EXPECT_EQ(row.status, 3);
            EXPECT_FALSE(log.isEmpty());
            // Not retried in the same run.
            QStringList again;
            run.sendRow(row, SendTarget::DataCenter, &again, {});
            EXPECT_TRUE(again.isEmpty());
        }
    }
    EXPECT_EQ(siteCount(QStringLiteral("SELECT COUNT(*) FROM b_orgs WHERE id = 130150")), 1);
    // The text speaks of an error in sending, unlike the text for tables that were only left out.
    EXPECT_EQ(run.finishSend(SendTarget::DataCenter), QStringLiteral("خطا در ارسال اطلاعات"));
    // A log here would make the refused table look sent when the window opens again.
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT COUNT(*) FROM al_logs WHERE type = 'al_logs'")).toInt(),
        0);
    EXPECT_TRUE(
        a().scalar(QStringLiteral("SELECT 1 FROM al_parameter_details WHERE paramname_detail LIKE "
                                  "'LastSendData%'"))
            .isNull());
    // The refused table is marked as not finished, and only it.
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT paramname_detail FROM al_parameter_details")).toString(),
        unfinishedSendParam(SendTarget::DataCenter, QStringLiteral("al_logs")));
}

// Checks the two procedures that decide whether a table counts as sent this month and whether
// sending is open now, then the refusal the user gets when it is not.
TEST_P(SendRegionTest, SendLogAndWindowProcedures)
{
    // Returns the output parameter @LastDate, which stays NULL when no log counts. The server date
    // is a Gregorian text, but the month it is compared by is the Jalali one.
    const auto lastDate = [&](const QString& serverDate, const QString& target) {
        return a()
            .call(QStringLiteral("Stp_GetSendLog"),
                  {{QStringLiteral("@Type"), QStringLiteral("b_orgs")},
                   {QStringLiteral("@ServerDate"), serverDate},
                   {QStringLiteral("@LastDate"), QVariant()},
                   {QStringLiteral("@Target"), target},
                   {QStringLiteral("@St_online"), 1},
                   {QStringLiteral("@ThisRegion_id"), 1301}})
            .output(QStringLiteral("@LastDate"));
    };
    // 1405/09/01 is 2026-11-22.
    a().call(QStringLiteral("Stp_InsertLog"),
             {{QStringLiteral("@Type"), QStringLiteral("b_orgs")},
              {QStringLiteral("@LogDate"), QDateTime(QDate(2026, 11, 21), QTime(9, 0))},
              {QStringLiteral("@Target"), QStringLiteral("DataCenter")},
              {QStringLiteral("@St_online"), 1},
              {QStringLiteral("@ThisRegion_id"), 1301}});
    // 2026-11-21 is the last day of 1405/08, and 2026-12-15 lies in 1405/09, so the log is of an
    // earlier month. Asked on 2026-11-21 itself, the same log counts.
    EXPECT_TRUE(lastDate(QStringLiteral("2026/12/15"), QStringLiteral("DataCenter")).isNull());
    EXPECT_EQ(
        lastDate(QStringLiteral("2026/11/21"), QStringLiteral("DataCenter")).toDateTime().date(),
        QDate(2026, 11, 21));
    a().call(QStringLiteral("Stp_InsertLog"),
             {{QStringLiteral("@Type"), QStringLiteral("b_orgs")},
              {QStringLiteral("@LogDate"), QDateTime(QDate(2026, 11, 22), QTime(9, 0))},
              {QStringLiteral("@Target"), QStringLiteral("DataCenter")},
              {QStringLiteral("@St_online"), 1},
              {QStringLiteral("@ThisRegion_id"), 1301}});
    // The first day of the Jalali month already belongs to it, so the log of 2026-11-22 counts on
    // 2026-12-15.
    EXPECT_EQ(
        lastDate(QStringLiteral("2026/12/15"), QStringLiteral("DataCenter")).toDateTime().date(),
        QDate(2026, 11, 22));
    // Logs are kept apart by target: a send to the data center says nothing about one to the
    // state.
    EXPECT_TRUE(lastDate(QStringLiteral("2026/12/15"), QStringLiteral("State")).isNull());

    // The answer is the procedure's return value, 1 or 0. The date is the 24th of its Jalali
    // month, outside days 1 to 10, so the time alone decides.
    const auto access = [&](const char* time) {
        return a()
            .call(QStringLiteral("Stp_AccessSendData"),
                  {{QStringLiteral("@SERVERDATE"), QStringLiteral("2026/12/15")},
                   {QStringLiteral("@SERVERTIME"), QString::fromLatin1(time)},
                   {QStringLiteral("@STARTDAY"), 1},
                   {QStringLiteral("@ENDDAY"), 10},
                   {QStringLiteral("@OutsideTimeStart"), QStringLiteral("08:00")},
                   {QStringLiteral("@OutsideTimeEnd"), QStringLiteral("14:00")}})
            .returnValue.toInt();
    };
    EXPECT_EQ(access("09:30:00"), 1);
    EXPECT_EQ(access("16:30:00"), 0);

    // Outside the window only the administrator passes.
    m_session.SiteDate = QStringLiteral("2026/12/15");
    // 16:30 is outside 08:00 to 14:00 and the day outside 1 to 10, so neither range opens the
    // window.
    m_session.SiteTime = QStringLiteral("16:30:00");
    m_session.SendStartDay = 1;
    m_session.SendEndDay = 10;
    m_session.OutsideTimeStart = QStringLiteral("08:00");
    m_session.OutsideTimeEnd = QStringLiteral("14:00");
    SendRegion run(a(), m_session);
    // Changed after the run was built, which works because the run reads the session at the time
    // of the call.
    m_session.IsAdmin = false;
    const QStringList refusal = run.accessRefusal();
    ASSERT_EQ(refusal.size(), 2);
    EXPECT_EQ(
        refusal[1],
        QStringLiteral(
            "محدوده زماني مجاز ارسال براي شما يكي از حالتهاي زير است \nاز روز 1 تا روز 10 هر ماه \n"
            " هر روز بعد از ساعت  08:00\n هر روز قبل از ساعت 14:00"));
    m_session.IsAdmin = true;
    EXPECT_TRUE(run.accessRefusal().isEmpty());
}

namespace
{

// The site's copy of the test's rows: its count and the one personnel id all of them carry
// (0 when they differ).
std::pair<int, qint64> siteSet(db::Connection& site)
{
    // The ids from 900000 on are this test's own, so rows already at the site do not count. Equal
    // MIN and MAX mean that all rows come from one set; an empty table gives {0, 0}.
    const db::Rows r =
        site.query(QStringLiteral("SELECT COUNT(*), MIN(personnel_id), MAX(personnel_id) FROM "
                                  "b_haghtad_allowed WHERE id >= 900000"));
    const qint64 low = r[0][1].toLongLong(), high = r[0][2].toLongLong();
    return {r[0][0].toInt(), low == high ? low : 0};
}

} // namespace

// Kills the site server at chosen and at random moments of a staged send. The rule kept throughout
// is that the site holds one complete set, never a mixture or a part, and that a send without a
// confirmed end is repeated.
TEST_P(SendRegionTest, AnInterruptedSendLeavesTheSiteTableWholeAndIsSentAgain)
{
    // Only table 2 is left, so each send has one row in the list and the position passed to the
    // callback is a row of that table.
    a().exec(QStringLiteral("UPDATE al_sendtable SET active = 0 WHERE id = 1"));
    a().exec(QStringLiteral(
        "UPDATE al_sendtable SET sendmethod = 'SendTovra', updatetype = 1 WHERE id = 2"));
    // Replaces the local set. The recursive part counts i from 0 to count - 1, so fill(1500, 1)
    // gives ids 900000 to 901499, all with personnel 1. That number marks which set a row belongs
    // to.
    const auto fill = [&](int count, int personnel) {
        a().exec(QStringLiteral("DELETE FROM b_haghtad_allowed"));
        a().exec(
            QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?) "
                "INSERT INTO b_haghtad_allowed (id, personnel_id, region_id, year_id) "
                "SELECT 900000 + i, ?, 1301, 6 FROM n"),
            {count, personnel});
    };
    // One window's send of the table; `during` runs at each row read.
    const auto sendOnce = [&](const std::function<void(qint64, qint64)>& during, bool retry) {
        // A new SendRegion for every send, as when the window is opened anew: what is known of
        // earlier sends can come only from the databases.
        SendRegion run(a(), m_session);
        run.open();
        run.fillSendTable(SendTarget::DataCenter);
        run.readSiteDateTime();
        run.readSendWindow();
        run.readSendLogs(SendTarget::DataCenter);
        QList<SendRow> rows = run.sendRows();
        EXPECT_EQ(rows.size(), 1);
        // ASSERT macros cannot be used in a lambda that returns a value, hence the expectation
        // followed by a plain return.
        if (rows.isEmpty()) return SendRow();
        SendRow row = rows[0];
        row.retrySend = retry;
        QStringList log;
        run.sendRow(row, SendTarget::DataCenter, &log, during);
        return row;
    };
    // Row count and personnel number of each set. They differ in both, so a leftover or a mixture
    // would show as another count or as 0 in the second place.
    const std::pair<int, qint64> earlier{1500, 1}, later{2500, 2};
    fill(earlier.first, 1);
    EXPECT_EQ(sendOnce({}, false).status, 2);
    ASSERT_EQ(siteSet(site()), earlier);

    // Stopped at the first row, halfway, at the last row and at random moments: the site keeps
    // the earlier set whole or has the later one whole, and the table shows as failed when the
    // window opens again.
    fill(later.first, 2);
    // What the site holds at the moment; it moves to the later set once a send gets through.
    std::pair<int, qint64> held = earlier;
    bool lastFailed = false;
    QElapsedTimer whole;
    // Positive numbers stop the server at that row of the 2500; -1 leaves the moment to a thread
    // with a random delay. The random ones come last, since their delay is drawn from a timer that
    // the earlier rounds have started.
    for (const qint64 at : {qint64(1), qint64(1250), qint64(2500), qint64(-1), qint64(-1)}) {
        std::thread killer;
        const qint64 pid = m_site->processId();
        if (at < 0) {
            // Drawn from the time since the last send began, and from at least 50 ms, so the kill
            // can land before, during or after the commit.
            const int ms =
                int(QRandomGenerator::global()->bounded(qMax<qint64>(whole.elapsed(), 50)));
            // The process id is taken by value before the send starts, so the thread never touches
            // m_site while this one uses it.
            killer = std::thread([pid, ms] {
                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                ::kill(pid_t(pid), SIGKILL);
            });
        }
        whole.start();
        // A table shown as sent needs the retry tick to go out again. One that failed must go
        // without it, which is what passing !lastFailed tests.
        const SendRow row = sendOnce(
            [&](qint64 position, qint64) {
                if (position == at) m_site->kill();
            },
            !lastFailed);
        // Joined before the restart so that the kill is over by then; destroying a thread still
        // joinable would also end the program.
        if (killer.joinable()) killer.join();
        ASSERT_TRUE(m_site->restart()) << m_site->error().toStdString();
        const std::pair<int, qint64> now = siteSet(site());
        // The rows are read before the commit, so even a stop at row 2500 comes too early to
        // change the site: the held set must be there unchanged.
        if (at > 0) {
            EXPECT_EQ(row.status, 3) << at;
            EXPECT_EQ(now, held) << at;
        } else {
            // Here the commit may have gone through although the answer was lost, so the later set
            // with a failed status is allowed. The reverse is not: status 2 requires the later
            // set.
            EXPECT_TRUE(now == held || now == later) << now.first << " " << now.second;
            if (row.status == 2) {
                EXPECT_EQ(now, later);
            }
        }
        held = now;
        lastFailed = row.status != 2;
        if (lastFailed) {
            // Another fresh run reads the state back. The status 3 and the unfinished mark come
            // from what was stored, and the mark makes shouldSend true without a tick.
            SendRegion run(a(), m_session);
            run.open();
            run.fillSendTable(SendTarget::DataCenter);
            run.readSendLogs(SendTarget::DataCenter);
            const QList<SendRow> rows = run.sendRows();
            ASSERT_EQ(rows.size(), 1);
            EXPECT_EQ(rows[0].status, 3);
            EXPECT_TRUE(shouldSend(rows[0].status, rows[0].retrySend, rows[0].unfinished));
        }
    }
    // The next send completes it, and the table shows as sent.
    EXPECT_EQ(sendOnce({}, !lastFailed).status, 2);
    EXPECT_EQ(siteSet(site()), later);
    // The mark of the failed attempts must be gone by now, or the table would still show 3 instead
    // of 2.
    SendRegion run(a(), m_session);
    run.open();
    run.fillSendTable(SendTarget::DataCenter);
    run.readSendLogs(SendTarget::DataCenter);
    EXPECT_EQ(run.sendRows().value(0).status, 2);
}

// Between BeginStage and CommitStage the statements are only handed over to the site, and the
// commit runs them together. Negative results mean failure, with the reason in
// GetConnectionLastError.
TEST_P(SendRegionTest, StagedPartsRunTogetherOrNotAtAll)
{
    TWebConnectionEx c(4, m_session);
    const auto count = [&] {
        return siteCount(
            QStringLiteral("SELECT COUNT(*) FROM b_haghtad_allowed WHERE id >= 900000"));
    };
    const QString row = QStringLiteral("INSERT INTO b_haghtad_allowed (id, personnel_id, "
                                       "region_id, year_id) VALUES (%1, 1, 1301, 6)");
    // A part the site refuses at the commit: nothing of the stage is written.
    c.BeginStage();
    EXPECT_GE(c.ExecuteListAtSite({row.arg(900001), row.arg(900002)}), 0);
    // Accepted although the table does not exist, because a part is not run when it arrives. The
    // error comes up at the commit and takes the two good rows of the first part with it.
    EXPECT_GE(c.ExecuteListAtSite({QStringLiteral("INSERT INTO no_such_table (id) VALUES (1)")}),
              0);
    EXPECT_LT(c.CommitStage(), 0);
    EXPECT_FALSE(c.GetConnectionLastError().isEmpty());
    EXPECT_EQ(count(), 0);
    // Dropped: the commit finds nothing.
    c.BeginStage();
    EXPECT_GE(c.ExecuteListAtSite({row.arg(900003)}), 0);
    c.DropStage();
    EXPECT_EQ(count(), 0);
    // Whole: every part at the commit.
    c.BeginStage();
    EXPECT_GE(c.ExecuteListAtSite({row.arg(900004)}), 0);
    EXPECT_GE(c.ExecuteListAtSite({row.arg(900005), row.arg(900006)}), 0);
    // Still nothing to see at the site, though both parts have been accepted.
    EXPECT_EQ(count(), 0);
    EXPECT_GE(c.CommitStage(), 0) << c.GetConnectionLastError().toStdString();
    EXPECT_EQ(count(), 3);

    // Requests out of their form or order are refused with a Persian text.
    const QString id = QStringLiteral("0f0e0d0c-0b0a-0908-0706-050403020100");
    // In turn: part 1 with no part 0 before it, a stage name of the wrong form, a commit of three
    // parts that were never sent, a commit with @part in place of @parts, and a drop with a
    // further statement behind it.
    for (const QString& text :
         {QStringLiteral("exec rz_stage_part @stage = '") + id + QStringLiteral("', @part = 1\n") +
              row.arg(900007),
          QStringLiteral("exec rz_stage_part @stage = 'x', @part = 0\n") + row.arg(900007),
          QStringLiteral("exec rz_stage_commit @stage = '") + id + QStringLiteral("', @parts = 3"),
          QStringLiteral("exec rz_stage_commit @stage = '") + id + QStringLiteral("', @part = 0"),
          QStringLiteral("exec rz_stage_drop @stage = '") + id + QStringLiteral("'\n") +
              row.arg(900007)}) {
        // Sent as raw text, past the stage methods, which would not put such requests together.
        EXPECT_LT(c.ExecuteAtSite(text), 0) << text.toStdString();
        // Looks for at least one character of the Arabic block, U+0600 to U+06FF, which holds the
        // Persian letters.
        EXPECT_TRUE(c.GetConnectionLastError().contains(
            QRegularExpression(QStringLiteral("[\\x{0600}-\\x{06FF}]"))))
            << c.GetConnectionLastError().toStdString();
    }
    // Row 900007 went along with three of the refused requests and must not have been written by
    // any of them.
    EXPECT_EQ(count(), 3);
}

// Goes through the window as a user would: the send page stays closed until the checks have run
// without a blocking finding, and after a send the button stays off.
TEST_P(SendRegionTest, WindowChecksThenSends)
{
    addUnits();
    m_session.IsAdmin = true; // the demo window is closed today
    QStringList messages;
    TFrmCheckValue form(a(), m_session);
    // The form lives on the stack, so Qt must not delete it when it closes.
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.show();
    EXPECT_FALSE(form.RzPageControl->isTabEnabled(1));
    EXPECT_FALSE(form.BtnSend->isEnabled());
    ASSERT_EQ(form.grdParam->rowCount(), 2);
    form.BtnCalculationClick();
    // The demo checks give warnings only: the send page opens.
    EXPECT_EQ(form.grdParam->item(1, 1)->text(), QStringLiteral("هشدار"));
    EXPECT_TRUE(form.RzPageControl->isTabEnabled(1));
    EXPECT_EQ(form.RzPageControl->currentIndex(), 1);
    EXPECT_FALSE(form.BtnCalculation->isEnabled());
    // The label shows the number of active users on the site.
    EXPECT_TRUE(form.lblUsers->text().contains(QStringLiteral("تعداد كاربر فعال")));
    ASSERT_EQ(form.grdSend->rowCount(), 2);
    form.grab().save(rztest::shotsDir() +
                     QStringLiteral("send50_check_value_send_%1.png")
                         .arg(QString::fromStdString(rztest::backendName(backend()))));
    form.RzPageControl->setCurrentIndex(0);
    // Puts the second check in the picture as the current row.
    form.grdParam->setCurrentCell(1, 0);
    form.grab().save(rztest::shotsDir() +
                     QStringLiteral("send50_check_value_check_%1.png")
                         .arg(QString::fromStdString(rztest::backendName(backend()))));
    form.RzPageControl->setCurrentIndex(1);

    // Has to be set before the click: the closing message is modal and BtnSendClick does not
    // return until it is answered.
    answerNextModal([&](QWidget* w) {
        messages << dialogText(w);
        w->close();
    });
    form.BtnSendClick();
    // Comparing the whole list also shows that this was the only message.
    EXPECT_EQ(messages, QStringList{QStringLiteral("ارسال اطلاعات با موفقيت انجام شد")});
    EXPECT_EQ(form.grdSend->item(0, 1)->text(), QStringLiteral("ارسال با موفقيت انجام شد"));
    EXPECT_FALSE(form.BtnSend->isEnabled());
    EXPECT_TRUE(form.BtnBack->isEnabled());
    EXPECT_FALSE(form.mmoLog->toPlainText().isEmpty());
    {
        // Persian lines read right to left, whatever they begin with.
        const QTextOption o = form.mmoLog->document()->defaultTextOption();
        EXPECT_EQ(o.textDirection(), Qt::RightToLeft);
        EXPECT_EQ(o.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    }
    form.grab().save(rztest::shotsDir() +
                     QStringLiteral("send50_check_value_sent_%1.png")
                         .arg(QString::fromStdString(rztest::backendName(backend()))));
}

// Covers the date cell of the send list: a row with a date condition takes its date from the
// calendar only, and a row without one does not react.
TEST_P(SendRegionTest, TheDateConditionIsPickedFromTheCalendar)
{
    addUnits();
    // Only table 2 gets a date condition, so the list has one row of each kind.
    a().exec(QStringLiteral(
        "UPDATE al_sendtable SET datecondition = 1, datecond = 'id > 0' WHERE id = 2"));
    m_session.IsAdmin = true;
    TFrmCheckValue form(a(), m_session);
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.resize(1000, 600);
    form.show();
    // The key presses below need a window that is really on the screen and can take the focus.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.BtnCalculationClick();
    ASSERT_EQ(form.RzPageControl->currentIndex(), 1);
    ASSERT_EQ(form.grdSend->rowCount(), 2);
    // Row 1 (the table with the condition) takes a date; typing opens no editor.
    QTableWidgetItem* date = form.grdSend->item(1, 3);
    ASSERT_NE(date, nullptr);
    EXPECT_FALSE(date->flags() & Qt::ItemIsEditable);
    const QString today = DateTimeToJalali(QDate::currentDate());
    int pickers = 0;
    // The calendar is modal and keeps the F2 key press from returning, so a timer running inside
    // its event loop has to answer it. Return takes the day the calendar opens on, which is today.
    QTimer picker;
    QObject::connect(&picker, &QTimer::timeout, [&] {
        if (auto* cal = qobject_cast<Tcalendarfrm*>(QApplication::activeModalWidget())) {
            ++pickers;
            QTest::keyClick(cal->findChild<QTableWidget*>(), Qt::Key_Return);
        }
    });
    picker.start(10);
    // The cell must start on another day, or finding today in it later would prove nothing.
    EXPECT_NE(date->text(), today); // a month back at first
    // F2 on the cell opens the calendar; on the row without a condition nothing opens.
    form.grdSend->setFocus();
    form.grdSend->setCurrentCell(1, 3);
    QTest::keyClick(form.grdSend, Qt::Key_F2);
    EXPECT_EQ(pickers, 1);
    EXPECT_EQ(form.grdSend->item(1, 3)->text(), today);
    form.grdSend->setCurrentCell(0, 3);
    QTest::keyClick(form.grdSend, Qt::Key_F2);
    // Still 1: the timer was running and would have counted a calendar opened for the row without
    // a condition.
    EXPECT_EQ(pickers, 1);
    picker.stop();
}

// Makes a send fail once on this side and once at the site, and compares what the user reads with
// what the log file keeps: titles and Persian for the user, the raw text for the file.
TEST_P(SendRegionTest, TheSendDetailsNameTablesByTitleAndSpeakPersian)
{
    addUnits();
    m_session.IsAdmin = true;
    // What goes wrong with the table, and what the log may say of it.
    struct Case {
        const char* what;
        std::function<void()> prepare;
        const char* shown;  // a part of the Persian reason
        const char* detail; // the raw text, kept in the transfer log only
    };
    // The site's table gets a trigger that refuses every insert with an English text. SQLite can
    // raise the error in the trigger itself; PostgreSQL needs a function for it, created first.
    const auto siteRefuses = [&] {
        if (backend() == rztest::Backend::SQLite)
            site().exec(QStringLiteral("CREATE TRIGGER t_refuse BEFORE INSERT ON b_haghtad_allowed "
                                       "BEGIN SELECT RAISE(ABORT, 'refused by the site'); END"));
        else {
            site().exec(QStringLiteral("CREATE FUNCTION f_refuse() RETURNS trigger AS $$ BEGIN "
                                       "RAISE EXCEPTION 'refused by "
                                       "the site'; END $$ LANGUAGE plpgsql"));
            site().exec(QStringLiteral("CREATE TRIGGER t_refuse BEFORE INSERT ON b_haghtad_allowed "
                                       "FOR EACH ROW EXECUTE FUNCTION f_refuse()"));
        }
    };
    // The trigger stays in place once it is made, so the case that creates it comes last.
    const Case cases[] = {
        {"a column the office's condition names but the table lacks",
         [&] {
             // Updated in place, so the rows are read before the site is asked anything.
             a().exec(
                 QStringLiteral("UPDATE al_sendtable SET wherecond = 'region_id = #REGION# "
                                "and no_col = 1', sendmethod = 'UpdateInsertEx' WHERE id = 2"));
         },
         "ستون no_col در پايگاه داده نيست", "no_col"},
        {"a site that refuses the rows in English", siteRefuses,
         "جزئيات آن در فايل گزارش انتقال اطلاعات ثبت شد", "refused by the site"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes what the case before changed in the row, so each case starts from the same
        // condition and method.
        a().exec(QStringLiteral("UPDATE al_sendtable SET wherecond = 'region_id = #REGION# and "
                                "year_id = #YEAR#', sendmethod = 'ExportDataEx' WHERE id = 2"));
        c.prepare();
        // The file is added to between sends; removing it means the detail found below was written
        // in this case.
        QFile::remove(TSyncClass::logFolder() + QStringLiteral("/errors.log"));
        TFrmCheckValue form(a(), m_session);
        form.setAttribute(Qt::WA_DeleteOnClose, false);
        form.resize(1000, 600);
        form.show();
        form.BtnCalculationClick();
        ASSERT_EQ(form.grdSend->rowCount(), 2);
        QStringList messages;
        // Set ahead of the click, since a message box would otherwise hold the test.
        answerNextModal([&](QWidget* w) {
            messages << dialogText(w);
            w->close();
        });
        form.BtnSendClick();
        EXPECT_EQ(form.grdSend->item(1, 1)->text(), sendStatusText(3));
        // The failed table's details, as the user reads them when the row is chosen.
        form.grdSend->setCurrentCell(0, 0);
        form.grdSend->setCurrentCell(1, 0);
        const QString log = form.mmoLog->toPlainText();
        // The table goes by its title from the list; the next checks make sure that its database
        // name and English words stay out.
        EXPECT_TRUE(log.contains(QStringLiteral("غير موظف مجاز گروه ابلاغ"))) << log.toStdString();
        EXPECT_TRUE(log.contains(QString::fromUtf8(c.shown))) << log.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("b_haghtad_allowed"))) << log.toStdString();
        EXPECT_FALSE(holdsEnglish(log)) << log.toStdString();
        for (const QString& m : messages)
            EXPECT_FALSE(holdsEnglish(m)) << m.toStdString();
        // The raw text must not be lost: whoever looks into the failure finds it in this file.
        QFile detail(TSyncClass::logFolder() + QStringLiteral("/errors.log"));
        ASSERT_TRUE(detail.open(QIODevice::ReadOnly));
        EXPECT_TRUE(QString::fromUtf8(detail.readAll()).contains(QString::fromUtf8(c.detail)));
        // Sent again the next time.
        a().exec(QStringLiteral("DELETE FROM al_parameter_details"));
    }
}
