// Table copies between a local database and the real site server on loopback, on each backend
// (the site runs on the same backend as the local database).
#include "core/inbound_gate.h"
#include "core/session.h"
#include "db/connection.h"
#include "db/transaction.h"
#include "db/values.h"
#include "exchange/site/sync_class.h"
#include "exchange/site/sync_schemas.h"
#include "exchange/site/web_connection.h"
#include "support/db_fixture.h"
#include "support/demo_session.h"
#include "support/modal_answer.h"
#include "support/site_server.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>

using namespace exchange;

namespace
{

// The refusal text is compared whole with both the dialog and LastError, so it must match the
// copier's message to the letter, spaces included.
const QString kNoWholeTable = QStringLiteral("خطا در بروز رساني کد -8859. با پشتيبان تماس بگيريد");

// An HTTP peer on loopback in front of the real site: each request goes to the site as it came,
// and the body of the site's reply comes back through `damage`.
class DamagingProxy
{
public:
    // Listening begins in the constructor, so port() can be written into a configuration as soon
    // as the object exists. `damage` gets the reply's body alone and returns what the client shall
    // read instead.
    DamagingProxy(int sitePort, std::function<QByteArray(QByteArray)> damage)
        : m_sitePort(sitePort), m_damage(std::move(damage))
    {
        // Port 0 lets the system pick a free port, so proxies made one after another, or test runs
        // side by side, do not compete for a fixed number.
        m_server.listen(QHostAddress::LocalHost, 0);
        // These handlers run from the event loop of the thread that made the proxy. A client in
        // the same thread must therefore keep its event loop turning while it waits, or its
        // request is not picked up.
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            // One newConnection signal may stand for more than one waiting socket, hence the loop
            // until the queue gives null. The sockets are children of m_server and go with it at
            // the latest.
            while (QTcpSocket* s = m_server.nextPendingConnection())
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { take(s); });
        });
    }
    int port() const { return m_server.serverPort(); }

private:
    // The length a head gives its body.
    static qint64 bodyLength(const QByteArray& head)
    {
        // Splitting at the line feed leaves a carriage return at the end of each line, which
        // trimmed() takes off. The header's name with its colon is 15 characters: "Content-Length:
        // 42\r" gives " 42\r" after mid(15), and then 42.
        for (const QByteArray& line : head.split('\n'))
            if (line.toLower().startsWith("content-length:"))
                return line.mid(15).trimmed().toLongLong();
        // A head without the header counts as having no body, so such a message is complete at its
        // blank line.
        return 0;
    }
    // Runs on each readyRead and does nothing until the request is whole. Then it forwards the
    // request, waits for the site's reply in place, and answers on the client's socket.
    void take(QTcpSocket* s)
    {
        // TCP may deliver a request in pieces of any size, so the bytes are gathered across calls
        // rather than read as one message.
        m_in += s->readAll();
        const qsizetype head = m_in.indexOf("\r\n\r\n");
        // A request is whole at head + 4 + body bytes, the 4 being the blank line's "\r\n\r\n".
        // With a head of 200 bytes and a body of 50 that is 254; with fewer the method returns and
        // the next readyRead tries again.
        if (head < 0 || m_in.size() < head + 4 + bodyLength(m_in.left(head))) return;
        const QByteArray request = m_in;
        // Emptied before the forwarding starts, so the following request does not begin with the
        // bytes of this one.
        m_in.clear();
        // A local socket driven by blocking waits needs no event loop of its own. The thread
        // stands still meanwhile, so the site must answer from outside this thread.
        QTcpSocket site;
        site.connectToHost(QHostAddress::LocalHost, quint16(m_sitePort));
        site.waitForConnected(10000);
        site.write(request);
        QByteArray reply;
        qsizetype replyHead = -1;
        // While no head has been found the first test alone decides, so the length is not read
        // from a head that is not there yet. Afterwards the loop runs until the body has the
        // length its head announced.
        while (replyHead < 0 || reply.size() < replyHead + 4 + bodyLength(reply.left(replyHead))) {
            // Thirty seconds without a byte, or a closed connection, ends the wait, so a silent
            // site cannot hang the test run.
            if (!site.waitForReadyRead(30000)) break;
            reply += site.readAll();
            replyHead = reply.indexOf("\r\n\r\n");
        }
        const QByteArray body = m_damage(reply.mid(replyHead + 4));
        // The head is written anew with the length of the damaged body. The client thus sees a
        // well-formed HTTP reply, and only the content can make it fail, not a length that
        // disagrees with the bytes.
        s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                 QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        // Qt sends what is still buffered before it closes, so the reply is not cut short here.
        // The close keeps the promise of "Connection: close", and each further request opens a new
        // connection.
        s->disconnectFromHost();
    }

    QTcpServer m_server;
    int m_sitePort;
    std::function<QByteArray(QByteArray)> m_damage;
    // One buffer serves the whole proxy, not one per socket, so requests have to come one after
    // another.
    QByteArray m_in;
};

// Fixture with two databases: a() is the local one and site() is the one behind the site server.
// Tests arrange and check both directly with SQL, and only the copy under test goes over HTTP.
class TableSyncTest : public rztest::WithSiteServer<>
{
protected:
    void SetUp() override
    {
        WithSiteServer<>::SetUp();
        // A fatal failure or a skip in the base SetUp merely returns from that function. Without
        // this test the lines below would go on with a fixture that was not set up.
        if (HasFatalFailure() || IsSkipped()) return;
        m_session.RegionId = rztest::demo::kRegion;
        m_session.YearId = rztest::demo::kYear;
        m_session.UserCode = QStringLiteral("admin");
        // The session keeps a pointer to the local database, so it must not be used after the
        // fixture has closed that database.
        m_session.a = &a();
    }

    // Each call gives a new copier whose Failed, LastError, LogLines and RowCount owe nothing to
    // an earlier run. Tests that make two transfers with one copier do so on purpose and read
    // these fields after each.
    std::unique_ptr<TSyncClass> sync()
    {
        auto s = std::make_unique<TSyncClass>(a(), m_session);
        s->TrayAnimation = false;
        return s;
    }

