#include "site_http.h"

#include "site_service.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpSocket>
#include <memory>

namespace site
{

namespace
{

constexpr qsizetype kSlice = 256 * 1024;

// Sends a complete 200 reply and closes the connection after it.
void sendReply(QTcpSocket* socket, const QByteArray& type, QByteArray body)
{
    socket->write(QByteArrayLiteral("HTTP/1.1 200 OK\r\nContent-Type: ") + type +
                  QByteArrayLiteral("\r\nContent-Length: ") + QByteArray::number(body.size()) +
                  QByteArrayLiteral("\r\nConnection: close\r\n\r\n"));
    auto* pacer = new QObject(socket);
    const auto data = std::make_shared<const QByteArray>(std::move(body));
    const auto sent = std::make_shared<qsizetype>(0);
    const auto pump = [socket, pacer, data, sent] {
        while (*sent < data->size() && socket->bytesToWrite() < kSlice) {
            const qsizetype n = qMin(kSlice, data->size() - *sent);
            socket->write(data->constData() + *sent, n);
            *sent += n;
        }
        if (*sent >= data->size()) {
            pacer->deleteLater();
            socket->disconnectFromHost(); // after what is still buffered has gone out
        }
    };
    QObject::connect(socket, &QTcpSocket::bytesWritten, pacer, pump);
    pump();
}

} // namespace

SiteHttpServer::SiteHttpServer(SiteService& service) : service_(service) {}

bool SiteHttpServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    const QString path = request.url().path();
    if (path == QLatin1String("/exchange") &&
        request.method() == QHttpServerRequest::Method::Post) {
        sendReply(socket, QByteArrayLiteral("application/json"),
                  service_.exchange(request.body(), request.remoteAddress().toString()));
        return true;
    }
    if (path == QLatin1String("/date") && request.method() == QHttpServerRequest::Method::Get) {
        sendReply(socket, QByteArrayLiteral("text/plain"), SiteService::dateText());
        return true;
    }
    return false;
}

void SiteHttpServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket)
{
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}

} // namespace site
