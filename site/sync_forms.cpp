/*
 * Recognises an XML batch script by rebuilding its expected token sequence and comparing, then
 * writes the rows of its document with bound values. Control runs from parseXmlBatchScript, which
 * cuts out the XML literal and lexes the rest, to readXmlBatchRows, to checkScript, which holds
 * names and values against the site catalogue. From there two paths share the same checks:
 * runXmlBatchScript opens its own transaction on a Qt connection, while writeXmlBatchScript sends
 * numbered or plain placeholders through a StatementRunner whose transaction belongs to the
 * caller. Inner functions report trouble by throwing ScriptRefusal, which the outer functions turn
 * into an error text, a fault packet or an XmlBatchRefusal.
 */
#include "sync_forms.h"

#include "fault_text.h"
#include "platform/data_packet.h"
#include "site_catalog.h"
#include "site_schema.h"
#include "site_service.h"
#include "statement_forms.h"

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QXmlStreamReader>
#include <functional>
#include <optional>
#include <sqlite3.h>

namespace site
{

namespace
{

// Put before the reason of a refused script or document; faults of opening or committing the
// transaction go out without it.
const QString kRefused = QStringLiteral("اسکريپت دسته اي XML پذيرفته نشد: ");
// The limit is inclusive: a document of 20000 rows is read, and the 20001st row refuses it.
constexpr int kMaxRows = 20000;

// Numbers have no type of their own: digits are word characters, so the 1 of the openxml call and
// the 50 of nvarchar(50) are Ident tokens.
struct Tok {
    enum Type { Ident, String, Punct };
    Type type;
    QString text; // Ident: lower-case name (brackets dropped); String: the inner text
    bool operator==(const Tok& o) const { return type == o.type && text == o.text; }
};
using Toks = QList<Tok>;

// Thrown by the helpers below and caught in the functions that call them from outside the unnamed
// namespace, so it must not escape past those.
struct ScriptRefusal {
    QString text;
};

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Brings a script to a form where spacing, letter case and brackets no longer matter: [Id], id and
// ID give the same token. The comparison in parseStatements depends on this.
Toks lex(const QString& s)
{
    Toks out;
    int i = 0;
    const int n = int(s.size());
    while (i < n) {
        const QChar c = s[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('[')) {
            const int end = int(s.indexOf(QLatin1Char(']'), i + 1));
            if (end < 0) throw ScriptRefusal{QStringLiteral("نام بسته نشده است")};
            out.append({Tok::Ident, s.mid(i + 1, end - i - 1).toLower()});
            i = end + 1;
        } else if (c == QLatin1Char('\'')) {
            QString text;
            int j = i + 1;
            for (;; ++j) {
                if (j >= n) throw ScriptRefusal{QStringLiteral("متن بسته نشده است")};
                if (s[j] == QLatin1Char('\'')) {
                    // Two quotes in a row stand for one quote inside the text: 'a''b' gives a'b. A
                    // quote at the very end of the input has no partner and closes the text.
                    if (j + 1 < n && s[j + 1] == QLatin1Char('\'')) {
                        text += QLatin1Char('\'');
                        ++j;
                        continue;
                    }
                    break;
                }
                text += s[j];
            }
            // Lower-cased like the names, so that withList can match '@Id' with the column id. The
            // XML document does not pass through here and keeps its case.
            out.append({Tok::String, text.toLower()});
            i = j + 1;
        } else if (isWordChar(c) || c == QLatin1Char('@')) {
            // Starting past the first character lets @ lead a name but not stand inside one: @idoc
            // is one token, a@b is two.
            int j = i + 1;
            while (j < n && isWordChar(s[j]))
                ++j;
            out.append({Tok::Ident, s.mid(i, j - i).toLower()});
            i = j;
        } else if (QStringLiteral("(),.=").contains(c)) {
            out.append({Tok::Punct, QString(c)});
            ++i;
        } else {
            // Outside quotes and brackets, a semicolon, a minus, a slash or a star ends the
            // reading here, so comments and statement separators cannot occur in an accepted
            // script.
            throw ScriptRefusal{QStringLiteral("نويسه پذيرفته نشده: ") + c};
        }
    }
    return out;
}

// The expected wording goes through the same lexer as the script, so both sides of the comparison
// are normalised alike. The text is read as Latin-1, so the wordings must stay within it.
Toks words(const char* text)
{
    return lex(QString::fromLatin1(text));
}

Tok ident(const QString& name)
{
    return {Tok::Ident, name};
}

const Toks& openXmlCall()
{
    static const Toks t = words("openxml ( @idoc , '/xml/rs_data/z_row' , 1 )");
    return t;
}

// The WITH list at `at` (just after "with"): its tokens, its column names.
size_t withList(const Toks& t, qsizetype at, Toks* slice, QStringList* names)
{
    // Each entry must read as name, type, optional size, then '@name'; for example id int '@id',
    // title nvarchar(50) '@title'. The tokens are also kept as a slice, because canonical repeats
    // the list as it was written, types included.
    if (at >= t.size() || !(t[at] == Tok{Tok::Punct, QStringLiteral("(")}))
        throw ScriptRefusal{QStringLiteral("فهرست WITH نيست")};
    qsizetype i = at + 1;
    for (;;) {
        // The bound on i + 2 also covers the read of t[i] after the step of two below.
        if (i + 2 >= t.size() || t[i].type != Tok::Ident || t[i + 1].type != Tok::Ident)
            throw ScriptRefusal{QStringLiteral("فهرست WITH نامعتبر است")};
        const QString name = t[i].text;
        i += 2;
        // The size is a single token, so (50) and (max) pass, while a pair such as (18,2) refuses
        // the script.
        if (t[i] == Tok{Tok::Punct, QStringLiteral("(")}) {
            if (i + 2 >= t.size() || t[i + 1].type != Tok::Ident ||
                !(t[i + 2] == Tok{Tok::Punct, QStringLiteral(")")}))
                throw ScriptRefusal{QStringLiteral("فهرست WITH نامعتبر است")};
            i += 3;
        }
        // The attribute must carry the column's own name, because readXmlBatchRows later looks
        // attributes up by column name alone and never sees this mapping.
        if (i >= t.size() || !(t[i] == Tok{Tok::String, QLatin1Char('@') + name}))
            throw ScriptRefusal{QStringLiteral("ستون WITH نامعتبر است: ") + name};
        names->append(name);
        ++i;
        if (i < t.size() && t[i] == Tok{Tok::Punct, QStringLiteral(",")}) {
            ++i;
            continue;
        }
        break;
    }
    if (i >= t.size() || !(t[i] == Tok{Tok::Punct, QStringLiteral(")")}))
        throw ScriptRefusal{QStringLiteral("فهرست WITH بسته نشده است")};
    *slice = t.mid(at, i - at + 1);
    // The position just after the closing bracket; parseStatements reads the key of an update form
    // relative to it.
    return size_t(i + 1);
}

Toks nameList(const QStringList& names)
{
    Toks out;
    for (int i = 0; i < names.size(); ++i) {
        if (i > 0) out.append({Tok::Punct, QStringLiteral(",")});
        out.append(ident(names[i]));
    }
    return out;
}

// The two forms the clients send, written as tokens.
Toks canonical(const XmlBatchScript& s, const Toks& with)
{
    // Rebuilds the whole statement part from the few names taken out of the script. Table, key and
    // columns are emitted as Ident tokens, so a quoted text standing in a name's place makes the
    // comparison fail.
    const Toks x{ident(s.table)};
    const Toks k{ident(s.key)};
    const Toks l = nameList(s.columns);
    Toks out;
    auto add = [&](const Toks& part) { out += part; };
    auto punct = [&](const char* p) { out.append({Tok::Punct, QString::fromLatin1(p)}); };
    auto selectFromXml = [&] {
        add(words("select"));
        add(l);
        add(words("from"));
        add(openXmlCall());
        add(words("with"));
        add(with);
    };
    // Export is an optional delete of the document's keys followed by an insert. Without a key the
    // delete is left out, which is the form that starts directly with insert.
    if (s.kind == XmlBatchScript::Kind::Export) {
        if (!s.key.isEmpty()) {
            add(words("delete"));
            add(x);
            add(words("where"));
            add(k);
            add(words("in ( select isnull ("));
            add(k);
            add(words(", 0 ) from"));
            add(openXmlCall());
            add(words("with"));
            add(with);
            punct(")");
        }
        add(words("insert into"));
        add(x);
        punct("(");
        add(l);
        punct(")");
        selectFromXml();
    } else {
        // The update form inserts the rows whose key is not yet in the table, then updates from
        // the same XML rows under the alias xmlquery.
        add(words("insert into"));
        add(x);
        punct("(");
        add(l);
        punct(")");
        selectFromXml();
        add(words("where"));
        add(k);
        add(words("not in ( select isnull ("));
        add(k);
        add(words(", 0 ) from"));
        add(x);
        punct(")");
        add(words("update"));
        add(x);
        add(words("set"));
        bool first = true;
        for (const QString& c : s.columns) {
            // The key takes no part in the SET list, so a script that also sets its key does not
            // match. The first flag, not the loop index, places the commas, since the skipped key
            // may be the first column.
            if (c == s.key) continue;
            if (!first) punct(",");
            first = false;
            out.append(ident(c));
            punct("=");
            add(words("xmlquery ."));
            out.append(ident(c));
        }
        add(words("from ("));
        selectFromXml();
        punct(")");
        add(words("xmlquery where"));
        add(x);
        punct(".");
        add(k);
        punct("=");
        add(words("xmlquery ."));
        add(k);
    }
    add(words("exec sp_xml_removedocument @idoc"));
    return out;
}

// Picks the names out by position with only light checks, then lets canonical decide. A wrong
// guess here does no harm, because the rebuilt tokens must equal the whole script, with nothing
// missing or left over.
XmlBatchScript parseStatements(const Toks& t)
{
    XmlBatchScript s;
    qsizetype insertAt = 0;
    if (!t.isEmpty() && t[0] == ident(QStringLiteral("delete"))) {
        if (t.size() < 4) throw ScriptRefusal{QStringLiteral("حذف ناقص است")};
        // The delete reads delete, table, where, key, which puts the key at index 3.
        s.key = t[3].text;
        insertAt = t.indexOf(ident(QStringLiteral("insert")));
        if (insertAt < 0) throw ScriptRefusal{QStringLiteral("درج نيست")};
    }
    if (insertAt + 2 >= t.size() || !(t[insertAt] == ident(QStringLiteral("insert"))))
        throw ScriptRefusal{QStringLiteral("درج نيست")};
    // The insert reads insert, into, table, so the table is two tokens on.
    s.table = t[insertAt + 2].text;
    const qsizetype withAt = t.indexOf(ident(QStringLiteral("with")), insertAt);
    if (withAt < 0) throw ScriptRefusal{QStringLiteral("فهرست WITH نيست")};
    Toks with;
    const size_t after = withList(t, withAt + 1, &with, &s.columns);
    // The alias xmlquery occurs only in the update form, so its presence selects the kind.
    const bool updates = t.contains(ident(QStringLiteral("xmlquery")));
    if (updates) {
        s.kind = XmlBatchScript::Kind::UpdateInsert;
        if (qsizetype(after) + 1 >= t.size()) throw ScriptRefusal{QStringLiteral("کليد نيست")};
        // In the update form the WITH list is followed by where and then the key, hence one token
        // past the list's end.
        s.key = t[after + 1].text;
    }
    // The one full check of the structure. It also catches a delete that names another table than
    // the insert, since canonical writes the same table in both places.
    if (canonical(s, with) != t)
        throw ScriptRefusal{QStringLiteral("ساختار اسکريپت با فرمهاي پذيرفته يکي نيست")};
    return s;
}

enum class ColumnType { Integer, Float, DateTime, Boolean, Text };

// Looks for parts of the declared type, and the first match wins: BIGINT gives Integer, TIMESTAMP
// gives DateTime through TIME, NUMERIC(18,2) gives Float. An empty or unrecognised declaration
// gives Text.
ColumnType typeOf(const QString& declared)
{
    const QString t = declared.toUpper();
    if (t.contains(QLatin1String("INT"))) return ColumnType::Integer;
    if (t.contains(QLatin1String("BOOL"))) return ColumnType::Boolean;
    if (t.contains(QLatin1String("DATE")) || t.contains(QLatin1String("TIME")))
        return ColumnType::DateTime;
    if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")) ||
        t.contains(QLatin1String("DOUB")) || t.contains(QLatin1String("NUMERIC")) ||
        t.contains(QLatin1String("DECIMAL")))
        return ColumnType::Float;
    return ColumnType::Text;
}

// The site table's columns and their types, from the site's catalogue (the connection may not
// read the database's own).
QHash<QString, ColumnType> siteColumns(const QString& table)
{
    QHash<QString, ColumnType> out;
    const CatalogTable* t = siteCatalog().table(table);
    // A view counts as no table: the empty result makes checkScript refuse the script.
    if (!t || t->view) return out;
    // value(i) gives an empty type when the list of types is shorter than the columns, and such a
    // column is treated as Text.
    for (qsizetype i = 0; i < t->columns.size(); ++i)
        out.insert(t->columns[i], typeOf(t->types.value(i)));
    return out;
}

// Table and column names cannot be bound as values, so they are held to a narrow pattern before
// they enter the SQL. Upper-case letters are not in the pattern because lex has already lowered
// the names. The quotes let a reserved word such as order serve as a name.
QString quoted(const QString& name)
{
    static const QRegularExpression plain(QStringLiteral("^[a-z_][a-z0-9_]*$"));
    if (!plain.match(name).hasMatch())
        throw ScriptRefusal{QStringLiteral("نام نامعتبر است: ") + name};
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// Turns an attribute's text into a value of the column's type, or refuses the whole script. Null
// stays null, but blank text is not null: a single space trims to nothing and is refused in a
// number or date column.
QVariant bound(const QVariant& text, ColumnType type, bool sqlite)
{
    if (text.isNull()) return {};
    const QString t = text.toString().trimmed();
    switch (type) {
    case ColumnType::Integer: {
        bool ok = false;
        qlonglong n = t.toLongLong(&ok);
        // A whole number written as a decimal is still accepted: 12.0 fails as an integer, reads
        // as the double 12 and gives 12. 12.5 differs from its truncated value and is refused.
        if (!ok) {
            const double d = t.toDouble(&ok);
            if (!ok || d != double(qlonglong(d)))
                throw ScriptRefusal{QStringLiteral("عدد صحيح نيست: ") + t};
            n = qlonglong(d);
        }
        return n;
    }
    case ColumnType::Float: {
        bool ok = false;
        const double d = t.toDouble(&ok);
        if (!ok) throw ScriptRefusal{QStringLiteral("عدد نيست: ") + t};
        return d;
    }
    case ColumnType::Boolean:
        // Text other than 1 or true gives false and is not refused, unlike the number and date
        // types.
        return t == QLatin1String("1") ||
               t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    case ColumnType::DateTime: {
        // ISO form is tried first, then yyyy/MM/dd at midnight. On SQLite the result is stored as
        // text, so 2024/03/05 becomes 2024-03-05 00:00:00 and fractions of a second are dropped;
        // other databases get the QDateTime itself.
        QDateTime d = QDateTime::fromString(t, Qt::ISODate);
        if (!d.isValid())
            d = QDateTime(QDate::fromString(t, QStringLiteral("yyyy/MM/dd")), QTime(0, 0));
        if (!d.isValid()) throw ScriptRefusal{QStringLiteral("تاريخ نيست: ") + t};
        return sqlite ? QVariant(d.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))) : QVariant(d);
    }
    case ColumnType::Text:
        break;
    }
    // Text keeps its outer spaces: the original value is returned, not the trimmed copy.
    return text.toString();
}

