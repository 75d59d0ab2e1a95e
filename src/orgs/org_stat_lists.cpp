/*
 * Holds the SQL texts and the rules behind the statistics lists and the capacity norms, without
 * touching the database itself. The two query builders return the text and fill params in the
 * order of its question marks, so the two must be handed on together. The other functions fill in
 * a norm's scope, list its parts and check input: a returned text is the message that refuses it,
 * and nullopt means it passes.
 */
#include "orgs/org_stat_lists.h"

#include "core/session.h"

namespace orgs
{

namespace
{
// Spaces alone count as blank, but 0 does not, so a zero passes the checks below.
bool blank(const QVariant& v)
{
    return v.isNull() || v.toString().trimmed().isEmpty();
}
} // namespace

// The session's year tests whether a unit is still alive, while year and period pick the
// statistics rows. destroy_types_id must be greater than the session's year, and null counts as
// 1000: with YearId 90 a unit holding 85 drops out, and one holding 95 or null stays.
QString orgsWithDetailsSql(const foundation::Session& s, int year, int period, bool perForm,
                           QVariantList* params)
{
    *params = {s.YearId, s.RegionId, year, period};
    // Contains the first two placeholders, so it has to stay ahead of the WHERE part, which has
    // the other two.
    const QString units =
        QStringLiteral("FROM b_org_details orgD INNER JOIN b_orgs org ON org.id = orgD.org_id AND "
                       "COALESCE(org.destroy_types_id, 1000) > ? AND org.region_id = ? ");
    if (perForm)
        return QStringLiteral("SELECT COUNT(*) AS reccount, orgD.org_id, org.name AS org_name, "
                              "mform.name AS form_name, mform.code AS form_code ") +
               units +
               QStringLiteral("INNER JOIN b_org_detail_forms mform ON mform.id = orgD.form_id "
                              "WHERE orgD.year_id = ? AND orgD.statistic_id = ? GROUP BY "
                              "orgD.org_id, org.name, mform.name, mform.code ORDER BY orgD.org_id, "
                              "mform.code");
    // The constant form columns give this result the same field names as the one per form.
    return QStringLiteral("SELECT COUNT(*) AS reccount, orgD.org_id, org.name AS org_name, "
                          "'0' AS form_name, '0' AS form_code ") +
           units +
           QStringLiteral("WHERE orgD.year_id = ? AND orgD.statistic_id = ? GROUP BY orgD.org_id, "
                          "org.name ORDER BY orgD.org_id");
}

// The year and the statistic come from al_parameters inside the query, not from the session, which
// leaves the region as the single parameter. Null in destroy_types_id or tajzie counts as 0.
QString orgsWithoutDetailsSql(const foundation::Session& s, QVariantList* params)
{
    *params = {s.RegionId};
    // parameters are text; compared with the integer columns they are cast
    return QStringLiteral(
        "SELECT org.id, org.name AS org_name, (SELECT b.name FROM al_sections b WHERE b.id = "
        "org.section_id) AS section_name, org.phone FROM b_orgs org WHERE org.active = 1 AND "
        "COALESCE(org.destroy_types_id, 0) = 0 AND COALESCE(org.tajzie, 0) = 0 AND "
        "org.region_id = ? AND org.section_id IN (2, 3, 4, 5, 6, 7, 8, 25, 26, 31, 32, 33, 34, "
        "35, 36, 37, 45) AND org.id NOT IN (SELECT orgD.org_id FROM b_org_details orgD WHERE "
        "orgD.year_id = (SELECT CAST(paramvalue AS INTEGER) FROM al_parameters WHERE paramname = "
        "'THISYEAR') AND orgD.statistic_id = (SELECT CAST(paramvalue AS INTEGER) FROM "
        "al_parameters WHERE paramname = 'THISYEARSTATISTIC')) ORDER BY org.id");
}

// Each blank half is filled on its own, and a given value is kept, 0 included. At level 1 a blank
// region with state 7 gives region 0 and state 7.
NormScope normScope(int installLevel, const foundation::Session& s, const QVariant& regionId,
                    const QVariant& stateId)
{
    NormScope scope{regionId, stateId};
    QVariant region, state;
    switch (installLevel) {
    case 0:
        region = s.RegionId;
        state = s.StateId;
        break;
    case 1:
        region = 0;
        state = s.StateId;
        break;
    // Every level except 0 and 1 takes these fixed values and nothing from the session.
    default:
        region = 1000;
        state = 0;
        break;
    }
    if (blank(scope.regionId)) scope.regionId = region;
    if (blank(scope.stateId)) scope.stateId = state;
    return scope;
}

// The order matters: capacityNormRefusal names the first blank part in this order.
const QList<NormPart>& capacityNormParts()
{
    static const QList<NormPart> parts{
        {"section_id", "al_sections", "id", "مقطع", true},
        {"organ_type_id", "b_school_types", "id", "نوع اداره", true},
        {"address_type_id", "b_deploy_types", "id", "محل", false},
        {"sex_id", "b_sex_types", "id", "جنسيت", false},
        {"status_id", "b_school_states", "id", "وضعيت", false},
        {"owner_type_id", "b_ownership_types", "id", "نوع مالکيت", false},
        {"minostry_type_id", "b_religions", "id", "اقليت", false},
        {"org_type_id", "b_orgunit_types", "id", "نوع واحد سازماني", true},
        {"state_id", "b_states", "id", "استان", false},
        {"region_id", "b_regions", "code", "منطقه", false}};
    return parts;
}

// value is asked by column name. With section_id filled but organ_type_id and maxstudent blank,
// the message names organ_type_id's title, as the parts come before the student counts.
std::optional<QString> capacityNormRefusal(const std::function<QVariant(const QString&)>& value)
{
    QList<QPair<QString, QString>> wanted;
    for (const NormPart& p : capacityNormParts())
        wanted.append({QLatin1String(p.column), QString::fromUtf8(p.title)});
    wanted.append({QStringLiteral("minstudent"), QStringLiteral("حداقل دانشآموز")});
    wanted.append({QStringLiteral("maxstudent"), QStringLiteral("حداكثر دانشآموز")});
    for (const auto& [column, title] : std::as_const(wanted))
        if (blank(value(column))) return title + QStringLiteral(" را مشخص نماييد");
    return std::nullopt;
}

bool sectionByCourse(int sectionId)
{
    return sectionId == 8 || sectionId == 25 || sectionId == 37;
}

// A section kept by course needs the course alone, whatever grade and field hold. For section 5
// the grade is checked first, then the field, and the course is ignored.
std::optional<QString> classCapacityRefusal(int sectionId, const QVariant& gradeId,
                                            const QVariant& fieldId, const QVariant& courseId)
{
    if (sectionByCourse(sectionId)) {
        if (blank(courseId)) return QStringLiteral("درس را مشخص نماييد");
        return std::nullopt;
    }
    if (blank(gradeId)) return QStringLiteral("پايه را مشخص نماييد");
    if (blank(fieldId)) return QStringLiteral("رشته را مشخص نماييد");
    return std::nullopt;
}

} // namespace orgs
