// libFuzzer harness for the SQL tokenizer (built by scripts/fuzz-sqltok).
//
// The first byte picks the dialect; the rest is a UTF-8 text. The tokens must cover the text
// without gaps, statements must lie in order inside it, a text of one statement must split
// into one, and each statement of a closed text, taken alone, must be one statement again.

#include "db/sql_tokenizer.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{

void check(bool condition)
{
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const db::SqlDialect dialect = static_cast<db::SqlDialect>(data[0] % 3);
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    bool closed = true;
    qsizetype at = 0;
    for (const db::SqlToken& t : db::tokenizeSql(text, dialect)) {
        check(t.begin == at && t.length > 0);
        at = t.end();
        closed = closed && t.closed;
    }
    check(at == text.size());
    check(closed == db::isClosedSql(text, dialect));

    const QList<db::SqlStatementRange> statements = db::splitSqlStatements(text, dialect);
    qsizetype previous = 0;
    for (const db::SqlStatementRange& r : statements) {
        check(r.begin >= previous && r.length > 0 && r.end() <= text.size());
        previous = r.end();
        if (closed) check(db::isOneSqlStatement(r.text(text), dialect));
    }
    if (db::isOneSqlStatement(text, dialect)) check(statements.size() == 1);
    db::isTransactionControlSql(text, dialect);
    db::firstSqlWord(text, dialect);
    return 0;
}
