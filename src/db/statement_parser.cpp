/*
 * Turns request text into statements or a query tree by recursive descent, taking only listed
 * operators and functions and names the catalogue knows. The constructor tokenizes and filters the
 * whole text; the readers then share the cursor pos_, move it past what they accept and throw
 * Refusal at anything else. Expressions descend from orExpr() to primary() by precedence. Names in
 * a query are checked in a second pass, once its FROM list is known. Runs of like statements go
 * through ParsedShapes, which reuses an earlier tree and puts the new literals in.
 */
#include "db/statement_parser.h"

#include "db/statement_catalog.h"

#include <QSet>
#include <QVarLengthArray>
#include <algorithm>
#include <charconv>
#include <string_view>

namespace sqltree
{

namespace
{

const QString kUnsupported = QStringLiteral("دستور در سايت پشتيباني نمي شود: ");

// A request's text quoted back in a refusal: short, one line.
QString shown(const QString& text)
{
    QString s = text.left(40);
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return s;
}

// The words no name may be, in lower case and sorted.
constexpr std::string_view kKeywords[] = {
    "all",       "and",    "as",    "asc",      "begin",  "between", "by",     "case",  "cross",
    "declare",   "delete", "desc",  "distinct", "else",   "end",     "except", "exec",  "execute",
    "exists",    "from",   "full",  "group",    "having", "if",      "in",     "inner", "insert",
    "intersect", "into",   "is",    "join",     "left",   "like",    "limit",  "not",   "null",
    "offset",    "on",     "or",    "order",    "outer",  "right",   "select", "set",   "table",
    "then",      "top",    "union", "update",   "values", "when",    "where",  "with",
};

bool isKeyword(QStringView word)
{
    char lower[16];
    // The longest keyword has 9 letters, so a word of 16 or more cannot be one and the buffer is
    // never overrun.
    if (word.size() >= qsizetype(sizeof lower)) return false;
    for (qsizetype i = 0; i < word.size(); ++i) {
        char16_t c = word[i].unicode();
        if (c > 0x7f) return false;
        if (c >= u'A' && c <= u'Z') c += u'a' - u'A';
        lower[i] = char(c);
    }
    // The binary search needs the list in sorted order; a keyword added out of place could be
    // missed and then pass as a name.
    return std::binary_search(std::begin(kKeywords), std::end(kKeywords),
                              std::string_view(lower, size_t(word.size())));
}

// True when the word is the given one (ASCII, lower case), ignoring the case of ASCII letters
// only: no other character stands for a letter of a keyword.
bool sameWord(QStringView word, const char* lower)
{
    qsizetype i = 0;
    for (; lower[i]; ++i) {
        if (i >= word.size()) return false;
        char16_t c = word[i].unicode();
        if (c >= u'A' && c <= u'Z') c += u'a' - u'A';
        if (c != char16_t(static_cast<unsigned char>(lower[i]))) return false;
    }
    return i == word.size();
}

bool sameText(QStringView text, const char* ascii)
{
    return text == QLatin1String(ascii);
}

// Operators a site statement may hold; any other punctuation refuses the request.
bool isOperator(QStringView op)
{
    static const char* const ops[] = {"(",  ")",  ",", ".", "=", "<>", "!=", "<",  ">",
                                      "<=", ">=", "+", "-", "*", "/",  "%",  "||", ";"};
    for (const char* o : ops)
        if (sameText(op, o)) return true;
    return false;
}

// Functions a site statement may call, with the number of arguments each takes.
struct FunctionRule {
    const char* name;
    // The name that goes into the tree: isnull and coalesce both become coalesce, and len becomes
    // length.
    const char* canonical;
    int least;
    int most;
};
// getdate, cast and convert are not listed because functionCall() and primary() read them by rules
// of their own.
const FunctionRule kFunctions[] = {
    {"isnull", "coalesce", 2, 2}, {"coalesce", "coalesce", 2, 8}, {"upper", "upper", 1, 1},
    {"lower", "lower", 1, 1},     {"len", "length", 1, 1},        {"ltrim", "ltrim", 1, 1},
    {"rtrim", "rtrim", 1, 1},     {"abs", "abs", 1, 1},           {"count", "count", 1, 1},
    {"sum", "sum", 1, 1},         {"min", "min", 1, 1},           {"max", "max", 1, 1},
    {"avg", "avg", 1, 1},
};

// Functions a typed query may call: none runs a text as SQL or reads a file or the catalogue.
const FunctionRule kTypedFunctions[] = {
    {"count", "count", 1, 1},   {"sum", "sum", 1, 1},          {"avg", "avg", 1, 1},
    {"min", "min", 1, 1},       {"max", "max", 1, 1},          {"coalesce", "coalesce", 2, 8},
    {"nullif", "nullif", 2, 2}, {"abs", "abs", 1, 1},          {"round", "round", 1, 2},
    {"lower", "lower", 1, 1},   {"upper", "upper", 1, 1},      {"trim", "trim", 1, 1},
    {"ltrim", "ltrim", 1, 1},   {"rtrim", "rtrim", 1, 1},      {"length", "length", 1, 1},
    {"substr", "substr", 2, 3}, {"substring", "substr", 2, 3}, {"replace", "replace", 3, 3},
};

// Searches the list of one grammar only, ignoring case. Null means the name is not in that list; a
// typed query may still find it in the grammar's moreFunctions.
const FunctionRule* functionRule(const QString& name, bool typed)
{
    if (typed) {
        for (const FunctionRule& f : kTypedFunctions)
            if (name.compare(QLatin1String(f.name), Qt::CaseInsensitive) == 0) return &f;
        return nullptr;
    }
    for (const FunctionRule& f : kFunctions)
        if (name.compare(QLatin1String(f.name), Qt::CaseInsensitive) == 0) return &f;
    return nullptr;
}

bool isPlainName(const QString& name)
{
    // 63 characters is also the longest identifier PostgreSQL keeps by default, so an accepted
    // alias is not cut short there.
    if (name.isEmpty() || name.size() > 63) return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
        if (!letter && (i == 0 || c < u'0' || c > u'9')) return false;
    }
    return true;
}

// Digits only (at least one).
bool allDigits(QStringView t)
{
    if (t.isEmpty()) return false;
    for (const QChar c : t)
        if (c.unicode() < u'0' || c.unicode() > u'9') return false;
    return true;
}

// Digits with one dot.
bool digitsWithDot(QStringView t)
{
    // "1.5", "1." and ".5" pass, and so does a lone ".", which the callers rule out themselves.
    int dots = 0;
    for (const QChar c : t) {
        if (c == QLatin1Char('.'))
            ++dots;
        else if (c.unicode() < u'0' || c.unicode() > u'9')
            return false;
    }
    return dots == 1;
}

} // namespace

QStringList typedFunctionNames()
{
    QStringList names;
    for (const FunctionRule& f : kTypedFunctions)
        names << QLatin1String(f.canonical);
    // Canonical names repeat: substr and substring both give substr, which is listed once.
    names.removeDuplicates();
    return names;
}

// The tables that one query level may name, linked to the query around it. It lives in the stack
// frame of resolve() or resolveSelect(), so outer is valid only while the names are being
// resolved.
struct StatementParser::Scope {
    std::vector<ScopeTable> tables;
    const Scope* outer = nullptr;
};

StatementParser::Nest::Nest(StatementParser& p) : p_(p)
{
    if (++p_.depth_ > kMaxDepth) {
        // A constructor that throws gets no destructor call, so the level is taken back here
        // first.
        --p_.depth_;
        throw Refusal{kUnsupported + QStringLiteral("دستور بيش از حد تو در تو است")};
    }
}

