// Every copy that writes the site's rows here, listed: the calls of the copy machinery in the
// sources are compared with the list, and each receive of the list runs as a region-1302 user
// against rows of region 1301 planted at the real site, with region 1301's rows and the system's
// own tables compared before and after, on each backend.
#include "core/access.h"
#include "core/session.h"
#include "exchange/site/haghtad_download.h"
#include "exchange/site/haghtadris.h"
#include "exchange/site/site_queries.h"
#include "exchange/site/surplus_letters.h"
#include "exchange/site/sync_class.h"
#include "exchange/site/sync_schemas.h"
#include "exchange/site/unit_details.h"
#include "exchange/site/unit_exchange.h"
#include "exchange/site/web_connection.h"
#include "shell/region_clerk.h"
#include "support/qstring_printer.h"
#include "support/region_leaks.h"
#include "support/site_rows.h"
#include "support/site_server.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <vector>

using namespace exchange;

namespace
{

// Each file of src/ that calls the copy machinery (TransferTable, TransferOrgsTable,
// DownloadTableXml, RunSchema), with its count of calls and what they are. A receive among them
// has its case in InboundPathsTest below; a new call comes here first.
const std::map<std::string, int> kCopyCalls = {
    {"exchange/site/form_completion.cpp", 1},     // send: the form ticks
    {"exchange/site/haghtad_download.cpp", 1},    // receive: permitted non-staff
    {"exchange/site/haghtadris.cpp", 2},          // receive: the lists, a person's rows
    {"exchange/site/send_region.cpp", 2},         // send: the region's tables
    {"exchange/site/surplus_letters.cpp", 1},     // both: surplus letters, committee permits
    {"exchange/site/sync_data_form.cpp", 1},      // receive: the data update's schemas
    {"exchange/site/sync_schemas.cpp", 1},        // receive: a schema's table (RunSchema)
    {"exchange/site/unit_details.cpp", 2},        // receive: unit heads, statistics
    {"exchange/site/unit_exchange.cpp", 7},       // both: a unit, its history and annexes
    {"exchange/site/unit_passwords_form.cpp", 1}, // send: a unit's password
    {"need/samandehi_form.cpp", 1},               // receive: the staffing rules
};

// Walks src/ and returns, per relative path, the number of lines that call the copy machinery. The
// keys have the form kCopyCalls uses, such as "exchange/site/haghtadris.cpp", so the two maps can
// be compared directly.
std::map<std::string, int> copyCallsInSources()
{
    // The tree is found from the path the compiler recorded for this file, so the sources must
    // still be there when the test runs. With no such folder the map stays empty and the
    // comparison fails.
    const QString src =
        QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/../../src");
    // The lookbehind refuses a name that follows a colon or a word character:
    // "TSyncClass::TransferTable(" is not counted, while "sync.TransferTable(" is, since a dot is
    // neither.
    static const QRegularExpression call(
        QStringLiteral("(?<![:\\w])(TransferTable|TransferOrgsTable|DownloadTableXml|RunSchema)"
                       "\\s*\\("));
    std::map<std::string, int> out;
    QDirIterator it(src, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) continue;
        int count = 0;
        for (const QByteArray& line : f.readAll().split('\n')) {
            // Trimming comes first so that the prefix tests below also work on indented lines.
            const QString text = QString::fromUtf8(line).trimmed();
            // declarations and definitions of the machinery itself
            if (text.startsWith(QLatin1String("//")) || text.startsWith(QLatin1String("void ")) ||
                text.startsWith(QLatin1String("int ")))
                continue;
            // hasNext() adds at most 1 per line, so the numbers in kCopyCalls are lines that hold
            // a call: two calls on one line count once.
            count += int(call.globalMatch(text).hasNext());
        }
        // Files without a call stay out of the map, as they do in kCopyCalls; an entry of 0 would
        // make the maps unequal.
        if (count > 0) out[QDir(src).relativeFilePath(path).toStdString()] = count;
    }
    return out;
}

} // namespace

