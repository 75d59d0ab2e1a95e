/*
 * Runs one bound statement straight through the SQLite or libpq C interface and writes its rows as
 * a data packet. Each database has a pair of entry points: a test that asks whether the first
 * value is 1, and a run that yields a packet or adds to a count of changed rows. Both prepare
 * through a helper that may keep the statement in a StatementCache for later runs. A run settles
 * the type of each column first, since the packet writer takes the field list before the first
 * row, and then writes the values row by row.
 */
#include "packet_rows.h"

#include "platform/data_packet.h"

#include <QDateTime>
#include <QVariant>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <libpq-fe.h>
#include <memory>
#include <sqlite3.h>

namespace site
{

// Gives the file's free functions a way to the cache's maps and its name counter.
struct CacheAccess {
    static QHash<QByteArray, sqlite3_stmt*>& lite(StatementCache& c) { return c.lite_; }
    static QHash<QByteArray, StatementCache::Postgres>& pg(StatementCache& c) { return c.pg_; }
    // The counter only grows and forget() leaves it alone, so a name that is still prepared on the
    // server is not used a second time.
    static QByteArray nextName(StatementCache& c) { return "rz_s" + QByteArray::number(++c.next_); }
};

// The cache owns the SQLite statements and must go before their connection is closed, as SQLite
// does not fully close a connection with unfinalized statements. The PostgreSQL entries hold no
// handle that needs releasing.
StatementCache::~StatementCache()
{
    for (sqlite3_stmt* s : std::as_const(lite_))
        sqlite3_finalize(s);
}

// Must not run while a LiteStatement still borrows from the cache, since that one would be left
// with a freed pointer.
void StatementCache::forget()
{
    for (sqlite3_stmt* s : std::as_const(lite_))
        sqlite3_finalize(s);
    // Emptied so that no later lookup finds a finalized pointer. The PostgreSQL statements stay
    // prepared on the server until the session ends, but are no longer used from here.
    lite_.clear();
    pg_.clear();
}

namespace
{

using platform::FieldType;

// Searches for parts of the declared name, and the first hit wins: BIGINT is Integer,
// NUMERIC(10,2) is Float, and VARCHAR(20) falls through to Text.
FieldType sqliteDeclaredType(const char* declared)
{
    const QByteArray t = QByteArray(declared).toUpper();
    if (t.contains("INT")) return FieldType::Integer;
    if (t.contains("BOOL")) return FieldType::Boolean;
    if (t.contains("DATE") || t.contains("TIME")) return FieldType::DateTime;
    if (t.contains("REAL") || t.contains("FLOA") || t.contains("DOUB") || t.contains("NUMERIC") ||
        t.contains("DECIMAL"))
        return FieldType::Float;
    if (t.contains("BLOB")) return FieldType::Blob;
    return FieldType::Text;
}

// yyyy-MM-dd, T or a blank, HH:mm:ss, then optionally a dot and digits.
bool looksStoredDateTime(const unsigned char* s, int n)
{
    // d stands for a digit and ? for the T or blank; the other characters stand for themselves.
    // The shape is checked, not the ranges, so a month 99 passes.
    static const char pattern[] = "dddd-dd-dd?dd:dd:dd";
    // 19 is the length without a fraction; 20 would be a dot with no digit after it.
    if (n < 19 || n == 20) return false;
    for (int i = 0; i < 19; ++i) {
        const char p = pattern[i];
        const unsigned char c = s[i];
        if (p == 'd'   ? (c < '0' || c > '9')
            : p == '?' ? (c != 'T' && c != ' ')
                       : c != static_cast<unsigned char>(p))
            return false;
    }
    if (n > 19 && s[19] != '.') return false;
    for (int i = 20; i < n; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// One value as the Qt SQLite driver would hand it over, for the less common cases.
QVariant sqliteVariant(sqlite3_stmt* stmt, int c)
{
    // Goes by the class of the stored value, not by the column's declared type, as SQLite lets the
    // two differ.
    switch (sqlite3_column_type(stmt, c)) {
    case SQLITE_INTEGER:
        return qlonglong(sqlite3_column_int64(stmt, c));
    case SQLITE_FLOAT:
        return sqlite3_column_double(stmt, c);
    case SQLITE_BLOB:
        // Copied, because SQLite's pointer does not outlive the next step or reset.
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, c)),
                          sqlite3_column_bytes(stmt, c));
    case SQLITE_NULL:
        return {};
    default:
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)),
                                 sqlite3_column_bytes(stmt, c));
    }
}

