/*
 * Keeps a fixed list of the database tables whose rows belong to a region, and turns its entries
 * into SQL text. A caller finds an entry with regionalTable and passes its references on:
 * keysOfRegion selects the keys that belong to one region, and regionExpression reads the region
 * of a single value. Both get table and column names from regionThrough, except for the code and
 * event kinds, which they settle first. The functions only build text and leave values as "?"; the
 * list is constant, so they share no changing state.
 */
#include "server/common/region_map.h"

namespace server
{

namespace
{

using K = RegionRefKind;
using O = RegionOwnership;

// The same kind can stand under different column names: a person is f_p_master_1_code in some
// tables and f_num in others.
constexpr RegionRef code{"region_id", K::Code};
constexpr RegionRef unit{"org_id", K::Unit};
constexpr RegionRef person{"f_p_master_1_code", K::Person};
constexpr RegionRef eventPerson{"f_num", K::Person};

// With refCount 1, references() stops after the first entry, so the two empty slots are never read
// as references.
constexpr RegionalTable byCode(const char* table)
{
    return {table, O::Every, {code, {}, {}}, 1, "region_id"};
}
// The column serves as both the reference and the dictionary field. b_mojtama_orgs passes "id", so
// its own id is matched against b_orgs.id.
constexpr RegionalTable byUnit(const char* table, const char* column = "org_id")
{
    return {table, O::Every, {{column, K::Unit}, {}, {}}, 1, column};
}
constexpr RegionalTable byPerson(const char* table, RegionRef ref = person)
{
    return {table, O::Every, {ref, {}, {}}, 1, ref.column};
}

// Table names must be lower case here, because regionalTable lowers only the name it is asked for.
// refCount must equal the number of filled references, and their order matters: the first is the
// one rows are listed by.
constexpr RegionalTable kTables[] = {
    {"p_master_1", O::Every, {{"f_mna", K::Code}, {}, {}}, 1, "f_mna"},
    byCode("b_orgs"),
    byCode("b_balance"),
    byCode("b_classifies"),
    byCode("b_haghtad_allowed"),
    byCode("b_org_detail_form_fields"),
    byCode("b_org_detail_forms"),
    byCode("b_orgscapacitynorms"),
    byCode("b_orgsclasscapacity"),
    byCode("b_outsources"),
    byCode("b_samandehi"),
    byCode("b_samandehi_setad"),
    byCode("b_signhoursrules"),
    byCode("b_significations"),
    byCode("b_significations_head"),
    byCode("b_significations_head_archive"),
    byCode("b_significations_head_deleted"),
    byCode("b_significations_license"),
    byCode("b_signrules"),
    byCode("p_gharardari_mojavez"),
    byCode("p_rule_version_responsibles"),
    byCode("p_versionevents_signer"),
    byCode("p_versionevents_version"),
    // A letter's line is its letter's; the need and statistics rows are their unit's. The
    // lines the program writes leave their own region column empty.
    {"b_significations_detail", O::Every, {{"hid", K::LetterHead}, code, {}}, 2, "region_id"},
    {"b_significations_detail_archive",
     O::Every,
     {{"hid", K::LetterHead}, code, {}},
     2,
     "region_id"},
    {"b_significations_detail_deleted",
     O::Every,
     {{"hid", K::LetterHead}, code, {}},
     2,
     "region_id"},
    {"b_need", O::Every, {unit, code, {}}, 2, "region_id"},
    {"b_org_details", O::Every, {unit, code, {}}, 2, "region_id"},
    // Surplus letters: the region's own, and those other regions issued for its staff.
    {"b_significations_surplus", O::Any, {{"personnel_id", K::Person}, code, {}}, 2, "region_id"},
    // The province's free teaching-fee staff.
    {"b_haghtad", O::Province, {code, {}, {}}, 1, "region_id"},
    byUnit("b_mojtama_orgs", "id"),
    byUnit("b_org_appends"),
    byUnit("b_org_cities"),
    byUnit("b_org_degrees"),
    byUnit("b_org_form_completed"),
    byUnit("b_org_histories"),
    byUnit("b_org_norm"),
    byUnit("b_org_properties_history"),
    byUnit("kx_org_properties"),
    byPerson("b_moragheb", {"personnel_id", K::Person}),
    byPerson("p_cor"),
    byPerson("p_kar"),
    byPerson("p_kpa"),
    byPerson("p_mab"),
    byPerson("p_mad"),
    byPerson("p_mak"),
    byPerson("p_sak"),
    byPerson("p_master_1_kpa"),
    byPerson("p_master_1_mad"),
    byPerson("p_events", {"f_prs", K::Person}),
    byPerson("p_event_abets", eventPerson),
    byPerson("p_event_chastises", eventPerson),
    byPerson("p_event_co_duties", eventPerson),
    byPerson("p_event_org_histories", eventPerson),
    byPerson("p_personnel_photos", {"f_cod", K::Person}),
    // An event's pay items are its person's; the dictionary names no region field for them.
    {"p_events_pays", O::Every, {{"event_id", K::Event}, {}, {}}, 1, ""},
};

} // namespace

std::span<const RegionalTable> regionalTables()
{
    return kTables;
}

// Trims and lowers the name, then scans the list, so " P_Kar " finds p_kar. A schema prefix is not
// removed. The pointer leads into the constant list: it stays valid and must not be deleted.
const RegionalTable* regionalTable(const QString& table)
{
    const QString name = table.trimmed().toLower();
    for (const RegionalTable& t : kTables)
        if (name == QLatin1String(t.table)) return &t;
    return nullptr;
}

// An event row holds no region itself, so its region column is left empty and both SQL builders
// must handle K::Event before they use this result.
RegionThrough regionThrough(RegionRefKind kind)
{
    switch (kind) {
    case K::Code:
        return {};
    case K::Unit:
        return {QStringLiteral("b_orgs"), QStringLiteral("id"), QStringLiteral("region_id")};
    case K::Person:
        return {QStringLiteral("p_master_1"), QStringLiteral("f_cod"), QStringLiteral("f_mna")};
    case K::LetterHead:
        return {QStringLiteral("b_significations_head"), QStringLiteral("id"),
                QStringLiteral("region_id")};
    case K::Event:
        return {QStringLiteral("p_events"), QStringLiteral("id"), {}};
    }
    return {};
}

// A person reference gives "SELECT f_cod FROM p_master_1 WHERE f_mna = ?". Events need a join
// through their person, since the general form would have no column to compare.
QString keysOfRegion(const RegionRef& ref)
{
    if (ref.kind == K::Code) return {};
    if (ref.kind == K::Event)
        return QStringLiteral("SELECT e.id FROM p_events e JOIN p_master_1 m ON m.f_cod = e.f_prs "
                              "WHERE m.f_mna = ?");
    const RegionThrough t = regionThrough(ref.kind);
    return QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(t.key, t.table, t.region);
}

// The shared codes are written in as numbers, giving NOT IN (0, 1000), which leaves the province
// as the one bound value.
QString regionsOfProvince()
{
    return QStringLiteral("SELECT code FROM b_regions WHERE state_id = ? AND code NOT IN (%1, %2)")
        .arg(kCountryWideRegion)
        .arg(kProvinceWideRegion);
}

// For the column hid of a letter line and the row NEW this gives "(SELECT region_id FROM
// b_significations_head WHERE id = NEW.hid)", which is NULL when no such letter exists. With "?"
// the column name is not used.
QString regionExpression(const RegionRef& ref, const QString& row)
{
    const QString value = row == QLatin1String("?") ? row : row + u'.' + QLatin1String(ref.column);
    if (ref.kind == K::Code) return value;
    if (ref.kind == K::Event)
        return QStringLiteral("(SELECT m.f_mna FROM p_events e JOIN p_master_1 m ON m.f_cod = "
                              "e.f_prs WHERE e.id = %1)")
            .arg(value);
    const RegionThrough t = regionThrough(ref.kind);
    return QStringLiteral("(SELECT %1 FROM %2 WHERE %3 = %4)").arg(t.region, t.table, t.key, value);
}

} // namespace server
