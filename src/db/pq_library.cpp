/*
 * Binds libpq at run time and reaches the raw connection beneath Qt's driver. Other code calls
 * library() for the function table and handleOf() for the PGconn to use with it. The table is
 * filled once, on first use, and shared from then on.
 */
#include "db/pq_library.h"

#include "db/db_error.h"
#include "platform/on_demand_library.h"

#include <QSqlDatabase>
#include <QSqlDriver>

namespace db::pq
{

namespace
{

// Null when the library or one of its calls is missing.
const Library* load()
{
    void* lib = platform::openLibrary("libpq.so.5");
    if (!lib) return nullptr;
    using platform::resolveSymbol;
    // Static because library() keeps a pointer to it for the rest of the process.
    static Library l;
    // The chain stops at the first symbol that cannot be resolved, and the half-filled table is
    // then withheld, so a caller need not test single pointers.
    const bool ok =
        resolveSymbol(lib, "PQexec", &l.exec) && resolveSymbol(lib, "PQprepare", &l.prepare) &&
        resolveSymbol(lib, "PQresultStatus", &l.resultStatus) &&
        resolveSymbol(lib, "PQresultErrorMessage", &l.resultErrorMessage) &&
        resolveSymbol(lib, "PQresultErrorField", &l.resultErrorField) &&
        resolveSymbol(lib, "PQerrorMessage", &l.errorMessage) &&
        resolveSymbol(lib, "PQclear", &l.clear) &&
        resolveSymbol(lib, "PQputCopyData", &l.putCopyData) &&
        resolveSymbol(lib, "PQputCopyEnd", &l.putCopyEnd) &&
        resolveSymbol(lib, "PQgetResult", &l.getResult) &&
        resolveSymbol(lib, "PQgetCancel", &l.getCancel) &&
        resolveSymbol(lib, "PQfreeCancel", &l.freeCancel) &&
        resolveSymbol(lib, "PQcancel", &l.cancel) &&
        resolveSymbol(lib, "PQexecParams", &l.execParams) &&
        resolveSymbol(lib, "PQexecPrepared", &l.execPrepared) &&
        resolveSymbol(lib, "PQntuples", &l.ntuples) &&
        resolveSymbol(lib, "PQnfields", &l.nfields) && resolveSymbol(lib, "PQfname", &l.fname) &&
        resolveSymbol(lib, "PQftype", &l.ftype) && resolveSymbol(lib, "PQgetvalue", &l.getvalue) &&
        resolveSymbol(lib, "PQgetlength", &l.getlength) &&
        resolveSymbol(lib, "PQgetisnull", &l.getisnull) &&
        resolveSymbol(lib, "PQcmdTuples", &l.cmdTuples) &&
        resolveSymbol(lib, "PQtransactionStatus", &l.transactionStatus) &&
        resolveSymbol(lib, "PQunescapeBytea", &l.unescapeBytea) &&
        resolveSymbol(lib, "PQfreemem", &l.freemem);
    return ok ? &l : nullptr;
}

} // namespace

const Library& library()
{
    // Initialised once, even with several threads calling. A null result is remembered too, so a
    // failed load is not tried again and later calls throw as well.
    static const Library* const loaded = load();
    if (!loaded) throw DbError(QStringLiteral("کتابخانه ارتباط با PostgreSQL (libpq) بار نشد"));
    return *loaded;
}

PGconn* handleOf(const QSqlDatabase& db)
{
    const QVariant v = db.driver() ? db.driver()->handle() : QVariant();
    // The driver names the type by its struct ("pg_conn*") or by its typedef ("PGconn*").
    if (!v.isValid() ||
        (qstrcmp(v.typeName(), "PGconn*") != 0 && qstrcmp(v.typeName(), "pg_conn*") != 0))
        return nullptr;
    // The variant stores the pointer itself, so constData() is the address of a PGconn*. The
    // connection still belongs to Qt's driver and must not be closed through this handle.
    return *static_cast<PGconn* const*>(v.constData());
}

} // namespace db::pq
