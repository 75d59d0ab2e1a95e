/*
 * Keeps the two guard keys as password hashes in al_parameters and finds which security keys still
 * have a built-in or published value. A typed key is trimmed and verified against the stored hash;
 * a row without a hash counts as built-in. New values are checked for length, published values and
 * equality before both hashes are written in one transaction. The change demanded at login passes
 * through storeRequiredGuardKeys into setGuardKeys, and the notice text is made from the list that
 * defaultSecurityKeys gathers.
 */
#include "shell/security_defaults.h"

#include "core/abort.h"
#include "core/password_service.h"
#include "core/session.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "db/parameters.h"
#include "db/transaction.h"
#include "exchange/files/offline_data.h"
#include "exchange/site/site_endpoint.h"
#include "platform/ini_file.h"
#include "platform/password_hash.h"
#include "platform/trim.h"
#include "shell/all_parameters_logic.h"
#include "shell/login_logic.h"
#include "shell/session_start.h"

#include <QHash>

namespace shell
{

namespace
{
// The stored hash, or empty while the built-in value holds.
QString storedHash(db::Connection& a, GuardKey key)
{
    const QString stored = db::ParameterValue(a, guardKeyParameter(key));
    // A row holding plain text instead of a hash is treated like a missing row, so its text never
    // works as a key.
    return platform::isPasswordHash(stored) ? stored : QString();
}

// A password library that cannot be used is thrown as an error, so that it is not taken for a
// wrong key.
bool hashMatches(const QString& hash, const QString& typed)
{
    const QString unavailable = platform::passwordLibraryError();
    if (!unavailable.isEmpty()) throw db::DbError(unavailable);
    return platform::verifyPassword(hash, typed);
}

// Whether a stored hash is of a published value. A hash text (its salt its own) always gives the
// same answer, so each is checked once per run.
bool hashOfPublishedKey(const QString& hash)
{
    // Keyed by the hash text, so a changed key simply misses the table and nothing has to be
    // cleared. If a check throws, nothing is stored and the next call tries again. The table has
    // no lock, so calls belong on one thread.
    static QHash<QString, bool> known;
    const auto found = known.constFind(hash);
    if (found != known.constEnd()) return *found;
    bool published = false;
    // Up to four slow verifications, one for each published value; this is the cost the table
    // saves on later calls.
    for (const QString& value : publishedKeyValues())
        if (hashMatches(hash, value)) {
            published = true;
            break;
        }
    known.insert(hash, published);
    return published;
}

const QString kSameKeys = QStringLiteral("کليد مدير سيستم و رمز نگهداري نبايد يکسان باشند");

// The refusal of one new key value (already trimmed, given), or empty.
QString keyValueRefusal(const QString& trimmed)
{
    // The length is that of the trimmed text: "abcdefg " is typed as 8 characters but counts 7 and
    // is refused.
    if (trimmed.size() < kMinimumGuardKeyLength)
        return QStringLiteral("کليد و رمز بايد دست کم %1 نويسه باشند").arg(kMinimumGuardKeyLength);
    if (isPublishedKey(trimmed))
        return QStringLiteral("کليد تازه نمي تواند مقدار پيش فرض سيستم باشد");
    return {};
}
} // namespace

const QStringList& publishedKeyValues()
{
    // A default-constructed LoginSecrets holds the built-in values; the list is made on the first
    // call and kept for the run.
    const LoginSecrets builtIn;
    // The compiled-in values, and the demo's that an earlier README printed.
    static const QStringList values{builtIn.adminKey, builtIn.maintenanceCode,
                                    QStringLiteral("demo-admin-key"),
                                    QStringLiteral("demo-maintenance")};
    return values;
}

bool isPublishedKey(const QString& value)
{
    return publishedKeyValues().contains(trimText(value));
}

// Names the row that both reading and writing use; another name here would make keys already
// stored read as built-in. A further GuardKey would fall into the second branch until it gets its
// own.
QString guardKeyParameter(GuardKey key)
{
    return key == GuardKey::AdminKey ? QStringLiteral("ADMINKEY")
                                     : QStringLiteral("MAINTENANCECODE");
}

// defaultSecurityNotice() sorts keys by these names, so they serve as identifiers as well as text
// for the user.
QString guardKeyName(GuardKey key)
{
    return key == GuardKey::AdminKey ? QStringLiteral("AdminKey")
                                     : QStringLiteral("MaintenanceCode");
}

bool guardKeyMatches(db::Connection& a, GuardKey key, const QString& typed)
{
    const QString trimmed = trimText(typed);
    // A published value is turned away before the database is read, so it opens nothing even where
    // its own hash is stored.
    if (trimmed.isEmpty() || isPublishedKey(trimmed)) return false;
    const QString hash = storedHash(a, key);
    if (hash.isEmpty()) return false;
    // A key stored with blanks around it by an earlier version still opens as typed.
    return hashMatches(hash, trimmed) || (trimmed != typed && hashMatches(hash, typed));
}

bool guardKeyIsBuiltIn(db::Connection& a, GuardKey key)
{
    const QString hash = storedHash(a, key);
    // A missing hash answers at once; only a stored one is verified against the published values.
    return hash.isEmpty() || hashOfPublishedKey(hash);
}

void setGuardKeys(db::Connection& a, const foundation::Session& s, const QString& adminKeyTyped,
                  const QString& maintenanceCodeTyped)
{
    // With nothing given there is nothing to refuse, so this return comes before the administrator
    // check.
    if (adminKeyTyped.isEmpty() && maintenanceCodeTyped.isEmpty()) return;
    if (!s.IsAdmin)
        throw Abort(QStringLiteral("فقط مدير سيستم مي تواند کليدهاي امنيتي را تغيير دهد"));
    const QString adminKey = trimText(adminKeyTyped);
    const QString maintenanceCode = trimText(maintenanceCodeTyped);
    QList<std::pair<GuardKey, QString>> given;
    // Whether a key is given is judged by the typed text, not the trimmed one: three blanks count
    // as given, trim to 0 characters and are refused for length instead of being passed over.
    if (!adminKeyTyped.isEmpty()) given.append({GuardKey::AdminKey, adminKey});
    if (!maintenanceCodeTyped.isEmpty()) given.append({GuardKey::MaintenanceCode, maintenanceCode});
    for (const auto& [key, plain] : given)
        if (const QString refused = keyValueRefusal(plain); !refused.isEmpty())
            throw Abort(refused);
    // With both given, the plain texts can be compared directly.
    if (given.size() == 2 && adminKey == maintenanceCode) throw Abort(kSameKeys);
    // With one given, the other key is known only by its hash, so the new text is verified against
    // it. If the other has no hash there is nothing to compare, and its built-in value was already
    // refused above as published.
    if (given.size() == 1) {
        const auto& [key, plain] = given.first();
        const QString other = storedHash(a, key == GuardKey::AdminKey ? GuardKey::MaintenanceCode
                                                                      : GuardKey::AdminKey);
        if (!other.isEmpty() && hashMatches(other, plain)) throw Abort(kSameKeys);
    }
    QList<std::pair<QString, QString>> rows; // parameter, hash
    for (const auto& [key, plain] : given)
        // Hashed before the transaction: a slow hash holds no lock.
        rows.append({guardKeyParameter(key), foundation::PasswordService::hash(plain)});
    db::Tx tx(a);
    // The UPDATE reports how many rows it changed: 0 on the first setting of a key, and then the
    // INSERT adds the row.
    for (const auto& [name, hash] : rows)
        if (a.exec(QStringLiteral("UPDATE al_parameters SET paramvalue = ? WHERE paramname = ?"),
                   {hash, name}) <= 0)
            a.exec(
                QStringLiteral("INSERT INTO al_parameters (paramname, paramvalue) VALUES (?, ?)"),
                {name, hash});
    // Committed after the last row, so that two new keys are stored together or not at all.
    tx.commit();
}

bool guardKeysRequired(db::Connection& a, const QString& userCode)
{
    // For other users the answer is false without reading the stored keys.
    if (!isNamedUser(trimText(userCode), QLatin1String("admin"))) return false;
    return guardKeyIsBuiltIn(a, GuardKey::AdminKey) ||
           guardKeyIsBuiltIn(a, GuardKey::MaintenanceCode);
}

QString storeRequiredGuardKeys(db::Connection& a, const foundation::Session& s,
                               const RequiredGuardKeys& keys)
{
    // The four texts, each key with its repeat, are judged before the database is asked which keys
    // are still missing.
    const QString refused = guardKeysRefusal(
        {keys.adminKey, keys.adminKeyAgain, keys.maintenanceCode, keys.maintenanceCodeAgain});
    if (!refused.isEmpty()) return refused;
    if (keys.adminKey.isEmpty() && guardKeyIsBuiltIn(a, GuardKey::AdminKey))
        return QStringLiteral("کليد تازه مدير سيستم را وارد کنيد");
    if (keys.maintenanceCode.isEmpty() && guardKeyIsBuiltIn(a, GuardKey::MaintenanceCode))
        return QStringLiteral("رمز تازه نگهداري را وارد کنيد");
    // Only Abort becomes a returned text for the dialog; a db::DbError passes on to the caller.
    try {
        setGuardKeys(a, s, keys.adminKey, keys.maintenanceCode);
    } catch (const Abort& e) {
        return e.message();
    }
    return {};
}

QStringList defaultSecurityKeys(db::Connection& a, const QString& iniPath)
{
    const platform::IniFile ini(iniPath);
    const LoginSecrets builtIn;
    const LoginSecrets set = LoginSecrets::fromIni(iniPath);
    // Reading from an empty IniFile yields the values that hold when the ini sets none, so the
    // comparisons below catch both a missing entry and one that repeats the default.
    const exchange::SiteCredentials siteBuiltIn =
        exchange::readSiteCredentials(platform::IniFile());
    const exchange::SiteCredentials site = exchange::readSiteCredentials(ini);
    QStringList keys;
    for (GuardKey key : {GuardKey::AdminKey, GuardKey::MaintenanceCode})
        if (guardKeyIsBuiltIn(a, key)) keys << guardKeyName(key);
    if (set.defaultPassword == builtIn.defaultPassword) keys << QStringLiteral("DefaultPassword");
    if (site.user == siteBuiltIn.user) keys << QStringLiteral("SiteUser");
    if (site.password == siteBuiltIn.password) keys << QStringLiteral("SitePassword");
    bool shiftSet = false;
    const int shift = ini.readString(QStringLiteral("Security"), QStringLiteral("OfflineFileShift"))
                          .trimmed()
                          .toInt(&shiftSet);
    // Only the low byte of the shift is compared: 300 & 0xff is 44, so 300 counts the same as 44.
    // A missing or non-numeric entry leaves shiftSet false and is listed as default.
    if (!shiftSet || (shift & 0xff) == exchange::THashCode::kDefaultShift)
        keys << QStringLiteral("OfflineFileShift");
    return keys;
}

QString defaultSecurityNoticeTitle()
{
    return QStringLiteral("کليدهاي امنيتي پيش فرض");
}

namespace
{
// A path or name read left to right inside a Persian sentence, whatever its slashes and dots.
QString leftToRight(const QString& text)
{
    // U+2066 opens a left-to-right isolate and U+2069 closes it; without the closing mark the rest
    // of the sentence would be laid out inside it.
    return QChar(0x2066) + text + QChar(0x2069);
}
} // namespace

// The first sentence names all the keys, then one line for each place tells where to change them.
// AdminKey and SiteUser together give three lines: both names, AdminKey for the parameters window,
// SiteUser for the ini file.
QString defaultSecurityNotice(const QStringList& keys, const QString& iniPath)
{
    if (keys.isEmpty()) return {};
    QStringList inDatabase, inIni;
    // A name that is not one of the two guard keys goes to the ini group, so a new key kept in the
    // database has to be added to this test.
    for (const QString& k : keys)
        (k == guardKeyName(GuardKey::AdminKey) || k == guardKeyName(GuardKey::MaintenanceCode)
             ? inDatabase
             : inIni)
            << k;
    QString text = QStringLiteral("کليدهاي زير هنوز مقدار پيش فرض سيستم را دارند و هر کسي که آن را "
                                  "بداند مي تواند از آنها استفاده کند: ") +
                   keys.join(QStringLiteral("، "));
    if (!inDatabase.isEmpty())
        text += QStringLiteral("\nلطفا مقدار تازه اي براي ") +
                inDatabase.join(QStringLiteral("، ")) +
                QStringLiteral(" در پنجره پارامترهاي سيستمي تعيين کنيد.");
    if (!inIni.isEmpty())
        text += QStringLiteral("\nلطفا مقدار تازه اي براي ") + inIni.join(QStringLiteral("، ")) +
                QStringLiteral(" در بخش ") + leftToRight(QStringLiteral("[Security]")) +
                QStringLiteral(" فايل ") + leftToRight(iniPath) + QStringLiteral(" بنويسيد.");
    return text;
}

} // namespace shell