// A statement prepared once and run many times through Qt, with values bound by position from 0. A
// failed prepare or execution throws, so the caller's transaction must be rolled back.
struct Prepared {
    explicit Prepared(QSqlDatabase& db, const QString& sql) : q(db)
    {
        if (!q.prepare(sql)) throw ScriptRefusal{q.lastError().text()};
    }
    int run(const QVariantList& values)
    {
        for (int i = 0; i < values.size(); ++i)
            q.bindValue(i, values[i]);
        if (!q.exec())
            throw ScriptRefusal{q.lastError().databaseText().isEmpty()
                                    ? q.lastError().text()
                                    : q.lastError().databaseText()};
        // Read before finish(), which makes the query inactive; an inactive query reports -1.
        const int changed = q.numRowsAffected();
        q.finish();
        return changed;
    }
    // Tells whether the query gives at least one row. finish() then releases the result, so the
    // open read does not linger while the next insert or update runs.
    bool any(const QVariantList& values)
    {
        for (int i = 0; i < values.size(); ++i)
            q.bindValue(i, values[i]);
        if (!q.exec()) throw ScriptRefusal{q.lastError().text()};
        const bool found = q.next();
        q.finish();
        return found;
    }
    QSqlQuery q;
};

// Rows to a statement of a batch: keys of a delete, values of an insert.
constexpr qsizetype kKeysPerStatement = 500;
// Counted in values, not rows: a table of 8 columns gets 2000 / 8 = 250 rows to an insert.
constexpr qsizetype kValuesPerStatement = 2000;