StatementParser::StatementParser(const QString& text, const Catalog& catalog,
                                 const Grammar& grammar)
    : catalog_(catalog), grammar_(grammar), text_(text)
{
    // Tokens hold offsets into text_, not copies, so text_ must be set before this and stay
    // unchanged afterwards.
    tokenize();
}

bool StatementParser::Token::keyword() const
{
    // Only an unquoted word can be a keyword; [order] is a Name and may stand for a table or
    // column.
    return kind == Word && isKeyword(text);
}

QString StatementParser::Token::value() const
{
    if (!escaped()) return text.toString();
    QString v;
    v.reserve(text.size());
    // Appends each character and skips the second of a doubled quote: it''s becomes it's, and a
    // name in brackets written a]]b becomes a]b.
    for (qsizetype i = 0; i < text.size(); ++i) {
        v.append(text[i]);
        if (text[i].unicode() == quote && i + 1 < text.size() && text[i + 1].unicode() == quote)
            ++i;
    }
    return v;
}

StatementParser::Token StatementParser::token(qsizetype at) const
{
    using db::SqlTokenKind;
    // Each look is noted through seen(), because a shape has to compare all tokens that had a say
    // in the reading, also those only looked at.
    seen(at);
    const db::SqlToken& r = tokens_[at];
    Token t;
    t.text = QStringView(text_).mid(r.begin, r.length);
    switch (r.kind) {
    case SqlTokenKind::Word:
        t.kind = Token::Word;
        break;
    case SqlTokenKind::QuotedName:
        t.kind = Token::Name;
        // The stored range leaves the quotes out, so the opening one is found in the character
        // before it. The closing quote is what is kept, since that is the one doubled inside the
        // name.
        t.quote = text_[r.begin - 1] == QLatin1Char('[')   ? u']'
                  : text_[r.begin - 1] == QLatin1Char('`') ? u'`'
                                                           : u'"';
        break;
    case SqlTokenKind::String:
        t.kind = Token::Text;
        t.quote = u'\'';
        break;
    case SqlTokenKind::Number:
        t.kind = Token::Number;
        break;
    default:
        t.kind = Token::Op;
    }
    return t;
}

// The tokenizer's list is kept, without blanks and comments, after each token is checked.
void StatementParser::tokenize()
{
    using db::SqlTokenKind;
    const QStringView text = text_;
    tokens_ = db::tokenizeSql(text, grammar_.tokens);
    // tokens_ is compacted in place: kept never gets ahead of i, so no token is overwritten before
    // it is read.
    qsizetype kept = 0;
    const bool typed = grammar_.typed;
    for (qsizetype i = 0; i < tokens_.size(); ++i) {
        db::SqlToken t = tokens_[i];
        if (!t.closed) throw Refusal{kUnsupported + QStringLiteral("متن يا توضيح بسته نشده است")};
        if (db::isSqlTrivia(t.kind)) continue;
        const QStringView s = t.text(text);
        // For a typed query raw_ holds every kept token with its quotes, at the same index as in
        // tokens_, so that current() can show the text as it was written.
        if (typed) {
            // A token no rule of the query takes stays as an operator of its own, refused
            // where the reading meets it.
            raw_.append(t);
            bool taken = true;
            switch (t.kind) {
            case SqlTokenKind::Word:
                taken = !s.contains(QLatin1Char('$')) && !s.contains(QLatin1Char('@')) &&
                        !s.contains(QLatin1Char('#'));
                break;
            case SqlTokenKind::QuotedName:
                taken = s.front() == QLatin1Char('"') ||
                        (grammar_.tokens == db::SqlDialect::Sqlite &&
                         (s.front() == QLatin1Char('[') || s.front() == QLatin1Char('`')));
                if (taken) {
                    t.begin += 1;
                    t.length -= 2;
                }
                break;
            case SqlTokenKind::String:
                taken = s.front() == QLatin1Char('\'');
                if (taken) {
                    t.begin += 1;
                    t.length -= 2;
                }
                break;
            case SqlTokenKind::Number:
            // A semicolon is kept here, yet typedQuery() refuses it, because the text has not
            // ended where the query does.
            case SqlTokenKind::Semicolon:
                break;
            case SqlTokenKind::Operator:
                taken = isOperator(s) && !sameText(s, ";");
                break;
            default:
                taken = false;
            }
            if (!taken) t.kind = SqlTokenKind::Parameter; // matches nothing
            tokens_[kept++] = t;
            continue;
        }
        switch (t.kind) {
        case SqlTokenKind::Word:
            if (s.startsWith(QLatin1Char('#')) || s.contains(QLatin1Char('$')) ||
                s.contains(QLatin1Char('@')))
                refuse(s.toString());
            break;
        case SqlTokenKind::QuotedName:
            // "x" and [x] only; the closing quote doubled stands for itself.
            if (s.front() != QLatin1Char('[') && s.front() != QLatin1Char('"'))
                refuse(s.toString());
            t.begin += 1;
            t.length -= 2;
            break;
        case SqlTokenKind::String: {
            // '...' and N'...'; other prefixes are not the clients'.
            qsizetype start = 0;
            if (s.front() == QLatin1Char('N') || s.front() == QLatin1Char('n')) start = 1;
            if (s.at(start) != QLatin1Char('\'')) refuse(s.toString());
            // For N'abc' start is 1: the beginning moves by 2, past the prefix and the quote, and
            // the length drops from 6 to 3.
            t.begin += start + 1;
            t.length -= start + 2;
            break;
        }
        case SqlTokenKind::Number:
        case SqlTokenKind::Semicolon:
            break;
        case SqlTokenKind::Operator:
            if (!isOperator(s)) refuse(s.toString());
            break;
        default: // dollar quotes, parameters
            refuse(s.toString());
        }
        tokens_[kept++] = t;
    }
    // Cuts off the leftovers behind the last kept token, so that tokens_.size() is the end of the
    // text for every reader.
    tokens_.resize(kept);
}

// Gives the text of a token without building a Token, and only if it is of the wanted sort. The
// empty result covers the end of the text and all other kinds, so a quoted name or a string never
// matches a keyword.
QStringView StatementParser::rawText(int ahead, bool op) const
{
    const qsizetype at = pos_ + ahead;
    // Noted before the range test, so that a look past the last token is recorded too: the reading
    // then depended on the text ending there.
    seen(at);
    if (at >= tokens_.size()) return {};
    const db::SqlToken& r = tokens_[at];
    const bool isOp = r.kind == db::SqlTokenKind::Operator || r.kind == db::SqlTokenKind::Semicolon;
    if (op ? !isOp : r.kind != db::SqlTokenKind::Word) return {};
    return QStringView(text_.constData() + r.begin, r.length);
}

bool StatementParser::atWord(const char* word, int ahead) const
{
    const QStringView w = rawText(ahead, false);
    return !w.isEmpty() && sameWord(w, word);
}

// Moves the cursor only on a match, so a caller can try several words in turn and fall through
// with nothing changed.
bool StatementParser::acceptWord(const char* word)
{
    if (!atWord(word)) return false;
    ++pos_;
    return true;
}

void StatementParser::expectWord(const char* word)
{
    if (!acceptWord(word)) refuse(current());
}

bool StatementParser::atOp(const char* op, int ahead) const
{
    const QStringView o = rawText(ahead, true);
    return !o.isEmpty() && sameText(o, op);
}

bool StatementParser::acceptOp(const char* op)
{
    if (!atOp(op)) return false;
    ++pos_;
    return true;
}

void StatementParser::expectOp(const char* op)
{
    if (!acceptOp(op)) refuse(current());
}

QString StatementParser::current() const
{
    if (grammar_.typed) {
        seen(pos_);
        // The unquoted value used for the other grammar would hide which quotes were typed, so a
        // typed query is quoted from raw_. Past the last token both give a phrase for the end of
        // the text.
        return pos_ < raw_.size() ? raw_[pos_].text(text_).toString() : QStringLiteral("پايان متن");
    }
    const auto t = peek();
    return t ? t->value() : QStringLiteral("پايان متن");
}

