/*
 * Sets up the tables and the view that the personnel import works with. One array, kStaging,
 * drives both the SQL that creates the staging tables and the dictionary entries that describe
 * them, so a new staging table needs only a new array row. The remaining objects are written out
 * by hand in both places.
 */
#include "db/catalogue.h"
#include "db/connection.h"
#include "server/schema/dictionary_rows.h"
#include "server/schema/schema.h"
#include "server/schema/upgrades.h"

namespace server
{

namespace
{

// The staging tables that the array fields of the personnel layout fill, one value column
// each; the personnel import turns them into the person's degree and post rows.
struct Staging {
    // Dictionary table id; it must not collide with the ids given to other described tables.
    int id;
    const char16_t* table;
    const char16_t* title;
    const char16_t* column;
    const char16_t* columnTitle;
    // SQL type of the value column, which importTables() also reads to choose the dictionary type.
    const char* type;
};

// In a staging table, f_p_master_1_code and inx together place a value: the person and the
// position of the value in that person's array.
const Staging kStaging[] = {
    {1062, u"p_mab", u"پستهاي پرسنل (ورود)", u"f_mab", u"پست", "INTEGER"},
    {1063, u"p_kpa", u"كد پستهاي پرسنل (ورود)", u"f_kpa", u"كد پست", "INTEGER"},
    {1064, u"p_mad", u"مدارك پرسنل (ورود)", u"f_mad", u"مدرک تحصيلي", "INTEGER"},
    {1065, u"p_sak", u"تاريخ اخذ مدارك (ورود)", u"f_sak", u"تاريخ اخذ مدرک", "VARCHAR(10)"},
    {1066, u"p_cor", u"رشته هاي تحصيلي پرسنل (ورود)", u"f_cor", u"رشته تحصيلي", "INTEGER"},
    {1067, u"p_mak", u"محل اخذ مدارك (ورود)", u"f_mak", u"محل اخذ مدرک", "INTEGER"},
    {1068, u"p_kar", u"گرايشهاي تحصيلي پرسنل (ورود)", u"f_kar", u"گرايش", "INTEGER"},
};

QList<DictTable> importTables()
{
    QList<DictTable> list = {
        {1060,
         u"p_GetAllRelationInCatalogue",
         u"روابط جداول پايگاه داده",
         {{u"table1", u"جدول مرجع", u"string", 128},
          {u"field1", u"فيلد مرجع", u"string", 128},
          {u"table2", u"جدول", u"string", 128, u"", true},
          {u"field2", u"فيلد", u"string", 128, u"", true}}},
        {1061,
         u"p_master_1_kpa",
         u"پستهاي پرسنل",
         {{u"f_p_master_1_code", u"كد پرسنلي", u"LongInt", 0, u"p_master_1.f_cod"},
          {u"inx", u"رديف", u"int"},
          {u"f_mab", u"پست", u"int"},
          {u"f_kpa", u"كد پست", u"int"}},
         true,
         false,
         true},
        {301,
         u"p_master_1",
         u"مشخصات پرسنل",
         {{u"f_grp", u"گروه", u"int"}, {u"f_class", u"طبقه", u"int"}}},
    };
    // A VARCHAR type is described as a string of length 10, anything else as an int of length 0.
    // So f_sak becomes a string and f_mab an int. The 10 is fixed here and not parsed from the
    // type, so a VARCHAR of another length needs a change here too.
    for (const Staging& s : kStaging)
        list.append({s.id,
                     s.table,
                     s.title,
                     {{u"f_p_master_1_code", u"كد پرسنلي", u"LongInt", 0, u"p_master_1.f_cod"},
                      {u"inx", u"رديف", u"int"},
                      {s.column, s.columnTitle,
                       QByteArray(s.type).startsWith("VARCHAR") ? u"string" : u"int",
                       QByteArray(s.type).startsWith("VARCHAR") ? 10 : 0}}});
    return list;
}

} // namespace

// What the personnel import needs: the foreign keys of the database as a view, the staging
// tables of the array fields and the post rows of persons, the group and class of a person.
void upgrade150ImportEngine(db::Connection& a)
{
    // The SELECT behind the view comes from the dialect, because databases keep their foreign keys
    // in different catalogues. The two ALTER statements make no check, so f_grp and f_class must
    // not exist yet.
    QStringList statements{
        QStringLiteral("CREATE VIEW p_GetAllRelationInCatalogue AS ") +
            db::foreignKeyColumnsSelect(a.dialect()),
        QStringLiteral("CREATE TABLE p_master_1_kpa (f_p_master_1_code BIGINT NOT NULL, "
                       "inx INTEGER NOT NULL, f_mab INTEGER, f_kpa INTEGER, "
                       "PRIMARY KEY (f_p_master_1_code, inx))"),
        QStringLiteral("ALTER TABLE p_master_1 ADD COLUMN f_grp INTEGER"),
        QStringLiteral("ALTER TABLE p_master_1 ADD COLUMN f_class INTEGER"),
    };
    for (const Staging& s : kStaging) {
        const QString table = QString::fromUtf16(s.table);
        // arg() replaces each occurrence of %1, so p_mab yields "CREATE INDEX ix_p_mab ON p_mab".
        // Unlike the primary key of p_master_1_kpa, this index does not stop two rows with the
        // same person and inx.
        statements
            << QStringLiteral("CREATE TABLE %1 (f_p_master_1_code BIGINT NOT NULL, "
                              "inx INTEGER NOT NULL, %2 %3)")
                   .arg(table, QString::fromUtf16(s.column), QLatin1String(s.type))
            << QStringLiteral("CREATE INDEX ix_%1 ON %1 (f_p_master_1_code, inx)").arg(table);
    }
    execAll(a, statements);
    describeTables(a, importTables());
}

} // namespace server