    // Local units of region 1301 with ids from `first`, each with a text, a date, a float and
    // flags.
    void addLocalUnits(qint64 first, int count, const QString& name = QStringLiteral("واحد %1"))
    {
        // Names count from 1 while ids count from `first`, so with 900001 the two agree: i = 122
        // gives id 900123, name "واحد 123", found_year 1382 and active 0. The third in
        // a_first_floor has no exact binary or short decimal form, which makes the floats less
        // convenient than round ones.
        for (int i = 0; i < count; ++i)
            a().exec(
                QStringLiteral(
                    "INSERT INTO b_orgs (id, name, region_id, state_id, section_id, organ_type_id, "
                    "org_types_id, active, tajzie, tajzie_date, a_first_floor, found_year, degree) "
                    "VALUES (?, ?, 1301, 1, 1, 1, 1, ?, 0, ?, ?, ?, 2)"),
                {first + i, name.arg(i + 1), i % 2,
                 QDateTime(QDate(2024, 3, 1 + i % 28), QTime(9, 30)), 1.0 / 3.0 + i,
                 1380 + i % 10});
    }
    // The condition is appended to the statement as it stands, so it must be valid SQL; values
    // belong in `values`, one for each question mark. "1 = 1" counts the whole table.
    qint64 siteCount(const QString& where, const QVariantList& values = {})
    {
        return site()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM b_orgs WHERE ") + where, values)
            .toLongLong();
    }
    // The site refuses a unit of this name.
    void siteRefusesName(const QString& name)
    {
        // Both forms refuse the row inside the site's database, but with different words: the
        // trigger says 'refused by the site', the constraint is known by its name ck_refuse.
        // Checks on the message accept either. A caller must drop t_refuse or ck_refuse before
        // asking for another refusal, since the names are fixed, and should first clear rows that
        // already break the rule.
        if (backend() == rztest::Backend::SQLite)
            site().exec(QStringLiteral(
                            "CREATE TRIGGER t_refuse BEFORE INSERT ON b_orgs WHEN NEW.name = '%1' "
                            "BEGIN SELECT RAISE(ABORT, 'refused by the site'); END")
                            .arg(name));
        else
            site().exec(QStringLiteral("ALTER TABLE b_orgs ADD CONSTRAINT ck_refuse CHECK (name IS "
                                       "NULL OR name <> '%1')")
                            .arg(name));
    }

    // A request for sending the units with ids from 900000 up, which leaves the region's seeded
    // units such as 130101 out of the copy. The request only points to `log`, so the list must
    // outlive the transfer; a null pointer is allowed.
    TransferRequest sendUnits(QStringList* log)
    {
        TransferRequest r;
        r.TableName = QStringLiteral("b_orgs");
        // Direction 2 sends to the site and 1 receives from it. Requests below that leave
        // Direction alone are receives.
        r.Direction = 2;
        // ImportType 2 updates a row found by Keys and inserts it otherwise; ImportType 1 deletes
        // the rows of the condition first and then inserts.
        r.ImportType = 2;
        r.LogAtSite = 1;
        r.WhereText = {QStringLiteral("region_id = ? and id >= ?"), {1301, 900000}};
        r.Keys = {QStringLiteral("id")};
        r.Log = log;
        return r;
    }

    foundation::Session m_session;
};

TEST_P(TableSyncTest, SendsRequestsOfFiftyAndTheSiteTakesThemAllOrNone)
{
    // Which row the site refuses, and how many rows the site then holds: the requests are
    // 1-50, 51-100 and 101-120, and the site takes the send whole or not at all.
    struct Case {
        int refused; // 0: none
        qint64 kept;
    };
    // The refused row is the first of the first request, one inside the second, and the very last.
    // With 120 the earlier hundred rows were acceptable by themselves, so a count of 0 shows that
    // they are not kept ahead of the rest.
    for (const Case c : {Case{0, 120}, Case{1, 0}, Case{75, 0}, Case{120, 0}}) {
        SCOPED_TRACE(c.refused);
        // Every case starts level: the local ids are about to be inserted again, and rows or log
        // entries left at the site by the case before would be counted in this one.
        a().exec(QStringLiteral("DELETE FROM b_orgs"));
        site().exec(QStringLiteral("DELETE FROM b_orgs WHERE id >= 900000"));
        site().exec(QStringLiteral("DELETE FROM paygah_logs"));
        addLocalUnits(900001, 120);
        // Names carry the row's number, so refusing "واحد 75" hits exactly id 900075, the 25th row
        // of the second request.
        if (c.refused) siteRefusesName(QStringLiteral("واحد %1").arg(c.refused));
        auto s = sync();
        s->SyncRegionId = rztest::demo::kRegion;
        QStringList log;
        s->TransferTable(sendUnits(&log));
        EXPECT_EQ(siteCount(QStringLiteral("id >= 900000")), c.kept);
        // One log row has to carry the full 120. A log written for each request would show 50, 50
        // and 20 and give 0 here.
        const qint64 logged =
            site()
                .scalar(QStringLiteral("SELECT COUNT(*) FROM paygah_logs WHERE table_name = "
                                       "'b_orgs' AND recordcount = 120 AND username = 'admin'"))
                .toLongLong();
        const bool counted = s->LogLines.join(QLatin1Char('\n'))
                                 .contains(QStringLiteral("120 سطر در سايت بروز رساني شد"));
        if (c.refused == 0) {
            EXPECT_FALSE(s->Failed) << s->LastError.toStdString();
            EXPECT_EQ(logged, 1);
            EXPECT_TRUE(counted);
            EXPECT_EQ(s->RowCount, 120);
            // The id and name show that values kept to their own row, and sync_region_id shows
            // that the sender's region was put on it, a column the local insert does not fill.
            EXPECT_EQ(
                siteCount(QStringLiteral("id = 900007 AND sync_region_id = 1301 AND name = ?"),
                          {QStringLiteral("واحد 7")}),
                1);
        } else {
            EXPECT_TRUE(s->Failed);
            EXPECT_EQ(logged, 0);
            EXPECT_FALSE(counted);
            EXPECT_EQ(s->RowCount, 0);
            // The site's refusal, once: no part of a staged send is sent twice. The user reads
            // it in Persian; the site's English words are kept in the log file.
            const QRegularExpression refusal(
                QStringLiteral("جزئيات آن در فايل گزارش انتقال اطلاعات ثبت شد|ck_refuse"));
            // The size is checked for exactly one: none would mean that the user is not told, two
            // that a refused request was repeated.
            EXPECT_EQ(log.filter(refusal).size(), 1) << log.join(QLatin1Char('\n')).toStdString();
            EXPECT_FALSE(
                log.join(QLatin1Char('\n')).contains(QStringLiteral("refused by the site")));
            // LogLines keeps the site's own wording, unlike the request's Log checked above, so
            // the cause can still be found there.
            EXPECT_TRUE(
                s->LogLines.join(QLatin1Char('\n'))
                    .contains(QRegularExpression(QStringLiteral("refused by the site|ck_refuse"))));
            // The refusal must go before the next case, which creates one under the same name with
            // another row's name in it.
            if (backend() == rztest::Backend::SQLite)
                site().exec(QStringLiteral("DROP TRIGGER t_refuse"));
            else
                site().exec(QStringLiteral("ALTER TABLE b_orgs DROP CONSTRAINT ck_refuse"));
        }
    }
}

