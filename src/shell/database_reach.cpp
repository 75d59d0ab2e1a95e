/*
 * Explains a failed connection in words the user can act on. causeOf sorts the error into a cause,
 * causeSentence fills in the server, user or database from the settings that were tried, and both
 * public functions put the same heading in front. An unrecognised cause gives an empty sentence,
 * which each of them handles in its own way.
 */
#include "shell/database_reach.h"

#include "db/connection_settings.h"
#include "db/db_error.h"

namespace shell
{

namespace
{

enum class Cause { Login, Server, Database, Other };

// The match is case sensitive: the caller lowers the text first, so the parts must be written in
// lower case.
bool any(const QString& text, std::initializer_list<const char*> parts)
{
    for (const char* p : parts)
        if (text.contains(QLatin1String(p))) return true;
    return false;
}

// libpq's connection errors carry no SQLSTATE: their text tells the cause.
Cause causeOf(const db::DbError& error, const db::ConnectionSettings& where)
{
    const QString code = error.nativeCode();
    // A code, when there is one, decides before the text is looked at.
    if (code == QLatin1String("28P01") || code == QLatin1String("28000")) return Cause::Login;
    if (code == QLatin1String("3D000")) return Cause::Database;
    // SQLite has no server or login to blame, so it never reaches the libpq texts below.
    if (where.driver == db::Driver::SQLite) return Cause::Database;
    const QString text = error.text().toLower();
    if (any(text, {"password authentication failed", "authentication failed", "no pg_hba.conf",
                   "role \"", "no password supplied", "password is required"}))
        return Cause::Login;
    // Both parts are needed, since other refusals can name the database too. The text 'database
    // "school" does not exist' passes, while 'role "ali" does not exist' has already been taken as
    // a login failure above.
    if (any(text, {"database \""}) && text.contains(QLatin1String("does not exist")))
        return Cause::Database;
    if (any(text, {"connection refused", "could not connect", "timeout expired", "timed out",
                   "could not translate host name", "no route to host", "network is unreachable",
                   "server closed the connection", "connection reset"}))
        return Cause::Server;
    return Cause::Other;
}

// The sentence that tells the cause, or empty when the text tells none.
QString causeSentence(const db::DbError& error, const db::ConnectionSettings& where)
{
    const QString server = QStringLiteral("%1:%2").arg(where.server).arg(where.port);
    switch (causeOf(error, where)) {
    case Cause::Login:
        return QStringLiteral("سرور پايگاه داده %1 ورود کاربر «%2» را نپذيرفت: نام کاربر "
                              "يا کلمه عبور پايگاه داده در فايل تنظيمات درست نيست.")
            .arg(server, where.user);
    case Cause::Server:
        return QStringLiteral("سرور پايگاه داده %1 پاسخ نمي دهد: روشن بودن سرور و نشاني و "
                              "درگاه آن را در فايل تنظيمات بررسي کنيد.")
            .arg(server);
    case Cause::Database:
        if (where.driver == db::Driver::SQLite)
            return QStringLiteral("فايل پايگاه داده «%1» وجود ندارد.").arg(where.database);
        return QStringLiteral("پايگاه داده «%1» روي سرور %2 وجود ندارد.")
            .arg(where.database, server);
    case Cause::Other:
        break;
    }
    return {};
}

QString head()
{
    return QStringLiteral("اتصال به پايگاه داده برقرار نشد.\n");
}

} // namespace

QString unreachableMessage(const db::DbError& error, const db::ConnectionSettings& where)
{
    const QString cause = causeSentence(error, where);
    if (!cause.isEmpty()) return head() + cause;
    return head() + QStringLiteral("جزئيات را با دکمه «»» ببينيد.");
}

QString unreachableLines(const db::DbError& error, const db::ConnectionSettings& where)
{
    // With no known cause, the error's own text follows the heading directly, as the heading ends
    // with a line break.
    const QString cause = causeSentence(error, where);
    return head() + (cause.isEmpty() ? QString() : cause + u'\n') + QStringLiteral("» ") +
           error.text();
}

} // namespace shell
