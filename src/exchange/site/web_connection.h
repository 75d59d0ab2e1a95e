#pragma once

#include "exchange/site/site_endpoint.h"
#include "platform/result_set.h"
#include "platform/site_http_client.h"

#include <QDateTime>
#include <QStringList>
#include <memory>

namespace platform
{
class DataPacketRows;
} // namespace platform

namespace foundation
{
struct Session;
}

namespace exchange
{

// One endpoint of the central site. Queries return the reply's size in bytes or a negative
// code, statements the first value of the reply or a negative code; a failure never throws
// and leaves its Persian text in GetConnectionLastError().
//   -4  no reply: the text says why (no transport module, no address, the site is down or
//       silent, it refused the request, the reply was damaged), the details give the reason
//       the transport or the site gave
//   -3  the reply could not be read
//   -11 the site answered with a fault; the text is the site's
class TWebConnectionEx
{
public:
    // The endpoint of the kind from the installation's ini files, for the session's region.
    TWebConnectionEx(quint8 endpointKind, const foundation::Session& session);
    // An endpoint given as it stands.
    TWebConnectionEx(const SiteEndpoint& endpoint, const SiteCredentials& credentials);
    ~TWebConnectionEx();
    TWebConnectionEx(TWebConnectionEx&&) noexcept;
    TWebConnectionEx& operator=(TWebConnectionEx&&) noexcept;

    bool IsAvailable() const { return true; }

    qint64 SelectAtSite(const QString& sql, platform::ResultSet& dataSet,
                        const QStringList* unused = nullptr, bool unusedFlag = false);
    // SelectAtSite for a reply that may be large: its rows stay in the reply file and are read
    // from there a block at a time (see DataPacketRows). The same codes; -3 is given only for a
    // damaged head of the packet, and a damage further on is found as the rows are read
    // (unreadableReplyText() is then its text).
    qint64 SelectRowsAtSite(const QString& sql, platform::DataPacketRows& rows);
    static QString unreadableReplyText();
    qint64 ExecuteAtSite(const QString& sql);
    qint64 ExecuteListAtSite(const QStringList& statements);
    // ExecuteListAtSite in two steps: the statements are sent at once, and the caller may prepare
    // its next request before it waits for the reply with FinishExecuteAtSite (same result).
    // One call at a time per object.
    void StartExecuteListAtSite(const QStringList& statements);
    qint64 FinishExecuteAtSite();
    // A staged send: from BeginStage on, the site keeps each statement request unrun, and
    // CommitStage has it carry them all out in one transaction (its result as
    // FinishExecuteAtSite's), so that the site's tables change whole or not at all. DropStage
    // has the site forget the requests kept; the site also forgets them after an idle hour.
    void BeginStage();
    qint64 CommitStage();
    void DropStage();
    bool Staged() const { return !m_stage.isEmpty(); }
    // The site's date and time; invalid (the original's 0) on failure, which
    // GetConnectionLastError() then explains.
    QDateTime GetServerDate();
    QString GetConnectionLastError() const { return LastErrorText; }
    // The reason behind the last error as the transport or the site gave it (the site's whole
    // fault text, Qt's socket error, the HTTP status and what came with it); empty for none.
    QString GetConnectionLastErrorDetails() const { return LastErrorDetails; }
    // Why the last call got no reply (None when it got one).
    platform::SiteFailure lastFailure() const { return m_failure; }
    QString ConnectionFileName() const;

    const QString& siteUrl() const { return SiteUrl; }
    int sitePort() const { return SitePort; }
    const QString& resultFile() const { return ResultFile; }
    // How long a call waits while the site says nothing.
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    // The silence after which a call gives up, unless set otherwise.
    static constexpr int kSilentSiteMs = 30000;
    // A staged send's commit waits this long.
    static constexpr int kCommitWaitMs = 300000;

    // The private temporary folder of this process where the reply file lives.
    static QString resultFolder();

private:
    void init(const SiteEndpoint& endpoint, const SiteCredentials& credentials);
    qint64 Exchange(const QString& sql, platform::ResultSet& dataSet);
    void startExchange(const QString& sql, bool dateOnly = false);
    qint64 finishExchange(platform::ResultSet& dataSet);
    qint64 finishExchange(platform::DataPacketRows& rows);
    qint64 finishCall();
    void setTextFor(qint64 code, const QString& noReplyText);
    QString stagedText(const QString& sql);

    QString LastErrorText;
    QString LastErrorDetails;
    platform::SiteFailure m_failure = platform::SiteFailure::None;
    QString SiteUrl;
    int SitePort = kDefaultSitePort;
    QString SiteUser;
    QString SitePassword;
    QString SiteConnectionString;
    QString ResultFile;
    int m_timeoutMs = kSilentSiteMs;
    bool m_cancellable = true;                  // a wait on the main thread offers "انصراف"
    std::unique_ptr<platform::SiteCall> m_call; // the request under way
    QString m_stage;                            // the staged send's id, empty when none
    qint64 m_stageParts = 0;
};

// The inner text of a fault reply: what stands inside its faultstring element, or the whole
// text when it has none.
QString siteFaultText(const QString& text);

} // namespace exchange
