#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QSemaphore>
#include <QSet>
#include <QTcpServer>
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
// Connections that hold a place without sending a whole head (no credentials are known before
// it) are bounded: a head must be whole soon after its first byte; one address holds only a
// part of the places with connections waiting for a head, a new one of an address at its limit
// taking the place of the address's one that has waited longest; and when every place is taken
// a new connection takes the place of the one that has waited longest for a head, so that a
// client with credentials still gets in. A connection whose client sent its whole head at once
// is never ended for another.
// A reply is written out before anything more is read, so a client that half-closed its
// socket after its request is answered.
namespace site
{

class SiteService;

struct HttpLimits {
    qsizetype maxBody = qsizetype(16) << 20;
    qsizetype maxHeader = 16 * 1024;
    int workers = 4;        // requests run at once
    int queued = 64;        // requests waiting beyond those; more are answered "busy"
    int connections = 256;  // open connections; when all are taken, a new one takes the
                            // place of the one waiting longest for its request's head
    int perAddress = 64;    // connections from one address waiting for a head; a new one ends
                            // the address's one waiting longest
    int idleMs = 60 * 1000; // a connection that sends nothing this long is closed
    int headMs = 10 * 1000; // a request's head must be whole this long after its first byte
};

class ConnectionThread;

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
    // A connection's thread has closed its socket: it holds no place while the thread ends.
    void connectionClosed() { ++closed_; }
    // Ends the address's connections waiting longest for a head while it has more waiting than
    // its limit (called once a new connection is seen to wait).
    void keepToLimit(const QHostAddress& peer);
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
    // Ends the connection (of the address, when given) that has waited longest for a head;
    // false when none waits.
    bool endLongestWaiting(const QHostAddress* peer);
    // Connections of the address waiting for a head.
    int waitingFrom(const QHostAddress& peer) const;

    SiteService& service_;
    HttpLimits limits_;
    QSemaphore running_;
    std::atomic<int> inFlight_{0};
    int open_ = 0;   // connections whose thread has not ended, ended ones still closing among them
    int ending_ = 0; // of those, the ones ended to make room
    std::atomic<int> closed_{0}; // and those closed whose thread is still ending
    QSet<ConnectionThread*> threads_;
};

} // namespace site
