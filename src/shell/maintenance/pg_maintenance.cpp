/*
 * Backs up a PostgreSQL database with pg_dump, and restores one by loading the archive into a new
 * database and then swapping names. pgPrepareRestore() does the slow part first: load() tests the
 * archive, fills the new database and tests its schema version, while the live one is left alone.
 * Only replace(), called later through PreparedRestore, ends other sessions and renames. Those
 * commands go through a connection to the maintenance database, because PostgreSQL neither renames
 * nor drops the database a session is on. Until the swap, destroying the prepared object drops the
 * new database.
 */
#include "db/connection.h"
#include "db/db_error.h"
#include "shell/maintenance/backends.h"
#include "shell/maintenance/file_ops.h"
#include "shell/maintenance/maintenance_texts.h"

#include <QDeadlineTimer>
#include <QRandomGenerator>
#include <QThread>

namespace shell::maintenance::detail
{

namespace
{

// `settings` is a copy, so the caller's own settings keep their database name.
db::ConnectionSettings onDatabase(db::ConnectionSettings settings, const QString& database)
{
    settings.database = database;
    return settings;
}

// A fresh database name beside `base`, as PostgreSQL stores unquoted names.
QString siblingName(const QString& base, const char* tag)
{
    // With the tags "new" and "old" and a 32-bit number in hex, the longest result is 40 + 1 + 3 +
    // 1 + 8 = 53 characters, within PostgreSQL's 63-byte limit for names. The hex digits come out
    // in lower case, as quoted() demands.
    return base.left(40) + QLatin1Char('_') + QLatin1String(tag) + QLatin1Char('_') +
           QString::number(QRandomGenerator::global()->generate(), 16);
}

// Lists the client sessions on `database`, the longest connected first, without the one asking.
// `pids`, when given, is appended to in the same order, so pids[i] belongs to users[i] as long as
// that list starts empty.
QList<DatabaseUser> sessionsOn(db::Connection& admin, const QString& database,
                               QList<qint64>* pids = nullptr)
{
    // The host falls back from the client's name to its address and then to an empty string, which
    // is what a Unix-socket session gets.
    const db::Rows rows = admin.query(
        QStringLiteral(
            "SELECT pid, usename, COALESCE(client_hostname, host(client_addr), '') AS host, "
            "application_name FROM pg_stat_activity "
            "WHERE datname = ? AND pid <> pg_backend_pid() AND usename IS NOT NULL "
            // null for other roles' sessions unless we may read all statistics
            "AND (backend_type IS NULL OR backend_type = 'client backend') "
            "ORDER BY backend_start, pid"),
        {database});
    QList<DatabaseUser> users;
    for (int i = 0; i < rows.size(); ++i) {
        users << DatabaseUser{rows[i].text(QStringLiteral("usename")),
                              rows[i].text(QStringLiteral("host")),
                              rows[i].text(QStringLiteral("application_name"))};
        if (pids) *pids << rows[i].integer(QStringLiteral("pid"));
    }
    return users;
}

// Owns the database it has created until replace() gives that one the live name: m_new holds its
// name for just that time and is empty before and after.
class PgRestore : public PreparedRestore
{
public:
    PgRestore(const db::ConnectionSettings& settings, const RestoreOptions& options)
        : m_settings(settings), m_options(options)
    {
        m_admin.open(onDatabase(settings, maintenanceDatabase()));
    }
    ~PgRestore() override
    {
        // Nothing to drop: no database was created, or replace() has made it the live one.
        if (m_new.isEmpty()) return;
        // A session that is still ending, or an autovacuum worker the new tables drew, can
        // keep the drop waiting past the server's own limit: tried again a few times.
        for (int attempt = 0; attempt < 4; ++attempt) {
            try {
                m_admin.exec(QStringLiteral("DROP DATABASE IF EXISTS ") + quoted(m_new) +
                             QStringLiteral(" WITH (FORCE)"));
                return;
            } catch (const db::DbError&) {
            } catch (const MaintenanceError&) {
                // quoted() refused the name, which a further attempt would not change.
                return;
            }
            QThread::msleep(200);
        }
    }

