#include "site_http.h"

#include "site_service.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QPointer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <memory>
#include <poll.h>
#include <sys/socket.h>

namespace site
{

namespace
{

constexpr qsizetype kSlice = 256 * 1024;
constexpr qint64 kReadBuffer = 64 * 1024;
// How long a kept connection may wait for the client's next request.
constexpr int kKeepAliveMs = 5000;

const QString kTooLarge = QStringLiteral("حجم درخواست از حد مجاز سايت بيشتر است");
const QString kBadRequest = QStringLiteral("درخواست نامعتبر است");
const QString kBusy = QStringLiteral("سايت مشغول است؛ لطفا کمي بعد دوباره تلاش کنيد");

QString headerText(const QByteArray& value)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(value.trimmed()));
}

// A line feed without its carriage return: not a head the site reads.
bool hasBareLineFeed(const QByteArray& head)
{
    for (qsizetype i = head.indexOf('\n'); i >= 0; i = head.indexOf('\n', i + 1))
        if (i == 0 || head[i - 1] != '\r') return true;
    return false;
}

// A Content-Length value: digits only.
bool readLength(const QByteArray& value, qint64* length)
{
    if (value.isEmpty() || value.size() > 18) return false;
    for (const char c : value)
        if (c < '0' || c > '9') return false;
    *length = value.toLongLong();
    return true;
}

} // namespace

// The thread of one connection: its socket, its requests and its replies.
class ConnectionThread : public QThread
{
public:
    // Where the connection stands, seen by the server's thread when it needs a place. A new
    // connection is Fresh until its thread has read what it sent: a client that sent its whole
    // request at once is Busy from there, one that did not is WaitingForHead.
    enum class Phase { Fresh, WaitingForHead, Busy, Ended, Closed };

    ConnectionThread(SiteHttpServer* server, qintptr handle, const QHostAddress& peer)
        : server_(server), handle_(handle), peer_(peer)
    {
        waitingSince_ = QDeadlineTimer::current().deadline();
    }

    const QHostAddress& peer() const { return peer_; }
    qint64 waitingSince() const { return waitingSince_.load(); }
    bool waitingForHead() const { return phase_.load() == Phase::WaitingForHead; }
    // Ended by the server to make room.
    bool ended() const { return phase_.load() == Phase::Ended; }
    // The connection thread, its socket closed: the connection holds no place any more. False
    // when the server ended it.
    bool closed()
    {
        Phase now = phase_.load();
        while (now != Phase::Ended && !phase_.compare_exchange_weak(now, Phase::Closed)) {
        }
        return now != Phase::Ended;
    }

    // The connection thread: a head is whole, the request is its own now; false when the
    // connection was ended meanwhile.
    bool takeRequest()
    {
        Phase fresh = Phase::Fresh;
        if (phase_.compare_exchange_strong(fresh, Phase::Busy)) return true;
        Phase waiting = Phase::WaitingForHead;
        return phase_.compare_exchange_strong(waiting, Phase::Busy);
    }
    // The connection thread: what the client sent first holds no whole head; true when the
    // connection waits for its head from now on.
    bool lookedWithoutHead()
    {
        Phase fresh = Phase::Fresh;
        return phase_.compare_exchange_strong(fresh, Phase::WaitingForHead);
    }
    // The connection thread: the connection waits for its next head.
    void waitForHead()
    {
        waitingSince_ = QDeadlineTimer::current().deadline();
        Phase busy = Phase::Busy;
        phase_.compare_exchange_strong(busy, Phase::WaitingForHead);
    }
    // The server's thread: ends the connection when it still waits for a head.
    bool endWhileWaiting()
    {
        Phase waiting = Phase::WaitingForHead;
        if (!phase_.compare_exchange_strong(waiting, Phase::Ended)) return false;
        quit();
        return true;
    }

protected:
    void run() override;

private:
    SiteHttpServer* server_;
    qintptr handle_;
    QHostAddress peer_;
    std::atomic<Phase> phase_{Phase::Fresh};
    std::atomic<qint64> waitingSince_{0};
};

namespace
{

// One connection: its request read by hand (head first, then a body only when the head allows
// one), then one reply. An HTTP/1.1 client's connection then waits for its next request; a
// refused request, an HTTP/1.0 client or one that asks to close ends it.
class HttpConnection : public QObject
{
public:
    HttpConnection(SiteHttpServer* server, ConnectionThread* thread, QTcpSocket* socket)
        : QObject(socket), server_(server), thread_(thread), socket_(socket)
    {
        socket_->setReadBufferSize(kReadBuffer);
        idle_.setSingleShot(true);
        idle_.setInterval(server_->limits().idleMs);
        connect(&idle_, &QTimer::timeout, socket_, &QTcpSocket::abort);
        // The time a head's bytes may take, however they are spread.
        headTime_.setSingleShot(true);
        headTime_.setInterval(qMax(1, server_->limits().headMs));
        connect(&headTime_, &QTimer::timeout, socket_, &QTcpSocket::abort);
        connect(socket_, &QTcpSocket::readyRead, this, &HttpConnection::readSome);
        connect(socket_, &QTcpSocket::disconnected, socket_, &QObject::deleteLater);
        connect(socket_, &QTcpSocket::bytesWritten, this, &HttpConnection::pump);
        idle_.start();
        QMetaObject::invokeMethod(this, &HttpConnection::firstLook, Qt::QueuedConnection);
    }

