/*
 * Hands site calls to a transport module that is loaded on first use, and builds the endpoint URLs
 * for them. A SiteCall owns one call object inside the module and forwards start(), finish() and
 * the rest to it; without the module it stays usable and reports that as its failure. The site's
 * clock is read by a single blocking request that needs no SiteCall.
 */
#include "platform/site_http_client.h"

#include "platform/data_packet.h"
#include "platform/on_demand_library.h"

#include <QFile>

namespace platform
{

QUrl siteEndpointUrl(const QString& url, int port, const QString& path)
{
    const QString text = url.trimmed();
    if (text.isEmpty()) return {};
    // The scheme is added before parsing, since QUrl could otherwise take a bare host for a path
    // or for a scheme.
    QUrl u(text.contains(QLatin1String("://")) ? text : QStringLiteral("http://") + text);
    if (!u.isValid() || u.host().isEmpty()) return {};
    if (u.scheme() != QLatin1String("http") && u.scheme() != QLatin1String("https")) return {};
    // A port of 0 or less keeps whatever port the address itself names.
    if (port > 0) u.setPort(port);
    QString base = u.path();
    // A base path of "/app/" with "/date" gives "/app/date", not a double slash.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    u.setPath(base + path);
    return u;
}

namespace
{

const QString kNoAddress = QStringLiteral("آدرس سايت تعيين نشده است");
// The module's file (site_net/CMakeLists.txt names it).
constexpr char kSiteNetModule[] = "rezaroruzu-site-net.so";

// The transport's calls in its module (site_net/), loaded at the first call.
struct SiteNet {
    // Symbols are found by name alone, so the compiler cannot notice a signature here that differs
    // from the module's export; change both together.
    void* (*rz_site_call_new)();
    void (*rz_site_call_free)(void*);
    void (*rz_site_call_start)(void*, const QUrl*, const SiteRequest*, const QString*);
    bool (*rz_site_call_finish)(void*, QString*);
    const QByteArray* (*rz_site_call_small_reply)(void*);
    int (*rz_site_call_failure)(void*);
    void (*rz_site_call_cancel)(void*);
    bool (*rz_site_get)(const QUrl*, int, QByteArray*, QString*, int*);
};

#define RZ_RESOLVE(name) resolveSymbol(lib, #name, &n.name)

const SiteNet* loadSiteNet()
{
    void* lib = openProgramModule(kSiteNetModule);
    if (!lib) return nullptr;
    static SiteNet n;
    // The table is handed out only when every symbol was found, so callers need not test single
    // pointers.
    const bool ok = RZ_RESOLVE(rz_site_call_new) && RZ_RESOLVE(rz_site_call_free) &&
                    RZ_RESOLVE(rz_site_call_start) && RZ_RESOLVE(rz_site_call_finish) &&
                    RZ_RESOLVE(rz_site_call_small_reply) && RZ_RESOLVE(rz_site_call_failure) &&
                    RZ_RESOLVE(rz_site_call_cancel) && RZ_RESOLVE(rz_site_get);
    return ok ? &n : nullptr;
}

#undef RZ_RESOLVE

const SiteNet* siteNet()
{
    // Runs once for the whole program. A failed load is remembered too, and later calls do not try
    // again.
    static const SiteNet* const loaded = loadSiteNet();
    return loaded;
}

QString moduleMissing()
{
    return QStringLiteral("بخش ارتباط با سايت (%1) بار نشد").arg(QLatin1String(kSiteNetModule));
}

} // namespace

struct SiteCall::Data {
    void* call = nullptr; // the module's call; null when the module could not be loaded
    QString error;
    QByteArray none;
};

SiteCall::SiteCall() : d(std::make_unique<Data>())
{
    if (const SiteNet* n = siteNet())
        d->call = n->rz_site_call_new();
    else
        d->error = moduleMissing();
}

SiteCall::~SiteCall()
{
    // A call object exists only if the module was loaded, so a non-null call is enough to use
    // siteNet() unchecked, here and in the methods below.
    if (d->call) siteNet()->rz_site_call_free(d->call);
}

// The reference points into this object or the module's call, so it must not outlive the SiteCall.
const QByteArray& SiteCall::smallReply() const
{
    return d->call ? *siteNet()->rz_site_call_small_reply(d->call) : d->none;
}

void SiteCall::start(const SiteRequest& request, const QString& resultFile)
{
    if (!d->call) {
        // Removes an earlier reply, as the module's own start does, so that it is not taken for
        // the answer to this request.
        QFile::remove(resultFile);
        return;
    }
    // An unusable address gives an invalid URL, which the module turns into a NoAddress failure
    // that finish() reports.
    const QUrl url =
        siteEndpointUrl(request.url, request.port,
                        request.dateOnly ? QStringLiteral("/date") : QStringLiteral("/exchange"));
    siteNet()->rz_site_call_start(d->call, &url, &request, &resultFile);
}

SiteFailure SiteCall::failure() const
{
    return d->call ? SiteFailure(siteNet()->rz_site_call_failure(d->call)) : SiteFailure::NoModule;
}

void SiteCall::cancel()
{
    if (d->call) siteNet()->rz_site_call_cancel(d->call);
}

bool SiteCall::finish(QString* error)
{
    if (!d->call) {
        *error = d->error;
        return false;
    }
    return siteNet()->rz_site_call_finish(d->call, error);
}

// The call object ends here, so the kind of failure and the in-memory reply are lost; use SiteCall
// directly when they are needed.
bool postSiteRequest(const SiteRequest& request, const QString& resultFile, QString* error)
{
    SiteCall call;
    call.start(request, resultFile);
    return call.finish(error);
}

QDateTime fetchSiteDate(const QString& url, int port, int timeoutMs, QString* error,
                        SiteFailure* why)
{
    const auto failed = [&](SiteFailure kind, const QString& reason) {
        if (error) *error = reason;
        if (why) *why = kind;
        return QDateTime();
    };
    const QUrl u = siteEndpointUrl(url, port, QStringLiteral("/date"));
    // Checked before the module is loaded, so a missing address is reported as such even when the
    // module is absent too.
    if (!u.isValid()) return failed(SiteFailure::NoAddress, kNoAddress);
    const SiteNet* n = siteNet();
    if (!n) return failed(SiteFailure::NoModule, moduleMissing());
    QByteArray body;
    QString reason;
    int kind = int(SiteFailure::Unreachable);
    if (!n->rz_site_get(&u, timeoutMs, &body, &reason, &kind))
        return failed(SiteFailure(kind), reason);
    const QDateTime when = packetDateTime(QString::fromLatin1(body.trimmed()));
    // A reply that is no date, such as an error page, is a failure whose reason is its first 200
    // bytes.
    if (!when.isValid()) return failed(SiteFailure::BadReply, QString::fromLatin1(body.left(200)));
    // On success *error is left untouched.
    if (why) *why = SiteFailure::None;
    return when;
}

} // namespace platform
