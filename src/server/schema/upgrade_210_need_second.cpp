/*
 * Extends two existing tables by one column each, creates three new ones, fills the list of need
 * topics and describes the result in the data dictionary. Columns are added only where they are
 * absent, while the new tables are created unconditionally and must not exist yet. The topic rows
 * depend on the table created just before them, and the call that ends the step works on a
 * database where all of this is in place.
 */
#include "db/catalogue.h"
#include "db/connection.h"
#include "server/need/need_second.h"
#include "server/schema/dictionary_rows.h"
#include "server/schema/schema.h"
#include "server/schema/upgrades.h"

namespace server
{

namespace
{

// Adds a column unless the table already has one of that name. An existing column is left as it
// is, even when its type differs from the one asked for.
void addColumn(db::Connection& a, const char* table, const char* column, const char* type)
{
    // ADD COLUMN fails on a column that is already there, so databases that have it must leave
    // here.
    if (db::columnExists(a, QLatin1String(table), QLatin1String(column))) return;
    // Table names, column names and types cannot be bound as parameters and go straight into the
    // SQL text. Callers must pass fixed names, as the two calls below do.
    a.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
               .arg(QLatin1String(table), QLatin1String(column), QLatin1String(type)));
}

} // namespace

// Persons of purchased hours and their one row per year, unit and group; optional needs of
// the region's units; caregivers of veterans and their permitted hour reductions.
void upgrade210NeedSecond(db::Connection& a)
{
    // Used for b_org_norm alone; the other two new tables get their keys from the caller.
    const QString id = a.dialect().identityKey();
    addColumn(a, "b_outsources", "cnt", "INTEGER");
    addColumn(a, "al_isargari", "moragheb", "INTEGER");
    // The index starts with year and topic, so it serves a search for one topic in one year across
    // units, but not a search by unit alone. It is not unique, so a unit may have several rows for
    // the same topic and year. In b_moragheb the person is the primary key, which limits each
    // person to one row of permitted hours.
    execAll(
        a, {
               QStringLiteral("CREATE TABLE b_org_norm_type (id INTEGER NOT NULL PRIMARY KEY, "
                              "val VARCHAR(100))"),
               QStringLiteral(
                   "CREATE TABLE b_org_norm (id %1, org_id BIGINT NOT NULL, year_id INTEGER, "
                   "org_norm_type_id INTEGER, besetvalint INTEGER, besetvalint1 INTEGER, "
                   "besetvalint2 INTEGER, besetvalchar VARCHAR(4000), besetvalchar1 VARCHAR(4000), "
                   "besetvalchar2 VARCHAR(4000))")
                   .arg(id),
               QStringLiteral(
                   "CREATE INDEX ix_b_org_norm ON b_org_norm (year_id, org_norm_type_id, org_id)"),
               QStringLiteral("CREATE TABLE b_moragheb (personnel_id BIGINT NOT NULL PRIMARY KEY, "
                              "hours INTEGER, mojavez_no VARCHAR(50), mojavez_date TIMESTAMP)"),
           });
    // The ids are fixed because org_norm_type_id in b_org_norm refers to them: a row with type 3
    // means the third topic below. Renumbering a topic would change the meaning of stored needs.
    const QString type = QStringLiteral("INSERT INTO b_org_norm_type (id, val) VALUES (?, ?)");
    a.exec(type, {1, QStringLiteral("مربي پرورشي به جاي معاون پرورشي")});
    a.exec(type, {2, QStringLiteral("دروس اختياري جايگزين")});
    a.exec(type, {3, QStringLiteral("نيروي خدماتي")});
    a.exec(type, {4, QStringLiteral("مربي بهداشت")});

    // Field descriptions kept apart from the long list below, which takes them in as the year of
    // b_org_norm and the key of b_moragheb.
    const DictField year{u"year_id", u"سال تحصيلي", u"int", 0, u"al_education_years.id"};
    const DictField person{u"personnel_id", u"كد پرسنلي", u"LongInt", 0, u"p_master_1.f_cod", true};
    // The entries for b_outsources and al_isargari list just the added column, because those
    // tables are older than this step. The three new tables are described in full.
    describeTables(
        a, {{927, u"b_outsources", u"خريد خدمات آموزشي", {{u"cnt", u"تعداد پرسنل", u"int"}}},
            {1034, u"al_isargari", u"وضعيتهاي ايثارگري", {{u"moragheb", u"مراقب جانباز", u"bit"}}},
            {1210,
             u"b_org_norm_type",
             u"موضوعهاي نياز اختياري",
             {{u"id", u"كد موضوع", u"int"}, {u"val", u"موضوع", u"string", 100, u"", true}}},
            {1211,
             u"b_org_norm",
             u"نيازهاي اختياري منطقه",
             {{u"id", u"شماره", u"LongInt"},
              {u"org_id", u"كد واحد سازماني", u"LongInt", 0, u"b_orgs.id", true},
              year,
              {u"org_norm_type_id", u"موضوع", u"int", 0, u"b_org_norm_type.id", true},
              {u"besetvalint", u"مقدار عددي", u"int"},
              {u"besetvalint1", u"مقدار عددي دوم", u"int"},
              {u"besetvalint2", u"مقدار عددي سوم", u"int"},
              {u"besetvalchar", u"مقدار متني", u"string", 4000},
              {u"besetvalchar1", u"مقدار متني دوم", u"string", 4000},
              {u"besetvalchar2", u"مقدار متني سوم", u"string", 4000}}},
            {1212,
             u"b_moragheb",
             u"تقليل ساعت مراقبين جانباز",
             {person,
              {u"hours", u"تعداد ساعت تقليل داراي مجوز", u"int"},
              {u"mojavez_no", u"شماره مجوز", u"string", 50},
              {u"mojavez_date", u"تاريخ مجوز", u"datetime"}},
             true,
             false,
             true}});
    // Comes last, when b_outsources already has its cnt column.
    ensureOutsourceKey(a);
}

} // namespace server