TEST_P(TableSyncTest, SendsAndReceivesTextsUnchanged)
{
    // Each text aims at one way of spoiling it: quotes, markup and a backslash at escaping;
    // Persian digits and Arabic letter forms at normalising; characters of four UTF-8 bytes, which
    // take two QChars each, at narrow encodings; and the words TRUE and False at conversion of
    // truth values inside text.
    const QStringList texts = {QStringLiteral("O'Brien \"quoted\" <tag> & back\\slash"),
                               QStringLiteral("مدرسه 'نمونه' ۱۲۳ ي ك"),
                               QStringLiteral("four bytes 😀𝄞 end"), QStringLiteral("TRUE False")};
    for (int i = 0; i < texts.size(); ++i)
        a().exec(QStringLiteral("INSERT INTO b_orgs (id, name, region_id, address, tajzie) VALUES "
                                "(?, ?, 1301, ?, 0)"),
                 {900001 + i, texts[i], texts[i]});
    auto s = sync();
    QStringList log;
    s->TransferTable(sendUnits(&log));
    ASSERT_FALSE(s->Failed) << s->LastError.toStdString();
    for (int i = 0; i < texts.size(); ++i)
        EXPECT_EQ(site()
                      .scalar(QStringLiteral("SELECT name FROM b_orgs WHERE id = ?"), {900001 + i})
                      .toString(),
                  texts[i]);

    // With the local rows gone, the texts read back below can only have come from the site.
    a().exec(QStringLiteral("DELETE FROM b_orgs"));
    TransferRequest r;
    r.TableName = QStringLiteral("b_orgs");
    r.Direction = 1;
    r.ImportType = 1;
    // Conditions of a receive name their columns through the alias F of the table.
    r.WhereText = {QStringLiteral("F.id >= ?"), {900000}};
    s->TransferTable(r);
    ASSERT_FALSE(s->Failed) << s->LastError.toStdString();
    for (int i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(a().scalar(QStringLiteral("SELECT name FROM b_orgs WHERE id = ?"), {900001 + i})
                      .toString(),
                  texts[i]);
        // The address is compared only after the round trip, so it covers both directions at once;
        // the name was also checked at the site.
        EXPECT_EQ(
            a().scalar(QStringLiteral("SELECT address FROM b_orgs WHERE id = ?"), {900001 + i})
                .toString(),
            texts[i]);
    }
}

