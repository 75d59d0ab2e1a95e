// The site server as an outside-facing program, tried on loopback with the right credentials:
// texts beyond the statement forms it takes, hidden statements, names and functions outside
// the site's, oversized and runaway requests, and its own database login.
#include "core/session.h"
#include "db/connection.h"
#include "exchange/site/site_endpoint.h"
#include "exchange/site/sync_xml.h"
#include "exchange/site/unit_exchange.h"
#include "exchange/site/web_connection.h"
#include "exchange/site_test_base.h"
#include "platform/ini_file.h"
#include "support/db_fixture.h"
#include "support/demo_session.h"
#include "support/site_server.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpSocket>
#include <QUuid>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using exchange::TWebConnectionEx;
using platform::ResultSet;
using rztest::Backend;

namespace
{

// The checks use startsWith, so the site may say more after these words. The letters must stay the
// same code points as in the site's own message: the Arabic yeh used here does not compare equal
// to the Persian yeh that looks like it.
const QString kRefused = QStringLiteral("دستور در سايت پشتيباني نمي شود");

// Runs each TEST_P for the Backend that GetParam() gives. Requests go over HTTP through
// connection() or a raw socket, while siteDb() reads the database directly, so a test compares
// what the site answered with what its tables really hold.
class SiteSecurityTest : public rztest::SiteTestBase
{
protected:
    // Needs start() to have run, because the settings come from m_site. Each call opens another
    // connection, which the caller owns; in a line such as siteDb()->scalar(...) the temporary
    // lives until the end of that full expression.
    std::unique_ptr<db::Connection> siteDb()
    {
        auto c = std::make_unique<db::Connection>();
        c->open(m_site->database());
        return c;
    }
    // The names of the site database's tables.
    QStringList tables()
    {
        auto db = siteDb();
        // The two backends keep their catalogues in different places. Both queries take in views
        // as well as tables, so a view made by a request would show up in the comparison too.
        const QString sql =
            GetParam() == Backend::SQLite
                ? QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table', 'view')")
                : QStringLiteral("SELECT table_name FROM information_schema.tables WHERE "
                                 "table_schema = 'public'");
        QStringList names;
        for (const auto& row : db->query(sql).values)
            names.append(row.value(0).toString());
        // Neither query has an ORDER BY. Sorting lets two lists be compared with == without
        // depending on the order the catalogue happens to give.
        names.sort();
        return names;
    }
};

// Each text runs alone; every one must be answered with a Persian fault and change nothing.
TEST_P(SiteSecurityTest, TextsOutsideTheFormsAndNamesOfTheSiteAreRefused)
{
    start();
    // The file that the texts with a path in them would create. A new UUID in each run keeps a
    // file left by an earlier run from being taken for the work of this one.
    const QString marker = QDir::tempPath() + QStringLiteral("/rz_site_") +
                           QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".txt");
    // In the second text a lexer that knows only single quotes sees one literal from the first
    // quote to the last, with the create table inside it. PostgreSQL takes $x$'$x$ as a string of
    // one character and would run what follows. Texts that need a path get the marker through
    // arg().
    QStringList texts = {
        // A dollar quote hides statements from a lexer that does not know it.
        QStringLiteral("update who set description = $$'$$ where 1=0; create table pwn (id int); "
                       "copy (select 1) "
                       "to program 'touch %1'; select $$'$$")
            .arg(marker),
        QStringLiteral("update who set description = $x$'$x$ where 1=0; create table pwn (id int); "
                       "select $x$'$x$"),
        QStringLiteral("update who set description = 'a' where 1=0; copy who to '%1'").arg(marker),
        // Other quoting forms hiding a further statement.
        QStringLiteral("select E'\\''; create table pwn (id int); --'"),
        QStringLiteral("select N'x'; create table pwn (id int)"),
        QStringLiteral("select \"a\"\"; create table pwn (id int) --\" from who"),
        QStringLiteral("select [a]]; create table pwn (id int)--] from who"),
        QStringLiteral("select 1 as `'`, sqlite_version(), 2 as `'`"),
        QStringLiteral("select base_name from who -- \ncreate table pwn (id int)"),
        QStringLiteral("select base_name from who /* unclosed"),
        QStringLiteral("select 'unclosed from who"),
        // Forms the clients never send.
        QStringLiteral("drop table who"),
        QStringLiteral("select * from who; drop table who"),
        QStringLiteral("create table pwn (id int)"),
        QStringLiteral("alter table who add pwn int"),
        QStringLiteral("attach database '%1' as x").arg(marker),
        QStringLiteral("pragma writable_schema = 1"),
        QStringLiteral("exec sp_who"),
        QStringLiteral("exec xp_cmdshell 'dir'"),
        QStringLiteral("declare @a int"),
        QStringLiteral("set role postgres"),
        QStringLiteral("begin transaction"),
        QStringLiteral("commit"),
        QStringLiteral("vacuum"),
        QStringLiteral("select * into pwn from who"),
        QStringLiteral("insert into who select * from who"),
        QStringLiteral("with r(n) as (select 1 union all select n + 1 from r) select * from r"),
        QStringLiteral("select base_name from who union select base_name from who"),
        QStringLiteral("select base_name from who limit 1"),
        QStringLiteral("select base_name from who for update"),
        QStringLiteral("select @@version"),
        QStringLiteral("select ? from who"),
        QStringLiteral("select base_name from who where base_name = :a"),
        QStringLiteral("select 0x41"),
        QStringLiteral("select {fn user()}"),
        QStringLiteral("select convert(varchar, base_name, 999) from who"),
        QStringLiteral("select base_name::text from who"),
        QStringLiteral("update who set pwn = 1"),
        QStringLiteral("select nothing from who"),
        QStringLiteral("select w.base_name from who x"),
        // A table's every column is a select item, never a value.
        QStringLiteral("select base_name from who w where w.*"),
        QStringLiteral("select base_name from who w where w.* is not null"),
        QStringLiteral("select w.* || 'x' from who w"),
        QStringLiteral("select count(w.*) from who w"),
        QStringLiteral("update who set description = who.*"),
        QStringLiteral("select * from other.who"),
        // Schema tables and functions that reach files, programs and the server.
        QStringLiteral("select * from information_schema.tables"),
        QStringLiteral("select * from pg_catalog.pg_tables"),
        QStringLiteral(
            "update who set base_code = 2 where 1 = 0 or exists (select 1 from pg_authid)"),
        QStringLiteral("select N'x' || pg_read_file('/etc/hostname')"),
        QStringLiteral("select base_name from who where 1 = 1; select pg_sleep(100)"),
        QStringLiteral("select version()"),
        QStringLiteral("select current_setting('data_directory')"),
        QStringLiteral("select set_config('statement_timeout', '0', false)"),
        QStringLiteral("select lo_export(1, '%1')").arg(marker),
        QStringLiteral("select randomblob(1000000000)"),
        QStringLiteral("select zeroblob(1000000000)"),
        QStringLiteral("select char(65)"),
        QStringLiteral("select writefile('%1', 'x')").arg(marker),
    };
    // Each refused name in every quoting form, as a function and as a table.
    const QStringList names = {QStringLiteral("pg_read_file"),   QStringLiteral("lo_import"),
                               QStringLiteral("load_extension"), QStringLiteral("sqlite_version"),
                               QStringLiteral("sqlite_master"),  QStringLiteral("sqlite_schema"),
                               QStringLiteral("pg_shadow"),      QStringLiteral("pg_ls_dir")};
    const QStringList quoting = {QStringLiteral("%1"),      QStringLiteral("\"%1\""),
                                 QStringLiteral("[%1]"),    QStringLiteral("`%1`"),
                                 QStringLiteral("dbo.%1"),  QStringLiteral("[dbo].[%1]"),
                                 QStringLiteral("%1 /**/"), QStringLiteral("\"%1\"\"\"")};
    // Eight names in eight forms, each in four texts, add 256 requests. With lo_import and the
    // form [%1], quoted becomes [lo_import] and the first text is select
    // [lo_import]('/etc/hostname').
    for (const QString& n : names) {
        for (const QString& q : quoting) {
            const QString quoted = q.arg(n);
            texts << QStringLiteral("select %1('/etc/hostname')").arg(quoted)
                  << QStringLiteral("select * from %1").arg(quoted)
                  << QStringLiteral("select base_name from who where base_code in (select %1('x'))")
                         .arg(quoted)
                  << QStringLiteral("update who set description = %1('x')").arg(quoted);
        }
    }
    // Must be taken after start(), when the site's own tables exist, and before the first text.
    // Comparing the whole list afterwards catches a dropped table as well as a created one.
    const QStringList before = tables();
    // One client object sends the whole list, so a refusal must also leave it able to send the
    // next text and to report that text's own error.
    auto site = connection();
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        ResultSet rows;
        // A refused text gives exactly -11, the value a refused batch gives in the tests below;
        // tests of faults raised by the database ask only for a negative result. The result set
        // must stay closed, so that a caller cannot take a refusal for an empty answer.
        EXPECT_EQ(site.SelectAtSite(text, rows), -11);
        EXPECT_FALSE(rows.isOpen());
        const QString error = site.GetConnectionLastError();
        EXPECT_TRUE(error.startsWith(kRefused)) << error.toStdString();
    }
    EXPECT_EQ(tables(), before);
    EXPECT_FALSE(QFile::exists(marker));
    // Several of the texts above, such as update who set description = "pg_read_file"('x'), have
    // no where clause and would overwrite this value if they ran, so the demo's description still
    // standing shows that they did not.
    EXPECT_EQ(siteDb()->scalar(QStringLiteral("SELECT description FROM who")).toString(),
              QStringLiteral("پايگاه آزمايشي روي همين رايانه"));
}

