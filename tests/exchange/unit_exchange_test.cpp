// The unit exchange with the real site server on loopback, on each backend: the register's
// copies, the reception of approved new units, new-unit requests, and dissolved units.
#include "core/session.h"
#include "db/connection.h"
#include "exchange/site/site_endpoint.h"
#include "exchange/site/unit_exchange.h"
#include "exchange/site/web_connection.h"
#include "platform/ini_file.h"
#include "platform/site_http_client.h"
#include "support/db_fixture.h"
#include "support/demo_session.h"
#include "support/site_server.h"

#include <QDir>
#include <gtest/gtest.h>
#include <thread>

using namespace exchange;

namespace
{

// Calls the exchange functions directly, without windows, and checks both databases after each
// call. Units and requests travel through the site server, while test data is placed in either
// database by plain SQL, so a test can make the two sides disagree or break one table to force a
// failure at a chosen step. Prompts are replaced by functions that write into shown and take
// replies from answers; both lists keep their content between calls, so a test that calls twice
// clears or refills them. Most failure tests check that the other side was left untouched.
const QString kSuccess = QStringLiteral("اطلاعات با موفقيت ثبت گرديد");
// Quotes of both kinds, Persian letters and a character outside the basic plane.
const QString kOddName =
    QStringLiteral("دبستان 'نور' \"اميد\" ") + QString::fromUcs4(U"\U0001F31F");

class UnitExchangeTest : public rztest::WithSiteServer<rztest::DemoDbTest>
{
protected:
    // Fills in what requests to the site depend on: province, period, user name and connection.
    // The full name matters because processed requests at the site are later searched by it.
    void SetUp() override
    {
        WithSiteServer<rztest::DemoDbTest>::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        rztest::setDemoSession(s);
        s.StateId = rztest::demo::kState;
        s.StatisticId = 1;
        s.UserFullName = QStringLiteral("مدير سيستم");
        s.a = &a();
    }
    qint64 siteInt(const QString& sql, const QVariantList& values = {})
    {
        return site().scalar(sql, values).toLongLong();
    }
    qint64 localInt(const QString& sql, const QVariantList& values = {})
    {
        return a().scalar(sql, values).toLongLong();
    }
    // A choice that passes every check. Its lists hold 1 + 2 + 1 + 1 entries, which is where the
    // five property rows expected later come from; the location is not among them.
    NewOrgChoice choice(const QString& name)
    {
        NewOrgChoice c;
        c.name = name;
        c.organs = {1};
        c.sections = {1, 2};
        c.sexes = {1};
        c.shifts = {1};
        c.location = 1;
        return c;
    }
    // Prompts that note what was shown and answer questions from `answers` (Yes when none).
    UnitExchangePrompts notingPrompts()
    {
        UnitExchangePrompts p;
        p.ask = [this](const QString& text) {
            shown << QStringLiteral("?") + text;
            return answers.isEmpty() ? true : answers.takeFirst();
        };
        p.message = [this](const QString& text) { shown << text; };
        p.details = [this](const QString& text, const QString& details) {
            shown << text + QStringLiteral("|") + details;
        };
        p.balloon = [this](const QString& text) { shown << QStringLiteral("!") + text; };
        return p;
    }

    foundation::Session s;
    QStringList shown;
    QList<bool> answers;
};

// Receiving an empty selection is not an error: it still does the part that does not depend on
// rows, setting the units of type 35 to status 3.
TEST_P(UnitExchangeTest, ReceptionWithNothingSelectedSetsComplexesToThreeAndSucceeds)
{
    // Puts all of them at 1 first, so that finding 3 afterwards can only be the work of the call.
    a().exec(QStringLiteral(
        "UPDATE b_orgs SET status_id = 1 WHERE org_types_id = 35 AND region_id = 1301"));
    const qint64 complexes = localInt(
        QStringLiteral("SELECT COUNT(*) FROM b_orgs WHERE org_types_id = 35 AND region_id = 1301"));
    ASSERT_GT(complexes, 0);
    const NewOrgsReception r = ReceiveNewOrgs(a(), s, {});
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.message, kSuccess);
    EXPECT_EQ(localInt(QStringLiteral(
                  "SELECT COUNT(*) FROM b_orgs WHERE org_types_id = 35 AND region_id = 1301 AND "
                  "status_id = 3")),
              complexes);
    // No unit was received, so none may be marked as taken at the site.
    EXPECT_EQ(siteInt(QStringLiteral("SELECT COUNT(*) FROM kx_new_orgs WHERE proceed = 1")), 0);
}