// Binds the values in order; false with *error set when one cannot be bound.
bool sqliteBind(sqlite3* handle, sqlite3_stmt* stmt, const BoundSql& sql, QString* error)
{
    for (size_t i = 0; i < sql.params.size(); ++i) {
        const Literal& v = sql.params[i];
        // SQLite numbers its parameters from 1.
        const int at = int(i) + 1;
        int rc;
        if (v.kind == Literal::Kind::Integer) {
            rc = sqlite3_bind_int64(stmt, at, v.integer);
        } else if (v.kind == Literal::Kind::Null) {
            rc = sqlite3_bind_null(stmt, at);
        } else if (v.kind == Literal::Kind::Decimal) {
            // SQLite has no exact decimal type, so the value is bound with a double's precision.
            rc = sqlite3_bind_double(stmt, at, v.text.toDouble());
        } else {
            // text ends with this block, so SQLITE_TRANSIENT has SQLite take its own copy.
            const QByteArray text = v.text.toUtf8();
            rc = sqlite3_bind_text(stmt, at, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK) {
            *error = QString::fromUtf8(sqlite3_errmsg(handle));
            return false;
        }
    }
    return true;
}

// A prepared statement for one run: owned, or the cache's, reset and unbound after the run.
class LiteStatement
{
public:
    LiteStatement() = default;
    LiteStatement(sqlite3_stmt* s, bool owned) : stmt_(s), owned_(owned) {}
    // The source is emptied, so its destructor leaves alone the statement that the new object now
    // holds.
    LiteStatement(LiteStatement&& o) noexcept
        : stmt_(std::exchange(o.stmt_, nullptr)), owned_(o.owned_)
    {
    }
    LiteStatement& operator=(LiteStatement&&) = delete;
    ~LiteStatement()
    {
        if (!stmt_) return;
        if (owned_) {
            sqlite3_finalize(stmt_);
        } else {
            // Without the reset, SQLite would refuse new bindings on the next run, and a query
            // stopped midway would keep its read transaction open. Clearing then lets go of the
            // bound values.
            sqlite3_reset(stmt_);
            sqlite3_clear_bindings(stmt_);
        }
    }
    sqlite3_stmt* get() const { return stmt_; }
    explicit operator bool() const { return stmt_ != nullptr; }

private:
    sqlite3_stmt* stmt_ = nullptr;
    bool owned_ = true;
};

// Prepares and binds one statement; null with *error set on failure. A statement that returns
// rows is kept only when its caller reads them after stepping (keepRows): SQLite prepares a kept
// statement again when the schema changed, and its columns read before the first step would be
// the old ones.
LiteStatement sqlitePrepare(sqlite3* handle, const BoundSql& sql, QString* error,
                            StatementCache* cache = nullptr, bool keepRows = false)
{
    const QByteArray text = sql.sql.toUtf8();
    if (cache) {
        // The SQL text alone is the key; the values are bound anew for each run.
        if (sqlite3_stmt* kept = CacheAccess::lite(*cache).value(text)) {
            // Wrapped before binding, so that after a failed bind the kept statement is still
            // reset and unbound.
            LiteStatement stmt(kept, false);
            if (!sqliteBind(handle, kept, sql, error)) return {};
            return stmt;
        }
    }
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(handle, text.constData(), int(text.size()), &raw, &tail) != SQLITE_OK) {
        *error = QString::fromUtf8(sqlite3_errmsg(handle));
        // Finalizing null does nothing, so no test is needed here.
        sqlite3_finalize(raw);
        return {};
    }
    // raw is null for empty text or a mere comment. tail points past the first statement; anything
    // but blanks there is more SQL, which SQLite would otherwise leave unrun without an error.
    if (!raw || (tail && !QByteArray(tail).trimmed().isEmpty())) {
        sqlite3_finalize(raw);
        *error = QStringLiteral("one statement expected");
        return {};
    }
    // A full cache evicts nothing: the new statement belongs to this run and is finalized after
    // it. Statements without columns, such as plain writes, may be kept whatever keepRows says.
    const bool keep = cache && CacheAccess::lite(*cache).size() < StatementCache::kMost &&
                      (keepRows || sqlite3_column_count(raw) == 0);
    if (keep) CacheAccess::lite(*cache).insert(text, raw);
    LiteStatement stmt(raw, !keep);
    if (!sqliteBind(handle, raw, sql, error)) return {};
    return stmt;
}

} // namespace

