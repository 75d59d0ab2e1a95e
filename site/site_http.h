#pragma once

#include <QAbstractHttpServer>

// The site's HTTP face: POST /exchange runs a request of the service, GET /date gives the
// site's date and time. A reply goes out a slice at a time as the socket drains, so it is
// never copied whole into the socket's buffer beside the reply itself.
namespace site
{

class SiteService;

class SiteHttpServer : public QAbstractHttpServer
{
public:
    explicit SiteHttpServer(SiteService& service);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    SiteService& service_;
};

} // namespace site