TEST_P(TableSyncTest, NoClickOrKeyReachesTheProgramWhileAReceiveWrites)
{
    // The recursion yields i from 0 to 2999, so ids 900000 to 902999. That many rows give the
    // receive several progress calls past position 0, which the test needs for its two rounds of
    // input.
    site().exec(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < 3000) "
        "INSERT INTO b_orgs (id, name, region_id, state_id, section_id, organ_type_id, "
        "org_types_id, active, tajzie) SELECT 900000 + i, 'x', 1301, 1, 1, 1, 1, 1, 0 FROM n"));
    // Another window of the program, whose button saves a row and whose field takes a key.
    QWidget other;
    other.resize(300, 120);
    auto* save = new QPushButton(QStringLiteral("ذخيره"), &other);
    save->setGeometry(20, 20, 120, 40);
    auto* field = new QLineEdit(&other);
    field->setGeometry(20, 70, 120, 30);
    other.show();
    // Clicks need a window that is really on the screen, so the test stops here if it does not
    // appear.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    int inside = 0, outside = 0;
    // The handler stands for any code of the program that writes to the same connection. Run
    // during a receive, its insert would become part of the receive's transaction and share its
    // fate.
    QObject::connect(save, &QPushButton::clicked, [&] {
        // transactionDepth() above 0 means the click arrived while a transaction was open on the
        // local database. The conditional chooses which counter is raised, so a failure tells the
        // two situations apart.
        ++(a().transactionDepth() > 0 ? inside : outside);
        a().exec(QStringLiteral("INSERT INTO al_logs (type, region_id) VALUES ('saved', 1301)"));
    });
    // The user clicks and types while the received rows are written: the input waits in the
    // event queue for the copy's next look at it.
    const auto click = [&] {
        const QPoint at = save->rect().center();
        // postEvent takes ownership of the event, so it has to be allocated with new. The event
        // only joins the queue and reaches the button when somebody processes events.
        QCoreApplication::postEvent(save, new QMouseEvent(QEvent::MouseButtonPress, at,
                                                          save->mapToGlobal(at), Qt::LeftButton,
                                                          Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(save, new QMouseEvent(QEvent::MouseButtonRelease, at,
                                                          save->mapToGlobal(at), Qt::LeftButton,
                                                          Qt::NoButton, Qt::NoModifier));
        QCoreApplication::postEvent(
            field, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
    };
    int posted = 0;
    TransferRequest r;
    r.TableName = QStringLiteral("b_orgs");
    r.Direction = 1;
    r.ImportType = 1;
    r.WhereText = {QStringLiteral("F.id >= ?"), {900000}};
    // Progress is called from within the transfer, so whatever it does happens between the
    // copier's own steps, on the same thread.
    r.Progress = [&](qint64 position, qint64) {
        // Position 0 is passed over because no row has been handled yet. Two rounds are enough,
        // and the limit keeps the 150 ms sleep from being paid at every call.
        if (position == 0 || posted == 2) return;
        ++posted;
        click();
        QTest::mouseClick(save, Qt::LeftButton); // and one delivered at once
        QTest::keyClick(field, Qt::Key_B);
        QThread::msleep(150); // the copy's next look at the event loop is due
    };
    auto s = sync();
    s->TransferTable(r);
    ASSERT_FALSE(s->Failed) << s->LastError.toStdString();
    // Without this the zero counts below would also hold if no input had been made at all.
    ASSERT_EQ(posted, 2);
    EXPECT_EQ(inside, 0) << "a save inside the receive's transaction";
    // Input is dropped, not kept for later: a click saved up until after the copy would raise
    // `outside`.
    EXPECT_EQ(outside, 0) << "the input of the copy's time is dropped";
    EXPECT_TRUE(field->text().isEmpty()) << field->text().toStdString();
    // All 3000 rows arrived, so holding back the input did not cost the receive any of its own
    // work.
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_orgs WHERE id >= 900000")).toInt(),
              3000)
        << s->LogLines.join(u'\n').toStdString();
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT COUNT(*) FROM al_logs WHERE type = 'saved'")).toInt(), 0);
    // Afterwards the window is the user's again.
    click();
    // Delivers the posted press, release and key. With the block lifted the same events that were
    // swallowed before now count once each.
    QCoreApplication::processEvents();
    EXPECT_EQ(outside, 1);
    EXPECT_EQ(field->text(), QStringLiteral("a"));
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT COUNT(*) FROM al_logs WHERE type = 'saved'")).toInt(), 1);
}

TEST_P(TableSyncTest, WholeTableDeleteIsRefusedAndTheSiteUntouched)
{
    addLocalUnits(900001, 3);
    // The whole table is counted, not just the test's rows, because a delete without a condition
    // would take the seeded units as well.
    const qint64 before = siteCount(QStringLiteral("1 = 1"));
    QString shown;
    // The answer is arranged before the transfer since the dialog holds up TransferTable until it
    // is closed. The text is read first, as the widget cannot be relied on after close().
    answerNextModal([&](QWidget* w) {
        shown = dialogText(w);
        w->close();
    });
    auto s = sync();
    s->SyncRegionId = 12;
    TransferRequest r = sendUnits(nullptr);
    // Delete-then-insert is what makes the condition vital here: the delete at the site runs with
    // it.
    r.ImportType = 1;
    // Two spaces are not an empty string but limit nothing either, so the check has to look at the
    // trimmed text. The assignment also drops the bound values set by sendUnits.
    r.WhereText = {QStringLiteral("  ")};
    s->TransferTable(r);
    EXPECT_EQ(shown, kNoWholeTable);
    EXPECT_TRUE(s->Failed);
    EXPECT_EQ(s->LastError, kNoWholeTable);
    EXPECT_EQ(siteCount(QStringLiteral("1 = 1")), before);
}

TEST_P(TableSyncTest, ReceivesByOneTwoOrThreeKeys)
{
    // The site's unit gets section 1 and a new name. Comparing it with the local row's section
    // decides below whether the third key matches.
    site().exec(QStringLiteral("UPDATE b_orgs SET section_id = 1, name = ? WHERE id = 130101"),
                {QStringLiteral("نام تازه")});
    struct Case {
        QStringList keys;
        int localSection; // of the local row 130101
        bool updated;     // the local row takes the site's name
        int refused;      // the insert of a row found by no key meets the local primary key
    };
    // In the first two cases section 3 does not matter, as it is no key; in the third all keys
    // agree. In the last the blank second key is passed over but section_id still counts: 3
    // locally against 1 at the site finds no row, so an insert of id 130101 is tried and refused.
    // Had the list ended at the blank, id alone would have matched.
    const Case cases[] = {
        {{QStringLiteral("id")}, 3, true, 0},
        {{QStringLiteral("id"), QStringLiteral("region_id")}, 3, true, 0},
        {{QStringLiteral("id"), QStringLiteral("region_id"), QStringLiteral("section_id")},
         1,
         true,
         0},
        {{QStringLiteral("id"), QString(), QStringLiteral("section_id")}, 3, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys.join(QLatin1Char(',')).toStdString());
        a().exec(QStringLiteral("DELETE FROM b_orgs"));
        a().exec(
            QStringLiteral(
                "INSERT INTO b_orgs (id, name, region_id, section_id, tajzie) VALUES (130101, ?, "
                "1301, ?, 0)"),
            {QStringLiteral("نام قديم"), c.localSection});
        auto s = sync();
        QStringList log;
        TransferRequest r;
        r.TableName = QStringLiteral("b_orgs");
        r.ImportType = 2;
        r.WhereText = {QStringLiteral("F.region_id = ?"), {1301}};
        r.Keys = c.keys;
        r.Log = &log;
        s->TransferTable(r);
        // A single refused row does not fail this kind of receive; it is reported in ErrorLines
        // and the others go in.
        EXPECT_FALSE(s->Failed) << s->LastError.toStdString();
        EXPECT_EQ(
            a().scalar(QStringLiteral("SELECT name FROM b_orgs WHERE id = 130101")).toString(),
            c.updated ? QStringLiteral("نام تازه") : QStringLiteral("نام قديم"));
        // The site's other units of the region are inserted.
        EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_orgs")).toInt(), 3);
        // The refused row is named by its key, once in the last case and not at all in the others.
        EXPECT_EQ(s->ErrorLines.filter(QStringLiteral("id=130101")).size(), c.refused)
            << s->ErrorLines.join(QLatin1Char('\n')).toStdString();
        // RowCount leaves the refused row out: the region has 3 units at the site, so the last
        // case gives 2, though the local table still holds 3 rows with the old one.
        EXPECT_EQ(s->RowCount, 3 - c.refused);
    }
}

TEST_P(TableSyncTest, ReceivedDatesComeFromTheirTextCompanion)
{
    // The time 14:30 is there to be lost, which shows which of the two columns the receive reads.
    site().exec(QStringLiteral("UPDATE b_orgs SET tajzie_date = ? WHERE id = 130101"),
                {QDateTime(QDate(2024, 3, 1), QTime(14, 30))});
    auto s = sync();
    TransferRequest r;
    r.TableName = QStringLiteral("b_orgs");
    r.ImportType = 1;
    r.WhereText = {QStringLiteral("F.id = ?"), {130101}};
    s->TransferTable(r);
    ASSERT_FALSE(s->Failed) << s->LastError.toStdString();
    // A date column is asked for twice, as itself and as a text named with _strdate. Style 111 of
    // convert writes year/month/day without a time.
    EXPECT_TRUE(s->ColumnText.contains(
        QStringLiteral(",[tajzie_date], convert(varchar , tajzie_date , 111) as "
                       "tajzie_date_strdate,")))
        << s->ColumnText.toStdString();
    EXPECT_FALSE(s->ColumnText.contains(QStringLiteral("lastuser")));
    const QDateTime got = db::toDateTime(
        a().query(QStringLiteral("SELECT tajzie_date FROM b_orgs WHERE id = 130101")).first());
    // The value was built from the text companion, so 2024-03-01 14:30 arrives as midnight of the
    // same day.
    EXPECT_EQ(got, QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
    // The transfer writes its log file even though this request gives no Log list.
    EXPECT_FALSE(s->lastLogFile().isEmpty());
    EXPECT_TRUE(QFile::exists(s->lastLogFile()));
}

TEST_P(TableSyncTest, AFailedOrDamagedReplyLeavesTheLocalTableAsItWas)
{
    // These names tell local rows from received ones. Ids cannot, because the site has units
    // 130101 and 130102 too.
    addLocalUnits(130101, 3, QStringLiteral("محلي %1"));
    struct Case {
        const char* what;
        std::function<void()> damage;
        std::function<void()> undo;
    };
    // The first case makes the request ask for a column that the site does not know; the second
    // lets the site answer with a value the local side cannot read as a number. Each `undo` puts
    // back what its `damage` changed, so the cases do not depend on each other.
    const Case cases[] = {
        {"a column the site lacks",
         [&] { a().exec(QStringLiteral("ALTER TABLE b_orgs ADD COLUMN only_here INTEGER")); },
         [&] { a().exec(QStringLiteral("ALTER TABLE b_orgs DROP COLUMN only_here")); }},
        {"a value that is no number",
         [&] {
             site().exec(
                 QStringLiteral("UPDATE b_orgs SET destroy_reason = 'abc' WHERE id = 130102"));
         },
         [&] {
             site().exec(
                 QStringLiteral("UPDATE b_orgs SET destroy_reason = NULL WHERE id = 130102"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.damage();
        auto s = sync();
        QStringList log;
        TransferRequest r;
        r.TableName = QStringLiteral("b_orgs");
        r.ImportType = 1;
        r.WhereText = {QStringLiteral("F.region_id = ?"), {1301}};
        r.Log = &log;
        s->TransferTable(r);
        EXPECT_TRUE(s->Failed);
        EXPECT_FALSE(s->LastError.trimmed().isEmpty());
        // The receive is a delete-then-insert for region 1301, so finding all three local names
        // afterwards means that nothing of the delete remained.
        EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_orgs WHERE name LIKE ?"),
                             {QStringLiteral("محلي%")})
                      .toInt(),
                  3);
        c.undo();
    }
}

// The rows of a reply are applied as they are read: a damage far into the reply is found after
// rows before it were written, and the whole receive is rolled back all the same.
TEST_P(TableSyncTest, AReplyDamagedFarInRollsTheWholeReceiveBack)
{
    addLocalUnits(130101, 3, QStringLiteral("محلي %1"));
    {
        // One transaction around the thousand inserts saves a commit for every row. The commit has
        // to come before the transfers, which read through the site's server.
        db::Tx tx(site());
        // Ids from 2000000 mark the rows that can only have come in the reply, and their number
        // makes the reply long enough to be damaged late.
        for (int i = 0; i < 1000; ++i)
            site().exec(QStringLiteral("INSERT INTO b_orgs (id, name, region_id, state_id, "
                                       "section_id, organ_type_id, org_types_id, active, tajzie, "
                                       "degree) VALUES (?, ?, 1301, 1, 1, 1, 1, 1, 0, 2)"),
                        {2000000 + i, QStringLiteral("سايت %1").arg(i)});
        tx.commit();
    }
    // Where the rows of the last third of the reply begin.
    auto farIn = [](const QByteArray& body) { return body.indexOf("],[", body.size() * 2 / 3); };
    struct Case {
        const char* what;
        std::function<QByteArray(QByteArray)> damage;
        bool fails;
    };
    // The untouched reply comes first and proves that the proxy itself does no harm. The rest work
    // at p, the place of "],[": keeping p + 5 bytes leaves two characters of the next row, ",1" at
    // p adds a value before the closing bracket, and "x" at p + 2 gives "],x[".
    const Case cases[] = {
        {"the reply as the site sent it", [](QByteArray b) { return b; }, false},
        {"cut off", [&](QByteArray b) { return b.left(farIn(b) + 5); }, true},
        {"a row longer than its fields", [&](QByteArray b) { return b.insert(farIn(b), ",1"); },
         true},
        {"a stray word between rows", [&](QByteArray b) { return b.insert(farIn(b) + 2, "x"); },
         true},
    };
    // The copier takes the site's address from this file, so rewriting it puts the proxy between
    // the two without touching the copier.
    const QString ini = m_folder + QStringLiteral("/config/rezaroruzuDat.Ini");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The proxy lives for one case and must outlast the transfer. Its port changes each time,
        // which is why the file is written inside the loop.
        DamagingProxy proxy(m_site->port(), c.damage);
        QFile file(ini);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Both sections point to the proxy, so the transfer passes through it whichever of them it
        // uses.
        file.write(QStringLiteral("[DataCenter]\nURL=127.0.0.1\nProxyPort=%1\n[SetadConnection]\n"
                                  "URL=127.0.0.1\nProxyPort=%1\n")
                       .arg(proxy.port())
                       .toUtf8());
        // Closing flushes the text to disk before the copier reads the file.
        file.close();
        auto s = sync();
        QStringList log;
        qint64 position = 0;
        qint64 size = 0;
        TransferRequest r;
        r.TableName = QStringLiteral("b_orgs");
        r.ImportType = 1;
        r.WhereText = {QStringLiteral("F.region_id = ?"), {1301}};
        r.Log = &log;
        // Only the last report is kept. After a failure it tells how far reading had come,
        // measured against the total in `size`.
        r.Progress = [&](qint64 p, qint64 m) {
            position = p;
            size = m;
        };
        s->TransferTable(r);
        const int local =
            a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_orgs WHERE name LIKE ?"),
                       {QStringLiteral("محلي%")})
                .toInt();
        const int received =
            a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_orgs WHERE id >= 2000000")).toInt();
        EXPECT_EQ(s->Failed, c.fails) << s->LastError.toStdString();
        if (!c.fails) {
            // The success case replaces the region's rows: 1000 new units and the site's 3 seeded
            // ones make a RowCount of 1003, and no local name is left.
            EXPECT_EQ(received, 1000);
            EXPECT_EQ(local, 0);
            EXPECT_EQ(s->RowCount, 1003);
            // Back to the starting state, since the failing cases that follow expect three local
            // rows and no received ones.
            a().exec(QStringLiteral("DELETE FROM b_orgs WHERE region_id = 1301"));
            addLocalUnits(130101, 3, QStringLiteral("محلي %1"));
            continue;
        }
        // The message must be the one for an unreadable reply; another error would mean that the
        // damage was not what stopped the receive.
        EXPECT_TRUE(s->LastError.contains(TWebConnectionEx::unreadableReplyText().trimmed()))
            << s->LastError.toStdString();
        // Rows past the first blocks had been read when the damage was found.
        EXPECT_GT(position, size / 2);
        EXPECT_EQ(local, 3);
        EXPECT_EQ(received, 0);
        EXPECT_EQ(s->RowCount, 0);
        // A success line in the user's log would contradict the rollback, so none may have been
        // written on the way.
        EXPECT_TRUE(log.filter(QStringLiteral("سطر از سايت دريافت شد")).isEmpty());
    }
}

TEST_P(TableSyncTest, SchemaRunIsLogged)
{
    const int table =
        a().scalar(QStringLiteral("SELECT id FROM al_tables WHERE table_name = 'b_orgs'")).toInt();
    // The schema gets three fields from the dictionary. Ids are looked up by name, so the test
    // does not depend on the dictionary's numbering.
    for (const char* field : {"id", "name", "region_id"})
        a().exec(QStringLiteral("INSERT INTO al_sync_schema_fields (schema_id, field_id) SELECT 7, "
                                "id FROM al_fields "
                                "WHERE table_id = ? AND field_name = ?"),
                 {table, QString::fromLatin1(field)});
    // A run that is already open, with terminated at 0. The first transfer is expected to close
    // this row rather than add one of its own.
    a().exec(
        QStringLiteral(
            "INSERT INTO al_sync_schema_logs (schema_id, logdate, terminated) VALUES (7, ?, 0)"),
        {QDateTime::currentDateTime()});
    auto s = sync();
    TransferRequest r;
    r.SchemaId = 7;
    r.TableName = QStringLiteral("b_orgs");
    // With AllColumns off the columns come from the fields stored for schema 7, which ColumnList
    // confirms below.
    r.AllColumns = false;
    r.ImportType = 2;
    r.Keys = {QStringLiteral("id")};
    r.WhereText = {QStringLiteral("F.region_id = ?"), {1301}};
    s->TransferTable(r);
    ASSERT_FALSE(s->Failed) << s->LastError.toStdString();
    EXPECT_EQ(s->ColumnList, QStringList({QStringLiteral("id"), QStringLiteral("name"),
                                          QStringLiteral("region_id")}));
    // Still one row, so the open run was taken up; the next check shows that it was closed.
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT COUNT(*) FROM al_sync_schema_logs WHERE schema_id = 7"))
            .toInt(),
        1);
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT terminated FROM al_sync_schema_logs WHERE schema_id = 7"))
            .toInt(),
        1);
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_orgs WHERE region_id = 1301")).toInt(),
        3);

    a().exec(QStringLiteral("ALTER TABLE b_orgs ADD COLUMN only_here INTEGER"));
    // The new column has to be in the dictionary as well as in the table, because the schema
    // refers to fields by id. The highest id plus one is free.
    const int field = a().scalar(QStringLiteral("SELECT MAX(id) + 1 FROM al_fields")).toInt();
    a().exec(
        QStringLiteral(
            "INSERT INTO al_fields (id, table_id, field_name, datatype) VALUES (?, ?, 'only_here', "
            "'int')"),
        {field, table});
    a().exec(
        QStringLiteral("INSERT INTO al_sync_schema_fields (schema_id, field_id) VALUES (7, ?)"),
        {field});
    s->TransferTable(r); // the site lacks the column
    EXPECT_TRUE(s->Failed);
    // The earlier run was closed, so the one open row found now belongs to this failed transfer.
    EXPECT_EQ(a().scalar(QStringLiteral(
                             "SELECT COUNT(*) FROM al_sync_schema_logs WHERE schema_id = 7 AND "
                             "terminated = 0"))
                  .toInt(),
              1); // a receive that failed at the site leaves its run open
}