// Looks at the first row alone. No row, a null or another number gives *isOne false with a true
// return; a false return means an error, with *isOne untouched.
bool sqliteTest(sqlite3* handle, const BoundSql& sql, bool* isOne, QString* error,
                StatementCache* cache)
{
    const auto stmt = sqlitePrepare(handle, sql, error, cache, true);
    if (!stmt) return false;
    const int rc = sqlite3_step(stmt.get());
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        *error = QString::fromUtf8(sqlite3_errmsg(handle));
        return false;
    }
    *isOne = rc == SQLITE_ROW && sqlite3_column_int64(stmt.get(), 0) == 1;
    return true;
}

// *changed is added to, not set, so a caller can total several statements. *packet is replaced
// only when the result is Written; on failure both stay as they were.
PacketRows sqliteRun(sqlite3* handle, const BoundSql& sql, QByteArray* packet, qint64* changed,
                     QString* error, StatementCache* cache)
{
    const auto stmt = sqlitePrepare(handle, sql, error, cache);
    if (!stmt) return PacketRows::Failed;
    sqlite3_stmt* raw = stmt.get();
    const int columns = sqlite3_column_count(raw);
    if (columns == 0) {
        int rc = SQLITE_DONE;
        // A statement has finished its work when SQLITE_DONE comes, so any rows before that are
        // stepped over.
        while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) {
            *error = QString::fromUtf8(sqlite3_errmsg(handle));
            return PacketRows::Failed;
        }
        *changed += sqlite3_changes(handle);
        return PacketRows::NoRows;
    }

    QList<platform::ResultField> fields(columns);
    QList<int> undeclared;
    for (int c = 0; c < columns; ++c) {
        fields[c].name = QString::fromUtf8(sqlite3_column_name(raw, c));
        // Null for an expression such as COUNT(*), as SQLite knows a declared type just for
        // columns that come straight from a table.
        const char* declared = sqlite3_column_decltype(raw, c);
        if (declared)
            fields[c].type = sqliteDeclaredType(declared);
        else
            undeclared.append(c);
    }
    int rc = SQLITE_DONE;
    // The price is that such a query runs twice; with declared types throughout it runs once.
    if (!undeclared.isEmpty()) {
        // Expression columns are typed by their values: a first pass reads only those.
        struct Seen {
            // The flags start true and fall at the first value that breaks them; any tells a
            // column with values from one of nulls alone.
            bool any = false, integers = true, numbers = true, dates = true, blobs = true;
        };
        QList<Seen> seen(undeclared.size());
        while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
            for (int i = 0; i < undeclared.size(); ++i) {
                const int t = sqlite3_column_type(raw, undeclared[i]);
                // A null fits whichever type is chosen, so it rules none out.
                if (t == SQLITE_NULL) continue;
                Seen& s = seen[i];
                s.any = true;
                s.integers = s.integers && t == SQLITE_INTEGER;
                s.numbers = s.numbers && (t == SQLITE_INTEGER || t == SQLITE_FLOAT);
                s.blobs = s.blobs && t == SQLITE_BLOB;
                s.dates = s.dates && t == SQLITE_TEXT &&
                          looksStoredDateTime(sqlite3_column_text(raw, undeclared[i]),
                                              sqlite3_column_bytes(raw, undeclared[i]));
            }
        }
        if (rc != SQLITE_DONE) {
            *error = QString::fromUtf8(sqlite3_errmsg(handle));
            return PacketRows::Failed;
        }
        // Goes back to before the first row. The bindings survive a reset, so the second pass runs
        // with the same values.
        sqlite3_reset(raw);
        for (int i = 0; i < undeclared.size(); ++i) {
            // Integer is tested before Float because whole numbers keep both flags true. The
            // values 1, null, 2.5 give Float; 1 and 'a' break every flag and give Text.
            const Seen& s = seen[i];
            fields[undeclared[i]].type = !s.any       ? FieldType::Text
                                         : s.integers ? FieldType::Integer
                                         : s.numbers  ? FieldType::Float
                                         : s.blobs    ? FieldType::Blob
                                         : s.dates    ? FieldType::DateTime
                                                      : FieldType::Text;
        }
    }

    QByteArray out;
    platform::DataPacketWriter w(&out, fields);
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            // SQLite types each value, not the column, so the class is read again for every cell.
            // Where it agrees with the field's type the value goes to the writer directly; a
            // mismatch takes the way through a QVariant.
            const int t = sqlite3_column_type(raw, c);
            const FieldType f = fields[c].type;
            if (t == SQLITE_NULL) {
                w.addNull(c);
            } else if (t == SQLITE_INTEGER && f == FieldType::Integer) {
                w.addInteger(c, sqlite3_column_int64(raw, c));
            } else if (t == SQLITE_FLOAT && f == FieldType::Float) {
                // The shortest text that reads back as the same number.
                const double x = sqlite3_column_double(raw, c);
                // The shortest form of a double needs at most 24 characters, as in
                // -2.2250738585072014e-308.
                char text[32];
                const auto r = std::to_chars(text, text + sizeof text, x);
                // An infinity has no digits to write, so it is left to addValue.
                if (std::isfinite(x) && r.ec == std::errc())
                    w.addNumberText(c, text, r.ptr - text);
                else
                    w.addValue(c, sqliteVariant(raw, c));
            } else if (t == SQLITE_TEXT && f == FieldType::Text) {
                const unsigned char* v = sqlite3_column_text(raw, c);
                w.addText(c, reinterpret_cast<const char*>(v), sqlite3_column_bytes(raw, c));
            } else if (t == SQLITE_TEXT && f == FieldType::DateTime &&
                       w.addStoredDateTime(
                           c, reinterpret_cast<const char*>(sqlite3_column_text(raw, c)),
                           sqlite3_column_bytes(raw, c))) {
            } else {
                // Also reached when addStoredDateTime returned false. When it returns true the
                // value is already written, which is why the branch above is empty.
                w.addValue(c, sqliteVariant(raw, c));
            }
        }
        w.endRow();
    }
    // The loop ends on an error too; the rows gathered so far are then dropped with out, and
    // *packet is not touched.
    if (rc != SQLITE_DONE) {
        *error = QString::fromUtf8(sqlite3_errmsg(handle));
        return PacketRows::Failed;
    }
    // Has to come before the move, since the writer was built on out.
    w.finish();
    *packet = std::move(out);
    return PacketRows::Written;
}

