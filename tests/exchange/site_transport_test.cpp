// The site transport against the real site server on loopback, on each site backend.
#include "db/connection.h"
#include "exchange/site/site_endpoint.h"
#include "exchange/site/web_connection.h"
#include "platform/data_packet.h"
#include "platform/ini_file.h"
#include "platform/number_string.h"
#include "support/db_fixture.h"
#include "support/site_server.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <map>
#include <unistd.h>

using exchange::TWebConnectionEx;
using platform::FieldType;
using platform::ResultField;
using platform::ResultSet;
using rztest::Backend;

namespace
{

// The two no-reply texts are only the first half of a message: the transport adds " : " and the
// reason. The query text comes from SelectAtSite, the statement text from ExecuteAtSite.
// kUnreadable is a whole message and is compared exactly, so its two trailing spaces count.
const QString kQueryNoReply = QStringLiteral("خطا در دريافت داده ها");
const QString kStatementNoReply = QStringLiteral("خطا در ارسال داده ها");
const QString kUnreadable = QStringLiteral("خطا در دريافت اطلاعات . تنظيمات اينترنت را چک کنيد  ");

// Reads from a default-constructed IniFile, so the result is the built-in user and password that
// apply when no setting overrides them.
exchange::SiteCredentials defaultCredentials()
{
    return exchange::readSiteCredentials(platform::IniFile());
}

// A port where nothing listens.
int closedPort()
{
    // Listening on port 0 lets the system choose a free port. The number has to be read before
    // close(), because a QTcpServer that is not listening reports port 0.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();
    return port;
}

// Each test gets its own site server for the backend in its parameter. Statements go through
// connection(), which uses the transport under test, while siteDb() opens the same database
// directly, so that what the site did can be checked without trusting the client's own answer.
class SiteTransportTest : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override
    {
        if (GetParam() == Backend::PostgreSQL) RZ_SKIP_WITHOUT_POSTGRES();
        m_site = std::make_unique<rztest::SiteServer>(GetParam());
        // A fatal failure in SetUp keeps gtest from running the test body, so no test goes on with
        // a server that did not start.
        ASSERT_TRUE(m_site->started()) << m_site->error().toStdString();
    }
    // Usable only after SetUp, as it takes the address from m_site. The empty third part of the
    // endpoint is the connection text; the site refuses a client that sends another one, as
    // WrongCredentialsAreRefused shows.
    TWebConnectionEx connection(const exchange::SiteCredentials& c = defaultCredentials())
    {
        return TWebConnectionEx({m_site->url(), m_site->port(), {}}, c);
    }
    // Opens a new connection on each call and hands it to the caller. In a chained
    // siteDb()->scalar(...) it lives until the end of that full expression.
    std::unique_ptr<db::Connection> siteDb()
    {
        auto c = std::make_unique<db::Connection>();
        c->open(m_site->database());
        return c;
    }
    std::unique_ptr<rztest::SiteServer> m_site;
};

// One statement of the corpus file. kind is "select", "execute" or "refused" and decides which
// checks apply; minRows is looked at only for a select.
struct CorpusEntry {
    QString kind;
    int minRows = 0;
    QString title;
    QString text;
};

// Splits the file into entries. A line "## select>=2 Some title" opens an entry of kind "select"
// with minRows 2 and title "Some title"; the lines after it, up to the next "## ", are its
// statement. Lines beginning with "# " are notes and are dropped, as is whatever stands before the
// first entry. A file that cannot be opened gives an empty list, which the caller's size check
// turns into a failure.
QList<CorpusEntry> readCorpus()
{
    QFile f(QStringLiteral(REZ_TEST_DATA_DIR "/site_statements.txt"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    QList<CorpusEntry> entries;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("## "))) {
            CorpusEntry e;
            const QString head = line.mid(3);
            // The first word carries the kind and the optional row minimum together, so no space
            // may stand around ">=".
            const QString kind = head.section(QLatin1Char(' '), 0, 0);
            e.title = head.section(QLatin1Char(' '), 1);
            e.kind = kind.section(QLatin1String(">="), 0, 0);
            // section(">=", 1) takes all that follows the sign, "2" for "select>=2". Without the
            // sign the minimum is 0, and a select may then return no rows.
            e.minRows = kind.contains(QLatin1String(">="))
                            ? kind.section(QLatin1String(">="), 1).toInt()
                            : 0;
            entries.append(e);
        } else if (!entries.isEmpty() && !line.startsWith(QLatin1String("# "))) {
            // The line break is put back, so a statement of several lines reaches the site with
            // its layout intact.
            entries.last().text += line + QLatin1Char('\n');
        }
    }
    return entries;
}

// All entries run in file order over one connection object, so a later statement sees the changes
// of the earlier ones, and a refused one must leave the connection usable for the next.
TEST_P(SiteTransportTest, EveryStatementOfTheCorpusRuns)
{
    const QList<CorpusEntry> corpus = readCorpus();
    // Without this check a missing or truncated file would make the loop below pass without
    // testing anything.
    ASSERT_GT(corpus.size(), 30);
    auto site = connection();
    for (const CorpusEntry& e : corpus) {
        SCOPED_TRACE(e.title.toStdString());
        if (e.kind == QLatin1String("select")) {
            ResultSet rows;
            const qint64 r = site.SelectAtSite(e.text, rows);
            // A successful select returns the size of its reply in bytes, which is above 0 even
            // when there are no rows; the row count is checked apart from it.
            EXPECT_GT(r, 0) << site.GetConnectionLastError().toStdString();
            EXPECT_TRUE(rows.isOpen());
            EXPECT_GE(rows.rowCount(), e.minRows);
        } else if (e.kind == QLatin1String("execute")) {
            const qint64 r = site.ExecuteAtSite(e.text);
            // 0 is a success here: the statement ran and changed no row.
            EXPECT_GE(r, 0) << site.GetConnectionLastError().toStdString();
        } else {
            // A misspelt kind in the corpus ends the test here instead of being taken for a
            // refused statement.
            ASSERT_EQ(e.kind, QStringLiteral("refused"));
            // -11 is the result for a fault reported by the site, as against -4 for no reply and
            // -3 for a reply that cannot be read.
            EXPECT_EQ(site.ExecuteAtSite(e.text), -11);
            EXPECT_FALSE(site.GetConnectionLastError().isEmpty());
        }
    }
}

