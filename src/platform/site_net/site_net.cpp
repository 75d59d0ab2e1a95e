// The site's HTTP transport (platform::SiteCall), a module of its own that the program loads at
// its first site call, so that a start maps neither Qt's network library nor what it pulls in.
#include "platform/site_http_client.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QThreadStorage>
#include <QTimer>
#include <climits>

namespace platform
{
namespace
{

// How a wait lets events through: user input too when the caller offers a way to cancel.
QEventLoop::ProcessEventsFlags waitFlags(bool cancellable)
{
    return cancellable ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents;
}

// Runs the reply to its end, letting timers and network events through but no user input
// unless the caller may cancel.
void waitFor(QNetworkReply* reply, bool cancellable = false, QEventLoop** running = nullptr)
{
    if (reply->isFinished()) return;
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (running) *running = &loop;
    loop.exec(waitFlags(cancellable));
    if (running) *running = nullptr;
}

// One manager per thread, kept for the thread's life: its connections, host look-ups and worker
// thread serve every call, instead of being made again for each one.
QNetworkAccessManager& threadManager()
{
    static QThreadStorage<QNetworkAccessManager*> managers;
    if (!managers.hasLocalData()) managers.setLocalData(new QNetworkAccessManager);
    return *managers.localData();
}

const QString kNoAddress = QStringLiteral("آدرس سايت تعيين نشده است");
const QString kNoConnection = QStringLiteral("اتصال به سايت برقرار نشد: ");
const QString kTimedOut = QStringLiteral("زمان انتظار پاسخ سايت به پايان رسيد");
const QString kBadReply = QStringLiteral("پاسخ سايت نامعتبر است");
const QString kShortReply = QStringLiteral("پاسخ سايت ناقص است");
const QString kCancelled = QStringLiteral("انتظار براي پاسخ سايت به درخواست كاربر لغو شد");

// A reply up to this size is also kept in memory.
constexpr qsizetype kSmallReply = 64 * 1024;
// A reply's body is passed on to its file in pieces of this size, and a socket holds no more
// than a few of them: the rest waits in the system's buffers, so a large reply costs no memory
// here however fast the site sends it.
constexpr qint64 kPiece = 64 * 1024;
constexpr qint64 kSocketBuffer = 4 * kPiece;
constexpr qsizetype kMostHead = 64 * 1024;
// What is kept of the body of a refusal.
constexpr qsizetype kMostReason = 4096;
// A kept connection idle longer than this is not used again (the site drops idle ones).
constexpr qint64 kReuseMs = 2000;

// The thread's own connection to the site, kept open between calls.
struct KeptConnection {
    std::unique_ptr<QTcpSocket> socket;
    QString host;
    quint16 port = 0;
    QElapsedTimer idle;
    bool busy = false;
};

KeptConnection& keptConnection()
{
    static QThreadStorage<KeptConnection*> kept;
    if (!kept.hasLocalData()) kept.setLocalData(new KeptConnection);
    return *kept.localData();
}

struct Data {
    QString error;
    SiteFailure kind = SiteFailure::None;
    bool failed = false;
    QFile file;
    QByteArray small;
    qint64 timeoutMs = 300000;
    bool cancellable = false;
    QEventLoop* waiting = nullptr; // the wait under way, which cancel() ends

    // https: Qt's network access.
    QNetworkReply* reply = nullptr;
    bool writeFailed = false;

    // http: a connection of the thread.
    QByteArray request;
    QString host;
    quint16 port = 0;
    std::unique_ptr<QTcpSocket> own; // when the thread's connection is busy
    QTcpSocket* socket = nullptr;
    bool kept = false;   // the thread's connection is used
    bool reused = false; // it was open before this call

    // The reply as it is read.
    enum class Part { Status, Head, Body, Chunk, ChunkData, ChunkEnd, Trailer, Done };
    Part part = Part::Status;
    QByteArray line;
    int status = 0;
    bool close = false;
    bool chunked = false;
    qint64 length = -1; // -1: until the site closes
    qint64 left = 0;
    qint64 received = 0;
    std::vector<char> piece;
    QByteArray refusal; // the body of a reply other than 200, its first bytes

