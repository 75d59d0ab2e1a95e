/*
 * Refuses a write when a text parameter is longer than the column that would store it.
 * TextLengthGuard::check() passes over statements that cannot matter, has textTargetsOf() pair
 * parameter positions with columns, compares each text with the column's length and throws a
 * DbError naming the field. The pairs are cached by SQL text and the lengths by table. Reading
 * lengths and titles runs queries of its own, so a busy flag makes a nested check() return at
 * once.
 */
#include "db/text_lengths.h"

#include "db/catalogue.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "db/sql_tokenizer.h"

namespace db
{

namespace
{

// Statements remembered before the whole cache is emptied and filled anew.
constexpr int kTargetsKept = 512;

// list and param run in parallel, one entry per token. at(), word(), op() and name() accept an
// index past the end and simply do not match, which lets the scans below look ahead freely;
// plainName() and param need a valid index.
struct Tokens {
    QString text;
    QList<SqlToken> list; // without blanks and comments
    QList<int> param;     // the parameter index of each token, -1 for others

    QStringView at(qsizetype i) const
    {
        return i < list.size() ? list[i].text(text) : QStringView();
    }
    bool word(qsizetype i, const char* w) const
    {
        return i < list.size() && list[i].kind == SqlTokenKind::Word &&
               at(i).compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    }
    bool op(qsizetype i, char c) const
    {
        return i < list.size() && list[i].kind == SqlTokenKind::Operator && at(i).size() == 1 &&
               at(i).front() == QLatin1Char(c);
    }
    bool name(qsizetype i) const
    {
        return i < list.size() &&
               (list[i].kind == SqlTokenKind::Word || list[i].kind == SqlTokenKind::QuotedName);
    }
    QString plainName(qsizetype i) const
    {
        // Lower case, so that names from the statement match the keys of lengthsOf() and the
        // lower() comparisons in its queries.
        QString n = at(i).toString();
        if (list[i].kind == SqlTokenKind::QuotedName && n.size() >= 2) n = n.mid(1, n.size() - 2);
        return n.toLower();
    }
};

// Where each item of a comma list at the depth of `begin` ends; stops at `stop` (a word at
// that depth) or at a closing bracket of the list.
QList<QPair<qsizetype, qsizetype>> items(const Tokens& t, qsizetype begin,
                                         const QList<const char*>& stop, qsizetype* end)
{
    QList<QPair<qsizetype, qsizetype>> out;
    int depth = 0;
    qsizetype from = begin, i = begin;
    for (; i < t.list.size(); ++i) {
        if (t.op(i, '(')) ++depth;
        if (t.op(i, ')')) {
            if (depth == 0) break;
            --depth;
        }
        // Commas and stop words inside brackets belong to the item: "a, f(b, c)" is two items, not
        // three.
        if (depth != 0) continue;
        bool stopped = t.list[i].kind == SqlTokenKind::Semicolon;
        for (const char* w : stop)
            stopped = stopped || t.word(i, w);
        if (stopped) break;
        if (t.op(i, ',')) {
            out << qMakePair(from, i);
            from = i + 1;
        }
    }
    // The last item has no comma after it, so it is added here; an empty list therefore still
    // gives one empty range. The end handed back is the token that stopped the scan, or the size
    // of the list.
    out << qMakePair(from, i);
    if (end) *end = i;
    return out;
}

// The parameters of one item that are stored as they are: the whole item, or a THEN/ELSE
// result of a CASE at the item's own depth.
QList<int> storedParams(const Tokens& t, qsizetype begin, qsizetype end)
{
    // A lone placeholder is stored unchanged. In upper(?) the stored text is not the parameter, so
    // its length would prove nothing and it is left out.
    if (end - begin == 1) return t.param[begin] >= 0 ? QList<int>{t.param[begin]} : QList<int>{};
    QList<int> out;
    int depth = 0;
    for (qsizetype i = begin; i < end; ++i) {
        if (t.op(i, '(')) ++depth;
        if (t.op(i, ')')) --depth;
        // Skipping the first token keeps i - 1 inside the item. For CASE WHEN a = ? THEN ? ELSE ?
        // END the second and third parameters are taken and the compared one is not; THEN ? || 'x'
        // gives none, because the word after the placeholder must end the branch.
        if (depth != 0 || t.param[i] < 0 || i == begin) continue;
        if ((t.word(i - 1, "THEN") || t.word(i - 1, "ELSE")) &&
            (t.word(i + 1, "WHEN") || t.word(i + 1, "ELSE") || t.word(i + 1, "END")))
            out << t.param[i];
    }
    return out;
}

// The table name at i (schema-qualified or not); moves i past it.
QString tableAt(const Tokens& t, qsizetype& i)
{
    if (!t.name(i)) return {};
    // For dbo.users the result is "users" and i moves on by three tokens. When no name stands at
    // i, the result is empty and i stays.
    QString n = t.plainName(i);
    if (t.op(i + 1, '.') && t.name(i + 2)) {
        n = t.plainName(i + 2);
        i += 2;
    }
    ++i;
    return n;
}

void insertTargets(const Tokens& t, TextTargets& out)
{
    qsizetype i = 1;
    // Leaves room for words before INTO: in INSERT OR REPLACE INTO it is token 3.
    while (i < t.list.size() && i < 5 && !t.word(i, "INTO"))
        ++i;
    if (!t.word(i, "INTO")) return;
    ++i;
    const QString table = tableAt(t, i);
    // Without a column list the values cannot be matched to columns here, so nothing is reported.
    if (table.isEmpty() || !t.op(i, '(')) return;
    QStringList columns;
    for (++i; i < t.list.size() && !t.op(i, ')'); ++i)
        if (t.name(i))
            columns << t.plainName(i);
        else if (!t.op(i, ','))
            return;
    ++i;
    if (!t.word(i, "VALUES")) return;
    ++i;
    // Each row of values is matched to the same columns: for (a, b) VALUES (?, ?), (?, ?) the
    // parameters 0 and 2 belong to a, 1 and 3 to b.
    while (t.op(i, '(')) {
        qsizetype end = 0;
        const auto list = items(t, i + 1, {}, &end);
        if (list.size() != columns.size()) return;
        for (int c = 0; c < columns.size(); ++c)
            for (int p : storedParams(t, list[c].first, list[c].second))
                out.columns << qMakePair(p, columns[c]);
        i = end + 1;
        if (!t.op(i, ',')) break;
        ++i;
    }
    // Set last on purpose: an early return leaves the table empty, and check() then ignores
    // whatever pairs were already collected.
    out.table = table;
}

void updateTargets(const Tokens& t, TextTargets& out)
{
    qsizetype i = 1;
    // PostgreSQL allows UPDATE ONLY before the table name.
    if (t.word(i, "ONLY")) ++i;
    const QString table = tableAt(t, i);
    if (table.isEmpty()) return;
    // Steps over an alias, as in UPDATE users AS u SET.
    while (i < t.list.size() && i < 8 && !t.word(i, "SET"))
        ++i;
    if (!t.word(i, "SET")) return;
    // For SET name = ?, note = upper(?) WHERE id = ? only parameter 0 is reported, for name. The
    // stop words keep conditions out of the last assignment.
    for (const auto& [b, e] : items(t, i + 1, {"WHERE", "FROM", "RETURNING"}, nullptr)) {
        qsizetype c = b;
        // In u.name = ? the column is the part after the dot.
        if (t.name(c) && t.op(c + 1, '.') && t.name(c + 2)) c += 2;
        if (!t.name(c) || !t.op(c + 1, '=')) continue;
        for (int p : storedParams(t, c + 2, e))
            out.columns << qMakePair(p, t.plainName(c));
    }
    out.table = table;
}

// The characters of a text as the databases count them (a pair of surrogates is one).
int charactersOf(const QString& s)
{
    // QString counts UTF-16 units, so a character outside the basic plane counts twice; its low
    // surrogate is taken off again. Two letters and an emoji have size 4 and count as 3.
    int n = int(s.size());
    for (QChar c : s)
        if (c.isLowSurrogate()) --n;
    return n;
}

QString titleOf(Connection& a, const QString& table, const QString& column)
{
    // The title only improves the message, so missing dictionary tables, an empty title or a
    // failed query all fall back to the column name, and the caller still reports the length. Both
    // names must be given in lower case.
    try {
        if (!tableExists(a, QStringLiteral("al_fields")) ||
            !tableExists(a, QStringLiteral("al_tables")))
            return column;
        const QString title =
            a.scalar(QStringLiteral("SELECT f.field_title FROM al_fields f INNER JOIN al_tables t "
                                    "ON t.id = f.table_id WHERE lower(t.table_name) = ? AND "
                                    "lower(f.field_name) = ? ORDER BY f.id"),
                     {table, column})
                .toString()
                .trimmed();
        return title.isEmpty() ? column : title;
    } catch (const DbError&) {
        return column;
    }
}

// The first word of a statement; the tokenizer is asked only when a comment comes first.
QStringView leadingWord(const QString& sql, SqlDialect dialect)
{
    qsizetype i = 0;
    while (i < sql.size() && sql[i].isSpace())
        ++i;
    // A hyphen or slash may open a comment, which the letter scan below could not step over. The
    // word returned there is a view into sql, which must outlive it.
    if (i < sql.size() && (sql[i] == u'-' || sql[i] == u'/')) return firstSqlWord(sql, dialect);
    qsizetype e = i;
    while (e < sql.size() && sql[e].isLetter())
        ++e;
    return QStringView(sql).mid(i, e - i);
}

} // namespace

QString textTooLongMessage(const QString& fieldTitle, int maxLength)
{
    return QStringLiteral("متن «%1» بيش از %2 حرف است و ذخيره نمي شود")
        .arg(fieldTitle)
        .arg(maxLength);
}

TextTargets textTargetsOf(const QString& sql, SqlDialect dialect)
{
    TextTargets out;
    Tokens t;
    t.text = sql;
    // Counts every placeholder of the statement, those in conditions too, so that an index here is
    // the same as in the list of bound values.
    int count = 0;
    for (const SqlToken& token : tokenizeSql(sql, dialect)) {
        if (isSqlTrivia(token.kind)) continue;
        t.list << token;
        if (token.kind == SqlTokenKind::Parameter) {
            // Only plain placeholders are bound in order.
            if (token.text(sql) != QLatin1String("?")) return out;
            t.param << count++;
        } else {
            t.param << -1;
        }
    }
    if (t.word(0, "INSERT"))
        insertTargets(t, out);
    else if (t.word(0, "UPDATE"))
        updateTargets(t, out);
    // With no column to check, the empty table name lets check() stop before it reads any lengths.
    if (out.columns.isEmpty()) out.table.clear();
    return out;
}

void TextLengthGuard::forget()
{
    m_targets.clear();
    m_lengths.clear();
}

const TextTargets& TextLengthGuard::targetsOf(const QString& sql, SqlDialect dialect)
{
    // The key is the text without the dialect, so one guard serves statements of a single dialect.
    // The reference returned holds only until the cache next changes.
    auto it = m_targets.constFind(sql);
    if (it != m_targets.constEnd()) return *it;
    if (m_targets.size() >= kTargetsKept) m_targets.clear();
    return *m_targets.insert(sql, textTargetsOf(sql, dialect));
}

const QHash<QString, int>& TextLengthGuard::lengthsOf(Connection& a, const QString& table)
{
    auto it = m_lengths.constFind(table);
    // A table without limited columns is kept as an empty entry, so it is not looked up again for
    // each write.
    if (it != m_lengths.constEnd()) return *it;
    QHash<QString, int> lengths;
    for (const CatalogueColumn& c : catalogueColumns(a, table))
        if (c.length > 0) lengths.insert(c.name.toLower(), c.length);
    // SQLite changes no column's type: a column widened since is declared as it was, and the
    // dictionary holds its length.
    if (a.dialect().isSqlite() && !lengths.isEmpty() &&
        tableExists(a, QStringLiteral("al_fields")) &&
        tableExists(a, QStringLiteral("al_tables"))) {
        const Rows rows = a.query(
            QStringLiteral("SELECT lower(f.field_name), f.field_size FROM al_fields f INNER JOIN "
                           "al_tables t ON t.id = f.table_id WHERE lower(t.table_name) = ? AND "
                           "f.field_size > 0"),
            {table});
        for (int i = 0; i < rows.size(); ++i) {
            const QString column = rows.value(i, 0).toString();
            const int size = rows.value(i, 1).toInt();
            // The dictionary can only raise a declared length: 20 declared and 50 in the
            // dictionary gives 50, while 10 in the dictionary leaves 20. Columns declared without
            // a length stay unlimited.
            if (lengths.contains(column) && size > lengths.value(column))
                lengths.insert(column, size);
        }
    }
    return *m_lengths.insert(table, lengths);
}

void TextLengthGuard::check(Connection& a, const QString& sql, const QVariantList& params)
{
    // Reached again from the queries made below; without this return they would be checked in
    // turn.
    if (m_busy) return;
    const QStringView first = leadingWord(sql, a.dialect().tokenDialect());
    const auto is = [&first](const char* w) {
        return first.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    };
    // A table made, changed or dropped may have other lengths now.
    if (is("CREATE") || is("ALTER") || is("DROP")) {
        // Only the lengths are dropped: the targets come from the SQL text alone and stay valid.
        m_lengths.clear();
        return;
    }
    // Only a statement that writes, with a text among its values, is looked at.
    if (params.isEmpty() || (!is("INSERT") && !is("UPDATE"))) return;
    bool text = false;
    // Numbers, dates and nulls have no text length to compare, so without a string the statement
    // is not even tokenized.
    for (const QVariant& v : params)
        text = text || v.typeId() == QMetaType::QString;
    if (!text) return;
    const TextTargets targets = targetsOf(sql, a.dialect().tokenDialect());
    if (targets.table.isEmpty()) return;
    m_busy = true;
    try {
        const QHash<QString, int> lengths = lengthsOf(a, targets.table);
        for (const auto& [param, column] : targets.columns) {
            const QVariant& v = params.value(param);
            if (v.typeId() != QMetaType::QString) continue;
            // A column without a known length gives 0 here and is skipped.
            const int max = lengths.value(column);
            if (max <= 0) continue;
            const QString s = v.toString();
            // The size is never below the character count, so the cheap comparison settles most
            // texts and only the rest are counted. With a limit of 3, two letters and an emoji
            // have size 4 but count as 3 and pass.
            if (s.size() <= max || charactersOf(s) <= max) continue;
            const QString title = titleOf(a, targets.table, column);
            m_busy = false;
            throw DbError(textTooLongMessage(title, max), QLatin1String(kTextTooLongCode));
        }
    } catch (...) {
        // Reading the lengths can throw as well. Were the flag left set, every later check would
        // return at its first line.
        m_busy = false;
        throw;
    }
    m_busy = false;
}

} // namespace db
