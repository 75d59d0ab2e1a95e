#include "reports/report_runner.h"

#include "db/connection.h"
#include "db/db_error.h"
#include "db/kept_connections.h"
#include "db/one_statement.h"
#include "db/read_only.h"
#include "db/row_cells.h"
#include "db/statement_interrupt.h"
#include "db/statement_limit.h"
#include "db/values.h"
#include "reports/report_region.h"
#include "server/reports/report_sql.h"
#include "server/reports/report_sql_dialect.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace reports
{

namespace
{
std::atomic<int> g_typedLimitMs{30000};
std::atomic<qint64> g_rowLimit{200000};
} // namespace

qint64 reportRowLimit()
{
    return g_rowLimit;
}

void setReportRowLimit(qint64 rows)
{
    g_rowLimit = rows;
}

QString rowLimitText(qint64 rows)
{
    return QStringLiteral("نتيجه اين گزارش بيش از %1 رديف است؛ فقط %1 رديف نخست آن خوانده و نشان "
                          "داده شد. براي ديدن بقيه، شرط هاي گزارش را محدودتر کنيد.")
        .arg(rows);
}

int typedStatementLimitMs()
{
    return g_typedLimitMs;
}

void setTypedStatementLimitMs(int ms)
{
    g_typedLimitMs = ms;
}

namespace
{

QString timeLimitText(int ms)
{
    return QStringLiteral("اجراي دستور گزارش بيش از %1 ثانيه طول کشيد و متوقف شد؛ دستور را "
                          "محدودتر کنيد")
        .arg(qMax(1, (ms + 999) / 1000));
}

QString valueSizeText()
{
    return QStringLiteral("دستور گزارش مقداري بزرگتر از حد مجاز ساخت و متوقف شد");
}

QString errorText(const QSqlError& e)
{
    const QString text = e.databaseText().trimmed();
    return text.isEmpty() ? e.text().trimmed() : text;
}

bool sameSettings(const db::ConnectionSettings& x, const db::ConnectionSettings& y)
{
    return x.driver == y.driver && x.server == y.server && x.port == y.port &&
           x.database == y.database && x.user == y.user && x.password == y.password &&
           x.connectTimeoutSec == y.connectTimeoutSec && x.busyTimeoutMs == y.busyTimeoutMs;
}

// The file an SQLite connection reads: a file put in its place is another database.
QString fileIdentity(const db::ConnectionSettings& s)
{
    if (s.driver != db::Driver::SQLite) return QStringLiteral("-");
    struct stat st = {};
    if (::stat(QFile::encodeName(s.database).constData(), &st) != 0) return {};
    return QString::number(st.st_dev) + u':' + QString::number(st.st_ino);
}

// What the connection of this thread was opened on.
thread_local QString t_identity;

// Opens the worker's read-only connection, or takes the kept one when it still reaches the
// same database, answers and only reads.
void readyConnection(db::Connection& c, const db::ConnectionSettings& settings)
{
    const QString identity = fileIdentity(settings);
    if (c.isOpen() && !identity.isEmpty() && identity == t_identity &&
        sameSettings(c.settings(), settings)) {
        try {
            if (db::connectionOnlyReads(c)) return;
        } catch (const db::DbError&) {
            // The server ended it: a new one below.
        }
    }
    t_identity.clear();
    c.close();
    c.open(settings);
    // Report statements only read.
    db::makeConnectionReadOnly(c);
    t_identity = identity;
}

// Kept workers: each runs one job at a time on its connection and closes the connection after
// a while without work, or when asked to by closeAll(). They end when the application ends.
class KeptWorkers
{
public:
    using Job = std::function<void(db::Connection&)>;

    static KeptWorkers& instance()
    {
        static KeptWorkers workers;
        return workers;
    }

    // False when every kept worker is busy or there is no application to end them with.
    bool post(Job job, Job ended)
    {
        std::lock_guard lock(m_mutex);
        if (m_ended || !QCoreApplication::instance()) return false;
        if (!m_routine) {
            qAddPostRoutine([] { instance().end(); });
            db::registerKeptConnections([] { instance().closeAll(); });
            m_routine = true;
        }
        for (const auto& w : m_workers)
            if (!w->busy) return give(*w, std::move(job), std::move(ended));
        if (m_workers.size() >= kMost) return false;
        m_workers.push_back(std::make_unique<Worker>());
        Worker* w = m_workers.back().get();
        w->thread = std::thread([this, w] { loop(*w); });
        return give(*w, std::move(job), std::move(ended));
    }

    // Ends the idle workers, their connections closed, before it returns; a busy one closes its
    // connection as soon as its run ends. The next run starts a new worker.
    void closeAll()
    {
        std::vector<std::unique_ptr<Worker>> idle;
        {
            std::lock_guard lock(m_mutex);
            for (auto it = m_workers.begin(); it != m_workers.end();) {
                Worker& w = **it;
                if (w.busy) {
                    w.closeAfter = true;
                    ++it;
                    continue;
                }
                w.quit = true;
                w.wake.notify_one();
                idle.push_back(std::move(*it));
                it = m_workers.erase(it);
            }
        }
        for (const auto& w : idle)
            w->thread.join();
    }

private:
    static constexpr size_t kMost = 4;
    static constexpr std::chrono::seconds kIdle{30};

    struct Worker {
        std::thread thread;
        std::condition_variable wake;
        Job job;
        Job ended;
        bool busy = false;
        bool quit = false;
        bool closeAfter = false; // its connection is not kept past the current run
    };

    bool give(Worker& w, Job job, Job ended)
    {
        w.busy = true;
        w.job = std::move(job);
        w.ended = std::move(ended);
        w.wake.notify_one();
        return true;
    }

    void loop(Worker& w)
    {
        db::Connection c;
        std::unique_lock lock(m_mutex);
        for (;;) {
            const bool woken = w.wake.wait_for(lock, kIdle, [&] { return w.quit || bool(w.job); });
            if (w.quit) break;
            if (!woken) {
                lock.unlock();
                c.close();
                lock.lock();
                continue;
            }
            Job job = std::move(w.job);
            w.job = nullptr;
            lock.unlock();
            job(c);
            lock.lock();
            if (w.closeAfter) {
                w.closeAfter = false;
                lock.unlock();
                c.close();
                lock.lock();
            }
            // Free before its runner learns the run ended, so that its next run finds it free.
            w.busy = false;
            Job ended = std::move(w.ended);
            w.ended = nullptr;
            job = nullptr;
            lock.unlock();
            if (ended) ended(c);
            lock.lock();
        }
        lock.unlock();
        c.close();
    }

    void end()
    {
        std::vector<std::unique_ptr<Worker>> workers;
        {
            std::lock_guard lock(m_mutex);
            m_ended = true;
            for (const auto& w : m_workers) {
                w->quit = true;
                w->wake.notify_one();
            }
            workers.swap(m_workers);
        }
        for (const auto& w : workers)
            w->thread.join();
    }

    std::mutex m_mutex;
    std::vector<std::unique_ptr<Worker>> m_workers;
    bool m_routine = false;
    bool m_ended = false;
};

} // namespace

// The end of a run on a kept worker.
struct RunnerJobState {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
};

ReportQueryRunner::ReportQueryRunner(const db::ConnectionSettings& settings, QObject* parent)
    : QObject(parent), m_settings(settings)
{
}

ReportQueryRunner::~ReportQueryRunner()
{
    cancel();
    wait();
}

void ReportQueryRunner::closeKeptConnections()
{
    KeptWorkers::instance().closeAll();
}

bool ReportQueryRunner::isRunning() const
{
    return m_active;
}

bool ReportQueryRunner::wait(int ms)
{
    // A cancel that came between two statements of a run found none to stop: it is sent
    // again while the run goes on.
    const QDeadlineTimer deadline =
        ms < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(ms);
    constexpr qint64 kAgainMs = 100;
    const auto slice = [&] {
        return deadline.isForever() ? kAgainMs
                                    : qBound<qint64>(0, deadline.remainingTime(), kAgainMs);
    };
    const auto again = [&] {
        if (!m_cancel) return;
        QMutexLocker lock(&m_mutex);
        if (m_interrupter) m_interrupter->interrupt();
    };
    if (m_job) {
        std::unique_lock lock(m_job->mutex);
        const auto done = [&] { return m_job->done; };
        while (!m_job->ended.wait_for(lock, std::chrono::milliseconds(slice()), done)) {
            if (deadline.hasExpired()) return false;
            lock.unlock();
            again();
            lock.lock();
        }
        lock.unlock();
        m_job.reset();
    }
    if (!m_thread) return true;
    bool ended = false;
    while (!(ended = m_thread->wait(QDeadlineTimer(slice())))) {
        if (deadline.hasExpired()) break;
        again();
    }
    if (ended) {
        delete m_thread;
        m_thread = nullptr;
    }
    return ended;
}

bool ReportQueryRunner::start(const TypedStatement& statement, int chunkRows)
{
    if (m_active) return false;
    std::optional<db::SqliteReadGuard::Allowed> allowed;
    if (statement.guarded)
        allowed =
            db::SqliteReadGuard::Allowed{statement.tables, statement.refused, statement.functions};
    return startRun(statement.sql, statement.values, chunkRows, std::move(allowed),
                    statement.timeLimitMs);
}

bool ReportQueryRunner::start(const QString& sql, const QVariantList& params, int chunkRows)
{
    return startRun(sql, params, chunkRows, std::nullopt);
}

bool ReportQueryRunner::startRun(const QString& sql, const QVariantList& params, int chunkRows,
                                 Allowed allowed, int limitMs)
{
    if (m_active) return false;
    wait(); // the last run's worker may still be closing its connection
    m_cancel = false;
    m_active = true;
    m_emitted = false;
    {
        std::lock_guard lock(m_holdMutex);
        m_resumed = false;
    }
    auto job = std::make_shared<RunnerJobState>();
    const bool kept = KeptWorkers::instance().post(
        [this, sql, params, chunkRows, allowed, limitMs](db::Connection& c) {
            run(c, sql, params, chunkRows, allowed, limitMs);
        },
        [job](db::Connection&) {
            std::lock_guard lock(job->mutex);
            job->done = true;
            job->ended.notify_all();
        });
    if (kept) {
        m_job = job;
        return true;
    }
    m_thread = QThread::create([this, sql, params, chunkRows, allowed, limitMs] {
        db::Connection c;
        run(c, sql, params, chunkRows, allowed, limitMs);
        c.close();
    });
    m_thread->start();
    return true;
}

bool ReportQueryRunner::start(const server::ReportStatement& statement, int chunkRows)
{
    const server::ReportSqlTexts t = server::assembleReportSql(
        statement, server::reportDialectOf(m_settings.driver), server::ReportValues::Bound);
    return start(t.query.text, t.query.params, chunkRows);
}

void ReportQueryRunner::resume()
{
    {
        std::lock_guard lock(m_holdMutex);
        m_resumed = true;
    }
    m_holdWake.notify_all();
}

void ReportQueryRunner::emitRows(const QList<QVariantList>& chunk)
{
    if (m_typed) {
        m_builder.appendRows(chunk);
        emitBuilt();
        return;
    }
    emit rowsReady(chunk);
    holdAfterFirst();
}

void ReportQueryRunner::emitBuilt()
{
    if (std::shared_ptr<ReportRowsChunk> chunk = m_builder.take()) emit chunkReady(chunk);
    holdAfterFirst();
}

void ReportQueryRunner::holdAfterFirst()
{
    if (m_emitted || !m_holdFirst) return;
    m_emitted = true;
    // Bounded, so that a window that never answers does not stop the run.
    std::unique_lock lock(m_holdMutex);
    m_holdWake.wait_for(lock, std::chrono::milliseconds(250),
                        [&] { return m_resumed || m_cancel.load(); });
}

void ReportQueryRunner::cancel()
{
    m_cancel = true;
    resume();
    QMutexLocker lock(&m_mutex);
    if (m_interrupter) m_interrupter->interrupt();
}

void ReportQueryRunner::checkDeadline() const
{
    if (m_deadline.hasExpired()) throw db::DbError(timeLimitText(0), QStringLiteral("57014"));
}

void ReportQueryRunner::run(db::Connection& c, const QString& sql, const QVariantList& params,
                            int chunkRows, const Allowed& allowed, int limitMs)
{
    qint64 count = 0;
    QString error;
    m_runRows = 0;
    m_moreRows = false;
    m_deadline = limitMs > 0 ? QDeadlineTimer(limitMs) : QDeadlineTimer(QDeadlineTimer::Forever);
    bool timed = false;
    try {
        readyConnection(c, m_settings);
        {
            QMutexLocker lock(&m_mutex);
            m_interrupter = std::make_unique<db::StatementInterrupter>(c);
        }
        std::optional<db::SqliteReadGuard> guard;
        if (allowed) guard.emplace(c, *allowed);
        // SQLite counts the time from the statement's start; PostgreSQL's server stops each
        // statement (a cursor's FETCH too) at the limit, and the run stops between chunks.
        std::optional<db::StatementTimeLimit> limit;
        std::optional<db::ValueSizeLimit> size;
        if (limitMs > 0) {
            limit.emplace(c, limitMs);
            size.emplace(c, kTypedValueBytes);
            if (c.dialect().isPostgres()) {
                c.exec(QStringLiteral("SET statement_timeout = %1").arg(limitMs));
                timed = true;
            }
        }
        if (!m_cancel) count = stream(c, sql, params, chunkRows);
    } catch (const db::DbError& e) {
        error = e.text();
        if (limitMs > 0 && !m_cancel) {
            if (db::isStatementTimeLimit(e))
                error = timeLimitText(limitMs);
            else if (db::isValueSizeLimit(e))
                error = valueSizeText();
        }
    }
    if (timed) {
        try {
            c.exec(QStringLiteral("SET statement_timeout = 0"));
        } catch (const db::DbError&) {
            m_discard = true;
        }
    }
    {
        QMutexLocker lock(&m_mutex);
        m_interrupter.reset();
    }
    if (m_discard) {
        m_discard = false;
        c.close();
    }
    // The caller learns of the end at once; nothing of the runner is touched after it.
    m_active = false;
    if (m_cancel)
        emit cancelled();
    else if (!error.isEmpty())
        emit failed(error);
    else {
        if (limitHit()) emit rowLimitReached(m_rowLimit);
        emit finished(count);
    }
}

bool ReportQueryRunner::takeRow()
{
    if (m_rowLimit > 0 && m_runRows >= m_rowLimit) {
        m_moreRows = true;
        return false;
    }
    ++m_runRows;
    return true;
}

namespace
{

QStringList columnNames(const QSqlRecord& record)
{
    QStringList columns;
    for (int i = 0; i < record.count(); ++i)
        columns << record.fieldName(i);
    return columns;
}

} // namespace

qint64 ReportQueryRunner::readRows(QSqlQuery& q, int& limit, int chunkRows)
{
    const int width = q.record().count();
    qint64 count = 0;
    QList<QVariantList> chunk;
    chunk.reserve(limit);
    while (!m_cancel && q.next() && takeRow()) {
        QVariantList row;
        row.reserve(width);
        for (int i = 0; i < width; ++i)
            row << q.value(i);
        chunk << row;
        ++count;
        if (chunk.size() >= limit) {
            emitRows(chunk);
            chunk.clear();
            limit = chunkRows;
            checkDeadline();
        }
    }
    if (!m_cancel && q.lastError().isValid())
        throw db::DbError(errorText(q.lastError()), q.lastError().nativeErrorCode());
    if (!chunk.isEmpty() && !m_cancel) {
        emitRows(chunk);
        limit = chunkRows;
    }
    return count;
}

std::optional<qint64> ReportQueryRunner::streamCursor(db::Connection& c, const QString& sql,
                                                      int chunkRows)
{
    QSqlDatabase database = c.database();
    // Ends the cursor's transaction; a connection that cannot end it is not kept.
    const auto end = [&] {
        QSqlQuery rollback(database);
        if (!rollback.exec(QStringLiteral("ROLLBACK"))) m_discard = true;
    };
    {
        QSqlQuery begin(database);
        if (!begin.exec(QStringLiteral("BEGIN")))
            throw db::DbError(errorText(begin.lastError()), begin.lastError().nativeErrorCode());
    }
    qint64 count = 0;
    try {
        QSqlQuery q(database);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("DECLARE rz_report_rows NO SCROLL CURSOR FOR ") + sql)) {
            // Not a statement a cursor takes: it runs as it stands.
            q.finish();
            end();
            return std::nullopt;
        }
        q.finish();
        int limit = m_firstChunkRows > 0 ? qMin(m_firstChunkRows, chunkRows) : chunkRows;
        bool named = false;
        while (!m_cancel) {
            const int asked = limit;
            int whole = asked;
            qint64 got = 0;
            try {
                got =
                    readDirect(c, QStringLiteral("FETCH FORWARD %1 FROM rz_report_rows").arg(asked),
                               {}, whole, chunkRows, &named);
            } catch (const db::DbError&) {
                if (m_cancel) break;
                throw;
            }
            count += got;
            if (got < asked || limitHit()) break;
            checkDeadline();
            limit = chunkRows;
        }
    } catch (...) {
        end();
        throw;
    }
    end();
    return count;
}