// Sends T-SQL forms such as "if exists ... update ... else insert", getdate() and convert with a
// style number, then checks the rows in the database itself, so that the result is the same on
// each backend.
TEST_P(SiteTransportTest, StatementsChangeTheSiteAsSqlServerWould)
{
    auto site = connection();
    // The guard and the insert are one statement, so the check for an existing row and the writing
    // of it travel to the site together.
    const QString logSend =
        QStringLiteral("if(not(exists(select 1 from paygah_logs where region_id = 1302 and  "
                       "logdate =   convert(varchar , getdate() , 111) "
                       " and table_name = 'b_orgs')))insert into paygah_logs(region_id , logdate , "
                       "table_name , username , recordcount ) "
                       "values (1302, convert(varchar , getdate() , 111) , 'b_orgs','admin',3)");
    EXPECT_EQ(site.ExecuteAtSite(logSend), 1);
    EXPECT_EQ(site.ExecuteAtSite(logSend), 0); // one row per region, day and table
    // arg() replaces every %1 in the text, here in the guard, in the update's condition and in the
    // inserted values, so all three name the same id. The doubled quote in 'O''Brien' must arrive
    // as a single one.
    const QString upsert =
        QStringLiteral("if (exists(select 1 from b_orgs where 1=1 and id= %1))  update b_orgs set  "
                       "sync_region_id = 1302,name='O''Brien' "
                       "where 1=1 and id= %1 else   insert into b_orgs ( sync_region_id "
                       ",id,name,tajzie_date) values (1302 ,%1,'O''Brien',"
                       "convert(datetime ,'2024/03/01',102));");
    // The list returns the sum of the changed rows: one for each of the two statements, whichever
    // branch it takes.
    EXPECT_EQ(site.ExecuteListAtSite({upsert.arg(130201), upsert.arg(130288)}), 2);

    auto db = siteDb();
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT COUNT(*) FROM paygah_logs WHERE region_id = 1302"))
                  .toInt(),
              1);
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT name FROM b_orgs WHERE id = 130201")).toString(),
              QStringLiteral("O'Brien"));
    EXPECT_EQ(
        db->scalar(QStringLiteral(
                       "SELECT COUNT(*) FROM b_orgs WHERE id = 130288 AND sync_region_id = 1302"))
            .toInt(),
        1);

    // tajzie_date is written only by the insert branch, so this also checks that branch for
    // 130288. Style 111 writes the date as year/month/day with slashes, which gives back the text
    // that went in.
    ResultSet rows;
    ASSERT_GT(site.SelectAtSite(QStringLiteral("select tajzie_date, convert(varchar, tajzie_date, "
                                               "111) d from b_orgs where id = 130288"),
                                rows),
              0);
    ASSERT_EQ(rows.rowCount(), 1);
    EXPECT_EQ(rows.value(0, 1).toString(), QStringLiteral("2024/03/01"));
}

// The first statement is valid by itself and the second names a column that does not exist. The
// batch must be undone as a whole, so the name set by the first may not remain.
TEST_P(SiteTransportTest, AFailingBatchChangesNothing)
{
    auto site = connection();
    const qint64 r = site.ExecuteListAtSite(
        {QStringLiteral("update b_orgs set name = 'x' where id = 130101;"),
         QStringLiteral("update b_orgs set no_such_column = 1 where id = 130101;")});
    EXPECT_EQ(r, -11);
    EXPECT_FALSE(site.GetConnectionLastError().isEmpty());
    // The user is shown the text inside the fault, not its markup.
    EXPECT_FALSE(site.GetConnectionLastError().contains(QLatin1String("faultstring")));
    EXPECT_NE(
        siteDb()->scalar(QStringLiteral("SELECT name FROM b_orgs WHERE id = 130101")).toString(),
        QStringLiteral("x"));
}

// Rows of one shape share one prepared statement at the site: a batch that fails on one of
// them leaves it usable, and a query of the same text reads the rows as they are now.
TEST_P(SiteTransportTest, StatementsOfOneShapeRunAgainAfterAFailedBatch)
{
    auto site = connection();
    auto db = siteDb();
    // Rows from 9100 up are this test's own range. Clearing it first lets the counts below start
    // from 0.
    db->exec(QStringLiteral("DELETE FROM b_org_appends WHERE id >= 9100"));
    // The statements differ only in their values, the id and the number at the end of the name,
    // which is what gives them one shape.
    auto insert = [](int id) {
        return QStringLiteral(
                   "insert into b_org_appends (id, org_id, name) values (%1, 1, N'الحاقي %1');")
            .arg(id);
    };
    const QString count = QStringLiteral("select count(*) from b_org_appends where id >= 9100");
    ResultSet rows;
    ASSERT_GT(site.SelectAtSite(count, rows), 0);
    EXPECT_EQ(rows.value(0, 0).toInt(), 0);
    // The third insert repeats id 9100 and fails after two rows of the same shape have gone in;
    // both must be taken back, so the count that follows is 0.
    EXPECT_EQ(site.ExecuteListAtSite({insert(9100), insert(9101), insert(9100)}), -11);
    EXPECT_EQ(
        db->scalar(QStringLiteral("SELECT COUNT(*) FROM b_org_appends WHERE id >= 9100")).toInt(),
        0);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Round 0 inserts 9102 to 9104 and round 1 inserts 9105 to 9107, all clear of the ids of
        // the failed batch. The count is therefore 3 after the first round and 6 after the second.
        const int base = 9102 + round * 3;
        EXPECT_GE(site.ExecuteListAtSite({insert(base), insert(base + 1), insert(base + 2)}), 0)
            << site.GetConnectionLastError().toStdString();
        // The query text is the same as before the inserts; an answer kept from an earlier run
        // would show the old count.
        ASSERT_GT(site.SelectAtSite(count, rows), 0);
        EXPECT_EQ(rows.value(0, 0).toInt(), 3 * (round + 1));
    }
    // 9106 is the middle row of the second round. Its name shows that a repeated run takes the new
    // values and not those of the statement before it, and that Persian text survives.
    EXPECT_EQ(
        db->scalar(QStringLiteral("SELECT name FROM b_org_appends WHERE id = 9106")).toString(),
        QStringLiteral("الحاقي 9106"));
}

