/*
 * Turns a statement tree back into SQL text for SQLite or PostgreSQL and gathers its values beside
 * the text. select() writes the clauses and expr() the operators, and they call each other for
 * nested queries. Both append to one BoundSql, so the text and the parameter list grow together
 * and a nested query continues its parent's numbering. A caller writes its tree and then calls
 * take() once, at the end. The tree must be checked beforehand: names are quoted here but not
 * looked up.
 */
#include "db/statement_render.h"

#include <charconv>

namespace sqltree
{

QVariant boundValue(const Literal& l)
{
    // A decimal is kept as text in the tree and becomes a double only here, so "12.50" is bound as
    // 12.5. Null leaves the switch and gives an invalid QVariant.
    switch (l.kind) {
    case Literal::Kind::Integer:
        return QVariant(qlonglong(l.integer));
    case Literal::Kind::Decimal:
        return QVariant(l.text.toDouble());
    case Literal::Kind::Text:
        return QVariant(l.text);
    case Literal::Kind::Null:
        break;
    }
    return {};
}

// Takes only a C string, so a QString from the tree cannot be streamed in by accident; names and
// values have to go through name(), asWritten() or param().
SqlWriter& SqlWriter::operator<<(const char* ownText)
{
    out_.sql += QLatin1String(ownText);
    return *this;
}

void SqlWriter::name(const QString& checkedName)
{
    out_.sql += QLatin1Char('"');
    // Catalogue names are lower case already: written as they are.
    bool plain = true;
    // An upper-case ASCII letter, a quote or any character beyond ASCII sends the name down the
    // slower path, which lowers its case and doubles its quotes. Other names are appended without
    // a copy.
    for (const QChar c : checkedName) {
        const char16_t u = c.unicode();
        if ((u >= u'A' && u <= u'Z') || u == u'"' || u > 0x7f) {
            plain = false;
            break;
        }
    }
    if (plain) {
        out_.sql += checkedName;
    } else {
        QString quoted = checkedName.toLower();
        quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
        out_.sql += quoted;
    }
    out_.sql += QLatin1Char('"');
}

void SqlWriter::asWritten(const QString& checkedName)
{
    QString quoted = checkedName;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    out_.sql += QLatin1Char('"') + quoted + QLatin1Char('"');
}

void SqlWriter::param(const Literal& value)
{
    // The value is stored before its placeholder is written, so the size of the list is already
    // the 1-based number PostgreSQL expects: the first value gives $1. The list follows the order
    // of writing, not Literal::source, and with plain question marks that order is all that ties a
    // value to its place.
    out_.params.push_back(value);
    if (sqlite() || questionMarks_) {
        out_.sql += QLatin1Char('?');
        return;
    }
    char number[24];
    const auto r = std::to_chars(number, number + sizeof number, out_.params.size());
    out_.sql += QLatin1Char('$');
    out_.sql += QLatin1StringView(number, r.ptr - number);
}

BoundSql SqlWriter::take()
{
    // Moves the text and the values out, so the writer is not meant to be written to afterwards.
    return std::move(out_);
}

namespace
{

void column(SqlWriter& w, const Expr& e)
{
    // The qualifier serves a star as well as a column, giving "t".* or "t"."id".
    if (!e.qualifier.isEmpty()) {
        w.name(e.qualifier);
        w << ".";
    }
    if (e.kind == Expr::Kind::Star)
        w << "*";
    else
        w.name(e.column);
}

} // namespace

void SqlWriter::expr(const Expr& e)
{
    const bool lite = sqlite();
    switch (e.kind) {
    case Expr::Kind::Literal:
        param(e.literal);
        return;
    case Expr::Kind::Null:
        *this << "NULL";
        return;
    case Expr::Kind::Column:
    case Expr::Kind::Star:
        column(*this, e);
        return;
    case Expr::Kind::Function: {
        // Appended without quoting, so op must hold a name from the parser's function list and
        // never free text.
        out_.sql += e.op; // a canonical name of the fixed list
        *this << (e.distinct ? "(DISTINCT " : "(");
        for (size_t i = 0; i < e.args.size(); ++i) {
            if (i) *this << ", ";
            expr(e.args[i]);
        }
        *this << ")";
        return;
    }
    case Expr::Kind::CountAll:
        *this << "count(*)";
        return;
    case Expr::Kind::Unary:
        *this << (e.op == QLatin1String("NOT") ? "(NOT "
                  : e.op == QLatin1String("-") ? "(- "
                                               : "(+ ");
        expr(e.args[0]);
        *this << ")";
        return;
    case Expr::Kind::Binary: {
        // The operator is looked up here and the constant from this table is written, not the
        // string in the tree. An operator added to the parser needs an entry here too. The
        // brackets around each operation keep the grouping of the tree whatever precedence the
        // database gives its operators.
        static const char* const ops[] = {"OR", "AND", "=", "<>", "<=", ">=", "<",
                                          ">",  "+",   "-", "*",  "/",  "%",  "||"};
        const char* op = nullptr;
        for (const char* o : ops)
            if (e.op == QLatin1String(o)) op = o;
        Q_ASSERT(op);
        *this << "(";
        expr(e.args[0]);
        *this << " " << op << " ";
        expr(e.args[1]);
        *this << ")";
        return;
    }
    case Expr::Kind::IsNull:
        *this << "(";
        expr(e.args[0]);
        *this << (e.negated ? " IS NOT NULL)" : " IS NULL)");
        return;
    case Expr::Kind::InList:
        *this << "(";
        expr(e.args[0]);
        *this << (e.negated ? " NOT IN (" : " IN (");
        // args[0] is the value tested, so the list itself starts at 1.
        for (size_t i = 1; i < e.args.size(); ++i) {
            if (i > 1) *this << ", ";
            expr(e.args[i]);
        }
        *this << "))";
        return;
    case Expr::Kind::InSelect:
        *this << "(";
        expr(e.args[0]);
        *this << (e.negated ? " NOT IN (" : " IN (");
        select(*e.select);
        *this << "))";
        return;
    case Expr::Kind::Between:
        *this << "(";
        expr(e.args[0]);
        *this << (e.negated ? " NOT BETWEEN " : " BETWEEN ");
        expr(e.args[1]);
        *this << " AND ";
        expr(e.args[2]);
        *this << ")";
        return;
    case Expr::Kind::Like:
        *this << "(";
        expr(e.args[0]);
        *this << (e.negated ? " NOT LIKE " : " LIKE ");
        expr(e.args[1]);
        *this << ")";
        return;
    case Expr::Kind::Exists:
        *this << (e.negated ? "(NOT EXISTS (" : "(EXISTS (");
        select(*e.select);
        *this << "))";
        return;
    case Expr::Kind::Subquery:
        *this << "(";
        select(*e.select);
        *this << ")";
        return;
    case Expr::Kind::Paren:
        *this << "(";
        expr(e.args[0]);
        *this << ")";
        return;
    case Expr::Kind::Case: {
        *this << "CASE";
        size_t i = 0;
        if (e.caseOperand) {
            *this << " ";
            expr(e.args[i++]);
        }
        // Leaves the ELSE value out of the pairs. With an operand, two pairs and an ELSE there are
        // 6 args: pairsEnd is 5, the pairs start at 1 and 3, and args[5] is written after ELSE.
        const size_t pairsEnd = e.caseElse ? e.args.size() - 1 : e.args.size();
        for (; i + 1 < e.args.size() && i < pairsEnd; i += 2) {
            *this << " WHEN ";
            expr(e.args[i]);
            *this << " THEN ";
            expr(e.args[i + 1]);
        }
        if (e.caseElse) {
            *this << " ELSE ";
            expr(e.args.back());
        }
        *this << " END";
        return;
    }
    case Expr::Kind::Cast: {
        // SQLite has no date-time type, and a CAST to that name would turn '2024-03-05' into the
        // number 2024; its datetime() function gives a date-time text instead.
        if (e.op == QLatin1String("datetime")) {
            *this << (lite ? "datetime(" : "CAST(");
            expr(e.args[0]);
            *this << (lite ? ")" : " AS timestamp)");
            return;
        }
        *this << "CAST(";
        expr(e.args[0]);
        if (e.op == QLatin1String("integer"))
            *this << " AS integer)";
        else if (e.op == QLatin1String("bigint"))
            *this << " AS bigint)";
        else if (e.op == QLatin1String("real"))
            *this << (lite ? " AS real)" : " AS double precision)");
        else
            *this << (lite ? " AS text)" : " AS varchar)");
        return;
    }
    case Expr::Kind::DateText: {
        // The separator held in op chooses the pattern: "/" gives 2024/03/05, anything else
        // 2024.03.05.
        const bool slash = e.op == QLatin1String("/");
        if (lite) {
            *this << (slash ? "strftime('%Y/%m/%d', " : "strftime('%Y.%m.%d', ");
            expr(e.args[0]);
            *this << ")";
        } else {
            *this << "to_char(";
            expr(e.args[0]);
            *this << (slash ? ", 'YYYY/MM/DD')" : ", 'YYYY.MM.DD')");
        }
        return;
    }
    case Expr::Kind::DateOfText:
        // SQLite reads dates only with hyphens, so both separators are replaced first: 2024/03/05
        // and 2024.03.05 both become 2024-03-05. PostgreSQL's to_timestamp gives a time with a
        // zone, which the CAST removes.
        if (lite) {
            *this << "datetime(replace(replace(";
            expr(e.args[0]);
            *this << ", '/', '-'), '.', '-'))";
        } else {
            *this << "CAST(to_timestamp(";
            expr(e.args[0]);
            *this << ", 'YYYY/MM/DD') AS timestamp)";
        }
        return;
    // Local time in whole seconds on both databases; the (0) drops the fraction PostgreSQL would
    // otherwise keep.
    case Expr::Kind::Now:
        *this << (lite ? "datetime('now', 'localtime')" : "localtimestamp(0)");
        return;
    case Expr::Kind::Today:
        *this << (lite ? "datetime('now', 'localtime', 'start of day')"
                       : "CAST(current_date AS timestamp)");
        return;
    case Expr::Kind::DaysFromNow:
        // SQLite takes the shift as a text modifier, so -3 is joined to ' days' and read as '-3
        // days'. PostgreSQL multiplies a one-day interval by the same number.
        if (lite) {
            *this << "datetime('now', 'localtime', ";
            expr(e.args[0]);
            *this << " || ' days')";
        } else {
            *this << "(localtimestamp(0) + ";
            expr(e.args[0]);
            *this << " * interval '1 day')";
        }
        return;
    }
}

void SqlWriter::select(const Select& s)
{
    *this << (s.distinct ? "SELECT DISTINCT " : "SELECT ");
    for (size_t i = 0; i < s.items.size(); ++i) {
        if (i) *this << ", ";
        expr(s.items[i].expr);
        if (!s.items[i].alias.isEmpty()) {
            *this << " AS ";
            if (questionMarks_)
                asWritten(s.items[i].alias); // the program's columns keep the case typed
            else
                name(s.items[i].alias);
        }
    }
    // Each entry writes the separator or join word that leads to it, so the first one must be
    // Join::First for the FROM to appear.
    for (const TableRef& r : s.from) {
        switch (r.join) {
        case TableRef::Join::First:
            *this << " FROM ";
            break;
        case TableRef::Join::Comma:
            *this << ", ";
            break;
        case TableRef::Join::Inner:
            *this << " INNER JOIN ";
            break;
        case TableRef::Join::Left:
            *this << " LEFT JOIN ";
            break;
        case TableRef::Join::Cross:
            *this << " CROSS JOIN ";
            break;
        }
        // A nested query is written by this same writer, so its values take their place among the
        // outer ones in the order of the text.
        if (r.query) {
            *this << "(";
            select(*r.query);
            *this << ")";
        } else if (relation) {
            relation(*this, r.table);
            // The callback may put something other than the plain name here. With no alias, the
            // table's own name is added as one, so that columns qualified by the table name still
            // resolve.
            if (r.alias.isEmpty()) {
                *this << " ";
                name(r.table);
            }
        } else {
            name(r.table);
        }
        if (!r.alias.isEmpty()) {
            *this << " ";
            name(r.alias);
        }
        if (r.on) {
            *this << " ON ";
            expr(*r.on);
        }
    }
    if (s.where) {
        *this << " WHERE ";
        expr(*s.where);
    }
    for (size_t i = 0; i < s.groupBy.size(); ++i) {
        *this << (i ? ", " : " GROUP BY ");
        expr(s.groupBy[i]);
    }
    if (s.having) {
        *this << " HAVING ";
        expr(*s.having);
    }
    for (size_t i = 0; i < s.orderBy.size(); ++i) {
        *this << (i ? ", " : " ORDER BY ");
        expr(s.orderBy[i].expr);
        if (s.orderBy[i].descending) *this << " DESC";
    }
    // Both dialects want the row limit at the end, so its value is bound last although TOP stands
    // first in the request: SELECT TOP 5 ... WHERE a = 7 gives the parameters 7, 5.
    if (s.top) {
        *this << " LIMIT ";
        param(*s.top);
    }
}

} // namespace sqltree