TEST_P(TableSyncTest, UnitCopyKeepsHeadquartersColumnsAndTheDegreeOfType24)
{
    site().exec(
        QStringLiteral("UPDATE b_orgs SET degree = 1, name = ? WHERE id IN (130101, 130102)"),
        {QStringLiteral("نام ستاد")});
    // Unit 130101 is of type 24 and 130102 of type 1, both with degree 3 against the site's 1, so
    // the type alone explains a different outcome. Unit 130109 has no name and tests the filter.
    a().exec(QStringLiteral(
        "INSERT INTO b_orgs (id, name, region_id, section_id, organ_type_id, org_types_id, degree, "
        "tajzie, found_year) VALUES (130101, 'x', 1301, 1, 1, 24, 3, 0, 1390), "
        "(130102, 'y', 1301, 1, 1, 1, 3, 0, 1391), (130109, NULL, 1301, 1, 1, 1, 3, 0, 1392)"));
    auto s = sync();
    TransferRequest r;
    r.TableName = QStringLiteral("b_orgs");
    r.Direction = 2;
    r.ImportType = 2;
    r.EndpointKind = 1;
    r.Keys = {QStringLiteral("id")};
    r.WhereText = {QStringLiteral("F.region_id = ?"), {1301}};
    s->TransferOrgsTable(r);
    ASSERT_FALSE(s->Failed) << s->LastError.toStdString();
    // These columns are left out of the send altogether, so the site's values cannot be
    // overwritten by local ones.
    for (const char* gone : {"org_code", "section_id", "organ_type_id", "org_types_id", "sex_id",
                             "name", "address_type_id"})
        EXPECT_FALSE(s->ColumnList.contains(QString::fromLatin1(gone))) << gone;
    // For type 24 the site's degree stays at 1, while the next unit takes the local 3.
    EXPECT_EQ(site().scalar(QStringLiteral("SELECT degree FROM b_orgs WHERE id = 130101")).toInt(),
              1);
    EXPECT_EQ(site().scalar(QStringLiteral("SELECT degree FROM b_orgs WHERE id = 130102")).toInt(),
              3);
    // found_year did arrive for the same unit, so its unchanged degree and name are not just a row
    // that was never sent.
    EXPECT_EQ(
        site().scalar(QStringLiteral("SELECT found_year FROM b_orgs WHERE id = 130101")).toInt(),
        1390);
    EXPECT_EQ(site().scalar(QStringLiteral("SELECT name FROM b_orgs WHERE id = 130101")).toString(),
              QStringLiteral("نام ستاد"));
    EXPECT_EQ(siteCount(QStringLiteral("id = 130109")), 0); // a unit without a name stays local
}