// Inserts one row with an empty name and a NULL destroy_reason and reads it back through the site.
// The two must stay distinct, as code that copies rows on would otherwise turn one into the other.
TEST_P(SiteTransportTest, RowsKeepTheirTypesAndNullsStayApartFromEmptyTexts)
{
    auto site = connection();
    ASSERT_GT(site.ExecuteAtSite(QStringLiteral("insert into b_orgs (id, name, destroy_reason, "
                                                "tajzie_date, degree) values (777, '', NULL, "
                                                "convert(datetime, '2025/01/31', 102), 5)")),
              0);
    ResultSet rows;
    const qint64 size = site.SelectAtSite(
        QStringLiteral(
            "select id, name, destroy_reason, tajzie_date, degree from b_orgs where id = 777"),
        rows);
    ASSERT_GT(size, 0) << site.GetConnectionLastError().toStdString();
    // The return value of a select is the size of the result file it leaves on disk.
    EXPECT_EQ(size, QFileInfo(site.resultFile()).size());
    ASSERT_EQ(rows.rowCount(), 1);
    EXPECT_EQ(rows.fields()[0].type, FieldType::Integer);
    // The column was selected as "id" and is asked for as "ID": lookup by name ignores case.
    EXPECT_EQ(rows.value(0, QStringLiteral("ID")).toLongLong(), 777);
    EXPECT_FALSE(rows.value(0, 1).isNull());
    EXPECT_TRUE(rows.value(0, 1).toString().isEmpty());
    EXPECT_TRUE(rows.value(0, 2).isNull());
    EXPECT_EQ(rows.value(0, 3).toDateTime().date(), QDate(2025, 1, 31));
    EXPECT_EQ(rows.value(0, 4).toInt(), 5);
}

// Values the site writes straight from its database: whole 64-bit integers, texts that need
// escaping, expression columns typed by their values, and date-times with fractions.
TEST_P(SiteTransportTest, ValuesComeThroughExactly)
{
    auto site = connection();
    // The quote, backslash and tab must be escaped in the JSON reply, and the Persian word checks
    // the encoding as well.
    const QString text = QStringLiteral("a\"b\\c\td/e واحد");
    // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold. Had the id passed
    // through a double anywhere, it would come back as 9007199254740992.
    ASSERT_GT(
        site.ExecuteAtSite(
            QStringLiteral("insert into b_orgs (id, name, degree) values (9007199254740993, '") +
            text + QStringLiteral("', 3)")),
        0);
    const QDateTime stamp(QDate(2025, 2, 28), QTime(13, 45, 7, 250));
    // The time is written through the database connection as a bound value, so only the reading of
    // its 250 milliseconds depends on the site.
    siteDb()->exec(
        QStringLiteral("UPDATE b_orgs SET lastchangedate = ? WHERE id = 9007199254740993"),
        {stamp});
    ResultSet rows;
    // The computed columns have no declared type of their own, so the site must type them by
    // value: with degree 3, degree * 1.5 is the Float 4.5 and degree + 1 the Integer 4.
    // isnull(destroy_reason, NULL) has no value to go by and must stay null.
    ASSERT_GT(
        site.SelectAtSite(
            QStringLiteral("select id, name, degree * 1.5 one_and_half, degree + 1 plus_one, "
                           "isnull(destroy_reason, NULL) no_value, lastchangedate from b_orgs "
                           "where id = 9007199254740993"),
            rows),
        0)
        << site.GetConnectionLastError().toStdString();
    ASSERT_EQ(rows.rowCount(), 1);
    const QList<ResultField> fields = rows.fields();
    EXPECT_EQ(fields[0].type, FieldType::Integer);
    EXPECT_EQ(rows.value(0, 0).toLongLong(), 9007199254740993LL);
    EXPECT_EQ(fields[1].type, FieldType::Text);
    EXPECT_EQ(rows.value(0, 1).toString(), text);
    EXPECT_EQ(fields[2].type, FieldType::Float);
    EXPECT_DOUBLE_EQ(rows.value(0, 2).toDouble(), 4.5);
    EXPECT_EQ(fields[3].type, FieldType::Integer);
    EXPECT_EQ(rows.value(0, 3).toLongLong(), 4);
    EXPECT_TRUE(rows.value(0, 4).isNull());
    EXPECT_EQ(fields[5].type, FieldType::DateTime);
    EXPECT_EQ(rows.value(0, 5).toDateTime(), stamp);
}

