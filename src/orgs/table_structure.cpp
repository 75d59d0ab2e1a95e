/*
 * Describes database tables in the data dictionary. undescribedTables offers the candidates by
 * comparing the catalogue with al_tables, and importTableStructure then writes one table and its
 * columns in a single transaction. The type helpers work on the declared text alone: baseType
 * strips the sizes, typeArguments reads them, and dictionaryTypeWord and declaredTextSize combine
 * the two into what al_fields stores.
 */
#include "orgs/table_structure.h"

#include "core/abort.h"
#include "db/catalogue.h"
#include "db/connection.h"
#include "db/id_sequences.h"
#include "db/transaction.h"
#include "server/common/region_reach.h"

#include <QRegularExpression>
#include <QSet>

namespace orgs
{

namespace
{

// The schema's own bookkeeping, which no user works with.
const QLatin1String kVersionTable("rz_schema_version");

// The type's name without its sizes ("numeric(6,2)" gives "numeric").
QString baseType(const QString& declaredType)
{
    static const QRegularExpression sizes(QStringLiteral("\\([^)]*\\)"));
    // A size may stand in the middle of a name, so the gap it leaves is closed too: "timestamp(6)
    // without time zone" becomes "timestamp without time zone", the form the lists below hold.
    return declaredType.toLower().remove(sizes).simplified();
}

// The numbers in the type's parentheses.
QList<int> typeArguments(const QString& declaredType)
{
    static const QRegularExpression args(QStringLiteral("\\(([^)]*)\\)"));
    QList<int> numbers;
    const auto m = args.match(declaredType);
    if (!m.hasMatch()) return numbers;
    // "numeric(6,2)" gives 6 and 2. A part that is not a number becomes 0 but still counts as an
    // argument.
    for (const QString& part : m.captured(1).split(u','))
        numbers << part.trimmed().toInt();
    return numbers;
}

bool oneOf(const QString& word, std::initializer_list<const char*> words)
{
    // Whole words are compared, so "int" does not match "bigint". The case must match as well,
    // which baseType ensures by lower-casing.
    for (const char* w : words)
        if (word == QLatin1String(w)) return true;
    return false;
}

} // namespace

QList<DeclaredColumn> declaredColumns(db::Connection& a, const QString& table)
{
    QList<DeclaredColumn> columns;
    for (const db::CatalogueColumn& c : db::catalogueColumns(a, table))
        columns << DeclaredColumn{c.name, c.declaredType.trimmed()};
    return columns;
}

// Works on the bare type name and looks at the sizes just where they change the answer, for
// variable-length text and for decimals. A name that none of the lists holds ends as "other", so a
// column of an unfamiliar type is still described.
QString dictionaryTypeWord(const QString& declaredType)
{
    const QString t = baseType(declaredType);
    const QList<int> args = typeArguments(declaredType);
    // The size is already gone here, so "varchar(20)[]" reads "varchar[]" and is "other", not a
    // string.
    if (t.endsWith(QLatin1String("[]"))) return QStringLiteral("other");
    // Fixed-length types are strings with or without a size; declaredTextSize relies on this for a
    // bare "char".
    if (oneOf(t, {"char", "character", "nchar", "national character", "bpchar", "binary"}))
        return QStringLiteral("string");
    if (oneOf(t, {"varchar", "character varying", "nvarchar", "national character varying",
                  "varchar2", "nvarchar2", "varbinary", "varying character"}))
        // Without a size the text is unbounded.
        return args.isEmpty() ? QStringLiteral("memo") : QStringLiteral("string");
    if (oneOf(t, {"text", "ntext", "clob", "tinytext", "mediumtext", "longtext"}))
        return QStringLiteral("memo");
    if (oneOf(t, {"bigint", "int8", "bigserial", "serial8", "unsigned big int"}))
        return QStringLiteral("LongInt");
    if (oneOf(t, {"smallint", "int2", "integer", "int", "int4", "tinyint", "mediumint", "serial",
                  "serial4", "smallserial", "serial2"}))
        return QStringLiteral("int");
    // "numeric(10,2)" has a second argument of 2 and gives "float"; "numeric(10)" and
    // "numeric(10,0)" give "int".
    if (oneOf(t, {"numeric", "decimal"}))
        // A decimal with places would lose them in an integer field.
        return args.size() > 1 && args[1] > 0 ? QStringLiteral("float") : QStringLiteral("int");
    if (oneOf(t, {"money", "smallmoney", "real", "float", "float4", "float8", "double",
                  "double precision"}))
        return QStringLiteral("float");
    if (oneOf(t, {"boolean", "bool", "bit"})) return QStringLiteral("bit");
    if (oneOf(t, {"date", "time", "datetime", "datetime2", "smalldatetime", "datetimeoffset",
                  "timestamp", "timestamptz", "timetz", "timestamp without time zone",
                  "timestamp with time zone", "time without time zone", "time with time zone"}))
        return QStringLiteral("datetime");
    if (oneOf(t, {"blob", "bytea", "image", "tinyblob", "mediumblob", "longblob"}))
        return QStringLiteral("blob");
    return QStringLiteral("other");
}

// "varchar(200)" gives 200 and "text" gives 0. A string type without arguments can only be one of
// the fixed-length ones, since a bare "varchar" is already a memo and returns 0 above.
int declaredTextSize(const QString& declaredType)
{
    if (dictionaryTypeWord(declaredType) != QLatin1String("string")) return 0;
    const QList<int> args = typeArguments(declaredType);
    // "char" alone holds one character.
    return args.isEmpty() ? 1 : args.first();
}

QString importedColumnTitle(const QString& column)
{
    static const QList<QPair<QLatin1String, QString>> titles = {
        {QLatin1String("id"), QStringLiteral("کد")},
        {QLatin1String("name"), QStringLiteral("نام")},
        {QLatin1String("description"), QStringLiteral("توضيحات")},
        {QLatin1String("region_id"), QStringLiteral("سازمان")},
        {QLatin1String("state_id"), QStringLiteral("استان")},
        {QLatin1String("org_id"), QStringLiteral("واحد سازماني")},
        {QLatin1String("lastuser"), QStringLiteral("کاربر تغيير دهنده")},
        {QLatin1String("lastchangedate"), QStringLiteral("تاريخ آخرين تغيير")},
        {QLatin1String("user_id"), QStringLiteral("کاربر")},
    };
    // Only the comparison ignores case: "Region_ID" finds its title, while a column without one is
    // returned exactly as it was spelled.
    const QString name = column.toLower();
    for (const auto& [word, title] : titles)
        if (name == word) return title;
    return column;
}

QStringList catalogObjectNames(db::Connection& a, bool views)
{
    QStringList names = db::relationNames(a, views ? db::Relations::Views : db::Relations::Tables);
    names.sort(Qt::CaseInsensitive);
    return names;
}

QStringList undescribedTables(db::Connection& a)
{
    const db::Rows described = a.query(QStringLiteral("SELECT upper(table_name) FROM al_tables"));
    QSet<QString> known;
    // Trimmed and upper-cased again by Qt, so that the set holds names in the same form as the
    // toUpper lookup below and doesn't depend on how the backend's upper() treats letters.
    for (int i = 0; i < described.size(); ++i)
        known.insert(described.value(i, 0).toString().trimmed().toUpper());
    QStringList names;
    for (const QString& name : catalogObjectNames(a, false)) {
        // Left out by name, or it would be offered for import as long as the dictionary has no row
        // for it.
        if (name.compare(kVersionTable, Qt::CaseInsensitive) == 0) continue;
        if (!known.contains(name.toUpper())) names << name;
    }
    return names;
}

// Both refusals, for a table already described and for one without columns, come before the first
// insert. The table row is written next, then one row for each column in catalogue order, and the
// region step follows once those rows exist.
int importTableStructure(db::Connection& a, const QString& table)
{
    db::Tx tx(a);
    if (!a.query(QStringLiteral("SELECT id FROM al_tables WHERE upper(table_name) = ?"),
                 {table.trimmed().toUpper()})
             .isEmpty())
        throw Abort(QStringLiteral("جدول %1 قبلا تعريف شده است").arg(table));
    const QList<DeclaredColumn> columns = declaredColumns(a, table);
    // An empty column list is how a table that no longer exists shows itself.
    if (columns.isEmpty())
        throw Abort(QStringLiteral("جدول %1 در پايگاه داده يافت نشد").arg(table));
    // Drawn before the inserts because each al_fields row carries it as table_id; it is also the
    // value returned.
    const qint64 id = db::GetNextSeqId(a, QStringLiteral("ALTABLES"), QStringLiteral("al_tables"),
                                       QStringLiteral("id"));
    // The table name is passed twice: it serves as the first title too.
    a.exec(QStringLiteral("INSERT INTO al_tables (id, table_name, table_title, tovra) "
                          "VALUES (?, ?, ?, 1)"),
           {id, table, table});
    for (const DeclaredColumn& c : columns) {
        const QString type = dictionaryTypeWord(c.declaredType);
        const int size = declaredTextSize(c.declaredType);
        // A size of 0 is stored as null, so "text" leaves field_size empty while "varchar(200)"
        // stores 200.
        a.exec(QStringLiteral("INSERT INTO al_fields (id, table_id, field_name, field_title, "
                              "datatype, field_size) VALUES (?, ?, ?, ?, ?, ?)"),
               {db::GetNextSeqId(a, QStringLiteral("ALFIELDS"), QStringLiteral("al_fields"),
                                 QStringLiteral("id")),
                id, c.name, importedColumnTitle(c.name), type,
                size > 0 ? QVariant(size) : QVariant()});
    }
    // A region column keeps a region user's reports on the table to the region.
    server::fillRegionFields(a, {int(id)});
    // Committed after the region step, so the description and its region fields take effect
    // together.
    tx.commit();
    return int(id);
}

} // namespace orgs