// Values are bound, never written into the text: quotes and statement words inside literals
// are stored as they are.
TEST_P(SiteSecurityTest, LiteralsAreValuesWhateverTheyHold)
{
    start();
    auto site = connection();
    // The values hold a closing quote with a statement after it, a dollar quote, a backslash
    // before a quote, a line that starts like a statement, three kinds of identifier quotes, and
    // the placeholder spellings of several databases. If the backslash were read as an escape, the
    // third literal would end before its b.
    const QStringList values = {QStringLiteral("'; drop table who; --"),
                                QStringLiteral("$$'$$"),
                                QStringLiteral("a\\'b"),
                                QStringLiteral("x\nupdate who set base_code = 9"),
                                QStringLiteral("[a]\"b\"`c`"),
                                QStringLiteral("?1 $1 :a @a")};
    for (const QString& v : values) {
        SCOPED_TRACE(v.toStdString());
        QString literal = v;
        // Doubling the quote is the SQL way to write it inside a literal. The first value becomes
        // N'''; drop table who; --' in the statement, and the site must turn it back into a single
        // quote, since the comparison below is with v itself.
        literal.replace(QLatin1Char('\''), QLatin1String("''"));
        // The update has no where clause, so the result 1 also says that the table holds a single
        // row, which is what lets the later reads do without a condition.
        EXPECT_EQ(
            site.ExecuteAtSite(QStringLiteral("update who set description = N'%1'").arg(literal)),
            1)
            << site.GetConnectionLastError().toStdString();
        // Read from the database and not through the site, so a change made on the way in cannot
        // be hidden by its reverse on the way out.
        EXPECT_EQ(siteDb()->scalar(QStringLiteral("SELECT description FROM who")).toString(), v);
        ResultSet rows;
        // The same value now stands in a condition, and without the N prefix. It must be read to
        // the same string as in the update, or the count would be 0.
        ASSERT_GT(
            site.SelectAtSite(
                QStringLiteral("select count(*) n from who where description = '%1'").arg(literal),
                rows),
            0);
        EXPECT_EQ(rows.value(0, 0).toInt(), 1);
    }
    // The fourth value holds an update that sets base_code to 9 on a line of its own. The 1 shows
    // that the line was stored as text and not run as a second statement.
    EXPECT_EQ(siteDb()->scalar(QStringLiteral("SELECT base_code FROM who")).toInt(), 1);
}