// Never returns, and callers that must give a value, such as statement(), rely on it. The message
// gets the shortened text, and the full text goes beside it in the Refusal.
void StatementParser::refuse(const QString& what) const
{
    throw Refusal{kUnsupported + shown(what), what};
}

// Statements may follow one another without ";", so the first word of a form also marks the end of
// the statement before it.
bool StatementParser::atStatementStart() const
{
    if (!grammar_.forms) return false;
    for (const StatementForm& f : *grammar_.forms)
        if (atWord(f.firstWord)) return true;
    return false;
}

Select StatementParser::typedQuery()
{
    if (!atWord("select")) refuse(current());
    Select s = select();
    // The whole text must be one query; whatever select() did not take is refused here and not
    // ignored.
    if (!atEnd()) refuse(current());
    return s;
}

std::vector<std::unique_ptr<Statement>> StatementParser::statements(ParsedShapes* shapes)
{
    std::vector<std::unique_ptr<Statement>> out;
    while (!atEnd()) {
        // Empty statements are skipped, so a text of semicolons alone leaves the list empty and is
        // refused below.
        if (acceptOp(";")) continue;
        out.push_back(shapes ? shapedStatement(*shapes) : statement());
        // A reader stops at the first token it has no use for. Without this check such a token
        // would be taken for the start of the next statement, and the refusal would point less
        // clearly at the fault.
        if (!atEnd() && !atOp(";") && !atStatementStart()) refuse(current());
    }
    if (out.empty()) throw Refusal{QStringLiteral("دستوري براي اجرا نيامده است")};
    return out;
}

// ---- statements of a shape read before

// What the first run of a shape's statement wrote, when it was one statement that tests
// nothing (every run writes the same text then): the shape's later rows bind their values to it.
struct ParsedShapes::Written {
    // While this is false the other two fields mean nothing and a run must go through the tree.
    bool kept = false;
    bool query = false;
    BoundSql sql;
};

// A statement read once, stored as the tokens its reading looked at, the places of its literals
// and its tree, so that text differing only in those literals can use the tree again.
struct ParsedShapes::Shape {
    struct Part {
        db::SqlTokenKind kind;
        char16_t open = 0; // a quoted name's or a text's opening quote
        int bound = -1;    // the bound literal it is, or -1 when its text must be the same
        QString text;      // when not bound
    };
    std::vector<Part> tokens; // every token the reading looked at, from the statement's start
    // A match then needs the text to end at the same token.
    bool endSeen = false;     // the reading looked past the last token of the text
    // Can be less than tokens.size(), since reading may look at tokens beyond those it takes.
    qsizetype consumed = 0;   // tokens the statement took
    std::vector<std::pair<qsizetype, bool>> bound; // each bound literal's token and sign
    std::vector<Literal::Kind> kinds;              // and kind
    // Shared, so statements already handed out keep the tree when the shape is dropped from the
    // list.
    std::shared_ptr<const Statement> statement;
    // One record for all statements of the shape: what the first run notes, the later ones find.
    std::shared_ptr<ParsedShapes::Written> written = std::make_shared<ParsedShapes::Written>();
    int number = -1; // in ParsedShapes::numbered_, once it has one
};

ParsedShapes::ParsedShapes() = default;
ParsedShapes::~ParsedShapes() = default;

namespace
{

using Written = ParsedShapes::Written;

// Copies the SQL text and gives each parameter the value at its source index. With the values 7
// and 'x', a parameter of source 1 becomes 'x'; one with a negative source, or one beyond the
// list, keeps the value it was written with.
BoundSql rebound(const BoundSql& sql, const std::vector<Literal>& values)
{
    BoundSql out;
    out.sql = sql.sql;
    out.params.reserve(sql.params.size());
    for (const Literal& p : sql.params)
        out.params.push_back(
            p.source >= 0 && size_t(p.source) < values.size() ? values[size_t(p.source)] : p);
    return out;
}

// Runs a statement read before with the values of another of its shape: each bound literal of
// the tree is replaced by the one at its place. Notes what the run wrote.
class Rebinding : public StatementRunner
{
public:
    Rebinding(StatementRunner& inner, const std::vector<Literal>& values)
        : inner_(inner), values_(values)
    {
    }
    SqlDialect dialect() const override { return inner_.dialect(); }
    // The statement is noted as the tree wrote it, its parameters still carrying the places that
    // later values go to; the inner runner receives the rebound copy.
    void query(const BoundSql& sql) override { note(sql, true)->query(rebound(sql, values_)); }
    void execute(const BoundSql& sql) override { note(sql, false)->execute(rebound(sql, values_)); }
    bool test(const BoundSql& sql) override
    {
        // A test's answer may decide what runs next, so the SQL of this run cannot stand for that
        // of other values.
        tested_ = true;
        return inner_.test(rebound(sql, values_));
    }
    // Keeps the one statement the run wrote, when it wrote one and tested nothing.
    void keep(Written* w) const
    {
        if (calls_ != 1 || tested_) return;
        w->query = firstQuery_;
        w->sql = first_;
        w->kept = true;
    }

private:
    StatementRunner* note(const BoundSql& sql, bool query)
    {
        // Only the first statement is stored; the count goes on, so that keep() can tell when
        // there were more.
        if (++calls_ == 1) {
            first_ = sql;
            firstQuery_ = query;
        }
        return &inner_;
    }
    StatementRunner& inner_;
    // A reference: the values must outlive the run, as the members of ReboundStatement do.
    const std::vector<Literal>& values_;
    int calls_ = 0;
    bool tested_ = false;
    bool firstQuery_ = false;
    BoundSql first_;
};

// Joins the tree shared by a shape with the values of one statement. Until a run has been kept it
// walks the tree through Rebinding; after that it binds its values straight to the SQL text
// already written and leaves the tree alone.
class ReboundStatement : public Statement
{
public:
    ReboundStatement(std::shared_ptr<const Statement> read, std::shared_ptr<Written> written,
                     std::vector<Literal> values)
        : read_(std::move(read)), written_(std::move(written)), values_(std::move(values))
    {
    }
    bool writes() const override { return read_->writes(); }
    void run(StatementRunner& runner) const override
    {
        if (written_->kept) {
            if (written_->query)
                runner.query(rebound(written_->sql, values_));
            else
                runner.execute(rebound(written_->sql, values_));
            return;
        }
        Rebinding rebinding(runner, values_);
        read_->run(rebinding);
        // Reached only when the run did not throw, so a failed run leaves nothing behind for later
        // statements.
        rebinding.keep(written_.get());
    }

private:
    std::shared_ptr<const Statement> read_;
    std::shared_ptr<Written> written_;
    std::vector<Literal> values_;
};

} // namespace

// True when the tokens from start are those the shape's reading looked at, but for the
// values of its bound literals, which are of the same kind.
bool StatementParser::matches(const ParsedShapes::Shape& shape, qsizetype start) const
{
    const qsizetype count = qsizetype(shape.tokens.size());
    if (start + count > tokens_.size()) return false;
    // Keeps the shape of "delete from t" from matching the start of "delete from t where a = 1":
    // the first reading saw the end of the text, the new one would go on.
    if (shape.endSeen && start + count != tokens_.size()) return false;
    for (qsizetype i = 0; i < count; ++i) {
        const ParsedShapes::Shape::Part& part = shape.tokens[size_t(i)];
        const db::SqlToken& t = tokens_[start + i];
        if (t.kind != part.kind) return false;
        const QStringView text(text_.constData() + t.begin, t.length);
        if (part.bound >= 0) {
            // Any string may take the place of another, the empty one included, because its
            // content never steered the reading.
            if (t.kind == db::SqlTokenKind::String) continue;
            const Literal::Kind kind = shape.kinds[size_t(part.bound)];
            // Numbers must have the same form: a shape read with 5 takes 12 but not 5.0, which
            // would be a Decimal and is read as a shape of its own.
            if (kind == Literal::Kind::Integer ? !allDigits(text)
                                               : !digitsWithDot(text) || sameText(text, "."))
                return false;
            continue;
        }
        if (text != part.text) return false;
        // The quotes lie outside the stored text, so they are compared apart: [a] and "a" are
        // different tokens.
        if (part.open && text_[t.begin - 1] != QChar(part.open)) return false;
    }
    return true;
}

