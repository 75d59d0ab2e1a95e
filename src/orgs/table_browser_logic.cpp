/*
 * Turns a table's name into an editable data set, limited to the rows and columns the user may
 * see. OpenTable gathers the column list, the standing conditions and the lookup sets; select
 * joins them into the SQL, and applyCondition reuses them for a new search. m_shown holds the
 * statement to return to when a search fails. Hooks set in the constructor shape the fields when
 * rows arrive and fill sequence numbers before a post, so imported rows, which go through the same
 * data set, get them too. Region and secrets settings must be given before OpenTable.
 */
#include "orgs/table_browser_logic.h"

#include "core/abort.h"
#include "core/data_set.h"
#include "core/region_scope.h"
#include "core/table_catalog.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "db/id_sequences.h"
#include "db/transaction.h"
#include "exchange/files/iran_system.h"
#include "orgs/quick_filter.h"
#include "server/common/secret_data.h"

#include <QSet>

namespace orgs
{

namespace
{

// Compared without regard to case. These columns stay in the data set and are hidden by
// applyShape.
bool isAuditColumn(const QString& name)
{
    static const QStringList hidden = {QStringLiteral("lastuser"), QStringLiteral("lastchangedate"),
                                       QStringLiteral("state_id"), QStringLiteral("region_id")};
    return hidden.contains(name, Qt::CaseInsensitive);
}

// Marks the column that shows the bare code, because the lookup beside it carries the plain title.
QString codeTitle(const QString& title)
{
    return title + QStringLiteral("(کد)");
}

} // namespace

TableBrowserData::TableBrowserData(db::Connection& a, bool canWrite, QObject* parent)
    : QObject(parent), m_a(a), m_canWrite(canWrite), m_query(new DataSet(a, this))
{
    m_query->setObjectName(QStringLiteral("Query"));
    // Connected before any view, so views see the shaped fields.
    connect(m_query, &DataSet::rowsReset, this, &TableBrowserData::applyShape);
    m_query->beforePost = [this](DataSet& d) { fillSequences(d); };
}

TableBrowserData::~TableBrowserData()
{
    // Left to the QObject parent, the data set would be deleted after the members, when m_lookups
    // is already gone.
    delete m_query; // before the lookup sets it reads from
}

void TableBrowserData::OpenTable(const QString& tableName, const QString& tableAlias,
                                 const QString& whereText)
{
    const db::Dialect& d = m_a.dialect();
    const QString table = d.quoteIdentifier(tableName.trimmed()); // a plain name or an error
    const QString alias = tableAlias.trimmed();
    if (!alias.isEmpty() && !db::Dialect::isPlainIdentifier(alias))
        throw db::DbError(QStringLiteral("نام مستعار جدول معتبر نيست: ") + alias);
    // This refusal and the alias check come before the members change, so they leave TableName and
    // the conditions as they were.
    if (!m_showsSecrets && server::isSecretTable(tableName))
        throw db::DbError(QStringLiteral("محتويات اين پرونده فقط براي مدير سيستم قابل نمايش است"));
    // Set before readOver and select are called, because both read these members.
    TableName = tableName.trimmed();
    TableAlias = tableAlias;
    WhereText = whereText;
    // The where text is read before anything is opened: a refusal leaves the set closed.
    const server::ConditionRead where = readOver(whereText);
    m_whereSql = where.sql;
    m_whereValues = where.values;
    m_tableDef = TableClass(m_a, TableName);
    // Once a table has an alias, SQL expects the alias as qualifier, so the region and secret
    // conditions are built with it.
    const QString qualifier = alias.isEmpty() ? table : alias;
    const foundation::RegionRows region(m_a, TableName, m_regionId);
    m_regionRows = region.condition(qualifier);
    m_regionValues = region.values();
    // Cleared first, because they are filled only when secrets are withheld and the table has such
    // rows. Left empty, they add no term in select.
    m_secretRows.clear();
    m_secretValues.clear();
    const server::SecretRows secret = server::secretRowsOf(TableName);
    if (!m_showsSecrets && !secret.column.isEmpty()) {
        m_secretRows = server::publicRowsCondition(TableName, qualifier + u'.' +
                                                                  d.quoteIdentifier(secret.column));
        for (const QString& v : secret.values)
            m_secretValues << v;
    }
    const auto secretColumn = [&](const QString& name) {
        return !m_showsSecrets && server::isSecretColumn(TableName, name);
    };

    QStringList columns;
    QSet<QString> described;
    for (const auto& f : m_tableDef.Fields) {
        if (secretColumn(f->FieldName.trimmed())) continue;
        columns << d.quoteIdentifier(f->FieldName.trimmed());
        described.insert(f->FieldName.trimmed().toLower());
    }
    if (m_tableDef.Fields.count() == 0) {
        // Every column under its name, but the secret ones.
        bool secretOne = false;
        QStringList all;
        for (const CatalogColumn& c : tableColumns(m_a, TableName)) {
            if (secretColumn(c.name))
                secretOne = true;
            else
                all << d.quoteIdentifier(c.name);
        }
        columns = secretOne && !all.isEmpty() ? all : QStringList{QStringLiteral("*")};
    } else {
        // Key columns that the dictionary leaves out are read, hidden, so rows can be written.
        const QList<CatalogColumn> catalog = tableColumns(m_a, TableName);
        bool hasKey = false;
        for (const CatalogColumn& c : catalog)
            hasKey = hasKey || c.isKey;
        for (const CatalogColumn& c : catalog) {
            // Without a key in the catalogue, a column named id serves as the key. If the
            // dictionary describes name alone and the key is id, both are read, and id is noted in
            // m_undescribedKeys so that applyShape hides it and importFields passes over it.
            const bool key = hasKey ? c.isKey : c.name == QLatin1String("id");
            if (key && !described.contains(c.name)) {
                columns << d.quoteIdentifier(c.name);
                m_undescribedKeys << c.name;
            }
        }
    }
    m_columns = columns.join(QStringLiteral(", "));

    m_query->close();
    m_query->setTag(m_tableDef.Id);
    m_query->setUpdateTable(TableName);
    m_query->setReadOnly(!m_canWrite);
    // Must precede the open: applyShape runs when the rows arrive and needs the code titles that
    // addLookup records.
    for (const auto& f : m_tableDef.Fields)
        if (f->MasterField > 0) addLookup(*f);
    m_shown = select({}, {});
    m_query->setSql(m_shown.sql, m_shown.values);
    try {
        m_query->open();
    } catch (const db::DbError&) {
        // Without a where text the database's own error goes on to the caller. With one, the
        // failure is put down to the condition and the general message replaces the error.
        if (m_whereSql.isEmpty()) throw;
        throw Abort(server::conditionRunFailure());
    }
}

// Turns condition text into SQL with bound values for this one table. A database error while
// reading and a refusal both end in Abort, the refusal with its reason, so callers receive only a
// condition that was accepted.
server::ConditionRead TableBrowserData::readOver(const QString& text) const
{
    server::ConditionRead read;
    try {
        read = server::readCondition(m_a, {{TableName, TableAlias.trimmed()}}, text, m_regionId);
    } catch (const db::DbError&) {
        throw Abort(server::conditionRunFailure());
    }
    if (!read.ok()) throw Abort(QStringLiteral("شرط جستجو پذيرفته نيست: ") + read.refusal);
    return read;
}

// Gives a code column a readable neighbour. MasterField is the id of the dictionary field the code
// refers to; the query fetches all the fields of that field's table, so one pass yields the key
// column, the master table's name and the columns that identify a row.
void TableBrowserData::addLookup(const FieldClass& column)
{
    const db::Dialect& d = m_a.dialect();
    const db::Rows rows = m_a.query(
        QStringLiteral("SELECT f.id, f.field_name, f.datatype, f.identifier, t.table_name "
                       "FROM al_fields f INNER JOIN al_tables t ON t.id = f.table_id "
                       "WHERE f.table_id = (SELECT table_id FROM al_fields WHERE id = ?) "
                       "ORDER BY f.id"),
        {column.MasterField});
    QStringList parts;
    QString key;
    QString master;
    for (int i = 0; i < rows.size(); ++i) {
        const db::Row r = rows[i];
        const QString name = d.quoteIdentifier(r.text(QStringLiteral("field_name")).trimmed());
        master = r.text(QStringLiteral("table_name")).trimmed();
        if (r.integer(QStringLiteral("id")) == column.MasterField) key = name;
        if (r.integer(QStringLiteral("identifier")) != 1) continue;
        // COALESCE keeps one null part from making the whole joined text null, and other types are
        // cast because || joins texts. An integer 12 beside a null name becomes "12 ", which TRIM
        // cuts to "12".
        parts << (r.text(QStringLiteral("datatype")) == QLatin1String("string")
                      ? QStringLiteral("COALESCE(%1, '')").arg(name)
                      : QStringLiteral("COALESCE(CAST(%1 AS VARCHAR(200)), '')").arg(name));
    }
    // The dictionary has no row for the master field; the column then shows its code without a
    // lookup.
    if (key.isEmpty()) return;
    // The identifier columns joined by blanks.
    const QString meaning =
        parts.isEmpty() ? QStringLiteral("''")
                        : QStringLiteral("TRIM(%1)").arg(parts.join(QStringLiteral(" || ' ' || ")));
    // The master's rows of the region only, as every list.
    const foundation::RegionRows region(m_a, master, m_regionId);
    QString sql = QStringLiteral("SELECT %1 AS meaning, %2 AS id FROM %3")
                      .arg(meaning, key, d.quoteIdentifier(master));
    if (region.limited()) sql += QStringLiteral(" WHERE ") + region.condition();
    auto source = std::make_unique<DataSet>(m_a, sql, region.values());
    source->setObjectName(QStringLiteral("DS_Q_") + column.FieldName);
    source->open();
    const QString name = column.FieldName.trimmed();
    // The value in column name is sought under id in the source set, and that row's meaning is
    // shown. The lookup takes the plain title while the code column is renamed below.
    m_query->addLookupField(name + QStringLiteral("_Lookup"), column.FieldTitle,
                            {name, source.get(), QStringLiteral("id"), QStringLiteral("meaning")});
    m_codeTitles.insert(name.toLower(), codeTitle(column.FieldTitle));
    // The lookup field holds a raw pointer to this set, so m_lookups owns it from here on. Moving
    // the unique_ptr does not change the set's address.
    m_lookups.push_back(std::move(source));
}

// Runs at each rowsReset and so may meet the same fields again. The code title is taken ready-made
// from m_codeTitles, not appended to the present title, so repeating it changes nothing.
void TableBrowserData::applyShape()
{
    for (int i = 0; i < m_query->fieldCount(); ++i) {
        Field& f = m_query->field(i);
        const QString name = f.name.toLower();
        if (m_codeTitles.contains(name)) f.title = m_codeTitles.value(name);
        if (f.isLookup()) f.displayWidth = 120;
        if (const FieldClass* c = m_tableDef.Fields.find(f.name))
            if (c->DataType == QLatin1String("String")) f.displayWidth = 120;
        // Hidden, not removed: the key values must stay in the set so that its rows can be
        // written.
        if (isAuditColumn(f.name) || m_undescribedKeys.contains(name)) f.visible = false;
    }
}

TableBrowserData::Select TableBrowserData::select(const QString& conditionSql,
                                                  const QVariantList& conditionValues) const
{
    Select out;
    out.sql = QStringLiteral("SELECT ") + m_columns + QStringLiteral(" FROM ") +
              m_a.dialect().quoteIdentifier(TableName);
    // The alias goes in unquoted; OpenTable has let through only a plain identifier.
    if (!TableAlias.trimmed().isEmpty()) out.sql += u' ' + TableAlias.trimmed();
    // The secret rows and other regions' rows stay out whatever the conditions.
    QStringList terms;
    // Adds a term's text and its values together, which keeps the values in the order of the
    // placeholders. An empty text adds neither.
    const auto add = [&](const QString& sql, const QVariantList& values) {
        if (sql.isEmpty()) return;
        // The brackets hold an OR inside its own term: "a=1 OR a=2" with the region term "r=3"
        // becomes (a=1 OR a=2) AND (r=3), so the first half cannot bring in other regions' rows.
        terms << u'(' + sql + u')';
        out.values += values;
    };
    add(m_whereSql, m_whereValues);
    add(conditionSql, conditionValues);
    add(m_secretRows, m_secretValues);
    add(m_regionRows, m_regionValues);
    if (!terms.isEmpty())
        out.sql += QStringLiteral("\nWHERE ") + terms.join(QStringLiteral("\nAND "));
    return out;
}

void TableBrowserData::openShown(const Select& shown)
{
    m_query->close();
    m_query->setSql(shown.sql, shown.values);
    m_query->open();
    // Stored after the open succeeded, so a throw above leaves m_shown with the former statement.
    m_shown = shown;
}

bool TableBrowserData::applyCondition(const QString& condition)
{
    const QString c = condition.trimmed();
    // Nothing to apply: the rows stay as they are, those of an earlier search included.
    if (c.isEmpty() || c == QLatin1String("(1=1)")) return false;
    // Read before the rows are closed: a refusal leaves them as they are.
    const server::ConditionRead read = readOver(c);
    const Select old = m_shown;
    try {
        // Built from OpenTable's standing conditions and this one, so a new search replaces the
        // last one and does not narrow it.
        openShown(select(read.sql, read.values));
    } catch (const db::DbError&) {
        // The failed attempt has closed the data set, so the former rows are read again before the
        // error goes on.
        openShown(old);
        throw Abort(server::conditionRunFailure());
    } catch (...) {
        openShown(old);
        throw;
    }
    return true;
}

void TableBrowserData::fillSequences(DataSet& d)
{
    for (const auto& f : m_tableDef.Fields) {
        if (f->SequenceName.isEmpty()) continue;
        const QString name = f->FieldName.trimmed();
        const QVariant v = d.value(name);
        // A number is drawn only for a null or blank value; one that is already there is kept, so
        // editing an existing row does not renumber it.
        if (!v.isNull() && !v.toString().trimmed().isEmpty()) continue;
        d.set(name, db::GetNextSeqId(m_a, f->SequenceName, d.updateTable(), name.toLower()));
    }
}

bool TableBrowserData::isSearchable(int field) const
{
    return field >= 0 && field < m_query->fieldCount() && !m_query->field(field).isLookup();
}

bool TableBrowserData::setQuickFilter(int field, const QString& value)
{
    // An empty value passes for any field, even -1, so clearing the text is not refused.
    if (!value.isEmpty() && !isSearchable(field)) return false;
    setContainsFilter(*m_query, field, value);
    return true;
}

// The order of this list is the order in which a CSV line brings its values. With id filled from a
// sequence, then name and code, a line reads "name,code". The hidden audit columns are not passed
// over: where the data set has them, a line must have a place for them.
QList<int> TableBrowserData::importFields() const
{
    QList<int> fields;
    for (int i = 0; i < m_query->fieldCount(); ++i) {
        const Field& f = m_query->field(i);
        if (f.isLookup() || !f.sequenceName.isEmpty() ||
            m_undescribedKeys.contains(f.name.toLower()))
            continue;
        // The sequence may be known to the dictionary alone, so its entry is asked as well as the
        // data set's field.
        if (const FieldClass* c = m_tableDef.Fields.find(f.name); c && !c->SequenceName.isEmpty())
            continue;
        fields << i;
    }
    return fields;
}

bool TableBrowserData::hasTextImportField() const
{
    for (int i : importFields()) {
        const FieldKind k = m_query->field(i).kind;
        if (k == FieldKind::Text || k == FieldKind::Memo) return true;
    }
    return false;
}

namespace
{

// Works on raw bytes, because how they are decoded is decided later for each field. A newline at
// the very end adds no line, but a blank line in between stays and becomes a row of empty values.
// Both \n and \r\n endings are taken.
QList<QByteArray> csvLines(const QByteArray& content)
{
    QList<QByteArray> lines = content.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    for (QByteArray& l : lines)
        if (l.endsWith('\r')) l.chop(1);
    return lines;
}

// The values of a line for n fields: up to each comma, the last field taking the rest.
QList<QByteArray> csvValues(const QByteArray& line, int n)
{
    // With n = 3, "a,b,c,d" gives a, b and "c,d", while "a" gives a and two empty values. Quotes
    // have no special meaning, so only the last field can contain a comma.
    QList<QByteArray> values;
    int from = 0;
    for (int k = 0; k < n; ++k) {
        // After the last piece from is one past the size. When it equals the size there is still
        // an empty value to take, the one behind a trailing comma.
        if (from > line.size()) {
            values << QByteArray();
            continue;
        }
        const int comma = k == n - 1 ? -1 : int(line.indexOf(',', from));
        const int end = comma < 0 ? int(line.size()) : comma;
        values << line.mid(from, end - from);
        from = end + 1;
    }
    return values;
}

} // namespace

CsvImportResult TableBrowserData::importCsv(const QByteArray& content,
                                            const CsvImportOptions& options)
{
    DataSet& d = *m_query;
    if (!m_canWrite || d.isReadOnly())
        throw Abort(QStringLiteral("شما مجوز تغيير داده هاي اين جدول را نداريد"));
    // A row being edited when the import starts is given up, not posted.
    if (d.isEditing()) d.cancel();
    const bool wasFiltered = d.filtered();
    d.setFiltered(false);
    const QList<int> fields = importFields();
    CsvImportResult result;
    // Reads the rows from the database again, so that the set shows what was really stored, and
    // puts the quick filter back as it was.
    const auto reopen = [&] {
        d.close();
        d.open();
        d.setFiltered(wasFiltered);
    };
    try {
        // Declared inside the try, so an exception ends this transaction before the handler calls
        // reopen and the rows are read in their restored state.
        db::Tx all(m_a);
        // Removes the rows of the data set, with the quick filter off. Rows that a search
        // condition keeps out of the SQL are not in the set and stay in the table.
        if (options.deleteOld)
            while (!d.isEmpty()) {
                d.first();
                d.remove();
            }
        const QList<QByteArray> lines = csvLines(content);
        int done = 0;
        for (const QByteArray& line : lines) {
            // Reports the lines finished before this one: for 10 lines the count runs from 0 to 9.
            if (options.progress) options.progress(done++, int(lines.size()));
            const QList<QByteArray> values = csvValues(line, int(fields.size()));
            // A transaction for the one line. When the line fails it ends without a commit, while
            // the lines before it remain part of the outer transaction.
            db::Tx row(m_a);
            try {
                d.append();
                for (int k = 0; k < fields.size(); ++k) {
                    const Field& f = d.field(fields[k]);
                    const bool text = f.kind == FieldKind::Text || f.kind == FieldKind::Memo;
                    // The converter applies to text and memo fields; numbers, dates and the rest
                    // are read as UTF-8 even when it is set.
                    const QString value = text && options.convertText
                                              ? options.convertText(values[k])
                                              : QString::fromUtf8(values[k]);
                    // Holds back Abort alone; another exception gives up the whole line.
                    try {
                        d.setText(f.name, value);
                    } catch (const Abort&) {
                        // A value its field refuses leaves the field empty.
                    }
                }
                d.post();
                row.commit();
                ++result.imported;
            } catch (const std::exception&) {
                // Drops the half-filled row, so the next line starts from a clean append.
                if (d.isEditing()) d.cancel();
                ++result.failed;
            }
        }
        // Reached even when some lines failed: the good ones are kept, and result.failed counts
        // those left out.
        all.commit();
    } catch (...) {
        reopen();
        throw;
    }
    reopen();
    return result;
}

// The converter takes bytes and not a QString, because the file's text must reach the conversion
// undecoded.
std::function<QString(const QByteArray&)> iranSystemTextConverter()
{
    return [](const QByteArray& bytes) { return exchange::iranSystemToText(bytes); };
}

QString importReport(const CsvImportResult& result)
{
    QString text = QStringLiteral("%1 سطر وارد شد").arg(result.imported);
    // The second part appears only when lines failed, so a full success reads as one short
    // sentence.
    if (result.failed > 0)
        text += QStringLiteral(" و %1 سطر به علت خطا وارد نشد").arg(result.failed);
    return text;
}

} // namespace orgs
