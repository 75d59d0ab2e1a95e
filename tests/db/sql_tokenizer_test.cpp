/*
 * Runs small SQL texts through the tokenizer, the statement splitter and the checks for a single
 * statement and for transaction control, with no database involved. SQLite, PostgreSQL and SQL
 * Server read the same characters by different rules, so most cases name their dialect or give an
 * answer for each. Tokens and statement ranges give their text only when handed the source again.
 * The cases are tables of input and expected output, and describe() turns a token list into one
 * line that is easy to compare.
 */
#include "db/sql_tokenizer.h"
#include "support/qstring_printer.h"

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

using db::SqlDialect;
using db::SqlTokenKind;

namespace
{

constexpr SqlDialect kLite = SqlDialect::Sqlite;
constexpr SqlDialect kPg = SqlDialect::Postgres;
constexpr SqlDialect kMs = SqlDialect::SqlServer;

// The texts of the tokens that are not blanks, each with its kind's letter:
// c comment, w word, n quoted name, s string, d dollar string, 9 number, p parameter,
// ; semicolon, o operator; an unclosed token is marked with a trailing '!'.
QString describe(const QString& text, SqlDialect dialect)
{
    QStringList parts;
    for (const db::SqlToken& t : db::tokenizeSql(text, dialect)) {
        // A kind the switch does not know stays '?', which is not used as a kind letter in the
        // expected texts.
        char kind = '?';
        switch (t.kind) {
        case SqlTokenKind::Space:
            // This goes on to the next token, not just out of the switch, so a blank adds nothing
            // to the output.
            continue;
        case SqlTokenKind::LineComment:
        case SqlTokenKind::BlockComment:
            kind = 'c';
            break;
        case SqlTokenKind::Word:
            kind = 'w';
            break;
        case SqlTokenKind::QuotedName:
            kind = 'n';
            break;
        case SqlTokenKind::String:
            kind = 's';
            break;
        case SqlTokenKind::DollarString:
            kind = 'd';
            break;
        case SqlTokenKind::Number:
            kind = '9';
            break;
        case SqlTokenKind::Parameter:
            kind = 'p';
            break;
        case SqlTokenKind::Semicolon:
            kind = ';';
            break;
        case SqlTokenKind::Operator:
            kind = 'o';
            break;
        }
        parts << QChar::fromLatin1(kind) + u':' + t.text(text).toString() +
                     (t.closed ? QString() : QStringLiteral("!"));
    }
    return parts.join(u' ');
}

struct TokenCase {
    SqlDialect dialect;
    const char16_t* text;
    const char16_t* tokens;
};

} // namespace

// How far a token reaches depends on the dialect. In E'\';x' SQLite sees the word E, the closed
// string '\', a semicolon and an open x' string. PostgreSQL takes backslash escapes in E strings
// and reads on past the \', as in E'a\';b'. A wrong reading would move a semicolon into or out of
// a string.
TEST(SqlTokenizer, TokensOfEachQuotingForm)
{
    const TokenCase cases[] = {
        {kPg, u"SELECT 'a;b' || 'it''s'", u"w:SELECT s:'a;b' o:|| s:'it''s'"},
        {kPg, u"E'a\\';b' ;", u"s:E'a\\';b' ;:;"},
        {kPg, u"e'\\\\' x", u"s:e'\\\\' w:x"},
        {kPg, u"'a\\' ; 'b'", u"s:'a\\' ;:; s:'b'"}, // standard strings: a backslash is plain
        {kPg, u"N'x;y' B'01' X'ff' U&'d\\0061'", u"s:N'x;y' s:B'01' s:X'ff' s:U&'d\\0061'"},
        {kPg, u"nameE'x'", u"w:nameE s:'x'"},
        {kPg, u"$$a;b$$", u"d:$$a;b$$"},
        {kPg, u"$fn$ x $$ ; $fn$ y", u"d:$fn$ x $$ ; $fn$ w:y"},
        {kPg, u"SELECT 1 AS x$$$; COMMIT", u"w:SELECT 9:1 w:AS w:x$$$ ;:; w:COMMIT"},
        {kPg, u"x$y $1 $a b", u"w:x$y p:$1 o:$ w:a w:b"},
        {kPg, u"1$$;$$", u"9:1 d:$$;$$"},
        {kPg, u"$$open;", u"d:$$open;!"},
        {kPg, u"\"a\"\"b;\" [x;y]", u"n:\"a\"\"b;\" o:[ w:x ;:; w:y o:]"},
        {kPg, u"U&\"d;\" `x`", u"n:U&\"d;\" o:` w:x o:`"},
        {kPg, u"/* a /* b */ ; */ x", u"c:/* a /* b */ ; */ w:x"},
        {kPg, u"/* a /* b */ ;", u"c:/* a /* b */ ;!"},
        {kPg, u"a--b;c\nd", u"w:a c:--b;c w:d"},
        {kPg, u"a::int<>b >= c != d ? :e",
         u"w:a o::: w:int o:<> w:b o:>= w:c o:!= w:d p:? o:: w:e"},
        {kPg, u"1.5e3 .5 1e 0x1", u"9:1.5e3 9:.5 9:1 w:e 9:0 w:x1"},
        {kPg, u"آ;ب", u"w:آ ;:; w:ب"},
        {kLite, u"[a;b] `c``;` \"d\"", u"n:[a;b] n:`c``;` n:\"d\""},
        {kLite, u"[a]]b]", u"n:[a] o:] w:b o:]"},
        {kLite, u"E'\\';x'", u"w:E s:'\\' ;:; s:x'!"},
        {kLite, u"N'a' x'00' $$ x$$", u"w:N s:'a' s:x'00' p:$$ w:x$$"},
        {kLite, u"/* a /* b */ ; */", u"c:/* a /* b */ ;:; o:* o:/"},
        {kLite, u"?1 ?2 :n @m $v::w(x) #t", u"p:?1 p:?2 p::n p:@m p:$v::w(x) p:#t"},
        {kLite, u"0x1F 12.", u"9:0x1F 9:12."},
        {kMs, u"[a]]b;] N'x;y' @p @@ROWCOUNT #tmp", u"n:[a]]b;] s:N'x;y' p:@p p:@@ROWCOUNT w:#tmp"},
        {kMs, u"/* /* */ ; */ x", u"c:/* /* */ ; */ w:x"},
        {kMs, u"'a\\';b'", u"s:'a\\' ;:; w:b s:'!"},
        {kMs, u"a\u00A0b `x`", u"w:a w:b o:` w:x o:`"},
        {kMs, u"$$", u"o:$ o:$"},
    };
    for (const TokenCase& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(describe(text, c.dialect), QString::fromUtf16(c.tokens))
            << text.toStdString() << " dialect " << int(c.dialect);
    }
}

