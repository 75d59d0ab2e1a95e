#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <memory>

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
    int timeoutMs = 300000; // the longest silence of the site before the call gives up
    // The wait lets user input through, so that a window of the caller's can cancel() it; the
    // caller keeps that input from reaching anything else.
    bool cancellable = false;
    // GET /date, the site's clock, in place of the exchange (no credentials, no body).
    bool dateOnly = false;
};

// Why a call has no reply.
enum class SiteFailure {
    None,
    NoModule,    // the transport module could not be loaded
    NoAddress,   // no usable address
    Unreachable, // no connection to the site, or it was lost before the reply
    TimedOut,    // the site said nothing for the time allowed
    Refused,     // the site (or a proxy before it) answered with a status other than 200
    BadReply,    // the reply was damaged or cut short
    LocalFile,   // the reply could not be written here
    Cancelled,   // the user gave up waiting
};

// The endpoint's URL for a path of the contract; invalid for an empty or unusable address.
QUrl siteEndpointUrl(const QString& url, int port, const QString& path);

// One request under way on the calling thread: start() sends it and returns, so that the caller
// can prepare its next request while the site runs this one; finish() waits for the reply and
// streams it into the file. A plain http site is reached on a connection of the thread's own,
// kept open between calls; https goes through Qt's network access.
class SiteCall
{
public:
    SiteCall();
    ~SiteCall();
    SiteCall(const SiteCall&) = delete;
    SiteCall& operator=(const SiteCall&) = delete;

    void start(const SiteRequest& request, const QString& resultFile);
    // True when a complete reply was written; otherwise the file is removed and *error holds the
    // reason. Blocks the caller (user input waits) until the reply has arrived.
    bool finish(QString* error);
    // Ends a finish() under way (from an event it lets through): it fails as Cancelled.
    void cancel();
    // The reply itself when it was small; empty otherwise (read the file).
    const QByteArray& smallReply() const;
    // Why finish() gave no reply; None after a reply.
    SiteFailure failure() const;

private:
    struct Data;
    std::unique_ptr<Data> d;
};

// Sends the request and streams the reply into the file. True when a complete reply was
// written; otherwise the file is removed and *error holds the reason. Blocks the caller
// (user input waits) until the reply has arrived.
bool postSiteRequest(const SiteRequest& request, const QString& resultFile, QString* error);

// The site's date and time; invalid on any failure, with the reason and its kind.
QDateTime fetchSiteDate(const QString& url, int port, int timeoutMs = 30000,
                        QString* error = nullptr, SiteFailure* why = nullptr);

} // namespace platform