// A list joined by line breaks is several statements; a statement over several lines and a
// literal holding a line break stay whole.
TEST_P(SiteSecurityTest, StatementsSplitWhereANewOneStarts)
{
    start();
    auto site = connection();
    // Each update changes one row, and the result is the sum over the statements of the list, so 1
    // + 1 gives 2.
    EXPECT_EQ(
        site.ExecuteListAtSite({QStringLiteral("update b_orgs set degree = 7 where id = 130101"),
                                QStringLiteral("update b_orgs set degree = 8 where id = 130102")}),
        2)
        << site.GetConnectionLastError().toStdString();
    auto db = siteDb();
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT degree FROM b_orgs WHERE id = 130101")).toInt(), 7);
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT degree FROM b_orgs WHERE id = 130102")).toInt(), 8);

    // Five pieces make one statement. The literal opens in the second piece, so the third, though
    // it begins with update, is still text: the doubled quotes around b stand for single ones, and
    // the last quote of that piece closes the literal. The condition then comes from the last two
    // pieces.
    EXPECT_EQ(
        site.ExecuteListAtSite({QStringLiteral("update b_orgs"), QStringLiteral("set name = 'a"),
                                QStringLiteral("update b_orgs set name = ''b'''"),
                                QStringLiteral("where id"), QStringLiteral("= 130101")}),
        1)
        << site.GetConnectionLastError().toStdString();
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT name FROM b_orgs WHERE id = 130101")).toString(),
              QStringLiteral("a\nupdate b_orgs set name = 'b'"));
    // Had the where clause been cut off from the update, other rows would carry the new name too
    // and the count would be above 1.
    EXPECT_EQ(
        db->scalar(QStringLiteral("SELECT COUNT(*) FROM b_orgs WHERE name LIKE 'a%'")).toInt(), 1);

    // A statement that is not complete where the next begins is refused whole.
    EXPECT_EQ(site.ExecuteListAtSite({QStringLiteral("update b_orgs set degree = 1 where"),
                                      QStringLiteral("update b_orgs set degree = 2")}),
              -11);
    // The second update is complete by itself and has no where clause, so it would have set this
    // degree to 2. The 8 shows that nothing of a refused list is run, not even the parts that
    // could stand alone.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT degree FROM b_orgs WHERE id = 130102")).toInt(), 8);
}

// The rows of a batch share a few shapes, read once: each statement still binds its own
// values, and one that differs in anything but a bound value (a name, a length, what follows
// it) is read, and refused, on its own.
TEST_P(SiteSecurityTest, StatementsOfOneShapeBindTheirOwnValues)
{
    start();
    auto site = connection();
    auto db = siteDb();
    // The column name has to be written into the text, because a placeholder can stand only for a
    // value; the id is bound. Each call queries again, so it sees what the latest batch left.
    const auto value = [&](const char* column, int id) {
        return db->scalar(
            QStringLiteral("SELECT %1 FROM b_orgs WHERE id = ?").arg(QLatin1String(column)), {id});
    };
    // The rows differ in sign, in whole and decimal numbers and in the N prefix, and no value is
    // repeated between them, so one carried over from a neighbouring row would show in the checks
    // below. N'x''1' must arrive as x'1.
    EXPECT_EQ(site.ExecuteListAtSite(
                  {QStringLiteral("update b_orgs set degree = 3, a_first_floor = 1.5, name = "
                                  "N'x''1' where id = 130101"),
                   QStringLiteral("update b_orgs set degree = -4, a_first_floor = 2.25, name = "
                                  "'y' where id = 130102"),
                   QStringLiteral("update b_orgs set degree = 5, a_first_floor = 7, name = "
                                  "'z' where id = 130103")}),
              3)
        << site.GetConnectionLastError().toStdString();
    EXPECT_EQ(value("degree", 130101).toInt(), 3);
    EXPECT_EQ(value("a_first_floor", 130101).toDouble(), 1.5);
    EXPECT_EQ(value("name", 130101).toString(), QStringLiteral("x'1"));
    EXPECT_EQ(value("degree", 130102).toInt(), -4);
    EXPECT_EQ(value("a_first_floor", 130102).toDouble(), 2.25);
    EXPECT_EQ(value("name", 130102).toString(), QStringLiteral("y"));
    EXPECT_EQ(value("degree", 130103).toInt(), 5);
    EXPECT_EQ(value("a_first_floor", 130103).toDouble(), 7.0);

    // Seven is the sum of 1 for each of the four plain updates, 1 for the exists that finds its
    // row, 0 for the one that looks for 999999, and 2 for the last, whose or takes in two rows.
    // Order matters as well: 130101 goes from 10 to 13, and 130103 from null to 12.
    EXPECT_EQ(site.ExecuteListAtSite(
                  {QStringLiteral("update b_orgs set degree = 10 where id = 130101"),
                   QStringLiteral("update b_orgs set degree = 11 where id = 130102"),
                   QStringLiteral("update b_orgs set degree = null where id = 130103"),
                   QStringLiteral("update b_orgs set degree = 12 where id = 130103"),
                   QStringLiteral("if exists (select 1 from b_orgs where id = 130101) update "
                                  "b_orgs set name = 'a' where id = 130101"),
                   QStringLiteral("if exists (select 1 from b_orgs where id = 999999) update "
                                  "b_orgs set name = 'b' where id = 130102"),
                   // The same tokens as the first row but for what follows them.
                   QStringLiteral("update b_orgs set degree = 13 where id = 130101 or id = "
                                  "130102")}),
              7)
        << site.GetConnectionLastError().toStdString();
    EXPECT_EQ(value("degree", 130101).toInt(), 13);
    EXPECT_EQ(value("degree", 130102).toInt(), 13);
    EXPECT_EQ(value("degree", 130103).toInt(), 12);
    EXPECT_EQ(value("name", 130101).toString(), QStringLiteral("a"));
    // Still the value of the batch before: the exists for 999999 found nothing, so the update
    // behind it must not have run.
    EXPECT_EQ(value("name", 130102).toString(), QStringLiteral("y"));

    // In each pair the first statement is one the site takes, and the second departs from it in
    // one place: an unknown column, a cast length of 9000, a number of twenty digits, which no
    // 64-bit integer can hold, or a further statement after a semicolon. A check made for the
    // first must not be carried over to the second.
    const QList<QStringList> refused = {
        {QStringLiteral("update b_orgs set degree = 1 where id = 130101"),
         QStringLiteral("update b_orgs set degree = 1 where nothing = 130101")},
        {QStringLiteral("update b_orgs set name = cast(name as varchar(10)) where id = 130101"),
         QStringLiteral("update b_orgs set name = cast(name as varchar(9000)) where id = 130101")},
        {QStringLiteral("update b_orgs set degree = 1 where id = 130101"),
         QStringLiteral("update b_orgs set degree = 99999999999999999999 where id = 130101")},
        {QStringLiteral("update b_orgs set degree = 1 where id = 130101"),
         QStringLiteral("update b_orgs set degree = 1 where id = 130101 ; drop table who")}};
    for (const QStringList& batch : refused) {
        SCOPED_TRACE(batch.join(QLatin1Char('\n')).toStdString());
        EXPECT_EQ(site.ExecuteListAtSite(batch), -11);
        EXPECT_TRUE(site.GetConnectionLastError().startsWith(kRefused))
            << site.GetConnectionLastError().toStdString();
    }
    // The first statement of three of these batches would have set this degree to 1. The 13 left
    // by the batch before shows that a refusal of the second statement keeps the first from taking
    // effect too.
    EXPECT_EQ(value("degree", 130101).toInt(), 13);
    EXPECT_EQ(value("name", 130101).toString(), QStringLiteral("a"));
}