qint64 ReportQueryRunner::stream(db::Connection& c, const QString& sql, const QVariantList& params,
                                 int chunkRows)
{
    // The statement the backend took as one (on PostgreSQL the server's own parser): with
    // values, the text it checked is the text prepared.
    const QString text = params.isEmpty() ? sql : db::oneStatementText(c, sql);
    if (params.isEmpty()) {
        // Run as it stands once the backend took it as one statement: PostgreSQL then hands
        // the rows over as they come, where a prepared statement's result arrives whole.
        db::requireOneStatement(c, sql);
        // A cursor's statement is planned for its first rows (an index in the asked order
        // rather than a sort of the whole table), so that the first page comes at once.
        if (c.dialect().isPostgres()) {
            if (const std::optional<qint64> count = streamCursor(c, sql, chunkRows)) return *count;
            if (m_cancel) return 0;
            // Qt's driver hands the rows over one at a time, where the library's result
            // arrives whole.
            QSqlQuery q(c.database());
            q.setForwardOnly(true);
            if (!q.exec(sql))
                throw db::DbError(errorText(q.lastError()), q.lastError().nativeErrorCode());
            m_builder.reset(columnNames(q.record()));
            emit columnsReady(columnNames(q.record()));
            int limit = m_firstChunkRows > 0 ? qMin(m_firstChunkRows, chunkRows) : chunkRows;
            return readRows(q, limit, chunkRows);
        }
    }
    // Straight through the database's own library: Qt's driver costs more than the rest.
    int limit = m_firstChunkRows > 0 ? qMin(m_firstChunkRows, chunkRows) : chunkRows;
    bool named = false;
    return readDirect(c, text, params, limit, chunkRows, &named);
}