// Runs a statement over count rows, up to per rows at a time: the statement for n rows is made
// by text(n) and prepared once for each n met; bind adds a row's values. Returns the rows the
// statements changed.
// One statement on SQLite's own handle of a Qt connection, in the connection's transaction:
// the values bound as the Qt driver binds them, without its per-value bookkeeping.
class LiteChunk
{
public:
    // The handle is borrowed from the Qt connection and must outlive this object, while the
    // statement is owned and finalized in the destructor. A failed prepare leaves no statement
    // behind, so throwing from here leaks nothing.
    LiteChunk(sqlite3* h, const QString& sql) : h_(h)
    {
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(h_, text.constData(), int(text.size()), &stmt_, nullptr) !=
            SQLITE_OK)
            fail();
    }
    ~LiteChunk() { sqlite3_finalize(stmt_); }
    // A copy would finalize the same statement twice.
    LiteChunk(const LiteChunk&) = delete;
    LiteChunk& operator=(const LiteChunk&) = delete;

    int run(const QVariantList& values)
    {
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so the
        // reset comes first on each run.
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        for (int i = 0; i < values.size(); ++i) {
            const QVariant& v = values[i];
            int rc = SQLITE_OK;
            if (v.isNull()) {
                // SQLite numbers its parameters from 1, the list from 0.
                rc = sqlite3_bind_null(stmt_, i + 1);
            } else {
                switch (v.metaType().id()) {
                case QMetaType::Bool:
                case QMetaType::Int:
                case QMetaType::LongLong:
                    rc = sqlite3_bind_int64(stmt_, i + 1, v.toLongLong());
                    break;
                case QMetaType::Double:
                    rc = sqlite3_bind_double(stmt_, i + 1, v.toDouble());
                    break;
                default: {
                    const QString t = v.toString();
                    // The length is in bytes, not characters. SQLITE_TRANSIENT makes SQLite take
                    // its own copy, which is needed because t is gone before the statement is
                    // stepped.
                    rc = sqlite3_bind_text16(stmt_, i + 1, t.utf16(), int(t.size() * sizeof(QChar)),
                                             SQLITE_TRANSIENT);
                }
                }
            }
            if (rc != SQLITE_OK) fail();
        }
        // The statements run here return no rows, so any result but SQLITE_DONE is a failure, for
        // instance a broken constraint.
        if (sqlite3_step(stmt_) != SQLITE_DONE) fail();
        return sqlite3_changes(h_);
    }

