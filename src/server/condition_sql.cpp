/*
 * Builds inline parameter tables, screens condition texts and runs queries that must leave the
 * database unchanged. The text checks only scan characters and need no connection. ReadOnlyScope
 * works on the caller's connection inside a transaction that ends in a rollback, and after a
 * failed query it opens a fresh one, so one scope can serve several queries.
 */
#include "server/condition_sql.h"

#include "db/connection.h"
#include "db/db_error.h"

namespace server
{

// With name v, columns a int and b text and two rows, PostgreSQL gets v(a, b) AS (VALUES (CAST(?
// AS int), CAST(? AS text)), (CAST(? AS int), CAST(? AS text))). The caller binds rows times
// columns values, row by row; rows must be at least 1, as an empty VALUES list is not valid SQL.
QString valuesTable(bool pg, const QString& name,
                    const QList<std::pair<const char*, const char*>>& columns, int rows)
{
    QStringList names, values;
    for (const auto& c : columns) {
        names << QLatin1String(c.first);
        // PostgreSQL would otherwise take an untyped parameter in a VALUES list as text.
        values << (pg ? QStringLiteral("CAST(? AS %1)").arg(QLatin1String(c.second))
                      : QStringLiteral("?"));
    }
    const QString row = QStringLiteral("(") + values.join(QStringLiteral(", ")) + u')';
    QString out = name + u'(' + names.join(QStringLiteral(", ")) + QStringLiteral(") AS (VALUES ");
    out.reserve(out.size() + rows * (row.size() + 2) + 1);
    for (int k = 0; k < rows; ++k) {
        if (k) out += QStringLiteral(", ");
        out += row;
    }
    return out + u')';
}

// Separators count only outside quotes: 'a;b' passes, a;b does not. A bare ? would be taken for a
// bind placeholder and shift the values.
bool isPlainConditionText(const QString& text)
{
    QChar quote;
    for (const QChar c : text) {
        if (!quote.isNull()) {
            if (c == quote) quote = QChar(); // a doubled quote closes and reopens: still balanced
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u';' || c == u'?') {
            return false;
        }
    }
    return quote.isNull();
}

bool isSelfContainedCondition(const QString& text)
{
    if (!isPlainConditionText(text)) return false;
    QChar quote;
    int depth = 0;
    QChar previous;
    for (const QChar c : text) {
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            // Equal counts are not enough: "a) OR (b" ends at depth 0 but would close a
            // parenthesis of the surrounding statement, so it is refused once the depth reaches
            // -1.
            if (--depth < 0) return false;
        } else if (c == u'$' || c == u'\\' || (c == u'-' && previous == u'-') ||
                   (c == u'*' && previous == u'/')) {
            return false;
        }
        previous = quote.isNull() ? c : QChar();
    }
    // The loop sees backslashes outside quotes only; inside an escape string one can hide the
    // closing quote, so the whole text is searched.
    return depth == 0 && !text.contains(u'\\');
}

ReadOnlyScope::ReadOnlyScope(db::Connection& a) : m_a(a)
{
    enter();
}

ReadOnlyScope::~ReadOnlyScope()
{
    try {
        leave();
    } catch (...) {
        // The connection is gone; nothing was written.
    }
}

void ReadOnlyScope::enter()
{
    // SQLite refuses a writing statement before it runs (a pragma would expire every
    // prepared statement of the connection).
    if (m_a.dialect().isPostgres())
        m_tx.emplace(m_a, QStringLiteral("SELECT set_config('transaction_read_only', 'on', true), "
                                         "set_config('statement_timeout', '%1', true)")
                              .arg(kConditionTimeoutMs));
    else
        m_tx.emplace(m_a);
    m_limit.emplace(m_a, kConditionTimeoutMs);
}

void ReadOnlyScope::leave()
{
    // Already empty when enter() failed after a failed query; the destructor then has nothing to
    // undo.
    if (!m_tx) return;
    m_limit.reset();
    // Rolling the savepoint back also ends the read-only mode and the time-out on PostgreSQL.
    m_tx->rollback();
    m_tx.reset();
}

bool ReadOnlyScope::exists(const QString& sql, const QVariantList& params)
{
    return !query(sql, params).isEmpty();
}

db::Rows ReadOnlyScope::query(const QString& sql, const QVariantList& params)
{
    try {
        return m_a.queryReadOnly(sql, params);
    } catch (const db::DbError&) {
        // PostgreSQL rejects further statements in a transaction after an error, so a new one is
        // opened before the error is passed on.
        leave();
        enter();
        throw;
    }
}

} // namespace server
