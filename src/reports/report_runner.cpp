#include "reports/report_runner.h"

#include "db/connection.h"
#include "db/db_error.h"
#include "db/one_statement.h"
#include "db/statement_interrupt.h"
#include "db/values.h"
#include "server/report_sql.h"
#include "server/report_sql_dialect.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>

namespace reports
{

namespace
{

QString errorText(const QSqlError& e)
{
    const QString text = e.databaseText().trimmed();
    return text.isEmpty() ? e.text().trimmed() : text;
}

// True when the text holds one statement: no ';' outside quotes and comments but at its end.
bool isSingleReportStatement(const QString& sql)
{
    enum class In { Code, Quote, Name, Line, Block } state = In::Code;
    bool ended = false;
    for (int i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        const QChar next = i + 1 < sql.size() ? sql[i + 1] : QChar();
        switch (state) {
        case In::Code:
            if (ended && !c.isSpace()) {
                if (c == u'-' && next == u'-') {
                    state = In::Line;
                    ++i;
                    break;
                }
                if (c == u'/' && next == u'*') {
                    state = In::Block;
                    ++i;
                    break;
                }
                if (c != u';') return false;
            }
            if (c == u';')
                ended = true;
            else if (c == u'\'')
                state = In::Quote;
            else if (c == u'"')
                state = In::Name;
            else if (c == u'-' && next == u'-')
                state = In::Line, ++i;
            else if (c == u'/' && next == u'*')
                state = In::Block, ++i;
            break;
        case In::Quote:
            if (c == u'\'') state = In::Code;
            break;
        case In::Name:
            if (c == u'"') state = In::Code;
            break;
        case In::Line:
            if (c == u'\n') state = In::Code;
            break;
        case In::Block:
            if (c == u'*' && next == u'/') state = In::Code, ++i;
            break;
        }
    }
    return state == In::Code || state == In::Line;
}

const server::ReportSqlDialect& dialectOf(db::Driver driver)
{
    static const server::SqliteReportDialect sqlite;
    static const server::PostgresReportDialect postgres;
    return driver == db::Driver::PostgreSQL ? static_cast<const server::ReportSqlDialect&>(postgres)
                                            : sqlite;
}

} // namespace

ReportQueryRunner::ReportQueryRunner(const db::ConnectionSettings& settings, QObject* parent)
    : QObject(parent), m_settings(settings)
{
}

ReportQueryRunner::~ReportQueryRunner()
{
    cancel();
    wait();
}

bool ReportQueryRunner::isRunning() const
{
    return m_active;
}

bool ReportQueryRunner::wait(int ms)
{
    if (!m_thread) return true;
    const bool ended = ms < 0 ? m_thread->wait() : m_thread->wait(QDeadlineTimer(ms));
    if (ended) {
        delete m_thread;
        m_thread = nullptr;
    }
    return ended;
}

bool ReportQueryRunner::start(const QString& sql, const QVariantList& params, int chunkRows)
{
    if (m_active) return false;
    wait(); // the last run's worker may still be closing its connection
    m_cancel = false;
    m_active = true;
    m_thread = QThread::create([this, sql, params, chunkRows] { work(sql, params, chunkRows); });
    m_thread->start();
    return true;
}

bool ReportQueryRunner::start(const server::ReportStatement& statement, int chunkRows)
{
    const server::ReportSqlTexts t = server::assembleReportSql(
        statement, dialectOf(m_settings.driver), server::ReportValues::Bound);
    return start(t.query.text, t.query.params, chunkRows);
}

void ReportQueryRunner::cancel()
{
    m_cancel = true;
    QMutexLocker lock(&m_mutex);
    if (m_interrupter) m_interrupter->interrupt();
}

void ReportQueryRunner::work(const QString& sql, const QVariantList& params, int chunkRows)
{
    qint64 count = 0;
    QString error;
    db::Connection c;
    try {
        c.open(m_settings);
        // Report statements only read.
        c.exec(c.dialect().isSqlite()
                   ? QStringLiteral("PRAGMA query_only = 1")
                   : QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY"));
        {
            QMutexLocker lock(&m_mutex);
            m_interrupter = std::make_unique<db::StatementInterrupter>(c);
        }
        if (!m_cancel) count = stream(c, sql, params, chunkRows);
    } catch (const db::DbError& e) {
        error = e.text();
    }
    {
        QMutexLocker lock(&m_mutex);
        m_interrupter.reset();
    }
    // The caller learns of the end at once; the connection then closes in this thread.
    m_active = false;
    if (m_cancel)
        emit cancelled();
    else if (!error.isEmpty())
        emit failed(error);
    else
        emit finished(count);
    c.close();
}

qint64 ReportQueryRunner::stream(db::Connection& c, const QString& sql, const QVariantList& params,
                                 int chunkRows)
{
    QSqlQuery q(c.database());
    q.setForwardOnly(true);
    if (!isSingleReportStatement(sql))
        throw db::DbError(QStringLiteral("دستور گزارش بايد فقط يک دستور باشد"));
    if (params.isEmpty()) {
        // Run as it stands once the backend took it as one statement: PostgreSQL then hands
        // the rows over as they come, where a prepared statement's result arrives whole.
        db::requireOneStatement(c, sql);
        if (!q.exec(sql)) throw db::DbError(errorText(q.lastError()));
    } else {
        if (!q.prepare(sql)) throw db::DbError(errorText(q.lastError()));
        for (const QVariant& v : params)
            q.addBindValue(db::toDbValue(v, m_settings.driver));
        if (!q.exec()) throw db::DbError(errorText(q.lastError()));
    }
    const QSqlRecord record = q.record();
    QStringList columns;
    for (int i = 0; i < record.count(); ++i)
        columns << record.fieldName(i);
    emit columnsReady(columns);
    qint64 count = 0;
    QList<QVariantList> chunk;
    int limit = m_firstChunkRows > 0 ? qMin(m_firstChunkRows, chunkRows) : chunkRows;
    chunk.reserve(limit);
    while (!m_cancel && q.next()) {
        QVariantList row;
        row.reserve(record.count());
        for (int i = 0; i < record.count(); ++i)
            row << q.value(i);
        chunk << row;
        ++count;
        if (chunk.size() >= limit) {
            emit rowsReady(chunk);
            chunk.clear();
            limit = chunkRows;
        }
    }
    if (!m_cancel && q.lastError().isValid()) throw db::DbError(errorText(q.lastError()));
    if (!chunk.isEmpty() && !m_cancel) emit rowsReady(chunk);
    return count;
}

} // namespace reports
