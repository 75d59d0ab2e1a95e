/*
 * Reads one person's record and the rows tied to it through a run of queries and returns them as a
 * plain value, without touching widgets. loadPersonnelInfo starts from the personnel row, resolves
 * its code columns through the list in personnelLookups, then reads the remaining sections and
 * reports progress through a callback. The functions beside it turn raw numbers into display form:
 * split periods, rank controls for an employment type, grouped amounts. Database errors are
 * absorbed for the lookups alone; from the other queries they reach the caller.
 */
#include "letters/personnel_info.h"

#include "core/text_utils.h"
#include "db/connection.h"
#include "db/db_error.h"

#include <cmath>

namespace letters
{

namespace
{

// Rounding can fill a whole unit, which is then carried: 2.99 months leaves 0.99 * 30 = 29.7,
// rounded to 30, so the result is 3 and 0. Because floor rounds downwards the part is not negative
// even for a negative value: -0.5 months gives -1 and 15.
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

// Types 14 to 17 and 19 show grade and rank only. The others show the two aligner controls, group
// and floor, except that type 8 has the degree in place of the floor. An unknown type, 0 included,
// falls into the second set.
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
    // After the key come aliveUnitsOnly, emptyAsZero, the name column and the code type. The form
    // finds a result under the column name, so an entry here must use the same column as the field
    // that shows it.
    static const QList<PersonnelLookup> list = {
        {"f_vsz", "b_orgs", "id", true},
        {"f_unm", "b_orgs", "id", true},
        {"f_osk", "p_states", "id"},
        {"f_vah", "p_employee_statuses", "id"},
        {"f_sss", "p_certificate_serials", "id", false, true},
        {"f_jnc", "p_sex", "id"},
        {"f_din", "b_religions", "id", false, true},
        {"f_shb", "p_cities", "id", false, true},
        {"f_osb", "p_states", "id", false, true},
        {"f_tah", "b_marriage_types", "id", false, true},
        {"f_wif", "b_mate_jobs", "id", false, true},
        {"f_mil", "b_conscript_types", "id", false, true},
        {"f_isa", "al_isargari", "id"},
        {"f_nbe", "al_isargari", "id"},
        {"f_tyb", "b_employee_types", "id"},
        {"f_emt", "b_employee_types", "id"},
        {"f_tag", "al_commcodes", "id", false, false, "name", 5},
        {"f_ras", "b_guilds", "id"},
        {"f_rgm", "b_employee_fields", "id"},
        {"f_pma", "al_organ_posts", "id"},
        {"f_hat", "p_aligner_types", "id"},
        {"f_grp", "p_aligner_types", "id"},
        {"f_vsh", "p_employee_types", "id"},
        {"f_vmk", "p_house_types", "id"},
        {"f_mna", "b_regions", "code"},
        {"f_mng_type", "p_mng_types", "id"},
        {"f_ctb", "p_grades", "id"},
        {"maghamid", "p_maghampost", "id", false, false, "posttitle"},
        {"f_mnm", "b_regions", "code"},
        {"f_mne", "b_regions", "code"},
        {"f_mta", "b_regions", "code"},
        {"f_mba", "b_regions", "code"},
        {"f_ppo", "al_organ_posts", "id"},
        {"f_brk", "al_sections", "id"},
    };
    return list;
}

// Rounds to a whole number and puts commas in from the right: 1234567 gets one at position 4, then
// one at 1, giving 1,234,567. Null gives empty text, which keeps a missing amount apart from 0.
QString formatAmount(const QVariant& amount)
{
    if (amount.isNull()) return {};
    const qint64 value = qRound64(amount.toDouble());
    // The sign is left out while grouping, or it would count as a digit and -123456 would come out
    // as -,123,456.
    QString digits = QString::number(qAbs(value));
    for (int i = int(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(i, u',');
    return value < 0 ? u'-' + digits : digits;
}

PersonnelInfo loadPersonnelInfo(db::Connection& a, qint64 personCode,
                                const std::function<void()>& step)
{
    PersonnelInfo info;
    const auto ran = [&] {
        ++info.steps;
        if (step) step();
    };
    info.person =
        a.query(QStringLiteral("SELECT * FROM p_master_1 prs WHERE prs.f_cod = ?"), {personCode});
    ran();
    // For an unknown person the result is an empty row set and a step count of 1; no further query
    // runs.
    if (info.person.isEmpty()) return info;
    const db::Row p = info.person[0];
    for (const PersonnelLookup& l : personnelLookups()) {
        const QString column = QLatin1String(l.column);
        if (info.person.columnIndex(column) < 0) continue;
        QVariant code = p[column];
        // With emptyAsZero a null code is still looked up, as 0; without it the column is skipped
        // and counts no step.
        if (code.isNull() && l.emptyAsZero) code = 0;
        if (code.isNull()) continue;
        try {
            // tables, keys and names come from the fixed list above
            QString sql =
                QStringLiteral("SELECT %3 FROM %1 WHERE %2 = ?")
                    .arg(QLatin1String(l.table), QLatin1String(l.key), QLatin1String(l.nameColumn));
            // Values must be added in the order of the placeholders: the code first, then the code
            // type. The condition on units brings no value of its own.
            QVariantList params{code};
            if (l.aliveUnitsOnly) sql += QStringLiteral(" AND COALESCE(destroy_types_id, 0) = 0");
            if (l.codeType) {
                sql += QStringLiteral(" AND codetypeid = ?");
                params << l.codeType;
            }
            const db::Rows r = a.query(sql, params);
            if (!r.isEmpty()) info.names.insert(column, r.value(0, 0).toString());
        } catch (const db::DbError&) {
            // a lookup that cannot be read is left out
        }
        // A failed lookup counts as a step too.
        ran();
    }
    const db::Rows photo = a.query(
        QStringLiteral("SELECT photo FROM p_personnel_photos WHERE f_cod = ?"), {personCode});
    if (!photo.isEmpty()) info.photo = photo.value(0, 0).toByteArray();
    ran();
    info.education =
        a.query(QStringLiteral("SELECT m.inx, d.name AS degree_name, f.name AS field_name, m.f_sak "
                               "FROM p_master_1_mad m "
                               "LEFT JOIN al_educational_degrees d ON d.id = m.f_mad "
                               "LEFT JOIN al_educational_fields f ON f.id = m.f_cor "
                               "WHERE m.f_p_master_1_code = ? ORDER BY m.inx"),
                {personCode});
    ran();
    // The inner joins drop a record whose f_vaz, f_c, f_b or f_e has no match in its table,
    // whereas the left joins of the education and duties queries keep the row with a null name.
    info.history =
        a.query(QStringLiteral("SELECT m.f_g, m.f_h, m.f_j, m.f_i, pp.name AS f_evn_name, "
                               "st.name AS f_vaz_name, ps.name AS f_c_name, m.f_d AS f_d_name, "
                               "s.name AS f_e_name FROM p_event_org_histories m "
                               "INNER JOIN p_event_states st ON st.id = m.f_vaz "
                               "INNER JOIN al_organ_posts ps ON ps.id = m.f_c "
                               "INNER JOIN p_employee_types pp ON m.f_b = pp.id "
                               "INNER JOIN p_states s ON s.id = m.f_e "
                               "WHERE m.f_num = ? ORDER BY m.f_g"),
                {personCode});
    ran();
    // the last statement in force or of no state, latest execution first
    const QVariant statement = a.scalar(
        QStringLiteral("SELECT id FROM p_events WHERE COALESCE(f_vaz, 0) IN (0, 1) AND f_prs = ? "
                       "ORDER BY f_rjr DESC, id DESC LIMIT 1"),
        {personCode});
    ran();
    if (!statement.isNull()) {
        info.statement = a.query(
            QStringLiteral("SELECT e.rule_no, e.rule_date, e.exec_date, t.name AS "
                           "statement_type_name, e.item_name, e.amount FROM p_last_rules_events e "
                           "LEFT JOIN p_statement_types t ON t.id = e.statement_type_id "
                           "WHERE e.ruleid = ? ORDER BY e.id"),
            {statement});
        ran();
        info.statementSum =
            a.scalar(QStringLiteral("SELECT SUM(amount) FROM p_last_rules_events WHERE ruleid = ?"),
                     {statement});
        ran();
    }
    info.duties = a.query(
        QStringLiteral("SELECT d.f_c, p.name AS f_c_name, d.f_a, d.f_k, d.f_b, d.f_d, d.f_e, d.f_f "
                       "FROM p_event_co_duties d LEFT JOIN al_organ_posts p ON p.id = d.f_c "
                       "WHERE d.f_num = ? ORDER BY d.f_a"),
        {personCode});
    ran();
    // Merges two tables into one list by date. The literal in f_tash tells them apart, 1 for
    // p_event_abets and 0 for p_event_chastises, whose rows also get 0 for f_l. Both halves must
    // list their columns in the same order, and the person code is bound once for each.
    info.abets = a.query(
        QStringLiteral("SELECT f_dat, f_d, f_mag, f_pst, 1 AS f_tash, f_l, f_g FROM p_event_abets "
                       "WHERE f_num = ? UNION ALL SELECT f_dat, f_d, f_mag, f_pst, 0, 0, f_g "
                       "FROM p_event_chastises WHERE f_num = ? ORDER BY 1"),
        {personCode, personCode});
    ran();
    return info;
}

} // namespace letters
