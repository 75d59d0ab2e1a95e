/*
 * Keeps two kinds of data on an organisational unit: the administrative division it lies in, with
 * its history by date, and its coded properties. The history sits in b_org_cities, and
 * b_orgs.cities_id repeats the city of the newest row, so both are written in one transaction.
 * Properties of four types share kx_org_properties, while each type has its own code table;
 * propertyTable() maps the type to that table and throws on an unknown one before any SQL runs.
 * registerUnitProcedures() offers the division list, the division change and the property ids as
 * procedures.
 */
#include "server/orgs/unit_register.h"

#include "db/connection.h"
#include "db/db_error.h"
#include "db/procedures.h"
#include "db/transaction.h"
#include "db/values.h"

namespace server
{

namespace
{

// The property types and the code table each one lists; nothing else reaches the SQL.
const struct {
    const char* type;
    // Put into the SQL text itself, because a table name cannot be bound as a parameter.
    const char* table;
} kPropertyTables[] = {
    {"section", "kx_al_sections"},
    {"organ", "kx_school_types"},
    {"sex", "kx_sex_types"},
    {"nobat", "kx_nobat_types"},
};

// Throws on an unknown type instead of returning an empty name. unitPropertyIds() and
// writeUnitPropertyList() call it for that check alone and ignore the name.
QString propertyTable(const QString& type)
{
    for (const auto& p : kPropertyTables)
        if (type == QLatin1String(p.type)) return QLatin1String(p.table);
    throw db::DbError(QStringLiteral("نوع ويژگي واحد نامعتبر است: %1").arg(type));
}

QDate dayOf(const QVariant& v)
{
    return db::toDate(v);
}

} // namespace

// The left joins keep a city that has no district, county or province; those columns are then
// null. A city linked to two districts comes out once for each.
db::Rows divisionsAt(db::Connection& a, const QDate& day)
{
    const QDate at = day.isValid() ? day : QDate::currentDate();
    db::Rows rows = a.query(
        QStringLiteral("SELECT c.id AS shahrid, c.name AS shahrname, sc.name AS bakhshname, "
                       "co.name AS shahrestanname, st.name AS ostanname "
                       "FROM b_cities c "
                       "LEFT JOIN b_subcounties_cities scc ON scc.city_id = c.id "
                       "LEFT JOIN b_subcounties sc ON sc.id = scc.subcounty_id "
                       "LEFT JOIN b_subcounties_counties sco ON sco.subcounty_id = sc.id "
                       "LEFT JOIN b_counties co ON co.id = sco.county_id "
                       "LEFT JOIN b_counties_states cs ON cs.county_id = co.id "
                       "LEFT JOIN b_states st ON st.id = cs.state_id "
                       "WHERE (c.begin_date IS NULL OR c.begin_date <= ?) "
                       "AND (c.end_date IS NULL OR c.end_date >= ?) ORDER BY c.name, c.id"),
        {at, at});
    // fullname: the city with the district, county and province it lies in
    rows.columns.insert(1, QStringLiteral("fullname"));
    // Column 0 is the id, so the parts start at column 1, and blank ones are skipped: city A, no
    // district, county C and province D give "A - C - D". The text goes in at index 1 after the
    // row has been read, in line with the column name inserted above.
    for (QVariantList& r : rows.values) {
        QStringList parts;
        for (int c = 1; c < r.size(); ++c)
            if (!r.at(c).toString().isEmpty()) parts << r.at(c).toString();
        r.insert(1, parts.join(QStringLiteral(" - ")));
    }
    return rows;
}

QString insertOrgCity(db::Connection& a, qint64 orgId, qint64 cityId, const QDate& day)
{
    if (cityId <= 0 || !day.isValid())
        return QStringLiteral("شهر/دهستان و تاريخ ملاك محاسبه را مشخص كنيد");
    // The update below sets cities_id to itself: it changes no value, and a count of 0 rows shows
    // that the unit does not exist.
    db::Tx tx(a);
    // Updating the unit first locks its row, so two clients record divisions one after the other.
    if (a.exec(QStringLiteral("UPDATE b_orgs SET cities_id = cities_id WHERE id = ?"), {orgId}) <=
        0)
        return QStringLiteral("واحد سازماني موردنظر وجود ندارد");
    const bool valid = !a.query(QStringLiteral("SELECT 1 FROM b_cities WHERE id = ? AND "
                                               "(begin_date IS NULL OR begin_date <= ?) AND "
                                               "(end_date IS NULL OR end_date >= ?)"),
                                {cityId, day, day})
                            .isEmpty();
    if (!valid) return QStringLiteral("شهر/دهستان انتخاب شده در تاريخ ملاك محاسبه معتبر نيست");
    // Newest first, with the id deciding between equal dates, so row 0 is the unit's current
    // division.
    const db::Rows current = a.query(
        QStringLiteral("SELECT id, cities_id, begin_date FROM b_org_cities WHERE org_id = ? "
                       "ORDER BY begin_date DESC, id DESC"),
        {orgId});
    if (current.isEmpty()) {
        a.exec(QStringLiteral("INSERT INTO b_org_cities (org_id, cities_id, begin_date) VALUES "
                              "(?, ?, ?)"),
               {orgId, cityId, day});
    } else {
        const QDate begin = dayOf(current[0]["begin_date"]);
        const QVariant rowId = current[0]["id"];
        if (day < begin)
            return QStringLiteral(
                "تاريخ ملاك محاسبه نمي تواند قبل از تاريخ تقسيمات كشوري فعلي واحد باشد");
        // A later day closes the row on day - 1. On begin itself that would end the row before it
        // starts, so the city is replaced in place. The same city again is refused as no change.
        if (day == begin) {
            if (current[0].integer(QStringLiteral("cities_id")) == cityId)
                return QStringLiteral("تقسيمات كشوري واحد تغييري نكرده است");
            a.exec(QStringLiteral("UPDATE b_org_cities SET cities_id = ? WHERE id = ?"),
                   {cityId, rowId});
        } else {
            // End dates are inclusive, so the old row stops one day earlier and no day belongs to
            // both: a row from 1 March, changed on 10 June, ends on 9 June and the new one begins
            // on 10 June.
            a.exec(QStringLiteral("UPDATE b_org_cities SET end_date = ? WHERE id = ?"),
                   {day.addDays(-1), rowId});
            a.exec(QStringLiteral("INSERT INTO b_org_cities (org_id, cities_id, begin_date) "
                                  "VALUES (?, ?, ?)"),
                   {orgId, cityId, day});
        }
    }
    a.exec(QStringLiteral("UPDATE b_orgs SET cities_id = ? WHERE id = ?"), {cityId, orgId});
    tx.commit();
    return {};
}

bool isPropertyType(const QString& type)
{
    for (const auto& p : kPropertyTables)
        if (type == QLatin1String(p.type)) return true;
    return false;
}

// The third column marks the rows the unit has, and sorting on it first puts them at the top: with
// codes 1 to 4 and 3 held, the order is 3, 1, 2, 4.
QList<PropertyItem> unitPropertyItems(db::Connection& a, qint64 orgId, const QString& type)
{
    const db::Rows rows = a.queryCached(
        QStringLiteral("SELECT t.id, t.name, CASE WHEN EXISTS (SELECT 1 FROM kx_org_properties p "
                       "WHERE p.org_id = ? AND p.type = ? AND p.master_id = t.id) THEN 1 ELSE 0 "
                       "END AS active FROM %1 t ORDER BY 3 DESC, t.id")
            .arg(propertyTable(type)),
        {orgId, type});
    QList<PropertyItem> items;
    for (int i = 0; i < rows.size(); ++i)
        items << PropertyItem{int(rows[i].integer(QStringLiteral("id"))),
                              rows[i].text(QStringLiteral("name")),
                              rows[i].integer(QStringLiteral("active")) == 1};
    return items;
}

QList<int> unitPropertyIds(db::Connection& a, qint64 orgId, const QString& type)
{
    propertyTable(type);
    const db::Rows rows =
        a.queryCached(QStringLiteral("SELECT master_id FROM kx_org_properties WHERE "
                                     "org_id = ? AND type = ? ORDER BY master_id"),
                      {orgId, type});
    QList<int> ids;
    for (int i = 0; i < rows.size(); ++i)
        ids << int(rows[i].integer(QStringLiteral("master_id")));
    return ids;
}

// Deletes the type's rows and inserts the new ids, so an empty list leaves the unit with no
// property of this type; its other types stay as they are. The type is checked before the
// transaction opens.
void writeUnitPropertyList(db::Connection& a, qint64 orgId, const QString& type,
                           const QList<int>& ids)
{
    propertyTable(type);
    db::Tx tx(a);
    a.exec(QStringLiteral("DELETE FROM kx_org_properties WHERE org_id = ? AND type = ?"),
           {orgId, type});
    for (int id : ids)
        a.exec(QStringLiteral("INSERT INTO kx_org_properties (org_id, type, master_id) VALUES "
                              "(?, ?, ?)"),
               {orgId, type, id});
    tx.commit();
}

namespace
{
db::ProcParam registerParam(const char* name, const char* type)
{
    return {QLatin1String(name), QLatin1String(type), QVariant()};
}
} // namespace

void registerUnitProcedures(db::ProcedureRegistry& registry)
{
    registry.add({QStringLiteral("P_Insert_B_Org_Cities_sp"),
                  {registerParam("@OrgID", "bigint"),
                   registerParam("@Citeis_id", "bigint"),
                   registerParam("@A_Date", "date"),
                   {QStringLiteral("@Desc"), QStringLiteral("text"), QVariant(), true}},
                  [](db::Connection& a, db::ProcCall& call) {
                      const QString desc =
                          insertOrgCity(a, call[QStringLiteral("@OrgID")].toLongLong(),
                                        call[QStringLiteral("@Citeis_id")].toLongLong(),
                                        db::toDate(call[QStringLiteral("@A_Date")]));
                      // The refusal text goes out in @Desc and the return value repeats the
                      // outcome as 0 or 1, so a refusal is not raised as an error.
                      call.setOutput(QStringLiteral("@Desc"), desc);
                      call.result.returnValue = desc.isEmpty() ? 0 : 1;
                  }});
    registry.add({QStringLiteral("B_All_Taghsimat_Keshvary_fnt"),
                  {registerParam("@date", "date")},
                  [](db::Connection& a, db::ProcCall& call) {
                      call.result.resultSets
                          << divisionsAt(a, db::toDate(call[QStringLiteral("@date")]));
                  }});
    registry.add({QStringLiteral("Fn_KX_orgProperties"),
                  {registerParam("@org_id", "bigint"), registerParam("@type", "text")},
                  [](db::Connection& a, db::ProcCall& call) {
                      // The column is named before the loop, so a unit without properties still
                      // gives a result set with master_id and no rows.
                      db::Rows rows;
                      rows.columns << QStringLiteral("master_id");
                      for (int id : unitPropertyIds(a, call[QStringLiteral("@org_id")].toLongLong(),
                                                    call[QStringLiteral("@type")].toString()))
                          rows.values << QVariantList{id};
                      call.result.resultSets << rows;
                  }});
}

} // namespace server
