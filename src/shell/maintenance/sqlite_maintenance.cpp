#include "db/connection.h"
#include "db/db_error.h"
#include "shell/maintenance/backends.h"
#include "shell/maintenance/file_holders.h"
#include "shell/maintenance/file_ops.h"
#include "shell/maintenance/maintenance_texts.h"

#include <QAtomicInteger>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace shell::maintenance::detail
{

namespace
{

QAtomicInteger<quint64> g_rawCounter;

// A connection to an SQLite file without the session's settings (journal mode, afterConnect),
// so that checking a file leaves it as it is.
class RawSqlite
{
public:
    RawSqlite(const QString& path, const QString& options)
        : m_name(QStringLiteral("rz_maint_%1").arg(++g_rawCounter))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        db.setConnectOptions(options);
        if (!db.open()) throw db::DbError(db.lastError().text());
    }
    ~RawSqlite()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    RawSqlite(const RawSqlite&) = delete;
    RawSqlite& operator=(const RawSqlite&) = delete;

    QList<QVariantList> query(const QString& sql, const QVariantList& params = {})
    {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        q.setForwardOnly(true);
        bool ok = q.prepare(sql);
        for (const QVariant& v : params)
            q.addBindValue(v);
        ok = ok && q.exec();
        if (!ok)
            throw db::DbError(q.lastError().databaseText().isEmpty() ? q.lastError().text()
                                                                     : q.lastError().databaseText(),
                              q.lastError().nativeErrorCode());
        QList<QVariantList> rows;
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < q.record().count(); ++i)
                row << q.value(i);
            rows << row;
        }
        return rows;
    }

private:
    QString m_name;
};

// A cut file can still pass the integrity check when its lost tail was free space, so the
// size must be exactly the page count the header records.
QString checkFileLength(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return texts::details::cannotRead(path, f.errorString());
    const QByteArray h = f.read(100);
    const qint64 size = f.size();
    if (h.size() < 100 || !h.startsWith("SQLite format 3")) return texts::details::notADatabase();
    auto be = [&h](int at, int n) {
        quint64 v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 8) | quint8(h.at(at + i));
        return v;
    };
    const quint64 pageSize = be(16, 2) == 1 ? 65536 : be(16, 2);
    const quint64 pages = be(28, 4);
    const bool countValid = be(24, 4) == be(92, 4);
    if (pageSize < 512 || size % qint64(pageSize) != 0 ||
        (countValid && quint64(size) != pages * pageSize))
        return texts::details::cutShort();
    return {};
}

// Empty when the file is a sound database, else the reason. A backup to restore gets the full
// integrity check and must hold our schema; a backup just written gets the quick check.
QString checkDatabaseFile(const QString& path, bool toRestore)
{
    if (const QString cut = checkFileLength(path); !cut.isEmpty()) return cut;
    try {
        RawSqlite c(path, QString());
        const auto check = c.query(toRestore ? QStringLiteral("PRAGMA integrity_check")
                                             : QStringLiteral("PRAGMA quick_check"));
        if (check.size() != 1 || check[0][0].toString() != QLatin1String("ok")) {
            QStringList problems;
            for (const auto& row : check)
                problems << row.value(0).toString();
            return texts::details::integrityFailed(problems.join(QLatin1Char('\n')));
        }
        if (!toRestore) return {};
        const auto table = c.query(
            QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?"),
            {QStringLiteral("rz_schema_version")});
        const int version =
            table.isEmpty() ? 0
                            : c.query(QStringLiteral("SELECT MAX(version) FROM rz_schema_version"))
                                  .value(0)
                                  .value(0)
                                  .toInt();
        return checkSchemaVersion(version);
    } catch (const db::DbError& e) {
        return e.text();
    }
}

class SqliteRestore : public PreparedRestore
{
public:
    SqliteRestore(QString live, QString staged)
        : m_live(std::move(live)), m_staged(std::move(staged))
    {
    }
    ~SqliteRestore() override
    {
        if (!m_staged.isEmpty()) removeWithSideFiles(m_staged);
    }

