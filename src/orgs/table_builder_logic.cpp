/*
 * Keeps two linked sets in step: the designed tables and the fields of the current one. A scroll
 * or a post in the table set leads to reopenFields, which takes the id from currentTableId and
 * runs the field query for it. When a set reports rowsReset, its shape method marks the columns
 * that are read-only, titled or hidden. A field row gets its table id just before it is posted, so
 * it can be posted only under a table that already has one.
 */
#include "orgs/table_builder_logic.h"

#include "core/abort.h"
#include "core/data_set.h"
#include "db/connection.h"
#include "orgs/quick_filter.h"

namespace orgs
{

namespace
{

// The name is upper-cased here because the query compares it with upper(table_name). A null result
// becomes 0 through toInt.
int dictionaryId(db::Connection& a, const QString& table)
{
    return a
        .scalar(QStringLiteral("SELECT id FROM al_tables WHERE upper(table_name) = ?"),
                {table.toUpper()})
        .toInt();
}

// The field list in the order of its grid, each dictionary link followed by the linked name.
const QString kFieldsSql = QStringLiteral(
    "SELECT f.g_fieldid, f.g_fieldname, f.g_fieldcaption, f.g_fieldtype, f.g_fieldlength, "
    "f.g_fielddigitfloat, f.g_fieldlookuptableid, t.table_name AS fieldlookuptablename, "
    "f.g_fieldlookupfieldkeyid, k.field_name AS fieldlookupfieldkey_name, "
    "f.g_fieldlookupfilednameid, n.field_name AS fieldlookupfiledname_name, "
    "f.g_fieldlookupfieldlist, f.g_fieldlookuptablewherecond, f.g_fieldisnull, "
    "f.g_fieldminvalue, f.g_fieldmaxvalue, f.g_fieldcalcformula, f.g_fieldidentity, "
    "f.g_fieldcolumn, f.g_fieldrow, f.g_fieldvisible, f.g_fieldunique, f.g_fieldvalueid, "
    "f.g_tableid "
    "FROM g_field f "
    "LEFT JOIN al_fields k ON k.id = f.g_fieldlookupfieldkeyid "
    "LEFT JOIN al_fields n ON n.id = f.g_fieldlookupfilednameid "
    "LEFT JOIN al_tables t ON t.id = f.g_fieldlookuptableid "
    "WHERE f.g_tableid = ? ORDER BY f.g_fieldid");

} // namespace

TableBuilderData::TableBuilderData(db::Connection& a, QObject* parent)
    : QObject(parent), m_a(a), m_tables(new DataSet(a, this)), m_fields(new DataSet(a, this))
{
    m_tables->setObjectName(QStringLiteral("Tables"));
    m_tables->setSql(QStringLiteral("SELECT * FROM g_table gt ORDER BY gt.g_tableid"));
    m_tables->setUpdateTable(QStringLiteral("g_table"), {QStringLiteral("g_tableid")});
    m_tables->setTag(dictionaryId(a, QStringLiteral("g_table")));
    m_fields->setObjectName(QStringLiteral("fields"));
    // The field rows come from a query with three joins, so the table and key that edits are
    // written by are named explicitly.
    m_fields->setUpdateTable(QStringLiteral("g_field"), {QStringLiteral("g_fieldid")});
    m_fields->setTag(dictionaryId(a, QStringLiteral("g_field")));
    // Connected before any view, so views see the shaped fields.
    connect(m_tables, &DataSet::rowsReset, this, &TableBuilderData::shapeTables);
    connect(m_fields, &DataSet::rowsReset, this, &TableBuilderData::shapeFields);
    m_tables->afterScroll = [this](DataSet&) { reopenFields(); };
    // A post needs its own hook beside the scroll: it can give a new table its id while the same
    // row stays current.
    m_tables->afterPost = [this](DataSet&) { reopenFields(); };
    // The check comes before the row is changed: under a table without an id the post is aborted,
    // and g_tableid is not touched.
    m_fields->beforePost = [this](DataSet& d) {
        const QVariant table = currentTableId();
        if (table.isNull()) throw Abort(QStringLiteral("ابتدا جدول را ثبت كنيد"));
        d.set(QStringLiteral("g_tableid"), table);
    };
}

QStringList TableBuilderData::fieldTypes()
{
    return {QStringLiteral("int"),    QStringLiteral("string"), QStringLiteral("date"),
            QStringLiteral("lookup"), QStringLiteral("calc"),   QStringLiteral("float")};
}

QVariant TableBuilderData::currentTableId() const
{
    // A table row still being inserted counts as having no id, whatever its g_tableid holds, so no
    // field can be attached to it yet.
    if (!m_tables->isActive() || m_tables->isEmpty() || m_tables->state() == DataSetState::Insert)
        return {};
    const QVariant id = m_tables->value(QStringLiteral("g_tableid"));
    return id.isNull() ? QVariant() : id;
}

void TableBuilderData::OpenTableDesigner(int tableId)
{
    m_tables->close();
    m_tables->open();
    if (tableId > 0) m_tables->locate(QStringLiteral("g_tableid"), tableId);
    // Called explicitly so that the fields follow the reopened list also when tableId is 0 and
    // locate is skipped.
    reopenFields();
}

void TableBuilderData::reopenFields()
{
    const QVariant table = currentTableId();
    if (table.isNull() && m_fields->isActive()) return;
    // A field edit still open is dropped, not posted: beforePost would stamp it with the id of the
    // table that is current now, not of the one it was typed under.
    if (m_fields->isEditing()) m_fields->cancel();
    m_fields->close();
    // Without an id the query is bound to 0, so a first open still gives the set its columns.
    m_fields->setSql(kFieldsSql, {table.isNull() ? QVariant(0) : table});
    m_fields->open();
}

void TableBuilderData::filterTables(int column, const QString& text)
{
    setContainsFilter(*m_tables, column, text);
}

void TableBuilderData::filterFields(int column, const QString& text)
{
    setContainsFilter(*m_fields, column, text);
}

void TableBuilderData::shapeTables()
{
    for (int i = 0; i < m_tables->fieldCount(); ++i) {
        Field& f = m_tables->field(i);
        if (f.name.compare(QLatin1String("g_tableid"), Qt::CaseInsensitive) == 0) f.readOnly = true;
    }
}

void TableBuilderData::shapeFields()
{
    static const QList<QPair<QLatin1String, QString>> names = {
        {QLatin1String("fieldlookupfieldkey_name"), QStringLiteral("نام فيلد كليد جدول مستر")},
        {QLatin1String("fieldlookupfiledname_name"), QStringLiteral("نام فيلد نمايشي جدول مستر")},
        {QLatin1String("fieldlookuptablename"), QStringLiteral("نام جدول مستر")},
    };
    for (int i = 0; i < m_fields->fieldCount(); ++i) {
        Field& f = m_fields->field(i);
        // Lower-cased once, so the comparisons below hold whatever case the backend gives column
        // names in.
        const QString name = f.name.toLower();
        for (const auto& [column, title] : names)
            if (name == column) {
                // These names are read from al_fields and al_tables through the joins and are no
                // columns of g_field, so they can't be edited here.
                f.title = title;
                f.readOnly = true;
            }
        if (name == QLatin1String("g_fieldid")) f.readOnly = true;
        if (name == QLatin1String("g_tableid") || name == QLatin1String("g_fieldcalcformula") ||
            name == QLatin1String("g_fieldunique"))
            f.visible = false;
    }
}

} // namespace orgs
