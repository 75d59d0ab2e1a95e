/*
 * Registers table descriptions in al_tables and al_fields, adding what is absent and leaving the
 * titles and types already stored as they are. describeTables works in two passes: the first makes
 * sure that the tables and fields exist, the second links fields to their master fields, which may
 * belong to a table later in the same list. Ids in the database can differ from those in the
 * descriptions, so later steps use the ids the first pass returns.
 */
#include "server/schema/dictionary_rows.h"

#include "db/connection.h"
#include "server/common/region_reach.h"
#include "server/schema/schema.h"

namespace server
{

namespace
{

QString text(const char16_t* s)
{
    return QString::fromUtf16(s);
}

QVariant textOrNull(const char16_t* s)
{
    const QString t = text(s);
    return t.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(t);
}

// A size of 0 is stored as null.
QVariant intOrNull(int value)
{
    return value ? QVariant(value) : QVariant(QMetaType(QMetaType::Int));
}

// The wanted id when no row holds it, else the next id after the highest.
int freeId(db::Connection& a, const QString& table, int wanted)
{
    if (a.query(QStringLiteral("SELECT 1 FROM %1 WHERE id = ?").arg(table), {wanted}).isEmpty())
        return wanted;
    return a.scalar(QStringLiteral("SELECT COALESCE(MAX(id), 0) + 1 FROM %1").arg(table)).toInt();
}

// Returns 0 when no table has the name, which callers take as absent.
int tableIdByName(db::Connection& a, const QString& name)
{
    const QVariant id = a.scalar(
        QStringLiteral("SELECT id FROM al_tables WHERE upper(table_name) = ?"), {name.toUpper()});
    return id.isNull() ? 0 : id.toInt();
}

QVariant fieldIdByName(db::Connection& a, int tableId, const QString& field)
{
    return a.scalar(
        QStringLiteral("SELECT id FROM al_fields WHERE table_id = ? AND lower(field_name) = ?"),
        {tableId, field.toLower()});
}

int describeTable(db::Connection& a, const DictTable& t)
{
    int tableId = tableIdByName(a, text(t.name));
    if (!tableId) {
        tableId = freeId(a, QStringLiteral("al_tables"), t.id);
        a.exec(QStringLiteral("INSERT INTO al_tables (id, table_name, table_title, tovra, "
                              "personneli, isreport) VALUES (?, ?, ?, ?, ?, ?)"),
               {tableId, text(t.name), text(t.title), t.tovra ? 1 : 0, t.personneli ? 1 : 0,
                t.isReport ? 1 : 0});
    }
    for (int i = 0; i < t.fields.size(); ++i) {
        const DictField& f = t.fields[i];
        // Checked field by field, so a table already on record still gains fields newly added to
        // its description.
        if (!fieldIdByName(a, tableId, text(f.name)).isNull()) continue;
        // Without an id of its own, a field gets one from its table and position: the third field
        // of table 12 asks for 12003. Reordering such fields changes the ids asked for.
        const int id = freeId(a, QStringLiteral("al_fields"), f.id ? f.id : t.id * 1000 + i + 1);
        a.exec(QStringLiteral("INSERT INTO al_fields (id, table_id, field_name, field_title, "
                              "datatype, field_size, hidden, sequencename, identifier) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
               {id, tableId, text(f.name), text(f.title), text(f.type), intOrNull(f.size),
                f.hidden ? 1 : 0, textOrNull(f.sequence), f.identifier ? 1 : 0});
    }
    return tableId;
}

} // namespace

void describeTables(db::Connection& a, const QList<DictTable>& tables)
{
    // ids[n] belongs to tables[n]; the second pass relies on that.
    QList<int> ids;
    for (const DictTable& t : tables)
        ids << describeTable(a, t);
    for (int n = 0; n < tables.size(); ++n) {
        for (const DictField& f : tables[n].fields) {
            const QString master = text(f.master);
            if (master.isEmpty()) continue;
            // The master is written as table.field, split at the first dot.
            const int dot = master.indexOf(u'.');
            const int masterTable = tableIdByName(a, master.left(dot));
            const QVariant masterField = fieldIdByName(a, masterTable, master.mid(dot + 1));
            // A master not on record leaves the link empty, and a later run can still fill it.
            if (masterField.isNull()) continue;
            // The null test preserves a link that is already set.
            a.exec(QStringLiteral("UPDATE al_fields SET masterfield = ? WHERE table_id = ? AND "
                                  "lower(field_name) = ? AND masterfield IS NULL"),
                   {masterField, ids[n], text(f.name).toLower()});
        }
    }
    if (schemaVersion(a) >= kRegionFieldUpgrade) fillRegionFields(a, ids);
}

// Only builds the description; nothing is stored until it goes through describeTables.
DictTable codeListTable(int id, const char16_t* name, const char16_t* title,
                        const char16_t* nameTitle)
{
    return {
        id, name, title, {{u"id", u"كد", u"int"}, {u"name", nameTitle, u"string", 200, u"", true}}};
}

} // namespace server