// A new call of the copy machinery is listed, and a receive gets its case below.
TEST(InboundCopyList, EveryCallOfTheCopyMachineryIsListed)
{
    // Map equality works in both directions: an unlisted file, a listed file that no longer calls,
    // and a changed count each fail.
    EXPECT_EQ(copyCallsInSources(), kCopyCalls);
}

namespace
{

// Works on two databases: a() is the local one the copies write to, site() the one they read from.
// The helpers set up the 1302 user, plant rows and compare digests of the local side.
class InboundPathsTest : public rztest::WithSiteServer<rztest::RegionClerkTest>
{
protected:
    // The user of region 1302 whose role holds only the access units `unitCondition` picks.
    foundation::Session regionUser(const QString& unitCondition)
    {
        // The first call in a test creates the user; later ones find id 78 and only exchange the
        // access units of role 2, because the case loop calls this repeatedly on one database.
        if (local(QStringLiteral("SELECT COUNT(*) FROM al_users WHERE id = 78")).toInt() == 0) {
            addRegionUser(QStringLiteral("نقش آزمون"), unitCondition);
        } else {
            // The old units go first, so a case doesn't inherit those of the one before. After "id
            // = 28", the condition "1 = 0" inserts nothing and leaves the role without a unit.
            a().exec(QStringLiteral("DELETE FROM al_rolesunits WHERE role_id = 2"));
            a().exec(QStringLiteral("INSERT INTO al_rolesunits (role_id, unit_id, hasaccess) "
                                    "SELECT 2, id, 1 FROM al_units WHERE ") +
                     unitCondition);
        }
        // The login comes after the role's rows are written, so each case gets a new session
        // opened under its own units.
        foundation::Session s = login(QStringLiteral("karbar2"), QStringLiteral("pw78"), 1302);
        // These two expectations are the premise of the tests: a user with access to all regions
        // would say nothing about keeping regions apart.
        EXPECT_EQ(foundation::dataRegionOf(a(), s), 1302);
        EXPECT_FALSE(foundation::HasAccess(a(), s, foundation::AllRegionsUnit));
        return s;
    }
    // Reads a single value from the local database, not from the site.
    QVariant local(const QString& sql, const QVariantList& values = {})
    {
        return a().scalar(sql, values);
    }
    // Region 1301's rows (the regional tables, its units' statistics, its persons' pay items)
    // and the system's own tables, each as a digest.
    QHash<QString, QByteArray> digest()
    {
        // The helper's entries and those added below share one hash keyed by name, so a new entry
        // needs a name of its own or it replaces another.
        QHash<QString, QByteArray> out = rztest::regionDigest(a(), 1301);
        // Turns a query's rows into one hash under `name`: cells to a line, lines sorted, then
        // hashed. An added, removed or altered row changes the result.
        const auto add = [&](const QString& name, const QString& sql) {
            QStringList lines;
            for (const QVariantList& v : a().query(sql).values) {
                QStringList cells;
                for (const QVariant& c : v)
                    cells << c.toString();
                // The separator keeps cell borders visible: without it the cells "ab", "c" and
                // "a", "bc" would give the same line.
                lines << cells.join(QChar(0x1f));
            }
            // The queries have no ORDER BY and the backends may return rows in any order; sorting
            // makes equal contents give equal digests.
            std::sort(lines.begin(), lines.end());
            out.insert(name, QCryptographicHash::hash(lines.join(u'\n').toUtf8(),
                                                      QCryptographicHash::Sha1));
        };
        // Membership is read from b_orgs at the time of the digest, so a unit moved out of 1301
        // takes its statistics along and shows up as a change too.
        add(QStringLiteral("statistics of its units"),
            QStringLiteral("SELECT * FROM b_org_details WHERE org_id IN (SELECT id FROM b_orgs "
                           "WHERE region_id = 1301)"));
        // A pay item is traced through its statement and person to the region. Items wrongly added
        // to a statement of person 1001 therefore appear here, even if the statement itself is
        // untouched.
        add(QStringLiteral("pay items of its persons"),
            QStringLiteral("SELECT * FROM p_events_pays WHERE event_id IN (SELECT id FROM "
                           "p_events WHERE f_prs IN (SELECT f_cod FROM p_master_1 WHERE f_mna = "
                           "1301))"));
        // These are hashed whole, without a region condition. al_rolesunits is among them, so
        // regionUser() has to run before the first digest is taken.
        for (const char* table : {"al_users", "al_roles", "al_rolesunits", "al_usersroles",
                                  "al_parameters", "al_tables", "al_fields", "al_seqs", "b_regions",
                                  "al_sync_schemas", "al_education_years"})
            add(QLatin1String(table), QStringLiteral("SELECT * FROM ") + QLatin1String(table));
        return out;
    }
    // Takes a second digest and returns the names that differ, one per line; an empty string means
    // nothing changed.
    std::string changed(const QHash<QString, QByteArray>& before)
    {
        const QHash<QString, QByteArray> after = digest();
        QStringList out;
        // A name missing from the second digest yields an empty array, which can't equal a SHA-1
        // value, so it is reported as changed.
        for (auto it = before.begin(); it != before.end(); ++it)
            if (after.value(it.key()) != it.value()) out << it.key();
        return out.join(u'\n').toStdString();
    }
    // A row of 1302 at the site's `table` takes the key `id` (and `more`): another region's row
    // the site names as 1302's.
    void plant(const QString& table, qint64 id, const QString& more = {},
               const QVariantList& values = {})
    {
        // Only the site's row is altered. The local row keeps its region, which sets up the clash:
        // one key, two regions.
        rztest::plantAsRegion1302(site(), table, id, more, values);
    }
    // A copy of the list run through the machinery as its feature runs it.
    bool transfer(const foundation::Session& s, TransferRequest r, QStringList* log,
                  bool orgs = false)
    {
        // AskReplace answers yes to every question, so a row can't be spared merely because the
        // user declined to replace it. The request is taken by value, so setting its log leaves
        // the caller's untouched.
        TSyncClass sync(a(), s);
        sync.OfflineMode = false;
        sync.AskReplace = [](const QString&) { return true; };
        r.Log = log;
        if (orgs)
            sync.TransferOrgsTable(r);
        else
            sync.TransferTable(r);
        // The cases below ignore this result: they judge a copy by the rows it leaves, not by
        // whether it reports failure.
        return !sync.Failed;
    }
};
RZ_INSTANTIATE_DB_TEST(InboundPathsTest);

// A value of its own matters: if the planted row equalled the local one, overwriting it would
// leave the digest the same and go unnoticed.
const QString kPlantedName = QStringLiteral("نام کاشته شده");

// One receive to try. `name` labels a failure, `unitCondition` goes to regionUser(), and `plant`
// is called before `run` although it is declared after it.
struct InboundCase {
    const char* name;
    const char* unitCondition; // the access units of the 1302 user
    // Runs the copy; `plant` puts region 1301's rows at the site (and what they meet here).
    std::function<void(const foundation::Session&, QStringList*)> run;
    // May change local rows as well as the site's, since the first digest is taken only after it
    // returns.
    std::function<void(const foundation::Session&)> plant;
};

} // namespace