private:
    [[noreturn]] void fail() { throw ScriptRefusal{QString::fromUtf8(sqlite3_errmsg(h_))}; }
    sqlite3* h_;
    sqlite3_stmt* stmt_ = nullptr;
};

// SQLite's handle of a Qt connection; null on other databases.
sqlite3* liteHandle(QSqlDatabase& db)
{
    const QVariant h = db.driver()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0) return nullptr;
    // The variant holds the pointer itself, so its data is the address of a sqlite3*, hence the
    // extra dereference. The type name is compared above because the cast is unchecked.
    return *static_cast<sqlite3* const*>(h.constData());
}

// Statements of `per` rows each (the full one prepared once) and one for the rest.
template <typename Statement, typename Handle>
qint64 runChunksOn(Handle h, qsizetype count, qsizetype per,
                   const std::function<QString(qsizetype)>& text,
                   const std::function<void(qsizetype, QVariantList*)>& bind)
{
    // With 1200 rows and 500 to a statement, the full statement runs twice and a second one takes
    // the last 200. It is prepared only when a full chunk turns up, and with no rows nothing is
    // prepared or run. per must be above zero or the loop would not advance.
    qint64 changed = 0;
    std::optional<Statement> full;
    QVariantList values;
    for (qsizetype from = 0; from < count; from += per) {
        const qsizetype n = qMin(per, count - from);
        values.clear();
        for (qsizetype row = from; row < from + n; ++row)
            bind(row, &values);
        if (n == per) {
            if (!full) full.emplace(h, text(n));
            changed += full->run(values);
        } else {
            Statement last(h, text(n));
            changed += last.run(values);
        }
    }
    return changed;
}

