#pragma once

#include "db/connection_settings.h"
#include "db/dialect.h"
#include "db/procedures.h"
#include "db/rows.h"

#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>

namespace db
{

class Connection;
class RowCells;

// Data that a layer above keeps with one connection for as long as a scope of its own lives.
class ScopedData
{
public:
    virtual ~ScopedData() = default;
};

// Scoped data asked before every statement that may change the database: an INSERT, UPDATE,
// DELETE, TRUNCATE, MERGE or REPLACE, or a WITH over one of them. It throws to refuse the
// statement before it runs.
class WriteGate : public ScopedData
{
public:
    enum class Kind : unsigned char { Insert, Update, Delete };
    virtual void beforeWrite(Kind kind) = 0;
    // The gate a clone of the connection carries (made for it, owned by it; null for none).
    virtual std::unique_ptr<WriteGate> gateForClone(Connection& clone) const
    {
        (void)clone;
        return nullptr;
    }
};

// The first change a text makes (of its statements, in order); nothing for a text that only
// reads, changes the schema alone, or writes only temporary tables (the temporary schema or
// the `scratchTables`, lower case).
std::optional<WriteGate::Kind> writeKindOf(QStringView sql, bool postgres,
                                           const QSet<QString>& scratchTables = {});

// The session connection `a` and every other connection: one QSqlDatabase, used from the
// thread that opened it. Every value is bound; failures throw DbError with the database's text.
class Connection
{
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void open(const ConnectionSettings& settings);
    void close();
    bool isOpen() const;

    const ConnectionSettings& settings() const { return m_settings; }
    const Dialect& dialect() const { return m_dialect; }
    QSqlDatabase database() const;

    Rows query(const QString& sql, const QVariantList& params = {});
    // Runs a statement; returns the number of rows it changed (-1 when unknown).
    qint64 exec(const QString& sql, const QVariantList& params = {});
    // First column of the first row, or a null QVariant.
    QVariant scalar(const QString& sql, const QVariantList& params = {});
    // As query(), scalar() and exec(), but the prepared statement is kept for the next call with
    // the same text (up to 128 per connection, dropped on close). For statements run many times.
    Rows queryCached(const QString& sql, const QVariantList& params = {});
    QVariant scalarCached(const QString& sql, const QVariantList& params = {});
    qint64 execCached(const QString& sql, const QVariantList& params = {});
    // As queryCached(), for a statement that must only read: on SQLite a statement that would
    // change the database is refused before it runs (PostgreSQL callers use a read-only
    // transaction).
    Rows queryReadOnly(const QString& sql, const QVariantList& params = {});
    // As query(), but read straight through the database's own library (sqlite3, libpq) with
    // the same value types, one row at a time: `columns` gets the column names and the row
    // count (-1 when it is not known before the rows), then `row` each row's values (gone
    // after the call). One statement; nothing else may run on the connection meanwhile.
    void readEach(const QString& sql, const QVariantList& params,
                  const std::function<void(const QStringList& columns, int rowCount)>& columns,
                  const std::function<void(const QVariantList& row)>& row);
    // As readEach(), but each row's values are read in place (db/row_cells.h).
    void readCells(const QString& sql, const QVariantList& params,
                   const std::function<void(const QStringList& columns, int rowCount)>& columns,
                   const std::function<void(const RowCells& row)>& row);
    // Statements kept now.
    int cachedStatementCount() const;

    // Calls a registered stored procedure by name with named arguments.
    ProcResult call(const QString& name, const ProcArgs& args = {});

    // A new, separate connection with the same settings, the same session rule and a write gate
    // of the newest one's making.
    std::unique_ptr<Connection> clone() const;

    // The rule of the session this connection serves (the region rule of the engine): it runs
    // now on an open connection, after every later open (after afterConnect), and travels to
    // every clone(), so each connection a session opens carries it.
    void setSessionRule(std::function<void(Connection&)> rule);
    bool hasSessionRule() const { return bool(m_sessionRule); }

    // Runs after every successful open, before open() returns; an exception from it closes
    // the connection again and reaches the caller of open().
    std::function<void(Connection&)> afterConnect;

    int transactionDepth() const { return m_txDepth; }

    // Asks the newest write gate, if any, about a text that changes the database; every
    // statement of this class passes here. A transaction in which the gate refused a write does
    // not commit, whoever caught the refusal: its commit rolls it back and throws the refusal.
    // Paths that run a text through another handle (the bulk copies, the SQL console) call it
    // themselves.
    void passWriteGate(const QString& sql);

    // Scoped data kept with the connection; the owner adds it when its scope begins and
    // removes it when the scope ends, in any order.
    void addScopedData(ScopedData* data) { m_scopedData.append(data); }
    void removeScopedData(ScopedData* data) { m_scopedData.removeOne(data); }
    // The newest scoped data of the type; null when there is none.
    template <class T> T* scopedData() const
    {
        for (auto it = m_scopedData.crbegin(); it != m_scopedData.crend(); ++it)
            if (auto* data = dynamic_cast<T*>(*it)) return data;
        return nullptr;
    }

private:
    friend class Tx;
    struct StatementCache;
    qint64 runCached(const QString& sql, const QVariantList& params, Rows* rows, bool readOnly);
    qint64 runSqlite(const QString& sql, const QVariantList& params, Rows* rows, bool readOnly);
    QString m_name;
    std::unique_ptr<StatementCache> m_cache;
    ConnectionSettings m_settings;
    Dialect m_dialect{Driver::SQLite};
    int m_txDepth = 0;
    QList<ScopedData*> m_scopedData;
    QSet<QString> m_scratchTables; // temporary tables made on this connection
    QString m_refusedWrite;        // the write gate's refusal in the open transaction
    QHash<QString, std::optional<WriteGate::Kind>> m_writeKinds; // texts the gate has read
    std::function<void(Connection&)> m_sessionRule;
    std::unique_ptr<WriteGate> m_cloneGate; // the gate clone() gave it; gone before the list
};

} // namespace db