// An empty answer is not a failure: the reply still describes its two fields, so its size is above
// 0 and the set is open. Callers can tell it from a failed call by isOpen() and not by the number
// of rows.
TEST_P(SiteTransportTest, AQueryOfNoRowsGivesAnOpenEmptySet)
{
    auto site = connection();
    ResultSet rows;
    const qint64 r =
        site.SelectAtSite(QStringLiteral("select id, name from b_orgs where 1 = 0"), rows);
    EXPECT_GT(r, 0);
    EXPECT_TRUE(rows.isOpen());
    EXPECT_TRUE(rows.isEmpty());
    EXPECT_EQ(rows.fieldCount(), 2);
    EXPECT_TRUE(site.GetConnectionLastError().isEmpty());
}

// A select sent through ExecuteAtSite that brings back no rows has no count to report. The result
// is -1 with no error text, which keeps it apart from the faults and lost replies that do set one.
TEST_P(SiteTransportTest, AnEmptyReplyToAStatementGivesMinusOne)
{
    auto site = connection();
    EXPECT_EQ(site.ExecuteAtSite(QStringLiteral("select id from b_orgs where 1 = 0")), -1);
    EXPECT_TRUE(site.GetConnectionLastError().isEmpty());
}

// Tries a changed user, a password that differs from the right one in the case of a single letter,
// and empty credentials. All must fail with the same message and leave the row set closed.
TEST_P(SiteTransportTest, WrongCredentialsAreRefused)
{
    const exchange::SiteCredentials good = defaultCredentials();
    for (const exchange::SiteCredentials& bad :
         {exchange::SiteCredentials{good.user + QLatin1Char('x'), good.password},
          exchange::SiteCredentials{good.user, QStringLiteral("R30948206mq5tLDb")},
          exchange::SiteCredentials{}}) {
        auto site = connection(bad);
        ResultSet rows;
        EXPECT_EQ(site.SelectAtSite(QStringLiteral("select * from who"), rows), -11);
        EXPECT_FALSE(rows.isOpen());
        EXPECT_EQ(site.GetConnectionLastError(),
                  QStringLiteral("نام کاربري يا کلمه عبور سايت نادرست است"));
        // The site's whole fault is the details.
        EXPECT_TRUE(site.GetConnectionLastErrorDetails().contains(site.GetConnectionLastError()));
    }
    // The connection text is checked too.
    TWebConnectionEx other({m_site->url(), m_site->port(), QStringLiteral("C:\\data\\site.udl")},
                           good);
    // User and password are right here, so the refusal can come only from the connection text. The
    // next line reads base_code from the database to make sure the refused update did not run.
    EXPECT_EQ(other.ExecuteAtSite(QStringLiteral("update who set base_code = 2")), -11);
    EXPECT_EQ(siteDb()->scalar(QStringLiteral("SELECT base_code FROM who")).toInt(), 1);
}

// Each text is a statement the site must turn away, among them a permitted select with a second
// statement behind it. The message is compared by its beginning only, as more text may follow.
TEST_P(SiteTransportTest, FormsOutsideTheContractAreRefusedWithAFault)
{
    auto site = connection();
    for (const char* text :
         {"drop table who", "select * from who; drop table who", "exec sp_who",
          "select * into #t from who", "pragma table_info(who)", "create table x (id int)"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(site.ExecuteAtSite(QString::fromLatin1(text)), -11);
        EXPECT_TRUE(site.GetConnectionLastError().startsWith(
            QStringLiteral("دستور در سايت پشتيباني نمي شود")))
            << site.GetConnectionLastError().toStdString();
    }
    // who still exists and still has its one row, so neither of the two drops took effect, and the
    // connection works after six refusals.
    ResultSet rows;
    EXPECT_GT(site.SelectAtSite(QStringLiteral("select * from who"), rows), 0);
    EXPECT_EQ(rows.rowCount(), 1);
}

// "users" is not SQL but a request word of its own; the site answers it with one row of one
// integer column.
TEST_P(SiteTransportTest, UsersAndWhoAnswerTheTester)
{
    auto site = connection();
    ResultSet rows;
    ASSERT_GT(site.SelectAtSite(QStringLiteral("users"), rows), 0);
    ASSERT_EQ(rows.rowCount(), 1);
    ASSERT_EQ(rows.fieldCount(), 1);
    EXPECT_EQ(rows.fields()[0].type, FieldType::Integer);
    EXPECT_GE(rows.value(0, 0).toInt(), 1);
    ASSERT_GT(site.SelectAtSite(QStringLiteral("select * from who"), rows), 0);
    EXPECT_EQ(rows.value(0, 0).toString(), QStringLiteral("پايگاه مرکزي استان نمونه"));
}

TEST_P(SiteTransportTest, TheSiteDateIsItsClock)
{
    auto site = connection();
    const QDateTime d = site.GetServerDate();
    ASSERT_TRUE(d.isValid());
    // Server and test run on the same machine and share its clock, so a minute is ample for the
    // request itself, while a wrong time zone would exceed it.
    EXPECT_LT(qAbs(d.secsTo(QDateTime::currentDateTime())), 60);
}

// TEST_P bodies run only once their suite is instantiated with parameters. The tests after this
// line are plain TESTs and start no site server.
RZ_INSTANTIATE_DB_TEST(SiteTransportTest);

// Without a server: what the transport makes of missing, stale and damaged replies.

// An HTTP peer on loopback that answers every request with the given status and body; a peer
// made with no status takes connections and never answers.
class FixedReplyPeer
{
public:
    // The peer lives in the test's own thread, so its handlers run only while the client's wait
    // keeps the event loop going. Port 0 again lets the system choose a free port.
    explicit FixedReplyPeer(QByteArray body, QByteArray status = "200 OK")
        : m_body(std::move(body)), m_status(std::move(status))
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        // With no handler connected the socket still listens, so the system completes the client's
        // connection and the client then waits for an answer that does not come.
        if (m_status.isEmpty()) return;
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            QTcpSocket* s = m_server.nextPendingConnection();
            // The socket is the context object of the connection, so the handler goes away with
            // it. A request may arrive in pieces; they are gathered until the blank line that ends
            // the headers.
            QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                m_request += s->readAll();
                const int headerEnd = int(m_request.indexOf("\r\n\r\n"));
                if (headerEnd < 0) return;
                // Content-Length counts bytes, so the size is taken from the encoded body: a
                // Persian text has more bytes than letters.
                const QByteArray reply = "HTTP/1.1 " + m_status +
                                         "\r\nContent-Type: application/json\r\nContent-Length: " +
                                         QByteArray::number(m_body.size()) +
                                         "\r\nConnection: close\r\n\r\n" + m_body;
                s->write(reply);
                // disconnectFromHost() closes only after the pending bytes are written, so the
                // reply is not cut short.
                s->disconnectFromHost();
            });
        });
    }
    int port() const { return m_server.serverPort(); }