    void fail(SiteFailure why, const QString& text)
    {
        if (!failed) {
            error = text;
            kind = why;
        }
        failed = true;
    }
    // The site's answer other than 200: its status and what its body says.
    void refused(int code, const QByteArray& body)
    {
        QString text = QStringLiteral("HTTP %1").arg(code);
        const QString said = QString::fromUtf8(body.left(kMostReason)).simplified();
        if (!said.isEmpty()) text += QStringLiteral(": ") + said;
        fail(SiteFailure::Refused, text);
    }

    // Reply bytes to the result file, and to memory while the reply is small.
    void keep(const char* data, qint64 n)
    {
        if (file.write(data, n) != n) writeFailed = true;
        if (small.size() + n <= kSmallReply) small.append(data, n);
    }

    void writeBody(const char* data, qint64 n)
    {
        if (n > 0 && status != 200 && refusal.size() < kMostReason)
            refusal.append(data, qMin<qint64>(n, kMostReason - refusal.size()));
        if (status != 200 || n <= 0) return;
        keep(data, n);
        received += n;
    }

    // Takes a header line; false when the reply is damaged.
    bool headerLine(const QByteArray& l)
    {
        const qsizetype colon = l.indexOf(':');
        if (colon <= 0) return false;
        const QByteArray name = l.left(colon).trimmed().toLower();
        const QByteArray value = l.mid(colon + 1).trimmed();
        if (name == "content-length") {
            bool ok = false;
            length = value.toLongLong(&ok);
            if (!ok || length < 0) return false;
        } else if (name == "transfer-encoding") {
            chunked = value.toLower().contains("chunked");
        } else if (name == "connection") {
            const QByteArray v = value.toLower();
            if (v.contains("close")) close = true;
            if (v.contains("keep-alive")) close = false;
        }
        return true;
    }

    // Reads what the socket holds; true once the reply is complete or damaged.
    bool readSome()
    {
        while (part != Part::Done && !failed) {
            if (part == Part::Body || part == Part::ChunkData) {
                if (socket->bytesAvailable() <= 0) return false;
                const qint64 want = (part == Part::Body && !chunked && length < 0)
                                        ? socket->bytesAvailable()
                                        : qMin<qint64>(left, socket->bytesAvailable());
                if (piece.empty()) piece.resize(size_t(kPiece));
                const qint64 got = socket->read(piece.data(), qMin(want, kPiece));
                if (got <= 0) return false;
                writeBody(piece.data(), got);
                if (length >= 0 || part == Part::ChunkData) left -= got;
                if (part == Part::Body && length >= 0 && left == 0) part = Part::Done;
                if (part == Part::ChunkData && left == 0) part = Part::ChunkEnd;
                continue;
            }
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() + line.size() > kMostHead)
                    fail(SiteFailure::BadReply, kBadReply);
                return failed;
            }
            line = socket->readLine(kMostHead).trimmed();
            switch (part) {
            case Part::Status: {
                const QList<QByteArray> words = line.split(' ');
                if (words.size() < 2 || !words[0].startsWith("HTTP/1.")) {
                    fail(SiteFailure::BadReply, kBadReply);
                    break;
                }
                status = words[1].toInt();
                close = words[0] == "HTTP/1.0";
                part = Part::Head;
                break;
            }
            case Part::Head:
                if (!line.isEmpty()) {
                    if (!headerLine(line)) fail(SiteFailure::BadReply, kBadReply);
                    break;
                }
                if (status >= 100 && status < 200) { // an interim reply: the real one follows
                    part = Part::Status;
                    length = -1;
                    chunked = false;
                    break;
                }
                if (chunked) {
                    part = Part::Chunk;
                } else if (length == 0) {
                    part = Part::Done;
                } else {
                    part = Part::Body;
                    left = length;
                    if (length < 0) close = true;
                }
                break;
            case Part::Chunk: {
                bool ok = false;
                const qsizetype semicolon = line.indexOf(';');
                left = (semicolon < 0 ? line : line.left(semicolon)).trimmed().toLongLong(&ok, 16);
                if (!ok || left < 0)
                    fail(SiteFailure::BadReply, kBadReply);
                else
                    part = left == 0 ? Part::Trailer : Part::ChunkData;
                break;
            }
            case Part::ChunkEnd:
                if (!line.isEmpty())
                    fail(SiteFailure::BadReply, kBadReply);
                else
                    part = Part::Chunk;
                break;
            case Part::Trailer:
                if (line.isEmpty()) part = Part::Done;
                break;
            default:
                break;
            }
        }
        return true;
    }
};