// Receives two approved units, one new here and one already known under another name with found
// year 2. The known one keeps its name but gets the site's properties in place of its own.
TEST_P(UnitExchangeTest, ReceivesApprovedUnitsAndKeepsTheNameOfAnotherFoundYear)
{
    // 9000002 exists here from another year: its name stays, its properties are replaced.
    a().exec(QStringLiteral(
        "INSERT INTO b_orgs (id, name, region_id, active, found_year) VALUES (9000002, 'قديمي', "
        "1301, 1, 2)"));
    // A property with a master_id of 7 serves as a marker: it has to be gone after the reception,
    // which shows replacement and not addition.
    a().exec(QStringLiteral(
        "INSERT INTO kx_org_properties (org_id, type, master_id) VALUES (9000002, 'organ', 7)"));
    const NewOrgsReply reply = FetchApprovedNewOrgs(s);
    ASSERT_GT(reply.result, 0) << reply.error.toStdString();
    QList<qint64> ids;
    for (const NewOrgRow& r : reply.rows)
        ids << r.id;
    EXPECT_EQ(ids, (QList<qint64>{9000000, 9000002})) << "approved rows only";
    const NewOrgsReception r = ReceiveNewOrgs(a(), s, reply.rows);
    ASSERT_TRUE(r.ok) << r.message.toStdString() << r.details.toStdString();
    // The comparison is sensitive to order, and the units are reported in the opposite order to
    // the one they were fetched in.
    EXPECT_EQ(r.received, (QList<qint64>{9000002, 9000000}));
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT name FROM b_orgs WHERE id = 9000002")).toString(),
              QStringLiteral("قديمي"));
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT name FROM b_orgs WHERE id = 9000000")).toString(),
              QStringLiteral("هنرستان کار و دانش نمونه"));
    EXPECT_EQ(localInt(QStringLiteral("SELECT found_year FROM b_orgs WHERE id = 9000000")), 6);
    EXPECT_EQ(
        localInt(QStringLiteral("SELECT COUNT(*) FROM kx_org_properties WHERE org_id = 9000002")),
        4);
    EXPECT_EQ(
        localInt(QStringLiteral(
            "SELECT COUNT(*) FROM kx_org_properties WHERE org_id = 9000002 AND master_id = 7")),
        0);
    // The site is told about both units, with the date of download filled in.
    EXPECT_EQ(
        siteInt(QStringLiteral(
            "SELECT COUNT(*) FROM kx_new_orgs WHERE proceed = 1 AND downloads_date IS NOT NULL")),
        2);
}

TEST_P(UnitExchangeTest, AReplyWithAnotherRegionsRowIsRefused)
{
    site().exec(QStringLiteral("UPDATE kx_new_orgs SET region_id = 1302 WHERE id = 9000002"));
    // The site's own condition keeps other regions out; a reply that still carries one is refused.
    site().exec(QStringLiteral("INSERT INTO kx_new_orgs (id, name, region_id, admin_confirmed) "
                               "VALUES (9000005, 'x', 1301, 1)"));
    NewOrgsReply reply = FetchApprovedNewOrgs(s);
    ASSERT_GE(reply.result, 0);
    for (const NewOrgRow& r : reply.rows)
        EXPECT_EQ(r.regionId.toInt(), 1301);
    // Built by hand, because the fetch above filters by region and would not deliver such a row.
    // This way the check inside the reception itself is exercised.
    NewOrgRow foreign;
    foreign.id = 9000009;
    foreign.name = QStringLiteral("بيگانه");
    foreign.regionId = 1302;
    const NewOrgsReception r = ReceiveNewOrgs(a(), s, {foreign});
    EXPECT_FALSE(r.ok);
    // Refused means that nothing was stored, not merely that an error was returned.
    EXPECT_EQ(localInt(QStringLiteral("SELECT COUNT(*) FROM b_orgs WHERE id = 9000009")), 0);
}