private:
    QTcpServer m_server;
    QByteArray m_body;
    QByteArray m_status;
    QByteArray m_request;
};

// A call that gets no reply says why: the site is down or silent, it refused the request, or
// no address is set; the reason the transport or the site gave is in the details.
TEST(SiteTransport, NoReplySaysWhyAndGivesTheReasonInTheDetails)
{
    const QByteArray maintenance = QStringLiteral("سايت در حال نگهداري است").toUtf8();
    FixedReplyPeer refusing(maintenance, "503 Service Unavailable");
    // The second {} replaces the default "200 OK" with an empty status, which makes this the peer
    // that never answers.
    FixedReplyPeer silent({}, {});
    // Each case names an address, the failure it must produce, the reason shown in the message and
    // the beginning of the details. Only the beginning is fixed, because the rest may be the
    // wording of the network layer.
    struct Case {
        const char* name;
        QString url;
        int port;
        platform::SiteFailure failure;
        QString which;
        QString details; // how the details begin
    } cases[] = {
        {"down", QStringLiteral("127.0.0.1"), closedPort(), platform::SiteFailure::Unreachable,
         QStringLiteral("سايت در دسترس نيست"), QStringLiteral("اتصال به سايت برقرار نشد: ")},
        {"refused", QStringLiteral("127.0.0.1"), refusing.port(), platform::SiteFailure::Refused,
         QStringLiteral("سايت درخواست را نپذيرفت"),
         QStringLiteral("HTTP 503: ") + QString::fromUtf8(maintenance)},
        {"silent", QStringLiteral("127.0.0.1"), silent.port(), platform::SiteFailure::TimedOut,
         QStringLiteral("سايت در زمان مقرر پاسخ نداد"),
         QStringLiteral("زمان انتظار پاسخ سايت به پايان رسيد")},
        {"no address", QString(), 211, platform::SiteFailure::NoAddress,
         QStringLiteral("آدرس سايت تعيين نشده است"), QStringLiteral("آدرس سايت تعيين نشده است")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TWebConnectionEx site({c.url, c.port, {}}, defaultCredentials());
        // Keeps the silent case short: each of its two calls has to run into the limit.
        site.setTimeoutMs(1000);
        ResultSet rows;
        EXPECT_EQ(site.SelectAtSite(QStringLiteral("select * from who"), rows), -4);
        EXPECT_FALSE(rows.isOpen());
        EXPECT_EQ(site.lastFailure(), c.failure);
        // The same failure is reported with a different first half by a query and by a statement,
        // so both kinds of call are made in each case.
        EXPECT_EQ(site.GetConnectionLastError(), kQueryNoReply + QStringLiteral(" : ") + c.which);
        EXPECT_TRUE(site.GetConnectionLastErrorDetails().startsWith(c.details))
            << site.GetConnectionLastErrorDetails().toStdString();
        EXPECT_EQ(site.ExecuteAtSite(QStringLiteral("update who set base_code = 1")), -4);
        EXPECT_EQ(site.GetConnectionLastError(),
                  kStatementNoReply + QStringLiteral(" : ") + c.which);
        EXPECT_TRUE(site.GetConnectionLastErrorDetails().startsWith(c.details));
    }
    TWebConnectionEx down({QStringLiteral("127.0.0.1"), closedPort(), {}}, defaultCredentials());
    // With the site unreachable the date is invalid; the local clock is not put in its place, so
    // callers have to check isValid().
    EXPECT_FALSE(down.GetServerDate().isValid());
}

// Without its transport module (the program's folder holds none: the test runs again from a
// folder of its own) a call says that the module is missing.
TEST(SiteTransport, AMissingTransportModuleIsSaidSo)
{
    // This branch runs in the child process started below, from a folder without the module. Its
    // return also keeps the child from starting a child of its own.
    if (qEnvironmentVariableIsSet("REZ_TEST_WITHOUT_SITE_MODULE")) {
        TWebConnectionEx site({QStringLiteral("127.0.0.1"), closedPort(), {}},
                              defaultCredentials());
        ResultSet rows;
        EXPECT_EQ(site.SelectAtSite(QStringLiteral("users"), rows), -4);
        EXPECT_EQ(site.lastFailure(), platform::SiteFailure::NoModule);
        EXPECT_EQ(site.GetConnectionLastError(),
                  kQueryNoReply + QStringLiteral(" : بخش ارتباط با سايت در اين رايانه نصب نيست"));
        EXPECT_EQ(site.GetConnectionLastErrorDetails(),
                  QStringLiteral("بخش ارتباط با سايت (rezaroruzu-site-net.so) بار نشد"));
        return;
    }
    // /proc/self/exe is a link to the running program on Linux; the canonical path gives the real
    // file, which the link or copy below needs.
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    // Beside the program, so that a hard link serves; "../lib" of that folder holds nothing.
    QTemporaryDir folder(QFileInfo(program).absolutePath() + QStringLiteral("/no-module-XXXXXX"));
    ASSERT_TRUE(folder.isValid());
    const QString copy = folder.filePath(QFileInfo(program).fileName());
    // A hard link costs no space, but not every file system allows one; a full copy then does the
    // same job.
    if (::link(QFile::encodeName(program).constData(), QFile::encodeName(copy).constData()) != 0) {
        ASSERT_TRUE(QFile::copy(program, copy));
    }
    // Checks the premise of the test: with a "../lib" beside the new folder the child might find a
    // module after all.
    ASSERT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("../lib"))));
    QProcess child;
    // The child gets the whole environment plus the marker, so that it runs under the same
    // settings as its parent.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("REZ_TEST_WITHOUT_SITE_MODULE"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(copy,
                {QStringLiteral("--gtest_filter=SiteTransport.AMissingTransportModuleIsSaidSo")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString out = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    // The exit code alone is not enough, since gtest also ends with 0 when its filter matches no
    // test, for instance after this test is renamed without the filter.
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
}

