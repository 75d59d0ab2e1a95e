#pragma once

#include "exchange/site/site_endpoint.h"

#include <QList>
#include <QPair>
#include <QStringList>

namespace platform
{
class IniFile;
}

// What the connection settings form reads from and writes to rezaroruzuDat.Ini.
namespace exchange
{

struct LinkEndpoint {
    QString url;
    int port = 0;
    int proxy = 0;
};

struct LinkSettings {
    bool national = false;   // the national-internet page is the one shown (and saved)
    LinkEndpoint state;      // [StateConnection]
    LinkEndpoint setad;      // [SetadConnection]
    LinkEndpoint dataCenter; // [DataCenter]
    bool multiDB = false;
    QStringList servers;
    QList<QPair<QString, QString>> databases; // name, title
};

LinkSettings readLinkSettings(const platform::IniFile& ini);
// False (nothing written) when the three addresses are all empty.
bool writeLinkSettings(platform::IniFile& ini, const LinkSettings& settings);

// Entries of a ";"-terminated list as the form reads them; a missing key reads as ";" (one
// empty entry), an empty value as no entry.
QStringList readLinkList(const platform::IniFile& ini, const QString& key);
QString linkListText(const QStringList& entries);

// The reset buttons: the province address emptied, ports 211, proxy ports 0; headquarters
// and data centre get the fixed addresses of the page for a default-address region.
void resetLinkEndpoints(LinkSettings& settings, bool national, bool koluRegion,
                        const SiteAddresses& addresses);

// Points every endpoint whose address is empty at a site on this machine (the demo site).
// True when the file needs no change or was saved.
bool pointEmptyEndpointsAt(const QString& iniPath, const QString& host, int port);

} // namespace exchange