TEST_P(TableSyncTest, DownloadReplacesTheRowsOfTheConditionInOneTransaction)
{
    a().exec(QStringLiteral("DELETE FROM b_haghtad_allowed"));
    // Rows 1 and 50 meet the condition for region 1301 and year 6 and are to be replaced; row 60
    // is of region 1302 and must survive.
    a().exec(QStringLiteral(
        "INSERT INTO b_haghtad_allowed (id, personnel_id, region_id, year_id) VALUES "
        "(1, 7, 1301, 6), (50, 8, 1301, 6), (60, 9, 1302, 6)"));
    auto s = sync();
    QStringList log;
    TransferRequest r;
    r.TableName = QStringLiteral("b_haghtad_allowed");
    r.KeyColumn = QStringLiteral("id");
    r.WhereText = {QStringLiteral("region_id = ? and year_id =?"), {1301, 6}};
    r.Log = &log;
    // DownloadTableXml returns 0 on success and -1 on failure, and sets Failed to match.
    EXPECT_EQ(s->DownloadTableXml(r), 0);
    ASSERT_FALSE(s->Failed) << s->LastError.toStdString();
    EXPECT_EQ(s->TargetTable, QStringLiteral("b_haghtad_allowed"));
    const db::Rows rows =
        a().query(QStringLiteral("SELECT id, personnel_id FROM b_haghtad_allowed ORDER BY id"));
    // Two received rows and the row of region 1302. Local row 50 is gone, and row 1 now has
    // personnel 1001 instead of 7.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows.value(0, 1).toInt(), 1001);
    EXPECT_EQ(rows.value(1, 1).toInt(), 1002);
    EXPECT_EQ(rows.value(2, 0).toInt(), 60); // another region's row stays
    EXPECT_EQ(s->RowCount, 2);
    EXPECT_TRUE(
        log.join(QLatin1Char('\n')).contains(QStringLiteral("تعداد 2 سطر از سايت دريافت شد.")));
    // A new local row takes a key past the received ones.
    a().exec(QStringLiteral(
        "INSERT INTO b_haghtad_allowed (personnel_id, region_id, year_id) VALUES (5, 1301, 7)"));

    // A row the local table refuses: everything is rolled back, the deleted rows too.
    site().exec(QStringLiteral("UPDATE b_haghtad_allowed SET personnel_id = NULL WHERE id = 2"));
    log.clear();
    // The same request and copier are used again, so Failed and LastError must be set by this run
    // and not left from the successful one.
    EXPECT_EQ(s->DownloadTableXml(r), -1);
    EXPECT_TRUE(s->Failed);
    // Four rows: the two received earlier, the one of region 1302, and the one just inserted for
    // year 7, which lies outside the condition. A delete left standing would show fewer.
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_haghtad_allowed")).toInt(), 4);
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT personnel_id FROM b_haghtad_allowed WHERE id = 1"))
                  .toInt(),
              1001);
    EXPECT_FALSE(s->LastError.isEmpty());
    EXPECT_TRUE(
        s->LogLines.last().contains(QStringLiteral("تغييرات داده برگشت داده شد")) ||
        s->LogLines.join(QLatin1Char('\n')).contains(QStringLiteral("تغييرات داده برگشت داده شد")));
}