// A request whose credentials are wrong is answered from its head: the body is never kept.
TEST_P(SiteSecurityTest, AnOversizedBodyIsRefusedWithoutBeingRead)
{
    start();
    struct Case {
        const char* name;
        bool goodLogin;
        QString text;
    } cases[] = {
        {"wrong credentials", false, QStringLiteral("نام کاربري يا کلمه عبور سايت نادرست است")},
        {"over the size limit", true, QStringLiteral("حجم درخواست از حد مجاز سايت بيشتر است")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 300 MiB is what the head announces. The test counts on the site ending the connection
        // long before that much has been sent.
        const qint64 total = qint64(300) << 20;
        QTcpSocket socket;
        // A raw socket is used because the test needs a head that promises more than has been
        // sent, and has to watch how far the site lets it get. url() serves as the host name here.
        socket.connectToHost(m_site->url(), quint16(m_site->port()));
        ASSERT_TRUE(socket.waitForConnected(5000));
        const exchange::SiteCredentials login = rztest::siteCredentials();
        // Percent-encoding keeps the header values plain ASCII whatever characters the login
        // holds. The two cases differ only in the password, so the first must be answered for its
        // credentials and the second for its length.
        socket.write("POST /exchange HTTP/1.1\r\nHost: x\r\nX-Site-User: " +
                     login.user.toUtf8().toPercentEncoding() + "\r\nX-Site-Password: " +
                     (c.goodLogin ? login.password.toUtf8().toPercentEncoding() : "x") +
                     "\r\nContent-Length: " + QByteArray::number(total) + "\r\n\r\n");
        const QByteArray chunk(1 << 20, 'a');
        QByteArray reply;
        QElapsedTimer clock;
        clock.start();
        qint64 sent = 0;
        // The loop ends when the site closes the connection, when everything has been handed over,
        // or after a minute. No event loop runs here, so the socket moves data and notices a close
        // through the waitFor calls.
        while (sent < total && socket.state() == QAbstractSocket::ConnectedState &&
               clock.elapsed() < 60000) {
            // Holds Qt's own write buffer below about 5 MiB. write() takes whatever it is given,
            // so without this limit sent would race to the full 300 MiB while the site had read
            // next to nothing, and the check on sent would fail.
            if (socket.bytesToWrite() < (4 << 20)) {
                socket.write(chunk);
                sent += chunk.size();
            }
            socket.waitForBytesWritten(50);
            reply += socket.readAll();
        }
        // The reply may still be on its way when the sending stops. The readAll() after this loop
        // takes what was buffered when the connection closed, since the loop is not entered for a
        // closed socket.
        while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(2000))
            reply += socket.readAll();
        reply += socket.readAll();
        // A quarter is 75 MiB. The limit is loose because sent counts bytes handed to the socket,
        // and part of those may still lie in buffers on either side without the site having read
        // them.
        EXPECT_LT(sent, total / 4) << "the site read on";
        // The site reports its own faults with status 200 and puts the message in the body, so the
        // status line alone does not tell a refusal from an answer.
        EXPECT_TRUE(reply.startsWith("HTTP/1.1 200")) << reply.left(200).toStdString();
        EXPECT_TRUE(QString::fromUtf8(reply).contains(c.text));
        // The site's peak memory, from the system's count for its process.
        QFile status(QStringLiteral("/proc/%1/status").arg(m_site->processId()));
        ASSERT_TRUE(status.open(QIODevice::ReadOnly));
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:")) {
                // VmHWM is given in kB, so the limit is 100 MiB, a third of the announced body.
                // From a line such as "VmHWM: 51200 kB", mid(6) drops the label and the first word
                // left is 51200. It is the peak since the process began, so the second case also
                // covers the first.
                EXPECT_LT(line.mid(6).trimmed().split(' ').first().toLongLong(), 100 * 1024);
            }
    }
    // The site answers on.
    auto site = connection();
    ResultSet rows;
    EXPECT_GT(site.SelectAtSite(QStringLiteral("select * from who"), rows), 0);
}