// Makes a statement from a number given out by shapedRows() and a list of values, without any
// text. The values must be in the order of the shape's literals; a number outside the list gives
// null.
std::unique_ptr<Statement> ParsedShapes::statement(int number, std::vector<Literal> values) const
{
    if (number < 0 || size_t(number) >= numbered_.size()) return nullptr;
    const Numbered& n = numbered_[size_t(number)];
    return std::make_unique<ReboundStatement>(n.statement, n.written, std::move(values));
}

std::unique_ptr<Statement> StatementParser::shapedStatement(ParsedShapes& shapes)
{
    std::vector<Literal> values;
    std::unique_ptr<Statement> read;
    const ParsedShapes::Shape* shape = readShaped(shapes, &values, &read);
    // Without a shape the statement was still read in full and is used as it is.
    if (!shape) return read;
    return std::make_unique<ReboundStatement>(shape->statement, shape->written, std::move(values));
}

// Reads the whole text into shape numbers and values, for statements to be made later by
// ParsedShapes::statement(). One statement without a number makes the whole result nullopt; the
// rest is read all the same, so a refusal still comes out and the cursor ends behind the text.
std::optional<std::vector<ShapedRow>> StatementParser::shapedRows(ParsedShapes& shapes)
{
    std::vector<ShapedRow> rows;
    bool numbered = true;
    while (!atEnd()) {
        if (acceptOp(";")) continue;
        ShapedRow row;
        std::unique_ptr<Statement> read;
        ParsedShapes::Shape* shape = readShaped(shapes, &row.values, &read);
        // A shape is numbered the first time it passes here and keeps that number; once
        // kMostNumbered are given out, new shapes go without.
        if (shape && shape->number < 0 &&
            int(shapes.numbered_.size()) < ParsedShapes::kMostNumbered) {
            shape->number = int(shapes.numbered_.size());
            // The numbered list holds its own shared pointers, so a number stays good after its
            // shape has been pushed out of shapes_.
            shapes.numbered_.push_back({shape->statement, shape->written});
        }
        if (!shape || shape->number < 0) numbered = false;
        if (shape) row.shape = shape->number;
        rows.push_back(std::move(row));
        if (!atEnd() && !atOp(";") && !atStatementStart()) refuse(current());
    }
    if (rows.empty()) throw Refusal{QStringLiteral("دستوري براي اجرا نيامده است")};
    if (!numbered) return std::nullopt;
    return rows;
}

// Reads the statement at the cursor through the shapes: its shape (null when it has none kept)
// and its values; *read holds the statement when it has no shape.
ParsedShapes::Shape* StatementParser::readShaped(ParsedShapes& shapes, std::vector<Literal>* values,
                                                 std::unique_ptr<Statement>* read)
{
    const qsizetype start = pos_;
    std::vector<ParsedShapes::Shape>& all = shapes.shapes_;
    // Reads the values at the shape's literal places. It can fail although matches() agreed: a run
    // of digits too long for the integer has the right form but no value. No shape takes it then,
    // and the ordinary reading refuses it.
    auto valuesOf = [&](const ParsedShapes::Shape& shape, std::vector<Literal>* values) {
        values->resize(shape.bound.size());
        for (size_t i = 0; i < shape.bound.size(); ++i) {
            Literal& v = (*values)[i];
            if (!literalOf(token(start + shape.bound[i].first), shape.bound[i].second, &v) ||
                v.kind != shape.kinds[i])
                return false;
            // Ties the value to its place, which is what rebound() goes by.
            v.source = int(i);
        }
        return true;
    };
    for (auto it = all.begin(); it != all.end(); ++it) {
        if (!matches(*it, start) || !valuesOf(*it, values)) continue;
        // Brings the match to the front and shifts those before it back by one, so the list stays
        // in order of last use.
        std::rotate(all.begin(), it, it + 1);
        pos_ = start + all.front().consumed;
        return &all.front();
    }

    // From here statement() records afresh how far it looks and which literals it binds; remains
    // of an earlier statement would give the shape wrong places.
    seenTo_ = start;
    endSeen_ = false;
    bound_.clear();
    // Stays true unless a reader builds something into the tree that depends on a literal's value,
    // as additive() does for getdate() - n.
    shapeOnly_ = true;
    *read = statement();
    // Counts every token looked at from the start, which may be more than were consumed; a look
    // past the end takes in all that remain.
    const qsizetype seenCount = (endSeen_ ? tokens_.size() : seenTo_) - start;
    if (!shapeOnly_ || seenCount > ParsedShapes::kLongest) return nullptr;
    ParsedShapes::Shape shape;
    shape.endSeen = endSeen_;
    shape.consumed = pos_ - start;
    shape.tokens.resize(size_t(seenCount));
    for (qsizetype i = 0; i < seenCount; ++i) {
        const db::SqlToken& t = tokens_[start + i];
        ParsedShapes::Shape::Part& part = shape.tokens[size_t(i)];
        part.kind = t.kind;
        if (t.kind == db::SqlTokenKind::QuotedName || t.kind == db::SqlTokenKind::String)
            part.open = text_[t.begin - 1].unicode();
    }
    // Places in bound_ count from the start of the text; here they are made relative to the
    // statement, so the shape fits wherever a later one begins.
    for (size_t i = 0; i < bound_.size(); ++i) {
        shape.tokens[size_t(bound_[i].token - start)].bound = int(i);
        shape.bound.emplace_back(bound_[i].token - start, bound_[i].negative);
        shape.kinds.push_back(bound_[i].kind);
    }
    // Must follow the loop above: only tokens not marked as bound have to keep their text for
    // comparison.
    for (qsizetype i = 0; i < seenCount; ++i) {
        const db::SqlToken& t = tokens_[start + i];
        if (shape.tokens[size_t(i)].bound < 0)
            shape.tokens[size_t(i)].text = text_.mid(t.begin, t.length);
    }
    // Reads the values just as a later match would. On failure *read has not been moved from yet,
    // so the caller still gets its statement.
    if (!valuesOf(shape, values)) return nullptr;
    shape.statement = std::move(*read);
    // The last element is the shape used longest ago, and it makes room for the new one.
    if (int(all.size()) >= ParsedShapes::kMost) all.pop_back();
    all.insert(all.begin(), std::move(shape));
    // Points into the vector, so it holds only until the next call, which may move or drop
    // elements.
    return &all.front();
}

std::unique_ptr<Statement> StatementParser::statement()
{
    Nest nest(*this);
    // The first form whose word matches gets the statement; there is no going back to another form
    // that starts with the same word.
    if (grammar_.forms)
        for (const StatementForm& f : *grammar_.forms)
            if (atWord(f.firstWord)) return f.read(*this);
    refuse(current());
}

bool StatementParser::atName() const
{
    const auto t = peek();
    return t && (t->kind == Token::Name || (t->kind == Token::Word && !t->keyword()));
}

QString StatementParser::name()
{
    if (!atName()) refuse(current());
    return token(pos_++).value();
}