TEST(SqlTokenizer, TokensCoverTheText)
{
    // The tail leaves openers unclosed: in PostgreSQL $$ takes in the rest, in the other two the
    // single quote does. Such tokens must still reach the end of the text.
    const QString text = QStringLiteral("SELECT /* x */ 'a', \"b\" -- c\n FROM t; $$ ' [");
    for (SqlDialect d : {kLite, kPg, kMs}) {
        qsizetype at = 0;
        // Blanks count here, unlike in describe(). Each token must begin where the one before
        // ended, and a length above 0 keeps the walk moving forward.
        for (const db::SqlToken& t : db::tokenizeSql(text, d)) {
            EXPECT_EQ(t.begin, at);
            EXPECT_GT(t.length, 0);
            at = t.end();
        }
        EXPECT_EQ(at, text.size());
    }
}

namespace
{

struct SplitCase {
    SqlDialect dialect;
    const char16_t* text;
    // Empty when the text holds nothing but blanks, comments and semicolons.
    QStringList statements;
};

} // namespace

TEST(SqlTokenizer, SplitsAtSemicolonsThatEndStatements)
{
    // Statements come back without their closing semicolon and the blanks around them, but
    // comments inside stay, as in SELECT 1 -- a; b. If the $$ in x$$$ were taken for an opening
    // quote, it would swallow the COMMIT after it. The semicolons between BEGIN and END of a
    // SQLite trigger do not split, and an open string runs on to the end of the text.
    const SplitCase cases[] = {
        {kPg, u"", {}},
        {kPg, u" ; ;; -- x\n /* y */ ;", {}},
        {kPg, u"SELECT 1", {u"SELECT 1"_qs}},
        {kPg, u" SELECT 1 ; ", {u"SELECT 1"_qs}},
        {kPg, u"SELECT ';'; SELECT 2;", {u"SELECT ';'"_qs, u"SELECT 2"_qs}},
        {kPg,
         u"DELETE FROM t; SELECT 1 AS x$$$; COMMIT; SELECT 1 AS y$$$; SELECT 1/0",
         {u"DELETE FROM t"_qs, u"SELECT 1 AS x$$$"_qs, u"COMMIT"_qs, u"SELECT 1 AS y$$$"_qs,
          u"SELECT 1/0"_qs}},
        {kPg,
         u"CREATE FUNCTION f() RETURNS int AS $b$ BEGIN; RETURN 1; END $b$ LANGUAGE plpgsql; "
         u"SELECT f()",
         {u"CREATE FUNCTION f() RETURNS int AS $b$ BEGIN; RETURN 1; END $b$ LANGUAGE plpgsql"_qs,
          u"SELECT f()"_qs}},
        {kPg, u"SELECT E'\\';' ; ROLLBACK", {u"SELECT E'\\';'"_qs, u"ROLLBACK"_qs}},
        {kPg, u"SELECT 1 -- a; b\n; SELECT 2", {u"SELECT 1 -- a; b"_qs, u"SELECT 2"_qs}},
        {kPg, u"SELECT 'open; DELETE", {u"SELECT 'open; DELETE"_qs}},
        {kLite,
         u"CREATE TEMP TRIGGER tr AFTER INSERT ON t BEGIN DELETE FROM u; UPDATE v SET a = 1; END; "
         u"SELECT 1",
         {u"CREATE TEMP TRIGGER tr AFTER INSERT ON t BEGIN DELETE FROM u; UPDATE v SET a = 1; END"_qs,
          u"SELECT 1"_qs}},
        {kLite, u"SELECT [a;b], `c;d`; SELECT 2", {u"SELECT [a;b], `c;d`"_qs, u"SELECT 2"_qs}},
        {kLite, u"SELECT 1 AS x$$$; COMMIT", {u"SELECT 1 AS x$$$"_qs, u"COMMIT"_qs}},
        {kLite, u"SELECT $$; DELETE FROM t", {u"SELECT $$"_qs, u"DELETE FROM t"_qs}},
        {kMs, u"SELECT [x;]]y]; SELECT N'a;b'", {u"SELECT [x;]]y]"_qs, u"SELECT N'a;b'"_qs}},
    };
    for (const SplitCase& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        QStringList got;
        for (const db::SqlStatementRange& r : db::splitSqlStatements(text, c.dialect))
            got << r.text(text).toString();
        EXPECT_EQ(got, c.statements) << text.toStdString() << " dialect " << int(c.dialect);
    }
}

