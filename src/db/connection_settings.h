#pragma once

#include <QString>

namespace db
{

enum class Driver { SQLite, PostgreSQL };

// A connection described by fields, never by a concatenated string.
struct ConnectionSettings {
    Driver driver = Driver::SQLite;
    QString server;   // PostgreSQL host
    int port = 5432;  // PostgreSQL port
    QString database; // PostgreSQL database name, or the SQLite file path
    QString user;
    QString password;
    int connectTimeoutSec = 10;
    int busyTimeoutMs = 30000; // SQLite: how long a writer waits for a lock

    static ConnectionSettings sqlite(const QString& file)
    {
        ConnectionSettings s;
        s.driver = Driver::SQLite;
        s.database = file;
        return s;
    }
    static ConnectionSettings postgres(const QString& host, int port, const QString& database,
                                       const QString& user, const QString& password = {})
    {
        ConnectionSettings s;
        s.driver = Driver::PostgreSQL;
        s.server = host;
        s.port = port;
        s.database = database;
        s.user = user;
        s.password = password;
        return s;
    }
};

} // namespace db
