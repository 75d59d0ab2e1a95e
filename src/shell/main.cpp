#include "db/connection.h"
#include "db/db_error.h"
#include "server/demo_data.h"
#include "server/procedures.h"
#include "server/schema.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <cstdio>

namespace {
QString defaultDatabasePath()
{
    QString dir = qEnvironmentVariable("REZARORUZU_DATA");
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/rezaroruzu");
    QDir().mkpath(dir);
    return dir + QStringLiteral("/rezaroruzu.sqlite");
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    server::registerProcedures();
    const QString path = defaultDatabasePath();
    const bool fresh = !QFile::exists(path);
    try {
        db::Connection a;
        a.open(db::ConnectionSettings::sqlite(path));
        server::ensureSchema(a);
        if (fresh)
            server::buildDemoData(a);
        std::printf("database %s, schema version %d\n", qPrintable(path), server::schemaVersion(a));
    } catch (const db::DbError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 1;
    }
    return 0;
}