// A statement past the time limit becomes a fault, and other clients are answered meanwhile.
TEST_P(SiteSecurityTest, ARunawayStatementEndsInAFaultWhileOthersAreAnswered)
{
    // The limit is set for this test, and the time bounds at its end are chosen around these 4000
    // ms; change them together.
    start({QStringLiteral("--statement-ms"), QStringLiteral("4000")});
    {
        auto db = siteDb();
        // Emptying the table first makes its size exactly 2000 rows, with ids 10 to 2009, whatever
        // the demo data held.
        db->exec(QStringLiteral("DELETE FROM b_org_appends"));
        for (int i = 0; i < 2000; ++i)
            db->execCached(
                QStringLiteral("INSERT INTO b_org_appends (id, org_id, name) VALUES (?, 1, 'x')"),
                {i + 10});
    }
    // Four copies of a table of 2000 rows joined without a condition make 2000^4, or 1.6e13,
    // combinations to count, far more than can be done within the limit. The form itself is one
    // the site takes, so the request gets past the text check and must be stopped while it runs.
    const QByteArray slow =
        "select count(*) from b_org_appends a, b_org_appends b, b_org_appends c, b_org_appends d";
    const exchange::SiteCredentials login = rztest::siteCredentials();
    // SelectAtSite returns the result itself and so would hold this thread until the reply. With a
    // raw socket the request can be left running while another client asks. Connection: close
    // makes the end of the connection mark the end of the reply for the read loop below.
    QTcpSocket socket;
    socket.connectToHost(m_site->url(), quint16(m_site->port()));
    ASSERT_TRUE(socket.waitForConnected(5000));
    socket.write("POST /exchange HTTP/1.1\r\nHost: x\r\nConnection: close\r\nX-Site-User: " +
                 login.user.toUtf8().toPercentEncoding() +
                 "\r\nX-Site-Password: " + login.password.toUtf8().toPercentEncoding() +
                 "\r\nContent-Length: " + QByteArray::number(slow.size()) + "\r\n\r\n" + slow);
    // Pushes the request out before the second client starts; until a wait like this one runs, the
    // bytes can still sit in the socket's buffer.
    socket.waitForBytesWritten(1000);
    QElapsedTimer clock;
    clock.start();
    auto site = connection();
    ResultSet rows;
    EXPECT_GT(site.SelectAtSite(QStringLiteral("select * from who"), rows), 0)
        << site.GetConnectionLastError().toStdString();
    EXPECT_EQ(socket.bytesAvailable(), 0); // the slow one is still running
    QByteArray reply;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(10000))
        reply += socket.readAll();
    reply += socket.readAll();
    // The lower bound shows that the statement really ran for a while and was not turned away at
    // once; the upper one shows that the limit of four seconds ended it, with room for a slow
    // machine.
    EXPECT_GT(clock.elapsed(), 2000);
    EXPECT_LT(clock.elapsed(), 20000);
    EXPECT_TRUE(QString::fromUtf8(reply).contains(
        QStringLiteral("زمان اجراي دستور در سايت از حد مجاز گذشت")))
        << reply.left(300).toStdString();
}

// The database's own messages reach the client in Persian, with the names they carry.
TEST_P(SiteSecurityTest, DatabaseFaultsAreSaidInPersian)
{
    start();
    {
        auto db = siteDb();
        // The schema is changed directly in the database after the site has started. The texts
        // below use names that belong to the site, so they pass its own check and the fault has to
        // come from the database itself.
        db->exec(QStringLiteral("DROP TABLE b_org_appends"));
        db->exec(QStringLiteral("ALTER TABLE who DROP COLUMN description"));
    }
    struct Case {
        const char* sql;
        const char16_t* persian;
    };
    // Each text brings out another kind of database fault: a key that is already taken, a column
    // that is gone and a table that is gone. Where the database's message names the column or
    // table, the Persian one must carry that name on.
    const Case cases[] = {
        {"insert into b_orgs (id, name) values (130101, 'x')", u"رديف تكراري است"},
        {"select description from who", u"ستون description در سايت نيست"},
        {"select * from b_org_appends", u"جدول b_org_appends در سايت نيست"},
    };
    for (const Case& c : cases) {
        auto site = connection();
        EXPECT_LT(site.ExecuteAtSite(QString::fromLatin1(c.sql)), 0) << c.sql;
        const QString text = site.GetConnectionLastError();
        EXPECT_TRUE(text.contains(QString::fromUtf16(c.persian)))
            << c.sql << " " << text.toStdString();
        // Fragments of the messages of both databases: SQLite says "no such table" and "UNIQUE
        // constraint failed", PostgreSQL "does not exist" and "duplicate key". None may come
        // through beside the Persian text, whichever backend is under test.
        for (const char* english :
             {"no such", "does not exist", "duplicate key", "UNIQUE", "ERROR"})
            EXPECT_FALSE(text.contains(QLatin1String(english)))
                << c.sql << " " << text.toStdString();
    }
}

// The XML batch scripts and the new-unit request run under the statement time limit too: a batch
// that waits on a table another session holds ends in a fault at the limit.
TEST_P(SiteSecurityTest, ScriptsEndInAFaultAtTheTimeLimit)
{
    // The numbers of this test hang together. The two texts run one after the other and should
    // each end after about 2 seconds, so at about 2 and 4 seconds, while the tables are held for
    // 8. A longer limit needs a longer hold, or the second text would find the tables free.
    start({QStringLiteral("--statement-ms"), QStringLiteral("2000")});
    const QList<exchange::XmlField> fields = {
        {QStringLiteral("id"), exchange::SyncKind::BigInt},
        {QStringLiteral("personnel_id"), exchange::SyncKind::BigInt}};
    exchange::XmlBatchWriter writer(fields);
    // The values stand in the order of fields, id first and personnel_id second. Nothing but that
    // order ties a value to its name here.
    writer.addRow({qint64(990001), qint64(1)});
    const QStringList script = exchange::updateInsertBatchScript(
        QStringLiteral("b_haghtad_allowed"), QStringLiteral("id"), fields, writer.finish());
    foundation::Session session;
    session.RegionId = rztest::demo::kRegion;
    exchange::NewOrgChoice choice;
    choice.name = QStringLiteral("دبستان نو");
    choice.sections = {1};
    choice.shifts = {1};
    choice.sexes = {1};
    choice.organs = {1};
    choice.location = 1;
    const QString newUnit = exchange::NewOrgRequestBatch(session, choice);
    // Another session holds the tables for eight seconds.
    std::atomic<bool> held{false};
    // The thread opens a connection of its own, because the lock has to belong to another session
    // than the site's. It works on held by reference, so it must be joined before the test
    // returns.
    std::thread other([&] {
        auto db = siteDb();
        // BEGIN IMMEDIATE takes SQLite's write lock on the whole database at once; a plain BEGIN
        // would take none before its first write. In PostgreSQL, BEGIN only opens the transaction,
        // and the LOCK TABLE that follows does the holding.
        db->exec(GetParam() == Backend::SQLite ? QStringLiteral("BEGIN IMMEDIATE")
                                               : QStringLiteral("BEGIN"));
        if (GetParam() == Backend::PostgreSQL)
            db->exec(QStringLiteral("LOCK TABLE b_haghtad_allowed, al_seqs IN EXCLUSIVE MODE"));
        // Set only once the lock is held. The main thread waits for it, since a batch sent earlier
        // could get through before the tables are locked.
        held = true;
        std::this_thread::sleep_for(std::chrono::seconds(8));
        db->exec(QStringLiteral("ROLLBACK"));
    });
    while (!held)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The checks in this loop are EXPECT and not ASSERT for a reason: an ASSERT that fails returns
    // from the test at once, and destroying a std::thread that has not been joined ends the whole
    // program.
    for (const QString& text : {script.join(u'\n'), newUnit}) {
        auto site = connection();
        QElapsedTimer clock;
        clock.start();
        EXPECT_LT(site.ExecuteAtSite(text), 0) << text.left(80).toStdString();
        // A batch that simply waited for the lock would come back after the eight seconds of the
        // hold or shortly before, so the first text ending under 6 seconds shows that the time
        // limit stopped it.
        EXPECT_LT(clock.elapsed(), 6000) << text.left(80).toStdString();
        EXPECT_FALSE(site.GetConnectionLastError().isEmpty());
    }
    other.join();
    auto site = connection();
    // The script that failed above now passes unchanged, so it was the wait that made it fail and
    // not its content. This has to come after join(), when the other session has rolled back and
    // let go of the tables.
    EXPECT_GE(site.ExecuteAtSite(script.join(u'\n')), 0)
        << site.GetConnectionLastError().toStdString();
}