namespace
{

// Type oids of the PostgreSQL catalogue.
enum : Oid {
    kBool = 16,
    kChar = 18,
    kName = 19,
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kText = 25,
    kOid = 26,
    kFloat4 = 700,
    kFloat8 = 701,
    kBpchar = 1042,
    kVarchar = 1043,
    kDate = 1082,
    kTimestamp = 1114,
    kNumeric = 1700,
};

// False leaves *type untouched, for a type that is not listed, such as uuid; postgresRun then
// falls back to Text.
bool postgresType(Oid oid, FieldType* type)
{
    switch (oid) {
    case kBool:
        *type = FieldType::Boolean;
        return true;
    case kInt8:
    case kInt2:
    case kInt4:
    case kOid:
        *type = FieldType::Integer;
        return true;
    case kFloat4:
    case kFloat8:
    case kNumeric:
        *type = FieldType::Float;
        return true;
    case kDate:
    case kTimestamp:
        *type = FieldType::DateTime;
        return true;
    case kChar:
    case kName:
    case kText:
    case kBpchar:
    case kVarchar:
        *type = FieldType::Text;
        return true;
    default:
        return false;
    }
}

struct ResultDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// The text Qt's driver gives: the connection's message, then the state code in brackets.
QString postgresError(PGconn* conn, const PGresult* result)
{
    QString text = QString::fromUtf8(PQerrorMessage(conn));
    // libpq returns a null result when it cannot make one, for example when memory runs out; the
    // text then carries no code.
    if (result)
        text += QStringLiteral("(%1)").arg(
            QString::fromLatin1(PQresultErrorField(result, PG_DIAG_SQLSTATE)));
    return text;
}

} // namespace

