#pragma once

#include <QString>

namespace platform
{
class IniFile;
}

// Where a site call goes: the endpoint rules over the two ini files.
namespace exchange
{

// Endpoint kinds of the site transport.
enum EndpointKind : quint8 { kSetadEndpoint = 1, kStateEndpoint = 2, kDataCenterEndpoint = 4 };

inline constexpr int kDefaultSitePort = 211;

// The fixed addresses of the data centre and of headquarters, on the national network and
// on the public internet: installation values, read from [SiteAddresses] of
// rezaroruzuDat.Ini with these defaults.
struct SiteAddresses {
    QString dataCenterNational = QStringLiteral("http://10.10.0.11");
    QString dataCenterPublic = QStringLiteral("http://paygah.markazi.ir");
    QString setadNational = QStringLiteral("http://10.10.0.12");
    QString setadPublic = QStringLiteral("http://setad.markazi.ir");
    bool isFixed(const QString& url) const;
};
SiteAddresses readSiteAddresses(const platform::IniFile& datIni);

// The site user and password every request carries: settings in [Security] of
// rezaroruzuDat.Ini (SiteUser, SitePassword) whose defaults are the built-in values.
struct SiteCredentials {
    QString user;
    QString password;
};
SiteCredentials readSiteCredentials(const platform::IniFile& datIni);

struct SiteEndpoint {
    QString url;
    int port = kDefaultSitePort;
    QString connectionString;
};

// The ini section of an endpoint kind; empty for an unknown kind.
QString endpointSection(int kind);
// True for "Y", "YES" or "TRUE" after trimming, in any case.
bool iniYes(const QString& value);
// An integer key as the ini reader of the settings reads it: the default when missing or
// not a number.
int iniInteger(const platform::IniFile& ini, const QString& section, const QString& key,
               int defaultValue);

// The endpoint of a kind for a region, by the rules of the default-address regions.
SiteEndpoint resolveSiteEndpoint(int kind, bool koluRegion, int regionId,
                                 const platform::IniFile& datIni,
                                 const platform::IniFile& connectionIni,
                                 const SiteAddresses& addresses);

} // namespace exchange