qint64 runInChunks(QSqlDatabase& db, qsizetype count, qsizetype per,
                   const std::function<QString(qsizetype)>& text,
                   const std::function<void(qsizetype, QVariantList*)>& bind)
{
    // On SQLite the rows go straight to its own handle; elsewhere they go through QSqlQuery.
    // QSqlDatabase& is spelled out as the template argument, since deduction would copy the
    // connection object.
    if (sqlite3* h = liteHandle(db)) return runChunksOn<LiteChunk>(h, count, per, text, bind);
    return runChunksOn<Prepared, QSqlDatabase&>(db, count, per, text, bind);
}

// The checked columns of a script and its rows' values bound by the site columns' types.
struct CheckedScript {
    QString table;
    QStringList names; // quoted
    int keyAt = -1;
    QList<QVariantList> values;
};

// Converts all the rows before returning, so one bad value in the last row refuses the script
// before its first write. Column names are compared exactly, and the script's are already
// lower-case.
CheckedScript checkScript(const XmlBatchScript& s, const QList<QList<QVariant>>& rows, bool sqlite)
{
    const QHash<QString, ColumnType> columns = siteColumns(s.table);
    if (columns.isEmpty()) throw ScriptRefusal{QStringLiteral("جدول در سايت نيست: ") + s.table};
    for (const QString& c : s.columns)
        if (!columns.contains(c)) throw ScriptRefusal{QStringLiteral("ستون در سايت نيست: ") + c};
    if (!s.key.isEmpty() && !s.columns.contains(s.key))
        throw ScriptRefusal{QStringLiteral("کليد در ستونهاي اسکريپت نيست: ") + s.key};
    CheckedScript out;
    out.table = quoted(s.table);
    for (const QString& c : s.columns)
        out.names << quoted(c);
    out.keyAt = s.key.isEmpty() ? -1 : int(s.columns.indexOf(s.key));
    for (const QList<QVariant>& row : rows) {
        QVariantList v;
        for (int i = 0; i < row.size(); ++i)
            v << bound(row[i], columns.value(s.columns[i]), sqlite);
        out.values << v;
    }
    return out;
}

