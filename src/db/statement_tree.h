#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// A statement as a tree (the central site's statements, and the queries users type). Names in it
// are the catalogue's (checked, lower case), literals are values that are bound when the statement
// is written again; nothing of the request's text survives otherwise.
namespace sqltree
{

enum class SqlDialect { SQLite, PostgreSQL };

// Why a request is refused; the text is Persian and goes to the client as a fault.
struct Refusal {
    explicit Refusal(QString text, QString word = {}) : text(std::move(text)), word(std::move(word))
    {
    }
    QString text;
    QString word; // the token refused, as written, when one is named
};

struct Literal {
    enum class Kind {
        Integer,
        Decimal,
        Text,
        Null
    }; // Null: only in the site's own rows, never parsed
    Kind kind = Kind::Text;
    qint64 integer = 0;
    QString text; // Decimal: the number as written (digits and one dot); Text: the value
    // The literal's place among the bound literals of its statement, in the order they were
    // read; -1 for a value the parser made itself.
    int source = -1;
};

struct Select;

struct Expr {
    enum class Kind {
        Literal,     // literal
        Null,        // NULL
        Column,      // qualifier.column (qualifier empty when not written)
        Star,        // * or qualifier.*
        Function,    // name(args) from the fixed list; distinct for count(distinct x)
        CountAll,    // count(*)
        Unary,       // op args[0]: "-", "+", "NOT"
        Binary,      // args[0] op args[1]
        IsNull,      // args[0] IS [NOT] NULL
        InList,      // args[0] [NOT] IN (args[1..])
        InSelect,    // args[0] [NOT] IN (select)
        Between,     // args[0] [NOT] BETWEEN args[1] AND args[2]
        Like,        // args[0] [NOT] LIKE args[1]
        Exists,      // [NOT] EXISTS (select)
        Subquery,    // (select) as a value
        Case,        // CASE [args[0] when operand] WHEN .. THEN .. [ELSE ..] END: see caseOperand
        Cast,        // CAST(args[0] AS type), CONVERT(type, args[0])
        DateText,    // CONVERT(varchar, args[0], 111 or 102): the date as yyyy/mm/dd or yyyy.mm.dd
        DateOfText,  // CONVERT(datetime, args[0], 102 or 111): a text yyyy/mm/dd as a date-time
        Now,         // getdate()
        Today,       // CONVERT(varchar, getdate(), 111): the day's start
        DaysFromNow, // getdate() +/- n: args[0] the signed number of days
        Paren,       // ( args[0] )
    };
    Kind kind = Kind::Null;
    QString op; // Unary/Binary operator; Function name; Cast type; DateText separator
    Literal literal;
    QString qualifier; // Column, Star
    QString column;    // Column
    bool negated = false;
    bool distinct = false;
    bool caseOperand = false; // Case: args[0] is the operand; then WHEN/THEN pairs; then ELSE
    bool caseElse = false;
    std::vector<Expr> args;
    std::shared_ptr<Select> select;
    int castLength = 0; // Cast to a text type: its length, 0 when none was given
    int height = 1;     // levels of operators below and with this one
};

struct TableRef {
    enum class Join { First, Comma, Inner, Left, Cross };
    Join join = Join::First;
    QString table; // catalogue name; empty for a nested query
    QString alias; // checked name, lower case; empty when none (never for a nested query)
    std::optional<Expr> on;
    std::shared_ptr<Select> query; // FROM (SELECT ...) alias: a typed query's nested query
};

struct SelectItem {
    Expr expr;
    QString alias; // checked name as written; empty when none
};

struct OrderItem {
    Expr expr;
    bool descending = false;
};

struct Select {
    bool distinct = false;
    std::optional<Literal> top;
    std::vector<SelectItem> items;
    std::vector<TableRef> from;
    std::optional<Expr> where;
    std::vector<Expr> groupBy;
    std::optional<Expr> having;
    std::vector<OrderItem> orderBy;
};

} // namespace sqltree
