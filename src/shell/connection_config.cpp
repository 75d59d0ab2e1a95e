/*
 * Turns the session's server, database and login into settings the db layer can open, with the
 * driver chosen by connectionSettingsFor; SQLite takes only the database, PostgreSQL the server,
 * port and login as well.
 */
#include "shell/connection_config.h"

#include "core/ini_config.h"
#include "core/session.h"
#include "platform/config_paths.h"

namespace shell
{

db::ConnectionSettings connectionSettings(const foundation::Session& s, int connectTimeoutSec)
{
    const foundation::DbConnectionSettings f = foundation::connectionSettingsFor(
        s.ServerName, s.DbName, s.DbUser, s.DbPassword, platform::dataFolder());
    db::ConnectionSettings c =
        f.driver == foundation::DbConnectionSettings::Driver::SQLite
            ? db::ConnectionSettings::sqlite(f.database)
            : db::ConnectionSettings::postgres(f.server, f.port, f.database, f.user, f.password);
    // Set after the choice, so both drivers get it.
    c.connectTimeoutSec = connectTimeoutSec;
    return c;
}

} // namespace shell
