#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>

// The HTTP side of the central-site calls: one request per call, answered by a data packet.
//   POST <url>:<port>/exchange  headers X-Site-User, X-Site-Password, X-Site-Connection (UTF-8,
//        percent-encoded); body: the SQL text in UTF-8
//        reply 200: the data packet (a fault is a packet of one ERROR field)
//   GET  <url>:<port>/date      reply 200: the site's local date-time, yyyy-MM-ddTHH:mm:ss.zzz
namespace platform
{

struct SiteRequest {
    QString url; // host or address, with or without http:// and a path
    int port = 0;
    QString user;
    QString password;
    QString connectionString;
    QString sql;
    int timeoutMs = 300000;
};

// The endpoint's URL for a path of the contract; invalid for an empty or unusable address.
QUrl siteEndpointUrl(const QString& url, int port, const QString& path);

// Sends the request and streams the reply into the file. True when a complete reply was
// written; otherwise the file is removed and *error holds the reason. Blocks the caller
// (user input waits) until the reply has arrived.
bool postSiteRequest(const SiteRequest& request, const QString& resultFile, QString* error);

// The site's date and time; invalid on any failure.
QDateTime fetchSiteDate(const QString& url, int port, int timeoutMs = 30000, QString* error = nullptr);

} // namespace platform