QString StatementParser::tableName()
{
    if (!atName()) refuse(current());
    if (grammar_.typed) {
        // A table of the catalogue, named alone.
        const QString written = current();
        const Token n = token(pos_);
        // Only a name with a doubled quote inside needs a new string; otherwise the view of the
        // text is looked up directly.
        const CatalogTable* t = n.escaped() ? catalog_.table(n.value()) : catalog_.table(n.text);
        if (!t || atOp(".", 1)) refuse(written);
        ++pos_;
        return t->name;
    }
    Token n = token(pos_++);
    // dbo.t is read as t. Only the unquoted word counts as the schema, and without a dot behind it
    // dbo is looked up like any other table name.
    if (n.kind == Token::Word && sameWord(n.text, "dbo") && acceptOp(".")) {
        if (!atName()) refuse(current());
        n = token(pos_++);
    }
    const CatalogTable* t = n.escaped() ? catalog_.table(n.value()) : catalog_.table(n.text);
    if (!t) throw Refusal{kUnsupported + QStringLiteral("جدول ناشناخته ") + shown(n.value())};
    // The catalogue's own spelling is returned, not the request's, so the case in which the name
    // was written goes no further.
    return t->name;
}

// Reads and checks a column of one known table in a single step, with no later resolving. A table
// missing from the catalogue ends in the same refusal as a missing column.
QString StatementParser::columnOf(const QString& table)
{
    if (!atName()) refuse(current());
    const Token n = token(pos_++);
    const CatalogTable* t = catalog_.table(table);
    const QString* column = !t            ? nullptr
                            : n.escaped() ? catalog_.column(*t, n.value())
                                          : catalog_.column(*t, n.text);
    if (!column) throw Refusal{kUnsupported + QStringLiteral("ستون ناشناخته ") + shown(n.value())};
    return *column;
}

// The first word of a form is no alias even when it is not a keyword; otherwise a statement that
// follows without ";" would lose its first word to the one before.
bool StatementParser::atAliasWord() const
{
    const auto t = peek();
    return t && (t->kind == Token::Name || (t->kind == Token::Word && !t->keyword())) &&
           !atStatementStart();
}

QString StatementParser::alias()
{
    const bool as = acceptWord("as");
    // Empty means no alias. After "as" a name is required, and there even the first word of a form
    // is accepted.
    if (!as && !atAliasWord()) return {};
    const QString n = name();
    if (!isPlainName(n)) throw Refusal{kUnsupported + QStringLiteral("نام نامعتبر ") + shown(n)};
    return n;
}

// The value of a literal token (after a "-" when negative); false when it is none.
bool StatementParser::literalOf(const Token& t, bool negative, Literal* out)
{
    Literal& l = *out;
    if (t.kind == Token::Text && !negative) {
        l.kind = Literal::Kind::Text;
        l.text = t.value();
        return true;
    }
    if (t.kind != Token::Number) return false;
    if (allDigits(t.text)) {
        QVarLengthArray<char, 32> digits;
        // The sign is converted together with the digits, because the lowest integer has no
        // positive counterpart that would fit.
        if (negative) digits.append('-');
        for (const QChar c : t.text)
            digits.append(char(c.unicode()));
        const auto r =
            std::from_chars(digits.constData(), digits.constData() + digits.size(), l.integer);
        // Digits too many for the integer make this no literal at all; nothing is rounded or cut.
        if (r.ec != std::errc()) return false;
        l.kind = Literal::Kind::Integer;
        return true;
    }
    if (digitsWithDot(t.text) && !sameText(t.text, ".")) {
        // A decimal stays the text it was written as, so -1.50 keeps its digits and does not pass
        // through a floating-point value.
        l.kind = Literal::Kind::Decimal;
        l.text = (negative ? QStringLiteral("-") : QString()) + t.text.toString();
        return true;
    }
    return false;
}

Literal StatementParser::literal(bool bound)
{
    const bool negative = acceptOp("-");
    const auto t = peek();
    if (!t) refuse(current());
    Literal l;
    if (!literalOf(*t, negative, &l)) refuse(t->value());
    // Callers pass false for literals that become part of the tree, such as a type's length or a
    // convert style. Those stay in the shape as fixed text, so a statement with another length is
    // read anew.
    if (bound) {
        l.source = int(bound_.size());
        // Recorded after the minus was taken and before the cursor moves on, so pos_ is the
        // number's own token; the minus remains a fixed token of the shape.
        bound_.push_back({pos_, negative, l.kind});
    }
    ++pos_;
    return l;
}

// ---- expressions

Expr StatementParser::expression()
{
    Nest nest(*this);
    // A literal or NULL that stands alone before "," or ")" (most values of a row) is what the
    // descent through the operators would give; it is read at once.
    if (atOp(",", 1) || atOp(")", 1)) {
        const auto t = peek();
        if (t && (t->kind == Token::Text || t->kind == Token::Number)) {
            Expr e;
            e.kind = Expr::Kind::Literal;
            e.literal = literal();
            return e;
        }
        if (acceptWord("null")) return Expr{}; // NULL
    }
    return orExpr();
}

namespace
{
// A long chain of one operator (a = 1 and b = 2 and ...) grows the tree without nesting the
// text; it is bounded too.
constexpr int kMaxHeight = 256;

Expr binary(const char* op, Expr a, Expr b)
{
    Expr e;
    // Chains lean to the left: a + b + c becomes (a + b) + c, one level higher for each operator.
    // Later passes such as resolveExpr() recurse once per level, hence the bound.
    e.height = 1 + qMax(a.height, b.height);
    if (e.height > kMaxHeight)
        throw Refusal{kUnsupported + QStringLiteral("دستور بيش از حد تو در تو است")};
    e.kind = Expr::Kind::Binary;
    e.op = QLatin1String(op);
    e.args.push_back(std::move(a));
    e.args.push_back(std::move(b));
    return e;
}
} // namespace

// The loosest operator: its operands are whole AND chains, so a or b and c is read as a OR (b AND
// c).
Expr StatementParser::orExpr()
{
    Expr e = andExpr();
    while (acceptWord("or"))
        e = binary("OR", std::move(e), andExpr());
    return e;
}

Expr StatementParser::andExpr()
{
    Expr e = notExpr();
    while (acceptWord("and"))
        e = binary("AND", std::move(e), notExpr());
    return e;
}

Expr StatementParser::notExpr()
{
    if (acceptWord("not")) {
        // Each NOT calls notExpr() again, so a long row of them has to count as nesting. The
        // operand goes down to predicate(), so "not a = 1" negates the whole comparison.
        Nest nest(*this);
        Expr e;
        e.kind = Expr::Kind::Unary;
        e.op = QStringLiteral("NOT");
        e.args.push_back(notExpr());
        return e;
    }
    return predicate();
}

Expr StatementParser::predicate()
{
    Expr left = additive();
    static const char* const comparisons[] = {"=", "<>", "!=", "<=", ">=", "<", ">"};
    const QStringView o = rawText(0, true);
    for (const char* op : comparisons) {
        if (o.isEmpty()) break;
        // At most one comparison is read per predicate: in a = b = c the second "=" stays at the
        // cursor. Operators are whole tokens, so "<" never matches the start of "<=". "!=" enters
        // the tree as "<>".
        if (acceptOp(op))
            return binary(qstrcmp(op, "!=") == 0 ? "<>" : op, std::move(left), additive());
    }
    Expr e;
    // args[0] is the tested value, and list items, the pattern or the bounds follow it. When no
    // predicate comes after all, the value is handed back alone at the end.
    e.args.push_back(std::move(left));
    if (acceptWord("is")) {
        e.kind = Expr::Kind::IsNull;
        e.negated = acceptWord("not");
        expectWord("null");
        return e;
    }
    // Looks one word further before taking "not", so that a "not" with no IN, LIKE or BETWEEN
    // behind it is left at the cursor.
    const bool negated =
        atWord("not") && (atWord("in", 1) || atWord("like", 1) || atWord("between", 1));
    if (negated) ++pos_;
    e.negated = negated;
    if (acceptWord("in")) {
        expectOp("(");
        if (atWord("select")) {
            e.kind = Expr::Kind::InSelect;
            // Uses selectBody() and not select(): the names inside are resolved later, when the
            // query around it is known and its columns can be seen.
            e.select = std::make_shared<Select>(selectBody());
        } else {
            e.kind = Expr::Kind::InList;
            do
                e.args.push_back(expression());
            while (acceptOp(","));
        }
        expectOp(")");
        return e;
    }
    if (acceptWord("like")) {
        e.kind = Expr::Kind::Like;
        e.args.push_back(additive());
        return e;
    }
    if (acceptWord("between")) {
        e.kind = Expr::Kind::Between;
        // The bounds are read by additive(), below the level of AND, so the "and" between them is
        // not taken for the logical operator.
        e.args.push_back(additive());
        expectWord("and");
        e.args.push_back(additive());
        return e;
    }
    if (negated) refuse(current());
    return std::move(e.args.front());
}