TEST_P(InboundPathsTest, EveryReceiveKeepsAnotherRegionsRows)
{
    // The id of a statement person 1001 really has here, so that the site can offer the same id
    // for person 5001. MIN over no rows gives null; then statement 990077 is inserted and used.
    const qint64 event1001 = [&] {
        const QVariant e = local(QStringLiteral("SELECT MIN(id) FROM p_events WHERE f_prs = 1001"));
        if (!e.isNull()) return e.toLongLong();
        a().exec(
            QStringLiteral("INSERT INTO p_events (id, f_prs, f_vaz) VALUES (990077, 1001, 1)"));
        return qint64(990077);
    }();
    const std::vector<InboundCase> cases = {
        {"unit heads", "id = 28",
         [this](const foundation::Session& s, QStringList* log) {
             transfer(s, unitHeadsRequest(s, {}), log);
         },
         [this](const foundation::Session&) {
             plant(QStringLiteral("b_orgs"), 1301003, QStringLiteral(", name = ?"), {kPlantedName});
         }},
        {"unit statistics", "id = 28",
         [this](const foundation::Session& s, QStringList* log) {
             // This case calls DownloadTableXml itself instead of going through transfer(), so it
             // names the target table by hand.
             TSyncClass sync(a(), s);
             sync.TargetTable = QStringLiteral("b_org_details");
             // A copy of the session: the changed StateId reaches only the request, while the
             // TSyncClass above keeps the user's own session.
             foundation::Session province = s; // the demo site's province table
             province.StateId = 1;
             TransferRequest r = unitStatisticsRequest(province);
             r.Log = log;
             sync.DownloadTableXml(r);
         },
         [this](const foundation::Session& s) {
             // A unit of 1301 the site names as 1302's, and statistics of 1301's units.
             site().exec(QStringLiteral("UPDATE b_orgs SET region_id = 1302 WHERE id = 1301001"));
             // No WHERE: every statistics row at the site takes region 1302 and the session's year
             // and statistic, so a filter on those values doesn't leave 1301's units out.
             site().exec(QStringLiteral("UPDATE b_org_details1 SET region_id = 1302, year_id = ?, "
                                        "statistic_id = ?"),
                         {s.YearId, s.StatisticId});
         }},
        {"permitted non-staff", "1 = 0",
         [this](const foundation::Session& s, QStringList* log) {
             TSyncClass sync(a(), s);
             TransferRequest r = haghtadAllowedRequest(s);
             r.Log = log;
             sync.DownloadTableXml(r);
         },
         [this](const foundation::Session& s) {
             // 1301's row 1, which the site names as 1302's.
             a().exec(QStringLiteral("DELETE FROM b_haghtad_allowed WHERE id = 1"));
             // Key 1 now belongs to region 1301 here; the DELETE before it prevents a duplicate
             // key.
             a().exec(QStringLiteral("INSERT INTO b_haghtad_allowed (id, region_id, year_id, "
                                     "personnel_id) VALUES (1, 1301, ?, 1001)"),
                      {s.YearId});
             site().exec(
                 QStringLiteral("UPDATE b_haghtad_allowed SET region_id = 1302, year_id = ?"),
                 {s.YearId});
         }},
        {"teaching-fee person", "id = 807",
         [this](const foundation::Session& s, QStringList* log) {
             // Inside this lambda the variable `site` hides the fixture's site().
             TWebConnectionEx site(4, s);
             QString error;
             fetchPerson(a(), s, site, 5001, 1302, log, {}, &error);
         },
         [this, event1001](const foundation::Session&) {
             // A statement of 5001 at the site that is 1001's here, and its pay items.
             site().exec(QStringLiteral("INSERT INTO p_events (id, f_prs, f_vaz, "
                                        "sync_region_id) VALUES (?, 5001, 1, 1302)"),
                         {event1001});
             // Both items hang on the clashing statement id. Copied as they stand, they would
             // become pay items of person 1001 here and change "pay items of its persons".
             site().exec(QStringLiteral("INSERT INTO p_events_pays (event_id, pay_type_id, "
                                        "amount, sync_region_id) VALUES (?, 7, 5, 1302), (?, "
                                        "8, 5, 1302)"),
                         {event1001, event1001});
         }},
        {"free teaching-fee staff", "id = 807",
         [this](const foundation::Session& s, QStringList* log) {
             // The callback agrees to every question, as in transfer(). This case plants nothing
             // and runs on what the site already holds.
             refreshHaghtad(a(), s, log, {}, [](const QString&) { return true; });
         },
         [](const foundation::Session&) {}},
        {"contract permits", "id = 807",
         [this](const foundation::Session& s, QStringList* log) {
             refreshContractPermits(a(), s, log, {}, [](const QString&) { return true; });
         },
         [this](const foundation::Session&) {
             a().exec(QStringLiteral("INSERT INTO p_gharardari_mojavez (id, region_id, "
                                     "year_id, personnel_id) VALUES (990001, 1301, 6, 1001)"));
             // Two situations: 990001 exists here as 1301's but is 1302's at the site, which tries
             // overwriting; 990002 names region 1301 outright, which tries adding a row to another
             // region.
             site().exec(QStringLiteral("INSERT INTO p_gharardari_mojavez (id, region_id, "
                                        "year_id, personnel_id, sync_region_id) VALUES (990001, "
                                        "1302, 6, 5001, 1302), (990002, 1301, 6, 1002, 1301)"));
         }},
        {"committee permits", "1 = 0",
         [this](const foundation::Session& s, QStringList* log) {
             receiveLetterLicenses(a(), s, log, {});
         },
         [this](const foundation::Session&) {
             site().exec(QStringLiteral("UPDATE b_significations_license SET region_id = 1302 "
                                        "WHERE id = 930001"));
             a().exec(QStringLiteral("DELETE FROM b_significations_license WHERE id = 930001"));
             // The same key as at the site, where the row was just given to 1302; here it is
             // person 1001's permit in region 1301.
             a().exec(QStringLiteral("INSERT INTO b_significations_license (id, personnel_id, "
                                     "year_id, region_id, state_id) VALUES (930001, 1001, 6, "
                                     "1301, 1)"));
         }},
        {"surplus letters", "1 = 0",
         [this](const foundation::Session& s, QStringList* log) {
             receiveSurplusLetters(a(), s, log, {});
         },
         [this](const foundation::Session&) {
             // No local row is planted for this key: the letter names region 1301 itself, so the
             // case is about a foreign row being added.
             site().exec(QStringLiteral("INSERT INTO b_significations_surplus (id, hid, "
                                        "personnel_id, year_id, region_id, state_id, letterno, "
                                        "status_in_tovra) VALUES (770002, 77000, 1003, 6, "
                                        "1301, 1, 'planted', 59)"));
         }},
        {"staffing rules", "id = 28",
         [this](const foundation::Session& s, QStringList* log) {
             transfer(s, siteRulesRequest(s), log);
         },
         [this](const foundation::Session&) {
             // The key is looked up here so that the planted row meets a rule region 1301 already
             // has.
             const qint64 rule = local(QStringLiteral("SELECT MIN(id) FROM b_samandehi_setad "
                                                      "WHERE region_id = 1301"))
                                     .toLongLong();
             plant(QStringLiteral("b_samandehi_setad"), rule,
                   QStringLiteral(", state_id = 1, name = ?"), {kPlantedName});
         }},
        {"a unit from the register", "1 = 0",
         [this](const foundation::Session& s, QStringList*) { FetchUnitFromSite(a(), s, 1301004); },
         [this](const foundation::Session&) {
             plant(QStringLiteral("b_orgs"), 1301004, QStringLiteral(", name = ?"), {kPlantedName});
             // All history rows at the site are pointed at the planted unit, so fetching it has
             // history to bring along.
             site().exec(QStringLiteral("UPDATE b_org_properties_history SET org_id = 1301004"));
         }},
        {"a unit's annexes", "1 = 0",
         [this](const foundation::Session& s, QStringList*) { FetchUnitAppends(a(), s, 1301006); },
         [this](const foundation::Session&) {
             plant(QStringLiteral("b_orgs"), 1301006);
             // The annex is labelled 1302 like its planted unit, so the site's data gives no hint
             // that the unit is 1301's here.
             site().exec(QStringLiteral("INSERT INTO b_org_appends (id, org_id, region_id, "
                                        "is_master) VALUES (1301009, 1301006, 1302, 0)"));
         }},
        {"new units' properties", "id = 67",
         [this](const foundation::Session& s, QStringList*) {
             // Two steps: the approved units are read from the site, then their rows are handed on
             // to be written locally.
             const NewOrgsReply reply = FetchApprovedNewOrgs(s);
             ReceiveNewOrgs(a(), s, reply.rows);
         },
         [this](const foundation::Session&) {
             site().exec(QStringLiteral("INSERT INTO kx_new_orgs (id, name, region_id, "
                                        "address_type_id, admin_confirmed, proceed) VALUES "
                                        "(1301005, ?, 1302, 1, 1, 0)"),
                         {kPlantedName});
             // Refers to the unit inserted just above, so the unit and its property concern the
             // same id, 1301005.
             site().exec(QStringLiteral("INSERT INTO kx_org_properties (org_id, type, "
                                        "master_id) VALUES (1301005, 'section', 3)"));
         }},
        {"the data update's schema", "1 = 0",
         [this](const foundation::Session& s, QStringList* log) {
             // The schema is built by hand, with table and field ids looked up by name in
             // al_tables and al_fields instead of being fixed numbers. lower() makes the lookup
             // independent of how the names are cased.
             SyncSchema schema;
             schema.tableId = local(QStringLiteral("SELECT id FROM al_tables WHERE "
                                                   "lower(table_name) = 'p_master_1'"))
                                  .toInt();
             schema.targetType = 1;
             schema.importType = 2;
             schema.masterField[0] = local(QStringLiteral(
                 "SELECT f.id FROM al_fields f, al_tables t WHERE f.table_id = t.id AND "
                 "lower(t.table_name) = 'p_master_1' AND lower(f.field_name) = 'f_cod'"));
             // The filter looks at the region the site states. Person 1001, planted there with
             // f_mna = 1302, passes it, so the filter alone doesn't keep that row out.
             schema.whereSql = QStringLiteral("F.f_mna = 1302");
             TSyncClass sync(a(), s);
             sync.RunSchema(schema, {}, log);
         },
         [this](const foundation::Session&) {
             site().exec(QStringLiteral("UPDATE p_master_1 SET f_mna = 1302, f_nam = ? WHERE "
                                        "f_cod = 1001"),
                         {kPlantedName});
         }},
    };
    // The cases run in this order on the same databases and the loop resets nothing: rows planted
    // by one are still there for the next, so a new case should choose keys that don't collide.
    for (const InboundCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The order is fixed: user, planting, first digest, copy, second digest. The first two
        // write to tables the digest covers and would otherwise be reported as changes made by the
        // copy.
        const foundation::Session s = regionUser(QLatin1String(c.unitCondition));
        c.plant(s);
        const auto before = digest();
        QStringList log;
        c.run(s, &log);
        // On failure the message shows the names that changed, the case's name from the trace and
        // the copy's own log.
        EXPECT_EQ(changed(before), "") << log.join(u'\n').toStdString();
    }
}

// The region's own rows still come: 5001's statement with its pay items, which hang on it.
TEST_P(InboundPathsTest, TheRegionsOwnRowsStillCome)
{
    // The counterpart of the test above, which a copy that wrote nothing at all would also pass.
    // The user has the same access unit, 807, as in the "teaching-fee person" case.
    const foundation::Session s = regionUser(QStringLiteral("id = 807"));
    QStringList log;
    TWebConnectionEx site4(4, s);
    QString error;
    // Here the result of fetchPerson is checked, unlike in the case above, and nothing is planted:
    // the site's rows are used as they stand.
    EXPECT_EQ(fetchPerson(a(), s, site4, 5001, 1302, &log, {}, &error), PersonFetch::Done)
        << error.toStdString() << log.join(u'\n').toStdString();
    // Statement 700001 must arrive with both of its pay items; the count is taken from the local
    // database after the copy.
    EXPECT_EQ(
        local(QStringLiteral("SELECT COUNT(*) FROM p_events_pays WHERE event_id = 700001")).toInt(),
        2)
        << log.join(u'\n').toStdString();
}
