/*
 * Works out the URL, port and connection string for one kind of site endpoint from two ini files.
 * The addresses from readSiteAddresses are passed to resolveSiteEndpoint, which uses them both as
 * choices for the URL and as the list that isFixed checks the result against. Nothing is kept
 * between calls, so each one reads the ini objects again.
 */
#include "exchange/site/site_endpoint.h"

#include "platform/ini_file.h"
#include "platform/number_string.h"

namespace exchange
{

namespace
{
const QString kSecurity = QStringLiteral("Security");
const QString kUrl = QStringLiteral("URL");
const QString kProxyPort = QStringLiteral("ProxyPort");
} // namespace

// Matches the whole address apart from case and outer spaces, so one extra trailing slash makes it
// a different address.
bool SiteAddresses::isFixed(const QString& url) const
{
    const QString u = url.trimmed();
    // Without this, an empty URL would match an address left blank in the ini.
    if (u.isEmpty()) return false;
    for (const QString* a : {&dataCenterNational, &dataCenterPublic, &setadNational, &setadPublic})
        if (u.compare(a->trimmed(), Qt::CaseInsensitive) == 0) return true;
    return false;
}

SiteAddresses readSiteAddresses(const platform::IniFile& datIni)
{
    SiteAddresses a;
    const QString s = QStringLiteral("SiteAddresses");
    // The member's initial value is passed as the default, so a missing key leaves it unchanged.
    a.dataCenterNational =
        datIni.readString(s, QStringLiteral("DataCenterNational"), a.dataCenterNational);
    a.dataCenterPublic =
        datIni.readString(s, QStringLiteral("DataCenterPublic"), a.dataCenterPublic);
    a.setadNational = datIni.readString(s, QStringLiteral("SetadNational"), a.setadNational);
    a.setadPublic = datIni.readString(s, QStringLiteral("SetadPublic"), a.setadPublic);
    return a;
}

SiteCredentials readSiteCredentials(const platform::IniFile& datIni)
{
    return {datIni.readString(kSecurity, QStringLiteral("SiteUser"),
                              QStringLiteral("GQZVNLPWTerin3904_{}m")),
            datIni.readString(kSecurity, QStringLiteral("SitePassword"),
                              QStringLiteral("R30948206mq5tLDB"))};
}

QString endpointSection(int kind)
{
    switch (kind) {
    case kDataCenterEndpoint:
        return QStringLiteral("DataCenter");
    case kSetadEndpoint:
        return QStringLiteral("SetadConnection");
    case kStateEndpoint:
        return QStringLiteral("StateConnection");
    default:
        return {};
    }
}

// Other spellings, such as "1" or "on", count as no, and so does an empty value.
bool iniYes(const QString& value)
{
    const QString v = value.trimmed().toUpper();
    return v == QLatin1String("Y") || v == QLatin1String("YES") || v == QLatin1String("TRUE");
}

// Text such as "80a", an empty value or an overflow gives the default, but "0" parses and is
// returned as 0.
int iniInteger(const platform::IniFile& ini, const QString& section, const QString& key,
               int defaultValue)
{
    bool ok = false;
    const int v = ini.readString(section, key).trimmed().toInt(&ok);
    return ok ? v : defaultValue;
}

SiteEndpoint resolveSiteEndpoint(int kind, bool koluRegion, int regionId,
                                 const platform::IniFile& datIni,
                                 const platform::IniFile& connectionIni,
                                 const SiteAddresses& addresses)
{
    SiteEndpoint e;
    e.connectionString = platform::DecodeNumberString(
        connectionIni.readString(QStringLiteral("DataCenter"), QStringLiteral("ConnectionString")));
    const QString section = endpointSection(kind);
    // Regions 1069 and 7999 can enter here; 1070 and 8000 take the other branch even when
    // koluRegion is set.
    if (koluRegion && regionId != 1070 && regionId < 8000) {
        e.connectionString.clear();
        e.port = iniInteger(datIni, section, kProxyPort, kDefaultSitePort);
        if (kind == kDataCenterEndpoint || kind == kSetadEndpoint) {
            const bool dc = kind == kDataCenterEndpoint;
            const bool national = iniYes(datIni.readString(QStringLiteral("NationalInternet"),
                                                           QStringLiteral("UseNationalInternet")));
            // The ini's URL counts only with national internet on; otherwise the public address is
            // used whatever the section holds.
            e.url = national ? datIni.readString(section, kUrl,
                                                 dc ? addresses.dataCenterNational
                                                    : addresses.setadNational)
                             : (dc ? addresses.dataCenterPublic : addresses.setadPublic);
        } else {
            e.url = datIni.readString(section, kUrl);
        }
    } else if (!section.isEmpty()) {
        e.url = datIni.readString(section, kUrl);
        e.port = iniInteger(datIni, section, kProxyPort, kDefaultSitePort);
    }
    // Catches a port written as 0, which iniInteger accepts as valid.
    if (e.port == 0) e.port = kDefaultSitePort;
    // Tests koluRegion alone, so region 1070 with the flag set keeps a fixed address.
    if (!koluRegion && addresses.isFixed(e.url)) e.url.clear();
    return e;
}

} // namespace exchange
