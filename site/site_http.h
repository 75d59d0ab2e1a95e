#pragma once

#include <QByteArray>
#include <QObject>
#include <QTcpServer>

class QThread;
#include <QSemaphore>
#include <QSet>
#include <atomic>

// The site's HTTP face, read by the site itself so that nothing of a request is kept before
// its credentials are checked:
//   POST /exchange  headers X-Site-User, X-Site-Password, X-Site-Connection (UTF-8, percent
//                   encoded) and Content-Length; body: the statement text in UTF-8
//   GET  /date      the site's date and time
// A request with wrong credentials or a body over the limit is answered at once with a fault
// packet and its body is never kept. Each connection has a thread of its own, which reads its
// requests, runs them and writes their replies; at most `workers` requests run at once (each
// on a database connection of the service's), so a slow one does not stall the others.
namespace site
{

class SiteService;

struct HttpLimits {
    qsizetype maxBody = qsizetype(16) << 20;
    qsizetype maxHeader = 16 * 1024;
    int workers = 4;          // requests run at once
    int queued = 64;          // requests waiting beyond those; more are answered "busy"
    int connections = 256;    // open connections; more are closed at once
    int idleMs = 60 * 1000;   // a connection that sends nothing this long is closed
};

class SiteHttpServer : public QTcpServer
{
public:
    SiteHttpServer(SiteService& service, const HttpLimits& limits);
    ~SiteHttpServer() override;

    // The port listened on (a free one when port is 0), or 0 when it cannot listen.
    quint16 start(const QHostAddress& address, quint16 port);

    SiteService& service() { return service_; }
    const HttpLimits& limits() const { return limits_; }
    // Takes a slot of the running requests and their queue; false when both are full.
    bool reserveSlot();
    void releaseSlot();
    // One of the `workers` places a request runs in, held for its run (waits for a free one).
    class RunningPlace
    {
    public:
        explicit RunningPlace(SiteHttpServer& s) : s_(s) { s_.running_.acquire(); }
        ~RunningPlace() { s_.running_.release(); }
        RunningPlace(const RunningPlace&) = delete;
        RunningPlace& operator=(const RunningPlace&) = delete;

    private:
        SiteHttpServer& s_;
    };

protected:
    void incomingConnection(qintptr handle) override;

private:
    SiteService& service_;
    HttpLimits limits_;
    QSemaphore running_;
    std::atomic<int> inFlight_{0};
    int open_ = 0;
    QSet<QThread*> threads_;
};

} // namespace site