    void load(const QString& file)
    {
        // Read the whole archive first: a damaged or truncated file stops here.
        for (const QStringList& check : {QStringList{QStringLiteral("--list"), file},
                                         QStringList{QStringLiteral("--file=-"), file}}) {
            // --list reads just the table of contents; --file=- turns the archive into an SQL
            // script, which makes pg_restore read all its data, and runPgTool() discards the
            // script. Neither connects to a server.
            const ToolResult r =
                runPgTool(m_options.tools.pgRestore, check, m_settings, m_options.idle);
            // A program that did not start says nothing about the file, so this is a failed
            // restore and not an invalid backup.
            if (!r.started)
                throw MaintenanceError(Failure::RestoreFailed, texts::restoreFailed(),
                                       r.describe(QStringLiteral("pg_restore")));
            if (!r.ok())
                throw MaintenanceError(Failure::BackupFileInvalid, texts::backupFileInvalid(),
                                       r.describe(QStringLiteral("pg_restore")));
        }
        const QString name = siblingName(m_settings.database, "new");
        // template0 accepts an encoding other than its own, and brings no locally added objects
        // that the archive's could collide with.
        m_admin.exec(QStringLiteral("CREATE DATABASE ") + quoted(name) +
                     QStringLiteral(" TEMPLATE template0 ENCODING 'UTF8'"));
        // Set only once the database exists, so the destructor has no name to drop when CREATE
        // DATABASE fails.
        m_new = name;
        // Stops at the first error instead of going on with a partial load. The archive's owners
        // are ignored, so the objects belong to the connecting user, and a missing password fails
        // instead of asking.
        const ToolResult r =
            runPgTool(m_options.tools.pgRestore,
                      {QStringLiteral("--exit-on-error"), QStringLiteral("--no-owner"),
                       QStringLiteral("--no-password"),
                       QStringLiteral("--dbname=") + pgConnInfo(m_settings, m_new), file},
                      m_settings, m_options.idle);
        if (!r.ok())
            throw MaintenanceError(Failure::RestoreFailed, texts::restoreFailed(),
                                   r.describe(QStringLiteral("pg_restore")));
        // Local to load(), as a session left on the new database would make the rename in
        // replace() fail.
        db::Connection restored;
        restored.open(onDatabase(m_settings, m_new));
        const QString problem = checkSchemaVersion(schemaVersionOf(restored));
        if (!problem.isEmpty())
            throw MaintenanceError(Failure::BackupFileInvalid, texts::backupFileInvalid(), problem);
    }

    // Swaps the databases in two renames. If the first is refused, the live database still has its
    // name; if the second is, the old one is renamed back. For example, shop becomes
    // shop_old_1f2e, shop_new_9ab3 becomes shop, and shop_old_1f2e is dropped.
    void replace() override
    {
        const QString live = m_settings.database;
        closeOtherSessions(live);
        const QString old = siblingName(live, "old");
        try {
            m_admin.exec(QStringLiteral("ALTER DATABASE ") + quoted(live) +
                         QStringLiteral(" RENAME TO ") + quoted(old));
        } catch (const db::DbError& e) {
            // Someone connected after the check: the rename refuses, and we say who.
            const QList<DatabaseUser> users = sessionsOn(m_admin, live);
            if (!users.isEmpty()) {
                // inUseError() supplies the text about the user; the server's own message goes
                // along as the details.
                const MaintenanceError inUse = inUseError(users.first());
                throw MaintenanceError(Failure::InUse, inUse.text(), e.text());
            }
            throw MaintenanceError(Failure::RestoreFailed, texts::restoreFailed(), e.text());
        }
        try {
            m_admin.exec(QStringLiteral("ALTER DATABASE ") + quoted(m_new) +
                         QStringLiteral(" RENAME TO ") + quoted(live));
        } catch (const db::DbError& e) {
            m_admin.exec(QStringLiteral("ALTER DATABASE ") + quoted(old) +
                         QStringLiteral(" RENAME TO ") + quoted(live));
            throw MaintenanceError(Failure::RestoreFailed, texts::restoreFailed(), e.text());
        }
        // The loaded database now has the live name, so the destructor has nothing left to drop.
        m_new.clear();
        try {
            m_admin.exec(QStringLiteral("DROP DATABASE ") + quoted(old));
        } catch (const db::DbError&) {
            // The previous database stays under its temporary name; nothing depends on it.
        }
    }

private:
    // Names go into the SQL as text, because CREATE, ALTER and DROP DATABASE take no bound
    // parameters. A name with capitals, such as Shop, is refused, as is one that is not a plain
    // identifier.
    QString quoted(const QString& name) const
    {
        if (name != name.toLower() || !db::Dialect::isPlainIdentifier(name))
            throw MaintenanceError(Failure::RestoreFailed, texts::restoreFailed(),
                                   texts::details::unsupportedName(name));
        return m_admin.dialect().quoteIdentifier(name);
    }

