/*
 * Reads the description of a table and its columns from al_tables and al_fields, and turns a
 * described column into a Field. Both ways of looking up a table fill the header with readTable
 * and then call loadFields, which depends on the Id just set. CreateFieldForType works on one
 * loaded column and needs no connection.
 */
#include "core/data_dictionary.h"

#include "db/connection.h"

namespace
{

// Takes the first row only. Without rows the members keep their defaults, and the Id of 0 then
// tells loadFields that there is nothing to load.
void readTable(TableClass& t, const db::Rows& rows)
{
    if (rows.isEmpty()) return;
    const db::Row r = rows[0];
    t.Id = int(r.integer(QStringLiteral("id")));
    t.TableName = r.text(QStringLiteral("table_name"));
    t.TableTitle = r.text(QStringLiteral("table_title"));
    t.Description = r.text(QStringLiteral("description"));
}

} // namespace

// Searches in list order, so of two names that differ only in case the first one wins. The pointer
// belongs to the list and stays valid while the list or a copy of it lives.
const FieldClass* FieldList::find(const QString& fieldName) const
{
    for (const auto& f : m_items)
        if (f->FieldName.compare(fieldName, Qt::CaseInsensitive) == 0) return f.get();
    return nullptr;
}

TableClass::TableClass(db::Connection& a, const QString& tableName)
{
    readTable(*this, a.query(QStringLiteral("SELECT * FROM al_tables WHERE upper(table_name) = ?"),
                             {tableName.toUpper()}));
    loadFields(a);
}

TableClass TableClass::byId(db::Connection& a, int tableId)
{
    TableClass t;
    readTable(t, a.queryCached(QStringLiteral("SELECT * FROM al_tables WHERE id = ?"), {tableId}));
    t.loadFields(a);
    return t;
}

void TableClass::loadFields(db::Connection& a)
{
    if (Id == 0) return;
    const db::Rows rows = a.queryCached(
        QStringLiteral("SELECT * FROM al_fields WHERE table_id = ? ORDER BY id"), {Id});
    for (int i = 0; i < rows.size(); ++i) {
        const db::Row r = rows[i];
        FieldClass f;
        f.Id = int(r.integer(QStringLiteral("id")));
        f.FieldName = r.text(QStringLiteral("field_name"));
        f.FieldTitle = r.text(QStringLiteral("field_title"));
        f.DataType = r.text(QStringLiteral("datatype"));
        f.FieldSize = int(r.integer(QStringLiteral("field_size")));
        f.Hidden = r.integer(QStringLiteral("hidden")) != 0;
        f.Description = r.text(QStringLiteral("description"));
        // Trimmed so that a sequence name made only of blanks counts as empty.
        f.SequenceName = r.text(QStringLiteral("sequencename")).trimmed();
        f.MasterField = int(r.integer(QStringLiteral("masterfield")));
        Fields.append(f);
    }
}

// Compares the whole word after trimming and lowering it, so " LongInt " is found, while "integer"
// matches nothing and becomes text.
FieldKind fieldKindForType(const QString& dataType)
{
    const QString t = dataType.trimmed().toLower();
    if (t == QLatin1String("int")) return FieldKind::Integer;
    if (t == QLatin1String("longint")) return FieldKind::LongInt;
    if (t == QLatin1String("float")) return FieldKind::Float;
    if (t == QLatin1String("bit")) return FieldKind::Boolean;
    if (t == QLatin1String("memo")) return FieldKind::Memo;
    if (t == QLatin1String("blob")) return FieldKind::Blob;
    if (t == QLatin1String("datetime")) return FieldKind::DateTime;
    return FieldKind::Text;
}

// A column without a title shows its name instead, and a negative size becomes 0.
Field CreateFieldForType(const FieldClass& field)
{
    Field f;
    f.name = field.FieldName;
    f.title = field.FieldTitle.isEmpty() ? field.FieldName : field.FieldTitle;
    f.kind = fieldKindForType(field.DataType);
    f.size = field.FieldSize > 0 ? field.FieldSize : 0;
    f.visible = !field.Hidden;
    f.sequenceName = field.SequenceName;
    return f;
}
