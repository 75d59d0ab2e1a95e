#include "server/common/condition_sql.h"

#include "db/connection.h"
#include "db/db_error.h"
#include "db/sql_tokenizer.h"
#include "db/sqlite_direct.h"
#include "db/values.h"

namespace server
{

QString valuesTable(bool pg, const QString& name,
                    const QList<std::pair<const char*, const char*>>& columns, int rows)
{
    QStringList names, values;
    for (const auto& c : columns) {
        names << QLatin1String(c.first);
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

QString jsonTable(bool pg, const QString& name,
                  const QList<std::pair<const char*, const char*>>& columns)
{
    QStringList names, values;
    for (int i = 0; i < columns.size(); ++i) {
        names << QLatin1String(columns[i].first);
        values << (pg ? QStringLiteral("CAST(x.value ->> %1 AS %2)")
                            .arg(i)
                            .arg(QLatin1String(columns[i].second))
                      : QStringLiteral("json_extract(x.value, '$[%1]')").arg(i));
    }
    return name + u'(' + names.join(QStringLiteral(", ")) + QStringLiteral(") AS (SELECT ") +
           values.join(QStringLiteral(", ")) +
           (pg ? QStringLiteral(" FROM jsonb_array_elements(CAST(? AS jsonb)) x)")
               : QStringLiteral(" FROM json_each(?) x)"));
}

namespace
{

void appendJsonText(QString& out, const QString& text)
{
    out += u'"';
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'"' || u == u'\\') {
            out += u'\\';
            out += c;
        } else if (u < 0x20) {
            out += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    out += u'"';
}

} // namespace

QVariant jsonRows(bool pg, const QVariantList& values, int columns)
{
    const db::Driver driver = pg ? db::Driver::PostgreSQL : db::Driver::SQLite;
    QString out;
    out.reserve(values.size() * 8 + 2);
    out += u'[';
    for (int i = 0; i < values.size(); ++i) {
        const int column = columns > 0 ? i % columns : 0;
        if (column == 0)
            out += i == 0 ? QStringLiteral("[") : QStringLiteral(",[");
        else
            out += u',';
        const QVariant v = db::toDbValue(values[i], driver);
        switch (db::bindsAsNull(v) ? QMetaType::UnknownType : v.typeId()) {
        case QMetaType::UnknownType:
            out += QStringLiteral("null");
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::ULong:
            out += v.toString();
            break;
        case QMetaType::Double:
        case QMetaType::Float: {
            QString number = QString::number(v.toDouble(), 'g', 17);
            if (!number.contains(u'.') && !number.contains(u'e')) number += QStringLiteral(".0");
            out += number;
            break;
        }
        default:
            appendJsonText(out, v.toString());
        }
        if (column == columns - 1) out += u']';
    }
    out += u']';
    return out;
}

RowsTable rowsTable(bool pg, const QString& name,
                    const QList<std::pair<const char*, const char*>>& columns,
                    const QVariantList& values)
{
    const int width = int(columns.size());
    if (pg) return {jsonTable(pg, name, columns), {jsonRows(pg, values, width)}};
    if (width > db::kSqliteRowsColumns)
        return {valuesTable(pg, name, columns, width ? int(values.size() / width) : 0), values};
    QStringList names, places;
    for (int i = 0; i < width; ++i) {
        names << QLatin1String(columns[i].first);
        places << QStringLiteral("c%1").arg(i);
    }
    return {name + u'(' + names.join(QStringLiteral(", ")) + QStringLiteral(") AS (SELECT ") +
                places.join(QStringLiteral(", ")) + QStringLiteral(" FROM rz_rows(?))"),
            {db::sqliteRowsValue({width, values})}};
}

namespace
{

// A condition is stored for either backend: it must hold under the rules of both.
constexpr db::SqlDialect kConditionDialects[] = {db::SqlDialect::Sqlite, db::SqlDialect::Postgres};

} // namespace

bool isPlainConditionText(const QString& text)
{
    for (const db::SqlDialect dialect : kConditionDialects)
        for (const db::SqlToken& t : db::tokenizeSql(text, dialect)) {
            if (!t.closed || t.kind == db::SqlTokenKind::Semicolon) return false;
            if (t.kind == db::SqlTokenKind::Parameter &&
                (text[t.begin] == u'?' || text[t.begin] == u'$'))
                return false;
        }
    return true;
}

bool isSelfContainedCondition(const QString& text)
{
    if (!isPlainConditionText(text) || text.contains(u'\\')) return false;
    for (const db::SqlDialect dialect : kConditionDialects) {
        int depth = 0;
        for (const db::SqlToken& t : db::tokenizeSql(text, dialect)) {
            if (t.kind == db::SqlTokenKind::LineComment ||
                t.kind == db::SqlTokenKind::BlockComment ||
                t.kind == db::SqlTokenKind::DollarString || text[t.begin] == u'$')
                return false;
            if (t.kind != db::SqlTokenKind::Operator) continue;
            if (text[t.begin] == u'(') ++depth;
            if (text[t.begin] == u')' && --depth < 0) return false;
        }
        if (depth != 0) return false;
    }
    return true;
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
        leave();
        enter();
        throw;
    }
}

} // namespace server