    // Ends the other sessions on the database, as the restore replaces it under them; one that
    // cannot be ended, or that comes back, stops the restore.
    void closeOtherSessions(const QString& database)
    {
        QList<qint64> found;
        sessionsOn(m_admin, database, &found);
        // The sessions that were sent the signal. pg_terminate_backend() returns true once it is
        // sent, not once the session is gone, hence the waiting below.
        QList<qint64> ending;
        for (qint64 pid : found) {
            try {
                if (m_admin
                        .scalar(QStringLiteral("SELECT pg_terminate_backend(CAST(? AS INTEGER))"),
                                {pid})
                        .toBool())
                    ending << pid;
            } catch (const db::DbError&) {
                // not ours to end; reported below as the session in the way
            }
        }
        QDeadlineTimer deadline(5000);
        for (;;) {
            QList<qint64> pids;
            const QList<DatabaseUser> users = sessionsOn(m_admin, database, &pids);
            if (users.isEmpty()) return;
            for (int i = 0; i < pids.size(); ++i) {
                // A pid outside `ending` was not signalled or connected after the first list, so
                // waiting for it is no use. If 101 and 102 were signalled and 103 shows up, 103 is
                // reported at once.
                if (!ending.contains(pids[i])) throw inUseError(users[i]);
            }
            // Signalled sessions get five seconds; the longest connected of those still there is
            // then reported.
            if (deadline.hasExpired()) throw inUseError(users.first());
            if (m_options.idle) m_options.idle();
            QThread::msleep(20);
        }
    }

    db::ConnectionSettings m_settings;
    RestoreOptions m_options;
    db::Connection m_admin;
    QString m_new;
};

} // namespace

// Writes the dump to a part file and puts it in place of `target` only after pg_dump has succeeded
// and pg_restore could list it, so a failure before that leaves an earlier backup as it was.
void pgBackup(const db::ConnectionSettings& settings, const QString& target,
              const BackupOptions& options)
{
    const auto fail = [](const QString& details) {
        return MaintenanceError(Failure::BackupFailed, texts::backupFailed(), details);
    };
    const QString part = createPartFile(target, QStringLiteral("backup"));
    if (part.isEmpty()) throw fail(texts::details::cannotCreateBeside(target));
    try {
        if (options.stage) options.stage(BackupStage::Writing);
        const ToolResult dump =
            runPgTool(options.tools.pgDump,
                      {QStringLiteral("--format=custom"), QStringLiteral("--no-password"),
                       QStringLiteral("--file=") + part,
                       QStringLiteral("--dbname=") + pgConnInfo(settings, settings.database)},
                      settings, options.idle);
        if (!dump.ok()) throw fail(dump.describe(QStringLiteral("pg_dump")));
        // Comes before replaceFile(), so that the target's name is not given to data still waiting
        // to be written to disk.
        syncFile(part);
        const ToolResult list = runPgTool(options.tools.pgRestore, {QStringLiteral("--list"), part},
                                          settings, options.idle);
        if (!list.ok()) throw fail(list.describe(QStringLiteral("pg_restore")));
        if (options.stage) options.stage(BackupStage::Committing);
        QString error;
        if (!replaceFile(part, target, &error)) throw fail(error);
    } catch (...) {
        // Also reached when a callback throws; the exception then goes on unchanged.
        removeWithSideFiles(part);
        throw;
    }
}

std::unique_ptr<PreparedRestore> pgPrepareRestore(const db::ConnectionSettings& settings,
                                                  const QString& file,
                                                  const RestoreOptions& options)
{
    try {
        auto prepared = std::make_unique<PgRestore>(settings, options);
        // If this throws, `prepared` is destroyed on the way out and its destructor drops the new
        // database.
        prepared->load(file);
        return prepared;
    } catch (const db::DbError& e) {
        throw MaintenanceError(Failure::RestoreFailed, texts::restoreFailed(), e.text());
    }
}

} // namespace shell::maintenance::detail
