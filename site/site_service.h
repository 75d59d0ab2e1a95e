#pragma once

#include "send_stage.h"
#include "statement_forms.h"
#include "statement_tree.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QSqlDatabase>
#include <QString>
#include <QThreadPool>
#include <functional>
#include <memory>
#include <vector>

// What the site answers: the statements of a request parsed, checked and run with bound values
// on the site database, as a data packet. Safe to call from several threads at once: a call
// takes a database connection of the service's own for its time (kept for the next call, with
// the statements it prepared); the table-copy and new-unit scripts run on Qt connections of a
// few threads of the service.
namespace site
{

// The credentials every request must carry (never logged).
struct SiteSecrets {
    QString user = QStringLiteral("GQZVNLPWTerin3904_{}m");
    QString password = QStringLiteral("R30948206mq5tLDB");
    QString connection; // the connection text the clients send; empty by default
};

// Where the site's data lives, and as whom the site reaches it.
struct SiteDatabase {
    SqlDialect dialect = SqlDialect::SQLite;
    QString path; // SQLite
    QString host; // PostgreSQL
    int port = 5432;
    QString name;
    QString user;
    QString password;
};

struct RunLimits {
    int statementMs = 30 * 1000; // one statement's time; more is a fault
    int activeUsers = 10000;     // peers kept for the count of active users
};

class SiteService
{
public:
    SiteService(SiteDatabase database, SiteSecrets secrets, RunLimits limits);
    ~SiteService();

    bool checkLogin(const QString& user, const QString& password, const QString& connection) const;
    static QString badLoginText();

    // The statement text of a request whose credentials were checked, from a peer. Always a
    // packet: the rows of the last query of the batch, else one row with the number of changed
    // rows, or a fault packet (one ERROR field whose text begins in Persian).
    QByteArray exchange(const QString& sql, const QString& peer);
    static QByteArray dateText(const QDateTime& now = QDateTime::currentDateTime());
    static QByteArray faultPacket(const QString& text);

    // Opens a database connection now and keeps it; false with *error set when it cannot.
    bool openConnection(QString* error);
    // How many threads run the table-copy and new-unit scripts at once.
    void setScriptThreads(int count);

private:
    struct Connection;
    std::unique_ptr<Connection> checkout(QString* error);
    void checkin(std::unique_ptr<Connection> c);
    // A Qt connection of this thread for the table-copy scripts (sync_forms.cpp).
    QSqlDatabase syncDatabase(QString* error);
    // Runs work on a script thread with that thread's Qt connection, and waits for its reply.
    QByteArray onScriptThread(const std::function<QByteArray(QSqlDatabase&)>& work);
    QByteArray run(const QString& sql);
    // Runs work in one transaction on a connection of the service: the reply of its last
    // statement, or a fault when it throws.
    QByteArray inTransaction(bool writes, const std::function<void(StatementRunner&)>& work);
    QByteArray runStage(const StageRequest& request);
    QByteArray activeUsers(const QString& peer);
    void seen(const QString& peer);

    SiteDatabase database_;
    SiteSecrets secrets_;
    QMutex poolLock_;
    std::vector<std::unique_ptr<Connection>> idle_;
    QThreadPool scriptThreads_;
    RunLimits limits_;
    QMutex usersLock_;
    QHash<QString, QDateTime> lastSeen_;
    SendStages stages_;
};

} // namespace site