// The table of properties is missing at the site, so the list of units can still be fetched and
// the failure comes only during the reception.
TEST_P(UnitExchangeTest, AFailedPropertyCopyRollsBackAndTellsTheSiteNothing)
{
    site().exec(QStringLiteral("DROP TABLE kx_org_properties"));
    const NewOrgsReply reply = FetchApprovedNewOrgs(s);
    ASSERT_GT(reply.result, 0);
    const NewOrgsReception r = ReceiveNewOrgs(a(), s, reply.rows);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.startsWith(
        QStringLiteral("خطا در دريافت مشخصات اصلي واحد سازماني به شماره : 9000000")))
        << r.message.toStdString();
    // Neither unit may remain, not even one whose main row was already written, since a unit
    // without its properties would look complete.
    EXPECT_EQ(
        localInt(QStringLiteral("SELECT COUNT(*) FROM b_orgs WHERE id IN (9000000, 9000002)")), 0);
    // Were the units marked as taken although the reception failed, the site would count them as
    // delivered.
    EXPECT_EQ(siteInt(QStringLiteral("SELECT COUNT(*) FROM kx_new_orgs WHERE proceed = 1")), 0);
}

TEST_P(UnitExchangeTest, NewUnitRequestChecksInOrderAndRefusesANameRequestedBefore)
{
    // Most cases break two neighbouring rules at once, so the message reveals which is checked
    // first. Clearing both sections and shifts, for example, must complain about the section.
    // Together they fix the order name, section, shift, sex, kind, location, and finally the
    // search for an equal name at the site.
    struct Case {
        std::function<void(NewOrgChoice&)> change;
        const char* message;
    } cases[] = {
        {[](NewOrgChoice& c) { c.name = QStringLiteral("  "); }, "نام مرکز را وارد نماييد"},
        {[](NewOrgChoice& c) {
             c.sections.clear();
             c.shifts.clear();
         },
         "مقطع را مشخص کنيد"},
        {[](NewOrgChoice& c) {
             c.shifts.clear();
             c.sexes.clear();
         },
         "نوبت را مشخص کنيد"},
        {[](NewOrgChoice& c) {
             c.sexes.clear();
             c.organs.clear();
         },
         "جنسيت را مشخص کنيد"},
        {[](NewOrgChoice& c) {
             c.organs.clear();
             c.location = QVariant();
         },
         "نوع مرکز را مشخص کنيد"},
        {[](NewOrgChoice& c) { c.location = QVariant(); }, "محل استقرار را مشخص کنيد"},
        {[](NewOrgChoice& c) { c.name = QStringLiteral("هنرستان کار و دانش نمونه"); },
         "واحد جديد درخواست شده اي با مشخصات مدرسه بالا در سايت وجود دارد . قبلا اين واحد درخواست "
         "شده است"},
    };
    // Sequence and row count are read before the refusals and compared after all of them, so one
    // leaked id or row from any case is noticed.
    const qint64 next =
        siteInt(QStringLiteral("SELECT nextval FROM al_seqs WHERE seqname = 'NEWORG'"));
    const qint64 requests = siteInt(QStringLiteral("SELECT COUNT(*) FROM kx_new_orgs"));
    for (const Case& c : cases) {
        NewOrgChoice ch = choice(QStringLiteral("دبستان تازه"));
        // Each case starts from a fresh valid choice; the changes of one do not reach the next.
        c.change(ch);
        const UnitExchangeResult r = RequestNewOrg(s, ch);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, QString::fromUtf8(c.message));
    }
    EXPECT_EQ(siteInt(QStringLiteral("SELECT nextval FROM al_seqs WHERE seqname = 'NEWORG'")),
              next);
    EXPECT_EQ(siteInt(QStringLiteral("SELECT COUNT(*) FROM kx_new_orgs")), requests);
}

