/*
 * Translates between the ini file's text and LinkSettings, and supplies the reset and demo
 * endpoint values. Reading turns absent or unreadable numbers into 0, and the lists are kept as
 * text with ';' after each entry. Database names and titles sit in two separate lists matched by
 * position, so both must be written from the same loop. writeLinkSettings changes only the ini
 * object and its caller saves it, whereas pointEmptyEndpointsAt opens and saves the file itself.
 */
#include "exchange/site/link_settings.h"

#include "platform/ini_file.h"

namespace exchange
{

namespace
{
const QString kDbList = QStringLiteral("DataBaseList");

LinkEndpoint readEndpoint(const platform::IniFile& ini, const QString& section)
{
    // " 211 " gives 211; an empty or non-numeric text gives 0, so a damaged entry does not stop
    // the form from opening.
    auto number = [&](const QString& key) {
        bool ok = false;
        const int v = ini.readString(section, key, QStringLiteral("0")).trimmed().toInt(&ok);
        return ok ? v : 0;
    };
    // The key ProxyPort holds the site's own port and Proxy holds the proxy's port. writeEndpoint
    // uses the same pairs; exchanging them on one side would swap the ports at each save.
    return {ini.readString(section, QStringLiteral("URL")), number(QStringLiteral("ProxyPort")),
            number(QStringLiteral("Proxy"))};
}

void writeEndpoint(platform::IniFile& ini, const QString& section, const LinkEndpoint& e)
{
    ini.setValue(section, QStringLiteral("URL"), e.url);
    ini.setValue(section, QStringLiteral("ProxyPort"), QString::number(e.port));
    ini.setValue(section, QStringLiteral("Proxy"), QString::number(e.proxy));
}
} // namespace

// Cuts the text at each ';'. "a;b" is first completed to "a;b;" and gives a and b, while ";" gives
// one empty entry.
QStringList readLinkList(const platform::IniFile& ini, const QString& key)
{
    QString text = ini.readString(kDbList, key, QStringLiteral(";"));
    QStringList entries;
    if (text.isEmpty()) return entries;
    if (!text.endsWith(QLatin1Char(';'))) text += QLatin1Char(';');
    while (text.contains(QLatin1Char(';'))) {
        const int at = int(text.indexOf(QLatin1Char(';')));
        entries << text.left(at);
        text = text.mid(at + 1, 1000);
    }
    return entries;
}

// An empty list becomes an empty text, which readLinkList reads back as no entry, unlike a key
// that is missing.
QString linkListText(const QStringList& entries)
{
    QString text;
    for (const QString& e : entries)
        text += e + QLatin1Char(';');
    return text;
}

LinkSettings readLinkSettings(const platform::IniFile& ini)
{
    LinkSettings s;
    s.national = iniYes(ini.readString(QStringLiteral("NationalInternet"),
                                       QStringLiteral("UseNationalInternet"), QStringLiteral("N")));
    s.state = readEndpoint(ini, endpointSection(kStateEndpoint));
    s.setad = readEndpoint(ini, endpointSection(kSetadEndpoint));
    s.dataCenter = readEndpoint(ini, endpointSection(kDataCenterEndpoint));
    s.multiDB = ini.readString(QStringLiteral("Options"), QStringLiteral("MultiDB"),
                               QStringLiteral("0")) == QLatin1String("1");
    const QStringList names = readLinkList(ini, QStringLiteral("EDBNameStr"));
    const QStringList titles = readLinkList(ini, QStringLiteral("FDBNameStr"));
    // The names decide the count: with three names and two titles, the third database gets an
    // empty title, and surplus titles are dropped.
    for (int i = 0; i < names.size(); ++i)
        s.databases.append({names[i], i < titles.size() ? titles[i] : QString()});
    s.servers = readLinkList(ini, QStringLiteral("ServerStr"));
    return s;
}

bool writeLinkSettings(platform::IniFile& ini, const LinkSettings& s)
{
    // Tested before the first setValue, so a refusal leaves the ini object as it was.
    if (s.state.url.isEmpty() && s.setad.url.isEmpty() && s.dataCenter.url.isEmpty()) return false;
    writeEndpoint(ini, endpointSection(kStateEndpoint), s.state);
    writeEndpoint(ini, endpointSection(kSetadEndpoint), s.setad);
    writeEndpoint(ini, endpointSection(kDataCenterEndpoint), s.dataCenter);
    ini.setValue(QStringLiteral("NationalInternet"), QStringLiteral("UseNationalInternet"),
                 s.national ? QStringLiteral("Yes") : QStringLiteral("No"));
    ini.setValue(QStringLiteral("Options"), QStringLiteral("MultiDB"),
                 s.multiDB ? QStringLiteral("1") : QStringLiteral("0"));
    ini.setValue(kDbList, QStringLiteral("ServerStr"), linkListText(s.servers));
    QStringList names;
    QStringList titles;
    for (const auto& d : s.databases) {
        names << d.first;
        titles << d.second;
    }
    ini.setValue(kDbList, QStringLiteral("EDBNameStr"), linkListText(names));
    ini.setValue(kDbList, QStringLiteral("FDBNameStr"), linkListText(titles));
    return true;
}

// Outside a default-address region all three addresses end up empty, so the form refuses to save
// until one is typed. The lists and flags of `s` are not changed.
void resetLinkEndpoints(LinkSettings& s, bool national, bool koluRegion, const SiteAddresses& a)
{
    for (LinkEndpoint* e : {&s.state, &s.setad, &s.dataCenter}) {
        e->port = kDefaultSitePort;
        e->proxy = 0;
    }
    s.state.url.clear();
    s.setad.url = koluRegion ? (national ? a.setadNational : a.setadPublic) : QString();
    s.dataCenter.url =
        koluRegion ? (national ? a.dataCenterNational : a.dataCenterPublic) : QString();
}

bool pointEmptyEndpointsAt(const QString& iniPath, const QString& host, int port)
{
    platform::IniFile ini(iniPath);
    bool changed = false;
    for (int kind : {kStateEndpoint, kSetadEndpoint, kDataCenterEndpoint}) {
        const QString section = endpointSection(kind);
        // An address already present is kept with its ports; one made of spaces counts as empty.
        if (!ini.readString(section, QStringLiteral("URL")).trimmed().isEmpty()) continue;
        writeEndpoint(ini, section, {host, port, 0});
        changed = true;
    }
    // Saves once after the loop, and leaves the file unwritten when each endpoint already had an
    // address.
    return !changed || ini.save();
}

} // namespace exchange
