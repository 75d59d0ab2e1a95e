/*
 * Cuts SQL text into tokens by the rules of the chosen dialect, and answers questions about
 * statements from those tokens: where each one ends, whether there is exactly one, how it starts.
 * Lexer::run() walks the text; next() chooses the kind from the first characters and passes longer
 * forms to a helper. Each token is built by make(), which leaves its end in end_ for run() to
 * continue from. Malformed text still gives tokens: a quote or comment cut short is marked as not
 * closed. Words come back as views into the caller's text, which has to outlive them. Nothing is
 * kept between calls.
 */
#include "db/sql_tokenizer.h"

namespace db
{

namespace
{

bool isAsciiLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool isHexDigit(char16_t c)
{
    return isDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

class Lexer
{
public:
    Lexer(QStringView text, SqlDialect dialect) : s_(text), d_(dialect) {}

    // Each token starts where the one before ended, which is why the tokens cover the text without
    // gaps. next() has to end past the index it was given, or this loop would not finish.
    QList<SqlToken> run()
    {
        QList<SqlToken> tokens;
        qsizetype i = 0;
        while (i < s_.size()) {
            SqlToken t = next(i);
            // next() sets only the kind and the closed flag; the place is filled in here, from
            // end_, before another call overwrites it.
            t.begin = i;
            i = end_;
            t.length = i - t.begin;
            tokens.append(t);
        }
        return tokens;
    }

private:
    // Past the end this gives U+0000, which none of the lexer's tests match, so the helpers can
    // look a character or two ahead without checking the length first.
    char16_t at(qsizetype i) const { return i < s_.size() ? s_[i].unicode() : u'\0'; }
    bool pg() const { return d_ == SqlDialect::Postgres; }
    bool lite() const { return d_ == SqlDialect::Sqlite; }
    bool mssql() const { return d_ == SqlDialect::SqlServer; }

    bool isSpace(char16_t c) const
    {
        if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v')
            return true;
        // The other two read every character above ASCII as part of a name.
        return mssql() && c > 0x7f && QChar(c).isSpace();
    }

    bool isNameStart(char16_t c) const
    {
        // On PostgreSQL and SQLite any character above ASCII starts a name. SQL Server takes only
        // letters, digits, marks and surrogates there, and also #, so #t is one word.
        if (isAsciiLetter(c) || c == u'_') return true;
        if (c > 0x7f)
            return !mssql() || QChar(c).isLetterOrNumber() || QChar(c).isMark() ||
                   QChar(c).isSurrogate();
        return mssql() && c == u'#';
    }

    bool isNameChar(char16_t c) const
    {
        if (isNameStart(c) || isDigit(c)) return true;
        if (c == u'$') return true; // all three take $ after the first character
        return mssql() && (c == u'@' || c == u'#');
    }

    // Records the end for run() as well as building the token; `end` is the index just after the
    // token's last character.
    SqlToken make(SqlTokenKind kind, qsizetype end, bool closed = true)
    {
        end_ = end;
        SqlToken t;
        t.kind = kind;
        t.closed = closed;
        return t;
    }

    // A quote that ends at `close`, where a doubled `close` stands for itself; `backslash`
    // makes a backslash escape the next character.
    SqlToken quoted(SqlTokenKind kind, qsizetype from, char16_t close, bool doubling,
                    bool backslash)
    {
        // `from` is the first character after the opening quote. With doubling, 'it''s' stays one
        // token, because the two quotes in the middle are skipped together. Without it, as for
        // SQLite's [x], the first closing character ends the name.
        qsizetype i = from;
        while (i < s_.size()) {
            const char16_t c = s_[i].unicode();
            // Tested before the closing quote, so that in E'a\'b' the escaped quote does not end
            // the string. A backslash at the very end moves i past the text, which is harmless
            // because the unclosed token takes s_.size() as its end.
            if (backslash && c == u'\\') {
                i += 2;
                continue;
            }
            if (c == close) {
                if (doubling && at(i + 1) == close) {
                    i += 2;
                    continue;
                }
                return make(kind, i + 1);
            }
            ++i;
        }
        return make(kind, s_.size(), false);
    }

    SqlToken blockComment(qsizetype i)
    {
        const bool nests = !lite();
        int depth = 0;
        while (i < s_.size()) {
            if (s_[i] == u'/' && at(i + 1) == u'*') {
                if (depth == 0 || nests) ++depth;
                i += 2;
            } else if (s_[i] == u'*' && at(i + 1) == u'/') {
                i += 2;
                if (--depth == 0) return make(SqlTokenKind::BlockComment, i);
            } else {
                ++i;
            }
        }
        return make(SqlTokenKind::BlockComment, s_.size(), false);
    }

    SqlToken number(qsizetype i)
    {
        // The prefix alone is enough to make a Number here, even when no hexadecimal digit follows
        // it.
        if (!pg() && s_[i] == u'0' && (at(i + 1) == u'x' || at(i + 1) == u'X')) {
            i += 2;
            while (isHexDigit(at(i)))
                ++i;
            return make(SqlTokenKind::Number, i);
        }
        while (isDigit(at(i)))
            ++i;
        if (at(i) == u'.' && !(pg() && at(i + 1) == u'.')) { // 1..2 is a range on PostgreSQL
            ++i;
            while (isDigit(at(i)))
                ++i;
        }
        // An exponent counts only when a digit follows, directly or after a sign. So 2e-3 is one
        // Number, but 2e is the Number 2 and then the Word e. The step of 2 passes the e and the
        // sign or first digit.
        if ((at(i) == u'e' || at(i) == u'E') &&
            (isDigit(at(i + 1)) ||
             ((at(i + 1) == u'+' || at(i + 1) == u'-') && isDigit(at(i + 2))))) {
            i += 2;
            while (isDigit(at(i)))
                ++i;
        }
        return make(SqlTokenKind::Number, i);
    }

    qsizetype nameEnd(qsizetype i) const
    {
        while (i < s_.size() && isNameChar(s_[i].unicode()))
            ++i;
        return i;
    }

    // $tag$ on PostgreSQL: the tag is a name without '$'.
    SqlToken dollar(qsizetype i)
    {
        qsizetype j = i + 1;
        // Digits straight after the sign can only be a numbered parameter, since a tag cannot
        // begin with a digit.
        if (isDigit(at(j))) {
            while (isDigit(at(j)))
                ++j;
            return make(SqlTokenKind::Parameter, j);
        }
        if (at(j) != u'$') {
            if (!isNameStart(at(j))) return make(SqlTokenKind::Operator, j);
            // isNameChar() would not do here: it accepts $, and would run over the sign that
            // closes the tag.
            while (j < s_.size() && (isNameStart(s_[j].unicode()) || isDigit(s_[j].unicode())))
                ++j;
            // Without a second $ this is no tag. Only the sign is taken, and the name after it is
            // read again as a token of its own.
            if (at(j) != u'$') return make(SqlTokenKind::Operator, i + 1);
        }
        // The tag is compared with both its signs, and the search starts after the opening one. In
        // $a$x$a$ the tag is $a$, found again at index 4, so the token ends at 7.
        const QStringView tag = s_.mid(i, j + 1 - i);
        const qsizetype close = s_.indexOf(tag, j + 1);
        if (close < 0) return make(SqlTokenKind::DollarString, s_.size(), false);
        return make(SqlTokenKind::DollarString, close + tag.size());
    }

    // A parameter named after its sign (SQLite's $a::b(c), :a and @a; SQL Server's @a).
    SqlToken namedParameter(qsizetype i)
    {
        qsizetype j = i + 1;
        // SQL Server's @@a has two signs; the second is passed here because the name is read from
        // j.
        if (mssql() && at(j) == u'@') ++j;
        for (;;) {
            const qsizetype e = nameEnd(j);
            j = e;
            // Each :: must be followed up by another round of nameEnd(), so $a::b::c is read in
            // three rounds as one parameter.
            if (lite() && s_[i] == u'$' && at(j) == u':' && at(j + 1) == u':') {
                j += 2;
                continue;
            }
            break;
        }
        // The bracketed part belongs to the parameter only after a name. It runs to the first
        // closing bracket whatever stands between, and to the end of the text, not closed, if
        // there is none.
        if (lite() && s_[i] == u'$' && at(j) == u'(' && j > i + 1) {
            const qsizetype close = s_.indexOf(u')', j);
            if (close < 0) return make(SqlTokenKind::Parameter, s_.size(), false);
            j = close + 1;
        }
        // A sign with nothing after it names no parameter and is left as an operator.
        if (j == i + 1) return make(SqlTokenKind::Operator, j);
        return make(SqlTokenKind::Parameter, j);
    }

    SqlToken op(qsizetype i)
    {
        // Pairs kept as one token; other operators come out in pieces. For example ->> gives - and
        // then >>.
        static constexpr char16_t pairs[][2] = {{u'<', u'>'}, {u'<', u'='}, {u'>', u'='},
                                                {u'!', u'='}, {u'|', u'|'}, {u':', u':'},
                                                {u'=', u'='}, {u'<', u'<'}, {u'>', u'>'}};
        const char16_t c = s_[i].unicode();
        const char16_t n = at(i + 1);
        for (const auto& p : pairs)
            if (p[0] == c && p[1] == n) return make(SqlTokenKind::Operator, i + 2);
        if (c > 0x7f && QChar::isHighSurrogate(c) && QChar::isLowSurrogate(n))
            return make(SqlTokenKind::Operator, i + 2);
        return make(SqlTokenKind::Operator, i + 1);
    }

    // The order of the tests matters. Comments come before op(), which would take - and / one at a
    // time, and prefixed strings come before isNameStart(), which would read the N of N'x' as a
    // word.
    SqlToken next(qsizetype i)
    {
        const char16_t c = s_[i].unicode();
        const char16_t n = at(i + 1);
        if (isSpace(c)) {
            qsizetype j = i + 1;
            while (j < s_.size() && isSpace(s_[j].unicode()))
                ++j;
            return make(SqlTokenKind::Space, j);
        }
        if (c == u'-' && n == u'-') {
            qsizetype j = i + 2;
            while (j < s_.size() && s_[j] != u'\n' && s_[j] != u'\r')
                ++j;
            return make(SqlTokenKind::LineComment, j);
        }
        if (c == u'/' && n == u'*') return blockComment(i);
        if (c == u';') return make(SqlTokenKind::Semicolon, i + 1);
        if (c == u'\'') return quoted(SqlTokenKind::String, i + 1, u'\'', true, false);
        if (c == u'"') return quoted(SqlTokenKind::QuotedName, i + 1, u'"', true, false);
        if (c == u'[' && !pg())
            return quoted(SqlTokenKind::QuotedName, i + 1, u']', mssql(), false);
        if (c == u'`' && lite()) return quoted(SqlTokenKind::QuotedName, i + 1, u'`', true, false);

        // Prefixed strings: only at the start of a token, never inside a name.
        if (n == u'\'') {
            // Setting this bit turns an ASCII capital into its small letter, so E and e are tested
            // at once.
            const char16_t p = c | 0x20;
            if (pg() && p == u'e') return quoted(SqlTokenKind::String, i + 2, u'\'', true, true);
            if ((p == u'n' && !lite()) || p == u'x' || (pg() && p == u'b'))
                return quoted(SqlTokenKind::String, i + 2, u'\'', true, false);
        }
        if (pg() && (c | 0x20) == u'u' && n == u'&') {
            if (at(i + 2) == u'\'') return quoted(SqlTokenKind::String, i + 3, u'\'', true, false);
            if (at(i + 2) == u'"')
                return quoted(SqlTokenKind::QuotedName, i + 3, u'"', true, false);
        }

        // A point starts a number only before a digit: .5 is one Number, while a.b is a word, an
        // operator and a word.
        if (isDigit(c) || (c == u'.' && isDigit(n))) return number(i);
        if (isNameStart(c)) return make(SqlTokenKind::Word, nameEnd(i + 1));
        if (c == u'?') {
            qsizetype j = i + 1;
            while (isDigit(at(j)))
                ++j;
            return make(SqlTokenKind::Parameter, j);
        }
        if (c == u'$') {
            if (pg()) return dollar(i);
            if (lite()) return namedParameter(i);
        }
        // A colon followed by another is left to op(), which keeps :: as one operator.
        if (lite() && (c == u':' || c == u'@' || c == u'#') && n != u':') return namedParameter(i);
        if (mssql() && c == u'@') return namedParameter(i);
        return op(i);
    }

    QStringView s_;
    SqlDialect d_;
    qsizetype end_ = 0;
};

bool sameWord(QStringView word, QLatin1StringView keyword)
{
    return word.compare(keyword, Qt::CaseInsensitive) == 0;
}

// The words of a statement, ignoring blanks and comments, as far as `count`.
QList<QStringView> leadingWords(QStringView text, const QList<SqlToken>& tokens, int count)
{
    QList<QStringView> words;
    for (const SqlToken& t : tokens) {
        // The list ends at the first token that is neither trivia nor a plain word, so a statement
        // starting with a bracket or a quoted name gives no words.
        if (isSqlTrivia(t.kind)) continue;
        if (t.kind != SqlTokenKind::Word || words.size() == count) break;
        words << t.text(text);
    }
    return words;
}

// SQLite: CREATE [TEMP|TEMPORARY] TRIGGER (also after EXPLAIN) keeps its body's semicolons.
bool opensTrigger(const QList<QStringView>& words)
{
    // Each optional word is stepped over if present. With a list still too short the answer is
    // false, so the caller can ask again after each new word.
    qsizetype i = 0;
    if (i < words.size() && sameWord(words[i], QLatin1StringView("EXPLAIN"))) ++i;
    if (i >= words.size() || !sameWord(words[i], QLatin1StringView("CREATE"))) return false;
    ++i;
    if (i < words.size() && (sameWord(words[i], QLatin1StringView("TEMP")) ||
                             sameWord(words[i], QLatin1StringView("TEMPORARY"))))
        ++i;
    return i < words.size() && sameWord(words[i], QLatin1StringView("TRIGGER"));
}

} // namespace

bool isSqlTrivia(SqlTokenKind kind)
{
    return kind == SqlTokenKind::Space || kind == SqlTokenKind::LineComment ||
           kind == SqlTokenKind::BlockComment;
}

QList<SqlToken> tokenizeSql(QStringView text, SqlDialect dialect)
{
    return Lexer(text, dialect).run();
}

bool isClosedSql(QStringView text, SqlDialect dialect)
{
    for (const SqlToken& t : tokenizeSql(text, dialect))
        if (!t.closed) return false;
    return true;
}

QList<SqlStatementRange> splitSqlStatements(QStringView text, SqlDialect dialect)
{
    const QList<SqlToken> tokens = tokenizeSql(text, dialect);
    QList<SqlStatementRange> statements;
    // Comments count as tokens here, so one standing before or after a statement's words is inside
    // its range; only Space is left out at the edges.
    qsizetype first = -1; // index of the statement's first token that is not a blank
    qsizetype last = -1;  // and of its last one
    bool meaningful = false;
    bool trigger = false;
    QList<QStringView> words; // the statement's first words (SQLite's trigger test)
    QStringView previousWord; // the word before a ';' inside a trigger

    // Closes the current range and resets the state for the next one. A range with no meaningful
    // token is dropped, which is how empty statements and a comment after the last semicolon
    // disappear.
    auto finish = [&] {
        if (meaningful)
            statements.append(
                SqlStatementRange{tokens[first].begin, tokens[last].end() - tokens[first].begin});
        first = last = -1;
        meaningful = trigger = false;
        words.clear();
    };

    for (qsizetype k = 0; k < tokens.size(); ++k) {
        const SqlToken& t = tokens[k];
        if (t.kind == SqlTokenKind::Semicolon) {
            const bool ends = !trigger || sameWord(previousWord, QLatin1StringView("END"));
            if (ends) {
                finish();
                previousWord = {};
                continue;
            }
        }
        if (t.kind == SqlTokenKind::Space) continue;
        if (first < 0) first = k;
        last = k;
        if (isSqlTrivia(t.kind)) continue;
        meaningful = true;
        previousWord = t.kind == SqlTokenKind::Word ? t.text(text) : QStringView();
        // Four words are enough for the longest form tested, EXPLAIN CREATE TEMP TRIGGER; later
        // words cannot change the answer.
        if (dialect == SqlDialect::Sqlite && !trigger && words.size() < 4 &&
            t.kind == SqlTokenKind::Word) {
            words << t.text(text);
            trigger = opensTrigger(words);
        }
    }
    // The last statement needs no semicolon, so it is closed here.
    finish();
    return statements;
}

bool isOneSqlStatement(QStringView text, SqlDialect dialect)
{
    // Needed as well as the count: splitting lets an unclosed quote run to the end, so such a text
    // would still count as one statement.
    if (!isClosedSql(text, dialect)) return false;
    return splitSqlStatements(text, dialect).size() == 1;
}

QStringView firstSqlWord(QStringView text, SqlDialect dialect)
{
    const QList<QStringView> words = leadingWords(text, tokenizeSql(text, dialect), 1);
    return words.isEmpty() ? QStringView() : words.first();
}

bool isTransactionControlSql(QStringView statement, SqlDialect dialect)
{
    // Two words are read only for PREPARE TRANSACTION. PREPARE by itself is not enough, since it
    // also begins statements that have nothing to do with transactions. Only the start is looked
    // at, so a script has to be split first.
    const QList<QStringView> words = leadingWords(statement, tokenizeSql(statement, dialect), 2);
    if (words.isEmpty()) return false;
    static constexpr const char* controls[] = {"BEGIN", "START",     "COMMIT",  "END", "ROLLBACK",
                                               "ABORT", "SAVEPOINT", "RELEASE", "SAVE"};
    for (const char* word : controls)
        if (sameWord(words[0], QLatin1StringView(word))) return true;
    return words.size() == 2 && sameWord(words[0], QLatin1StringView("PREPARE")) &&
           sameWord(words[1], QLatin1StringView("TRANSACTION"));
}

} // namespace db