Expr StatementParser::additive()
{
    Expr e = multiplicative();
    for (;;) {
        const char* op = atOp("+") ? "+" : atOp("-") ? "-" : atOp("||") ? "||" : nullptr;
        if (!op) return e;
        ++pos_;
        Expr right = multiplicative();
        // getdate() + n and getdate() - n: whole days from now.
        if (e.kind == Expr::Kind::Now && qstrcmp(op, "||") != 0 &&
            right.kind == Expr::Kind::Literal && right.literal.kind == Literal::Kind::Integer) {
            Expr d;
            d.kind = Expr::Kind::DaysFromNow;
            if (*op == '-') {
                right.literal.integer = -right.literal.integer;
                shapeOnly_ = false; // the value bound is not the one written
            }
            d.args.push_back(std::move(right));
            e = std::move(d);
            continue;
        }
        e = binary(op, std::move(e), std::move(right));
    }
}

// Binds tighter than additive() and groups from the left: 8 / 4 * 2 is (8 / 4) * 2.
Expr StatementParser::multiplicative()
{
    Expr e = unary();
    for (;;) {
        const char* op = atOp("*") ? "*" : atOp("/") ? "/" : atOp("%") ? "%" : nullptr;
        if (!op) return e;
        ++pos_;
        e = binary(op, std::move(e), unary());
    }
}

Expr StatementParser::unary()
{
    if (atOp("-") || atOp("+")) {
        const auto next = peek(1);
        // -5 becomes one literal that carries its sign and can be bound as a single value. +5, -x
        // and -(5) become Unary nodes instead.
        if (atOp("-") && next && next->kind == Token::Number) {
            Expr e;
            e.kind = Expr::Kind::Literal;
            e.literal = literal();
            return e;
        }
        Nest nest(*this);
        Expr e;
        e.kind = Expr::Kind::Unary;
        e.op = token(pos_++).value();
        e.args.push_back(unary());
        return e;
    }
    return primary();
}

// Reads the smallest units. The order matters: keywords and the special calls are tried before the
// general rule that a word in front of "(" is a function, and what remains has to be a column.
Expr StatementParser::primary()
{
    const auto t = peek();
    if (!t) refuse(current());
    Expr e;
    if (t->kind == Token::Text || t->kind == Token::Number) {
        e.kind = Expr::Kind::Literal;
        e.literal = literal();
        return e;
    }
    if (acceptWord("null")) {
        e.kind = Expr::Kind::Null;
        return e;
    }
    if (acceptOp("(")) {
        Nest nest(*this);
        if (atWord("select")) {
            e.kind = Expr::Kind::Subquery;
            e.select = std::make_shared<Select>(selectBody());
        } else {
            e.kind = Expr::Kind::Paren;
            e.args.push_back(expression());
        }
        expectOp(")");
        return e;
    }
    if (acceptWord("exists")) {
        Nest nest(*this);
        expectOp("(");
        e.kind = Expr::Kind::Exists;
        e.select = std::make_shared<Select>(selectBody());
        expectOp(")");
        return e;
    }
    if (atWord("case")) return caseExpr();
    // cast and convert are not keywords, so they are calls only in front of "("; elsewhere they
    // may name a column.
    if (atWord("cast") && atOp("(", 1)) return castExpr();
    if (!grammar_.typed && atWord("convert") && atOp("(", 1)) return convertExpr();
    if (t->kind == Token::Word && atOp("(", 1)) {
        const QString fn = t->value();
        // Refused before the cursor moves, so that the refusal shows the function's name and not
        // what follows it.
        if (grammar_.typed && !functionRule(fn, true) &&
            !grammar_.moreFunctions.contains(fn.toLower()))
            refuse(current());
        pos_ += 2;
        return functionCall(fn);
    }
    // Looks at the token still under the cursor, so it has to come before name(). After a dot it
    // is done again, since the column is then the second name.
    refuseSecret();
    const QString first = name();
    e.kind = Expr::Kind::Column;
    if (acceptOp(".")) {
        // A table's every column is a select item (selectBody), never a value.
        if (atOp("*")) refuse(current());
        e.qualifier = first;
        refuseSecret();
        e.column = name();
        // dbo stands before tables only; nothing in a scope goes by that name as a schema, so it
        // is refused here and not searched for.
        if (e.qualifier.compare(QLatin1String("dbo"), Qt::CaseInsensitive) == 0) refuse(first);
    } else {
        e.column = first;
    }
    return e;
}

// After "name(": the call of a function of the fixed list.
Expr StatementParser::functionCall(const QString& fn)
{
    Nest nest(*this);
    Expr e;
    if (!grammar_.typed && fn.compare(QLatin1String("getdate"), Qt::CaseInsensitive) == 0) {
        expectOp(")");
        e.kind = Expr::Kind::Now;
        return e;
    }
    const FunctionRule* rule = functionRule(fn, grammar_.typed);
    if (!rule && grammar_.typed && grammar_.moreFunctions.contains(fn.toLower())) {
        e.kind = Expr::Kind::Function;
        e.op = fn.toLower();
        do
            e.args.push_back(expression());
        while (acceptOp(","));
        expectOp(")");
        // moreFunctions maps a name to the exact number of arguments. The loop above reads at
        // least one, so a call with empty parentheses is refused by expression() already.
        if (int(e.args.size()) != grammar_.moreFunctions.value(e.op)) refuse(fn);
        return e;
    }
    if (!rule) throw Refusal{kUnsupported + QStringLiteral("تابع ") + shown(fn), fn};
    e.kind = Expr::Kind::Function;
    e.op = QLatin1String(rule->canonical);
    const bool aggregate = qstrcmp(rule->name, "count") == 0 || qstrcmp(rule->name, "sum") == 0 ||
                           qstrcmp(rule->name, "min") == 0 || qstrcmp(rule->name, "max") == 0 ||
                           qstrcmp(rule->name, "avg") == 0;
    // The star is an argument of count alone; elsewhere expression() meets it and refuses.
    if (qstrcmp(rule->name, "count") == 0 && acceptOp("*")) {
        expectOp(")");
        e.kind = Expr::Kind::CountAll;
        return e;
    }
    // For other functions "distinct" is left at the cursor, where it is refused, being a keyword
    // and no value.
    if (aggregate) e.distinct = acceptWord("distinct");
    do
        e.args.push_back(expression());
    while (acceptOp(","));
    expectOp(")");
    // Both limits are inclusive: isnull takes exactly 2 arguments, round 1 or 2 and coalesce 2 to
    // 8.
    if (int(e.args.size()) < rule->least || int(e.args.size()) > rule->most) refuse(fn);
    return e;
}

