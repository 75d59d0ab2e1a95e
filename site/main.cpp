// The central site on one machine: an HTTP server with its own database that answers the
// program's site calls. Usage (--help prints it):
//   rezaroruzu-site (--sqlite FILE | --postgres HOST[:PORT]/DATABASE) [--demo [--program-units]]
//                   [--bind ADDRESS] [--port N] [--config FILE]
//                   [--max-body BYTES] [--statement-ms N] [--workers N]
//                   [--per-address N] [--head-ms N]
//   rezaroruzu-site --postgres HOST[:PORT]/DATABASE --create-role ROLE [--demo [--program-units]]
//   rezaroruzu-site (--sqlite FILE | --postgres ...) (--new-org-requests | --confirm-new-org ID)
// --new-org-requests lists the new-unit requests not yet confirmed (id, region, name, date);
// --confirm-new-org confirms one, so that its region can receive the unit; both then end.
// --program-units adds to the demo data the units of the program's demo database.
// --port 0 takes a free port; the line "listening on http://ADDRESS:PORT" tells which.
// The site user, password and connection text come from the config file (lines user=,
// password=, connection=, and the limits max_body=, statement_ms=, workers=, per_address=
// (open connections from one address), head_ms= (the time a request head may take)) or
// REZ_SITE_USER, REZ_SITE_PASSWORD, REZ_SITE_CONNECTION.
// PostgreSQL: the site logs in as its own role (REZ_SITE_PG_USER, default rz_site, and
// REZ_SITE_PG_PASSWORD), never as a superuser. An administrator makes that role once with
// --create-role, logged in as a superuser through the same two variables; this also creates
// or upgrades the site's tables and grants the role its rights on them (the role's password
// from REZ_SITE_ROLE_PASSWORD), and with --demo fills the demo data.
#include "new_org_request.h"
#include "platform/private_files.h"
#include "program_demo.h"
#include "site_http.h"
#include "site_schema.h"
#include "site_service.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <cstdio>

namespace
{

// Reports to stderr and yields the exit code, so that main can simply write return fail(...).
int fail(const QString& text)
{
    std::fprintf(stderr, "rezaroruzu-site: %s\n", text.toLocal8Bit().constData());
    return 1;
}

// Filled in layers: the types' own defaults, the config file, then the environment for the secrets
// and the command line for the limits. A later layer replaces what an earlier one set.
struct Settings {
    site::SiteSecrets secrets;
    site::HttpLimits http;
    site::RunLimits run;
};

// Sets one numeric limit from either source: the config file spells keys with underscores, the
// command line with hyphens. False, with s unchanged, for an unknown key or a value that is not a
// whole number above zero.
bool setLimit(const QString& key, const QString& value, Settings* s)
{
    bool ok = false;
    const qlonglong v = value.trimmed().toLongLong(&ok);
    if (!ok || v <= 0) return false;
    // The int limits are capped while still 64 bits wide, so a huge number cannot wrap when
    // narrowed: statement_ms=5000000000 becomes 86400000 (one day) and workers=1000 becomes 256.
    if (key == QLatin1String("max_body") || key == QLatin1String("max-body"))
        s->http.maxBody = qsizetype(v);
    else if (key == QLatin1String("statement_ms") || key == QLatin1String("statement-ms"))
        s->run.statementMs = int(qMin<qlonglong>(v, 24 * 3600 * 1000));
    else if (key == QLatin1String("workers"))
        s->http.workers = int(qMin<qlonglong>(v, 256));
    else if (key == QLatin1String("per_address") || key == QLatin1String("per-address"))
        s->http.perAddress = int(qMin<qlonglong>(v, 1 << 20));
    else if (key == QLatin1String("head_ms") || key == QLatin1String("head-ms"))
        s->http.headMs = int(qMin<qlonglong>(v, 3600 * 1000));
    else
        return false;
    return true;
}

// Reads the file if a path is given, then lets the environment override the three secrets. False
// when the file cannot be opened or a line holds an unknown key or a bad limit. Lines before the
// bad one have already changed s by then, so the caller must stop, as main does.
bool readConfig(const QString& path, Settings* s)
{
    if (!path.isEmpty()) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
        for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
            const int eq = int(line.indexOf(QLatin1Char('=')));
            // A line without =, with = as its first character or beginning with # is skipped, not
            // refused.
            if (eq <= 0 || line.startsWith(QLatin1Char('#'))) continue;
            const QString key = line.left(eq).trimmed().toLower();
            // All that follows the first = is the value, blanks and further = signs included:
            // password=a=b gives a=b. The key is trimmed and lower-cased, the value is not.
            QString value = line.mid(eq + 1);
            if (value.endsWith(QLatin1Char('\r'))) value.chop(1);
            if (key == QLatin1String("user"))
                s->secrets.user = value;
            else if (key == QLatin1String("password"))
                s->secrets.password = value;
            else if (key == QLatin1String("connection"))
                s->secrets.connection = value;
            else if (!setLimit(key, value, s))
                return false;
        }
    }
    // Presence is tested, not content, so a variable that is set to an empty text still replaces
    // the file's value.
    if (qEnvironmentVariableIsSet("REZ_SITE_USER"))
        s->secrets.user = qEnvironmentVariable("REZ_SITE_USER");
    if (qEnvironmentVariableIsSet("REZ_SITE_PASSWORD"))
        s->secrets.password = qEnvironmentVariable("REZ_SITE_PASSWORD");
    if (qEnvironmentVariableIsSet("REZ_SITE_CONNECTION"))
        s->secrets.connection = qEnvironmentVariable("REZ_SITE_CONNECTION");
    return true;
}