TEST_P(UnitExchangeTest, ARequestWritesTheUnitAndItsPropertiesUnderTheNextIdAndNamesRoundTrip)
{
    // The request takes the current nextval as its id, so reading it beforehand tells under which
    // id to look.
    const qint64 next =
        siteInt(QStringLiteral("SELECT nextval FROM al_seqs WHERE seqname = 'NEWORG'"));
    const UnitExchangeResult r = RequestNewOrg(s, choice(kOddName));
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(site()
                  .scalar(QStringLiteral("SELECT name FROM kx_new_orgs WHERE id = ?"), {next})
                  .toString(),
              kOddName);
    EXPECT_EQ(siteInt(QStringLiteral("SELECT region_id FROM kx_new_orgs WHERE id = ?"), {next}),
              1301);
    // One kind, two sections, one sex and one shift make five rows.
    EXPECT_EQ(
        siteInt(QStringLiteral("SELECT COUNT(*) FROM kx_org_properties WHERE org_id = ?"), {next}),
        5);
    EXPECT_EQ(
        siteInt(QStringLiteral(
                    "SELECT COUNT(*) FROM kx_org_properties WHERE org_id = ? AND type = 'section'"),
                {next}),
        2);
    // Exactly one id was used up; the sequence points to the following one.
    EXPECT_EQ(siteInt(QStringLiteral("SELECT nextval FROM al_seqs WHERE seqname = 'NEWORG'")),
              next + 1);
    // The same name again is found at the site.
    EXPECT_FALSE(RequestNewOrg(s, choice(kOddName)).ok);
    // A batch with anything beyond the request's form is refused whole.
    TWebConnectionEx site4(4, s);
    QString batch = NewOrgRequestBatch(s, choice(QStringLiteral("ديگري")));
    // Puts a foreign statement inside an otherwise valid batch, just before the assignment of the
    // id, so that only the check of the batch's form can catch it.
    batch.insert(batch.lastIndexOf(QStringLiteral(" SET @next_id")),
                 QStringLiteral("delete from b_orgs\n"));
    // A negative result is how the connection reports a refusal.
    EXPECT_LT(site4.ExecuteAtSite(batch), 0);
    EXPECT_GT(siteInt(QStringLiteral("SELECT COUNT(*) FROM b_orgs")), 0);
}

// Six clients send the same kind of batch at once. Six distinct ids, the lowest equal to the old
// nextval and the sequence advanced by six, leave only the ids next to next + 5, without gaps or
// repeats.
TEST_P(UnitExchangeTest, ConcurrentRequestsGetDistinctIds)
{
    const qint64 next =
        siteInt(QStringLiteral("SELECT nextval FROM al_seqs WHERE seqname = 'NEWORG'"));
    // Read once before the threads start; they only copy the values.
    const exchange::SiteCredentials login = exchange::readSiteCredentials(platform::IniFile());
    constexpr int kClients = 6;
    std::vector<std::thread> clients;
    // Each thread writes its own element. A QList<bool> stores separate values, whereas
    // std::vector<bool> packs them into shared bits that threads could not set independently.
    QList<bool> ok(kClients, false);
    for (int i = 0; i < kClients; ++i)
        clients.emplace_back([&, i] {
            platform::SiteRequest req;
            req.url = m_site->url();
            req.port = m_site->port();
            req.user = login.user;
            req.password = login.password;
            req.sql = NewOrgRequestBatch(s, choice(QStringLiteral("همزمان %1").arg(i)));
            QString error;
            // Every client needs its own file for the reply, hence the index in the name.
            ok[i] = platform::postSiteRequest(
                req, QDir(rztest::testTempDir()).filePath(QStringLiteral("r%1").arg(i)), &error);
        });
    // The results in ok may be read only after all threads have ended, and a std::thread destroyed
    // while still joinable terminates the program.
    for (std::thread& t : clients)
        t.join();
    for (bool b : ok)
        EXPECT_TRUE(b);
    EXPECT_EQ(siteInt(QStringLiteral(
                  "SELECT COUNT(DISTINCT id) FROM kx_new_orgs WHERE name LIKE 'همزمان%'")),
              kClients);
    EXPECT_EQ(siteInt(QStringLiteral("SELECT MIN(id) FROM kx_new_orgs WHERE name LIKE 'همزمان%'")),
              next);
    EXPECT_EQ(siteInt(QStringLiteral("SELECT nextval FROM al_seqs WHERE seqname = 'NEWORG'")),
              next + kClients);
}

