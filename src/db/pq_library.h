#pragma once

// PostgreSQL's client library, loaded when a PostgreSQL connection first needs it (the Qt
// driver has usually loaded it by then), so that a start on SQLite maps none of it and of the
// libraries it pulls in (TLS, Kerberos, LDAP). Only the calls this layer makes are resolved.

#include <libpq-fe.h>

class QSqlDatabase;

namespace db::pq
{

struct Library {
    decltype(&::PQexec) exec;
    decltype(&::PQprepare) prepare;
    decltype(&::PQresultStatus) resultStatus;
    decltype(&::PQresultErrorMessage) resultErrorMessage;
    decltype(&::PQresultErrorField) resultErrorField;
    decltype(&::PQerrorMessage) errorMessage;
    decltype(&::PQclear) clear;
    decltype(&::PQputCopyData) putCopyData;
    decltype(&::PQputCopyEnd) putCopyEnd;
    decltype(&::PQgetResult) getResult;
    decltype(&::PQgetCancel) getCancel;
    decltype(&::PQfreeCancel) freeCancel;
    decltype(&::PQcancel) cancel;
    decltype(&::PQexecParams) execParams;
    decltype(&::PQexecPrepared) execPrepared;
    decltype(&::PQntuples) ntuples;
    decltype(&::PQnfields) nfields;
    decltype(&::PQfname) fname;
    decltype(&::PQftype) ftype;
    decltype(&::PQgetvalue) getvalue;
    decltype(&::PQgetlength) getlength;
    decltype(&::PQgetisnull) getisnull;
    decltype(&::PQcmdTuples) cmdTuples;
    decltype(&::PQtransactionStatus) transactionStatus;
    decltype(&::PQunescapeBytea) unescapeBytea;
    decltype(&::PQfreemem) freemem;
};

// The loaded library; throws DbError when it cannot be loaded.
const Library& library();

// The PostgreSQL handle of an open connection, or nullptr when it is not PostgreSQL's.
PGconn* handleOf(const QSqlDatabase& db);

} // namespace db::pq