TEST(SiteTransport, AStaleResultFileIsNeverRead)
{
    TWebConnectionEx site({QStringLiteral("127.0.0.1"), closedPort(), {}}, defaultCredentials());
    site.setTimeoutMs(5000);
    EXPECT_TRUE(site.resultFile().endsWith(QLatin1String("/Cl.cds")));
    EXPECT_TRUE(site.resultFile().startsWith(TWebConnectionEx::resultFolder()));
    QFile stale(site.resultFile());
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    // The planted file is a valid answer to the very query made below. If the transport read
    // whatever lay at that path, the call would succeed with the value 5.
    stale.write(platform::singleValuePacket(QStringLiteral("users"), 5, FieldType::Integer));
    stale.close();
    ResultSet rows;
    EXPECT_EQ(site.SelectAtSite(QStringLiteral("users"), rows), -4);
    EXPECT_FALSE(rows.isOpen());
    // The old file must be gone after the failed call, so a later reader cannot take it for this
    // call's answer either.
    EXPECT_FALSE(QFile::exists(site.resultFile()));
}

TEST(SiteTransport, RepliesAreReadByTheirKind)
{
    // A fault is a packet with one text column named "Error" in a single row. The name is matched
    // in either spelling, "Error" here and "ERROR" below, and the user sees only what stands
    // inside faultstring.
    const QByteArray withElement = platform::singleValuePacket(
        QStringLiteral("Error"),
        QStringLiteral("<SOAP-ENV:Fault><faultcode>x</faultcode><faultstring>جدول پيدا "
                       "نشد</faultstring></SOAP-ENV:Fault>"),
        FieldType::Text);
    // With no faultstring element the whole value becomes the message.
    const QByteArray withoutElement = platform::singleValuePacket(
        QStringLiteral("ERROR"), QStringLiteral("Access violation at 0x0"), FieldType::Text);
    // A fault without text still needs a message, so a general one with the number -11 is
    // expected.
    const QByteArray emptyFault =
        platform::singleValuePacket(QStringLiteral("ERROR"), QString(), FieldType::Text);
    // The column name alone does not make a fault: with two rows the packet is ordinary data and
    // the call succeeds.
    const QByteArray twoRowsNamedError =
        platform::writeDataPacket({{QStringLiteral("ERROR"), FieldType::Text}},
                                  {{QStringLiteral("a")}, {QStringLiteral("b")}});
    // The last four cases are replies that did arrive but cannot be used, and all give -3 with
    // kUnreadable. The deeply nested one must be turned away like the others and not exhaust the
    // stack, though the nesting sits in a member that is no part of the fields or rows.
    struct Case {
        const char* name;
        QByteArray body;
        qint64 query; // expected SelectAtSite result; 0 stands for "the body's size"
        QString text;
    } cases[] = {
        {"fault with element", withElement, -11, QStringLiteral("جدول پيدا نشد")},
        {"fault without element", withoutElement, -11, QStringLiteral("Access violation at 0x0")},
        {"fault without text", emptyFault, -11, QStringLiteral("خطاي بروز رساني:خطاي شماره-11")},
        {"two rows named ERROR are data", twoRowsNamedError, 0, QString()},
        {"damaged packet",
         QByteArray(
             "{\"packet\":1,\"fields\":[{\"name\":\"a\",\"type\":\"integer\"}],\"rows\":[[1,"),
         -3, kUnreadable},
        {"empty reply", QByteArray(), -3, kUnreadable},
        {"a reply nested a million deep",
         "{\"packet\":1,\"x\":" + QByteArray(1000000, '[') + QByteArray(1000000, ']') +
             ",\"fields\":[],\"rows\":[]}",
         -3, kUnreadable},
        {"text where an integer belongs",
         QByteArray("{\"packet\":1,\"fields\":[{\"name\":\"a\",\"type\":\"integer\"}],\"rows\":[["
                    "\"x\"]]}"),
         -3, kUnreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixedReplyPeer peer(c.body);
        TWebConnectionEx site({QStringLiteral("127.0.0.1"), peer.port(), {}}, defaultCredentials());
        ResultSet rows;
        const qint64 r = site.SelectAtSite(QStringLiteral("select 1"), rows);
        // For data the result is the length of the body as sent, which is the size of the stored
        // result file.
        EXPECT_EQ(r, c.query == 0 ? c.body.size() : c.query);
        EXPECT_EQ(site.GetConnectionLastError(), c.text);
        // The set is open exactly when the call succeeded, so no half-read rows are left behind by
        // a damaged packet.
        EXPECT_EQ(rows.isOpen(), r >= 0);
    }
}

// Text before and after the element is dropped, text without the element comes back unchanged, and
// an element that is never closed runs to the end of the text.
TEST(SiteTransport, FaultTextIsTheInnerTextOfItsElement)
{
    EXPECT_EQ(exchange::siteFaultText(QStringLiteral("<faultstring>abc</faultstring>")),
              QStringLiteral("abc"));
    EXPECT_EQ(exchange::siteFaultText(QStringLiteral("x<faultstring>a b</faultstring>y")),
              QStringLiteral("a b"));
    EXPECT_EQ(exchange::siteFaultText(QStringLiteral("plain text")), QStringLiteral("plain text"));
    EXPECT_EQ(exchange::siteFaultText(QStringLiteral("<faultstring>unclosed")),
              QStringLiteral("unclosed"));
}

// The name starts after the last backslash and ends at the first dot after it, so "C:\a.b\c.d.e"
// gives "c" and the dot in the folder does not matter. A file name without a dot gives an empty
// text, not the name itself.
TEST(SiteTransport, ConnectionFileNameIsTheFileWithoutFolderAndSuffix)
{
    const struct {
        const char* connection;
        const char* name;
    } cases[] = {{"C:\\data\\site.udl", "site"},
                 {"site.udl", "site"},
                 {"C:\\data\\site", ""},
                 {"", ""},
                 {"C:\\a.b\\c.d.e", "c"}};
    for (const auto& c : cases) {
        TWebConnectionEx site({QStringLiteral("127.0.0.1"), 1, QString::fromLatin1(c.connection)},
                              defaultCredentials());
        EXPECT_EQ(site.ConnectionFileName(), QString::fromLatin1(c.name)) << c.connection;
    }
}

// Endpoint rules over the two ini files.
TEST(SiteEndpoint, RulesOfTheDefaultAddressRegions)
{
    // The expected addresses are taken from this default object where a rule answers with a
    // built-in address, so a changed default does not break the table.
    const exchange::SiteAddresses fixed;
    auto ini = [](const char* text) {
        platform::IniFile f;
        f.parse(QByteArray(text));
        return f;
    };
    const platform::IniFile noConn;
    // kind picks the section: 1 SetadConnection, 2 StateConnection, 4 DataCenter. With kolu set,
    // region 1301 gets built-in addresses for kinds 1 and 4, chosen by UseNationalInternet, whose
    // value is read without regard to case or surrounding spaces. For example kind 4 without that
    // key ignores the section's URL but keeps its port 90. Regions 1070 and 8000 fall outside this
    // rule and take the URL of the section.
    struct Case {
        const char* name;
        int kind;
        bool kolu;
        int region;
        const char* dat;
        QString url;
        int port;
    } cases[] = {
        {"own sections", 4, false, 1301, "[DataCenter]\nURL=http://my.site\nProxyPort=8080\n",
         QStringLiteral("http://my.site"), 8080},
        {"port 0 becomes 211", 2, false, 1301, "[StateConnection]\nURL=10.0.0.5\nProxyPort=0\n",
         QStringLiteral("10.0.0.5"), 211},
        {"missing port is 211", 1, false, 1301, "[SetadConnection]\nURL=10.0.0.6\n",
         QStringLiteral("10.0.0.6"), 211},
        {"fixed address cleared for an ordinary region", 4, false, 1301,
         "[DataCenter]\nURL=http://paygah.markazi.ir\n", QString(), 211},
        {"kolu data centre without national key goes public", 4, true, 1301,
         "[DataCenter]\nURL=http://my.site\nProxyPort=90\n", fixed.dataCenterPublic, 90},
        {"kolu data centre on the national network takes the ini URL", 4, true, 1301,
         "[NationalInternet]\nUseNationalInternet= yes \n[DataCenter]\nURL=http://my.site\n",
         QStringLiteral("http://my.site"), 211},
        {"kolu national default", 1, true, 1301, "[NationalInternet]\nUseNationalInternet=TRUE\n",
         fixed.setadNational, 211},
        {"kolu headquarters public", 1, true, 1301, "[NationalInternet]\nUseNationalInternet=No\n",
         fixed.setadPublic, 211},
        {"kolu province uses its section", 2, true, 1301,
         "[StateConnection]\nURL=10.1.1.1\nProxyPort=0\n", QStringLiteral("10.1.1.1"), 211},
        {"kolu rule not for region 1070", 4, true, 1070, "[DataCenter]\nURL=http://my.site\n",
         QStringLiteral("http://my.site"), 211},
        {"kolu rule not from region 8000", 4, true, 8000, "[DataCenter]\nURL=http://my.site\n",
         QStringLiteral("http://my.site"), 211},
        {"kolu region keeps a fixed address", 4, true, 8000,
         "[DataCenter]\nURL=http://paygah.markazi.ir\n", fixed.dataCenterPublic, 211},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second file is empty here, since the table looks only at address and port; the
        // connection text has its own test below.
        const auto e =
            exchange::resolveSiteEndpoint(c.kind, c.kolu, c.region, ini(c.dat), noConn, fixed);
        EXPECT_EQ(e.url, c.url);
        EXPECT_EQ(e.port, c.port);
    }
}

TEST(SiteEndpoint, ConnectionTextIsDecodedAndClearedForDefaultAddressRegions)
{
    platform::IniFile conn;
    // The text is stored in encoded form, and resolveSiteEndpoint must give it back decoded.
    conn.setValue(QStringLiteral("DataCenter"), QStringLiteral("ConnectionString"),
                  platform::EncodeNumberString(QStringLiteral("C:\\data\\site.udl"), false));
    const platform::IniFile dat;
    EXPECT_EQ(exchange::resolveSiteEndpoint(4, false, 1301, dat, conn, {}).connectionString,
              QStringLiteral("C:\\data\\site.udl"));
    // The same files with kolu set: region 1301 then falls under the default-address rule, and the
    // stored connection text is not passed on.
    EXPECT_TRUE(
        exchange::resolveSiteEndpoint(4, true, 1301, dat, conn, {}).connectionString.isEmpty());
}

TEST(SiteEndpoint, AddressesAndCredentialsAreSettings)
{
    // One object is changed step by step: the defaults are checked while it is empty, and the same
    // questions are asked again after the settings are in, so the order of the lines matters.
    platform::IniFile dat;
    EXPECT_EQ(exchange::readSiteCredentials(dat).user, QStringLiteral("GQZVNLPWTerin3904_{}m"));
    EXPECT_EQ(exchange::readSiteCredentials(dat).password, QStringLiteral("R30948206mq5tLDB"));
    dat.setValue(QStringLiteral("Security"), QStringLiteral("SitePassword"),
                 QStringLiteral("other"));
    dat.setValue(QStringLiteral("SiteAddresses"), QStringLiteral("DataCenterPublic"),
                 QStringLiteral("http://dc.example"));
    EXPECT_EQ(exchange::readSiteCredentials(dat).password, QStringLiteral("other"));
    const auto a = exchange::readSiteAddresses(dat);
    EXPECT_EQ(a.dataCenterPublic, QStringLiteral("http://dc.example"));
    // A fixed address is recognised despite other letter case and a trailing space, and the
    // comparison uses the address from the settings, not the built-in one it replaced.
    EXPECT_TRUE(a.isFixed(QStringLiteral("HTTP://DC.EXAMPLE ")));
}

} // namespace