TEST_P(UnitExchangeTest, DissolvedUnitsOfTwoOrMoreYearsAgoAreNotOffered)
{
    // One row for each outcome: 9100001 was dissolved last year and is offered, 9100002 two years
    // ago and is too old, and 9100003 is recent but carries the split mark.
    a().exec(QStringLiteral(
        "INSERT INTO b_orgs (id, name, region_id, active, destroy_types_id, tajzie) VALUES "
        "(9100001, 'پارسال', 1301, 0, 5, 0), (9100002, 'دو سال پيش', 1301, 0, 4, 0), "
        "(9100003, 'تفکيک شده', 1301, 0, 6, 1)"));
    // The added condition keeps units of the demo data out of the result. It relies on the
    // statement ending in a WHERE clause that can be continued with "and".
    const db::Rows rows =
        a().query(DestroyedOrgCandidatesSql() + QStringLiteral(" and id >= 9100000 order by id"),
                  DestroyedOrgCandidatesParams(s));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].integer(QStringLiteral("id")), 9100001);
}

// What happens depends on the confirmed and processed marks of an earlier request. An unprocessed
// one blocks a new request, one that was confirmed and processed leads to a question, and one
// processed without confirmation is replaced without asking.
TEST_P(UnitExchangeTest, ReactivationRequestFollowsTheStateOfAnEarlierRequest)
{
    a().exec(QStringLiteral("INSERT INTO b_orgs (id, name, section_id, region_id, active, "
                            "destroy_types_id, tajzie) "
                            "VALUES (9100001, ?, 2, 1301, 0, 6, 0)"),
             {kOddName});
    struct Case {
        const char* name;
        QVariant confirmed, processed; // null: no request
        QList<bool> answers;
        const char* shownStart;
        bool requestedAnew;
    } cases[] = {
        {"none", QVariant(), QVariant(), {}, "!درخواست براي استان ارسال شد", true},
        {"confirmed", 1, 0, {}, "اين واحد قبلا درخواست شده و توسط استان تاييد شده است", false},
        {"waiting", 0, 0, {}, "اين واحد قبلا درخواست شده و توسط استان تاييد نشده است", false},
        {"again, no", 1, 1, {false}, "?اين واحد قبلا توسط کاربر", false},
        {"again, yes", 1, 1, {true}, "?اين واحد قبلا توسط کاربر", true},
        {"processed only", 0, 1, {}, "!درخواست براي استان ارسال شد", true}, // the stale row is
                                                                            // replaced
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the request of the case before, since all cases use the same unit.
        site().exec(QStringLiteral("DELETE FROM b_monhal_orgs WHERE id = 9100001"));
        // A null mark means that the case starts without any earlier request, so no row is
        // inserted.
        if (!c.confirmed.isNull())
            site().exec(QStringLiteral(
                            "INSERT INTO b_monhal_orgs (id, region_id, name, confirmed, processed, "
                            "user_name, "
                            "request_date, process_date) VALUES (9100001, 1301, 'x', ?, ?, 'علي', "
                            "'1404/01/01', '1404/02/01')"),
                        {c.confirmed, c.processed});
        shown.clear();
        answers = c.answers;
        RequestDestroyedOrg(a(), s, QStringLiteral("9100001"), notingPrompts());
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_TRUE(shown.first().startsWith(QString::fromUtf8(c.shownStart)))
            << shown.join(u'\n').toStdString();
        // Earlier requests are stored with the name 'x' and new ones with the unit's real name.
        // The name is needed to tell them apart: in the waiting case the old row also has both
        // marks at 0.
        const bool fresh =
            siteInt(QStringLiteral("SELECT COUNT(*) FROM b_monhal_orgs WHERE id = 9100001 AND "
                                   "confirmed = 0 AND processed = 0 AND name = ?"),
                    {kOddName}) == 1;
        EXPECT_EQ(fresh, c.requestedAnew);
    }
    shown.clear();
    // The id 0 stands for no selection: a single notice and nothing else.
    RequestDestroyedOrg(a(), s, QStringLiteral("0"), notingPrompts());
    EXPECT_EQ(shown, QStringList{QStringLiteral("!واحدي براي ارسال انتخاب نشد")});
}

