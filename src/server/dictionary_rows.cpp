/*
 * Writes one table description into the dictionary: its al_tables row, then an al_fields row per
 * column, with ids computed from the table id and the column's position. describeTable inserts
 * without looking for existing rows, so the caller must pass a table that isn't described yet.
 */
#include "server/dictionary_rows.h"

#include "db/connection.h"

#include <QVariant>

namespace server
{

namespace
{

QVariant textOrNull(const char16_t* text)
{
    const QString s = QString::fromUtf16(text);
    return s.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(s);
}

// Zero means "not given" for both a size and a master id, so it becomes a typed NULL.
QVariant intOrNull(int value)
{
    return value ? QVariant(value) : QVariant(QMetaType(QMetaType::Int));
}

} // namespace

void describeTable(db::Connection& a, const TableDesc& t)
{
    a.exec(QStringLiteral("INSERT INTO al_tables (id, table_name, table_title, tovra, "
                          "personneli, isreport) VALUES (?, ?, ?, 1, 0, ?)"),
           {t.id, QString::fromUtf16(t.name), QString::fromUtf16(t.title), t.isReport ? 1 : 0});
    // Positions count from 1: column index 0 of table 36 gets id 3601.
    for (int i = 0; i < t.fields.size(); ++i) {
        const FieldDesc& f = t.fields[i];
        a.exec(QStringLiteral("INSERT INTO al_fields (id, table_id, field_name, field_title, "
                              "datatype, field_size, hidden, sequencename, masterfield, "
                              "identifier) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
               {fieldId(t.id, i + 1), t.id, QString::fromUtf16(f.name),
                QString::fromUtf16(f.title), QString::fromUtf16(f.type), intOrNull(f.size),
                f.hidden ? 1 : 0, textOrNull(f.sequence), intOrNull(f.master),
                f.identifier ? 1 : 0});
    }
}

} // namespace server