// Prints to stdout and returns 0, since asking for help is not a failure; main returns this value
// at once, before it touches a database.
int usage()
{
    std::printf(
        "%s\n",
        QStringLiteral(
            "نحوه اجراي سايت مرکزي:\n"
            "  rezaroruzu-site (--sqlite FILE | --postgres HOST[:PORT]/DATABASE) [--demo "
            "[--program-units]]\n"
            "                  [--bind ADDRESS] [--port N] [--config FILE] [--max-body BYTES]\n"
            "                  [--statement-ms N] [--workers N] [--per-address N] [--head-ms N]\n"
            "      سايت را روي پايگاه داده نام برده اجرا مي کند (پيش فرض 127.0.0.1:8211؛ --port 0 "
            "درگاهي آزاد مي گيرد و سطر «listening on» آن را مي گويد).\n"
            "      --demo داده هاي نمونه سايت را مي سازد و --program-units واحدهاي پايگاه داده "
            "نمونه برنامه را به آن مي افزايد.\n"
            "      --max-body بيشترين اندازه درخواست، --statement-ms بيشترين زمان هر دستور، "
            "--workers شمار درخواست هاي همزمان، --per-address شمار اتصال هاي منتظر هر نشاني، "
            "--head-ms بيشترين زمان رسيدن سرآيند درخواست.\n"
            "  rezaroruzu-site --postgres HOST[:PORT]/DATABASE --create-role ROLE [--demo "
            "[--program-units]]\n"
            "      نقش سايت را مي سازد و جدولهاي سايت را مي سازد يا به روز مي کند (با ورود مدير "
            "ارشد سرور؛ کلمه عبور نقش از REZ_SITE_ROLE_PASSWORD).\n"
            "  rezaroruzu-site (--sqlite FILE | --postgres ...) --new-org-requests\n"
            "      درخواست هاي واحد سازماني جديد را که تاييد نشده اند فهرست مي کند.\n"
            "  rezaroruzu-site (--sqlite FILE | --postgres ...) --confirm-new-org ID\n"
            "      درخواست واحد سازماني جديد با شناسه ID را تاييد مي کند.\n"
            "  rezaroruzu-site --help\n"
            "      همين راهنما.\n"
            "فايل تنظيمات (--config) سطرهاي user=، password=، connection= و max_body=، "
            "statement_ms=، workers=، per_address=، head_ms= را مي پذيرد؛ متغيرهاي "
            "REZ_SITE_USER، REZ_SITE_PASSWORD و REZ_SITE_CONNECTION بر آن مقدم اند. روي "
            "PostgreSQL سايت با نقش خود وارد مي شود (REZ_SITE_PG_USER، پيش فرض rz_site، و "
            "REZ_SITE_PG_PASSWORD).")
            .toUtf8()
            .constData());
    return 0;
}

} // namespace

