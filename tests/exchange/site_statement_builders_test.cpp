// Every family of statement the client sends to the central site, taken from the client's own
// builders with the demo site's values, run at the real site server of each backend; the
// generated part of tests/data/site_statements.txt is the same list, and the table copies of
// the site features run whole against the real site.
#include "core/session.h"
#include "exchange/site/form_completion.h"
#include "exchange/site/haghtad_download.h"
#include "exchange/site/haghtadris.h"
#include "exchange/site/site_queries.h"
#include "exchange/site/surplus_letters.h"
#include "exchange/site/sync_class.h"
#include "exchange/site/sync_statements.h"
#include "exchange/site/sync_xml.h"
#include "exchange/site/unit_details.h"
#include "exchange/site/unit_exchange.h"
#include "exchange/site/unit_passwords.h"
#include "exchange/site/web_connection.h"
#include "platform/result_set.h"
#include "site_test_base.h"
#include "support/db_fixture.h"
#include "support/demo_session.h"
#include "support/site_server.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <gtest/gtest.h>

using namespace exchange;

namespace
{

// The marker after which site_statements.txt holds the builders' statements.
const QString kGeneratedMark =
    QStringLiteral("# ---- generated from the client's statement builders "
                   "(REZ_WRITE_SITE_STATEMENTS=1 test_exchange "
                   "--gtest_filter=SiteStatementBuilders.TheCorpusHoldsWhatTheBuildersWrite "
                   "writes it again); not edited by hand ----");

// The path is built at compile time by joining the literal in REZ_TEST_DATA_DIR to the file name,
// so the test reads and, when asked, rewrites the corpus in the data directory fixed by the build.
const QString kCorpus = QStringLiteral(REZ_TEST_DATA_DIR "/site_statements.txt");

// The demo site's region, province, year and period, and its administrator.
foundation::Session demoSession()
{
    // The values are fixed because they end up in the statement text, which is compared character
    // by character with the corpus. The quotes in UserFullName make a builder that writes the name
    // into SQL show how it escapes them. The database pointer a is not set here; the copy test
    // below sets it on its own session.
    foundation::Session s = rztest::demoSession();
    s.StateId = rztest::demo::kState;
    s.StatisticId = 1;
    s.UserFullName = QStringLiteral("مدير 'سيستم'");
    return s;
}

struct Family {
    // The word before ">=" decides how the statement is run, and the number after it is the least
    // count of rows the answer must hold. A plain "select" sets that minimum to 0.
    QString kind; // select, select>=N or execute
    // The title goes into the corpus heading and into the trace of a failing statement, so
    // changing one also changes the generated part of the corpus.
    QString title;
    QString text;
};

// Columns of a copied table, with their kinds, as a copy lists them.
struct Columns {
    // The order matters: text() writes the names in this order and sampleRow() gives its values in
    // the same order, so value i belongs to column i.
    QList<SendColumn> columns;
    QString text() const
    {
        // For p_events the result is "[id],[f_prs],[f_vaz]": names bracketed, joined by commas
        // without spaces. An empty list gives an empty string.
        QStringList parts;
        for (const SendColumn& c : columns)
            parts << QLatin1Char('[') + c.name + QLatin1Char(']');
        return parts.join(QLatin1Char(','));
    }
};

// Stands in for the column list a real copy would take from the local table, so the statements can
// be built without a database. In each list an integer kind comes first, since sampleRow() puts
// the row's key into the first column. A feature that copies a further table needs a list here.
Columns columnsOf(const QString& table)
{
    using K = SyncKind;
    // The comparisons below are against lower-case names, so the builders may write a table name
    // in any case.
    const QString t = table.toLower();
    const auto list = [](std::initializer_list<std::pair<const char*, K>> c) {
        Columns out;
        for (const auto& [name, kind] : c)
            out.columns.append({QString::fromLatin1(name), kind, false});
        return out;
    };
    if (t == QLatin1String("b_orgs"))
        return list({{"id", K::BigInt},
                     {"name", K::Text},
                     {"region_id", K::Integer},
                     {"section_id", K::Integer},
                     {"org_types_id", K::Integer},
                     {"active", K::Bit},
                     {"tajzie_date", K::DateTime}});
    if (t == QLatin1String("b_org_properties_history"))
        return list({{"org_id", K::BigInt},
                     {"year_id", K::Integer},
                     {"c_computers", K::Integer},
                     {"c_books", K::Integer}});
    if (t == QLatin1String("b_org_appends"))
        return list({{"id", K::BigInt},
                     {"org_id", K::BigInt},
                     {"name", K::Text},
                     {"region_id", K::Integer},
                     {"year_id", K::Integer}});
    if (t == QLatin1String("kx_org_properties"))
        return list({{"org_id", K::BigInt},
                     {"type", K::Text},
                     {"master_id", K::Integer},
                     {"description", K::Text}});
    // Matched by prefix, so tables that differ only in what follows the last underscore share one
    // list.
    if (t.startsWith(QLatin1String("b_significations_")))
        return list({{"id", K::BigInt},
                     {"hid", K::BigInt},
                     {"personnel_id", K::BigInt},
                     {"year_id", K::Integer},
                     {"region_id", K::Integer},
                     {"status_in_tovra", K::Integer},
                     {"letterno", K::Text}});
    if (t == QLatin1String("b_org_form_completed"))
        return list({{"org_id", K::BigInt},
                     {"form_id", K::Integer},
                     {"year_id", K::Integer},
                     {"statistic_id", K::Integer},
                     {"completed", K::Bit}});
    // This has to be a full comparison: as a prefix, p_master_1 would also catch p_master_1_mad,
    // which has other columns and is tested next.
    if (t == QLatin1String("p_master_1"))
        return list(
            {{"f_cod", K::BigInt}, {"f_nam", K::Text}, {"f_fam", K::Text}, {"f_mna", K::Integer}});
    if (t == QLatin1String("p_master_1_mad"))
        return list({{"f_p_master_1_code", K::BigInt}, {"inx", K::Integer}, {"f_mad", K::Integer}});
    if (t == QLatin1String("p_events"))
        return list({{"id", K::BigInt}, {"f_prs", K::BigInt}, {"f_vaz", K::Integer}});
    if (t == QLatin1String("p_events_pays"))
        return list({{"event_id", K::BigInt}, {"pay_type_id", K::Integer}, {"amount", K::Float}});
    if (t == QLatin1String("p_event_org_histories"))
        return list(
            {{"id", K::BigInt}, {"f_num", K::BigInt}, {"f_ser", K::Integer}, {"f_d", K::Text}});
    if (t == QLatin1String("b_haghtad") || t == QLatin1String("p_gharardari_mojavez") ||
        t == QLatin1String("b_haghtad_allowed"))
        return list({{"id", K::BigInt},
                     {"region_id", K::Integer},
                     {"year_id", K::Integer},
                     {"personnel_id", K::BigInt}});
    if (t == QLatin1String("b_samandehi_setad"))
        return list({{"id", K::BigInt},
                     {"state_id", K::Integer},
                     {"region_id", K::Integer},
                     {"name", K::Text},
                     {"hours", K::Float}});
    // A prefix again, so that b_org_details itself and longer names that begin with it get the
    // same columns.
    if (t.startsWith(QLatin1String("b_org_details")))
        return list({{"org_id", K::BigInt},
                     {"state_id", K::Integer},
                     {"form_id", K::Integer},
                     {"class_count", K::Integer},
                     {"student_count", K::Integer}});
    // ADD_FAILURE marks the test as failed and goes on, which works in a function that returns a
    // value; the ASSERT macros return without one and would not compile here. The caller then gets
    // an empty column list.
    ADD_FAILURE() << "no columns for " << table.toStdString();
    return {};
}

// A row of those columns with the demo's values: the key first, a quote and Persian letters
// in texts, a date, a fraction.
QVariantList sampleRow(const Columns& c, qint64 key)
{
    // Values for columns that refer to other rows or to the session, looked up by exact name;
    // columnsOf() gives its names in lower case, as the keys here are. An integer column not
    // listed gets 3.
    const QHash<QString, qint64> known{
        {QStringLiteral("region_id"), 1301}, {QStringLiteral("state_id"), 1},
        {QStringLiteral("year_id"), 6},      {QStringLiteral("statistic_id"), 1},
        {QStringLiteral("org_id"), 130101},  {QStringLiteral("personnel_id"), 1001}};
    QVariantList row;
    for (const SendColumn& col : c.columns) {
        switch (col.kind) {
        case SyncKind::Text:
        case SyncKind::Memo:
            row << QStringLiteral("رديف 'نمونه'");
            break;
        case SyncKind::Bit:
            row << true;
            break;
        case SyncKind::DateTime:
            // Midnight of a fixed day, not the current time, so the statement text stays the same
            // from run to run.
            row << QDateTime(QDate(2024, 3, 1), QTime(0, 0));
            break;
        case SyncKind::Float:
            row << 12.5;
            break;
        default:
            // The row is empty only at the first column, so that one takes the key even when its
            // name is in the table above. With key 7777001, b_org_appends gives 7777001, 130101,
            // the text, 1301 and 6, while b_org_properties_history, whose first column is org_id,
            // begins with 7777001 and not 130101.
            row << (row.isEmpty() ? key : known.value(col.name, 3));
        }
    }
    return row;
}

// The statements a table copy sends for a request, as TSyncClass writes them: the receive
// query, or the delete of import type 1 and one row's statement of a send.
QList<Family> copyFamilies(const QString& title, const TransferRequest& r, int syncRegionId = 0,
                           int minRows = 0, bool xml = false)
{
    const Columns c = columnsOf(r.TableName);
    // minRows counts only for the two query branches; the statements of a send always have the
    // kind "execute".
    const QString select =
        minRows > 0 ? QStringLiteral("select>=%1").arg(minRows) : QStringLiteral("select");
    // Tested before Direction, so an XML request gives a query whatever its direction, and
    // syncRegionId has no part in it.
    if (xml) // an XML download
        return {{select, title, xmlReceiveQuery(c.text(), r.TableName, r.WhereText.siteText())}};
    // Direction 1 is a receive and needs one query; any other value falls through to the
    // statements of a send.
    if (r.Direction == 1)
        return {{select, title,
                 receiveQuery(c.text(), r.TableName, r.WhereText.siteText(), syncRegionId)}};
    QList<Family> out;
    // The delete is put in first so that the list, run in order, clears the site's rows before the
    // sample row is written. It takes the condition without its alias, while the receive queries
    // above use the condition as it stands. Other import types give the row statement alone.
    if (r.ImportType == 1)
        out << Family{
            QStringLiteral("execute"), title + QStringLiteral(", the site's rows deleted"),
            siteDeleteStatement(r.TableName, r.WhereText.withoutAlias().siteText(), syncRegionId)};
    // The shape describes what is the same for all rows of a copy; the values are passed apart
    // from it. columnText and columns come from the same list and must agree in order.
    RowStatementShape shape;
    shape.table = r.TableName;
    shape.syncRegionId = syncRegionId;
    shape.importType = r.ImportType;
    shape.columnText = c.text();
    shape.columns = c.columns;
    shape.idOffset = r.IdOffset;
    // Turns key names into positions in the column list, ignoring case: a key "ORG_ID" on
    // b_org_appends gives 1. Positions follow the order of r.Keys, and a name that is not among
    // the columns adds nothing.
    for (const QString& k : r.Keys)
        for (int i = 0; i < c.columns.size(); ++i)
            if (c.columns[i].name.compare(k, Qt::CaseInsensitive) == 0) shape.keys << i;
    // One row is enough to show the form of the statement. The closing semicolon is added here and
    // is not part of what rowStatement() returns.
    out << Family{QStringLiteral("execute"), title + QStringLiteral(", a row"),
                  rowStatement(shape, sampleRow(c, 7777001)) + QLatin1Char(';')};
    return out;
}

// Every family, in an order in which each query finds the rows the demo site holds.
QList<Family> builtFamilies()
{
    // The list serves two tests: one compares its text with the corpus, the other runs it from top
    // to bottom on one site. Moving an entry therefore changes the corpus and may also change the
    // rows a later query finds.
    const foundation::Session s = demoSession();
    // The same day in both calendars, 14 December 2026 being 23 Azar 1405. Both are written out so
    // that the generated text does not depend on the clock.
    const QString day = QStringLiteral("2026/12/14");
    const QString jalaliDay = QStringLiteral("1405/09/23");
    QList<Family> f;
    // Titles are read as UTF-8 and kinds as Latin-1, so a title may hold letters outside ASCII but
    // a kind may not.
    const auto add = [&f](const char* kind, const char* title, const QString& text) {
        f.append({QString::fromLatin1(kind), QString::fromUtf8(title), text});
    };
    // The site's settings and logs.
    add("select>=1", "the site's year and statistics period", siteYearQuery());
    add("select>=1", "the region's send window", sendWindowQuery(s.RegionId));
    add("select>=1", "active users", activeUsersQuery());
    add("select>=1", "the central base", centralBaseQuery());
    add("select>=1", "units of the region kept by another region", duplicateUnitsQuery(s.RegionId));
    // Both log queries stand before the two log statements below, so the rows they ask for must
    // come from the demo site itself and not from this list.
    add("select>=1", "sends of the last 30 days by the user",
        sendLogsQuery(s.RegionId, true, s.UserCode));
    add("select>=1", "sends of the last 30 days by every user",
        sendLogsQuery(s.RegionId, false, s.UserCode));
    add("execute", "send logged at the site",
        paygahLogStatement(s.RegionId, QStringLiteral("b_orgs"), s.UserCode, 3));
    add("execute", "batch send logged at the site",
        paygahLogStatement(s.RegionId, QStringLiteral("b_org_details"), s.UserCode, 1200, true));
    // Form completion, unit details, teaching-fee personnel.
    add("select>=1", "ticked forms of the region",
        completedFormsQuery(s.RegionId, s.YearId, s.StatisticId));
    add("select>=1", "statistics of the region for the comparison",
        regionStatisticsQuery(s.RegionId, s.YearId, s.StatisticId));
    add("select>=1", "regions that sent a person", personRegionsQuery(5001));
    add("select>=1", "region of a person", personHomeRegionQuery(5002));
    add("select>=1", "name of a person", personNameQuery(5001));
    // New units.
    add("select>=2", "new units confirmed for the region", approvedNewOrgsQuery(s.RegionId));
    add("select>=1", "a new unit requested by its name",
        requestedNameQuery(s.RegionId, QStringLiteral("دبيرستان دخترانه 'فرزانگان'")));
    // The name carries quotes and sections holds two values, so the batch has to deal with
    // escaping and with a property given more than once.
    NewOrgChoice choice;
    choice.name = QStringLiteral("دبستان 'نو'");
    choice.organs = {1};
    choice.sections = {1, 2};
    choice.sexes = {2};
    choice.shifts = {1};
    choice.location = 1;
    add("execute", "request of a new unit with its properties", NewOrgRequestBatch(s, choice));
    add("execute", "new units marked as received",
        newOrgsReceivedStatement({9000000, 9000002}, day));
    // Re-activation of dissolved units: the province's confirmations applied, then a request.
    add("select>=1", "confirmed re-activations", confirmedMonhalQuery(s.RegionId));
    add("execute", "re-activated units", reactivateUnitsStatement({130101, 130102}));
    add("execute", "re-activation requests marked processed",
        monhalProcessedStatement({130199}, s.UserFullName, jalaliDay));
    // Unit 130199 is followed through several steps: marked processed, read, withdrawn, then
    // requested again. The query wants at least one row, so it has to come before the withdrawal.
    add("select>=1", "re-activation request of a dissolved unit", monhalRequestQuery(130199));
    add("execute", "re-activation request withdrawn", monhalWithdrawStatement(130199));
    add("execute", "re-activation requested",
        monhalRequestStatement(false, 130199, 1, s.RegionId, QStringLiteral("دبستان 'منحله'"),
                               jalaliDay));
    // The counterpart of the request above: the first argument is true, and an empty QVariant
    // takes the place of the 1, so a missing value is written too.
    add("execute", "stale re-activation request replaced",
        monhalRequestStatement(true, 130198, QVariant(), s.RegionId,
                               QStringLiteral("مدرسه راهنمايي منحله"), jalaliDay));
    add("execute", "site password of a unit",
        sitePasswordStatement(130101, QStringLiteral("123-456-789"), s.RegionId));
    // Table copies of the site features.
    f << copyFamilies(QStringLiteral("unit head received"), UnitHeadCopy(s, 130101, 1), 0, 1);
    // The last argument of these copies gives the direction, 1 to receive and 2 to send. Sends
    // pass no minimum, since they give no query.
    f << copyFamilies(QStringLiteral("unit head sent"), UnitHeadCopy(s, 130101, 2));
    f << copyFamilies(QStringLiteral("yearly properties received"), UnitHistoryCopy(s, 130101, 1),
                      0, 1);
    f << copyFamilies(QStringLiteral("yearly properties sent"), UnitHistoryCopy(s, 130101, 2));
    f << copyFamilies(QStringLiteral("annexes received"), UnitAppendsCopy(s, 130101, 1), 0, 1);
    f << copyFamilies(QStringLiteral("annexes sent"), UnitAppendsCopy(s, 130101, 2));
    f << copyFamilies(QStringLiteral("properties of a new unit"), NewOrgPropertiesCopy(s, 9000002),
                      0, 1);
    f << copyFamilies(QStringLiteral("unit heads from the headquarters"),
                      unitHeadsRequest(s, {130103}), 0, 1);
    // No minimum is given here, so an answer without rows is accepted.
    f << copyFamilies(QStringLiteral("annexes from the headquarters"), unitAppendsRequest(s));
    f << copyFamilies(QStringLiteral("statistics of the province's table"),
                      unitStatisticsRequest(s), 0, 1, true);
    f << copyFamilies(QStringLiteral("form ticks sent"),
                      completionSendRequest(s, {130101, 130102}));
    f << copyFamilies(QStringLiteral("surplus letters sent"), surplusSendRequest(s));
    f << copyFamilies(QStringLiteral("surplus letters received"),
                      surplusReceiveRequest(s, {1001, 1002}), 0, 1);
    f << copyFamilies(QStringLiteral("committee permits received"), letterLicensesRequest(s), 0, 1);
    const QList<TransferRequest> person = personCopyRequests(s, 5003);
    // The first request runs with region 0 and the others with 1302. The first three must find at
    // least one row and later ones may find none: index 0 gives (0, 1), index 2 gives (1302, 1),
    // index 3 gives (1302, 0). Both conditions rest on the order in which personCopyRequests()
    // lists the tables.
    for (int i = 0; i < person.size(); ++i)
        f << copyFamilies(QStringLiteral("teaching-fee person, ") + person[i].TableName, person[i],
                          i == 0 ? 0 : 1302, i < 3 ? 1 : 0);
    f << copyFamilies(QStringLiteral("free teaching-fee staff of the province"), haghtadRequest(s),
                      0, 1);
    f << copyFamilies(QStringLiteral("contract permits of the region"), contractPermitsRequest(s),
                      0, 1);
    f << copyFamilies(QStringLiteral("permitted non-staff"), haghtadAllowedRequest(s), 0, 0, true);
    f << copyFamilies(QStringLiteral("staffing rules of the headquarters"), siteRulesRequest(s), 0,
                      1);
    // The XML batches of a send and the delete before them.
    const QList<XmlField> fields{{QStringLiteral("id"), SyncKind::BigInt},
                                 {QStringLiteral("org_id"), SyncKind::BigInt},
                                 {QStringLiteral("name"), SyncKind::Text}};
    // Values are matched to fields by position, so each row below has an id, an org_id and a name.
    // The first name holds quotes, an ampersand and angle brackets, which matter both to XML and
    // to an SQL text; the second is null.
    XmlBatchWriter writer(fields);
    writer.addRow({qint64(7001), qint64(130101), QStringLiteral("ضميمه 'هفتم' & <نو>")});
    writer.addRow({qint64(7002), qint64(130102), QVariant()});
    // Both batch scripts below carry this one document, so rows 7001 and 7002 are sent twice:
    // first by the key column, then by the script that updates or inserts.
    const QString document = writer.finish();
    add("execute", "batch send, the region's rows deleted first",
        batchDeleteStatement(QStringLiteral("b_org_appends"),
                             QStringLiteral("org_id in (select id from b_orgs where region_id = "
                                            "1301)"),
                             s.RegionId));
    // The script comes as a list of parts; joined by line breaks they form one family and are sent
    // to the site in a single call.
    add("execute", "batch send through an XML document by the key column",
        exportBatchScript(QStringLiteral("b_org_appends"), QStringLiteral("id"), fields, document)
            .join(QLatin1Char('\n')));
    add("execute", "batch send that updates rows by the key and inserts new ones",
        updateInsertBatchScript(QStringLiteral("b_org_appends"), QStringLiteral("id"), fields,
                                document)
            .join(QLatin1Char('\n')));
    return f;
}

QString rendered(const QList<Family>& families)
{
    // Each family becomes a heading line such as "## select>=1 active users", then its text and a
    // line break. This layout is part of the comparison with the corpus, so changing it means
    // writing the corpus again.
    QString out;
    for (const Family& f : families)
        out += QStringLiteral("## ") + f.kind + QLatin1Char(' ') + f.title + QLatin1Char('\n') +
               f.text + QLatin1Char('\n');
    return out;
}

// The corpus holds, after its hand-kept entries, exactly the builders' statements.
TEST(SiteStatementBuilders, TheCorpusHoldsWhatTheBuildersWrite)
{
    // Opened without text translation, so the line endings in the file are compared as they are.
    QFile f(kCorpus);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    f.close();
    const qsizetype mark = text.indexOf(kGeneratedMark);
    // Without a mark the whole file counts as hand-kept, so a writing run adds the generated part
    // at its end. With a mark, everything from it onward is replaced.
    const QString kept = mark < 0 ? text : text.left(mark);
    const QString built = kGeneratedMark + QLatin1Char('\n') + rendered(builtFamilies());
    // A writing run returns before the comparisons, so it passes without checking anything; a
    // second run without the variable does that. The hand-kept part was read into memory above,
    // because opening with Truncate empties the file.
    if (qEnvironmentVariableIntValue("REZ_WRITE_SITE_STATEMENTS") == 1) {
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write((kept + built).toUtf8());
        f.close();
        return;
    }
    // Has to stop the test here, because the comparison below takes the text from the mark onward
    // and needs a real position.
    ASSERT_GE(mark, 0) << "the corpus has no generated part";
    EXPECT_EQ(text.mid(mark).toStdString(), built.toStdString())
        << "the builders changed: write the corpus again (REZ_WRITE_SITE_STATEMENTS=1)";
    // No hand-kept entry repeats a built one.
    for (const Family& b : builtFamilies())
        EXPECT_FALSE(kept.contains(QLatin1Char('\n') + b.text + QLatin1Char('\n')))
            << b.title.toStdString();
}

// Each built statement, in order, on a fresh demo site of each backend: queries answer the rows
// the demo holds, statements run.
class SiteStatementBuildersAtSite : public rztest::SiteTestBase
{
};

TEST_P(SiteStatementBuildersAtSite, EveryBuiltStatementIsTaken)
{
    start();
    // One site and one connection serve the whole list, so each statement meets the data left by
    // those before it.
    auto site = connection();
    const QList<Family> families = builtFamilies();
    // Guards against a list that has shrunk by mistake, which the loop would otherwise pass with
    // little or nothing run. At least 51 families are needed.
    ASSERT_GT(families.size(), 50);
    for (const Family& f : families) {
        // Adds the title and the full statement to any failure in this turn. The checks are
        // EXPECTs, so one refused statement does not keep the rest from running.
        SCOPED_TRACE((f.title + QLatin1Char('\n') + f.text).toStdString());
        if (f.kind.startsWith(QLatin1String("select"))) {
            platform::ResultSet rows;
            // The call's result and the row count are checked apart: the result must be above 0
            // even for a plain "select", which may bring no rows.
            EXPECT_GT(site.SelectAtSite(f.text, rows), 0)
                << site.GetConnectionLastError().toStdString();
            // The part after ">=" is read as a number, so "select>=2" gives 2 and "select" gives
            // 0.
            const int min = f.kind.contains(QLatin1String(">="))
                                ? f.kind.section(QLatin1String(">="), 1).toInt()
                                : 0;
            EXPECT_GE(rows.rowCount(), min);
        } else {
            // Only a negative result fails. Zero passes, so a statement that is accepted but
            // reports nothing is still taken.
            EXPECT_GE(site.ExecuteAtSite(f.text), 0) << site.GetConnectionLastError().toStdString();
        }
    }
}

RZ_INSTANTIATE_DB_TEST(SiteStatementBuildersAtSite);

// The table copies of the site features, each made whole by the copy class from the demo
// database against the real site of the same backend: every column the local table has.
class SiteFeatureCopiesTest : public rztest::WithSiteServer<rztest::DemoDbTest>
{
};

TEST_P(SiteFeatureCopiesTest, EveryCopyOfTheSiteFeaturesIsTaken)
{
    foundation::Session s = demoSession();
    // The copies work on the local demo database, so the session gets a pointer to the fixture's
    // connection, which must stay alive as long as s is used.
    s.a = &a();
    // The sends need a unit that exists locally, so the lowest id of the region is taken instead
    // of a fixed one. With no such unit MIN gives null, toLongLong() turns it into 0, and the
    // check below stops the test.
    const qint64 unit =
        a().scalar(QStringLiteral("SELECT MIN(id) FROM b_orgs WHERE region_id = ?"), {s.RegionId})
            .toLongLong();
    ASSERT_GT(unit, 0);
    // The last three fields have defaults, so a case that names only a title and a request runs
    // through TransferTable with region 0.
    struct Case {
        QString title;
        TransferRequest request;
        int syncRegionId = 0;
        // Chooses TransferOrgsTable, used here for the two unit head copies. It counts only when
        // xml is false, as xml is tested first.
        bool orgs = false;
        bool xml = false;
    };
    QList<Case> cases{
        {QStringLiteral("unit head sent"), UnitHeadCopy(s, unit, 2), 0, true},
        {QStringLiteral("unit head received"), UnitHeadCopy(s, 130101, 1), 0, true},
        {QStringLiteral("yearly properties sent"), UnitHistoryCopy(s, unit, 2)},
        {QStringLiteral("yearly properties received"), UnitHistoryCopy(s, 130101, 1)},
        {QStringLiteral("annexes sent"), UnitAppendsCopy(s, unit, 2)},
        {QStringLiteral("annexes received"), UnitAppendsCopy(s, 130101, 1)},
        {QStringLiteral("properties of a new unit"), NewOrgPropertiesCopy(s, 9000002)},
        {QStringLiteral("unit heads from the headquarters"), unitHeadsRequest(s, {130103})},
        {QStringLiteral("annexes from the headquarters"), unitAppendsRequest(s)},
        {QStringLiteral("statistics of the province's table"), unitStatisticsRequest(s), 0, false,
         true},
        {QStringLiteral("form ticks sent"), completionSendRequest(s, {unit})},
        {QStringLiteral("surplus letters sent"), surplusSendRequest(s)},
        {QStringLiteral("surplus letters received"), surplusReceiveRequest(s, {1001, 1002})},
        {QStringLiteral("committee permits received"), letterLicensesRequest(s)},
        {QStringLiteral("free teaching-fee staff"), haghtadRequest(s)},
        {QStringLiteral("contract permits"), contractPermitsRequest(s)},
        {QStringLiteral("permitted non-staff"), haghtadAllowedRequest(s), 0, false, true},
        {QStringLiteral("staffing rules"), siteRulesRequest(s)},
    };
    const QList<TransferRequest> person = personCopyRequests(s, 5003);
    // The same region rule as in builtFamilies(), 0 for the first table and 1302 for the rest; the
    // two places have to be kept in step.
    for (int i = 0; i < person.size(); ++i)
        cases.append({QStringLiteral("teaching-fee person, ") + person[i].TableName, person[i],
                      i == 0 ? 0 : 1302});
    // Taken by reference and not const, because the request's Log is set inside the loop.
    for (Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        // A new copy object for each case, so that Failed, LastError, ErrorLines and TargetTable
        // do not carry over from the one before.
        TSyncClass sync(a(), s);
        sync.TrayAnimation = false;
        sync.OfflineMode = false;
        sync.SyncRegionId = c.syncRegionId;
        QStringList shown;
        // Collects the messages in a list instead of showing them, so the run does not wait for a
        // user and the texts can be checked afterwards.
        sync.ShowMessage = [&shown](const QString& text) { shown << text; };
        QStringList log;
        // Points at a list that lives for this turn only, so the request must not be used again
        // after it.
        c.request.Log = &log;
        if (c.xml) {
            // The statistics of the province's table are written into b_org_details.
            if (c.request.TableName.startsWith(QLatin1String("b_org_details")))
                sync.TargetTable = QStringLiteral("b_org_details");
            sync.DownloadTableXml(c.request);
        } else if (c.orgs) {
            sync.TransferOrgsTable(c.request);
        } else {
            sync.TransferTable(c.request);
        }
        // On failure the last error, the copy's log and its error lines are printed together; the
        // loop then goes on to the next case.
        EXPECT_FALSE(sync.Failed) << sync.LastError.toStdString() << "\n"
                                  << log.join(QLatin1Char('\n')).toStdString() << "\n"
                                  << sync.ErrorLines.join(QLatin1Char('\n')).toStdString();
        // A message to the user counts as a failure even when Failed is false, so a copy that ends
        // with a mere notice does not pass.
        EXPECT_TRUE(shown.isEmpty()) << shown.join(QLatin1Char('\n')).toStdString();
    }
}

RZ_INSTANTIATE_DB_TEST(SiteFeatureCopiesTest);

} // namespace
