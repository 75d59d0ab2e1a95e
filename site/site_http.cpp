#include "site_http.h"

#include "site_service.h"

#include <QPointer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <memory>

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

// One connection: its request read by hand (head first, then a body only when the head allows
// one), then one reply. An HTTP/1.1 client's connection then waits for its next request; a
// refused request, an HTTP/1.0 client or one that asks to close ends it.
class HttpConnection : public QObject
{
public:
    HttpConnection(SiteHttpServer* server, QTcpSocket* socket)
        : QObject(socket), server_(server), socket_(socket)
    {
        socket_->setReadBufferSize(kReadBuffer);
        idle_.setSingleShot(true);
        idle_.setInterval(server_->limits().idleMs);
        connect(&idle_, &QTimer::timeout, socket_, &QTcpSocket::abort);
        connect(socket_, &QTcpSocket::readyRead, this, &HttpConnection::readSome);
        connect(socket_, &QTcpSocket::disconnected, socket_, &QObject::deleteLater);
        connect(socket_, &QTcpSocket::bytesWritten, this, &HttpConnection::pump);
        idle_.start();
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
        pump();
    }

private:
    enum class State { Head, Body, Running, Discard };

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
        while (sent_ < reply_.size() && socket_->bytesToWrite() < kSlice) {
            const qsizetype n = qMin(kSlice, reply_.size() - sent_);
            socket_->write(reply_.constData() + sent_, n);
            sent_ += n;
        }
        finishIfDone();
    }

    void finishIfDone()
    {
        if (!replied_ || sent_ < reply_.size() || discardLeft_ > 0) return;
        if (keepAlive_ && state_ == State::Running && socket_->state() == QAbstractSocket::ConnectedState) {
            // Ready for the next request on this connection.
            replied_ = false;
            reply_ = QByteArray();
            sent_ = 0;
            state_ = State::Head;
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
        head_ += socket_->read(qMax<qsizetype>(0, room));
        const qsizetype end = head_.indexOf("\r\n\r\n");
        if (end < 0) {
            if (head_.size() >= server_->limits().maxHeader) fault(kBadRequest, 0);
            return;
        }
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
        bool lengthOk = true;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray& line = lines[i];
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "x-site-user")
                user = value;
            else if (name == "x-site-password")
                password = value;
            else if (name == "x-site-connection")
                connection = value;
            else if (name == "content-length")
                length = value.toLongLong(&lengthOk);
            else if (name == "transfer-encoding")
                lengthOk = false; // chunked bodies are not taken
            else if (name == "connection" && value.toLower().contains("close"))
                keepAlive_ = false;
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
        sendReply(QByteArrayLiteral("200 OK"), QByteArrayLiteral("application/json"), std::move(reply));
    }

    SiteHttpServer* server_;
    QTcpSocket* socket_;
    QTimer idle_;
    State state_ = State::Head;
    QByteArray head_;
    QByteArray body_;
    qint64 length_ = 0;
    qint64 discardLeft_ = 0;
    bool replied_ = false;
    bool keepAlive_ = false;
    QByteArray reply_;
    qsizetype sent_ = 0;
};

} // namespace

namespace
{

// The thread of one connection: its socket, its requests and its replies.
class ConnectionThread : public QThread
{
public:
    ConnectionThread(SiteHttpServer* server, qintptr handle) : server_(server), handle_(handle) {}

protected:
    void run() override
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
            new HttpConnection(server_, socket);
            exec();
        }
        delete socket.data();
    }

private:
    SiteHttpServer* server_;
    qintptr handle_;
};

} // namespace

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

void SiteHttpServer::releaseSlot() { --inFlight_; }

void SiteHttpServer::incomingConnection(qintptr handle)
{
    if (open_ >= limits_.connections) {
        QTcpSocket socket;
        if (socket.setSocketDescriptor(handle)) socket.abort();
        return;
    }
    ++open_;
    auto* thread = new ConnectionThread(this, handle);
    threads_.insert(thread);
    connect(thread, &QThread::finished, this, [this, thread] {
        --open_;
        threads_.remove(thread);
        thread->wait();
        delete thread;
    });
    thread->start();
}

} // namespace site