// One call under way: the reply's reader, and the connection it came on.
class NetCall
{
public:
    NetCall() : d(std::make_unique<Data>()) {}
    ~NetCall();
    void start(const QUrl& url, const SiteRequest& request, const QString& resultFile);
    bool finish(QString* error);
    void cancel();
    const QByteArray& smallReply() const { return d->small; }
    SiteFailure failure() const { return d->kind; }

private:
    std::unique_ptr<Data> d;
};

NetCall::~NetCall()
{
    if (d->reply) {
        d->reply->abort();
        delete d->reply;
    }
    if (d->kept) {
        KeptConnection& k = keptConnection();
        k.busy = false;
        // A call left unfinished leaves its reply on the connection: it is not used again.
        if (d->part != Data::Part::Done && k.socket) k.socket->abort();
    }
}

QByteArray requestHead(const QUrl& url, const SiteRequest& r, qsizetype bodySize)
{
    QByteArray path = url.path(QUrl::FullyEncoded).toLatin1();
    if (path.isEmpty()) path = "/";
    if (url.hasQuery()) path += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':')) host = '[' + host + ']';
    if (url.port() > 0) host += ':' + QByteArray::number(url.port());
    if (r.dateOnly)
        return "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: keep-alive\r\n\r\n";
    return "POST " + path + " HTTP/1.1\r\nHost: " + host +
           "\r\nX-Site-User: " + r.user.toUtf8().toPercentEncoding() +
           "\r\nX-Site-Password: " + r.password.toUtf8().toPercentEncoding() +
           "\r\nX-Site-Connection: " + r.connectionString.toUtf8().toPercentEncoding() +
           "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
           QByteArray::number(bodySize) + "\r\nConnection: keep-alive\r\n\r\n";
}

