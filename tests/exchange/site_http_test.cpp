// The site server's HTTP reader under clients that do not behave: slow heads that try to hold
// every connection, heads that are not HTTP, conflicting lengths and half-closed sockets.
#include "exchange/site/site_endpoint.h"
#include "exchange/site/web_connection.h"
#include "exchange/site_test_base.h"
#include "platform/ini_file.h"
#include "support/site_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QThread>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using exchange::TWebConnectionEx;
using platform::ResultSet;
using rztest::Backend;

namespace
{

const QString kHttpBadRequest = QStringLiteral("درخواست نامعتبر است");

class SiteHttpTest : public rztest::SiteTestBase
{
protected:
    // A connection to the site from a loopback address of its own (127.0.0.x).
    std::unique_ptr<QTcpSocket> connectFrom(const QString& from)
    {
        auto socket = std::make_unique<QTcpSocket>();
        if (!socket->bind(QHostAddress(from), 0)) return nullptr;
        socket->connectToHost(m_site->url(), quint16(m_site->port()));
        if (!socket->waitForConnected(5000)) return nullptr;
        return socket;
    }
    // A request head with the site's credentials.
    static QByteArray head(const QByteArray& extra, qsizetype length,
                           const QByteArray& eol = "\r\n")
    {
        const exchange::SiteCredentials login = rztest::siteCredentials();
        return "POST /exchange HTTP/1.1" + eol + "Host: x" + eol +
               "X-Site-User: " + login.user.toUtf8().toPercentEncoding() + eol +
               "X-Site-Password: " + login.password.toUtf8().toPercentEncoding() + eol + extra +
               "Content-Length: " + QByteArray::number(length) + eol + eol;
    }
    // All the site sends until it closes the connection, or until the time is up.
    static QByteArray readToEnd(QTcpSocket& socket, int ms)
    {
        QByteArray data;
        QElapsedTimer clock;
        clock.start();
        while (socket.state() == QAbstractSocket::ConnectedState && clock.elapsed() < ms) {
            socket.waitForReadyRead(100);
            data += socket.readAll();
        }
        return data + socket.readAll();
    }
    // Lets the sockets learn what the site did with them.
    static void settle(std::vector<std::unique_ptr<QTcpSocket>>& sockets, int ms)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            QCoreApplication::processEvents();
            for (auto& s : sockets)
                if (s->state() == QAbstractSocket::ConnectedState) s->waitForReadyRead(0);
            QThread::msleep(20);
        }
    }
    static int stillOpen(const std::vector<std::unique_ptr<QTcpSocket>>& sockets)
    {
        int n = 0;
        for (const auto& s : sockets)
            n += s->state() == QAbstractSocket::ConnectedState;
        return n;
    }
};