    void sendReply(const QByteArray& status, const QByteArray& type, QByteArray body)
    {
        if (replied_) return;
        replied_ = true;
        if (state_ != State::Running) keepAlive_ = false;
        socket_->write(QByteArrayLiteral("HTTP/1.1 ") + status +
                       QByteArrayLiteral("\r\nContent-Type: ") + type +
                       QByteArrayLiteral("\r\nContent-Length: ") + QByteArray::number(body.size()) +
                       (keepAlive_ ? QByteArrayLiteral("\r\nConnection: keep-alive\r\n\r\n")
                                   : QByteArrayLiteral("\r\nConnection: close\r\n\r\n")));
        reply_ = std::move(body);
        sent_ = 0;
        if (state_ == State::Running)
            writeOut();
        else
            pump();
    }

private:
    enum class State { Head, Body, Running, Discard };

    // Reads what the client has sent so far: a whole head is taken as its request; without one
    // the connection waits for its head, and may be ended to make room for another.
    void firstLook()
    {
        if (socket_->bytesAvailable() > 0)
            readSome();
        else
            socket_->waitForReadyRead(0);
        if (thread_->lookedWithoutHead())
            QMetaObject::invokeMethod(
                server_, [server = server_, peer = thread_->peer()] { server->keepToLimit(peer); },
                Qt::QueuedConnection);
    }

    void fault(const QString& text, qint64 discard)
    {
        discardLeft_ = qMax<qint64>(0, qMin<qint64>(discard, server_->limits().maxBody));
        state_ = State::Discard;
        head_.clear();
        sendReply(QByteArrayLiteral("200 OK"), QByteArrayLiteral("application/json"),
                  SiteService::faultPacket(text));
        discardAvailable();
    }

    void discardAvailable()
    {
        const qint64 n = socket_->skip(qMin(socket_->bytesAvailable(), discardLeft_));
        if (n > 0) discardLeft_ -= n;
        if (socket_->bytesAvailable() > 0) socket_->skip(socket_->bytesAvailable());
        finishIfDone();
    }

    // Sends the reply a slice at a time as the socket drains; the connection closes once the
    // reply is out and what the peer still sends of a refused body has been read and dropped.
    void pump()
    {
        if (writingOut_) return;
        while (sent_ < reply_.size() && socket_->bytesToWrite() < kSlice) {
            const qsizetype n = qMin(kSlice, reply_.size() - sent_);
            socket_->write(reply_.constData() + sent_, n);
            sent_ += n;
        }
        finishIfDone();
    }

    // Writes a request's reply out whole before anything more is read from the socket: the
    // socket learns of a client's half-close only by reading, and then drops what it has not
    // written. Ends the connection when the client takes nothing for the idle time.
    void writeOut()
    {
        const int fd = int(socket_->socketDescriptor());
        QElapsedTimer stalled;
        stalled.start();
        writingOut_ = true;
        while (socket_->state() == QAbstractSocket::ConnectedState) {
            while (sent_ < reply_.size() && socket_->bytesToWrite() < kSlice) {
                const qsizetype n = qMin(kSlice, reply_.size() - sent_);
                socket_->write(reply_.constData() + sent_, n);
                sent_ += n;
            }
            const qint64 before = socket_->bytesToWrite();
            socket_->flush();
            if (socket_->bytesToWrite() == 0 && sent_ >= reply_.size()) break;
            if (socket_->bytesToWrite() < before)
                stalled.restart();
            else if (stalled.elapsed() > server_->limits().idleMs)
                break;
            pollfd p = {fd, POLLOUT, 0};
            ::poll(&p, 1, 200);
        }
        writingOut_ = false;
        if (socket_->bytesToWrite() > 0 || sent_ < reply_.size()) return socket_->abort();
        finishIfDone();
    }