TEST_P(TableSyncTest, ExportSendsBatchesOfAThousandThroughXmlDocuments)
{
    addLocalUnits(900001, 2500);
    struct Case {
        int refused; // 0: none
        qint64 kept;
    };
    // A batch the site refuses leaves the table as it was: none of the send's rows.
    for (const Case c : {Case{0, 2500}, Case{1500, 0}}) {
        SCOPED_TRACE(c.refused);
        site().exec(QStringLiteral("DELETE FROM b_orgs WHERE id >= 900000"));
        site().exec(QStringLiteral("DELETE FROM paygah_logs"));
        // Row 1500 falls in the second batch, rows 1001 to 2000, so a good batch lies on either
        // side of the refused one.
        if (c.refused) siteRefusesName(QStringLiteral("واحد %1").arg(c.refused));
        auto s = sync();
        QStringList log;
        QList<qint64> positions;
        TransferRequest r;
        r.TableName = QStringLiteral("b_orgs");
        r.LogAtSite = 1;
        r.KeyColumn = QStringLiteral("id");
        r.WhereText = {QStringLiteral("F.id >= ?"), {900000}};
        r.Log = &log;
        r.Progress = [&](qint64 position, qint64) { positions << position; };
        s->ExportDataEx(r);
        // Position 0 is reported twice, then the number of rows before the second and third
        // batches. The list is the same for the refused send, so the third batch is still gone
        // through after a bad row in the second, and the log line for 2001 to 2500 is expected in
        // both cases.
        EXPECT_EQ(positions, (QList<qint64>{0, 0, 1000, 2000}));
        EXPECT_EQ(siteCount(QStringLiteral("id >= 900000 AND sync_region_id = 1301")), c.kept);
        // As with the other send there is one log row for all 2500 rows, not one for each batch,
        // and none if the send was refused.
        const qint64 logged =
            site()
                .scalar(QStringLiteral("SELECT COUNT(*) FROM paygah_logs WHERE recordcount = 2500"))
                .toLongLong();
        EXPECT_TRUE(log.join(QLatin1Char('\n'))
                        .contains(QStringLiteral(" :ارسال رکورد ها  ... : 2001 تا 2500 ...")))
            << log.join(QLatin1Char('\n')).toStdString();
        if (c.refused == 0) {
            EXPECT_FALSE(s->Failed) << s->LastError.toStdString();
            EXPECT_EQ(logged, 1);
            EXPECT_TRUE(
                log.last().contains(QStringLiteral("تعداد 2500 سطر در سايت بروز رساني شد")));
            // Row 123 was made with i = 122, so its found_year is 1380 + 2 = 1382.
            EXPECT_EQ(siteCount(QStringLiteral("id = 900123 AND name = ? AND found_year = ?"),
                                {QStringLiteral("واحد 123"), 1380 + 122 % 10}),
                      1);
        } else {
            EXPECT_TRUE(s->Failed);
            EXPECT_EQ(logged, 0);
            EXPECT_FALSE(s->LastError.isEmpty());
            if (backend() == rztest::Backend::SQLite)
                site().exec(QStringLiteral("DROP TRIGGER t_refuse"));
            else
                site().exec(QStringLiteral("ALTER TABLE b_orgs DROP CONSTRAINT ck_refuse"));
        }
    }
    // Another export replaces the region's rows instead of doubling them.
    auto s = sync();
    TransferRequest r;
    r.TableName = QStringLiteral("b_orgs");
    r.KeyColumn = QStringLiteral("id");
    r.WhereText = {QStringLiteral("F.id >= ?"), {900000}};
    s->ExportDataEx(r);
    ASSERT_FALSE(s->Failed) << s->LastError.toStdString();
    EXPECT_EQ(siteCount(QStringLiteral("id >= 900000")), 2500);
}

// An XML send stopped part-way (the site ended after its first batch) leaves the site's table
// as it was, for either form; the next send completes it.
TEST_P(TableSyncTest, AnInterruptedXmlSendLeavesTheTableAsItWas)
{
    addLocalUnits(900001, 2500);
    // One helper for both XML forms: ExportDataEx if exportMode is set, UpdateInsertEx otherwise.
    // `at` may be empty, and its calls end before send returns, so capturing it by reference
    // holds.
    auto send = [&](bool exportMode, const std::function<void(qint64)>& at) {
        auto s = sync();
        TransferRequest r;
        r.TableName = QStringLiteral("b_orgs");
        r.KeyColumn = QStringLiteral("id");
        r.WhereText = {QStringLiteral("F.id >= ?"), {900000}};
        r.Progress = [&](qint64 position, qint64) {
            if (at) at(position);
        };
        if (exportMode)
            s->ExportDataEx(r);
        else
            s->UpdateInsertEx(r);
        return !s->Failed;
    };
    // A complete send first, so the interrupted ones have 2500 rows at the site to spoil.
    ASSERT_TRUE(send(true, {}));
    const auto named = [&](const QString& name) {
        return siteCount(QStringLiteral("id >= 900000 AND name LIKE ?"), {name});
    };
    ASSERT_EQ(named(QStringLiteral("واحد %")), 2500);
    // The same ids now carry another name, so the name at the site tells which send wrote a row.
    a().exec(QStringLiteral("UPDATE b_orgs SET name = 'دوم' WHERE id >= 900000"));
    for (const bool exportMode : {true, false}) {
        SCOPED_TRACE(exportMode);
        EXPECT_FALSE(send(exportMode, [&](qint64 position) {
            // Position 2000 is the last one reported for 2500 rows, so the site goes away late in
            // the send, with most rows already past.
            if (position == 2000) m_site->kill();
        }));
        // The site has to be up again for the next round, and the counts are taken only after the
        // restart, when anything half done would have had its chance to show.
        ASSERT_TRUE(m_site->restart()) << m_site->error().toStdString();
        // All old names and no new ones: a mixture would mean that part of a send became visible.
        EXPECT_EQ(named(QStringLiteral("واحد %")), 2500);
        EXPECT_EQ(named(QStringLiteral("دوم")), 0);
    }
    // The same data goes through after two broken sends, so what they left behind does not stand
    // in the way. The total of 2500 below rules out doubled rows.
    EXPECT_TRUE(send(true, {}));
    EXPECT_EQ(named(QStringLiteral("دوم")), 2500);
    EXPECT_EQ(siteCount(QStringLiteral("id >= 900000")), 2500);
}

TEST_P(TableSyncTest, ExportSendsEveryRowOfSparseIdentities)
{
    a().exec(QStringLiteral("DELETE FROM b_haghtad_allowed"));
    // The gaps between the ids are far larger than a batch, so a walk through id ranges that
    // stopped at an empty range would lose rows. personnel_id is id + 1, which lets one condition
    // check each row's content at the site.
    for (const int id : {5, 5000, 99999, 1234567})
        a().exec(QStringLiteral("INSERT INTO b_haghtad_allowed (id, personnel_id, region_id, "
                                "year_id) VALUES (?, ?, "
                                "1301, 7)"),
                 {id, id + 1});
    auto s = sync();
    TransferRequest r;
    r.TableName = QStringLiteral("b_haghtad_allowed");
    // Year 7 picks only these four rows at the site too. No KeyColumn is given, so the export has
    // to do without one.
    r.WhereText = {QStringLiteral("year_id = ?"), {7}};
    s->ExportDataEx(r);
    ASSERT_FALSE(s->Failed) << s->LastError.toStdString();
    EXPECT_EQ(
        site()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM b_haghtad_allowed WHERE year_id = 7 AND "
                                   "sync_region_id = 1301 AND personnel_id = id + 1"))
            .toInt(),
        4);
}

