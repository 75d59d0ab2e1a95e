#include "site_service.h"

#include "fault_text.h"
#include "new_org_request.h"
#include "packet_rows.h"
#include "platform/data_packet.h"
#include "send_stage.h"
#include "site_catalog.h"
#include "statement_forms.h"
#include "statement_parser.h"
#include "sync_forms.h"

#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <chrono>
#include <future>
#include <libpq-fe.h>
#include <sqlite3.h>

namespace site
{

namespace
{

using Clock = std::chrono::steady_clock;

const QString kBadLogin = QStringLiteral("نام کاربري يا کلمه عبور سايت نادرست است");
const QString kFailed = QStringLiteral("خطا در اجراي دستور در سايت: ");
const QString kTimedOut = QStringLiteral("زمان اجراي دستور در سايت از حد مجاز گذشت: ");
const QString kNoDatabase = QStringLiteral("پايگاه داده سايت در دسترس نيست: ");

bool sameSecret(const QString& a, const QString& b)
{
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    unsigned char diff = x.size() == y.size() ? 0 : 1;
    for (qsizetype i = 0; i < qMin(x.size(), y.size()); ++i)
        diff |= static_cast<unsigned char>(x[i] ^ y[i]);
    return diff == 0;
}

// The changed-rows reply of a batch without a query.
QByteArray countPacket(qint64 count)
{
    return platform::singleValuePacket(QStringLiteral("rows_affected"), count,
                                       platform::FieldType::Integer);
}

struct Failure {
    QString text;
};

// The end of the time a script thread's work may take; SQLite's progress handler stops it
// there (PostgreSQL's statement_timeout holds on those connections).
thread_local Clock::time_point t_scriptDeadline = Clock::time_point::max();

int scriptProgress(void*)
{
    return Clock::now() < t_scriptDeadline ? 0 : 1;
}

// What SQLite may do on a site connection: read and write the site's tables, call the
// functions site statements are written with, and begin and end its own transactions.
int authorize(void*, int action, const char* a, const char* b, const char* database, const char*)
{
    static const QSet<QByteArray> functions = {
        "coalesce", "upper", "lower", "length", "ltrim",    "rtrim",    "abs",     "count",
        "sum",      "min",   "max",   "avg",    "datetime", "strftime", "replace", "like"};
    const auto siteTable = [&](const char* name, bool write) {
        if (!name || (database && qstrcmp(database, "main") != 0)) return false;
        const CatalogTable* t = siteCatalog().table(QString::fromUtf8(name));
        return t && !(write && t->view);
    };
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_TRANSACTION:
        return SQLITE_OK;
    case SQLITE_READ:
        return siteTable(a, false) ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
        return siteTable(a, true) ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_FUNCTION:
        return b && functions.contains(QByteArray(b).toLower()) ? SQLITE_OK : SQLITE_DENY;
    default: // ATTACH, PRAGMA, schema changes, recursive queries, ...
        return SQLITE_DENY;
    }
}

// Every SQLite connection of the site, the statement path's and the scripts': no extensions,
// a defensive connection that trusts nothing of the schema, no quoted name taken for a text,
// the authorizer and a progress handler that ends work past its time.
void limitLite(sqlite3* h, int busyMs, int (*progress)(void*), void* context)
{
    sqlite3_db_config(h, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_db_config(h, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(h, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    // A quoted name that is not a column is an error, never a text: a statement prepared
    // again after another connection dropped a column must fail.
    sqlite3_db_config(h, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_busy_timeout(h, busyMs);
    sqlite3_set_authorizer(h, authorize, nullptr);
    sqlite3_progress_handler(h, 1000, progress, context);
}

const QString kSuperuser = QStringLiteral("the site does not connect as a superuser");

} // namespace

struct SiteService::Connection {
    sqlite3* lite = nullptr;
    PGconn* pg = nullptr;
    Clock::time_point deadline = Clock::time_point::max();
    bool timedOut = false;
    StatementCache statements;

    ~Connection()
    {
        if (lite) sqlite3_close_v2(lite);
        if (pg) PQfinish(pg);
    }

    static int progress(void* self)
    {
        auto* c = static_cast<Connection*>(self);
        if (Clock::now() < c->deadline) return 0;
        c->timedOut = true;
        return 1;
    }

    void exec(const char* ownSql)
    {
        if (lite) {
            char* message = nullptr;
            if (sqlite3_exec(lite, ownSql, nullptr, nullptr, &message) != SQLITE_OK) {
                const QString text = QString::fromUtf8(message ? message : sqlite3_errmsg(lite));
                sqlite3_free(message);
                throw Failure{kFailed + persianFaultText(text)};
            }
            return;
        }
        PGresult* r = PQexec(pg, ownSql);
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        if (!ok) throw Failure{kFailed + persianFaultText(QString::fromUtf8(PQerrorMessage(pg)))};
    }
};

namespace
{

// Runs statements on one connection, keeping the reply: the last query's rows, or the count
// of changed rows.
class Runner : public StatementRunner
{
public:
    Runner(SqlDialect d, sqlite3* lite, PGconn* pg, StatementCache* cache, int statementMs,
           bool* timedOut, Clock::time_point* deadline)
        : dialect_(d), lite_(lite), pg_(pg), cache_(cache), statementMs_(statementMs),
          timedOut_(timedOut), deadline_(deadline)
    {
    }
    SqlDialect dialect() const override { return dialect_; }
    void query(const BoundSql& sql) override { run(sql); }
    void execute(const BoundSql& sql) override { run(sql); }
    bool test(const BoundSql& sql) override
    {
        start();
        bool one = false;
        QString error;
        const bool ok = lite_ ? sqliteTest(lite_, sql, &one, &error, cache_)
                              : postgresTest(pg_, sql, &one, &error, cache_);
        if (!ok) fail(error);
        return one;
    }

    QByteArray reply() const { return reply_.isEmpty() ? countPacket(changed_) : reply_; }

private:
    void start()
    {
        *timedOut_ = false;
        *deadline_ = Clock::now() + std::chrono::milliseconds(statementMs_);
    }
    [[noreturn]] void fail(const QString& error)
    {
        const bool late = *timedOut_ || error.contains(QLatin1String("57014"));
        throw Failure{(late ? kTimedOut : kFailed) + persianFaultText(error)};
    }
    void run(const BoundSql& sql)
    {
        start();
        QByteArray packet;
        QString error;
        const PacketRows r = lite_ ? sqliteRun(lite_, sql, &packet, &changed_, &error, cache_)
                                   : postgresRun(pg_, sql, &packet, &changed_, &error, cache_);
        if (r == PacketRows::Failed) fail(error);
        if (r == PacketRows::Written) reply_ = std::move(packet);
    }

    SqlDialect dialect_;
    sqlite3* lite_;
    PGconn* pg_;
    StatementCache* cache_;
    int statementMs_;
    bool* timedOut_;
    Clock::time_point* deadline_;
    QByteArray reply_;
    qint64 changed_ = 0;
};

} // namespace

SiteService::SiteService(SiteDatabase database, SiteSecrets secrets, RunLimits limits)
    : database_(std::move(database)), secrets_(std::move(secrets)), limits_(limits)
{
    scriptThreads_.setMaxThreadCount(4);
    scriptThreads_.setExpiryTimeout(-1); // each keeps its database connection
}

SiteService::~SiteService()
{
    scriptThreads_.waitForDone();
}

void SiteService::setScriptThreads(int count)
{
    scriptThreads_.setMaxThreadCount(qMax(1, count));
}

QString SiteService::badLoginText()
{
    return kBadLogin;
}

bool SiteService::checkLogin(const QString& user, const QString& password,
                             const QString& connection) const
{
    // Every part is compared, so that the time taken tells nothing of which one was wrong.
    const bool u = sameSecret(user, secrets_.user);
    const bool p = sameSecret(password, secrets_.password);
    const bool c = sameSecret(connection, secrets_.connection);
    return u && p && c;
}

QByteArray SiteService::faultPacket(const QString& text)
{
    return platform::singleValuePacket(
        QStringLiteral("ERROR"),
        QStringLiteral("<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode><faultstring>") +
            text + QStringLiteral("</faultstring></SOAP-ENV:Fault>"),
        platform::FieldType::Text);
}

QByteArray SiteService::dateText(const QDateTime& now)
{
    return platform::packetDateTimeText(now);
}

bool SiteService::openConnection(QString* error)
{
    std::unique_ptr<Connection> c = checkout(error);
    if (!c) return false;
    checkin(std::move(c));
    return true;
}

QSqlDatabase SiteService::syncDatabase(QString* error)
{
    const QString name =
        QStringLiteral("site-sync-%1").arg(reinterpret_cast<quintptr>(QThread::currentThreadId()));
    if (QSqlDatabase::contains(name)) {
        QSqlDatabase db = QSqlDatabase::database(name);
        if (db.isOpen()) return db;
    }
    const bool lite = database_.dialect == SqlDialect::SQLite;
    QSqlDatabase db = QSqlDatabase::contains(name)
                          ? QSqlDatabase::database(name, false)
                          : QSqlDatabase::addDatabase(
                                lite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"), name);
    if (lite) {
        db.setDatabaseName(database_.path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(limits_.statementMs));
    } else {
        db.setHostName(database_.host);
        db.setPort(database_.port);
        db.setDatabaseName(database_.name);
        db.setUserName(database_.user);
        db.setPassword(database_.password);
    }
    if (!db.open()) {
        *error = db.lastError().text();
    } else if (lite) {
        // As the site's other connections: a commit reaches the log at once and the disk at
        // the next checkpoint, and the same limits hold.
        QSqlQuery(QStringLiteral("PRAGMA synchronous = NORMAL"), db);
        const QVariant handle = db.driver()->handle();
        sqlite3* h = handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0
                         ? *static_cast<sqlite3* const*>(handle.constData())
                         : nullptr;
        if (!h) {
            *error = QStringLiteral("sqlite3");
            db.close();
            return db;
        }
        limitLite(h, limits_.statementMs, &scriptProgress, nullptr);
    } else {
        QSqlQuery limit(db);
        if (!limit.exec(QStringLiteral("SET statement_timeout = %1").arg(limits_.statementMs))) {
            *error = limit.lastError().text();
            db.close();
        } else if (!limit.exec(QStringLiteral("SELECT current_setting('is_superuser')")) ||
                   !limit.next() || limit.value(0).toString() != QLatin1String("off")) {
            *error = kSuperuser;
            db.close();
        }
    }
    return db;
}

// A connection free for one call: the one used last (its statements are likely prepared), or
// a new one.
std::unique_ptr<SiteService::Connection> SiteService::checkout(QString* error)
{
    std::unique_ptr<Connection> kept;
    {
        QMutexLocker lock(&poolLock_);
        if (!idle_.empty()) {
            kept = std::move(idle_.back());
            idle_.pop_back();
        }
    }
    if (kept) {
        if (kept->lite || PQstatus(kept->pg) == CONNECTION_OK) return kept;
        kept->statements.forget();
        PQreset(kept->pg);
        if (PQstatus(kept->pg) == CONNECTION_OK) return kept;
        *error = QString::fromUtf8(PQerrorMessage(kept->pg));
        return nullptr;
    }
    auto c = std::make_unique<Connection>();
    if (database_.dialect == SqlDialect::SQLite) {
        const QByteArray path = database_.path.toUtf8();
        if (sqlite3_open_v2(path.constData(), &c->lite, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            *error = QString::fromUtf8(c->lite ? sqlite3_errmsg(c->lite) : "out of memory");
            return nullptr;
        }
        // The database is in WAL mode (set when the site starts): a commit reaches the log at
        // once and the disk at the next checkpoint, as the program's own connections do.
        sqlite3_exec(c->lite, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
        limitLite(c->lite, limits_.statementMs, &Connection::progress, c.get());
    } else {
        const QByteArray host = database_.host.toUtf8(), port = QByteArray::number(database_.port),
                         name = database_.name.toUtf8(), user = database_.user.toUtf8(),
                         password = database_.password.toUtf8(),
                         options =
                             "-c statement_timeout=" + QByteArray::number(limits_.statementMs);
        const char* keys[] = {"host",     "port",    "dbname",          "user",
                              "password", "options", "client_encoding", "application_name",
                              nullptr};
        const char* values[] = {host.constData(),
                                port.constData(),
                                name.constData(),
                                user.constData(),
                                password.isEmpty() ? nullptr : password.constData(),
                                options.constData(),
                                "UTF8",
                                "rezaroruzu-site",
                                nullptr};
        c->pg = PQconnectdbParams(keys, values, 0);
        if (PQstatus(c->pg) != CONNECTION_OK) {
            *error = QString::fromUtf8(PQerrorMessage(c->pg));
            return nullptr;
        }
        if (qstrcmp(PQparameterStatus(c->pg, "is_superuser"), "off") != 0) {
            *error = kSuperuser;
            return nullptr;
        }
    }
    return c;
}

void SiteService::checkin(std::unique_ptr<Connection> c)
{
    // As many are kept as calls ran at once; the HTTP side bounds that.
    constexpr size_t kMostKept = 64;
    QMutexLocker lock(&poolLock_);
    if (idle_.size() < kMostKept) idle_.push_back(std::move(c));
}

QByteArray SiteService::onScriptThread(const std::function<QByteArray(QSqlDatabase&)>& work)
{
    std::promise<QByteArray> done;
    std::future<QByteArray> reply = done.get_future();
    scriptThreads_.start([&] {
        try {
            QString error;
            QSqlDatabase db = syncDatabase(&error);
            t_scriptDeadline = Clock::now() + std::chrono::milliseconds(limits_.statementMs);
            struct Clear {
                ~Clear() { t_scriptDeadline = Clock::time_point::max(); }
            } clear;
            done.set_value(db.isOpen() ? work(db) : faultPacket(kNoDatabase + error));
        } catch (const std::exception& e) {
            done.set_value(faultPacket(kFailed + QString::fromUtf8(e.what())));
        } catch (...) {
            done.set_value(faultPacket(kFailed));
        }
    });
    return reply.get();
}

void SiteService::seen(const QString& peer)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QMutexLocker lock(&usersLock_);
    if (!lastSeen_.contains(peer) && lastSeen_.size() >= limits_.activeUsers) {
        const QDateTime since = now.addSecs(-600);
        lastSeen_.removeIf(
            [&](QHash<QString, QDateTime>::iterator it) { return it.value() < since; });
        if (lastSeen_.size() >= limits_.activeUsers) {
            auto oldest = lastSeen_.begin();
            for (auto it = lastSeen_.begin(); it != lastSeen_.end(); ++it)
                if (it.value() < oldest.value()) oldest = it;
            lastSeen_.erase(oldest);
        }
    }
    lastSeen_[peer] = now;
}

QByteArray SiteService::exchange(const QString& sql, const QString& peer)
{
    seen(peer);
    if (QStringView(sql).trimmed().compare(QLatin1String("users"), Qt::CaseInsensitive) == 0)
        return activeUsers(peer);
    return run(sql);
}

// Clients that called in the last ten minutes.
QByteArray SiteService::activeUsers(const QString&)
{
    const QDateTime since = QDateTime::currentDateTimeUtc().addSecs(-600);
    qint64 count = 0;
    {
        QMutexLocker lock(&usersLock_);
        lastSeen_.removeIf(
            [&](QHash<QString, QDateTime>::iterator it) { return it.value() < since; });
        count = lastSeen_.size();
    }
    return platform::singleValuePacket(QStringLiteral("users"), count,
                                       platform::FieldType::Integer);
}

QByteArray SiteService::run(const QString& sql)
{
    // The parts of a staged send come first: their statements may hold any text.
    {
        QString stageError;
        const std::optional<StageRequest> stage = parseStageRequest(sql, &stageError);
        if (stage && !stageError.isEmpty()) return faultPacket(stageError);
        if (stage) return runStage(*stage);
    }
    // The XML batch scripts of table copies are forms of their own, recognised whole
    // (sync_forms.cpp), on a table of the site's catalogue; every other text is parsed.
    {
        QString scriptError;
        const std::optional<XmlBatchScript> script = parseXmlBatchScript(sql, &scriptError);
        if (!script && !scriptError.isEmpty()) return faultPacket(scriptError);
        if (script) {
            const CatalogTable* table = siteCatalog().table(script->table);
            if (!table || table->view)
                return faultPacket(QStringLiteral("جدول در سايت تعريف نشده است: ") + script->table);
            return onScriptThread([&](QSqlDatabase& db) { return runXmlBatchScript(db, *script); });
        }
    }
    // The request of a new unit is a form of its own too (new_org_request.cpp).
    {
        QString requestError;
        const std::optional<NewOrgRequest> request = parseNewOrgRequest(sql, &requestError);
        if (request && !requestError.isEmpty()) return faultPacket(requestError);
        if (request) {
            return onScriptThread([&](QSqlDatabase& db) { return runNewOrgRequest(db, *request); });
        }
    }
    std::vector<std::unique_ptr<Statement>> statements;
    ParsedShapes shapes;
    try {
        statements = StatementParser(sql, siteCatalog(), siteGrammar()).statements(&shapes);
    } catch (const Refusal& r) {
        return faultPacket(r.text);
    }
    const bool writes = std::any_of(statements.begin(), statements.end(),
                                    [](const auto& s) { return s->writes(); });
    return inTransaction(writes, [&](StatementRunner& runner) {
        for (const auto& s : statements)
            s->run(runner);
    });
}

QByteArray SiteService::inTransaction(bool writes,
                                      const std::function<void(StatementRunner&)>& work)
{
    QString error;
    std::unique_ptr<Connection> held = checkout(&error);
    if (!held) return faultPacket(kNoDatabase + error);
    Connection* c = held.get();
    // Back to the service's connections when the call ends, however it ends.
    struct Return {
        SiteService* service;
        std::unique_ptr<Connection>* held;
        ~Return() { service->checkin(std::move(*held)); }
    } back{this, &held};
    Runner runner(database_.dialect, c->lite, c->pg, &c->statements, limits_.statementMs,
                  &c->timedOut, &c->deadline);
    try {
        // A batch that writes takes SQLite's write lock at once, so that it never fails halfway
        // on a lock another connection took since it began reading.
        c->exec(c->lite && writes ? "BEGIN IMMEDIATE" : "BEGIN");
        try {
            work(runner);
            c->deadline = Clock::time_point::max();
            c->exec("COMMIT");
        } catch (...) {
            c->deadline = Clock::time_point::max();
            try {
                c->exec("ROLLBACK");
            } catch (const Failure&) {
            }
            throw;
        }
    } catch (const Failure& f) {
        c->deadline = Clock::time_point::max();
        return faultPacket(f.text);
    }
    c->deadline = Clock::time_point::max();
    return runner.reply();
}

// A part of a staged send is kept unrun; the commit runs every part in one transaction.
QByteArray SiteService::runStage(const StageRequest& request)
{
    switch (request.kind) {
    case StageRequest::Part: {
        const QString refused = stages_.add(request.id, request.number, request.body);
        return refused.isEmpty() ? countPacket(0) : faultPacket(refused);
    }
    case StageRequest::Drop:
        stages_.drop(request.id);
        return countPacket(0);
    case StageRequest::Commit:
        break;
    }
    QString missing;
    QByteArray reply = inTransaction(true, [&](StatementRunner& runner) {
        struct Parts : SendStages::Reader {
            StatementRunner* runner = nullptr;
            ParsedShapes shapes; // the rows of every part share a few shapes
            void part(const QString& statements) override
            {
                // A part may be an XML batch script, written in the same transaction.
                QString scriptError;
                const std::optional<XmlBatchScript> script =
                    parseXmlBatchScript(statements, &scriptError);
                if (script && !scriptError.isEmpty()) throw Failure{scriptError};
                if (script) {
                    const CatalogTable* table = siteCatalog().table(script->table);
                    if (!table || table->view)
                        throw Failure{QStringLiteral("جدول در سايت تعريف نشده است: ") +
                                      script->table};
                    try {
                        writeXmlBatchScript(*runner, *script);
                    } catch (const XmlBatchRefusal& r) {
                        throw Failure{r.text};
                    }
                    return;
                }
                std::vector<std::unique_ptr<Statement>> parsed;
                try {
                    parsed = StatementParser(statements, siteCatalog(), siteGrammar())
                                 .statements(&shapes);
                } catch (const Refusal& r) {
                    throw Failure{r.text};
                }
                part(std::move(parsed));
            }
            void part(std::vector<std::unique_ptr<Statement>> statements) override
            {
                for (const auto& s : statements)
                    s->run(*runner);
            }
        } parts;
        parts.runner = &runner;
        missing = stages_.take(request.id, request.number, parts);
        if (!missing.isEmpty()) throw Failure{missing};
    });
    return reply;
}

} // namespace site