// Returns the rows inserted or updated; the rows an Export deletes are not counted. It neither
// opens nor ends a transaction, which is left to runXmlBatchScript.
qint64 write(QSqlDatabase& db, const XmlBatchScript& s, const QList<QList<QVariant>>& rows)
{
    const bool sqlite = dialectOf(db) == SqlDialect::SQLite;
    const CheckedScript checked = checkScript(s, rows, sqlite);
    const QString& table = checked.table;
    const QStringList& names = checked.names;
    const int keyAt = checked.keyAt;
    const QList<QVariantList>& values = checked.values;
    QStringList marks, sets;
    for (qsizetype i = 0; i < names.size(); ++i) {
        marks << QStringLiteral("?");
        // The key is left out here and bound last in the update, where it serves the WHERE clause.
        if (i != keyAt) sets << names[i] + QStringLiteral(" = ?");
    }
    const QString insertHead = QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") +
                               names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES ");
    const QString rowMarks = QLatin1Char('(') + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    qint64 written = 0;
    if (s.kind == XmlBatchScript::Kind::Export) {
        // The batch's keys are deleted, then its rows inserted, many to a statement (every
        // value still bound).
        if (keyAt >= 0) {
            const QString head = QStringLiteral("DELETE FROM ") + table +
                                 QStringLiteral(" WHERE ") + quoted(s.key) +
                                 QStringLiteral(" IN (");
            runInChunks(
                db, values.size(), kKeysPerStatement,
                [&](qsizetype n) {
                    return head + QStringList(n, QStringLiteral("?")).join(QStringLiteral(", ")) +
                           QLatin1Char(')');
                },
                [&](qsizetype row, QVariantList* bind) {
                    const QVariant& k = values[row][keyAt];
                    // Follows isnull(key, 0) in the script: a row without a key deletes the
                    // table's row with key 0, though it is itself inserted with a null key.
                    bind->append(k.isNull() ? QVariant(0) : k);
                });
        }
        // Division rounds down: 7 columns give 285 rows, or 1995 values. The outer qMax keeps at
        // least one row to a statement for tables wider than 2000 columns.
        const qsizetype perStatement =
            qMax<qsizetype>(1, kValuesPerStatement / qMax<qsizetype>(1, s.columns.size()));
        written += runInChunks(
            db, values.size(), perStatement,
            [&](qsizetype n) {
                return insertHead + QStringList(n, rowMarks).join(QStringLiteral(", "));
            },
            [&](qsizetype row, QVariantList* bind) { bind->append(values[row]); });
        return written;
    }
    Prepared insert(db, insertHead + rowMarks);
    Prepared exists(db, QStringLiteral("SELECT 1 FROM ") + table + QStringLiteral(" WHERE ") +
                            quoted(s.key) + QStringLiteral(" = ?"));
    std::optional<Prepared> update;
    if (!sets.isEmpty())
        update.emplace(db, QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") +
                               sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") +
                               quoted(s.key) + QStringLiteral(" = ?"));
    for (const QVariantList& v : values) {
        if (v[keyAt].isNull()) continue; // a row without a key is neither new nor found
        // Asked just before each row is written, so a key repeated in the document is inserted the
        // first time and updated after that, and the last such row wins.
        if (!exists.any({v[keyAt]})) {
            written += insert.run(v);
            continue;
        }
        // When the key is the only column there is nothing to set, and a row already present is
        // left alone and not counted.
        if (!update) continue;
        QVariantList u;
        for (int i = 0; i < v.size(); ++i)
            if (i != keyAt) u << v[i];
        // Matches the order of the marks: the SET values in column order, then the key for the
        // WHERE clause.
        u << v[keyAt];
        written += update->run(u);
    }
    return written;
}

// Carries a value made by bound over to the runner's Literal. Dates and texts set only the text
// and leave the kind at Literal's default.
Literal literalOf(const QVariant& v)
{
    Literal l;
    if (v.isNull()) {
        l.kind = Literal::Kind::Null;
        return l;
    }
    switch (v.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
        l.kind = Literal::Kind::Integer;
        l.integer = v.toLongLong();
        return l;
    case QMetaType::Double:
        l.kind = Literal::Kind::Decimal;
        // 17 significant digits are enough to read back exactly the same double; 0.1 is written as
        // 0.10000000000000001.
        l.text = QString::number(v.toDouble(), 'g', 17);
        return l;
    // Met only off SQLite, where bound keeps a QDateTime; on SQLite the date is already text.
    case QMetaType::QDateTime:
        l.text = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        return l;
    default:
        l.text = v.toString();
        return l;
    }
}

// The marks of n values, the first being value number `first` (from 1).
QString placeholders(bool sqlite, int first, qsizetype n)
{
    QStringList out;
    // From first = 4 with n = 3 this gives $4, $5, $6, and on SQLite simply ?, ?, ?.
    for (qsizetype i = 0; i < n; ++i)
        out << (sqlite ? QStringLiteral("?") : QStringLiteral("$%1").arg(first + i));
    return out.join(QStringLiteral(", "));
}

} // namespace