    void finishIfDone()
    {
        if (!replied_ || sent_ < reply_.size() || discardLeft_ > 0) return;
        if (keepAlive_ && state_ == State::Running &&
            socket_->state() == QAbstractSocket::ConnectedState) {
            // Ready for the next request on this connection.
            replied_ = false;
            reply_ = QByteArray();
            sent_ = 0;
            state_ = State::Head;
            thread_->waitForHead();
            idle_.setInterval(qMin(kKeepAliveMs, server_->limits().idleMs));
            idle_.start();
            if (socket_->bytesAvailable() > 0)
                QMetaObject::invokeMethod(this, &HttpConnection::readSome, Qt::QueuedConnection);
            return;
        }
        if (socket_->state() == QAbstractSocket::ConnectedState) socket_->disconnectFromHost();
    }

    void readSome()
    {
        idle_.setInterval(server_->limits().idleMs);
        idle_.start();
        switch (state_) {
        case State::Head:
            readHead();
            break;
        case State::Body:
            readBody();
            break;
        case State::Running:
            // Nothing more belongs to the request; what comes is dropped unread into memory.
            socket_->skip(socket_->bytesAvailable());
            break;
        case State::Discard:
            discardAvailable();
            break;
        }
    }

    void readHead()
    {
        const qsizetype room = server_->limits().maxHeader - head_.size();
        const bool first = head_.isEmpty();
        head_ += socket_->read(qMax<qsizetype>(0, room));
        if (head_.isEmpty()) return;
        if (first) headTime_.start();
        const qsizetype end = head_.indexOf("\r\n\r\n");
        if (hasBareLineFeed(end < 0 ? head_ : head_.left(end + 4))) {
            headTime_.stop();
            return fault(kBadRequest, 0);
        }
        if (end < 0) {
            if (head_.size() >= server_->limits().maxHeader) {
                headTime_.stop();
                fault(kBadRequest, 0);
            }
            return;
        }
        headTime_.stop();
        // The request is this connection's own from here: no new connection takes its place.
        if (!thread_->takeRequest()) return socket_->abort();
        QByteArray rest = head_.mid(end + 4);
        const QList<QByteArray> lines = head_.left(end).split('\n');
        head_.clear();
        const QList<QByteArray> request = lines.value(0).trimmed().split(' ');
        if (request.size() != 3 || !request[2].startsWith("HTTP/1.")) return fault(kBadRequest, 0);
        keepAlive_ = request[2] == "HTTP/1.1";
        const QByteArray method = request[0];
        const QByteArray path = request[1];
        QByteArray user, password, connection;
        qint64 length = -1;
        bool lengthOk = true; // stays false once a length is bad, missing a number or in conflict
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray& line = lines[i];
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "x-site-user") {
                user = value;
            } else if (name == "x-site-password") {
                password = value;
            } else if (name == "x-site-connection") {
                connection = value;
            } else if (name == "content-length") {
                qint64 n = -1;
                if (!readLength(value, &n) || (length >= 0 && n != length)) lengthOk = false;
                length = n;
            } else if (name == "transfer-encoding") {
                lengthOk = false; // chunked bodies are not taken
            } else if (name == "connection" && value.toLower().contains("close")) {
                keepAlive_ = false;
            }
        }
        if (method == "GET" && path == "/date") {
            state_ = State::Running;
            return sendReply(QByteArrayLiteral("200 OK"), QByteArrayLiteral("text/plain"),
                             SiteService::dateText());
        }
        if (method != "POST" || path != "/exchange") {
            state_ = State::Discard;
            return sendReply(QByteArrayLiteral("404 Not Found"), QByteArrayLiteral("text/plain"),
                             QByteArray());
        }
        const qint64 announced = lengthOk ? length : -1;
        if (!server_->service().checkLogin(headerText(user), headerText(password),
                                           headerText(connection)))
            return fault(SiteService::badLoginText(), announced - rest.size());
        if (!lengthOk || length < 0) return fault(kBadRequest, 0);
        if (length > server_->limits().maxBody) return fault(kTooLarge, length - rest.size());
        body_ = std::move(rest);
        length_ = length;
        body_.reserve(length_);
        state_ = State::Body;
        readBody();
    }

    void readBody()
    {
        if (socket_->bytesAvailable() > 0)
            body_ += socket_->read(qMax<qint64>(0, length_ - body_.size()));
        if (body_.size() > length_) return fault(kBadRequest, 0);
        if (body_.size() < length_) return;
        state_ = State::Running;
        idle_.stop();
        if (!server_->reserveSlot()) return fault(kBusy, 0);
        const QString sql = QString::fromUtf8(body_);
        body_ = QByteArray();
        // The request runs here, in its connection's own thread, once one of the running
        // places is free: no hand-over to another thread and back.
        QByteArray reply;
        {
            const SiteHttpServer::RunningPlace place(*server_);
            reply = server_->service().exchange(sql, socket_->peerAddress().toString());
        }
        server_->releaseSlot();
        sendReply(QByteArrayLiteral("200 OK"), QByteArrayLiteral("application/json"),
                  std::move(reply));
    }

    SiteHttpServer* server_;
    ConnectionThread* thread_;
    QTcpSocket* socket_;
    QTimer idle_;
    QTimer headTime_;
    State state_ = State::Head;
    QByteArray head_;
    QByteArray body_;
    qint64 length_ = 0;
    qint64 discardLeft_ = 0;
    bool writingOut_ = false;
    bool replied_ = false;
    bool keepAlive_ = false;
    QByteArray reply_;
    qsizetype sent_ = 0;
};

} // namespace

