/*
 * Reads a local table's columns from the database catalogue and sorts their declared types into
 * the few kinds a copy tells apart. The type text decides first, an identity column is then forced
 * to BigInt, and last the data dictionary may turn an Integer column into a Bit. Lookups by name
 * ignore case and surrounding blanks, and a separate mapping turns a kind into the type text of a
 * batch script.
 */
#include "exchange/site/sync_columns.h"

#include "db/catalogue.h"
#include "db/connection.h"
#include "db/dialect.h"
#include "platform/trim.h"

#include <QSet>

namespace exchange
{

namespace
{

// The tests run from special to general and the first match wins, so their order matters. BIGINT
// also contains INT and would come out as Integer if the second test ran first. A type that
// matches nothing, such as VARCHAR(50), becomes Text.
SyncKind kindOf(const QString& declaredType)
{
    const QString t = trimText(declaredType).toUpper();
    if (t.startsWith(QLatin1String("BIGINT")) || t.startsWith(QLatin1String("INT8")) ||
        t.startsWith(QLatin1String("BIGSERIAL")))
        return SyncKind::BigInt;
    if (t.contains(QLatin1String("INT")) || t.startsWith(QLatin1String("SERIAL")))
        return SyncKind::Integer;
    if (t.contains(QLatin1String("BOOL")) || t == QLatin1String("BIT")) return SyncKind::Bit;
    if (t.contains(QLatin1String("DATE")) || t.contains(QLatin1String("TIME")))
        return SyncKind::DateTime;
    if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")) ||
        t.contains(QLatin1String("DOUB")) || t.contains(QLatin1String("NUMERIC")) ||
        t.contains(QLatin1String("DECIMAL")) || t.contains(QLatin1String("MONEY")))
        return SyncKind::Float;
    if (t.contains(QLatin1String("BLOB")) || t.contains(QLatin1String("BYTEA")))
        return SyncKind::Blob;
    if (t == QLatin1String("TEXT") || t.contains(QLatin1String("CLOB"))) return SyncKind::Memo;
    return SyncKind::Text;
}

// Columns the data dictionary describes as flags.
QSet<QString> bitColumns(db::Connection& a, const QString& table)
{
    // Names are trimmed and lower-cased because syncTableColumns looks them up by its own
    // lower-case names. A name listed twice collapses in the set.
    QSet<QString> names;
    const db::Rows rows =
        a.query(QStringLiteral("SELECT f.field_name FROM al_fields f JOIN al_tables t ON t.id = "
                               "f.table_id WHERE upper(t.table_name) = upper(?) AND "
                               "lower(f.datatype) = 'bit'"),
                {table});
    for (int i = 0; i < rows.size(); ++i)
        names.insert(trimText(rows[i][0].toString()).toLower());
    return names;
}

} // namespace

bool isUntransferredColumn(const QString& name)
{
    const QString n = trimText(name);
    return n.compare(QLatin1String("lastchangedate"), Qt::CaseInsensitive) == 0 ||
           n.compare(QLatin1String("lastuser"), Qt::CaseInsensitive) == 0 ||
           n.compare(QLatin1String("Paygah_Checksum"), Qt::CaseInsensitive) == 0;
}

int findSyncColumn(const QList<SyncColumn>& columns, const QString& name)
{
    const QString n = trimText(name);
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].name.compare(n, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QList<SyncColumn> syncTableColumns(db::Connection& a, const QString& table)
{
    if (!db::Dialect::isPlainIdentifier(table)) return {};
    QList<SyncColumn> columns;
    for (const db::CatalogueColumn& d : db::catalogueColumns(a, table)) {
        SyncColumn c;
        c.name = d.name.toLower();
        c.kind = kindOf(d.typeName);
        c.identity = d.identity;
        // Identity overrides the declared type here, before the dictionary pass, which touches
        // only Integer columns. An identity column therefore stays BigInt even if the dictionary
        // calls it a bit.
        c.readOnly = d.generated;
        // An SQLite key is declared INTEGER; as the other backend declares its keys.
        if (c.identity) c.kind = SyncKind::BigInt;
        columns << c;
    }
    // An unknown table ends here, which spares the dictionary query.
    if (columns.isEmpty()) return columns;
    const QSet<QString> bits = bitColumns(a, table);
    for (SyncColumn& c : columns)
        if (c.kind == SyncKind::Integer && bits.contains(c.name)) c.kind = SyncKind::Bit;
    return columns;
}

QString FieldSqlType(SyncKind kind)
{
    switch (kind) {
    case SyncKind::Integer:
    case SyncKind::Float:
        return QStringLiteral("float");
    case SyncKind::Bit:
        return QStringLiteral("bit");
    case SyncKind::BigInt:
        return QStringLiteral("bigint");
    case SyncKind::DateTime:
        return QStringLiteral("datetime");
    case SyncKind::Blob:
        return QStringLiteral("varchar(2000)");
    case SyncKind::Text:
    case SyncKind::Memo:
        // Both kinds leave the switch for the shared return below, which also gives the function a
        // result for a value outside the enum.
        break;
    }
    return QStringLiteral("varchar(200)");
}

} // namespace exchange