// Each call's failure is its own: an unknown host after a refused connection is not reported as
// the refusal the connection of the earlier call met.
TEST(SiteTransport, AFailureIsNotTheEarlierCallsFailure)
{
    TWebConnectionEx down({QStringLiteral("127.0.0.1"), closedPort(), {}}, defaultCredentials());
    // The .invalid domain is reserved and does not resolve, so this client fails at the name
    // lookup and never gets as far as a connection.
    TWebConnectionEx unknown({QStringLiteral("no-such-site.invalid"), 211, {}},
                             defaultCredentials());
    down.setTimeoutMs(2000);
    unknown.setTimeoutMs(2000);
    ResultSet rows;
    // This call must come first: it meets the refused connection whose reason could otherwise leak
    // into the next call, made through another object.
    ASSERT_EQ(down.SelectAtSite(QStringLiteral("select * from who"), rows), -4);
    const QString refused = down.GetConnectionLastErrorDetails();
    ASSERT_EQ(unknown.SelectAtSite(QStringLiteral("select * from who"), rows), -4);
    // Both failures count as Unreachable, so only the details can show which of the two was met.
    EXPECT_EQ(unknown.lastFailure(), platform::SiteFailure::Unreachable);
    EXPECT_NE(unknown.GetConnectionLastErrorDetails(), refused);
    EXPECT_FALSE(unknown.GetConnectionLastErrorDetails().contains(QStringLiteral("refused"),
                                                                  Qt::CaseInsensitive))
        << unknown.GetConnectionLastErrorDetails().toStdString();
}