// The confirmed requests at the site concern 130101 and 130199. Both are handled there, and 130199
// is then activated here as well.
TEST_P(UnitExchangeTest, ConfirmationsApplyAtTheSiteFirstAndLocallyKeepTheSplitMark)
{
    for (qint64 id : {130199, 130198})
        a().exec(QStringLiteral("INSERT INTO b_orgs (id, name, region_id, active, "
                                "destroy_types_id, tajzie) VALUES (?, "
                                "'منحله', 1301, 0, 5, 1)"),
                 {id});
    // Brings the site's own unit into the dissolved state, so that the confirmation has something
    // to change there.
    site().exec(QStringLiteral(
        "UPDATE b_orgs SET active = 0, destroy_types_id = 5, tajzie = 1 WHERE id = 130101"));
    site().exec(QStringLiteral("UPDATE b_monhal_orgs SET confirmed = 1 WHERE id = 130198"));
    // Moves the request to 130101. The local unit 130198 is thereby left without a request, and
    // the list of ids in the question must not contain it.
    site().exec(QStringLiteral("UPDATE b_monhal_orgs SET id = 130101 WHERE id = 130198"));
    answers = {true};
    ReceiveMonhalOrgs(a(), s, notingPrompts());
    ASSERT_EQ(shown.size(), 2) << shown.join(u'\n').toStdString();
    // The order of the ids is not fixed, so either sequence is accepted.
    EXPECT_TRUE(shown[0].contains(QStringLiteral("130101,130199 ")) ||
                shown[0].contains(QStringLiteral("130199,130101 ")));
    EXPECT_TRUE(shown[1].startsWith(QStringLiteral("!کد هاي زير فعال شدند")));
    EXPECT_EQ(siteInt(QStringLiteral("SELECT active + tajzie FROM b_orgs WHERE id = 130101")), 1);
    // Both requests are closed under the name of the user who ran the reception.
    EXPECT_EQ(
        siteInt(QStringLiteral(
                    "SELECT COUNT(*) FROM b_monhal_orgs WHERE processed = 1 AND user_name = ?"),
                {s.UserFullName}),
        2);
    EXPECT_EQ(localInt(QStringLiteral("SELECT active FROM b_orgs WHERE id = 130199")), 1);
    // Activation clears the type of dissolution locally but does not touch the split mark, which
    // was 1 from the start.
    EXPECT_EQ(localInt(QStringLiteral("SELECT tajzie FROM b_orgs WHERE id = 130199")), 1)
        << "the split mark stays";
    EXPECT_TRUE(a().scalar(QStringLiteral("SELECT destroy_types_id FROM b_orgs WHERE id = 130199"))
                    .isNull());
}

