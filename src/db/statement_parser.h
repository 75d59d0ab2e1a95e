#pragma once

#include "db/sql_tokenizer.h"
#include "db/statement_form.h"
#include "db/statement_tree.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>
#include <optional>
#include <vector>

// Reads the statements of a text into trees: the central site's requests, and the queries users
// type in the program. The text is split into tokens by the program's tokenizer in the
// grammar's dialect; a token of a kind no statement uses (dollar quotes, parameters, backticks,
// unknown operators, an unclosed quote or comment) refuses the text. Statements end at ";" or
// where a new statement starts after the previous one is complete, so that lists joined by line
// breaks are taken. Every name is resolved against the catalogue and every function against a
// fixed list; the forms are the grammar's.
namespace sqltree
{

class Catalog;

// How a text is read.
struct Grammar {
    db::SqlDialect tokens = db::SqlDialect::SqlServer;
    const std::vector<StatementForm>* forms = nullptr;
    // A query a user typed in the program (typedQuery()): in the program's own dialect
    // (tokens Sqlite or Postgres), its functions of their own fixed list, a nested query in a
    // FROM, CROSS JOIN and LIMIT; no TOP, CONVERT or getdate(), no schema before a table. A
    // token no rule takes is refused where the reading meets it, named as written.
    bool typed = false;
    // Names no column may have wherever it stands (lower case).
    QSet<QString> refusedColumns;
    // A typed grammar's functions beyond its fixed list (lower case name, argument count): the
    // program's own that a kind of stored condition calls.
    QHash<QString, int> moreFunctions;
};

// The statements a batch has read, by the tokens their reading looked at, so that a statement
// whose tokens are the same but for the values of its bound literals (the rows of a send) is
// not read again: it takes the tree read before with its own values. Every token is still
// checked as the tokenizer gives it; only the descent is spared. Kept for one batch.
class ParsedShapes
{
public:
    ParsedShapes();
    ~ParsedShapes();
    ParsedShapes(const ParsedShapes&) = delete;
    ParsedShapes& operator=(const ParsedShapes&) = delete;

    static constexpr int kMost = 32;            // shapes kept, the most recently met first
    static constexpr qsizetype kLongest = 4096; // tokens of a shape at most
    static constexpr int kMostNumbered = 256;   // shapes a batch may name by number

    // The statement of the numbered shape with these values; null when there is none.
    std::unique_ptr<Statement> statement(int number, std::vector<Literal> values) const;

    struct Written; // what a shape's statement wrote the first time

private:
    friend class StatementParser;
    struct Shape;
    struct Numbered {
        std::shared_ptr<const Statement> statement;
        std::shared_ptr<Written> written;
    };
    std::vector<Shape> shapes_;
    std::vector<Numbered> numbered_;
};

// A statement as the number of its shape and the values of its bound literals.
struct ShapedRow {
    int shape = -1;
    std::vector<Literal> values;
};

// The functions a typed query may call, lower case (the authorizer's list too).
QStringList typedFunctionNames();

class StatementParser
{
public:
    StatementParser(const QString& text, const Catalog& catalog, const Grammar& grammar);

    // A typed grammar's one query: SELECT and nothing after it; throws Refusal.
    Select typedQuery();

    // Every statement of the text in order; throws Refusal. With shapes, a statement of a
    // shape read before takes that reading (see ParsedShapes).
    std::vector<std::unique_ptr<Statement>> statements(ParsedShapes* shapes = nullptr);
    // Every statement of the text as a numbered shape and its values (see
    // ParsedShapes::statement); empty when one of them has no shape that can be numbered.
    // Throws Refusal as statements() does.
    std::optional<std::vector<ShapedRow>> shapedRows(ParsedShapes& shapes);

    // For the statement forms: the token cursor, ignoring case for words.
    bool atEnd() const
    {
        if (pos_ < tokens_.size()) return false;
        endSeen_ = true;
        return true;
    }
    bool atWord(const char* word, int ahead = 0) const;
    bool acceptWord(const char* word);
    void expectWord(const char* word);
    bool atOp(const char* op, int ahead = 0) const;
    bool acceptOp(const char* op);
    void expectOp(const char* op);
    // The text of the current token, for a refusal.
    QString current() const;
    [[noreturn]] void refuse(const QString& what) const;
    // True when a statement form starts at the cursor.
    bool atStatementStart() const;

