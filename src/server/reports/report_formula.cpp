/*
 * Checks the text of a report formula against a small arithmetic grammar and writes it out again
 * for an SQL dialect. Parsing takes two passes: the first cuts the text into tokens and hands each
 * alias and field pair to the resolver, the second walks those tokens by recursive descent and
 * builds no tree, so it can only accept or throw. Rendering then runs over the same flat token
 * list and asks its caller for the SQL of each column. Refusals leave parse as ReportSqlError, so
 * no half-checked formula is returned.
 */
#include "server/reports/report_formula.h"

#include "server/reports/report_sql.h"
#include "server/reports/report_sql_dialect.h"

namespace server
{

namespace
{

// ASCII letters and the underscore only; a name in another script has to be written in brackets.
bool isPlainStart(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
}

bool isPlainPart(QChar c)
{
    return isPlainStart(c) || (c >= u'0' && c <= u'9');
}

// A name part of a column reference: "[...]" or a plain word; empty when none starts at i.
QString namePart(const QString& s, int* i)
{
    // On every refusal *i stays where it was; it moves past the name only on success. "[]", a
    // bracket that is not closed and a second "[" inside the name, as in "[a[b]", all give an
    // empty result.
    if (*i >= s.size()) return {};
    if (s[*i] == u'[') {
        const int end = s.indexOf(u']', *i + 1);
        if (end < 0 || end == *i + 1) return {};
        const QString name = s.mid(*i + 1, end - *i - 1);
        if (name.contains(u'[')) return {};
        *i = end + 1;
        return name;
    }
    if (!isPlainStart(s[*i])) return {};
    int j = *i;
    while (j < s.size() && isPlainPart(s[j]))
        ++j;
    const QString name = s.mid(*i, j - *i);
    *i = j;
    return name;
}

QString refusal(const QString& where, const QString& why)
{
    // The two-argument arg() fills both places in one pass, so a "%2" inside `where` is not
    // replaced by mistake.
    return QStringLiteral("فرمول %1 قابل قبول نيست: %2").arg(where, why);
}

} // namespace

ReportFormula ReportFormula::parse(const QString& text, const Resolver& resolve,
                                   const QString& where)
{
    ReportFormula f;
    f.m_text = text;
    const QString& s = text;
    int i = 0;
    while (i < s.size()) {
        const QChar c = s[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        // Only ASCII digits start a number; other digits fall through to namePart, which refuses
        // them.
        if (c.isDigit() && c.unicode() < 128) {
            int j = i;
            bool dot = false;
            // A second dot ends the number: "1.2.3" gives 1.2, and the ".3" left over is then
            // refused as a name.
            while (j < s.size() && ((s[j] >= u'0' && s[j] <= u'9') || (s[j] == u'.' && !dot))) {
                if (s[j] == u'.') dot = true;
                ++j;
            }
            if (s[j - 1] == u'.') throw ReportSqlError(refusal(where, s.mid(i, j - i)));
            f.m_tokens.append({Token::Kind::Number, s.mid(i, j - i)});
            i = j;
            continue;
        }
        if (QStringLiteral("+-*/").contains(c)) {
            f.m_tokens.append({Token::Kind::Operator, QString(c)});
            ++i;
            continue;
        }
        if (c == u'(' || c == u')' || c == u',') {
            f.m_tokens.append({c == u'(' ? Token::Kind::Open
                                         : (c == u')' ? Token::Kind::Close : Token::Kind::Comma),
                               QString(c)});
            ++i;
            continue;
        }
        int j = i;
        const QString first = namePart(s, &j);
        if (first.isEmpty()) throw ReportSqlError(refusal(where, s.mid(i, 20)));
        // Only the bare word is the function, in upper or lower case; "[ISNULL]" in brackets is
        // still read as an alias.
        if (s[i] != u'[' && first.compare(QLatin1String("ISNULL"), Qt::CaseInsensitive) == 0) {
            f.m_tokens.append({Token::Kind::IsNull, s.mid(i, j - i)});
            i = j;
            continue;
        }
        // The dot must follow the alias at once, and the field the dot, so "[a] .[b]" is refused
        // although blanks are skipped elsewhere.
        if (j >= s.size() || s[j] != u'.') throw ReportSqlError(refusal(where, s.mid(i, j - i)));
        ++j;
        const QString field = namePart(s, &j);
        if (field.isEmpty()) throw ReportSqlError(refusal(where, s.mid(i, j - i)));
        QString why;
        const std::optional<ReportColumnRef> ref = resolve(first, field, &why);
        if (!ref) throw ReportSqlError(refusal(where, why));
        // The index is taken before the append below, so it is the place the new reference will
        // get. "ISNULL([a].[x],0)*2" becomes IsNull, Open, Column 0, Comma, Number, Close,
        // Operator, Number.
        f.m_tokens.append({Token::Kind::Column, s.mid(i, j - i), int(f.m_columns.size())});
        f.m_columns.append(*ref);
        i = j;
    }

    // expr := term (('+'|'-') term)* ; term := unary (('*'|'/') unary)* ;
    // unary := '-' unary | primary ; primary := number | column | '(' expr ')'
    //        | ISNULL '(' expr ',' expr ')'
    int p = 0;
    const QList<Token>& t = f.m_tokens;
    // Past the last token nothing matches, so the rules below need no bounds check of their own.
    const auto is = [&](Token::Kind k, const char* op = nullptr) {
        return p < t.size() && t[p].kind == k && (!op || t[p].text == QLatin1String(op));
    };
    const auto fail = [&]() {
        throw ReportSqlError(
            refusal(where, p < t.size() ? t[p].text : QStringLiteral("پايان ناقص")));
    };
    // Declared ahead of unary, which calls it for parentheses, and assigned further down; unary
    // must not run before that.
    std::function<void()> expr;
    std::function<void()> unary = [&]() {
        // A leading plus is taken as well as a minus, and signs may repeat, as in "-+2".
        if (is(Token::Kind::Operator, "-") || is(Token::Kind::Operator, "+")) {
            ++p;
            unary();
            return;
        }
        if (is(Token::Kind::Number) || is(Token::Kind::Column)) {
            ++p;
            return;
        }
        if (is(Token::Kind::Open)) {
            ++p;
            expr();
            if (!is(Token::Kind::Close)) fail();
            ++p;
            return;
        }
        if (is(Token::Kind::IsNull)) {
            ++p;
            if (!is(Token::Kind::Open)) fail();
            ++p;
            expr();
            if (!is(Token::Kind::Comma)) fail();
            ++p;
            expr();
            if (!is(Token::Kind::Close)) fail();
            ++p;
            return;
        }
        fail();
    };
    const auto term = [&]() {
        unary();
        while (is(Token::Kind::Operator, "*") || is(Token::Kind::Operator, "/")) {
            ++p;
            unary();
        }
    };
    expr = [&]() {
        term();
        while (is(Token::Kind::Operator, "+") || is(Token::Kind::Operator, "-")) {
            ++p;
            term();
        }
    };
    if (t.isEmpty()) throw ReportSqlError(refusal(where, QStringLiteral("فرمول خالي است")));
    expr();
    // A valid start is not enough: "2 3" stops after the 2 with p = 1 of 2 tokens and is refused,
    // naming the 3.
    if (p != t.size()) fail();
    return f;
}

QString ReportFormula::render(const ReportSqlDialect& dialect,
                              const std::function<QString(const ReportColumnRef&)>& column) const
{
    // Here the stored text goes back untouched and `column` is not called.
    if (!dialect.generatedNames()) return m_text;
    QString out;
    for (const Token& t : m_tokens) {
        switch (t.kind) {
        case Token::Kind::Column:
            out += column(m_columns[t.column]);
            break;
        case Token::Kind::IsNull:
            out += dialect.coalesce();
            break;
        case Token::Kind::Operator:
            // The blanks keep two signs in a row from joining into "--", which begins a comment in
            // SQL.
            out += u' ' + t.text + u' ';
            break;
        default:
            out += t.text;
        }
    }
    return out;
}

} // namespace server