void ConnectionThread::run()
{
    // The socket deletes itself once disconnected; what is left is deleted here.
    const QPointer<QTcpSocket> socket = new QTcpSocket;
    if (socket->setSocketDescriptor(handle_)) {
        // A reply goes out in more than one write (head, then body): without this the
        // body waits for the client's acknowledgement of the head.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(socket, &QAbstractSocket::stateChanged, socket,
                [this](QAbstractSocket::SocketState state) {
                    if (state == QAbstractSocket::UnconnectedState) quit();
                });
        connect(socket, &QObject::destroyed, this, &QThread::quit, Qt::DirectConnection);
        new HttpConnection(server_, this, socket);
        exec();
    }
    delete socket.data();
    if (closed()) server_->connectionClosed();
}

SiteHttpServer::SiteHttpServer(SiteService& service, const HttpLimits& limits)
    : service_(service), limits_(limits), running_(qMax(1, limits.workers))
{
    service_.setScriptThreads(qMax(1, limits_.workers));
}

SiteHttpServer::~SiteHttpServer()
{
    close();
    for (QThread* t : std::as_const(threads_)) {
        t->quit();
        t->wait();
        delete t;
    }
}

quint16 SiteHttpServer::start(const QHostAddress& address, quint16 port)
{
    return listen(address, port) ? serverPort() : 0;
}

bool SiteHttpServer::reserveSlot()
{
    const int most = qMax(1, limits_.workers) + qMax(0, limits_.queued);
    int now = inFlight_.load();
    do {
        if (now >= most) return false;
    } while (!inFlight_.compare_exchange_weak(now, now + 1));
    return true;
}

void SiteHttpServer::releaseSlot()
{
    --inFlight_;
}

namespace
{

// The client's address; an IPv4 address written as IPv6 counts as the IPv4 one.
QHostAddress peerOf(qintptr handle)
{
    sockaddr_storage address = {};
    socklen_t size = sizeof address;
    if (::getpeername(int(handle), reinterpret_cast<sockaddr*>(&address), &size) != 0) return {};
    const QHostAddress peer(reinterpret_cast<const sockaddr*>(&address));
    bool v4 = false;
    const quint32 ip4 = peer.toIPv4Address(&v4);
    return v4 ? QHostAddress(ip4) : peer;
}

} // namespace

int SiteHttpServer::waitingFrom(const QHostAddress& peer) const
{
    int n = 0;
    for (const ConnectionThread* t : std::as_const(threads_))
        n += t->waitingForHead() && t->peer() == peer;
    return n;
}

void SiteHttpServer::keepToLimit(const QHostAddress& peer)
{
    while (waitingFrom(peer) > qMax(1, limits_.perAddress) && endLongestWaiting(&peer)) {
    }
}

bool SiteHttpServer::endLongestWaiting(const QHostAddress* peer)
{
    for (;;) {
        ConnectionThread* longest = nullptr;
        for (ConnectionThread* t : std::as_const(threads_))
            if (t->waitingForHead() && (!peer || t->peer() == *peer) &&
                (!longest || t->waitingSince() < longest->waitingSince()))
                longest = t;
        if (!longest) return false;
        // It may have taken its request meanwhile: then the next one.
        if (longest->endWhileWaiting()) {
            ++ending_;
            return true;
        }
    }
}

void SiteHttpServer::incomingConnection(qintptr handle)
{
    const QHostAddress peer = peerOf(handle);
    // Only connections still waiting for a head count toward their address's limit: a new one
    // of an address at its limit takes the place of the address's one that has waited longest.
    if (waitingFrom(peer) >= qMax(1, limits_.perAddress)) endLongestWaiting(&peer);
    if (open_ - ending_ - closed_.load() >= limits_.connections && !endLongestWaiting(nullptr)) {
        QTcpSocket socket;
        if (socket.setSocketDescriptor(handle)) socket.abort();
        return;
    }
    ++open_;
    auto* thread = new ConnectionThread(this, handle, peer);
    threads_.insert(thread);
    connect(thread, &QThread::finished, this, [this, thread] {
        --open_;
        if (thread->ended())
            --ending_;
        else
            --closed_;
        threads_.remove(thread);
        thread->wait();
        delete thread;
    });
    thread->start();
}

} // namespace site
