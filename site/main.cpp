// The central site on one machine: an HTTP server with its own database that answers the
// program's site calls. Usage:
//   rezaroruzu-site (--sqlite FILE | --postgres HOST[:PORT]/DATABASE) [--demo]
//                   [--bind ADDRESS] [--port N] [--config FILE]
// --port 0 takes a free port; the line "listening on http://ADDRESS:PORT" tells which.
// The site user, password and connection text come from the config file (lines user=,
// password=, connection=) or REZ_SITE_USER, REZ_SITE_PASSWORD, REZ_SITE_CONNECTION; the
// PostgreSQL login from REZ_SITE_PG_USER and REZ_SITE_PG_PASSWORD.
#include "site_http.h"
#include "site_schema.h"
#include "site_service.h"

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QSqlDatabase>
#include <QSqlError>
#include <QTextStream>
#include <cstdio>

namespace
{

int fail(const QString& text)
{
    std::fprintf(stderr, "rezaroruzu-site: %s\n", text.toLocal8Bit().constData());
    return 1;
}

bool readSecrets(const QString& path, site::SiteSecrets* s)
{
    if (!path.isEmpty()) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
        for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
            const int eq = int(line.indexOf(QLatin1Char('=')));
            if (eq <= 0 || line.startsWith(QLatin1Char('#'))) continue;
            const QString key = line.left(eq).trimmed().toLower();
            QString value = line.mid(eq + 1);
            if (value.endsWith(QLatin1Char('\r'))) value.chop(1);
            if (key == QLatin1String("user"))
                s->user = value;
            else if (key == QLatin1String("password"))
                s->password = value;
            else if (key == QLatin1String("connection"))
                s->connection = value;
        }
    }
    if (qEnvironmentVariableIsSet("REZ_SITE_USER")) s->user = qEnvironmentVariable("REZ_SITE_USER");
    if (qEnvironmentVariableIsSet("REZ_SITE_PASSWORD"))
        s->password = qEnvironmentVariable("REZ_SITE_PASSWORD");
    if (qEnvironmentVariableIsSet("REZ_SITE_CONNECTION"))
        s->connection = qEnvironmentVariable("REZ_SITE_CONNECTION");
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QString sqlite, postgres, bind = QStringLiteral("127.0.0.1"), config;
    int port = 8211;
    bool demo = false;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const QString next = i + 1 < args.size() ? args[i + 1] : QString();
        if (a == QLatin1String("--sqlite")) {
            sqlite = next;
            ++i;
        } else if (a == QLatin1String("--postgres")) {
            postgres = next;
            ++i;
        } else if (a == QLatin1String("--bind")) {
            bind = next;
            ++i;
        } else if (a == QLatin1String("--port")) {
            bool ok = false;
            port = next.toInt(&ok);
            if (!ok || port < 0 || port > 65535) return fail(QStringLiteral("bad port"));
            ++i;
        } else if (a == QLatin1String("--config")) {
            config = next;
            ++i;
        } else if (a == QLatin1String("--demo")) {
            demo = true;
        } else {
            return fail(QStringLiteral("unknown argument ") + a);
        }
    }
    site::SiteSecrets secrets;
    if (!readSecrets(config, &secrets)) return fail(QStringLiteral("cannot read the config file"));

    QSqlDatabase db;
    if (!sqlite.isEmpty()) {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
        db.setDatabaseName(sqlite);
    } else if (!postgres.isEmpty()) {
        const int slash = int(postgres.indexOf(QLatin1Char('/')));
        if (slash <= 0) return fail(QStringLiteral("--postgres wants HOST[:PORT]/DATABASE"));
        const QString hostPort = postgres.left(slash);
        const int colon = int(hostPort.lastIndexOf(QLatin1Char(':')));
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"));
        db.setHostName(colon > 0 ? hostPort.left(colon) : hostPort);
        db.setPort(colon > 0 ? hostPort.mid(colon + 1).toInt() : 5432);
        db.setDatabaseName(postgres.mid(slash + 1));
        db.setUserName(qEnvironmentVariable("REZ_SITE_PG_USER", QStringLiteral("postgres")));
        db.setPassword(qEnvironmentVariable("REZ_SITE_PG_PASSWORD"));
    } else {
        return fail(QStringLiteral("--sqlite FILE or --postgres HOST[:PORT]/DATABASE is needed"));
    }
    if (!db.open())
        return fail(QStringLiteral("cannot open the database: ") + db.lastError().text());
    try {
        site::ensureSiteSchema(db);
        if (demo) site::ensureSiteDemoData(db);
    } catch (const std::exception& e) {
        return fail(QStringLiteral("schema: ") + QString::fromUtf8(e.what()));
    }

    site::SiteService service(db, secrets);
    site::SiteHttpServer server(service);
    const QHostAddress address(bind);
    if (address.isNull()) return fail(QStringLiteral("bad bind address"));
    const quint16 bound = server.listen(address, quint16(port));
    if (bound == 0) return fail(QStringLiteral("cannot listen on %1:%2").arg(bind).arg(port));
    if (!address.isLoopback())
        std::fprintf(stderr, "rezaroruzu-site: serving plain HTTP beyond this machine\n");
    std::printf("listening on http://%s:%u\n", bind.toLatin1().constData(), unsigned(bound));
    std::fflush(stdout);
    return app.exec();
}
