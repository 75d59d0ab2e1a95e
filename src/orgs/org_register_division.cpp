/*
 * Holds the city and date of the current unit's administrative division and the lists that depend
 * on them. loadCities() starts the cycle by reading the latest stored division and opening the
 * history and the city list; setCity() and setCityDate() then change the pending choice, and
 * saveCity() hands it to a stored procedure and loads again. City names depend on the date, so
 * both the list and the names shown are resolved for m_cityDate.
 */
#include "db/connection.h"
#include "db/values.h"
#include "orgs/org_register.h"
#include "orgs/org_register_values.h"

namespace orgs
{

using namespace registervalues;

// ---- administrative division ----

void OrgRegister::loadCities()
{
    // Cleared first, so a unit without an id or without a stored division ends up with no city and
    // an invalid date instead of the previous unit's values.
    m_cityId = QVariant();
    m_cityDate = QDate();
    m_cityHistory->close();
    m_cityList->close();
    const qint64 id = unitId();
    if (id > 0) {
        // The current division is the one with the latest begin_date; should two rows share that
        // date, the first one returned is used.
        const db::Rows current = m_a.query(
            QStringLiteral("SELECT c.cities_id, c.begin_date FROM b_org_cities c INNER JOIN "
                           "b_orgs o ON o.id = c.org_id WHERE c.org_id = ? AND c.begin_date = "
                           "(SELECT MAX(begin_date) FROM b_org_cities WHERE org_id = ?)"),
            {id, id});
        if (!current.isEmpty()) {
            m_cityId = current[0]["cities_id"];
            m_cityDate = db::toDate(current[0]["begin_date"]);
        }
    }
    // Matching the two dates here makes setCityDate() with the loaded date a no-op, so the list is
    // not opened twice.
    m_rememberedDate = m_cityDate;
    // The left joins keep a history row whose city has no district, county or province. COALESCE
    // turns the missing name into an empty text, since joining a null with || would make the whole
    // division_name null.
    m_cityHistory->setSql(
        QStringLiteral("SELECT c.id, ci.name || ' , ' || COALESCE(sc.name, '') || ' , ' || "
                       "COALESCE(co.name, '') || ' , ' || COALESCE(st.name, '') AS division_name, "
                       "c.begin_date, c.end_date FROM b_org_cities c "
                       "LEFT JOIN b_cities ci ON ci.id = c.cities_id "
                       "LEFT JOIN b_subcounties_cities scc ON scc.city_id = ci.id "
                       "LEFT JOIN b_subcounties sc ON sc.id = scc.subcounty_id "
                       "LEFT JOIN b_subcounties_counties sco ON sco.subcounty_id = sc.id "
                       "LEFT JOIN b_counties co ON co.id = sco.county_id "
                       "LEFT JOIN b_counties_states cs ON cs.county_id = co.id "
                       "LEFT JOIN b_states st ON st.id = cs.state_id "
                       "WHERE c.org_id = ? ORDER BY c.begin_date, c.id"),
        {id});
    m_cityHistory->setFieldKind(QStringLiteral("begin_date"), FieldKind::DateTime);
    m_cityHistory->setFieldKind(QStringLiteral("end_date"), FieldKind::DateTime);
    m_cityHistory->open();
    openCityList(m_cityDate);
}

void OrgRegister::openCityList(const QDate& day)
{
    m_cityList->close();
    // The day is captured by value, so rereading the list uses the date it was opened for, even if
    // m_cityDate has changed since. Values must follow the order of the columns: shahrid as the
    // id, fullname as the name.
    m_cityList->setRowSource([this, day] {
        const db::Rows all = server::divisionsAt(m_a, day);
        db::Rows rows;
        rows.columns = {kId, QStringLiteral("name")};
        for (int i = 0; i < all.size(); ++i)
            rows.values << QVariantList{all[i]["shahrid"], all[i]["fullname"]};
        return rows;
    });
    m_cityList->setTag(tag(QStringLiteral("b_cities")));
    m_cityList->open();
}

void OrgRegister::setCity(const QVariant& cityId)
{
    m_cityId = cityId;
}

void OrgRegister::setCityDate(const QDate& day)
{
    // The date is stored before the comparison, while the list is reopened only when it differs
    // from the remembered one. The chosen city id stays as it is.
    m_cityDate = day;
    if (day == m_rememberedDate) return;
    m_rememberedDate = day;
    openCityList(day);
}

bool OrgRegister::canSaveCity() const
{
    return !emptyValue(m_cityId) || m_cityDate.isValid();
}

QStringList OrgRegister::cityNames()
{
    if (emptyValue(m_cityId)) return {QString(), QString(), QString()};
    // Looks the city up among the divisions of m_cityDate, so an id absent on that date gives
    // three empty texts, the same as no city.
    const db::Rows all = server::divisionsAt(m_a, m_cityDate);
    for (int i = 0; i < all.size(); ++i)
        if (all[i].integer(QStringLiteral("shahrid")) == m_cityId.toLongLong())
            return {all[i].text(QStringLiteral("bakhshname")),
                    all[i].text(QStringLiteral("shahrestanname")),
                    all[i].text(QStringLiteral("ostanname"))};
    return {QString(), QString(), QString()};
}

QPair<QString, bool> OrgRegister::saveCity()
{
    const db::ProcResult r = m_a.call(QStringLiteral("P_Insert_B_Org_Cities_sp"),
                                      {{QStringLiteral("@OrgID"), unitId()},
                                       {QStringLiteral("@Citeis_id"), m_cityId},
                                       {QStringLiteral("@A_Date"), m_cityDate}});
    // Runs whatever the procedure answered, so the pending city and date are replaced by the
    // stored ones even after a refusal. The result is held in r, and a non-empty @Desc is returned
    // as the warning.
    loadCities();
    const QString desc = r.output(QStringLiteral("@Desc")).toString();
    if (!desc.isEmpty()) return {desc, true};
    return {QStringLiteral("تاريخچه تقسيمات كشوري جديد با موفقيت ذخيره شد"), false};
}

} // namespace orgs