void writeXmlBatchScript(StatementRunner& runner, const XmlBatchScript& script)
{
    try {
        QList<QList<QVariant>> rows;
        QString error;
        // Reading and checking come before the first execute, so an XmlBatchRefusal means that no
        // statement of this script has run. Errors raised by the runner itself are not caught here
        // and pass to the caller.
        if (!readXmlBatchRows(script.document, script.columns, &rows, &error))
            throw ScriptRefusal{error};
        const bool sqlite = runner.dialect() == SqlDialect::SQLite;
        const CheckedScript c = checkScript(script, rows, sqlite);
        const qsizetype width = c.names.size();
        const QString insertHead = QStringLiteral("INSERT INTO ") + c.table + QStringLiteral(" (") +
                                   c.names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES ");
        const auto insertRows = [&](qsizetype from, qsizetype n) {
            BoundSql sql;
            sql.sql = insertHead;
            for (qsizetype r = 0; r < n; ++r) {
                if (r > 0) sql.sql += QStringLiteral(", ");
                // Numbering runs on across the rows of one statement: with 3 columns the second
                // row starts at 1 * 3 + 1 = $4. The parameters are appended in the same row and
                // column order.
                sql.sql += QLatin1Char('(') + placeholders(sqlite, int(r * width + 1), width) +
                           QLatin1Char(')');
                for (const QVariant& v : c.values[from + r])
                    sql.params.push_back(literalOf(v));
            }
            runner.execute(sql);
        };
        if (script.kind == XmlBatchScript::Kind::Export) {
            if (c.keyAt >= 0) {
                for (qsizetype from = 0; from < c.values.size(); from += kKeysPerStatement) {
                    const qsizetype n = qMin(kKeysPerStatement, c.values.size() - from);
                    BoundSql sql;
                    sql.sql = QStringLiteral("DELETE FROM ") + c.table + QStringLiteral(" WHERE ") +
                              c.names[c.keyAt] + QStringLiteral(" IN (") +
                              placeholders(sqlite, 1, n) + QLatin1Char(')');
                    for (qsizetype r = from; r < from + n; ++r) {
                        const QVariant& k = c.values[r][c.keyAt];
                        // The same rule as in write: a missing key deletes key 0.
                        sql.params.push_back(literalOf(k.isNull() ? QVariant(qint64(0)) : k));
                    }
                    runner.execute(sql);
                }
            }
            const qsizetype per =
                qMax<qsizetype>(1, kValuesPerStatement / qMax<qsizetype>(1, width));
            for (qsizetype from = 0; from < c.values.size(); from += per)
                insertRows(from, qMin(per, c.values.size() - from));
            return;
        }
        const QString key = c.names[c.keyAt];
        QStringList sets;
        // The counter moves only for columns that are set, so the numbers have no gap at the key.
        // With 3 columns and the key second, the sets take $1 and $2, and the key takes $3, which
        // is the width passed to placeholders for the WHERE clause.
        for (qsizetype i = 0, at = 1; i < width; ++i)
            if (i != c.keyAt)
                sets << c.names[i] + QStringLiteral(" = ") +
                            (sqlite ? QStringLiteral("?") : QStringLiteral("$%1").arg(at++));
        for (qsizetype r = 0; r < c.values.size(); ++r) {
            const QVariantList& v = c.values[r];
            if (v[c.keyAt].isNull()) continue; // a row without a key is neither new nor found
            BoundSql exists;
            exists.sql = QStringLiteral("SELECT 1 FROM ") + c.table + QStringLiteral(" WHERE ") +
                         key + QStringLiteral(" = ") + placeholders(sqlite, 1, 1);
            exists.params.push_back(literalOf(v[c.keyAt]));
            if (!runner.test(exists)) {
                insertRows(r, 1);
                continue;
            }
            if (sets.isEmpty()) continue;
            BoundSql update;
            update.sql = QStringLiteral("UPDATE ") + c.table + QStringLiteral(" SET ") +
                         sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") + key +
                         QStringLiteral(" = ") + placeholders(sqlite, int(width), 1);
            // The parameters must follow the numbering of sets: the other columns in order, then
            // the key.
            for (qsizetype i = 0; i < width; ++i)
                if (i != c.keyAt) update.params.push_back(literalOf(v[i]));
            update.params.push_back(literalOf(v[c.keyAt]));
            runner.execute(update);
        }
    } catch (const ScriptRefusal& r) {
        // ScriptRefusal is private to the unnamed namespace, so callers get the type declared in
        // the header.
        throw XmlBatchRefusal{kRefused + persianFaultText(r.text)};
    }
}

