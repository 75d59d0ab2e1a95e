#include "platform/site_http_client.h"

#include "platform/data_packet.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThreadStorage>

namespace platform
{

QUrl siteEndpointUrl(const QString& url, int port, const QString& path)
{
    const QString text = url.trimmed();
    if (text.isEmpty())
        return {};
    QUrl u(text.contains(QLatin1String("://")) ? text : QStringLiteral("http://") + text);
    if (!u.isValid() || u.host().isEmpty())
        return {};
    if (u.scheme() != QLatin1String("http") && u.scheme() != QLatin1String("https"))
        return {};
    if (port > 0)
        u.setPort(port);
    QString base = u.path();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    u.setPath(base + path);
    return u;
}

namespace
{

// Runs the reply to its end, letting timers and network events through but no user input.
void waitFor(QNetworkReply* reply)
{
    if (reply->isFinished())
        return;
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

// One manager per thread, kept for the thread's life: its connections, host look-ups and worker
// thread serve every call, instead of being made again for each one.
QNetworkAccessManager& threadManager()
{
    static QThreadStorage<QNetworkAccessManager*> managers;
    if (!managers.hasLocalData())
        managers.setLocalData(new QNetworkAccessManager);
    return *managers.localData();
}

} // namespace

bool postSiteRequest(const SiteRequest& request, const QString& resultFile, QString* error)
{
    const QUrl url = siteEndpointUrl(request.url, request.port, QStringLiteral("/exchange"));
    QFile::remove(resultFile);
    if (!url.isValid()) {
        *error = QStringLiteral("آدرس سايت تعيين نشده است");
        return false;
    }
    QNetworkAccessManager& manager = threadManager();
    QNetworkRequest req(url);
    // The credentials go in the head, so that the site checks them before it reads the body.
    req.setRawHeader("X-Site-User", request.user.toUtf8().toPercentEncoding());
    req.setRawHeader("X-Site-Password", request.password.toUtf8().toPercentEncoding());
    req.setRawHeader("X-Site-Connection", request.connectionString.toUtf8().toPercentEncoding());
    req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/plain; charset=utf-8"));
    req.setTransferTimeout(request.timeoutMs);
    QFile file(resultFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = file.errorString();
        return false;
    }
    QNetworkReply* reply = manager.post(req, request.sql.toUtf8());
    bool writeFailed = false;
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
        const QByteArray chunk = reply->readAll();
        if (file.write(chunk) != chunk.size())
            writeFailed = true;
    });
    waitFor(reply);
    const QByteArray rest = reply->readAll();
    if (file.write(rest) != rest.size())
        writeFailed = true;
    file.close();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    bool ok = true;
    if (reply->error() != QNetworkReply::NoError) {
        *error = reply->errorString();
        ok = false;
    } else if (status != 200) {
        *error = QStringLiteral("HTTP %1").arg(status);
        ok = false;
    } else if (writeFailed) {
        *error = file.errorString();
        ok = false;
    }
    delete reply;
    if (!ok)
        QFile::remove(resultFile);
    return ok;
}

QDateTime fetchSiteDate(const QString& url, int port, int timeoutMs, QString* error)
{
    const QUrl u = siteEndpointUrl(url, port, QStringLiteral("/date"));
    if (!u.isValid()) {
        if (error)
            *error = QStringLiteral("آدرس سايت تعيين نشده است");
        return {};
    }
    QNetworkAccessManager& manager = threadManager();
    QNetworkRequest req(u);
    req.setTransferTimeout(timeoutMs);
    QNetworkReply* reply = manager.get(req);
    waitFor(reply);
    QDateTime result;
    if (reply->error() == QNetworkReply::NoError)
        result = packetDateTime(QString::fromLatin1(reply->readAll().trimmed()));
    else if (error)
        *error = reply->errorString();
    delete reply;
    return result;
}

} // namespace platform
