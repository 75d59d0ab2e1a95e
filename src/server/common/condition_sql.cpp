/*
 * Judges whether the text of a condition can be put into SQL by tokenizing it under the SQLite
 * rules and again under the PostgreSQL rules, refusing it as soon as either reading objects. The
 * stricter test runs the plain one first, so its own loop counts parentheses only in text whose
 * quotes are closed under both.
 */
#include "server/common/condition_sql.h"

#include "db/sql_tokenizer.h"

namespace server
{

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
            // The depth may not dip below zero even when the counts match: `a) OR (b` is refused
            // at its first parenthesis.
            if (text[t.begin] == u')' && --depth < 0) return false;
        }
        if (depth != 0) return false;
    }
    return true;
}

} // namespace server