void NetCall::start(const QUrl& url, const SiteRequest& request, const QString& resultFile)
{
    QFile::remove(resultFile);
    d->timeoutMs = request.timeoutMs > 0 ? request.timeoutMs : 300000;
    d->cancellable = request.cancellable;
    if (!url.isValid()) return d->fail(SiteFailure::NoAddress, kNoAddress);
    d->file.setFileName(resultFile);
    if (!d->file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return d->fail(SiteFailure::LocalFile, d->file.errorString());
    const QByteArray body = request.dateOnly ? QByteArray() : request.sql.toUtf8();

    if (url.scheme() == QLatin1String("https")) {
        QNetworkRequest req(url);
        // The credentials go in the head, so that the site checks them before it reads the body.
        req.setRawHeader("X-Site-User", request.user.toUtf8().toPercentEncoding());
        req.setRawHeader("X-Site-Password", request.password.toUtf8().toPercentEncoding());
        req.setRawHeader("X-Site-Connection",
                         request.connectionString.toUtf8().toPercentEncoding());
        req.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("text/plain; charset=utf-8"));
        req.setTransferTimeout(request.timeoutMs);
        if (request.dateOnly) {
            QNetworkRequest clock(url);
            clock.setTransferTimeout(request.timeoutMs);
            d->reply = threadManager().get(clock);
        } else {
            d->reply = threadManager().post(req, body);
        }
        d->reply->setReadBufferSize(kSocketBuffer);
        Data* data = d.get();
        QObject::connect(d->reply, &QNetworkReply::readyRead, d->reply, [data] {
            const QByteArray chunk = data->reply->readAll();
            data->keep(chunk.constData(), chunk.size());
        });
        return;
    }

    // A thread not started by Qt gets its event dispatcher now, before its socket is made.
    {
        QEventLoop dispatcher;
    }
    d->host = url.host();
    d->port = quint16(url.port(80));
    d->request = requestHead(url, request, body.size()) + body;
    KeptConnection& k = keptConnection();
    if (!k.busy) {
        d->kept = true;
        k.busy = true;
        if (k.socket && k.socket->state() == QAbstractSocket::ConnectedState) {
            // Something unasked on the connection, or the site closed it: not used again.
            k.socket->waitForReadyRead(0);
            if (k.host != d->host || k.port != d->port || k.idle.elapsed() > kReuseMs ||
                k.socket->state() != QAbstractSocket::ConnectedState ||
                k.socket->bytesAvailable() > 0)
                k.socket->abort();
        }
        // A connection not kept open is made on a new socket: an old one keeps its last error.
        if (!k.socket || k.socket->state() != QAbstractSocket::ConnectedState) {
            k.socket = std::make_unique<QTcpSocket>();
            k.socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            k.socket->setReadBufferSize(kSocketBuffer);
        }
        d->socket = k.socket.get();
        k.host = d->host;
        k.port = d->port;
    } else {
        d->own = std::make_unique<QTcpSocket>();
        d->own->setReadBufferSize(kSocketBuffer);
        d->socket = d->own.get();
    }
    d->reused = d->socket->state() == QAbstractSocket::ConnectedState;
    if (!d->reused) {
        d->socket->abort();
        d->socket->connectToHost(d->host, d->port);
    }
    d->socket->write(d->request);
    if (d->reused) d->socket->flush();
}

// Ends the wait under way (the user gave up): the call fails as cancelled.
void NetCall::cancel()
{
    d->fail(SiteFailure::Cancelled, kCancelled);
    if (d->reply)
        d->reply->abort();
    else if (d->socket)
        d->socket->abort();
    if (d->waiting) d->waiting->quit();
}

bool NetCall::finish(QString* error)
{
    if (d->reply) {
        waitFor(d->reply, d->cancellable, &d->waiting);
        const QByteArray rest = d->reply->readAll();
        d->keep(rest.constData(), rest.size());
        const int status = d->reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status != 0 && status != 200)
            d->refused(status, d->small);
        else if (d->reply->error() == QNetworkReply::TimeoutError ||
                 d->reply->error() == QNetworkReply::OperationCanceledError)
            d->fail(SiteFailure::TimedOut, d->reply->errorString());
        else if (d->reply->error() != QNetworkReply::NoError)
            d->fail(SiteFailure::Unreachable, d->reply->errorString());
        else if (d->writeFailed)
            d->fail(SiteFailure::LocalFile, d->file.errorString());
        delete d->reply;
        d->reply = nullptr;
    } else if (!d->failed) {
        for (int attempt = 0;; ++attempt) {
            QTcpSocket* s = d->socket;
            QEventLoop loop;
            QTimer quiet;
            quiet.setSingleShot(true);
            quiet.setInterval(int(qMin<qint64>(d->timeoutMs, INT_MAX)));
            bool lost = false;
            auto progress = [&] {
                quiet.start();
                if (d->readSome() || d->part == Data::Part::Done) loop.quit();
            };
            QObject::connect(s, &QTcpSocket::readyRead, &loop, progress);
            QObject::connect(s, &QTcpSocket::bytesWritten, &loop, [&] { quiet.start(); });
            QObject::connect(s, &QTcpSocket::disconnected, &loop, [&] {
                lost = true;
                loop.quit();
            });
            QObject::connect(s, &QTcpSocket::errorOccurred, &loop, [&] {
                lost = true;
                loop.quit();
            });
            QObject::connect(&quiet, &QTimer::timeout, &loop, [&] {
                d->fail(SiteFailure::TimedOut, kTimedOut);
                loop.quit();
            });
            quiet.start();
            const bool done = d->readSome() || d->part == Data::Part::Done;
            if (!done && !d->failed && s->state() != QAbstractSocket::UnconnectedState) {
                d->waiting = &loop;
                loop.exec(waitFlags(d->cancellable));
                d->waiting = nullptr;
            }
            if (!d->failed && d->part != Data::Part::Done) {
                // Whatever came before the close belongs to the reply.
                d->readSome();
                if (d->part == Data::Part::Body && d->length < 0 && !d->chunked)
                    d->part = Data::Part::Done;
            }
            if (d->failed || d->part == Data::Part::Done || !lost) break;
            // A kept connection the site closed before it took the request: sent once more on a
            // new one. Nothing of a reply came, so the site has run nothing of it.
            if (attempt == 0 && d->reused && d->part == Data::Part::Status && d->line.isEmpty() &&
                s->bytesAvailable() == 0) {
                s->abort();
                d->reused = false;
                s->connectToHost(d->host, d->port);
                s->write(d->request);
                continue;
            }
            if (s->error() == QAbstractSocket::RemoteHostClosedError && d->status != 0)
                d->fail(SiteFailure::BadReply, kShortReply);
            else
                d->fail(SiteFailure::Unreachable, kNoConnection + s->errorString());
            break;
        }
        if (!d->failed && d->status != 200)
            d->refused(d->status, d->refusal);
        else if (!d->failed && d->writeFailed)
            d->fail(SiteFailure::LocalFile, d->file.errorString());
        if (d->kept) {
            KeptConnection& k = keptConnection();
            if (d->failed || d->close || d->socket->bytesAvailable() > 0)
                d->socket->abort();
            else
                k.idle.start();
            k.busy = false;
            d->kept = false;
            d->part = Data::Part::Done;
        } else if (d->own) {
            d->own->abort();
        }
    }
    if (d->file.isOpen()) d->file.close();
    if (d->failed) {
        *error = d->error;
        d->file.remove();
        d->small.clear();
        return false;
    }
    return true;
}

} // namespace
} // namespace platform