// Reads the arguments, then the config, then opens the chosen database through a short-lived
// connection named setup. That connection serves one of four ends: making a role, listing
// requests, confirming one, or preparing to serve. The last goes on to start the service and the
// HTTP server and enters the event loop; the others return.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QString sqlite, postgres, bind = QStringLiteral("127.0.0.1"), config, createRole;
    // Held back until the config file has been read, so that the command line overrides it
    // whatever the order of the arguments.
    QList<std::pair<QString, QString>> limits;
    int port = 8211;
    bool demo = false, programUnits = false, listRequests = false;
    // 0 means that no confirmation was asked for; the parser below refuses ids that are not above
    // 0.
    qint64 confirmRequest = 0;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        // Empty when a is the last argument. Options without a value are handled first, so the
        // check for a missing value applies to the others; ++i then steps over the value taken.
        const QString next = i + 1 < args.size() ? args[i + 1] : QString();
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) return usage();
        if (a == QLatin1String("--demo")) {
            demo = true;
            continue;
        }
        if (a == QLatin1String("--program-units")) {
            programUnits = true;
            continue;
        }
        if (a == QLatin1String("--new-org-requests")) {
            listRequests = true;
            continue;
        }
        if (i + 1 >= args.size())
            return fail(QStringLiteral("a value is missing after ") + a +
                        QStringLiteral(" (rezaroruzu-site --help)"));
        ++i;
        if (a == QLatin1String("--sqlite")) {
            sqlite = next;
        } else if (a == QLatin1String("--postgres")) {
            postgres = next;
        } else if (a == QLatin1String("--bind")) {
            bind = next;
        } else if (a == QLatin1String("--port")) {
            bool ok = false;
            port = next.toInt(&ok);
            // 0 stays valid and asks the system for a free port. The range also makes the later
            // cast to quint16 lossless.
            if (!ok || port < 0 || port > 65535) return fail(QStringLiteral("bad port"));
        } else if (a == QLatin1String("--config")) {
            config = next;
        } else if (a == QLatin1String("--create-role")) {
            createRole = next;
        } else if (a == QLatin1String("--confirm-new-org")) {
            bool ok = false;
            confirmRequest = next.toLongLong(&ok);
            if (!ok || confirmRequest <= 0) return fail(QStringLiteral("bad request id"));
        } else if (a == QLatin1String("--max-body") || a == QLatin1String("--statement-ms") ||
                   a == QLatin1String("--workers") || a == QLatin1String("--per-address") ||
                   a == QLatin1String("--head-ms")) {
            // mid(2) drops the two hyphens: --max-body is kept as max-body, a spelling that
            // setLimit knows.
            limits.append({a.mid(2), next});
        } else {
            return fail(QStringLiteral("unknown argument ") + a +
                        QStringLiteral(" (rezaroruzu-site --help)"));
        }
    }
    Settings settings;
    if (!readConfig(config, &settings)) return fail(QStringLiteral("cannot read the config file"));
    // Applied in the order given, so the last of a repeated option stands.
    for (const auto& [key, value] : limits)
        if (!setLimit(key, value, &settings)) return fail(QStringLiteral("bad value for --") + key);

    // where describes the database to the service started below, while db is the setup connection;
    // both are filled from the same values.
    site::SiteDatabase where;
    QSqlDatabase db;
    // When both options are given, --sqlite wins and --postgres is ignored.
    if (!sqlite.isEmpty()) {
        where.dialect = site::SqlDialect::SQLite;
        where.path = sqlite;
        // Every region's rows: the file and its journal files are the site user's alone.
        if (!QFileInfo::exists(sqlite)) platform::makePrivateFile(sqlite);
        // Has to come before open() below, because SQLite creates a missing file itself, with the
        // process's usual permissions.
        platform::keepDatabasePrivate(sqlite);
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("setup"));
        db.setDatabaseName(sqlite);
    } else if (!postgres.isEmpty()) {
        const int slash = int(postgres.indexOf(QLatin1Char('/')));
        // Refuses a missing slash (-1) as well as an empty host (0).
        if (slash <= 0) return fail(QStringLiteral("--postgres wants HOST[:PORT]/DATABASE"));
        const QString hostPort = postgres.left(slash);
        // For db1:5433/site the slash is at 8 and the colon at 3, which gives host db1, port 5433
        // and database site. Without a colon the port is 5432, PostgreSQL's usual one.
        const int colon = int(hostPort.lastIndexOf(QLatin1Char(':')));
        where.dialect = site::SqlDialect::PostgreSQL;
        where.host = colon > 0 ? hostPort.left(colon) : hostPort;
        where.port = colon > 0 ? hostPort.mid(colon + 1).toInt() : 5432;
        where.name = postgres.mid(slash + 1);
        where.user = qEnvironmentVariable("REZ_SITE_PG_USER", QStringLiteral("rz_site"));
        where.password = qEnvironmentVariable("REZ_SITE_PG_PASSWORD");
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("setup"));
        db.setHostName(where.host);
        db.setPort(where.port);
        db.setDatabaseName(where.name);
        db.setUserName(where.user);
        db.setPassword(where.password);
    } else {
        return fail(QStringLiteral("--sqlite FILE or --postgres HOST[:PORT]/DATABASE is needed"));
    }
    if (!db.open())
        return fail(QStringLiteral("cannot open the database: ") + db.lastError().text());

    // The role comes first, as the schema step is given its name, then the tables, then the demo
    // rows that go into them. This branch returns before the superuser check below, since it is
    // the one meant to run under such a login.
    if (!createRole.isEmpty()) {
        if (where.dialect != site::SqlDialect::PostgreSQL)
            return fail(QStringLiteral("--create-role is for a PostgreSQL site"));
        try {
            site::ensureSiteRole(db, createRole, qEnvironmentVariable("REZ_SITE_ROLE_PASSWORD"));
            site::ensureSiteSchema(db, createRole);
            if (demo) site::ensureSiteDemoData(db, createRole);
            // --program-units adds to the demo data, so without --demo it has no effect.
            if (demo && programUnits) site::addProgramDemoUnits(db);
        } catch (const std::exception& e) {
            return fail(QStringLiteral("site role: ") + QString::fromUtf8(e.what()));
        }
        std::printf("site role %s ready\n", createRole.toLatin1().constData());
        return 0;
    }

    // The two databases are prepared differently. On PostgreSQL the tables are just checked, as
    // changing them is left to --create-role; on SQLite the schema step runs here at each start.
    try {
        if (where.dialect == site::SqlDialect::PostgreSQL) {
            if (site::isSuperuser(db))
                return fail(
                    QStringLiteral("the site does not run as a superuser: make its own role with "
                                   "--create-role and log in as that role"));
            // The versions must be equal, so tables newer than this program are refused as well.
            if (site::siteSchemaVersion(db) != site::latestSiteSchemaVersion())
                return fail(QStringLiteral(
                    "the site's tables are missing or old: run --create-role first"));
        } else {
            site::ensureSiteSchema(db);
            if (demo) site::ensureSiteDemoData(db);
            if (demo && programUnits) site::addProgramDemoUnits(db);
            // Readers go on while a batch writes.
            QSqlQuery wal(db);
            // SQLite stores this mode in the database file, so it also holds for connections
            // opened later, not just for this one.
            wal.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        }
    } catch (const std::exception& e) {
        return fail(QStringLiteral("schema: ") + QString::fromUtf8(e.what()));
    }
    // Placed after the schema step, which the query for the requests relies on. If both listing
    // and confirming are asked for, the list is printed and nothing is confirmed.
    if (listRequests) {
        for (const QString& line : site::pendingNewOrgRequests(db))
            std::printf("%s\n", line.toUtf8().constData());
        return 0;
    }
    if (confirmRequest > 0) {
        QString error;
        if (!site::confirmNewOrgRequest(db, confirmRequest, &error))
            return fail(QStringLiteral("cannot confirm: ") + error);
        std::printf("new-unit request %lld confirmed\n", confirmRequest);
        return 0;
    }
    // Qt warns that a connection is still in use if removeDatabase runs while a QSqlDatabase copy
    // lives, so db is emptied first. The wal query above has already gone with its block.
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("setup"));

    // Declared before the server, so it is destroyed after it.
    site::SiteService service(where, settings.secrets, settings.run);
    QString error;
    // Opened before the server starts, so that a database failure ends the program without a port
    // being taken.
    if (!service.openConnection(&error))
        return fail(QStringLiteral("cannot open the database: ") + error);
    site::SiteHttpServer server(service, settings.http);
    const QHostAddress address(bind);
    // QHostAddress parses numeric addresses and looks up no names, so --bind localhost ends here.
    if (address.isNull()) return fail(QStringLiteral("bad bind address"));
    // The port really in use, or 0 on failure. It differs from port when --port 0 asked for a free
    // one.
    const quint16 bound = server.start(address, quint16(port));
    if (bound == 0) return fail(QStringLiteral("cannot listen on %1:%2").arg(bind).arg(port));
    if (!address.isLoopback())
        std::fprintf(stderr, "rezaroruzu-site: serving plain HTTP beyond this machine\n");
    std::printf("listening on http://%s:%u\n", bind.toLatin1().constData(), unsigned(bound));
    // stdout is buffered when it is a pipe or a file; without the flush a process waiting for this
    // line would not see it while exec() runs.
    std::fflush(stdout);
    return app.exec();
}