// The site is updated before the local tables, so an error there has to leave the local unit
// inactive and the request open for another attempt.
TEST_P(UnitExchangeTest, AFailureAtTheSiteStopsTheConfirmationsBeforeAnythingLocal)
{
    a().exec(QStringLiteral(
        "INSERT INTO b_orgs (id, name, region_id, active, destroy_types_id) VALUES (130199, "
        "'منحله', 1301, 0, 5)"));
    site().exec(QStringLiteral("ALTER TABLE b_monhal_orgs DROP COLUMN user_name"));
    // The last site step names a column the table no longer has.
    answers = {true};
    ReceiveMonhalOrgs(a(), s, notingPrompts());
    // The question comes first, then the error with its details; no balloon announces a success.
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[1].startsWith(QStringLiteral("در ثبت تغييرات در سايت خطا به وجود آمد|")))
        << shown[1].toStdString();
    EXPECT_EQ(localInt(QStringLiteral("SELECT active FROM b_orgs WHERE id = 130199")), 0);
    EXPECT_EQ(siteInt(QStringLiteral("SELECT processed FROM b_monhal_orgs WHERE id = 130199")), 0);
    // Answering No changes nothing anywhere.
    shown.clear();
    answers = {false};
    ReceiveMonhalOrgs(a(), s, notingPrompts());
    // Only the question is shown, because a No ends the reception right after it.
    EXPECT_EQ(shown.size(), 1);
}

// Follows one unit through a whole round: sent, changed at the site, fetched back, and the same
// for its annexes. The steps build on each other, so the values expected late in the test depend
// on what was sent early.
TEST_P(UnitExchangeTest, RegisterCopiesSendAndFetchAUnitAndItsAnnexes)
{
    const qint64 unit = localInt(
        QStringLiteral("SELECT MIN(id) FROM b_orgs WHERE region_id = 1301 AND status_id = 3"));
    // The headquarters keeps the names of units itself: the address carries the odd text.
    a().exec(QStringLiteral("UPDATE b_orgs SET address = ? WHERE id = ?"), {kOddName, unit});
    // Leaves a single history row for the unit, so reading c_computers without naming a year is
    // unambiguous.
    a().exec(QStringLiteral("DELETE FROM b_org_properties_history WHERE org_id = ?"), {unit});
    a().exec(QStringLiteral("INSERT INTO b_org_properties_history (org_id, year_id, c_computers) "
                            "VALUES (?, 6, 14)"),
             {unit});
    UnitExchangeResult r = SendUnitToSite(a(), s, unit);
    ASSERT_TRUE(r.ok) << r.message.toStdString();

    EXPECT_EQ(
        site().scalar(QStringLiteral("SELECT address FROM b_orgs WHERE id = ?"), {unit}).toString(),
        kOddName);
    EXPECT_EQ(
        siteInt(QStringLiteral("SELECT c_computers FROM b_org_properties_history WHERE org_id = ?"),
                {unit}),
        14);
    r = SendUnitAppends(a(), s, unit);
    EXPECT_EQ(r.message, QStringLiteral("بروز رساني انجام شد"));
    // Counted after sending, and used again further down as the number that must survive an empty
    // reply.
    const qint64 annexes =
        localInt(QStringLiteral("SELECT COUNT(*) FROM b_org_appends WHERE org_id = ?"), {unit});
    EXPECT_EQ(
        siteInt(QStringLiteral("SELECT COUNT(*) FROM b_org_appends WHERE org_id = ?"), {unit}),
        annexes);

    // The site's changes come back.
    site().exec(QStringLiteral("UPDATE b_orgs SET name = 'از سايت', section_id = 1, organ_type_id "
                               "= 1, org_types_id = 1 "
                               "WHERE id = ?"),
                {unit});
    site().exec(
        QStringLiteral("UPDATE b_org_properties_history SET c_computers = 20 WHERE org_id = ?"),
        {unit});
    // Makes the site's list of annexes empty while the local one stays filled, ready for the fetch
    // below.
    site().exec(QStringLiteral("DELETE FROM b_org_appends WHERE org_id = ?"), {unit});
    r = FetchUnitFromSite(a(), s, unit);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT name FROM b_orgs WHERE id = ?"), {unit}).toString(),
              QStringLiteral("از سايت"));
    // The address was sent to the site before and now comes back with the unit, so its quotes and
    // the character outside the basic plane have survived both directions.
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT address FROM b_orgs WHERE id = ?"), {unit}).toString(),
        kOddName);
    EXPECT_EQ(localInt(QStringLiteral(
                           "SELECT c_computers FROM b_org_properties_history WHERE org_id = ?"),
                       {unit}),
              20);
    // A reply without annexes leaves the unit's own.
    r = FetchUnitAppends(a(), s, unit);
    // An empty reply counts as a failure; treating it as a valid empty list would delete the
    // unit's annexes.
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.startsWith(QStringLiteral("ضميمه اي از سايت دريافت نشد")))
        << r.message.toStdString();
    EXPECT_EQ(
        localInt(QStringLiteral("SELECT COUNT(*) FROM b_org_appends WHERE org_id = ?"), {unit}),
        annexes);
    site().exec(
        QStringLiteral("INSERT INTO b_org_appends (id, org_id, is_master, region_id, year_id) "
                       "VALUES (990001, ?, 0, 1301, 6)"),
        {unit});
    // Now the site holds one annex, and after the fetch the unit has exactly one: the previous
    // ones are replaced, not added to.
    r = FetchUnitAppends(a(), s, unit);
    EXPECT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(
        localInt(QStringLiteral("SELECT COUNT(*) FROM b_org_appends WHERE org_id = ?"), {unit}), 1);
}