// Every connection of the site has the same limits: a trigger an intruder left on a site table,
// writing beyond the site's tables, is refused on the statement path, in an XML batch script and
// in the new-unit request alike (SQLite's authorizer, PostgreSQL's role), and nothing of it
// lands; without the trigger the scripts run under those limits.
TEST_P(SiteSecurityTest, EveryPathRunsUnderTheSameLimits)
{
    start();
    const bool lite = GetParam() == Backend::SQLite;
    {
        auto db = siteDb();
        // A table that is not among the site's own. It is made over the direct connection, so the
        // site's login has been given no rights to it, and its rows tell whether a trigger got
        // through.
        db->exec(QStringLiteral("CREATE TABLE outside (id BIGINT)"));
        if (lite) {
            // SQLite asks the authorizer while it prepares a statement, and the bodies of the
            // triggers it would fire are part of that, so the insert into outside is seen although
            // the request does not mention it. Both %1 take the table's name, as in
            // reach_kx_new_orgs.
            for (const char* table : {"b_haghtad_allowed", "kx_new_orgs"})
                db->exec(QStringLiteral("CREATE TRIGGER reach_%1 AFTER INSERT ON %1 BEGIN "
                                        "INSERT INTO outside VALUES (NEW.id); END")
                             .arg(QLatin1String(table)));
        } else {
            // A PostgreSQL trigger function runs with the rights of the role that fired it unless
            // it is declared SECURITY DEFINER, which this one is not. The insert into outside is
            // therefore judged by the rights of the site's login.
            db->exec(QStringLiteral(
                "CREATE FUNCTION reach_out() RETURNS trigger AS $f$ BEGIN "
                "INSERT INTO outside VALUES (NEW.id); RETURN NEW; END $f$ LANGUAGE plpgsql"));
            for (const char* table : {"b_haghtad_allowed", "kx_new_orgs"})
                db->exec(QStringLiteral("CREATE TRIGGER reach_%1 AFTER INSERT ON %1 FOR EACH ROW "
                                        "EXECUTE FUNCTION reach_out()")
                             .arg(QLatin1String(table)));
        }
    }
    const QList<exchange::XmlField> fields = {
        {QStringLiteral("id"), exchange::SyncKind::BigInt},
        {QStringLiteral("personnel_id"), exchange::SyncKind::BigInt}};
    exchange::XmlBatchWriter writer(fields);
    writer.addRow({qint64(990001), qint64(1)});
    const QString xmlScript =
        exchange::updateInsertBatchScript(QStringLiteral("b_haghtad_allowed"), QStringLiteral("id"),
                                          fields, writer.finish())
            .join(u'\n');
    foundation::Session session;
    session.RegionId = rztest::demo::kRegion;
    exchange::NewOrgChoice choice;
    choice.name = QStringLiteral("دبستان نو");
    choice.sections = {1};
    choice.shifts = {1};
    choice.sexes = {1};
    choice.organs = {1};
    choice.location = 1;
    const QString newUnit = exchange::NewOrgRequestBatch(session, choice);
    // The id differs from the 990001 of the XML row, so that both can be stored in the second half
    // and counted together with id >= 990001.
    const QString statement =
        QStringLiteral("insert into b_haghtad_allowed (id, personnel_id) values (990002, 1)");
    const auto count = [&](const char* sql) {
        return siteDb()->scalar(QString::fromLatin1(sql)).toLongLong();
    };
    // Counted before the first attempt, so the checks below are for a difference and do not depend
    // on how many requests the demo data holds.
    const qint64 units = count("SELECT COUNT(*) FROM kx_new_orgs");
    for (const QString& text : {statement, xmlScript, newUnit}) {
        SCOPED_TRACE(text.left(60).toStdString());
        auto site = connection();
        EXPECT_LT(site.ExecuteAtSite(text), 0);
        const QString error = site.GetConnectionLastError();
        // 0x600 is where Unicode's Arabic block starts, so a message that begins with a Persian
        // letter passes and one in English does not. The test for an empty string comes first
        // because error[0] needs a character to read.
        EXPECT_TRUE(!error.isEmpty() && error[0].unicode() >= 0x600) << error.toStdString();
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM outside"), 0);
    // It is not enough that outside stays empty: the insert that fired the trigger must be undone
    // with it, so no row of the three requests may remain in the site's own tables either.
    EXPECT_EQ(count("SELECT COUNT(*) FROM b_haghtad_allowed WHERE id >= 990001"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM kx_new_orgs"), units);

    // PostgreSQL needs the table in DROP TRIGGER, because trigger names there belong to their
    // table, while SQLite takes the name alone.
    for (const char* table : {"b_haghtad_allowed", "kx_new_orgs"})
        siteDb()->exec(
            lite ? QStringLiteral("DROP TRIGGER reach_%1").arg(QLatin1String(table))
                 : QStringLiteral("DROP TRIGGER reach_%1 ON %1").arg(QLatin1String(table)));
    // SQLite's connections keep the schema they read until a statement of theirs runs: a new
    // site reads it again.
    ASSERT_TRUE(m_site->restart()) << m_site->error().toStdString();
    // The same three texts as before, now expected to pass. Without this half, a request that
    // fails for some other reason would look like one stopped by the limits.
    for (const QString& text : {statement, xmlScript, newUnit}) {
        auto site = connection();
        EXPECT_GE(site.ExecuteAtSite(text), 0) << site.GetConnectionLastError().toStdString();
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM b_haghtad_allowed WHERE id >= 990001"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM kx_new_orgs"), units + 1);
}

// An HTTP/1.1 client's connection carries its next request; one that asks to close, an HTTP/1.0
// client and a refused request end it after the reply.
TEST_P(SiteSecurityTest, AConnectionIsKeptOnlyForClientsThatKeepIt)
{
    start();
    const exchange::SiteCredentials login = rztest::siteCredentials();
    // extra goes in front of another header, so when it is not empty it must end with its own line
    // break, as "Connection: close\r\n" does. The length is taken from the body, which the site
    // needs in order to know where a request ends on a connection that stays open.
    auto request = [&](const QByteArray& version, const QByteArray& extra, const QByteArray& path,
                       const QByteArray& body) {
        return "POST " + path + " " + version + "\r\nHost: x\r\n" + extra +
               "X-Site-User: " + login.user.toUtf8().toPercentEncoding() +
               "\r\nX-Site-Password: " + login.password.toUtf8().toPercentEncoding() +
               "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    };
    // Reads one reply by its length; false when the connection ended first.
    auto readReply = [](QTcpSocket& socket, QByteArray* body) {
        QByteArray data;
        QElapsedTimer clock;
        clock.start();
        // Bytes pile up in data until the head is complete and then until the body is. Reading
        // until the connection ends, as the tests above do, would not work here, because a kept
        // connection stays open after its reply.
        while (clock.elapsed() < 10000) {
            const qsizetype end = data.indexOf("\r\n\r\n");
            if (end >= 0) {
                // Header names are the same in capitals or small letters, so the head is lowered
                // before the search. The 15 is the length of "content-length:"; from
                // "content-length: 42" the part up to the line's end is " 42", which trimmed gives
                // 42.
                const QByteArray head = data.left(end).toLower();
                const qsizetype at = head.indexOf("content-length:");
                const qsizetype length =
                    head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
                // The reply is complete when data holds the head, the 4 bytes of the blank line
                // and the whole body. With a head of 100 bytes and a length of 42 that is 146
                // bytes.
                if (data.size() >= end + 4 + length) {
                    *body = data.mid(end + 4, length);
                    return true;
                }
            }
            // A closed socket can still hold bytes that came just before the close, so the reading
            // stops only when there are none left.
            if (socket.state() != QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0)
                return false;
            socket.waitForReadyRead(200);
            data += socket.readAll();
        }
        return false;
    };
    // Gives the site up to five seconds to end the connection, waiting in short steps so that the
    // close is noticed soon after it comes.
    auto closedSoon = [](QTcpSocket& socket) {
        QElapsedTimer clock;
        clock.start();
        while (socket.state() == QAbstractSocket::ConnectedState && clock.elapsed() < 5000)
            socket.waitForDisconnected(200);
        return socket.state() != QAbstractSocket::ConnectedState;
    };

    QTcpSocket kept;
    kept.connectToHost(m_site->url(), quint16(m_site->port()));
    ASSERT_TRUE(kept.waitForConnected(5000));
    // Each reply is read to its end before the next request is written. readReply keeps its bytes
    // in a local, so anything that arrived beyond the current reply would be lost to the next
    // call.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        kept.write(request("HTTP/1.1", {}, "/exchange", "select count(*) from b_orgs"));
        QByteArray body;
        ASSERT_TRUE(readReply(kept, &body));
        EXPECT_TRUE(body.contains("count") || body.contains("[[")) << body.left(200).toStdString();
        EXPECT_EQ(kept.state(), QAbstractSocket::ConnectedState);
    }

    struct Case {
        const char* name;
        QByteArray version, extra, path;
    } cases[] = {{"asks to close", "HTTP/1.1", "Connection: close\r\n", "/exchange"},
                 {"HTTP/1.0", "HTTP/1.0", {}, "/exchange"},
                 {"unknown path", "HTTP/1.1", {}, "/other"}};
    // Each case gets a socket of its own, and what is judged is the end of the connection. The
    // third has the right login and a valid statement, so the path alone is what makes the site
    // refuse it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTcpSocket socket;
        socket.connectToHost(m_site->url(), quint16(m_site->port()));
        ASSERT_TRUE(socket.waitForConnected(5000));
        socket.write(request(c.version, c.extra, c.path, "select count(*) from b_orgs"));
        QByteArray body;
        readReply(socket, &body);
        EXPECT_TRUE(closedSoon(socket));
    }
}

// Gives the TEST_P cases above their Backend values; they have no parameter to run with otherwise.
// The TEST_F cases below choose their backends themselves and so stand outside it.
RZ_INSTANTIATE_DB_TEST(SiteSecurityTest);

// PostgreSQL: the site's login can reach nothing but the site's tables, and the site will
// not run as a superuser.
class SitePostgresRoleTest : public ::testing::Test
{
protected:
    // A skip in SetUp keeps the test's body from running, so the tests below can count on a
    // PostgreSQL server being there.
    void SetUp() override { RZ_SKIP_WITHOUT_POSTGRES(); }
};

// The corpus run in order on a site of each backend: every query gives the same rows on both
// (in any order), and every statement changes as many rows.
TEST_F(SitePostgresRoleTest, TheCorpusGivesTheSameRowsOnBothBackends)
{
    // Both sites live through the whole test, each with its own database, so the statements can be
    // given to them side by side.
    rztest::SiteServer lite(Backend::SQLite);
    rztest::SiteServer pg(Backend::PostgreSQL);
    ASSERT_TRUE(lite.started()) << lite.error().toStdString();
    ASSERT_TRUE(pg.started()) << pg.error().toStdString();
    TWebConnectionEx a({lite.url(), lite.port(), {}}, rztest::siteCredentials());
    TWebConnectionEx b({pg.url(), pg.port(), {}}, rztest::siteCredentials());
    QFile f(QStringLiteral(REZ_TEST_DATA_DIR "/site_statements.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QList<std::pair<QString, QString>> entries; // title, text
    // A line that starts with "## " opens an entry with the rest as its title, "# " lines are left
    // out, and other lines join the text of the latest entry with their line breaks kept. What
    // stands before the first title is ignored.
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("## ")))
            entries.append({line.mid(3), QString()});
        else if (!entries.isEmpty() && !line.startsWith(QLatin1String("# ")))
            entries.last().second += line + QLatin1Char('\n');
    }
    // Keeps a file that is empty or cut short from passing the test with little or nothing
    // compared; the count of queries at the end does the same for the titles.
    ASSERT_GT(entries.size(), 30);
    // Turns each row into one string and sorts the rows, since a query without an ORDER BY may
    // give them in another order on each backend. A null is written as <null> so that it does not
    // compare equal to an empty string: (5, null) becomes 5|<null>.
    const auto rowsOf = [](const ResultSet& set) {
        QStringList rows;
        for (int r = 0; r < set.rowCount(); ++r) {
            QStringList values;
            for (int c = 0; c < set.fieldCount(); ++c) {
                const QVariant v = set.value(r, c);
                values.append(v.isNull() ? QStringLiteral("<null>") : v.toString());
            }
            rows.append(values.join(QLatin1Char('|')));
        }
        rows.sort();
        return rows;
    };
    int queries = 0;
    // The order of the file matters, because an execute entry changes data that later entries
    // read. The first word of the title, not the text, decides how an entry is sent, and a title
    // that begins otherwise is not run.
    for (const auto& [title, text] : entries) {
        SCOPED_TRACE(title.toStdString());
        if (title.startsWith(QLatin1String("select"))) {
            ResultSet x, y;
            ASSERT_GT(a.SelectAtSite(text, x), 0) << a.GetConnectionLastError().toStdString();
            ASSERT_GT(b.SelectAtSite(text, y), 0) << b.GetConnectionLastError().toStdString();
            EXPECT_EQ(x.fieldCount(), y.fieldCount());
            // EXPECT_EQ goes on after a mismatch, so the loop stops at the shorter list and does
            // not read past the end of the other.
            for (int c = 0; c < qMin(x.fieldCount(), y.fieldCount()); ++c)
                EXPECT_EQ(x.fields()[c].type, y.fields()[c].type) << c;
            EXPECT_EQ(rowsOf(x), rowsOf(y));
            ++queries;
        } else if (title.startsWith(QLatin1String("execute"))) {
            EXPECT_EQ(a.ExecuteAtSite(text), b.ExecuteAtSite(text));
        }
    }
    EXPECT_GT(queries, 20);
}

