#include "shell/app_setup.h"

#include "core/ini_config.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "exchange/files/demo_personnel_file.h"
#include "platform/config_paths.h"
#include "server/common/procedures.h"
#include "server/demo/demo_data.h"
#include "server/schema/schema.h"
#include "widgets/app_look.h"

#include <QApplication>
#include <QDir>
#include <QFile>

namespace shell
{

void setupApplication()
{
    setupApplicationLook();
    QApplication::setApplicationName(QStringLiteral("rezaroruzu"));
    QApplication::setApplicationDisplayName(QStringLiteral("سيستم ورناس"));
    server::registerProcedures();
}

QString ensureDemoInstallation()
{
    server::registerProcedures();
    platform::ensureFolder(platform::configFolder());
    platform::ensureFolder(platform::dataFolder());
    const QString ini = platform::datIniPath();
    if (!QFile::exists(ini) && !foundation::writeDemoIniConfig(ini, foundation::DemoIniSettings()))
        return QStringLiteral("cannot write ") + ini;
    const QString demoFile =
        QDir(platform::dataFolder()).filePath(QLatin1String(exchange::kDemoPersonnelFileName));
    const foundation::IniConfig config = foundation::readIniConfig(ini);
    const QString server = config.ServerNames.value(0);
    const QString name =
        config.DbNameLists.isEmpty() ? QString() : config.DbNameLists.first().DbName;
    const foundation::DbConnectionSettings where = foundation::connectionSettingsFor(
        server, name, config.DbUser, config.DbPassword, platform::dataFolder());
    if (where.driver != foundation::DbConnectionSettings::Driver::SQLite) return {};
    if (QFile::exists(where.database)) return {};
    try {
        db::Connection a;
        a.open(db::ConnectionSettings::sqlite(where.database));
        server::ensureSchema(a);
        server::buildDemoData(a);
        // The demo personnel file holds the demo database's persons.
        if (!exchange::writePersonnelDatOf(a, demoFile))
            return QStringLiteral("cannot write ") + demoFile;
    } catch (const db::DbError& e) {
        QFile::remove(where.database);
        return e.text();
    }
    return {};
}

} // namespace shell
