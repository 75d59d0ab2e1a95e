// Writes the units of the program's demo database whole (every column of b_orgs but the audit
// columns), for the demo site to hold them as the demo database has them: the demo database is
// built in a temporary SQLite file and read back. Run by the build; its output is
// site/program_demo_units.inc in the build folder.
#include "db/connection.h"
#include "db/connection_settings.h"
#include "server/common/procedures.h"
#include "server/demo/demo_data.h"
#include "server/orgs/form_views.h"
#include "server/schema/schema.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

namespace
{

// A C string literal of the text (UTF-8 bytes as they are).
QByteArray literal(const QString& text)
{
    QByteArray out("\"");
    for (const char c : text.toUtf8()) {
        if (c == '"' || c == '\\')
            out += '\\';
        else if (c == '\n') {
            out += "\\n";
            continue;
        } else if (c == '\r') {
            out += "\\r";
            continue;
        }
        out += c;
    }
    return out + '"';
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
        return 2;
    }
    // The database's own functions are set on each connection as it opens.
    server::registerProcedures();
    QTemporaryDir dir;
    QByteArray out;
    try {
        db::Connection a;
        a.open(db::ConnectionSettings::sqlite(dir.filePath(QStringLiteral("demo.sqlite"))));
        server::ensureSchema(a);
        server::buildDemoData(a);
        const db::Rows columns = a.query(QStringLiteral(
            "SELECT lower(name), upper(type) FROM pragma_table_info('b_orgs') WHERE lower(name) "
            "NOT IN ('lastuser', 'lastchangedate') ORDER BY cid"));
        QStringList names, selected;
        QList<bool> dates;
        for (int c = 0; c < columns.size(); ++c) {
            const QString name = columns.value(c, 0).toString();
            const QString type = columns.value(c, 1).toString();
            names << name;
            selected << QStringLiteral("typeof(\"%1\"), \"%1\"").arg(name);
            dates << (type.contains(QLatin1String("DATE")) || type.contains(QLatin1String("TIME")));
        }
        out += "constexpr int kDemoUnitColumnCount = " + QByteArray::number(names.size()) + ";\n";
        out += "const char* const kDemoUnitColumns[] = {\n";
        for (const QString& n : names)
            out += "    " + literal(n) + ",\n";
        out += "};\n";
        // Each cell: its kind (i integer, r real, t text, d date-time, 0 null) and its text.
        out += "const DemoUnitCell kDemoUnitCells[] = {\n";
        const db::Rows units =
            a.query(QStringLiteral("SELECT ") + selected.join(QStringLiteral(", ")) +
                    QStringLiteral(" FROM b_orgs ORDER BY id"));
        for (int r = 0; r < units.size(); ++r) {
            out += "    // " + units.value(r, 1).toString().toUtf8() + "\n";
            for (int c = 0; c < names.size(); ++c) {
                const QString kind = units.value(r, 2 * c).toString();
                const QVariant value = units.value(r, 2 * c + 1);
                char k = 0;
                if (kind == QLatin1String("integer"))
                    k = 'i';
                else if (kind == QLatin1String("real"))
                    k = 'r';
                else if (kind == QLatin1String("text"))
                    k = dates[c] ? 'd' : 't';
                if (k == 0) {
                    out += "    {0, nullptr},\n";
                    continue;
                }
                const QString text =
                    k == 'r' ? QString::number(value.toDouble(), 'g', 17) : value.toString();
                out += "    {'" + QByteArray(1, k) + "', " + literal(text) + "},\n";
            }
        }
        out += "};\n";
    } catch (const server::FormRuleError& e) {
        std::fprintf(stderr, "%s: %s\n", e.what(), e.detail().toUtf8().constData());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    QFile f(QString::fromLocal8Bit(argv[1]));
    if (f.open(QIODevice::ReadOnly) && f.readAll() == out) return 0; // unchanged: nothing rebuilds
    f.close();
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(out) != out.size()) return 1;
    return 0;
}
