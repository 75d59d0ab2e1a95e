/*
 * Turns a report statement into SQL text together with the values for its parameter marks.
 * assembleReportSql builds select, from, where, group and order parts, then joins them into the
 * query and the count test; a file with a source statement makes it call itself for a nested
 * select. Expressions and conditions are rendered recursively, with the dialect supplying the
 * spelling. Text and parameters travel together in ReportSqlText, and because the marks are
 * positional, pieces must be appended in the order in which their marks appear. The spelling of
 * some fixed words matters, as later steps compare against them.
 */
#include "db/connection.h"
#include "db/values.h"
#include "server/reports/report_sql.h"
#include "server/reports/report_sql_dialect.h"

namespace server
{

namespace
{

// Trims what the old texts trimmed: every character up to the blank.
QString trimBlanks(const QString& s)
{
    // In a text of blanks only, b runs up to e, the second loop does not start and the result is
    // empty.
    int b = 0;
    int e = int(s.size());
    while (b < e && s[b].unicode() <= 32)
        ++b;
    while (e > b && s[e - 1].unicode() <= 32)
        --e;
    return s.mid(b, e - b);
}

ReportSqlText plainSql(const QString& text)
{
    return {text, {}};
}

// In bound mode the value leaves the text as a question mark and joins the parameters; otherwise
// the dialect writes it into the text and there are no parameters. The stored text plays a part
// only in the second case.
ReportSqlText valueText(const QVariant& value, const QString& stored,
                        const ReportSqlDialect& dialect, ReportValues values)
{
    if (values == ReportValues::Bound) return {QStringLiteral("?"), {value}};
    return plainSql(dialect.literal(value, stored));
}

QString columnText(const ReportColumnRef& ref, const ReportStatement& s,
                   const ReportSqlDialect& dialect)
{
    return reportFileAlias(s, ref.file, dialect) + u'.' + dialect.name(ref.field);
}

// The text of a whole condition, without the word WHERE; empty when it has no term.
ReportSqlText conditionBody(const ReportWhere& where, const ReportStatement& s,
                            const ReportSqlDialect& dialect, ReportValues values)
{
    const ReportSqlText clause = BuildWhereClause(where, s, dialect, values);
    ReportSqlText body = clause;
    // BuildWhereClause starts its text with either of these two spellings, and the comparison is
    // case sensitive. A changed spelling there must be changed here too, or the word would end up
    // inside CASE WHEN. Only text is cut; the parameters stay as they are.
    for (const QString& head : {QStringLiteral(" WHERE "), QStringLiteral(" Where ")})
        if (body.text.startsWith(head)) {
            body.text = body.text.mid(head.size());
            break;
        }
    return body;
}

// Terms are joined by AND without outer brackets, so the caller has to supply those.
ReportSqlText termsJoined(const QList<ConditionTerm>& terms, const ReportStatement& s,
                          const ReportSqlDialect& dialect, ReportValues values)
{
    ReportSqlText out;
    for (int i = 0; i < terms.size(); ++i) {
        if (i) out.text += QStringLiteral(" AND ");
        out.append(ConditionSqlText(terms[i], s, dialect, values));
    }
    return out;
}

} // namespace

// Lookup files and the others are numbered separately, counting files of the same kind up to and
// including this one. Files in the order plain, lookup, plain get t1, m1, t2. The alias depends on
// the order of s.files, so that order must not change while a statement is being rendered.
QString reportFileAlias(const ReportStatement& s, int file, const ReportSqlDialect& dialect)
{
    const ReportFile& f = s.files.at(file);
    if (!dialect.generatedNames()) return f.storedAlias;
    int n = 0;
    for (int i = 0; i <= file; ++i)
        if (s.files[i].lookup == f.lookup) ++n;
    return (f.lookup ? QStringLiteral("m") : QStringLiteral("t")) + QString::number(n);
}

// Wrapping kinds render the inner expression first and then replace only its text, so parameters
// collected inside, for instance by a GroupCase under an Aggregate, are kept. The kinds made of
// column references alone carry no parameters. Each kind relies on its own fields: inner, formula
// or condition is dereferenced without a test, so the statement must have set it.
ReportSqlText reportExprText(const ReportExpr& e, const ReportStatement& s,
                             const ReportSqlDialect& dialect, ReportValues values)
{
    // Also handed to formula rendering, so that columns inside a formula get the same aliases and
    // quoting as columns elsewhere.
    const auto column = [&](const ReportColumnRef& ref) { return columnText(ref, s, dialect); };
    switch (e.kind) {
    case ReportExpr::Kind::Column:
        return plainSql(column(e.column));
    case ReportExpr::Kind::PersianDate: {
        ReportSqlText inner = reportExprText(*e.inner, s, dialect, values);
        inner.text = dialect.persianDate(inner.text);
        return inner;
    }
    case ReportExpr::Kind::Formula:
        return plainSql(e.formula->render(dialect, column));
    case ReportExpr::Kind::GroupCase:
        return BuildGroupCase(*e.condition, e.formula->render(dialect, column), s, dialect, values);
    case ReportExpr::Kind::Description: {
        QStringList parts;
        for (const ReportColumnRef& ref : e.description)
            parts << column(ref);
        return plainSql(dialect.description(parts));
    }
    case ReportExpr::Kind::CodeAndDescription: {
        ReportSqlText code = reportExprText(*e.inner, s, dialect, values);
        QStringList parts;
        for (const ReportColumnRef& ref : e.description)
            parts << column(ref);
        code.text = dialect.codeAndDescription(code.text, dialect.description(parts));
        return code;
    }
    case ReportExpr::Kind::Aggregate: {
        ReportSqlText inner = reportExprText(*e.inner, s, dialect, values);
        inner.text = e.function.toUpper() + u'(' + inner.text + u')';
        return inner;
    }
    }
    // Reached only by a kind value outside the enumeration; the switch has no default, which lets
    // a compiler warn when a new kind lacks a case.
    return {};
}

// The left side is rendered first and the test is added behind it, which keeps its parameters
// ahead of those of the compared value.
ReportSqlText ConditionSqlText(const ConditionTerm& t, const ReportStatement& s,
                               const ReportSqlDialect& dialect, ReportValues values)
{
    ReportSqlText out = reportExprText(t.expr, s, dialect, values);
    switch (t.kind) {
    case ConditionTerm::Kind::IsNull:
        out.text += QStringLiteral(" IS NULL");
        break;
    case ConditionTerm::Kind::IsNotNull:
        out.text += QStringLiteral(" IS NOT NULL");
        break;
    case ConditionTerm::Kind::In:
    case ConditionTerm::Kind::NotIn:
        // The text is replaced instead of extended, because a dialect may answer with a test that
        // does not mention the column, such as 1=0 for a missing list table.
        out.text = dialect.inList(out.text, t.kind == ConditionTerm::Kind::NotIn, t.listTable,
                                  t.listField);
        break;
    case ConditionTerm::Kind::CompareColumns:
        out.text += u' ' + t.op + u' ' + columnText(t.second, s, dialect);
        break;
    case ConditionTerm::Kind::Compare:
        out.text += u' ' + t.op + u' ';
        out.append(valueText(t.value, t.stored, dialect, values));
        break;
    case ConditionTerm::Kind::InRegion: {
        // Rendered apart and appended only after the opening part of the subselect, so that its
        // mark stands right behind the equals sign.
        ReportSqlText value = valueText(t.value, t.stored, dialect, values);
        out.text += QStringLiteral(" IN (SELECT ") + dialect.name(t.listField) +
                    QStringLiteral(" FROM ") + dialect.name(t.listTable) +
                    QStringLiteral(" WHERE ") + dialect.name(t.regionField) + QStringLiteral(" = ");
        out.append(value);
        out.text += u')';
        break;
    }
    case ConditionTerm::Kind::Equals:
        // A placeholder is written as it stands and adds no parameter; it takes precedence over
        // the value, which is then not looked at.
        if (!t.placeholder.isEmpty()) {
            out.text += QStringLiteral(" = ") + t.placeholder;
        } else if (db::bindsAsNull(t.value)) {
            // In SQL a comparison = NULL is never true, so a null value needs IS NULL to find the
            // rows without a value.
            out.text += QStringLiteral(" IS NULL");
        } else {
            out.text += QStringLiteral(" = ");
            out.append(valueText(t.value, QString(), dialect, values));
        }
        break;
    }
    return out;
}

// Writes the terms of one block so that a run of OR is bracketed and binds tighter than AND. The
// connector stored with a term links it to the term before it in the block, so each step looks at
// the connector of the next row. Terms a, b, c with OR at b and AND at c give (a OR b) AND c; with
// AND at b and OR at c they give a AND (b OR c).
ReportSqlText BuildBlockText(const ReportWhere& w, int block, const ReportStatement& s,
                             const ReportSqlDialect& dialect, ReportValues values)
{
    // Holds indexes into w.terms, since the terms of a block need not stand next to each other.
    QList<int> rows;
    for (int i = 0; i < w.terms.size(); ++i)
        if (w.block.value(i) == block) rows << i;
    ReportSqlText out;
    bool open = false;
    for (int k = 0; k < rows.size(); ++k) {
        const ReportSqlText text = ConditionSqlText(w.terms[rows[k]], s, dialect, values);
        if (k + 1 == rows.size()) {
            out.append(text);
            // The last term has no connector after it, so a bracket that is still open must be
            // closed here.
            if (open) out.text += QStringLiteral(") ");
        } else if (w.connector.value(rows[k + 1]) == QLatin1String("OR")) {
            if (!open) out.text += u'(';
            out.append(text);
            out.text += QStringLiteral(" OR ");
            open = true;
        } else {
            out.append(text);
            // AND ends a run of OR: the bracket closes after this term, and the next OR opens a
            // new one.
            out.text += open ? QStringLiteral(") AND ") : QStringLiteral(" AND ");
            open = false;
        }
    }
    return out;
}

// Chooses between two layouts. Grouped conditions use lists of term indexes with one connector
// inside the groups and the opposite one between them; the others are written block by block, with
// the connectors the definition holds. The result is empty when there are no terms, or when every
// group is empty.
ReportSqlText BuildWhereClause(const ReportWhere& w, const ReportStatement& s,
                               const ReportSqlDialect& dialect, ReportValues values)
{
    if (w.terms.isEmpty()) return {};
    if (w.grouped) {
        // With mode 0, groups {a, b} and {c} give (a AND b) OR (c); with another mode they give (a
        // OR b) AND (c).
        const QString inside = w.mode == 0 ? QStringLiteral(" AND ") : QStringLiteral(" OR ");
        const QString between = w.mode == 0 ? QStringLiteral(" OR ") : QStringLiteral(" AND ");
        ReportSqlText out;
        bool first = true;
        for (const QList<int>& group : w.groups) {
            // Skipped before a connector is written, so an empty group leaves neither a pair of
            // empty brackets nor a stray connector.
            if (group.isEmpty()) continue;
            if (!first) out.text += between;
            first = false;
            out.text += u'(';
            for (int k = 0; k < group.size(); ++k) {
                if (k) out.text += inside;
                ReportSqlText t = ConditionSqlText(w.terms[group[k]], s, dialect, values);
                t.text = trimBlanks(t.text);
                out.append(t);
            }
            out.text += u')';
        }
        // Still true only if no group had a term; a lone Where would not be valid SQL.
        if (first) return {};
        out.text.prepend(QStringLiteral(" Where "));
        return out;
    }
    // Blocks are numbered from 1, and each gets its own brackets so that its inner connectors do
    // not mix with those between blocks.
    const auto blockText = [&](int b) {
        ReportSqlText t{QStringLiteral("("), {}};
        t.append(BuildBlockText(w, b, s, dialect, values));
        t.text += u')';
        return t;
    };
    if (w.blockCount <= 1) {
        ReportSqlText out{QStringLiteral(" WHERE "), {}};
        out.append(blockText(1));
        return out;
    }
    ReportSqlText out{QStringLiteral(" Where "), {}};
    out.append(blockText(1));
    if (w.blockConnector.size() >= 2)
        for (int b = 2; b <= w.blockCount; ++b) {
            // The connector at index b - 1 stands before block b, so the one at index 0 is not
            // used.
            out.text += w.blockConnector.value(b - 1);
            out.append(blockText(b));
        }
    return out;
}

// Without an ELSE, rows that miss the condition give null, which aggregates such as SUM leave out.
// The parameters come from the condition alone, as the formula arrives as finished text. A
// condition without terms gives an empty result instead of a CASE.
ReportSqlText BuildGroupCase(const ReportWhere& w, const QString& formula, const ReportStatement& s,
                             const ReportSqlDialect& dialect, ReportValues values)
{
    ReportSqlText body = conditionBody(w, s, dialect, values);
    if (body.text.isEmpty()) return {};
    ReportSqlText out{QStringLiteral(" CASE WHEN "), {}};
    out.append(body);
    out.text += QStringLiteral(" THEN ") + formula + QStringLiteral(" END ");
    return out;
}

QString BuildOrderBy(const ReportStatement& s)
{
    // Without order items the bare words are returned, and assembleReportSql compares with exactly
    // this text, blanks included, to drop the clause.
    if (s.orderBy.isEmpty()) return QStringLiteral(" ORDER BY ");
    QStringList items;
    // Sorts by column position, so no expression or parameter is repeated: position 2 descending
    // and then 1 gives ORDER BY 2 DESC,1 ASC.
    for (const ReportOrder& o : s.orderBy)
        items << QString::number(o.position) +
                     (o.descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
    return QStringLiteral(" ORDER BY ") + items.join(u',') + u' ';
}

ReportSqlTexts assembleReportSql(const ReportStatement& s, const ReportSqlDialect& dialect,
                                 ReportValues values)
{
    ReportSqlTexts t;
    t.select.text = dialect.selectStart(s.advanced);
    // Kept beside the select text because the GROUP BY below refers back to the expressions by
    // position.
    QList<ReportSqlText> exprs;
    for (int i = 0; i < s.columns.size(); ++i) {
        const ReportColumn& c = s.columns[i];
        if (i) t.select.text += QStringLiteral(" , ");
        exprs << reportExprText(c.expr, s, dialect, values);
        t.select.append(exprs.last());
        t.select.text += QStringLiteral(" as ") + dialect.columnAlias(i + 1, c.caption);
    }

    t.from.text = QStringLiteral(" FROM ");
    // Lookup joins are gathered apart and added after the other files, so their ON terms can refer
    // to any of those files, whatever the order in the list.
    QString lookups;
    for (int i = 0; i < s.files.size(); ++i) {
        const ReportFile& f = s.files[i];
        QString table = dialect.name(f.table);
        if (f.source) {
            // The nested statement is rendered in full with the same dialect and value mode. Its
            // aliases start again from t1, which does no harm because they are visible only inside
            // the brackets.
            const ReportSqlText inner = assembleReportSql(*f.source, dialect, values).query;
            table = QStringLiteral("(") + inner.text + QStringLiteral(")");
            t.from.params += inner.params;
        }
        table += QStringLiteral(" as ") + reportFileAlias(s, i, dialect);
        const auto term = [&](const std::pair<ReportColumnRef, ReportColumnRef>& r) {
            return columnText(r.first, s, dialect) + QStringLiteral(" = ") +
                   columnText(r.second, s, dialect);
        };
        if (f.lookup) {
            lookups += QStringLiteral(" LEFT OUTER JOIN ") + table;
            if (!f.relations.isEmpty())
                lookups += QStringLiteral(" ON ") + term(f.relations.first());
            continue;
        }
        switch (f.join) {
        case ReportFile::Join::Main:
            t.from.text += table;
            break;
        case ReportFile::Join::Inner:
            // The condition 1=1 makes the ON complete even without relations, and lets the loop
            // below add each relation with a leading "and".
            t.from.text += QStringLiteral(" INNER JOIN ") + table + QStringLiteral(" ON 1=1 ");
            break;
        case ReportFile::Join::LeftOuter:
            t.from.text += QStringLiteral(" LEFT OUTER JOIN ") + table + QStringLiteral(" ON 1=1 ");
            break;
        }
        for (const auto& r : f.relations)
            t.from.text += QStringLiteral(" and ") + term(r);
    }
    if (!lookups.isEmpty()) t.from.text += u' ' + lookups;

    t.where = BuildWhereClause(s.where, s, dialect, values);
    for (const QList<ConditionTerm>* extra : {&s.regionTerms, &s.levelTerms}) {
        if (extra->isEmpty()) continue;
        const ReportSqlText r = termsJoined(*extra, s, dialect, values);
        // The second pass sees what the first has written. Without other conditions the region
        // terms open the clause and the level terms follow, giving Where ( region ) AND ( level ).
        if (!trimBlanks(t.where.text).isEmpty()) {
            t.where.text += QStringLiteral(" AND ( ");
        } else {
            t.where = {QStringLiteral(" Where ( "), {}};
        }
        t.where.append(r);
        t.where.text += QStringLiteral(" ) ");
    }

    ReportSqlText group;
    for (int position : s.groupBy) {
        group.text += u',';
        // Positions count from 1 and the list from 0; each position must name an existing column,
        // as at() does not accept an index outside the list.
        const ReportSqlText& e = exprs.at(position - 1);
        const QString item = dialect.groupByItem(position, e.text);
        group.text += item;
        // If the dialect repeats the expression, its marks appear a second time and need their
        // values a second time. A bare position has no marks, so adding values then would leave
        // more values than marks.
        if (item == e.text) group.params += e.params;
    }
    group.text = trimBlanks(group.text);
    // Each item was written with a comma before it, so positions 1 and 3 give ,1,3 and the first
    // comma is removed here.
    if (group.text.startsWith(u',')) group.text.remove(0, 1);
    if (!group.text.isEmpty()) group.text.prepend(QStringLiteral(" Group By "));
    group.text = u' ' + group.text + u' ';
    t.groupBy = group;

    t.orderBy.text = BuildOrderBy(s);
    // Cleared so that a statement without order items does not end in bare words.
    if (t.orderBy.text == QLatin1String(" ORDER BY ")) t.orderBy.text.clear();

    // Appending in the order of the SQL clauses also lines the parameters up with their marks. The
    // GROUP BY part is built in any case, but enters the query only when the statement asks for
    // it.
    t.query = t.select;
    t.query.append(t.from);
    t.query.append(t.where);
    if (s.groupByApplied) t.query.append(t.groupBy);
    t.query.append(t.orderBy);

    // Wraps select, from and where in a count and leaves out the grouping and order parts, so its
    // parameter list can be shorter than that of the query. The derived table gets the alias A,
    // which SQL Server requires.
    t.countTest.text = QStringLiteral(" Select Count(*) from ( ");
    t.countTest.append(t.select);
    t.countTest.text += u' ';
    t.countTest.append(t.from);
    t.countTest.text += u' ';
    t.countTest.append(t.where);
    t.countTest.text += u' ';
    if (!s.advanced) t.countTest.text += dialect.countTestBreak();
    t.countTest.text += QStringLiteral(" ) A");
    return t;
}

const ReportSqlDialect& reportDialectOf(db::Driver driver)
{
    // The dialects hold no data, so one shared object of each is enough, and the returned
    // reference stays valid after the call. Any driver other than PostgreSQL gets the SQLite
    // dialect; the bracketed one is not handed out here.
    static const SqliteReportDialect sqlite;
    static const PostgresReportDialect postgres;
    if (driver == db::Driver::PostgreSQL) return postgres;
    return sqlite;
}

const ReportSqlDialect& reportDialectOf(const db::Connection& a)
{
    return reportDialectOf(a.dialect().driver());
}

} // namespace server
