/*
 * Prepares the program's look, names and procedures, and builds a demo installation where there is
 * none. ensureDemoInstallation makes the folders and the ini, reads the ini back and lets its
 * connection settings choose the way: a PostgreSQL database goes to fillServerDatabase, otherwise
 * a SQLite file is created. Both ways run in the same order: schema, demo data, the personnel file
 * written from that data, then the report templates. Failures travel up as text, and an empty
 * string means success.
 */
#include "shell/app_setup.h"

#include "core/ini_config.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "db/rows.h"
#include "exchange/files/demo_personnel_file.h"
#include "platform/config_paths.h"
#include "reports/report_quick_print.h"
#include "reports/report_template.h"
#include "server/common/procedures.h"
#include "server/demo/demo_data.h"
#include "server/schema/schema.h"
#include "shell/database_reach.h"
#include "shell/session_start.h"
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

namespace
{

// The demo's reports print through templates of their own, made as each one's quick print is,
// in the templates folder; a file already there is kept.
QString installDemoTemplates(db::Connection& a)
{
    // The folder must exist before a template is saved into it. The first template that fails ends
    // the loop with its error text, and those already written stay in place.
    const QString folder = reports::reportTemplateFolder();
    if (!platform::ensureFolder(folder)) return QStringLiteral("پوشه %1 ساخته نشد").arg(folder);
    const db::Rows rows = a.query(QStringLiteral("SELECT ID, RepNO FROM P_RPG ORDER BY RepNO"));
    for (int i = 0; i < rows.size(); ++i) {
        // Column 1 is RepNO, which names the file, while column 0 is the ID that selects the
        // layout. A report with RepNO 12 gets 12.rtm.
        const QString path =
            QDir(folder).filePath(rows.value(i, 1).toString() + QStringLiteral(".rtm"));
        if (QFile::exists(path)) continue;
        QString error;
        try {
            if (!reports::saveReportTemplate(
                    path, reports::quickPrintLayoutFor(a, rows.value(i, 0).toInt()), &error))
                return error;
        } catch (const reports::ReportLayoutError& e) {
            return e.text();
        }
    }
    return {};
}

// Fills the server's database as the ini's login: an empty one gets the schema and the demo
// data, one with our schema is left as it is, and anything else is refused.
QString fillServerDatabase(const db::ConnectionSettings& where, const QString& demoFile)
{
    const QString on =
        QStringLiteral("«%1» روي سرور %2:%3").arg(where.database, where.server).arg(where.port);
    // Tells the handler below how far the opening came: while it is false the server was never
    // reached as this login, and the error is explained by its cause.
    bool connected = false;
    try {
        db::Connection a;
        QString refusal;
        // connected is set before the refusal is thrown, so a refused superuser login is reported
        // with the refusal text and not as an unreachable server.
        a.afterConnect = [&refusal, &connected](db::Connection& c) {
            connected = true;
            refusal = superuserRefusal(c);
            if (!refusal.isEmpty()) throw db::DbError(refusal);
        };
        a.open(where);
        // A version above zero marks the database as ours. Without one, a single table in the
        // current schema is enough to refuse, so another program's database is never filled.
        const bool ours = server::schemaVersion(a) > 0;
        if (ours) {
            if (const QString newer = server::schemaRefusal(a); !newer.isEmpty()) return newer;
            // An installation that has its users is not touched again.
            if (a.scalar(QStringLiteral("SELECT count(*) FROM al_users")).toInt() > 0) return {};
        } else if (a.scalar(QStringLiteral("SELECT count(*) FROM information_schema.tables "
                                           "WHERE table_schema = current_schema()"))
                       .toInt() > 0)
            return QStringLiteral("پايگاه داده %1 خالي نيست و جدولهاي برنامه ديگري را دارد؛ "
                                  "پايگاه داده نمونه در آن ساخته نشد")
                .arg(on);
        // Reached by an empty database and by one that has our schema but no users yet, such as
        // after a run that stopped before the users were stored.
        server::ensureSchema(a);
        server::buildDemoData(a);
        if (!exchange::writePersonnelDatOf(a, demoFile))
            return QStringLiteral("فايل %1 نوشته نشد").arg(demoFile);
        return installDemoTemplates(a);
    } catch (const db::DbError& e) {
        // The server's own words about an open it refused are told by their cause, as the
        // login window tells them.
        if (!connected)
            return QStringLiteral("پايگاه داده نمونه در %1 ساخته نشد.\n").arg(on) +
                   unreachableLines(e, where);
        return QStringLiteral("پايگاه داده نمونه در %1 ساخته نشد: %2").arg(on, e.text());
    }
    return {};
}

} // namespace

QString ensureDemoInstallation()
{
    // setupApplication registers the procedures too; doing it here lets the installation be built
    // without that call having come first.
    server::registerProcedures();
    platform::ensureFolder(platform::configFolder());
    platform::ensureFolder(platform::dataFolder());
    const QString ini = platform::datIniPath();
    // An existing ini is kept, whatever it holds. The settings below are read from the file, so a
    // new ini and one edited by hand are treated alike.
    if (!QFile::exists(ini) && !foundation::writeDemoIniConfig(ini, foundation::DemoIniSettings()))
        return QStringLiteral("فايل %1 نوشته نشد").arg(ini);
    const QString demoFile =
        QDir(platform::dataFolder()).filePath(QLatin1String(exchange::kDemoPersonnelFileName));
    const foundation::IniConfig config = foundation::readIniConfig(ini);
    // The demo uses the first server and the first database of the ini. Empty lists give empty
    // names instead of an access outside the list.
    const QString server = config.ServerNames.value(0);
    const QString name =
        config.DbNameLists.isEmpty() ? QString() : config.DbNameLists.first().DbName;
    const foundation::DbConnectionSettings where = foundation::connectionSettingsFor(
        server, name, config.DbUser, config.DbPassword, platform::dataFolder());
    if (where.driver == foundation::DbConnectionSettings::Driver::PostgreSQL)
        return fillServerDatabase(db::ConnectionSettings::postgres(where.server, where.port,
                                                                   where.database, where.user,
                                                                   where.password),
                                  demoFile);
    // For the embedded database the existence of the file is the whole test: a file that is there
    // counts as installed and is not opened.
    if (QFile::exists(where.database)) return {};
    try {
        db::Connection a;
        a.open(db::ConnectionSettings::sqlite(where.database));
        server::ensureSchema(a);
        server::buildDemoData(a);
        // The demo personnel file holds the demo database's persons.
        if (!exchange::writePersonnelDatOf(a, demoFile))
            return QStringLiteral("فايل %1 نوشته نشد").arg(demoFile);
        if (const QString error = installDemoTemplates(a); !error.isEmpty()) return error;
    } catch (const db::DbError& e) {
        // A half-built file would pass the existence test on the next start and be taken for a
        // finished installation, so it is removed. The connection was local to the try block and
        // is already destroyed here.
        QFile::remove(where.database);
        return e.text();
    }
    return {};
}

} // namespace shell