    // Parts of statements.
    std::unique_ptr<Statement> statement(); // one statement of any form
    Select select();                        // SELECT ..., with its names resolved
    Expr expression();                      // names left for resolve()
    QString tableName();                    // a catalogue table, [dbo.] allowed
    QString columnOf(const QString& table); // a column of that table, checked
    QString alias();                        // an optional alias: [AS] name; empty when none
    // A literal value (a number may have a sign). Bound: it is a value the statement binds;
    // otherwise its text shapes the statement (a length, a style) and must stay as written.
    Literal literal(bool bound = true);

    // Checks the names of an expression in the scope of these tables (alias or name, table).
    struct ScopeTable {
        QString name; // the alias when one was given, else the table
        QString table;
        const QStringList* columns = nullptr; // a nested query's columns (table empty)
    };
    void resolve(Expr& e, const std::vector<ScopeTable>& tables);

    // Guards the parser's recursion: statements, expressions and queries nested this deep
    // are refused.
    static constexpr int kMaxDepth = 48;
    struct Nest {
        explicit Nest(StatementParser& p);
        ~Nest() { --p_.depth_; }
        StatementParser& p_;
    };

private:
    // A token is a view into the request's text; a name or a text is unquoted only when it
    // is taken.
    struct Token {
        enum Kind { Word, Name, Text, Number, Op };
        Kind kind = Op;
        QStringView text;     // Word, Op, Number: as written; Name, Text: between the quotes
        char16_t quote = 0;   // Name, Text: the closing quote, which stands doubled for itself
        bool keyword() const; // Word: one of the words no name may be
        bool escaped() const { return quote && text.contains(QChar(quote)); }
        QString value() const; // Name: unquoted; Text: the value; others as written
    };
    struct Scope;

    void tokenize();
    Token token(qsizetype at) const;
    static bool literalOf(const Token& t, bool negative, Literal* out);
    std::unique_ptr<Statement> shapedStatement(ParsedShapes& shapes);
    ParsedShapes::Shape* readShaped(ParsedShapes& shapes, std::vector<Literal>* values,
                                    std::unique_ptr<Statement>* read);
    bool matches(const ParsedShapes::Shape& shape, qsizetype start) const;
    void seen(qsizetype at) const
    {
        if (at >= tokens_.size())
            endSeen_ = true;
        else if (at >= seenTo_)
            seenTo_ = at + 1;
    }
    // The text of the token this far ahead when it is an operator (op) or a word; else empty.
    QStringView rawText(int ahead, bool op) const;
    std::optional<Token> peek(int ahead = 0) const
    {
        const qsizetype at = pos_ + ahead;
        seen(at);
        if (at >= tokens_.size()) return std::nullopt;
        return token(at);
    }
    QString name(); // a word or quoted name, unquoted
    bool atName() const;
    bool atAliasWord() const;

    Expr orExpr();
    Expr andExpr();
    Expr notExpr();
    Expr predicate();
    Expr additive();
    Expr multiplicative();
    Expr unary();
    Expr primary();
    Expr functionCall(const QString& name);
    Expr caseExpr();
    Expr castExpr();
    Expr convertExpr();
    void castType(Expr* e);
    Select selectBody();
    void resolveSelect(Select& s, const Scope* outer);
    bool scopeHasColumn(const ScopeTable& t, const QString& column) const;
    QStringList outputColumns(const Select& s) const;
    void refuseSecret() const;
    void resolveExpr(Expr& e, const Scope& scope, const QStringList* outputNames);

    const Catalog& catalog_;
    const Grammar& grammar_;
    const QString text_;      // the tokens point into it
    QList<db::SqlToken> raw_; // the tokens as written, for a typed grammar's refusals
    std::vector<std::shared_ptr<QStringList>> nestedColumns_;
    // The tokenizer's tokens without blanks and comments; a name's or a text's range is
    // narrowed to what stands between its quotes.
    QList<db::SqlToken> tokens_;
    qsizetype pos_ = 0;
    int depth_ = 0;
    // What the reading of the current statement looked at and bound, for ParsedShapes.
    struct Bound {
        qsizetype token;
        bool negative;
        Literal::Kind kind;
    };
    mutable qsizetype seenTo_ = 0; // one past the furthest token looked at
    mutable bool endSeen_ = false; // the reading looked past the last token
    std::vector<Bound> bound_;
    bool shapeOnly_ = true; // false when a bound value changed the tree
};

} // namespace sqltree
