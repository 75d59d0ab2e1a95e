/*
 * Finds pg_dump and pg_restore, builds the connection string they are given and runs them as child
 * processes. runPgTool() reports failure through its ToolResult, which tells whether the program
 * started, crashed or returned an error code, and describe() turns that into text. The password
 * stays out of the arguments, as other users can often read those in the process list.
 */
#include "shell/maintenance/pg_tools.h"

#include "db/connection_settings.h"
#include "shell/maintenance/maintenance_texts.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace shell::maintenance
{

namespace
{

QString findTool(const QString& name)
{
    const QString debian = QStringLiteral("/usr/lib/postgresql/15/bin/") + name;
    if (QFileInfo(debian).isExecutable()) return debian;
    return QStandardPaths::findExecutable(name);
}

QString connInfoValue(const QString& value)
{
    QString quoted = value;
    // Backslashes go first: the other way round, the one put before a quote would be doubled too,
    // and the quote would end the value. So a'b\c becomes 'a\'b\\c'.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

constexpr qsizetype kMaxErrorOutput = 64 * 1024;

} // namespace

PgTools PgTools::locate()
{
    // A program found in neither place gives an empty path, which runPgTool() reports as not
    // started.
    return {findTool(QStringLiteral("pg_dump")), findTool(QStringLiteral("pg_restore"))};
}

QString ToolResult::describe(const QString& program) const
{
    QString text;
    if (!started)
        text = texts::details::toolNotStarted(program);
    else if (crashed)
        text = texts::details::toolStopped(program);
    else
        text = texts::details::toolFailed(program, exitCode);
    if (!errorOutput.trimmed().isEmpty()) text += QStringLiteral(":\n") + errorOutput.trimmed();
    return text;
}

QString pgConnInfo(const db::ConnectionSettings& settings, const QString& database)
{
    QStringList parts;
    // Without a host, libpq falls back to its own default, such as the local socket.
    if (!settings.server.isEmpty())
        parts << QStringLiteral("host=") + connInfoValue(settings.server);
    parts << QStringLiteral("port=") + connInfoValue(QString::number(settings.port));
    parts << QStringLiteral("dbname=") + connInfoValue(database);
    if (!settings.user.isEmpty()) parts << QStringLiteral("user=") + connInfoValue(settings.user);
    // libpq waits without limit at zero or below, hence at least 1.
    parts << QStringLiteral("connect_timeout=") +
                 connInfoValue(QString::number(qMax(1, settings.connectTimeoutSec)));
    parts << QStringLiteral("application_name='rezaroruzu maintenance'");
    return parts.join(QLatin1Char(' '));
}

ToolResult runPgTool(const QString& program, const QStringList& arguments,
                     const db::ConnectionSettings& settings, const std::function<void()>& idle)
{
    ToolResult result;
    if (program.isEmpty()) return result;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!settings.password.isEmpty()) env.insert(QStringLiteral("PGPASSWORD"), settings.password);
    p.setProcessEnvironment(env);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(program, arguments);
    if (!p.waitForStarted(-1)) return result;
    result.started = true;
    QByteArray errors;
    while (!p.waitForFinished(100)) {
        // waitForFinished() also returns false when the process has already ended; without this
        // test the loop would not stop.
        if (p.state() == QProcess::NotRunning) break;
        errors += p.readAllStandardError();
        // Keeps the last 64 KiB, so a flood of messages does not pile up in memory.
        if (errors.size() > kMaxErrorOutput) errors = errors.right(kMaxErrorOutput);
        if (idle) idle();
    }
    // Takes what arrived after the last round.
    errors += p.readAllStandardError();
    result.errorOutput = QString::fromLocal8Bit(errors.right(kMaxErrorOutput));
    result.crashed = p.exitStatus() == QProcess::CrashExit;
    result.exitCode = p.exitCode();
    return result;
}

} // namespace shell::maintenance