// A silent site: after a moment a window says the program waits for it and offers "انصراف",
// which ends the wait at once with a reason; input meant for other windows is dropped meanwhile.
TEST(SiteTransport, AWaitForASilentSiteCanBeCancelled)
{
    FixedReplyPeer silent({}, {});
    QWidget main;
    main.resize(400, 300);
    // Stands for the rest of the program: a button in another window whose clicks are counted
    // while the site is waited for.
    auto* button = new QPushButton(QStringLiteral("ارسال"), &main);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    main.show();
    TWebConnectionEx site({QStringLiteral("127.0.0.1"), silent.port(), {}}, defaultCredentials());
    bool waitShown = false;
    QElapsedTimer clock;
    QTimer poll;
    // SelectAtSite does not return until the wait is over, so the test acts from a timer that
    // fires inside that wait. Every 20 ms it looks for a visible window named "siteWait" and deals
    // with it once.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() != QLatin1String("siteWait") || !w->isVisible() || waitShown)
                continue;
            waitShown = true;
            // The click on the other window has to come before the cancel, while the wait still
            // holds; afterwards it would be ordinary input and would be counted.
            QTest::mouseClick(button, Qt::LeftButton);
            QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("btnCancel")),
                              Qt::LeftButton);
        }
    });
    poll.start(20);
    clock.start();
    ResultSet rows;
    EXPECT_EQ(site.SelectAtSite(QStringLiteral("select * from who"), rows), -4);
    EXPECT_TRUE(waitShown);
    // No timeout is set here, so the bound only shows that the cancel ended the wait early. The
    // failure kind checked next tells a cancel from a wait that ran out.
    EXPECT_LT(clock.elapsed(), 20000);
    EXPECT_EQ(site.lastFailure(), platform::SiteFailure::Cancelled);
    EXPECT_EQ(site.GetConnectionLastError(), kQueryNoReply + QStringLiteral(" : ") +
                                                 QStringLiteral("انتظار براي پاسخ سايت لغو شد"));
    // The click was dropped, not put off: it is not delivered once the wait has ended.
    EXPECT_EQ(clicks, 0);
    // The wait window must be gone when the call returns, and not merely hidden.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_NE(w->objectName(), QLatin1String("siteWait"));
}
