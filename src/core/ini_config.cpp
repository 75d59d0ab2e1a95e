/*
 * Turns the ini's text into the start-up settings and connection settings, and writes an ini that
 * the same reader accepts. Reading peels off two layers for the user and password, the number
 * string first and then each one's own scramble; writing applies them in the opposite order. The
 * reader does not stop at bad content: it fills in what it can and reports through LoginStatus,
 * LoginError and CanStart. The lists travel as ";"-terminated text and are matched by position, so
 * the writer refuses entries that would break that format. A refused login is explained by a
 * separate function that asks the same scrambles for their fault.
 */
#include "core/ini_config.h"

#include "platform/ini_file.h"
#include "platform/number_string.h"
#include "platform/trim.h"

#include <QDir>
#include <QFileInfo>

namespace foundation
{
using namespace platform;

namespace
{

const QString kMainCodes = QStringLiteral("MainCodes");
const QString kOptions = QStringLiteral("Options");
const QString kDataBaseList = QStringLiteral("DataBaseList");

// Fallbacks for the three list keys. They pass through splitIniList() like stored values, hence
// the closing ";".
const QString kDefaultDbNames = QStringLiteral("rezaroruzu;");
const QString kDefaultDbCaptions = QStringLiteral("پايگاه داده اصلي كلوپا;");
const QString kDefaultServers = QStringLiteral("sqlite;");

const QString kNoDatabaseError = QStringLiteral(
    "در فايل اتصال ، نام پايگاه داده و نام سرور مشخص نشده است آن فايل را تصحيح کنيد ");
const QString kBadCredentialsError = QStringLiteral(
    "در فايل اتصال ، نام کاربر و رمز به درستي تنظيم نشده . لطفا فايل را دوباره بسازيد");

// Undoes only the outer number-string layer. For Code1 and Code2 the result is still scrambled,
// and the caller must decode it once more.
QString decodedCode(const platform::IniFile& ini, const QString& key)
{
    return DecodeNumberString(ini.readString(kMainCodes, key));
}

// "host:port", "host,port" or "[v6]:port"; the port only when it is a number.
void splitHostPort(const QString& server, QString& host, int& port)
{
    // The whole text and the default port are set first, so every early return below leaves a
    // complete result: "dbhost" gives host "dbhost" and port 5432.
    host = server;
    port = kDefaultPostgresPort;
    // A comma is looked for before any colon, so an IPv6 address can carry a port without
    // brackets: "::1,5433" gives "::1" and 5433.
    qsizetype sep = server.lastIndexOf(u',');
    if (sep < 0) {
        // In "[::1]:5433" the text "]:" is found at 4, so the separator is the colon at 5, not one
        // inside the address.
        if (server.startsWith(u'['))
            sep = server.indexOf(QLatin1String("]:")) >= 0 ? server.indexOf(QLatin1String("]:")) + 1
                                                           : -1;
        else if (server.count(u':') == 1)
            sep = server.indexOf(u':');
    }
    if (sep < 0) return;
    bool ok = false;
    const int p = server.mid(sep + 1).trimmed().toInt(&ok);
    // A port that is no number or lies outside 1 to 65535 is not split off: the host keeps the
    // full text and the port stays 5432.
    if (!ok || p <= 0 || p > 65535) return;
    host = server.left(sep).trimmed();
    port = p;
    if (host.startsWith(u'[') && host.endsWith(u']')) host = host.mid(1, host.size() - 2);
}

} // namespace

QStringList splitIniList(const QString& value)
{
    // Splitting an empty text would give one empty entry, and the reader's isEmpty() checks would
    // then miss a list that names nothing.
    if (value.isEmpty()) return {};
    QStringList entries = value.split(u';');
    // "a;b;" splits into "a", "b" and the empty text after the last ";".
    if (value.endsWith(u';')) entries.removeLast();
    // Empty entries in the middle are kept, "a;;b" giving three, because names and captions are
    // paired by position.
    return entries;
}

bool iniTextToBool(const QString& value)
{
    // A number is tried before the word, so "2" and "-1" are true and "0" is false; empty text is
    // neither and ends as false.
    const QString v = trimText(value);
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    if (ok) return n != 0;
    return v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

IniConfig readIniConfig(const platform::IniFile& ini)
{
    IniConfig c;
    // Two layers: decodedCode() removes the number string, then the password's own scramble is
    // undone. The user below has a different inner scramble, so the two decoders cannot be
    // swapped.
    c.DbPassword = DecodeIniPassword(decodedCode(ini, QStringLiteral("Code1")));
    c.DbUser = DecodeIniUser(decodedCode(ini, QStringLiteral("Code2")));
    c.MaintenanceMachine = decodedCode(ini, QStringLiteral("Code3"));
    c.UdlFileName = ini.readString(kMainCodes, QStringLiteral("Code4"));
    c.Code5 = decodedCode(ini, QStringLiteral("Code5"));
    c.Code6 = decodedCode(ini, QStringLiteral("Code6"));
    c.Code7 = decodedCode(ini, QStringLiteral("Code7"));
    c.MultiDB =
        iniTextToBool(ini.readString(kOptions, QStringLiteral("MultiDB"), QStringLiteral("0")));
    // Only the exact text "0" switches this off; any other text, even "00", leaves it on.
    c.SyncEnabled = ini.readString(QStringLiteral("sync"), QStringLiteral("s")) != u"0";

    const QStringList names =
        splitIniList(ini.readString(kDataBaseList, QStringLiteral("EDBNameStr"), kDefaultDbNames));
    const QStringList captions = splitIniList(
        ini.readString(kDataBaseList, QStringLiteral("FDBNameStr"), kDefaultDbCaptions));
    // The names decide the length: a name without a caption at its position gets an empty one, and
    // surplus captions are dropped.
    for (qsizetype i = 0; i < names.size(); ++i)
        c.DbNameLists.append({names[i], i < captions.size() ? captions[i] : QString()});
    c.ServerNames =
        splitIniList(ini.readString(kDataBaseList, QStringLiteral("ServerStr"), kDefaultServers));

    if (c.DbNameLists.isEmpty() || c.ServerNames.isEmpty()) {
        c.LoginError = kNoDatabaseError;
        c.LoginStatus = -1;
        c.CanStart = false;
    }
    const QString level = trimText(c.Code5);
    // Anything but 0, 1 or 2 falls back to "0". An accepted value is stored untrimmed, which is
    // why it is trimmed again before toInt() below.
    if (level != u"0" && level != u"1" && level != u"2") c.Code5 = QStringLiteral("0");
    // This check comes after the one for empty lists and overwrites its result, so when both fail
    // the status is -2 with the credentials message.
    if (trimText(c.DbPassword).isEmpty() || trimText(c.DbUser).isEmpty()) {
        c.LoginError = kBadCredentialsError;
        c.LoginStatus = -2;
        c.CanStart = false;
    }
    // A status of 0 means both lists have an entry, which first() requires. After a failure DbName
    // and ServerName stay empty and InstallLevel stays 0.
    if (c.LoginStatus >= 0) {
        if (!c.MultiDB) {
            c.DbName = c.DbNameLists.first().DbName;
            c.ServerName = c.ServerNames.first();
        }
        c.InstallLevel = trimText(c.Code5).toInt();
    }
    return c;
}

IniConfig readIniConfig(const QString& path)
{
    return readIniConfig(platform::IniFile(path));
}

DbConnectionSettings connectionSettingsFor(const QString& serverName, const QString& dbName,
                                           const QString& user, const QString& password,
                                           const QString& dataFolder)
{
    // Only describes the connection; nothing is opened here. For SQLite the server and port keep
    // their defaults, empty and 0.
    DbConnectionSettings s;
    s.user = user;
    s.password = password;
    const QString server = trimText(serverName);
    if (server.isEmpty() ||
        server.compare(QLatin1String(kSqliteServerName), Qt::CaseInsensitive) == 0) {
        s.driver = DbConnectionSettings::Driver::SQLite;
        QString file = trimText(dbName);
        // Any text after a last dot counts as a suffix: "school" becomes "school.sqlite", while
        // "school.db" is left alone.
        if (QFileInfo(file).suffix().isEmpty()) file += QLatin1String(".sqlite");
        s.database = QDir::isAbsolutePath(file) ? QDir::cleanPath(file)
                                                : QDir::cleanPath(QDir(dataFolder).filePath(file));
        return s;
    }
    s.driver = DbConnectionSettings::Driver::PostgreSQL;
    splitHostPort(server, s.server, s.port);
    s.database = trimText(dbName);
    return s;
}

namespace
{

// Builds the sentence for one fault: who is at fault, why, then the list of character pairs.
// Returns empty text for no fault, which iniLoginRefusal() takes as "this one is kept".
QString faultText(const QString& who, const IniCodeFault& f, const QString& pairs)
{
    const QString form = QStringLiteral("شکل رمز شده فايل تنظيمات");
    QString why;
    switch (f.kind) {
    case IniCodeFault::Kind::None:
        return {};
    case IniCodeFault::Kind::Blank:
        why = QStringLiteral("با فاصله يا نويسه کنترلي آغاز يا تمام مي شود که %1 آن را نگه "
                             "نمي دارد")
                  .arg(form);
        break;
    case IniCodeFault::Kind::TooLong:
        why = QStringLiteral("بيش از %1 نويسه دارد و %2 بيش از آن را نگه نمي دارد")
                  .arg(kNumberStringMaxLength)
                  .arg(form);
        break;
    case IniCodeFault::Kind::Unstored:
        // The character is also given as at least four hexadecimal digits, padded with zeros, so
        // that one with no visible shape can still be identified.
        why = QStringLiteral("نويسه «%1» (U+%2) را دارد که %3 آن را نگه نمي دارد")
                  .arg(f.character)
                  .arg(f.character.unicode(), 4, 16, QLatin1Char('0'))
                  .arg(form);
        break;
    case IniCodeFault::Kind::Capital:
        why = QStringLiteral("حرف بزرگ لاتين «%1» را دارد و %2 حرف بزرگ لاتين را نگه نمي دارد")
                  .arg(f.character)
                  .arg(form);
        break;
    case IniCodeFault::Kind::Pair:
        why = QStringLiteral("هم «%1» و هم «%2» را دارد و %3 اين دو را با هم نگه نمي دارد")
                  .arg(f.character)
                  .arg(f.partner)
                  .arg(form);
        break;
    }
    // arg() applies to the last literal alone. A "%1" inside a user name, which is part of `who`,
    // is therefore not replaced by the pairs.
    return who + QStringLiteral(" ") + why +
           QStringLiteral(". در آن حرف بزرگ لاتين نيايد و از هر يک از اين جفت ها دست کم يکي "
                          "نيايد: %1")
               .arg(pairs);
}

} // namespace

QString iniLoginRefusal(const QString& user, const QString& password)
{
    // The user is judged first and the password only when the user has no fault, so one message
    // comes at a time. The user name is quoted in full; for the password at most the offending
    // characters appear.
    const QString login = faultText(QStringLiteral("نام کاربر پايگاه داده «%1»").arg(user),
                                    IniUserFault(user), IniUserPairs());
    if (!login.isEmpty()) return login;
    return faultText(QStringLiteral("کلمه عبور پايگاه داده"), IniPasswordFault(password),
                     IniPasswordPairs());
}

bool writeDemoIniConfig(const QString& path, const DemoIniSettings& settings)
{
    bool userOk = false, passwordOk = false, codesOk = true;
    // The inner scramble comes first; code() below adds the number string around it, the reverse
    // of what readIniConfig() undoes.
    const QString user = EncodeIniUser(settings.user, &userOk);
    const QString password = EncodeIniPassword(settings.password, &passwordOk);
    // Blank credentials are refused as well, since the reader would answer such a file with
    // LoginStatus -2.
    if (!userOk || !passwordOk || trimText(settings.user).isEmpty() ||
        trimText(settings.password).isEmpty())
        return false;

    // Gathers the failures of all codes: once one cannot be encoded codesOk stays false, so a
    // single check after the last call is enough.
    auto code = [&codesOk](const QString& text) {
        bool ok = false;
        const QString digits = EncodeNumberString(text, true, &ok);
        codesOk = codesOk && ok;
        return digits;
    };
    platform::IniFile ini(path);
    ini.setValue(kMainCodes, QStringLiteral("Code1"), code(password));
    ini.setValue(kMainCodes, QStringLiteral("Code2"), code(user));
    ini.setValue(kMainCodes, QStringLiteral("Code3"), code(QString()));
    ini.setValue(kMainCodes, QStringLiteral("Code4"), QString());
    ini.setValue(kMainCodes, QStringLiteral("Code5"), code(QString::number(settings.installLevel)));
    if (!codesOk) return false;
    ini.setValue(kOptions, QStringLiteral("MultiDB"),
                 settings.multiDB ? QStringLiteral("1") : QStringLiteral("0"));

    QString names, captions, servers;
    // The default caption constant ends in ";", which chopped(1) removes: the loop below refuses
    // an entry containing ";" and adds the terminator itself.
    const QList<TDbNameList> databases =
        settings.databases.isEmpty()
            ? QList<TDbNameList>{{QStringLiteral("rezaroruzu"), kDefaultDbCaptions.chopped(1)}}
            : settings.databases;
    for (const TDbNameList& db : databases) {
        // The list format has no escape for ";". A name such as "a;b" would be read back as two
        // databases and shift every caption after it.
        if (db.DbName.contains(u';') || db.DisplayName.contains(u';')) return false;
        names += db.DbName + u';';
        captions += db.DisplayName + u';';
    }
    const QStringList serverList = settings.servers.isEmpty()
                                       ? QStringList{QLatin1String(kSqliteServerName)}
                                       : settings.servers;
    for (const QString& s : serverList) {
        if (s.contains(u';')) return false;
        servers += s + u';';
    }
    ini.setValue(kDataBaseList, QStringLiteral("EDBNameStr"), names);
    ini.setValue(kDataBaseList, QStringLiteral("FDBNameStr"), captions);
    ini.setValue(kDataBaseList, QStringLiteral("ServerStr"), servers);
    // Saving is the last step; each refusal above returns without reaching it.
    return ini.save();
}

} // namespace foundation