Expr StatementParser::caseExpr()
{
    Nest nest(*this);
    expectWord("case");
    Expr e;
    e.kind = Expr::Kind::Case;
    if (!atWord("when")) {
        // args holds the operand if there is one, then pairs of condition and result, then the
        // else value if there is one. "case a when 1 then 2 else 3 end" gives a, 1, 2, 3 with both
        // flags set; without the flags the ends could not be told apart.
        e.caseOperand = true;
        e.args.push_back(expression());
    }
    if (!atWord("when")) refuse(current());
    while (acceptWord("when")) {
        e.args.push_back(expression());
        expectWord("then");
        e.args.push_back(expression());
    }
    if (acceptWord("else")) {
        e.caseElse = true;
        e.args.push_back(expression());
    }
    expectWord("end");
    return e;
}

// The target type of a cast: integer, bigint, a decimal, a text or a date-time.
void StatementParser::castType(Expr* e)
{
    if (!atName()) refuse(current());
    const Token typeToken = token(pos_++);
    // Holds the unescaped name for as long as type, which is only a view, refers to it.
    const QString quoted = typeToken.escaped() ? typeToken.value() : QString();
    const QStringView type = typeToken.escaped() ? QStringView(quoted) : typeToken.text;
    const auto is = [&](std::initializer_list<const char*> names) {
        return std::any_of(names.begin(), names.end(),
                           [&](const char* n) { return sameWord(type, n); });
    };
    int length = 0;
    if (acceptOp("(")) {
        // Length, scale and style are not bound: they decide the tree, so they must be equal for a
        // shape to be used again.
        const Literal n = literal(false);
        if (n.kind != Literal::Kind::Integer || n.integer < 1 || n.integer > 8000)
            refuse(type.toString().toLower());
        length = int(n.integer);
        if (acceptOp(",")) {
            // The scale has to be an integer but goes no further; the decimal types all become
            // "real".
            const Literal scale = literal(false);
            if (scale.kind != Literal::Kind::Integer) refuse(type.toString().toLower());
        }
        expectOp(")");
    }
    if (is({"int", "integer", "smallint", "tinyint", "bit"}))
        e->op = QStringLiteral("integer");
    else if (is({"bigint"}))
        e->op = QStringLiteral("bigint");
    else if (is({"float", "real", "decimal", "numeric", "money"}))
        e->op = QStringLiteral("real");
    else if (is({"varchar", "nvarchar", "char", "nchar"})) {
        e->op = QStringLiteral("text");
        // Only text types pass the length on, with 0 when none was written; for the others it is
        // checked and dropped.
        e->castLength = length;
    } else if (is({"datetime", "smalldatetime", "date"}))
        e->op = QStringLiteral("datetime");
    else
        throw Refusal{kUnsupported + QStringLiteral("نوع ") + shown(type.toString().toLower())};
}

Expr StatementParser::castExpr()
{
    Nest nest(*this);
    expectWord("cast");
    expectOp("(");
    Expr e;
    e.kind = Expr::Kind::Cast;
    e.args.push_back(expression());
    expectWord("as");
    castType(&e);
    expectOp(")");
    return e;
}

// CONVERT(type, x [, style]) with the styles the clients use: 102 and 111 (yyyy.mm.dd and
// yyyy/mm/dd) between texts and date-times.
Expr StatementParser::convertExpr()
{
    Nest nest(*this);
    expectWord("convert");
    expectOp("(");
    // Serves only to receive op and castLength from castType(), because here the type comes before
    // the value.
    Expr type;
    castType(&type);
    expectOp(",");
    Expr x = expression();
    int style = 0;
    if (acceptOp(",")) {
        const Literal s = literal(false);
        if (s.kind != Literal::Kind::Integer || (s.integer != 102 && s.integer != 111))
            throw Refusal{kUnsupported + QStringLiteral("convert style")};
        style = int(s.integer);
    }
    expectOp(")");
    Expr e;
    if (type.op == QLatin1String("datetime")) {
        // getdate() is a date-time already, so converting it to one returns it unchanged, whatever
        // the style.
        if (x.kind == Expr::Kind::Now) return x;
        e.kind = style ? Expr::Kind::DateOfText : Expr::Kind::Cast;
        e.op = QStringLiteral("datetime");
    } else if (type.op == QLatin1String("text") && style) {
        // The day of getdate() in style 111 only ever meets date columns: it stays a date.
        if (x.kind == Expr::Kind::Now && style == 111) {
            e.kind = Expr::Kind::Today;
            return e;
        }
        e.kind = Expr::Kind::DateText;
        // op carries the separator of the wanted text: "/" for style 111 and "." for 102.
        e.op = style == 111 ? QStringLiteral("/") : QStringLiteral(".");
    } else if (style) {
        throw Refusal{kUnsupported + QStringLiteral("convert")};
    } else {
        // Copying the whole node brings castLength along with op.
        e = type;
        e.kind = Expr::Kind::Cast;
    }
    e.args.push_back(std::move(x));
    return e;
}

// ---- queries

Select StatementParser::select()
{
    Select s = selectBody();
    // Names wait until the query is read, because the select list comes before the FROM that
    // explains it. Only the outermost query starts here; resolveSelect() goes down into nested
    // ones itself.
    resolveSelect(s, nullptr);
    return s;
}

Select StatementParser::selectBody()
{
    Nest nest(*this);
    expectWord("select");
    Select s;
    s.distinct = acceptWord("distinct");
    // TOP belongs to the one grammar and LIMIT, read at the end, to the other; both land in s.top.
    if (!grammar_.typed && acceptWord("top")) {
        const bool paren = acceptOp("(");
        // Bound, and only its sign is checked, which is a token of the shape of its own.
        const Literal n = literal();
        if (n.kind != Literal::Kind::Integer || n.integer < 0) refuse(QStringLiteral("top"));
        if (paren) expectOp(")");
        s.top = n;
    }
    do {
        SelectItem item;
        if (acceptOp("*")) {
            item.expr.kind = Expr::Kind::Star;
        } else if (atName() && atOp(".", 1) && atOp("*", 2)) {
            item.expr.kind = Expr::Kind::Star;
            item.expr.qualifier = name();
            pos_ += 2;
        } else {
            item.expr = expression();
            item.alias = alias();
        }
        s.items.push_back(std::move(item));
    } while (acceptOp(","));
    if (acceptWord("from")) {
        const auto source = [&](TableRef& r) {
            if (grammar_.typed && acceptOp("(")) {
                // A nested query, named by its alias.
                Nest nest(*this);
                if (!atWord("select")) refuse(current());
                r.query = std::make_shared<Select>(selectBody());
                expectOp(")");
                // Aliases are kept in lower case because resolveExpr() compares them with
                // qualifiers folded the same way.
                r.alias = alias().toLower();
                if (r.alias.isEmpty()) refuse(current());
                return;
            }
            r.table = tableName();
            r.alias = alias().toLower();
        };
        TableRef first;
        source(first);
        s.from.push_back(std::move(first));
        for (;;) {
            TableRef r;
            if (acceptOp(",")) {
                r.join = TableRef::Join::Comma;
            } else if (grammar_.typed && acceptWord("cross")) {
                expectWord("join");
                r.join = TableRef::Join::Cross;
            } else if (atWord("join") || atWord("inner")) {
                acceptWord("inner");
                expectWord("join");
                r.join = TableRef::Join::Inner;
            } else if (acceptWord("left")) {
                acceptWord("outer");
                expectWord("join");
                r.join = TableRef::Join::Left;
            } else {
                // "right" and "full" also end the list here; as keywords they cannot slip in as
                // the alias of the table before them.
                break;
            }
            source(r);
            // A comma or cross join has no condition of its own, while inner and left joins must
            // have one.
            if (r.join != TableRef::Join::Comma && r.join != TableRef::Join::Cross) {
                expectWord("on");
                r.on = expression();
            }
            s.from.push_back(std::move(r));
        }
    }
    if (acceptWord("where")) s.where = expression();
    if (acceptWord("group")) {
        expectWord("by");
        do
            s.groupBy.push_back(expression());
        while (acceptOp(","));
    }
    if (acceptWord("having")) s.having = expression();
    if (acceptWord("order")) {
        expectWord("by");
        do {
            OrderItem o;
            o.expr = expression();
            if (acceptWord("desc"))
                o.descending = true;
            else
                acceptWord("asc");
            s.orderBy.push_back(std::move(o));
        } while (acceptOp(","));
    }
    if (grammar_.typed && acceptWord("limit")) {
        const Literal n = literal();
        if (n.kind != Literal::Kind::Integer || n.integer < 0) refuse(QStringLiteral("limit"));
        s.top = n;
    }
    return s;
}

