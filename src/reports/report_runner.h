#pragma once

#include "db/connection_settings.h"
#include "db/sqlite_read_guard.h"
#include "reports/report_result_chunk.h"

#include <QDeadlineTimer>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

class QSqlQuery;
class QThread;

namespace db
{
class Connection;
class StatementInterrupter;
} // namespace db
namespace server
{
struct ReportStatement;
}

namespace reports
{

struct RunnerJobState;
struct TypedStatement;

// The time a typed report statement may run, in ms (a setting of the program, 30 s unless set).
int typedStatementLimitMs();
void setTypedStatementLimitMs(int ms);
// The most rows a report window keeps of one run (a setting of the program, 200,000 unless
// set): a run stops reading there, and the window says so in Persian (rowLimitText).
qint64 reportRowLimit();
void setReportRowLimit(qint64 rows);
QString rowLimitText(qint64 rows);
// The largest text or blob value a typed statement may build on SQLite (PostgreSQL's own bound
// is 1 GB a value, under the time limit).
constexpr int kTypedValueBytes = 16 * 1024 * 1024;

// Runs one report statement on a worker thread, over a read-only connection of its own with
// the session's settings, and hands the rows over in chunks by queued signals. The statement
// is prepared as one statement and its values are bound. cancel() stops the database's work at
// once. A few workers keep their connection for a while after a run, so that the next run
// does not wait for a new connection; a worker's connection never leaves its thread.
class ReportQueryRunner : public QObject
{
    Q_OBJECT
public:
    explicit ReportQueryRunner(const db::ConnectionSettings& settings, QObject* parent = nullptr);
    ~ReportQueryRunner() override;

    // Starts a run; false while one is still running (until its end signal).
    bool start(const QString& sql, const QVariantList& params = {}, int chunkRows = 1000);
    // The statement in the backend's own dialect, its values bound.
    bool start(const server::ReportStatement& statement, int chunkRows = 1000);
    // A typed statement: on SQLite it is prepared under an authorizer that lets it read only
    // the tables and columns it named (db/sqlite_read_guard.h); on PostgreSQL the worker's
    // transactions only read. With a time limit the run fails with a Persian message when the
    // limit ends it (or when it builds a value beyond kTypedValueBytes).
    bool start(const TypedStatement& statement, int chunkRows = 1000);
    // The first chunk of the next runs holds at most this many rows (0: a whole chunk), so that
    // a first page shows before a whole chunk has been read.
    void setFirstChunkRows(int rows) { m_firstChunkRows = rows; }
    // After its first chunk a run waits for resume() (or cancel(), or a short while), so that
    // the window lays out and paints the first page without the reading competing with it.
    void setHoldAfterFirstChunk(bool hold) { m_holdFirst = hold; }
    // The next runs hand their rows over in typed columns (chunkReady) instead of as values
    // (rowsReady); the first chunk's rows choose the columns' kinds.
    void setTypedChunks(bool typed) { m_typed = typed; }
    // The next runs stop reading after this many rows (0: all of them) and end as finished,
    // after rowLimitReached.
    void setRowLimit(qint64 rows) { m_rowLimit = rows; }
    // Lets a held run go on; nothing when it does not wait.
    void resume();
    void cancel();
    bool isRunning() const;
    // Waits for the worker to end; false when it did not end within the time.
    bool wait(int ms = -1);

    // Closes every kept connection: the idle workers' at once (it returns when they are
    // closed), a running one's when its run ends. db::closeKeptConnections() reaches it too.
    static void closeKeptConnections();

signals:
    void columnsReady(const QStringList& columns);
    void rowsReady(const QList<QVariantList>& rows);
    void chunkReady(const std::shared_ptr<reports::ReportRowsChunk>& rows);
    // The run had more rows than its limit: it read that many and stopped (before finished).
    void rowLimitReached(qint64 rows);
    // Exactly one of these ends every run.
    void finished(qint64 rowCount);
    void failed(const QString& message);
    void cancelled();

private:
    // Emits the query's rows in chunks, the first of `limit` rows, the rest of `chunkRows`.
    qint64 readRows(QSqlQuery& q, int& limit, int chunkRows);
    // Emits the statement's rows in chunks, read through the database's own library: the
    // first chunk of `limit` rows, the rest of `chunkRows`; the columns once, unless `named`.
    qint64 readDirect(db::Connection& c, const QString& sql, const QVariantList& params, int& limit,
                      int chunkRows, bool* named);
    // Emits a chunk; after the run's first one, waits while the run is held.
    void emitRows(const QList<QVariantList>& chunk);
    // Emits the typed rows built so far, as emitRows() does.
    void emitBuilt();
    // After the run's first chunk, waits while the run is held.
    void holdAfterFirst();
    // PostgreSQL: the statement through a cursor; nothing when a cursor does not take it.
    std::optional<qint64> streamCursor(db::Connection& c, const QString& sql, int chunkRows);
    qint64 stream(db::Connection& c, const QString& sql, const QVariantList& params, int chunkRows);

    using Allowed = std::optional<db::SqliteReadGuard::Allowed>;
    bool startRun(const QString& sql, const QVariantList& params, int chunkRows, Allowed allowed,
                  int limitMs = 0);
    void run(db::Connection& c, const QString& sql, const QVariantList& params, int chunkRows,
             const Allowed& allowed, int limitMs);
    // Fails the run once its time limit has passed (checked between chunks).
    void checkDeadline() const;

    db::ConnectionSettings m_settings;
    QThread* m_thread = nullptr; // a worker of its own when every kept one is busy
    std::shared_ptr<RunnerJobState> m_job;
    mutable QMutex m_mutex; // guards m_interrupter
    std::unique_ptr<db::StatementInterrupter> m_interrupter;
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_active{false};
    // Counts a row of the run; false when the row limit was reached before it (the row is
    // not kept and the reading stops).
    bool takeRow();
    bool limitHit() const { return m_rowLimit > 0 && m_runRows >= m_rowLimit && m_moreRows; }

    qint64 m_rowLimit = 0;
    qint64 m_runRows = 0;    // the worker's rows of the run
    bool m_moreRows = false; // the worker found a row past the limit
    int m_firstChunkRows = 0;
    bool m_holdFirst = false;
    bool m_typed = false;
    ReportChunkBuilder m_builder; // the worker's typed rows
    bool m_emitted = false;       // the run emitted its first chunk
    std::mutex m_holdMutex;
    std::condition_variable m_holdWake;
    bool m_resumed = false; // guarded by m_holdMutex
    bool m_discard = false; // the worker's connection is closed after the run
    QDeadlineTimer m_deadline{QDeadlineTimer::Forever}; // the worker's run's time limit
};

} // namespace reports
