#include "letters/personnel_info.h"

#include "db/connection.h"
#include "core/text_utils.h"

#include <cmath>

namespace letters
{

namespace
{

PeriodSplit split(double value, int parts)
{
    double whole = std::floor(value);
    int part = int(roundHalfEven((value - whole) * parts));
    if (part > parts - 1) {
        whole += 1;
        part -= parts;
    }
    return {int(whole), part};
}

} // namespace

PeriodSplit monthsAndDays(double months)
{
    return split(months, 30);
}

PeriodSplit yearsAndMonths(double years)
{
    return split(years, 12);
}

RankVisibility rankVisibility(int type)
{
    RankVisibility v;
    const bool ranked = (type >= 14 && type <= 17) || type == 19;
    v.grade = v.rank = ranked;
    v.alignerRank = v.alignerGrade = v.group = v.floor = !ranked;
    if (type == 8) v.floor = false;
    v.degree = type == 8;
    return v;
}

const QList<PersonnelLookup>& personnelLookups()
{
    static const QList<PersonnelLookup> list = {
        {"f_vsz", "b_orgs", "id", true},
        {"f_unm", "b_orgs", "id", true},
        {"f_osk", "p_states", "id", false},
        {"f_vah", "p_employee_statuses", "id", false},
        {"f_tah", "b_marriage_types", "id", false},
        {"f_isa", "al_isargari", "id", false},
        {"f_nbe", "al_isargari", "id", false},
        {"f_tyb", "b_employee_types", "id", false},
        {"f_emt", "b_employee_types", "id", false},
        {"f_ras", "b_guilds", "id", false},
        {"f_rgm", "b_employee_fields", "id", false},
        {"f_pma", "al_organ_posts", "id", false},
        {"f_vsh", "p_employee_types", "id", false},
        {"f_mna", "b_regions", "code", false},
        {"f_ppo", "al_organ_posts", "id", false},
        {"f_brk", "al_sections", "id", false},
    };
    return list;
}

PersonnelInfo loadPersonnelInfo(db::Connection& a, qint64 personCode,
                                const std::function<void()>& step)
{
    PersonnelInfo info;
    const auto ran = [&] {
        ++info.steps;
        if (step) step();
    };
    info.person = a.query(QStringLiteral("SELECT * FROM p_master_1 prs WHERE prs.f_cod = ?"),
                          {personCode});
    ran();
    if (info.person.isEmpty()) return info;
    const db::Row p = info.person[0];
    for (const PersonnelLookup& l : personnelLookups()) {
        const QString column = QLatin1String(l.column);
        if (info.person.columnIndex(column) < 0 || p[column].isNull()) continue;
        try {
            // tables and keys come from the fixed list above
            QString sql = QStringLiteral("SELECT name FROM %1 WHERE %2 = ?")
                              .arg(QLatin1String(l.table), QLatin1String(l.key));
            if (l.aliveUnitsOnly)
                sql += QStringLiteral(" AND COALESCE(destroy_types_id, 0) = 0");
            const db::Rows r = a.query(sql, {p[column]});
            if (!r.isEmpty()) info.names.insert(column, r.value(0, 0).toString());
        } catch (...) {
            // a lookup that cannot be read is left out
        }
        ran();
    }
    const db::Rows photo = a.query(
        QStringLiteral("SELECT photo FROM p_personnel_photos WHERE f_cod = ?"), {personCode});
    if (!photo.isEmpty()) info.photo = photo.value(0, 0).toByteArray();
    ran();
    info.education = a.query(
        QStringLiteral("SELECT m.inx, d.name AS degree_name, f.name AS field_name, m.f_sak "
                       "FROM p_master_1_mad m "
                       "LEFT JOIN al_educational_degrees d ON d.id = m.f_mad "
                       "LEFT JOIN al_educational_fields f ON f.id = m.f_cor "
                       "WHERE m.f_p_master_1_code = ? ORDER BY m.inx"),
        {personCode});
    ran();
    info.history = a.query(
        QStringLiteral("SELECT m.f_g, m.f_h, m.f_j, m.f_i, pp.name AS f_evn_name, "
                       "st.name AS f_vaz_name, ps.name AS f_c_name, m.f_d AS f_d_name, "
                       "s.name AS f_e_name FROM p_event_org_histories m "
                       "INNER JOIN p_event_states st ON st.id = m.f_vaz "
                       "INNER JOIN al_organ_posts ps ON ps.id = m.f_c "
                       "INNER JOIN p_employee_types pp ON m.f_b = pp.id "
                       "INNER JOIN p_states s ON s.id = m.f_e "
                       "WHERE m.f_num = ? ORDER BY m.f_g"),
        {personCode});
    ran();
    return info;
}

} // namespace letters