qint64 ReportQueryRunner::readDirect(db::Connection& c, const QString& sql,
                                     const QVariantList& params, int& limit, int chunkRows,
                                     bool* named)
{
    // Thrown from the reader to stop at a cancel.
    struct Stop {
    };
    qint64 count = 0;
    int width = 0;
    const auto columns = [&](const QStringList& names, int) {
        width = int(names.size());
        if (*named) return;
        m_builder.reset(names);
        emit columnsReady(names);
        *named = true;
    };
    QList<QVariantList> chunk;
    chunk.reserve(limit);
    // Rows as values until the kinds are chosen, then typed straight from the cells.
    const auto typedRow = [&](const db::RowCells& cells) {
        if (m_cancel || !takeRow()) throw Stop{};
        ++count;
        if (m_builder.hasKinds()) {
            m_builder.appendCells(cells);
            if (m_builder.rowCount() >= limit) {
                emitBuilt();
                limit = chunkRows;
            }
            return;
        }
        QVariantList row;
        row.reserve(width);
        for (int i = 0; i < width; ++i)
            row << cells.value(i);
        chunk << row;
        if (chunk.size() >= limit) {
            emitRows(chunk);
            chunk.clear();
            limit = chunkRows;
        }
    };
    const auto valueRow = [&](const QVariantList& row) {
        if (m_cancel || !takeRow()) throw Stop{};
        chunk << row;
        ++count;
        if (chunk.size() >= limit) {
            emitRows(chunk);
            chunk.clear();
            limit = chunkRows;
            chunk.reserve(limit);
        }
    };
    try {
        if (m_typed)
            c.readCells(sql, params, columns, typedRow);
        else
            c.readEach(sql, params, columns, valueRow);
    } catch (const Stop&) {
        if (m_cancel) return count;
        // Stopped at the row limit: what was read is handed over.
        if (!chunk.isEmpty())
            emitRows(chunk);
        else if (m_typed && m_builder.rowCount() > 0)
            emitBuilt();
        return count;
    } catch (const db::DbError&) {
        if (m_cancel) return count;
        throw;
    }
    if (m_cancel) return count;
    if (!chunk.isEmpty()) {
        emitRows(chunk);
        limit = chunkRows;
    } else if (m_typed && m_builder.rowCount() > 0) {
        emitBuilt();
        limit = chunkRows;
    }
    return count;
}

} // namespace reports