namespace
{

// The values as texts, with the types they are bound as.
struct PostgresParams {
    explicit PostgresParams(const BoundSql& sql)
    {
        for (const Literal& v : sql.params) {
            switch (v.kind) {
            case Literal::Kind::Integer:
                texts.append(QByteArray::number(v.integer));
                // The digits travel as text, but the parameter is declared as int8 whatever the
                // size of the number.
                types.push_back(kInt8);
                break;
            case Literal::Kind::Decimal:
                texts.append(v.text.toLatin1());
                // Numeric keeps the decimal digits exact, where a double would round them.
                types.push_back(kNumeric);
                break;
            case Literal::Kind::Text:
                texts.append(v.text.toUtf8());
                // Type 0 leaves the server to infer the type from where the parameter stands, so a
                // text can be compared with a date column.
                types.push_back(0);
                break;
            case Literal::Kind::Null:
                // An unused slot that keeps texts in step with types and with the parameter
                // numbers.
                texts.append(QByteArray());
                types.push_back(0);
                break;
            }
        }
        // A null pointer means SQL null, while an empty text still has a pointer to a zero byte,
        // so the two stay distinct. The pointers lead into texts, which must live and stay
        // unchanged while values is in use.
        for (size_t i = 0; i < sql.params.size(); ++i)
            values.push_back(sql.params[i].kind == Literal::Kind::Null
                                 ? nullptr
                                 : texts[qsizetype(i)].constData());
    }
    int count() const { return int(types.size()); }
    QList<QByteArray> texts;
    std::vector<Oid> types;
    std::vector<const char*> values;
};

} // namespace

namespace
{

// The statement prepared on the connection: the cache's, or the unnamed one when there is no
// cache or it is full (*once then holds its entry). Null with *error set on failure.
StatementCache::Postgres* postgresPrepared(PGconn* conn, const QByteArray& text,
                                           const PostgresParams& p, StatementCache* cache,
                                           StatementCache::Postgres* once, QString* error)
{
    // Where st still equals once further down, the unnamed statement has to be prepared.
    StatementCache::Postgres* st = once;
    if (cache) {
        // The cache's key: the text, then the bound types.
        QByteArray key = text;
        // A prepared statement is fixed to its parameter types, so they belong to the key: the
        // same SQL with an int8 and with a numeric parameter makes two entries, ending in "20,"
        // and "1700,". The zero byte keeps the text and the list apart.
        key.append('\0');
        for (const Oid t : p.types)
            key += QByteArray::number(t) + ',';
        // Adds a blank entry when there is none; an empty name marks it as not yet prepared. The
        // pointer holds until the hash is changed again.
        st = &CacheAccess::pg(*cache)[key];
        if (st->name.isEmpty()) {
            // The blank entry is already counted here, hence > and not >=. It is taken out again,
            // and the statement runs unnamed.
            if (CacheAccess::pg(*cache).size() > StatementCache::kMost) {
                CacheAccess::pg(*cache).remove(key);
                st = once;
            } else {
                const QByteArray name = CacheAccess::nextName(*cache);
                Result prepared(
                    PQprepare(conn, name.constData(), text.constData(), p.count(), p.types.data()));
                if (PQresultStatus(prepared.get()) != PGRES_COMMAND_OK) {
                    // Removed, so that a statement the server rejects takes up no place in the
                    // cache.
                    CacheAccess::pg(*cache).remove(key);
                    *error = postgresError(conn, prepared.get());
                    return nullptr;
                }
                // Set after success, so a filled name means a statement that the server has
                // prepared.
                st->name = name;
            }
        }
    }
    if (st == once) {
        // Preparing under the empty name replaces the previous unnamed statement, so these do not
        // pile up on the server.
        Result prepared(PQprepare(conn, "", text.constData(), p.count(), p.types.data()));
        if (PQresultStatus(prepared.get()) != PGRES_COMMAND_OK) {
            *error = postgresError(conn, prepared.get());
            return nullptr;
        }
    }
    return st;
}

} // namespace

