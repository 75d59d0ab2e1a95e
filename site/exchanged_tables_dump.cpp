// Writes the exchanged tables of the program's own schema (the tables and views a sync schema
// can name: the data dictionary's tables numbered below 1000) with their columns, for the site to
// build its tables from: the program's schema is built in a temporary SQLite file and read back.
// Run by the build; its output is site/exchanged_tables.inc in the build folder.
#include "db/connection.h"
#include "db/connection_settings.h"
#include "server/schema/schema.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>

namespace
{

// The declared type as the site writes it: %DT% a date-time, %BIN% bytes.
QString siteType(const QString& declared)
{
    const QString t = declared.toUpper().simplified();
    if (t.contains(QLatin1String("INT")))
        return t.contains(QLatin1String("BIG")) ? QStringLiteral("BIGINT")
                                                : QStringLiteral("INTEGER");
    if (t.contains(QLatin1String("BOOL"))) return QStringLiteral("INTEGER");
    if (t.contains(QLatin1String("DATE")) || t.contains(QLatin1String("TIME")))
        return QStringLiteral("%DT%");
    if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")) ||
        t.contains(QLatin1String("DOUB")))
        return QStringLiteral("DOUBLE PRECISION");
    static const QRegularExpression numeric(
        QStringLiteral("^(NUMERIC|DECIMAL)(\\(\\d+(,\\s*\\d+)?\\))?$"));
    if (numeric.match(t).hasMatch()) return t;
    static const QRegularExpression varchar(QStringLiteral("^N?VARCHAR\\((\\d+)\\)$"));
    if (const auto m = varchar.match(t); m.hasMatch())
        return QStringLiteral("VARCHAR(%1)").arg(m.captured(1));
    if (t.contains(QLatin1String("BLOB")) || t.contains(QLatin1String("BYTEA")))
        return QStringLiteral("%BIN%");
    return QStringLiteral("TEXT"); // texts, and a view's computed column without a type
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
        return 2;
    }
    QTemporaryDir dir;
    QString out;
    try {
        db::Connection a;
        a.open(db::ConnectionSettings::sqlite(dir.filePath(QStringLiteral("local.sqlite"))));
        server::ensureSchema(a);
        const db::Rows tables = a.query(QStringLiteral(
            "SELECT t.table_name FROM al_tables t WHERE t.id < 1000 AND EXISTS (SELECT 1 FROM "
            "sqlite_master m WHERE m.type IN ('table', 'view') AND lower(m.name) = "
            "lower(t.table_name)) ORDER BY t.id"));
        QStringList seen;
        for (int i = 0; i < tables.size(); ++i) {
            const QString table = tables.value(i, 0).toString().toLower();
            if (seen.contains(table)) continue;
            seen << table;
            // A view's computed column has no declared type: the dictionary's type stands for it.
            const db::Rows columns = a.query(
                QStringLiteral(
                    "SELECT c.name, CASE WHEN c.type <> '' THEN c.type ELSE (SELECT CASE "
                    "lower(f.datatype) WHEN 'datetime' THEN 'DATETIME' WHEN 'int' THEN 'INTEGER' "
                    "WHEN 'bit' THEN 'INTEGER' WHEN 'longint' THEN 'BIGINT' WHEN 'float' THEN "
                    "'DOUBLE' WHEN 'blob' THEN 'BLOB' ELSE 'TEXT' END FROM al_fields f JOIN "
                    "al_tables t ON t.id = f.table_id WHERE lower(t.table_name) = ? AND "
                    "lower(f.field_name) = lower(c.name) LIMIT 1) END FROM pragma_table_info(?) c "
                    "ORDER BY c.cid"),
                {table, table});
            QStringList parts;
            for (int c = 0; c < columns.size(); ++c)
                parts << QStringLiteral("\\\"%1\\\" %2")
                             .arg(columns.value(c, 0).toString().toLower(),
                                  siteType(columns.value(c, 1).toString()));
            out +=
                QStringLiteral("{\"%1\", \"%2\"},\n").arg(table, parts.join(QStringLiteral(", ")));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    QFile f(QString::fromLocal8Bit(argv[1]));
    const QByteArray bytes = out.toUtf8();
    if (f.open(QIODevice::ReadOnly) && f.readAll() == bytes)
        return 0; // unchanged: nothing rebuilds
    f.close();
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        return 1;
    return 0;
}