// The unit belongs to another region and has annex 990002 here but 990003 at the site. The
// differing ids make it visible whether the refused fetch changed anything.
TEST_P(UnitExchangeTest, ARegionsSessionFetchesTheAnnexesOfItsOwnUnitsOnly)
{
    const qint64 other =
        localInt(QStringLiteral("SELECT MIN(id) FROM b_orgs WHERE region_id <> 1301"));
    ASSERT_GT(other, 0);
    a().exec(QStringLiteral("INSERT INTO b_org_appends (id, org_id) VALUES (990002, ?)"), {other});
    site().exec(QStringLiteral("DELETE FROM b_org_appends WHERE org_id = ?"), {other});
    site().exec(
        QStringLiteral("INSERT INTO b_org_appends (id, org_id, is_master, region_id, year_id) "
                       "VALUES (990003, ?, 0, 1301, 6)"),
        {other});
    // A copy, so that limiting the user to one region leaves the fixture's session as it was.
    foundation::Session clerk = s;
    rztest::setDemoSession(clerk, rztest::DemoUser::Clerk);
    clerk.RegionIdText = QStringLiteral("1301");
    const UnitExchangeResult r = FetchUnitAppends(a(), clerk, other);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.startsWith(QStringLiteral("خطا در بروز رساني : ")))
        << r.message.toStdString();
    EXPECT_EQ(localInt(QStringLiteral("SELECT id FROM b_org_appends WHERE org_id = ?"), {other}),
              990002);
}

TEST_P(UnitExchangeTest, ASiteThatIsDownLeavesTheUnitsAsTheyWere)
{
    const qint64 unit =
        localInt(QStringLiteral("SELECT MIN(id) FROM b_orgs WHERE region_id = 1301"));
    const QString name =
        a().scalar(QStringLiteral("SELECT name FROM b_orgs WHERE id = ?"), {unit}).toString();
    // Destroys the server object, which ends the site before the first request; m_site is empty
    // afterwards and may not be used again in this test.
    m_site.reset();
    const UnitExchangeResult r = FetchUnitFromSite(a(), s, unit);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.startsWith(QStringLiteral("خطا در بروزرساني مشخصات واحد سازماني : ")))
        << r.message.toStdString();
    // A message longer than its fixed beginning also gives the reason for the failure.
    EXPECT_GT(r.message.size(), QStringLiteral("خطا در بروزرساني مشخصات واحد سازماني : ").size());
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT name FROM b_orgs WHERE id = ?"), {unit}).toString(),
              name);
    const NewOrgsReply reply = FetchApprovedNewOrgs(s);
    // A site that cannot be reached gives a negative result, distinct from the 0 or more of a
    // reply that arrived.
    EXPECT_LT(reply.result, 0);
    EXPECT_TRUE(reply.error.startsWith(QStringLiteral("خطا در دريافت اطلاعات ")));
}

} // namespace

RZ_INSTANTIATE_DB_TEST(UnitExchangeTest);