// ---- names

namespace
{
// A value without names: a literal or NULL, alone or under one operator or conversion.
bool namelessValue(const Expr& e)
{
    const auto leaf = [](const Expr& x) {
        return (x.kind == Expr::Kind::Literal || x.kind == Expr::Kind::Null) && x.args.empty() &&
               !x.select;
    };
    if (leaf(e)) return true;
    // Looks one level down only: 1 + 2 passes, (1 + 2) * 3 does not. A false answer costs nothing
    // but the full walk through the tree.
    return e.kind != Expr::Kind::Column && e.kind != Expr::Kind::Star && !e.select &&
           std::all_of(e.args.begin(), e.args.end(), leaf);
}
} // namespace

// For an expression read outside a query, against tables the caller names. There is no query
// around it and no output name it could mean.
void StatementParser::resolve(Expr& e, const std::vector<ScopeTable>& tables)
{
    if (namelessValue(e)) return; // nothing in it to resolve
    Scope scope;
    scope.tables = tables;
    resolveExpr(e, scope, nullptr);
}

void StatementParser::resolveSelect(Select& s, const Scope* outer)
{
    Nest nest(*this);
    Scope scope;
    scope.outer = outer;
    QSet<QString> names;
    for (TableRef& r : s.from) {
        // With an alias a table answers to that alone: in "from t a" the qualifier a is known and
        // t is not. The same table twice therefore needs an alias on at least one of them.
        const QString n = r.alias.isEmpty() ? r.table : r.alias;
        if (names.contains(n))
            throw Refusal{kUnsupported + QStringLiteral("نام تکراري ") + shown(n), n};
        names.insert(n);
        if (r.query) {
            // A nested query sees no table of the query around it.
            resolveSelect(*r.query, nullptr);
            // Held by shared pointer, so the list the scope points to stays in place when more are
            // added. It is built after the nested query has been resolved, because outputColumns()
            // reads the lower-case names that leaves.
            nestedColumns_.push_back(std::make_shared<QStringList>(outputColumns(*r.query)));
            scope.tables.push_back({n, QString(), nestedColumns_.back().get()});
        } else {
            scope.tables.push_back({n, r.table});
        }
    }
    QStringList outputNames;
    for (SelectItem& item : s.items) {
        resolveExpr(item.expr, scope, nullptr);
        if (!item.alias.isEmpty()) outputNames.append(item.alias.toLower());
    }
    // Conditions are resolved with the complete FROM list in scope, which includes tables joined
    // further on.
    for (TableRef& r : s.from)
        if (r.on) resolveExpr(*r.on, scope, nullptr);
    if (s.where) resolveExpr(*s.where, scope, nullptr);
    for (Expr& g : s.groupBy)
        resolveExpr(g, scope, nullptr);
    if (s.having) resolveExpr(*s.having, scope, nullptr);
    // Only ORDER BY may name an alias of the select list; the other clauses pass null and see
    // table columns alone.
    for (OrderItem& o : s.orderBy)
        resolveExpr(o.expr, scope, &outputNames);
}

bool StatementParser::scopeHasColumn(const ScopeTable& t, const QString& column) const
{
    // A nested query brings its own list, already in lower case; the catalogue is asked only for a
    // real table.
    if (t.columns) return t.columns->contains(column.toLower());
    const CatalogTable* c = catalog_.table(t.table);
    return c && catalog_.hasColumn(*c, column);
}

// The names of a resolved query's columns, as a query around it reads them.
QStringList StatementParser::outputColumns(const Select& s) const
{
    QStringList out;
    // An expression without an alias gives no name, so a query around it cannot refer to that
    // item.
    for (const SelectItem& item : s.items) {
        if (!item.alias.isEmpty()) {
            out << item.alias.toLower();
        } else if (item.expr.kind == Expr::Kind::Column) {
            out << item.expr.column;
        } else if (item.expr.kind == Expr::Kind::Star) {
            for (const TableRef& r : s.from) {
                const QString n = r.alias.isEmpty() ? r.table : r.alias;
                // After resolving, the qualifier is in lower case like n, so "a.*" takes the
                // columns of a and passes over the other tables.
                if (!item.expr.qualifier.isEmpty() && item.expr.qualifier != n) continue;
                if (r.query) {
                    out << outputColumns(*r.query);
                } else if (const CatalogTable* c = catalog_.table(r.table)) {
                    out << c->columns;
                }
            }
        }
    }
    return out;
}

// A typed query names no secret column, wherever it stands.
void StatementParser::refuseSecret() const
{
    if (grammar_.refusedColumns.isEmpty()) return;
    const auto t = peek();
    // Compared without quotes and in lower case, so no way of quoting a name gets it past the
    // list, whose entries have to be in lower case.
    if (t && (t->kind == Token::Word || t->kind == Token::Name) &&
        grammar_.refusedColumns.contains(t->value().toLower()))
        refuse(current());
}

// Checks the names of a tree and rewrites them in place to the lower-case form. It searches the
// innermost query first and then outwards, and throws Refusal for a name that no level knows.
void StatementParser::resolveExpr(Expr& e, const Scope& scope, const QStringList* outputNames)
{
    Nest nest(*this);
    if (e.kind == Expr::Kind::Column || e.kind == Expr::Kind::Star) {
        if (e.qualifier.isEmpty()) {
            if (e.kind == Expr::Kind::Star) return;
            // The first table that has the column ends the search, so a nested query's own column
            // hides one of the same name in the query around it.
            for (const Scope* s = &scope; s; s = s->outer)
                for (const ScopeTable& t : s->tables)
                    if (scopeHasColumn(t, e.column)) {
                        e.column = e.column.toLower();
                        return;
                    }
            // Tried last: where a table column and an alias share a name, the column is found
            // first.
            if (outputNames && outputNames->contains(e.column.toLower())) {
                e.column = e.column.toLower();
                return;
            }
            throw Refusal{kUnsupported + QStringLiteral("ستون ناشناخته ") + shown(e.column),
                          e.column};
        }
        const QString q = e.qualifier.toLower();
        for (const Scope* s = &scope; s; s = s->outer) {
            for (const ScopeTable& t : s->tables) {
                if (t.name != q) continue;
                e.qualifier = q;
                if (e.kind == Expr::Kind::Star) return;
                // Once the qualifier has named a table the search is over; a table of the same
                // name further out is not tried.
                if (!scopeHasColumn(t, e.column))
                    throw Refusal{kUnsupported + QStringLiteral("ستون ناشناخته ") + shown(e.column),
                                  e.column};
                e.column = e.column.toLower();
                return;
            }
        }
        throw Refusal{kUnsupported + QStringLiteral("نام ناشناخته ") + shown(e.qualifier),
                      e.qualifier};
    }
    if (e.kind == Expr::Kind::Star) return;
    for (Expr& a : e.args)
        resolveExpr(a, scope, outputNames);
    // This scope becomes the outer one, which lets a nested query use columns of the query around
    // it. The aliases are not passed on.
    if (e.select) resolveSelect(*e.select, &scope);
}

} // namespace sqltree