// Values arrive in text form and are compared with the text "1", so a boolean true, which arrives
// as "t", does not count as one. No row or a null gives *isOne false with a true return.
bool postgresTest(pg_conn* conn, const BoundSql& sql, bool* isOne, QString* error,
                  StatementCache* cache)
{
    const PostgresParams p(sql);
    const QByteArray text = sql.sql.toUtf8();
    // Without a cache there is nothing to keep, and a single PQexecParams call saves the separate
    // trip to prepare.
    if (!cache) {
        Result r(PQexecParams(conn, text.constData(), p.count(), p.types.data(), p.values.data(),
                              nullptr, nullptr, 0));
        if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) {
            *error = postgresError(conn, r.get());
            return false;
        }
        *isOne = PQntuples(r.get()) > 0 && PQnfields(r.get()) > 0 && !PQgetisnull(r.get(), 0, 0) &&
                 qstrcmp(PQgetvalue(r.get(), 0, 0), "1") == 0;
        return true;
    }
    // Has to live as long as st is used, since st may point to it.
    StatementCache::Postgres once;
    const StatementCache::Postgres* st = postgresPrepared(conn, text, p, cache, &once, error);
    if (!st) return false;
    Result r(PQexecPrepared(conn, st->name.constData(), p.count(), p.values.data(), nullptr,
                            nullptr, 0));
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) {
        *error = postgresError(conn, r.get());
        return false;
    }
    *isOne = PQntuples(r.get()) > 0 && PQnfields(r.get()) > 0 && !PQgetisnull(r.get(), 0, 0) &&
             qstrcmp(PQgetvalue(r.get(), 0, 0), "1") == 0;
    return true;
}