    void replace() override
    {
        takeOverLiveFile();
        // The restored file keeps who may read and write the database.
        QFile::setPermissions(m_staged, QFile::permissions(m_live));
        QString error;
        if (!replaceFile(m_staged, m_live, &error))
            throw MaintenanceError(Failure::RestoreFailed, texts::restoreFailed(), error);
        m_staged.clear();
    }

private:
    // Makes sure no other connection has the database open, moves everything in its write-ahead
    // log into the file and removes the log, so that nothing of the old database outlives it.
    void takeOverLiveFile()
    {
        QString reason;
        try {
            RawSqlite probe(m_live, QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
            // Exclusive mode before the first read: a lock that any other open connection,
            // idle or not, in any process, makes fail.
            probe.query(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE"));
            probe.query(QStringLiteral("BEGIN EXCLUSIVE"));
            probe.query(QStringLiteral("COMMIT"));
            const auto cp = probe.query(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            if (!cp.isEmpty() && cp[0].value(0).toInt() != 0)
                reason = texts::details::logNotCheckpointed();
        } catch (const db::DbError& e) {
            // SQLITE_BUSY (5) and SQLITE_LOCKED (6) with their extended codes
            const int code = e.nativeCode().toInt() & 0xff;
            if (code != 5 && code != 6)
                throw MaintenanceError(Failure::RestoreFailed, texts::restoreFailed(), e.text());
            reason = e.text();
        }
        if (!reason.isEmpty()) {
            const QList<FileHolder> holders = fileHolders(m_live);
            DatabaseUser user;
            if (!holders.isEmpty())
                user = {holders.first().login, holders.first().host, holders.first().program};
            MaintenanceError e = inUseError(user);
            throw MaintenanceError(e.failure(), e.text(), reason);
        }
        // The log is empty now; a stale one must never be applied to the restored file.
        QFile::remove(m_live + QStringLiteral("-wal"));
        QFile::remove(m_live + QStringLiteral("-shm"));
    }

    QString m_live;
    QString m_staged;
};

} // namespace

void sqliteBackup(const db::ConnectionSettings& settings, const QString& target,
                  const BackupOptions& options)
{
    const auto fail = [](const QString& details) {
        return MaintenanceError(Failure::BackupFailed, texts::backupFailed(), details);
    };
    if (sameFile(settings.database, target)) throw fail(texts::details::isTheDatabase(target));
    const QString part = createPartFile(target, QStringLiteral("backup"));
    if (part.isEmpty()) throw fail(texts::details::cannotCreateBeside(target));
    try {
        if (options.stage) options.stage(BackupStage::Writing);
        {
            db::Connection c;
            c.open(settings);
            // A consistent snapshot, taken while other sessions go on working.
            c.exec(QStringLiteral("VACUUM INTO ?"), {part});
        }
        syncFile(part);
        const QString problem = checkDatabaseFile(part, false);
        if (!problem.isEmpty()) throw fail(problem);
        if (options.stage) options.stage(BackupStage::Committing);
        QString error;
        if (!replaceFile(part, target, &error)) throw fail(error);
    } catch (const db::DbError& e) {
        removeWithSideFiles(part);
        throw fail(e.text());
    } catch (...) {
        removeWithSideFiles(part);
        throw;
    }
}

std::unique_ptr<PreparedRestore> sqlitePrepareRestore(const db::ConnectionSettings& settings,
                                                      const QString& file, const RestoreOptions&)
{
    const QString live = QFileInfo(settings.database).absoluteFilePath();
    if (sameFile(file, live))
        throw MaintenanceError(Failure::BackupFileInvalid, texts::backupFileInvalid(),
                               texts::details::isTheDatabase(file));
    const QString staged = createPartFile(live, QStringLiteral("restore"));
    if (staged.isEmpty())
        throw MaintenanceError(Failure::RestoreFailed, texts::restoreFailed(),
                               texts::details::cannotCreateBeside(live));
    auto prepared = std::make_unique<SqliteRestore>(live, staged);
    QString error;
    if (!copyFileSynced(file, staged, &error))
        throw MaintenanceError(Failure::RestoreFailed, texts::restoreFailed(), error);
    const QString problem = checkDatabaseFile(staged, true);
    if (!problem.isEmpty())
        throw MaintenanceError(Failure::BackupFileInvalid, texts::backupFileInvalid(), problem);
    return prepared;
}

} // namespace shell::maintenance::detail