// What the program calls, by these names, once it has loaded the module.
#define RZ_EXPORT extern "C" __attribute__((visibility("default")))

using platform::NetCall;

RZ_EXPORT void* rz_site_call_new()
{
    return new NetCall;
}

RZ_EXPORT void rz_site_call_free(void* call)
{
    delete static_cast<NetCall*>(call);
}

RZ_EXPORT void rz_site_call_start(void* call, const QUrl* url, const platform::SiteRequest* request,
                                  const QString* resultFile)
{
    static_cast<NetCall*>(call)->start(*url, *request, *resultFile);
}

RZ_EXPORT bool rz_site_call_finish(void* call, QString* error)
{
    return static_cast<NetCall*>(call)->finish(error);
}

RZ_EXPORT void rz_site_call_cancel(void* call)
{
    static_cast<NetCall*>(call)->cancel();
}

RZ_EXPORT int rz_site_call_failure(void* call)
{
    return int(static_cast<NetCall*>(call)->failure());
}

RZ_EXPORT const QByteArray* rz_site_call_small_reply(void* call)
{
    return &static_cast<NetCall*>(call)->smallReply();
}

// GET of the url: true with the reply's body, or false with the reason and its kind.
RZ_EXPORT bool rz_site_get(const QUrl* url, int timeoutMs, QByteArray* body, QString* error,
                           int* failure)
{
    QNetworkRequest req(*url);
    req.setTransferTimeout(timeoutMs);
    QNetworkReply* reply = platform::threadManager().get(req);
    platform::waitFor(reply);
    const bool ok = reply->error() == QNetworkReply::NoError;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (ok) {
        *body = reply->readAll();
    } else {
        *error = reply->errorString();
        using platform::SiteFailure;
        const QNetworkReply::NetworkError e = reply->error();
        *failure =
            int(status != 0 && status != 200 ? SiteFailure::Refused
                : e == QNetworkReply::TimeoutError || e == QNetworkReply::OperationCanceledError
                    ? SiteFailure::TimedOut
                    : SiteFailure::Unreachable);
    }
    delete reply;
    return ok;
}