TEST_P(TableSyncTest, UpdateInsertKeepsTextsAndUpdatesByTheKey)
{
    const QString text = QStringLiteral("a'b\"c<d>&e TRUE False\nخط دوم\t😀");
    // Unit 130101 exists at the site and must be updated, 900001 does not and must be inserted, so
    // one send takes both paths. The second row's null float stands beside the first row's 1.5.
    a().exec(QStringLiteral(
                 "INSERT INTO b_orgs (id, name, region_id, active, tajzie, a_first_floor) VALUES "
                 "(130101, ?, 1301, 1, 0, 1.5), (900001, 'new', 1301, 0, 0, NULL)"),
             {text});
    auto s = sync();
    QStringList log;
    TransferRequest r;
    r.TableName = QStringLiteral("b_orgs");
    r.KeyColumn = QStringLiteral("id");
    r.WhereText = {QStringLiteral("F.region_id = ?"), {1301}};
    r.Log = &log;
    s->UpdateInsertEx(r);
    ASSERT_FALSE(s->Failed) << s->LastError.toStdString()
                            << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(site().scalar(QStringLiteral("SELECT name FROM b_orgs WHERE id = 130101")).toString(),
              text);
    EXPECT_DOUBLE_EQ(
        site()
            .scalar(QStringLiteral("SELECT a_first_floor FROM b_orgs WHERE id = 130101"))
            .toDouble(),
        1.5);
    EXPECT_EQ(site().scalar(QStringLiteral("SELECT name FROM b_orgs WHERE id = 900001")).toString(),
              QStringLiteral("new"));
    // One row for the id shows an update; a plain insert would have failed or doubled it.
    EXPECT_EQ(siteCount(QStringLiteral("id = 130101")), 1);
    EXPECT_EQ(siteCount(QStringLiteral("id = 130102")), 1); // not sent, kept
}

// Every table a sync schema can name (the dictionary's tables the schema editor offers) is at
// the site with its columns and the site's region column, and every statement the client's
// builders make for it is one the site takes: each table gets a row of its own, which a send
// schema, an XML export and a receive schema carry against the real site.
TEST_P(TableSyncTest, ASyncSchemaRunsOnEveryExchangedTable)
{
    const db::Rows tables = a().query(
        QStringLiteral("SELECT id, table_name FROM al_tables WHERE id < 1000 ORDER BY id"));
    // Guards against an empty or shortened dictionary, with which the loops below would pass
    // having tested next to nothing.
    ASSERT_GT(tables.size(), 100);
    int withRow = 0;
    for (int i = 0; i < tables.size(); ++i) {
        const QString table = tables.value(i, 1).toString();
        QStringList names, marks;
        QVariantList values;
        for (const SyncColumn& c : syncTableColumns(a(), table)) {
            // The database fills identity and read-only columns itself, so an insert may not name
            // them.
            if (c.identity || c.readOnly) continue;
            names << c.name;
            marks << QStringLiteral("?");
            switch (c.kind) {
            case SyncKind::Integer:
            case SyncKind::BigInt:
                // The number differs from table to table and is used for all whole-number columns
                // of one row.
                values << 970000 + i;
                break;
            case SyncKind::Bit:
                values << 1;
                break;
            case SyncKind::Float:
                values << 1.5;
                break;
            case SyncKind::DateTime:
                values << QDateTime(QDate(2024, 3, 1), QTime(9, 30));
                break;
            case SyncKind::Blob:
                values << QVariant();
                break;
            default:
                // Two characters at most, as i % 10 gives a single digit, so the text also fits
                // narrow columns.
                values << QStringLiteral("ت%1").arg(i % 10);
            }
        }
        if (names.isEmpty()) continue;
        try {
            a().exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                         .arg(table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                     values);
            ++withRow;
        } catch (const std::exception&) {
            // a view, or a row the table's own checks refuse: its statements are sent without it
        }
    }
    // Refused inserts are swallowed above, so this floor makes sure that enough tables really
    // carry a row.
    EXPECT_GT(withRow, 60);
    // Failures are gathered and shown together at the end, so one run names every table at fault
    // instead of stopping at the first.
    QStringList failed;
    int refusedReceives = 0;
    // Sends by update-or-insert (a delete-then-insert copy needs a condition; the XML export
    // below deletes the region's rows), then the receives.
    for (const auto& [direction, importType] : {std::pair{2, 2}, std::pair{1, 2}}) {
        for (int i = 0; i < tables.size(); ++i) {
            SyncSchema schema;
            schema.tableId = tables.value(i, 0).toInt();
            schema.importExport = direction;
            schema.importType = importType;
            schema.targetType = 4;
            schema.starFields = true;
            // Rows are matched by the table's first column (the site may hold rows of its own).
            schema.masterField[0] =
                a().scalar(QStringLiteral("SELECT MIN(id) FROM al_fields WHERE table_id = ?"),
                           {schema.tableId});
            // A new copier for each table, or an earlier table's Failed and LastError could be
            // read as this one's.
            auto s = sync();
            s->SyncRegionId = rztest::demo::kRegion;
            QStringList log;
            s->RunSchema(schema, {}, &log);
            // A receive into a table the session's copies may not write is refused whole.
            const QString refused =
                foundation::InboundGate(a(), m_session).tableRefusal(tables.value(i, 1).toString());
            // The gate concerns writes to the local database, so only receives are held against
            // it. The transfer has to fail, and with exactly the text the gate gives for the
            // table.
            if (direction == 1 && !refused.isEmpty()) {
                if (!s->Failed || s->LastError != refused)
                    failed << QStringLiteral("not refused %1").arg(tables.value(i, 1).toString());
                ++refusedReceives;
                // This failure was expected, so it must not reach the general check below.
                continue;
            }
            if (s->Failed)
                failed << QStringLiteral("%1/%2 %3: %4")
                              .arg(direction)
                              .arg(importType)
                              .arg(tables.value(i, 1).toString(),
                                   s->LastError + log.join(QLatin1Char(' ')));
        }
    }
    // The XML export of each table's rows.
    for (int i = 0; i < tables.size(); ++i) {
        auto s = sync();
        TransferRequest r;
        r.TableName = tables.value(i, 1).toString();
        r.KeyColumn =
            syncTableColumns(a(), r.TableName).value(0).name; // the site's own rows give way
        s->ExportDataEx(r);
        if (s->Failed)
            failed << QStringLiteral("xml %1: %2")
                          .arg(r.TableName, s->LastError + s->ErrorLines.join(QLatin1Char(' ')));
    }
    EXPECT_TRUE(failed.isEmpty()) << failed.size() << "\n"
                                  << failed.join(QLatin1Char('\n')).toStdString();
    // Shows that the gate was met for a fair number of tables and that the branch above did not go
    // unused.
    EXPECT_GT(refusedReceives, 10);
}

// A TEST_P is only a pattern until it is instantiated; this line makes the tests above run for the
// backends.
RZ_INSTANTIATE_DB_TEST(TableSyncTest);

} // namespace