// 256 connections without credentials that send part of a head and then a byte now and then,
// from one address or spread over several, do not keep a client with credentials out; the
// head time is long here, so that they are still held while the client is served.
TEST_P(SiteHttpTest, SlowHeadsWithoutCredentialsDoNotKeepAClientOut)
{
    start({QStringLiteral("--head-ms"), QStringLiteral("60000")});
    struct Case {
        const char* name;
        int addresses;
    } cases[] = {{"one address", 1}, {"eight addresses", 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<QTcpSocket>> slow;
        for (int i = 0; i < 256; ++i) {
            auto s = connectFrom(QStringLiteral("127.0.0.%1").arg(2 + i % c.addresses));
            ASSERT_TRUE(s) << i;
            s->write("POST /exchange HTTP/1.1\r\nHost: x\r\n");
            s->flush();
            slow.push_back(std::move(s));
        }
        settle(slow, 500);
        for (auto& s : slow)
            if (s->state() == QAbstractSocket::ConnectedState) {
                s->write("X");
                s->flush();
            }
        settle(slow, 200);
        const int held = stillOpen(slow);
        EXPECT_GT(held, 0);
        auto site = connection();
        ResultSet rows;
        EXPECT_GT(site.SelectAtSite(QStringLiteral("select * from who"), rows), 0)
            << site.GetConnectionLastError().toStdString();
        // Still held: the client came through beside them, not after them.
        settle(slow, 100);
        EXPECT_GT(stillOpen(slow), 0);
        // One address holds fewer than the total.
        if (c.addresses == 1) {
            EXPECT_LT(held, 256);
        }
        slow.clear();
        QThread::msleep(300);
    }
}

// A head must be whole soon after its first byte: a byte now and then does not keep it open.
TEST_P(SiteHttpTest, AHeadMustArriveWholeSoonAfterItsFirstByte)
{
    start({QStringLiteral("--head-ms"), QStringLiteral("1500")});
    auto s = connectFrom(QStringLiteral("127.0.0.2"));
    ASSERT_TRUE(s);
    s->write("POST /exchange HTTP/1.1\r\n");
    QElapsedTimer clock;
    clock.start();
    while (s->state() == QAbstractSocket::ConnectedState && clock.elapsed() < 15000) {
        s->write("X");
        s->waitForBytesWritten(100);
        s->waitForReadyRead(300);
        s->readAll();
    }
    EXPECT_NE(s->state(), QAbstractSocket::ConnectedState) << "still open after 15 s";
    EXPECT_GE(clock.elapsed(), 1000);
    // A whole head in good time is answered as ever.
    auto site = connection();
    ResultSet rows;
    EXPECT_GT(site.SelectAtSite(QStringLiteral("select * from who"), rows), 0)
        << site.GetConnectionLastError().toStdString();
}

// Heads the site cannot take are answered at once as bad requests; a client that half-closes
// its socket after its request still gets its reply.
TEST_P(SiteHttpTest, BadHeadsAreRefusedAtOnceAndAHalfClosedClientIsAnswered)
{
    start();
    const QByteArray sql = "select count(*) n from who";
    struct Case {
        const char* name;
        QByteArray request;
        bool halfClose;
        bool answered; // the statement's rows, else a bad request
    } cases[] = {
        {"conflicting lengths", head("Content-Length: 5\r\n", sql.size()) + sql, false, false},
        {"conflicting lengths, the shorter last", head("Content-Length: 400\r\n", sql.size()) + sql,
         false, false},
        {"the same length twice",
         head("Content-Length: " + QByteArray::number(sql.size()) + "\r\n", sql.size()) + sql,
         false, true},
        {"bare line feeds", head({}, sql.size(), "\n") + sql, false, false},
        {"a bare line feed in one line", head("X-Other: a\nb\r\n", sql.size()) + sql, false, false},
        {"half-closed after the request", head({}, sql.size()) + sql, true, true},
        {"half-closed, asking to close", head("Connection: close\r\n", sql.size()) + sql, true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = connectFrom(QStringLiteral("127.0.0.1"));
        ASSERT_TRUE(s);
        s->write(c.request);
        ASSERT_TRUE(s->waitForBytesWritten(2000));
        if (c.halfClose) {
            ASSERT_EQ(::shutdown(int(s->socketDescriptor()), SHUT_WR), 0);
        }
        QElapsedTimer clock;
        clock.start();
        QByteArray reply;
        while (clock.elapsed() < 10000 && !reply.contains("\r\n\r\n") &&
               s->state() == QAbstractSocket::ConnectedState) {
            s->waitForReadyRead(100);
            reply += s->readAll();
        }
        reply += readToEnd(*s, 2000);
        EXPECT_LT(clock.elapsed(), 8000) << "answered only when the connection timed out";
        ASSERT_TRUE(reply.startsWith("HTTP/1.1 200")) << reply.left(300).toStdString();
        const QString text = QString::fromUtf8(reply);
        if (c.answered) {
            EXPECT_FALSE(text.contains(kHttpBadRequest));
            EXPECT_FALSE(reply.contains("faultstring")) << reply.left(400).toStdString();
        } else {
            EXPECT_TRUE(text.contains(kHttpBadRequest)) << reply.left(400).toStdString();
        }
    }
}

// 100 clients behind one address, each sending whole requests on connections of their own, are
// never reset, however many of their connections are open at once: each request is answered
// with its rows, or told that the site is busy when more wait than it queues; slow clients of
// that address beyond its limit are still cut.
TEST_P(SiteHttpTest, HonestClientsOfOneAddressAreNeverReset)
{
    start();
    const QByteArray sql = "select count(*) n from who";
    const QByteArray request = head("Connection: close\r\n", sql.size()) + sql;
    constexpr int kClients = 100;
    constexpr int kRequests = 20;
    const QByteArray busy = QStringLiteral("سايت مشغول است").toUtf8();
    std::atomic<int> answered{0};
    std::atomic<int> told{0};
    std::vector<QString> failures(kClients);
    const quint16 port = quint16(m_site->port());
    // Each client: a connection, the whole request in one write, its reply to the end.
    const auto client = [&](int who) {
        for (int i = 0; i < kRequests; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in to = {};
            to.sin_family = AF_INET;
            to.sin_port = htons(port);
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            QByteArray reply;
            QString failure;
            if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
                failure = QStringLiteral("connect: %1").arg(errno);
            } else if (::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) !=
                       request.size()) {
                failure = QStringLiteral("send: %1").arg(errno);
            } else {
                char buffer[4096];
                for (;;) {
                    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                    if (n > 0) {
                        reply.append(buffer, n);
                        continue;
                    }
                    if (n < 0) failure = QStringLiteral("recv: %1").arg(errno);
                    break;
                }
            }
            ::close(fd);
            const bool rows = !reply.contains("faultstring") && reply.contains("\"n\"");
            if (failure.isEmpty() &&
                !(reply.startsWith("HTTP/1.1 200") && (rows || reply.contains(busy))))
                failure = QStringLiteral("reply: ") + QString::fromUtf8(reply.left(300));
            if (!failure.isEmpty()) {
                failures[size_t(who)] = failure;
                return;
            }
            ++(rows ? answered : told);
        }
    };
    std::vector<std::thread> clients;
    for (int who = 0; who < kClients; ++who)
        clients.emplace_back(client, who);
    for (std::thread& t : clients)
        t.join();
    int failed = 0;
    for (const QString& f : failures)
        if (!f.isEmpty()) {
            if (failed++ < 3) ADD_FAILURE() << f.toStdString();
        }
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(answered.load() + told.load(), kClients * kRequests);
    EXPECT_GT(answered.load(), told.load());

    // Slow clients of the same address: no more than its limit are held.
    std::vector<std::unique_ptr<QTcpSocket>> slow;
    for (int i = 0; i < 100; ++i) {
        auto s = connectFrom(QStringLiteral("127.0.0.1"));
        ASSERT_TRUE(s) << i;
        s->write("POST /exchange HTTP/1.1\r\nHost: x\r\n");
        s->flush();
        slow.push_back(std::move(s));
    }
    settle(slow, 500);
    EXPECT_LE(stillOpen(slow), 64);
    EXPECT_GT(stillOpen(slow), 0);
    auto site = connection();
    ResultSet rows;
    EXPECT_GT(site.SelectAtSite(QStringLiteral("select * from who"), rows), 0)
        << site.GetConnectionLastError().toStdString();
}

RZ_INSTANTIATE_DB_TEST(SiteHttpTest);

} // namespace