// Learns the columns from the server before running the statement, so unlike sqliteRun it never
// needs a first pass over the values to find their types.
PacketRows postgresRun(pg_conn* conn, const BoundSql& sql, QByteArray* packet, qint64* changed,
                       QString* error, StatementCache* cache)
{
    const PostgresParams p(sql);
    const QByteArray text = sql.sql.toUtf8();
    StatementCache::Postgres once;
    StatementCache::Postgres* st = postgresPrepared(conn, text, p, cache, &once, error);
    if (!st) return PacketRows::Failed;
    const QByteArray name = st->name; // "" for the unnamed statement
    // The answer is stored in the entry, so a cached statement is described once and later runs
    // save the trip; the unnamed one is described on each run.
    if (!st->described) {
        Result described(PQdescribePrepared(conn, name.constData()));
        if (PQresultStatus(described.get()) != PGRES_COMMAND_OK) {
            *error = postgresError(conn, described.get());
            return PacketRows::Failed;
        }
        const int columns = PQnfields(described.get());
        st->fields.resize(columns);
        for (int c = 0; c < columns; ++c) {
            st->fields[c].name = QString::fromUtf8(PQfname(described.get(), c));
            if (!postgresType(PQftype(described.get(), c), &st->fields[c].type))
                st->fields[c].type = FieldType::Text; // written in the database's text form
        }
        // Set when the fields are complete, so after a failed describe the next run asks again.
        st->described = true;
    }
    const int columns = int(st->fields.size());
    // No columns means a statement that returns no rows. PQcmdTuples gives an empty text for
    // commands that count none, and that adds 0 to *changed.
    if (columns == 0) {
        Result done(PQexecPrepared(conn, name.constData(), p.count(), p.values.data(), nullptr,
                                   nullptr, 0));
        if (PQresultStatus(done.get()) != PGRES_COMMAND_OK) {
            *error = postgresError(conn, done.get());
            return PacketRows::Failed;
        }
        *changed += QByteArray(PQcmdTuples(done.get())).toLongLong();
        return PacketRows::NoRows;
    }
    const QList<platform::ResultField> fields = st->fields;
    Result rows(
        PQexecPrepared(conn, name.constData(), p.count(), p.values.data(), nullptr, nullptr, 0));
    if (PQresultStatus(rows.get()) != PGRES_TUPLES_OK) {
        *error = postgresError(conn, rows.get());
        return PacketRows::Failed;
    }
    PGresult* r = rows.get();
    const int count = PQntuples(r);
    // Room for the whole packet at once: the values, their quotes and commas, dates grown
    // to the packet's form.
    qsizetype room = 256 + qsizetype(count) * columns * 8;
    // 8 bytes per value are allowed besides its length: 100 rows of 5 columns with 10 bytes each
    // make 256 + 4000 + 5000 = 9256, and with a sixteenth more 9834 are reserved. Too low a guess
    // costs a reallocation, nothing else.
    for (int row = 0; row < count; ++row)
        for (int c = 0; c < columns; ++c)
            room += PQgetlength(r, row, c);
    QByteArray out;
    out.reserve(room + room / 16);
    platform::DataPacketWriter w(&out, fields);
    for (int row = 0; row < count; ++row) {
        for (int c = 0; c < columns; ++c) {
            // PQgetvalue gives an empty string for a null, so the null test has to come first.
            if (PQgetisnull(r, row, c)) {
                w.addNull(c);
                continue;
            }
            const char* v = PQgetvalue(r, row, c);
            const int n = PQgetlength(r, row, c);
            switch (fields[c].type) {
            case FieldType::Integer: {
                qint64 x = 0;
                const auto res = std::from_chars(v, v + n, x);
                // The number must use up the whole text; otherwise the text itself is handed to
                // addValue.
                if (res.ec == std::errc() && res.ptr == v + n)
                    w.addInteger(c, x);
                else
                    w.addValue(c, QString::fromLatin1(v, n));
                break;
            }
            case FieldType::Float: {
                double x = 0;
                // x serves as a check alone. The server's own digits are written, so a numeric
                // 0.10 keeps its form instead of passing through a double.
                const auto res = std::from_chars(v, v + n, x);
                if (res.ec == std::errc() && res.ptr == v + n && std::isfinite(x))
                    w.addNumberText(c, v, n);
                else
                    w.addNull(c); // NaN and the infinities
                break;
            }
            case FieldType::Boolean:
                // PostgreSQL writes a boolean as t or f.
                w.addValue(c, n > 0 && v[0] == 't');
                break;
            case FieldType::DateTime:
                if (!w.addStoredDateTime(c, v, n)) {
                    // Reached when the writer did not take the text as it stands. A plain date
                    // such as 2024-05-01 has 10 characters and goes on as a QDate; anything else
                    // is read as an ISO date and time.
                    const QString s = QString::fromLatin1(v, n);
                    const QDate d = n == 10 ? QDate::fromString(s, Qt::ISODate) : QDate();
                    w.addValue(c, d.isValid() ? QVariant(d)
                                              : QVariant(QDateTime::fromString(s, Qt::ISODate)));
                }
                break;
            // Takes text columns and also the types that postgresType does not know, in the form
            // the server wrote them.
            default:
                w.addText(c, v, n);
                break;
            }
        }
        w.endRow();
    }
    w.finish();
    *packet = std::move(out);
    return PacketRows::Written;
}

} // namespace site
