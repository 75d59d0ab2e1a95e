/*
 * Translates a batch of SQL Server style text into steps for SQLite or PostgreSQL, working on
 * tokens rather than on a syntax tree. translateBatch() has lex() cut the text into tokens, splits
 * them at semicolons and hands each piece to Translator::statement(). That screens the words,
 * rewrites the tokens with expr() and puts them back into text with joinTokens(); an IF goes
 * through ifExists(), which calls statement() again for its branches. Whatever cannot be taken
 * throws a Refusal, which only translateBatch() catches, so a caller gets either all the steps or
 * an error text.
 */
#include "sql_translator.h"

#include <QRegularExpression>
#include <QSet>

namespace site
{

namespace
{

// One piece of the statement text. A Name has lost its brackets or quotes, so its type alone tells
// it from a Word. After expr() a Word may also hold a whole translated expression, which
// joinTokens() copies as it stands.
struct Tok {
    enum Type { Word, Name, String, Number, Punct, Var };
    Type type;
    QString text; // Word/Number/Punct: as written; Name: unquoted name; String: the literal with quotes
    // Matches a Word alone, in either case: a column written [from] is a Name and is never taken
    // for the keyword.
    bool is(const char* word) const
    {
        return type == Word && text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    bool isPunct(QChar c) const { return type == Punct && text.size() == 1 && text[0] == c; }
};
using Toks = std::vector<Tok>;

// Thrown from any depth of the lexer or the translator; its text becomes SqlTranslation::error.
struct Refusal {
    QString text;
};

// Start of the refusals that name a word or form; the offending text is added behind it.
const QString kUnsupported = QStringLiteral("دستور در سايت پشتيباني نمي شود: ");

// Letters are those of all Unicode, so names in Persian script are words too. Digits pass as well,
// which is why lex() tests for a number first.
bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); }

// The order of the tests matters: comments, quoted names, texts and numbers must be tried before
// the general word and punctuation cases. A text or quoted name becomes one token, so a semicolon,
// a comment mark or a keyword inside it has no effect later on.
Toks lex(const QString& s)
{
    Toks out;
    const int n = int(s.size());
    int i = 0;
    while (i < n) {
        const QChar c = s[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('-') && i + 1 < n && s[i + 1] == QLatin1Char('-')) {
            while (i < n && s[i] != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && i + 1 < n && s[i + 1] == QLatin1Char('*')) {
            const int end = int(s.indexOf(QLatin1String("*/"), i + 2));
            if (end < 0)
                throw Refusal{QStringLiteral("توضيح بسته نشده است")};
            i = end + 2;
        } else if (c == QLatin1Char('[')) {
            const int end = int(s.indexOf(QLatin1Char(']'), i + 1));
            if (end < 0)
                throw Refusal{QStringLiteral("نام بسته نشده است")};
            out.push_back({Tok::Name, s.mid(i + 1, end - i - 1)});
            i = end + 1;
        } else if (c == QLatin1Char('"')) {
            const int end = int(s.indexOf(QLatin1Char('"'), i + 1));
            if (end < 0)
                throw Refusal{QStringLiteral("نام بسته نشده است")};
            out.push_back({Tok::Name, s.mid(i + 1, end - i - 1)});
            // The N of N'...' must be tested here, before words, or it would come out as a Word of
            // its own in front of the text.
            i = end + 1;
        } else if (c == QLatin1Char('\'') ||
                   ((c == QLatin1Char('N') || c == QLatin1Char('n')) && i + 1 < n && s[i + 1] == QLatin1Char('\''))) {
            int j = c == QLatin1Char('\'') ? i + 1 : i + 2;
            for (;;) {
                if (j >= n)
                    throw Refusal{QStringLiteral("متن بسته نشده است")};
                // Two quotes in a row are one quote inside the text, not its end. Both stay in the
                // token, because the target dialects write it the same way.
                if (s[j] == QLatin1Char('\'')) {
                    if (j + 1 < n && s[j + 1] == QLatin1Char('\'')) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // Starts behind the N when there is one, as neither target needs the prefix: N'it''s'
            // gives the token 'it''s'.
            const int start = c == QLatin1Char('\'') ? i : i + 1;
            out.push_back({Tok::String, s.mid(start, j + 1 - start)});
            i = j + 1;
        } else if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < n && s[i + 1].isDigit())) {
            int j = i;
            while (j < n && (s[j].isDigit() || s[j] == QLatin1Char('.')))
                ++j;
            out.push_back({Tok::Number, s.mid(i, j - i)});
            i = j;
        } else if (c == QLatin1Char('@') || c == QLatin1Char('#')) {
            // Variables and temporary tables are read whole, as in @@x or ##x, so that the refusal
            // in check() can show the full name.
            int j = i + 1;
            while (j < n && (isWordChar(s[j]) || s[j] == QLatin1Char('@') || s[j] == QLatin1Char('#')))
                ++j;
            out.push_back({Tok::Var, s.mid(i, j - i)});
            i = j;
        } else if (isWordChar(c)) {
            int j = i;
            while (j < n && isWordChar(s[j]))
                ++j;
            out.push_back({Tok::Word, s.mid(i, j - i)});
            i = j;
        } else {
            // Operators of two characters must stay one token: joinTokens() puts a space between
            // punctuation marks, and "< =" would no longer be an operator.
            static const QStringList pairs = {QStringLiteral("<>"), QStringLiteral("<="), QStringLiteral(">="),
                                              QStringLiteral("!="), QStringLiteral("||")};
            const QString two = s.mid(i, 2);
            if (pairs.contains(two)) {
                out.push_back({Tok::Punct, two});
                i += 2;
            } else {
                out.push_back({Tok::Punct, QString(c)});
                ++i;
            }
        }
    }
    return out;
}

// Words that a bracketed name may match but that cannot stand bare in the output; name() quotes
// them. The entries must be lower case, since the lookup is made with lowered text.
const QSet<QString>& reservedWords()
{
    static const QSet<QString> words = {
        QStringLiteral("all"),    QStringLiteral("and"),     QStringLiteral("as"),     QStringLiteral("asc"),
        QStringLiteral("case"),   QStringLiteral("cast"),    QStringLiteral("check"),  QStringLiteral("column"),
        QStringLiteral("create"), QStringLiteral("default"), QStringLiteral("desc"),   QStringLiteral("distinct"),
        QStringLiteral("do"),     QStringLiteral("else"),    QStringLiteral("end"),    QStringLiteral("from"),
        QStringLiteral("group"),  QStringLiteral("having"),  QStringLiteral("in"),     QStringLiteral("into"),
        QStringLiteral("is"),     QStringLiteral("join"),    QStringLiteral("limit"),  QStringLiteral("not"),
        QStringLiteral("null"),   QStringLiteral("offset"),  QStringLiteral("on"),     QStringLiteral("or"),
        QStringLiteral("order"),  QStringLiteral("select"),  QStringLiteral("table"),  QStringLiteral("then"),
        QStringLiteral("to"),     QStringLiteral("union"),   QStringLiteral("user"),   QStringLiteral("using"),
        QStringLiteral("when"),   QStringLiteral("where"),   QStringLiteral("with"),   QStringLiteral("both"),
        QStringLiteral("leading"), QStringLiteral("only"),   QStringLiteral("primary"), QStringLiteral("references"),
    };
    return words;
}

// Words that refuse a statement wherever check() meets them as a bare word, also in its middle.
// Inside a text or a bracketed name they do no harm. Entries must be lower case here too.
const QSet<QString>& refusedWords()
{
    static const QSet<QString> words = {
        QStringLiteral("exec"),   QStringLiteral("execute"), QStringLiteral("declare"), QStringLiteral("drop"),
        QStringLiteral("create"), QStringLiteral("alter"),   QStringLiteral("truncate"), QStringLiteral("pragma"),
        QStringLiteral("attach"), QStringLiteral("detach"),  QStringLiteral("grant"),   QStringLiteral("revoke"),
        QStringLiteral("copy"),   QStringLiteral("vacuum"),  QStringLiteral("openxml"), QStringLiteral("openrowset"),
        QStringLiteral("shutdown"), QStringLiteral("load_extension"), QStringLiteral("reindex"),
        QStringLiteral("analyze"), QStringLiteral("listen"), QStringLiteral("notify"), QStringLiteral("set"),
    };
    return words;
}

// Holds nothing but the target dialect, so one object serves all statements of a batch and no
// statement affects the next.
class Translator
{
public:
    explicit Translator(SqlDialect d) : d_(d) {}

    // Needs at least one token. The callers see to it: flush() skips empty pieces, and ifExists()
    // refuses empty branches.
    SqlStep statement(const Toks& t)
    {
        const Tok& first = t.front();
        if (first.is("if"))
            return ifExists(t);
        if (!(first.is("select") || first.is("insert") || first.is("update") || first.is("delete")))
            throw Refusal{kUnsupported + first.text};
        // Runs on the client's own tokens, before any rewriting, so the words that expr() puts in
        // are not screened.
        check(t);
        Toks body = t;
        // SQL Server lets FROM be left out, the targets do not: "delete t where id = 5" becomes
        // "delete from t where id = 5".
        if (first.is("delete") && body.size() > 1 && !body[1].is("from"))
            body.insert(body.begin() + 1, Tok{Tok::Word, QStringLiteral("from")});
        QString limit;
        if (first.is("select")) {
            // TOP stands behind SELECT, or behind DISTINCT when that is there. For "select
            // distinct top 5 a from t" at is 2; "top" and "5" are cut out, and the 5 is kept for
            // the end.
            const size_t at = body.size() > 2 && body[1].is("distinct") ? 2 : 1;
            if (body.size() > at + 1 && body[at].is("top") && body[at + 1].type == Tok::Number) {
                limit = body[at + 1].text;
                body.erase(body.begin() + at, body.begin() + at + 2);
            }
        }
        SqlStep step;
        step.sql = joinTokens(expr(body, 0, body.size()));
        // LIMIT has to come last, behind any ORDER BY, so it is added to the finished text and not
        // put where TOP stood.
        if (!limit.isEmpty())
            step.sql += QStringLiteral(" LIMIT ") + limit;
        step.returnsRows = first.is("select");
        return step;
    }

private:
    // Words and forms that no site statement may hold; the SET of an UPDATE is allowed.
    void check(const Toks& t)
    {
        for (size_t i = 0; i < t.size(); ++i) {
            const Tok& k = t[i];
            if (k.type == Tok::Var)
                throw Refusal{kUnsupported + k.text};
            // Texts, bracketed names and numbers are data here and are not looked up.
            if (k.type != Tok::Word)
                continue;
            const QString w = k.text.toLower();
            // The first word decides, so SET passes in an UPDATE only. A branch of an IF gets its
            // own call through statement() and is judged by its own first word.
            if (w == QLatin1String("set") && t.front().is("update"))
                continue;
            // SELECT ... INTO would create a table, while the INTO of an INSERT is wanted.
            if (w == QLatin1String("into") && t.front().is("select"))
                throw Refusal{kUnsupported + k.text};
            // The prefixes cover system procedures of SQL Server and the internal functions and
            // tables of PostgreSQL and SQLite, which no list of words could hold in full.
            if (refusedWords().contains(w) || w.startsWith(QLatin1String("sp_")) ||
                w.startsWith(QLatin1String("xp_")) || w.startsWith(QLatin1String("pg_")) ||
                w.startsWith(QLatin1String("sqlite_")))
                throw Refusal{kUnsupported + k.text};
        }
    }

    // Turns IF into a test query and one or two branches. The step's own returnsRows stays false;
    // each branch carries its own. A semicolon ends the whole IF, since the batch was split there:
    // an ELSE behind one begins a new statement, which statement() refuses.
    SqlStep ifExists(const Toks& t)
    {
        size_t i = 1;
        int opened = 0;
        bool negate = false;
        // Takes any mix of opening parentheses and NOTs before EXISTS. "if (not exists (...))"
        // leaves opened at 1 and negate true; a second NOT turns negate back.
        for (; i < t.size(); ++i) {
            if (t[i].isPunct(QLatin1Char('(')))
                ++opened;
            else if (t[i].is("not"))
                negate = !negate;
            else
                break;
        }
        if (i + 1 >= t.size() || !t[i].is("exists") || !t[i + 1].isPunct(QLatin1Char('(')))
            throw Refusal{kUnsupported + QStringLiteral("IF")};
        const size_t close = matching(t, i + 1);
        Toks test(t.begin() + i + 2, t.begin() + close);
        i = close + 1;
        // Each parenthesis opened before EXISTS must close right behind the query. With none
        // opened, whatever follows is taken as the branch, so "exists (...) and ..." is refused by
        // statement() for starting with "and".
        for (; opened > 0; --opened, ++i)
            if (i >= t.size() || !t[i].isPunct(QLatin1Char(')')))
                throw Refusal{kUnsupported + QStringLiteral("IF")};
        // The ELSE of the IF: the first one outside parentheses and CASE expressions.
        size_t elseAt = t.size();
        int depth = 0;
        int cases = 0;
        // In "update t set a = case when b = 1 then 2 else 3 end else delete from t" the first
        // ELSE is met with cases at 1 and passed over; END brings it back to 0, and the second
        // ELSE is the one found.
        for (size_t j = i; j < t.size(); ++j) {
            if (t[j].isPunct(QLatin1Char('(')))
                ++depth;
            else if (t[j].isPunct(QLatin1Char(')')))
                --depth;
            else if (t[j].is("case"))
                ++cases;
            else if (t[j].is("end") && cases > 0)
                --cases;
            else if (t[j].is("else") && depth == 0 && cases == 0) {
                elseAt = j;
                break;
            }
        }
        // The last test catches a missing first branch, where the ELSE or the end of the text
        // follows the condition at once.
        if (test.empty() || !test.front().is("select") || i >= elseAt)
            throw Refusal{kUnsupported + QStringLiteral("IF")};
        // The query does not pass through statement(), which screens the branches, so it needs its
        // own check.
        check(test);
        SqlStep step;
        step.kind = SqlStep::Kind::IfExists;
        // Both values go into one arg() call, which fills the places together. With chained calls
        // a LIKE '%2' inside the query could be taken for a place marker.
        step.sql = QStringLiteral("SELECT CASE WHEN %1EXISTS (%2) THEN 1 ELSE 0 END")
                       .arg(negate ? QStringLiteral("NOT ") : QString(), joinTokens(expr(test, 0, test.size())));
        step.thenSteps.push_back(statement(Toks(t.begin() + i, t.begin() + elseAt)));
        // Three cases: an ELSE with a statement, an ELSE with nothing behind it, which is refused,
        // and no ELSE, where elseAt equals the size and elseSteps stays empty.
        if (elseAt + 1 < t.size())
            step.elseSteps.push_back(statement(Toks(t.begin() + elseAt + 1, t.end())));
        else if (elseAt < t.size())
            throw Refusal{kUnsupported + QStringLiteral("ELSE")};
        return step;
    }

    // The index of the parenthesis that closes the one at open, which must itself be an opening
    // one. The depth is lowered only on a closing parenthesis, as the && stops before it
    // otherwise.
    static size_t matching(const Toks& t, size_t open)
    {
        int depth = 0;
        for (size_t j = open; j < t.size(); ++j) {
            if (t[j].isPunct(QLatin1Char('(')))
                ++depth;
            else if (t[j].isPunct(QLatin1Char(')')) && --depth == 0)
                return j;
        }
        throw Refusal{QStringLiteral("پرانتز بسته نشده است")};
    }

    // Splits at the commas that lie outside inner parentheses: convert(decimal(10,2), isnull(a,
    // 0)) gives two arguments. An empty pair of parentheses still gives one, empty, argument, so
    // callers must test for that.
    static std::vector<Toks> arguments(const Toks& t, size_t open, size_t close)
    {
        std::vector<Toks> args(1);
        int depth = 0;
        for (size_t j = open + 1; j < close; ++j) {
            if (t[j].isPunct(QLatin1Char('(')))
                ++depth;
            else if (t[j].isPunct(QLatin1Char(')')))
                --depth;
            if (depth == 0 && t[j].isPunct(QLatin1Char(','))) {
                args.emplace_back();
                continue;
            }
            args.back().push_back(t[j]);
        }
        return args;
    }

    static Toks raw(const QString& text) { return {Tok{Tok::Word, text}}; }
    // Local time in whole seconds, without a time zone, in both dialects.
    QString now() const
    {
        return d_ == SqlDialect::SQLite ? QStringLiteral("datetime('now','localtime')")
                                        : QStringLiteral("localtimestamp(0)");
    }
    // Midnight of the current local day, kept as a date with time so that it compares with values
    // of the same form.
    QString today() const
    {
        return d_ == SqlDialect::SQLite ? QStringLiteral("datetime('now','localtime','start of day')")
                                        : QStringLiteral("CAST(current_date AS timestamp)");
    }
    // True for the bare call alone; getdate() - 1 has more tokens and goes through expr() instead.
    static bool isGetdate(const Toks& t)
    {
        return t.size() == 3 && t[0].is("getdate") && t[1].isPunct(QLatin1Char('(')) && t[2].isPunct(QLatin1Char(')'));
    }

    // Gives the finished text of one convert call. Of the type only the first word counts, so
    // varchar(20) and varchar lead to the same cast.
    QString convert(const std::vector<Toks>& args)
    {
        if (args.size() < 2 || args.size() > 3 || args[0].empty() || args[0][0].type != Tok::Word)
            throw Refusal{kUnsupported + QStringLiteral("convert")};
        const QString type = args[0][0].text.toLower();
        // A style that is not a single token leaves this empty and is refused just below, together
        // with every number but 102 and 111.
        const QString style = args.size() == 3 && args[2].size() == 1 ? args[2][0].text : QString();
        if (args.size() == 3 && style != QLatin1String("102") && style != QLatin1String("111"))
            throw Refusal{kUnsupported + QStringLiteral("convert style")};
        const bool sqlite = d_ == SqlDialect::SQLite;
        // The value is translated before it is wrapped, so isnull, getdate or another convert
        // inside it work at any depth.
        const QString x = joinTokens(expr(args[1], 0, args[1].size()));
        if (type == QLatin1String("datetime") || type == QLatin1String("smalldatetime") ||
            type == QLatin1String("date")) {
            if (isGetdate(args[1]))
                return now();
            // SQLite reads dates with dashes only, so both separators are replaced first:
            // '2024/03/05' and '2024.03.05' both become 2024-03-05 00:00:00.
            if (!style.isEmpty())
                return sqlite ? QStringLiteral("datetime(replace(replace(%1,'/','-'),'.','-'))").arg(x)
                              : QStringLiteral("CAST(to_timestamp(%1, 'YYYY/MM/DD') AS timestamp)").arg(x);
            return sqlite ? QStringLiteral("datetime(%1)").arg(x) : QStringLiteral("CAST(%1 AS timestamp)").arg(x);
        }
        if (type == QLatin1String("varchar") || type == QLatin1String("nvarchar") || type == QLatin1String("char") ||
            type == QLatin1String("nchar")) {
            if (style.isEmpty())
                return QStringLiteral("CAST(%1 AS %2)").arg(x, sqlite ? QStringLiteral("text") : QStringLiteral("varchar"));
            // The day of getdate() in style 111 only ever meets date columns: it stays a date.
            if (style == QLatin1String("111") && isGetdate(args[1]))
                return today();
            // Style 111 writes 2024/03/05 and style 102 writes 2024.03.05.
            const QChar sep = style == QLatin1String("111") ? QLatin1Char('/') : QLatin1Char('.');
            return sqlite ? QStringLiteral("strftime('%Y%1%m%1%d', %2)").arg(sep).arg(x)
                          : QStringLiteral("to_char(%1, 'YYYY%2MM%2DD')").arg(x).arg(sep);
        }
        if (!style.isEmpty())
            throw Refusal{kUnsupported + QStringLiteral("convert")};
        if (type == QLatin1String("int") || type == QLatin1String("integer") || type == QLatin1String("smallint") ||
            type == QLatin1String("tinyint") || type == QLatin1String("bit"))
            return QStringLiteral("CAST(%1 AS integer)").arg(x);
        if (type == QLatin1String("bigint"))
            return QStringLiteral("CAST(%1 AS bigint)").arg(x);
        if (type == QLatin1String("float") || type == QLatin1String("real") || type == QLatin1String("decimal") ||
            type == QLatin1String("numeric") || type == QLatin1String("money"))
            return QStringLiteral("CAST(%1 AS %2)").arg(x, sqlite ? QStringLiteral("real") : QStringLiteral("double precision"));
        throw Refusal{kUnsupported + QStringLiteral("convert ") + type};
    }

    // Rewrites the tokens from "from" up to, not including, "to". What has no rule passes
    // unchanged, so keywords, operators and cast reach the database as the client wrote them.
    Toks expr(const Toks& t, size_t from, size_t to)
    {
        Toks out;
        for (size_t i = from; i < to; ++i) {
            const Tok& k = t[i];
            // Function names are replaced only before a parenthesis, so a column called len keeps
            // its name.
            const bool call = i + 1 < to && t[i + 1].isPunct(QLatin1Char('('));
            if (k.type == Tok::Var)
                throw Refusal{kUnsupported + k.text};
            // Drops two tokens, the word here and the dot through the loop's own step: dbo.orders
            // becomes orders.
            if (k.is("dbo") && i + 1 < to && t[i + 1].isPunct(QLatin1Char('.'))) {
                ++i;
            } else if (k.type == Tok::Name) {
                out.push_back(name(k.text));
            } else if (k.type == Tok::String) {
                // Only the name changes; the arguments follow as ordinary tokens and are
                // translated by this same loop.
                out.push_back(k);
            } else if (k.is("isnull") && call) {
                out.push_back({Tok::Word, QStringLiteral("coalesce")});
            } else if (k.is("len") && call) {
                out.push_back({Tok::Word, QStringLiteral("length")});
            } else if (k.is("getdate") && call && i + 2 < to && t[i + 2].isPunct(QLatin1Char(')'))) {
                // Moves to the closing parenthesis, so that i + 1 and i + 2 are the sign and the
                // number. For getdate() - 7 SQLite gets datetime('now','localtime','-7 days'). The
                // number has no dot and the lexer lets in nothing else but digits, so it can stand
                // inside the quoted modifier.
                i += 2;
                // getdate() - n: n days earlier (and + n later)
                if (i + 2 < to && (t[i + 1].isPunct(QLatin1Char('-')) || t[i + 1].isPunct(QLatin1Char('+'))) &&
                    t[i + 2].type == Tok::Number && !t[i + 2].text.contains(QLatin1Char('.'))) {
                    const QString sign = t[i + 1].text;
                    const QString days = t[i + 2].text;
                    i += 2;
                    out.push_back({Tok::Word, d_ == SqlDialect::SQLite
                                                  ? QStringLiteral("datetime('now','localtime','%1%2 days')").arg(sign, days)
                                                  : QStringLiteral("(localtimestamp(0) %1 interval '%2 days')").arg(sign, days)});
                } else {
                    out.push_back({Tok::Word, now()});
                }
            } else if (k.is("convert") && call) {
                // convert() has already translated the arguments, so the loop jumps past the
                // closing parenthesis; going through them again would write them twice.
                const size_t close = matching(t, i + 1);
                out.push_back({Tok::Word, convert(arguments(t, i + 1, close))});
                i = close;
            } else {
                out.push_back(k);
            }
        }
        return out;
    }

    Tok name(const QString& text) const
    {
        // A plain name is left bare with its case. Others are quoted in lower case, because
        // PostgreSQL folds bare names to lower case and a quoted one must match that: [Order Date]
        // becomes "order date", and [User] becomes "user".
        static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
        if (plain.match(text).hasMatch() && !reservedWords().contains(text.toLower()))
            return {Tok::Word, text};
        QString quoted = text.toLower();
        quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
        return {Tok::Word, QLatin1Char('"') + quoted + QLatin1Char('"')};
    }

    // Puts spaces between tokens except around dots, inside parentheses, before commas and between
    // a word and its parenthesis, as in "select count(*), t.id from t". Two minus signs always get
    // a space between them, so the output cannot start a comment by accident.
    static QString joinTokens(const Toks& t)
    {
        QString s;
        for (size_t i = 0; i < t.size(); ++i) {
            const Tok& k = t[i];
            if (i > 0) {
                const Tok& p = t[i - 1];
                const bool noSpace = k.isPunct(QLatin1Char(')')) || k.isPunct(QLatin1Char(',')) ||
                                     k.isPunct(QLatin1Char('.')) || p.isPunct(QLatin1Char('(')) ||
                                     p.isPunct(QLatin1Char('.')) ||
                                     (k.isPunct(QLatin1Char('(')) && p.type == Tok::Word);
                if (!noSpace)
                    s += QLatin1Char(' ');
            }
            s += k.text;
        }
        return s;
    }

    SqlDialect d_;
};

} // namespace

// All or nothing: a refusal in the last statement also drops the steps made from the earlier ones.
SqlTranslation translateBatch(const QString& text, SqlDialect dialect)
{
    SqlTranslation result;
    try {
        const Toks all = lex(text);
        Translator tr(dialect);
        Toks current;
        // Empty pieces are skipped, so doubled or trailing semicolons do no harm; statement()
        // reads the first token without a test.
        auto flush = [&] {
            if (!current.empty())
                result.steps.push_back(tr.statement(current));
            current.clear();
        };
        for (const Tok& k : all) {
            if (k.isPunct(QLatin1Char(';')))
                flush();
            else
                current.push_back(k);
        }
        flush();
        // Reached with a text of nothing but spaces, comments or semicolons.
        if (result.steps.empty())
            throw Refusal{QStringLiteral("دستوري براي اجرا نيامده است")};
        result.ok = true;
    } catch (const Refusal& r) {
        result.steps.clear();
        result.error = r.text;
    }
    return result;
}

} // namespace site
