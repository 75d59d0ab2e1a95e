/*
 * Checks that a text is a single statement before it is run or prepared. The local tokenizer
 * judges first, on both backends; on PostgreSQL the server then parses the text without executing
 * it. For statements with bound values the placeholders are numbered before the server is asked,
 * so the caller must run the returned text and not its own. A refusal reaches the caller as a
 * DbError.
 */
#include "db/one_statement.h"

#include "db/connection.h"
#include "db/db_error.h"
#include "db/pq_library.h"
#include "db/sql_tokenizer.h"

namespace db
{

namespace
{

const QString& severalText()
{
    static const QString text = QStringLiteral("متن دستور بيش از يک دستور دارد و اجرا نشد");
    return text;
}

SqlDialect tokenDialect(const Connection& a)
{
    return a.dialect().isPostgres() ? SqlDialect::Postgres : SqlDialect::Sqlite;
}

void checkTokens(const Connection& a, const QString& sql)
{
    const SqlDialect dialect = tokenDialect(a);
    // Tested first, so that an unclosed quote or comment gets its own message and the later checks
    // see complete tokens.
    if (!isClosedSql(sql, dialect))
        throw DbError(QStringLiteral("متن دستور ناتمام است: نقل قول يا توضيحي بسته نشده است"));
    if (!isOneSqlStatement(sql, dialect)) throw DbError(severalText());
    if (isTransactionControlSql(sql, dialect))
        throw DbError(QStringLiteral("دستور آغاز يا پايان تراکنش در اين متن پذيرفته نيست"));
}

PGconn* pgHandle(const Connection& a)
{
    PGconn* pg = pq::handleOf(a.database());
    if (!pg) throw DbError(QStringLiteral("اتصال PostgreSQL باز نيست"));
    return pg;
}

// The server parses the text as the unnamed statement of the extended protocol, which refuses
// a text of several statements; nothing runs.
void askServer(const Connection& a, const QString& sql)
{
    const pq::Library& lib = pq::library();
    PGconn* pg = pgHandle(a);
    // The empty name is the unnamed statement, which replaces the previous unnamed one. No
    // parameter types are given, so the server infers them.
    PGresult* res = lib.prepare(pg, "", sql.toUtf8().constData(), 0, nullptr);
    const bool ok = res && lib.resultStatus(res) == PGRES_COMMAND_OK;
    QString text;
    QString code;
    if (!ok) {
        text =
            QString::fromUtf8(res ? lib.resultErrorMessage(res) : lib.errorMessage(pg)).trimmed();
        if (res) code = QString::fromUtf8(lib.resultErrorField(res, PG_DIAG_SQLSTATE));
    }
    // The message and code point into the result and were copied above; clearing a null result
    // does nothing.
    lib.clear(res);
    if (ok) return;
    if (text.contains(QLatin1String("multiple commands"))) throw DbError(severalText(), code);
    if (text.startsWith(QLatin1String("ERROR:"))) text = text.mid(6).trimmed();
    throw DbError(text, code);
}

// A string token with every '?' written as an escape: '...' becomes E'...'.
QString escapedString(QStringView token)
{
    const bool escapes = token.startsWith(u'e') || token.startsWith(u'E');
    if (!escapes && !token.startsWith(u'\''))
        throw DbError(QStringLiteral("علامت ? در اين گونه رشته پذيرفته نيست"));
    // The body keeps its closing quote, which therefore also ends the new string: 'a?b' becomes
    // E'a\x3Fb'.
    const QStringView body = token.mid(escapes ? 2 : 1);
    QString out = QStringLiteral("E'");
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QChar c = body[i];
        if (c == u'\\') {
            if (!escapes) {
                // In a plain string a backslash is an ordinary character, but in E'...' it starts
                // an escape, so it is doubled.
                out += QStringLiteral("\\\\");
                continue;
            }
            out += c;
            // The character after a backslash is consumed together with it, so an escaped quote or
            // backslash is not read again. An escaped ? becomes \x3F, using the backslash already
            // written.
            if (++i < body.size()) out += body[i] == u'?' ? QStringLiteral("x3F") : body[i];
            continue;
        }
        out += c == u'?' ? QStringLiteral("\\x3F") : QString(c);
    }
    return out;
}

// The text to prepare on PostgreSQL: placeholders numbered, no other '?' left.
QString numbered(const QString& sql)
{
    QString out;
    out.reserve(sql.size() + 8);
    int count = 0;
    for (const SqlToken& t : tokenizeSql(sql, SqlDialect::Postgres)) {
        const QStringView text = t.text(sql);
        // The token's kind matters only when it contains a question mark; other tokens pass
        // through unchanged.
        if (!text.contains(u'?')) {
            out += text;
            continue;
        }
        switch (t.kind) {
        case SqlTokenKind::Parameter:
            if (text != u"?")
                throw DbError(QStringLiteral("نشانه پارامتر %1 پذيرفته نيست").arg(text));
            // Numbers follow the order in the text: a = ? AND b = ? becomes a = $1 AND b = $2.
            out += u'$' + QString::number(++count);
            break;
        case SqlTokenKind::LineComment:
        case SqlTokenKind::BlockComment:
            out += text.toString().replace(u'?', u' ');
            break;
        case SqlTokenKind::String:
            out += escapedString(text);
            break;
        default:
            // A dollar-quoted string has no escapes, so its ? cannot be rewritten without changing
            // the value.
            throw DbError(QStringLiteral("علامت ? در نام يا رشته دلاري پذيرفته نيست"));
        }
    }
    return out;
}

} // namespace

void requireOneStatement(Connection& a, const QString& sql)
{
    checkTokens(a, sql);
    if (a.dialect().isPostgres()) askServer(a, sql);
}

QString oneStatementText(Connection& a, const QString& sql)
{
    checkTokens(a, sql);
    if (!a.dialect().isPostgres()) return sql;
    const QString text = numbered(sql);
    askServer(a, text);
    return text;
}

} // namespace db