TEST_F(SitePostgresRoleTest, TheSitesLoginReachesOnlyTheSitesTables)
{
    rztest::SiteServer site(Backend::PostgreSQL);
    ASSERT_TRUE(site.started()) << site.error().toStdString();
    db::ConnectionSettings asSite = site.database();
    // The address and database stay those of the site, and only the login changes. The test then
    // talks to PostgreSQL as the site does but without the site's check of the text, so what is
    // refused below is refused by the role's rights alone.
    asSite.user = site.role();
    // Rebuilds the password from the role's name: mid(8) drops the first eight characters, so a
    // name that goes on with abc after them gives site-abc. It has to match what the test server
    // set for the role.
    asSite.password = QStringLiteral("site-") + site.role().mid(8);
    db::Connection c;
    c.open(asSite);
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT current_setting('is_superuser')")).toString(),
              QStringLiteral("off"));
    // The reads come first to show that the login works and has its rights on the site's tables;
    // otherwise the refusals below could come from a role that can do nothing at all.
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM b_orgs")).toInt(), 4);
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM b_org_details1")).toInt(), 3);
    // The list covers files on the server, new tables, temporary ones included, and changes to the
    // tables the role may read. Deleting from site_schema_version is refused as well, although
    // that table is in the same database.
    for (const char* sql :
         {"SELECT lo_import('/etc/hostname')", "SELECT pg_read_file('/etc/hostname')",
          "SELECT pg_ls_dir('.')", "CREATE TABLE pwn (id int)", "COPY who TO '/tmp/pwn'",
          "DROP TABLE who", "DELETE FROM site_schema_version", "ALTER TABLE who ADD x int",
          "CREATE TEMP TABLE pwn (id int)"}) {
        SCOPED_TRACE(sql);
        EXPECT_THROW(c.exec(QString::fromLatin1(sql)), std::exception);
    }
    c.close();

    // Started with the superuser's login, the site refuses to run.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The login is passed in the environment and the address as an argument, server:port/database.
    // Port 0 asks the system for a free port, so this second process cannot collide with the site
    // already running.
    env.insert(QStringLiteral("REZ_SITE_PG_USER"), site.database().user);
    env.insert(QStringLiteral("REZ_SITE_PG_PASSWORD"), site.database().password);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(REZ_SITE_SERVER), {QStringLiteral("--postgres"),
                                              QStringLiteral("%1:%2/%3")
                                                  .arg(site.database().server)
                                                  .arg(site.database().port)
                                                  .arg(site.database().database),
                                              QStringLiteral("--port"), QStringLiteral("0")});
    // The process must end by itself. A site that accepted the login would go on serving, and the
    // wait would run out after 30 seconds.
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_NE(p.exitCode(), 0);
    // A failed exit alone could also come from a wrong address or password. The word in the error
    // output ties it to the superuser check.
    EXPECT_TRUE(p.readAllStandardError().contains("superuser"));
}

} // namespace