std::optional<XmlBatchScript> parseXmlBatchScript(const QString& text, QString* error)
{
    // Matches up to and including the opening quote of the document, so capturedEnd() is the
    // document's first character. A text that does not begin so is given back untouched, with
    // *error unset.
    static const QRegularExpression head(
        QStringLiteral("^\\s*declare\\s+@idoc\\s+int\\s+exec\\s+sp_xml_preparedocument\\s+@idoc\\s+"
                       "output\\s*,\\s*n'"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = head.match(text);
    if (!m.hasMatch()) return std::nullopt;
    try {
        // The document is the literal that follows, its doubled quotes made single.
        QString document;
        qsizetype i = m.capturedEnd();
        for (;;) {
            // Copies from quote to quote instead of using lex, which would lower the case of the
            // data. N'<a b=''x''/>' gives <a b='x'/>.
            const qsizetype quote = text.indexOf(QLatin1Char('\''), i);
            if (quote < 0) throw ScriptRefusal{QStringLiteral("متن سند بسته نشده است")};
            document += QStringView(text).mid(i, quote - i);
            if (quote + 1 < text.size() && text[quote + 1] == QLatin1Char('\'')) {
                document += QLatin1Char('\'');
                i = quote + 2;
                continue;
            }
            i = quote;
            break;
        }
        // i stands on the closing quote, so the statements begin one character later.
        XmlBatchScript s = parseStatements(lex(text.mid(i + 1)));
        s.document = document;
        return s;
    } catch (const ScriptRefusal& r) {
        *error = kRefused + r.text;
        // A refused script is still a non-empty optional, so the caller must look at *error before
        // using it.
        return XmlBatchScript{};
    }
}

bool readXmlBatchRows(const QString& document, const QStringList& columns,
                      QList<QList<QVariant>>* rows, QString* error)
{
    // Attribute names are matched without regard to case, through this lower-case index. Rows are
    // appended to the caller's list, which should start empty and may be partly filled when the
    // reading fails.
    QHash<QString, int> index;
    for (int i = 0; i < columns.size(); ++i)
        index.insert(columns[i].toLower(), i);
    QXmlStreamReader xml(document);
    int depth = 0;
    bool inData = false;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        // A document type could define entities of its own, so it is refused, as is a reference
        // the reader cannot resolve. Predefined ones such as &amp; are resolved by the reader and
        // do not arrive as this token.
        if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference) {
            *error = QStringLiteral("سند XML تعريف نوع دارد");
            return false;
        }
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const QString name = xml.name().toString().toLower();
            // The accepted shape is xml, rs_data, z_row and nothing deeper. A break on a wrong
            // element leaves depth above zero, and the check after the loop turns that into a
            // refusal.
            if (depth == 1 && name != QLatin1String("xml")) break;
            if (depth == 2) {
                if (name != QLatin1String("rs_data")) break;
                inData = true;
            }
            if (depth == 3) {
                if (!inData || name != QLatin1String("z_row")) break;
                if (rows->size() >= kMaxRows) {
                    *error = QStringLiteral("تعداد سطرهاي سند بيش از حد است");
                    return false;
                }
                QList<QVariant> row(columns.size());
                for (const QXmlStreamAttribute& a : xml.attributes()) {
                    // Attributes that are not among the columns are ignored, and columns without
                    // an attribute keep the null value the row was made with.
                    const int at = index.value(a.name().toString().toLower(), -1);
                    if (at >= 0) row[at] = a.value().toString();
                }
                rows->append(row);
            }
            if (depth > 3) break;
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    // A document cut short, badly formed or left early by a break ends here. One with no rows at
    // all passes, and the script then writes nothing.
    if (xml.hasError() || !xml.atEnd() || depth != 0) {
        *error = QStringLiteral("سند XML نامعتبر است ") + xml.errorString();
        return false;
    }
    return true;
}

QByteArray runXmlBatchScript(QSqlDatabase& db, const XmlBatchScript& script)
{
    QList<QList<QVariant>> rows;
    QString error;
    // The document is read before the transaction opens, so a bad one costs the database nothing.
    if (!readXmlBatchRows(script.document, script.columns, &rows, &error))
        return SiteService::faultPacket(kRefused + error);
    if (!db.transaction()) return SiteService::faultPacket(db.lastError().text());
    qint64 written = 0;
    try {
        written = write(db, script, rows);
    } catch (const ScriptRefusal& r) {
        // Undoes the deletes and inserts already made, so a script that fails halfway leaves the
        // table as it was.
        db.rollback();
        return SiteService::faultPacket(kRefused + persianFaultText(r.text));
    }
    if (!db.commit()) {
        // The text is taken before the rollback, which may replace the connection's last error.
        const QString text = db.lastError().text();
        db.rollback();
        return SiteService::faultPacket(text);
    }
    return platform::singleValuePacket(QStringLiteral("rows_affected"), written,
                                       platform::FieldType::Integer);
}

std::optional<QByteArray> runSyncForm(QSqlDatabase& db, const QString& text)
{
    QString error;
    const std::optional<XmlBatchScript> script = parseXmlBatchScript(text, &error);
    if (!script) return std::nullopt;
    // Must come before the run: a refused script arrives here as an empty one, told apart only by
    // the error text.
    if (!error.isEmpty()) return SiteService::faultPacket(error);
    return runXmlBatchScript(db, *script);
}

} // namespace site