namespace
{

struct OneCase {
    const char16_t* text;
    bool lite;
    bool pg;
    bool ms;
};

} // namespace

TEST(SqlTokenizer, TellsOneStatementFromSeveral)
{
    const OneCase cases[] = {
        {u"SELECT 1", true, true, true},
        {u"SELECT 1;", true, true, true},
        {u"SELECT 1; -- end\n ;", true, true, true},
        {u"", false, false, false},
        {u"-- nothing", false, false, false},
        {u"SELECT 1; COMMIT", false, false, false},
        {u"SELECT 1; COMMIT; DELETE FROM t", false, false, false},
        {u"SELECT ';' AS a", true, true, true},
        {u"SELECT 'a", false, false, false},
        {u"SELECT \"a;b\"", true, true, true},
        {u"SELECT [a;b]", true, false, true},
        {u"SELECT `a;b`", true, false, false},
        {u"SELECT E'\\';DELETE FROM t;'", false, true, false},
        {u"SELECT 'a\\'; DELETE FROM t", false, false, false},
        {u"SELECT $$;$$", false, true, false},
        {u"SELECT 1 AS x$$$; ROLLBACK; DELETE FROM t; SELECT 1 AS y$$$", false, false, false},
        {u"SELECT 1 /* ; */", true, true, true},
        {u"SELECT 1 /* /* */ ; DELETE FROM t", false, false, false},
        {u"SELECT 1 /* /* */ ; */", false, true, true},
        {u"SELECT 1 -- ; DELETE FROM t", true, true, true},
        {u"SELECT 1 -- x\n; BEGIN", false, false, false},
    };
    for (const OneCase& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(db::isOneSqlStatement(text, kLite), c.lite) << text.toStdString() << " SQLite";
        EXPECT_EQ(db::isOneSqlStatement(text, kPg), c.pg) << text.toStdString() << " PostgreSQL";
        EXPECT_EQ(db::isOneSqlStatement(text, kMs), c.ms) << text.toStdString() << " SQL Server";
    }
}

TEST(SqlTokenizer, KnowsTransactionControl)
{
    // Comments before the first word are skipped and its case does not matter. PREPARE alone does
    // not decide: PREPARE p AS SELECT 1 is no control, PREPARE TRANSACTION is. A quoted "COMMIT"
    // is a name. The answer must be the same in the three dialects, even for words a backend
    // lacks, such as SAVE TRAN in SQLite.
    const struct {
        const char16_t* text;
        bool control;
    } cases[] = {
        {u"COMMIT", true},
        {u" /* x */ rollback to s", true},
        {u"Begin", true},
        {u"START TRANSACTION", true},
        {u"end", true},
        {u"ABORT", true},
        {u"SAVEPOINT a", true},
        {u"RELEASE a", true},
        {u"SAVE TRAN a", true},
        {u"PREPARE TRANSACTION 'x'", true},
        {u"PREPARE p AS SELECT 1", false},
        {u"SELECT 'COMMIT'", false},
        {u"\"COMMIT\"", false},
        {u"", false},
    };
    for (const auto& c : cases)
        for (SqlDialect d : {kLite, kPg, kMs})
            EXPECT_EQ(db::isTransactionControlSql(QString::fromUtf16(c.text), d), c.control)
                << QString::fromUtf16(c.text).toStdString();
    // The word comes back as it was written, here in lower case, so whoever compares it has to
    // mind the case.
    EXPECT_EQ(db::firstSqlWord(u"-- a\n/* b */ with x AS (SELECT 1) SELECT 2", kPg), u"with");
}
