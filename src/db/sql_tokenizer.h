#pragma once

// The program's one SQL tokenizer: splits a text into tokens with their kinds and offsets,
// knowing each backend's quoting, and tells where statements end. Used wherever a text must
// be one statement, by the SQL console to split a script, and by the site server's parser.

#include <QList>
#include <QStringView>

namespace db
{

// Whose lexical rules apply.
enum class SqlDialect : unsigned char {
    Sqlite,
    Postgres,
    SqlServer, // the central site's dialect
};

enum class SqlTokenKind : unsigned char {
    Space,        // blanks and line breaks
    LineComment,  // -- up to the line break (the break is not part of it)
    BlockComment, // /* ... */ (nested on PostgreSQL and SQL Server)
    Word,         // a keyword or a plain identifier (x$$$ on PostgreSQL, #t on SQL Server)
    QuotedName,   // "x" (all), [x] (SQLite, SQL Server), `x` (SQLite), U&"x" (PostgreSQL)
    String,       // 'x'; N'x'; E'x' with backslash escapes, B'..', U&'..' (PostgreSQL); X'..'
    DollarString, // $$...$$ or $tag$...$tag$ (PostgreSQL)
    Number,       // 12, 1.5, .5e-3, 0x1F (SQLite, SQL Server)
    Parameter,    // ? ?1 (all), $1 (PostgreSQL), :a @a $a (SQLite), @a @@a (SQL Server)
    Semicolon,
    Operator, // punctuation and operators; any other character
};

struct SqlToken {
    SqlTokenKind kind = SqlTokenKind::Operator;
    // False for a quote or comment that runs to the end of the text without closing.
    bool closed = true;
    qsizetype begin = 0;
    qsizetype length = 0;

    qsizetype end() const { return begin + length; }
    QStringView text(QStringView all) const { return all.mid(begin, length); }
};

// Space and comments: what separates tokens without meaning anything.
bool isSqlTrivia(SqlTokenKind kind);

// Every token of the text, in order, covering it without gaps; never fails.
QList<SqlToken> tokenizeSql(QStringView text, SqlDialect dialect);

// True when every quote and comment of the text is closed.
bool isClosedSql(QStringView text, SqlDialect dialect);

// Where one statement of a script stands: from its first token that is not a blank to its
// last (comments inside kept), without the ';' that ends it.
struct SqlStatementRange {
    qsizetype begin = 0;
    qsizetype length = 0;

    qsizetype end() const { return begin + length; }
    QStringView text(QStringView all) const { return all.mid(begin, length); }
};

// The statements of a script, split at the semicolons outside quotes and comments that end
// them (on SQLite a trigger's body, CREATE TRIGGER ... BEGIN ...; END, stays whole).
// Statements of nothing but blanks and comments are left out. An unclosed quote or comment
// runs to the end of the last statement.
QList<SqlStatementRange> splitSqlStatements(QStringView text, SqlDialect dialect);

// True when the text is exactly one statement: every quote and comment closed, something
// other than blanks and comments in it, and nothing but blanks, comments and semicolons after
// the semicolon that ends it.
bool isOneSqlStatement(QStringView text, SqlDialect dialect);

// The first word of a statement (after blanks and comments), or an empty view.
QStringView firstSqlWord(QStringView text, SqlDialect dialect);

// True when a statement begins or ends a transaction or a savepoint (BEGIN, START, COMMIT,
// END, ROLLBACK, ABORT, SAVEPOINT, RELEASE, SAVE, PREPARE TRANSACTION).
bool isTransactionControlSql(QStringView statement, SqlDialect dialect);

} // namespace db
