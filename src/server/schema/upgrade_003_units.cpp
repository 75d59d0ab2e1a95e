/*
 * Creates the unit register b_orgs, the lookup tables around it and a search view that shows a
 * unit with the names behind its codes. The register is too wide to write as one literal, so
 * orgsTable assembles its statement from a fixed column list and a pair of columns for each room
 * kind. upgrade003Units places that statement among the others and passes them all to execAll.
 * Letters, rules and views of the next step join to these tables by id.
 */
#include "db/connection.h"
#include "server/schema/schema.h"
#include "server/schema/upgrades.h"

namespace server
{

namespace
{

// Room kinds of a unit: a count column c_<kind> and an area column a_<kind> each.
const char* const kRoomKinds[] = {
    "classrooms",
    "officerooms",
    "sportrooms",
    "cages",
    "warehouses",
    "publicrooms",
    "football",
    "libraries",
    "mediarooms",
    "otherrooms",
    "computerrooms",
    "cooprooms",
    "prayrooms",
    "sleeprooms_owner",
    "sleeprooms_leased",
    "sleeprooms_autonomous",
    "sleeprooms_non_governmental",
    "selfservices",
    "janitorrooms",
    "kitchens",
    "outdoorpool",
    "pool",
    "languagelab",
    "bathrooms",
    "clinics",
};

// Returns the complete CREATE TABLE statement of b_orgs. The text is put together when the step
// runs, so a change to either list reaches only databases that have not yet passed version 3;
// others need a new step that alters the table.
QString orgsTable()
{
    // Only id, active and tajzie are NOT NULL, and the last two have defaults, so an insert needs
    // no more than the id. The lookup columns carry no foreign keys, so a unit may hold a code its
    // lookup lacks. Phone, fax and postal code are numbers and drop leading zeros, while the
    // dialling codes code_tell and code_fax are text and keep them.
    QStringList cols = {
        // identity
        "id BIGINT NOT NULL PRIMARY KEY",
        "name VARCHAR(200)",
        "region_id INTEGER",
        "state_id INTEGER",
        "section_id INTEGER",
        "organ_type_id INTEGER",
        "sex_id INTEGER",
        "org_types_id INTEGER",
        "org_code BIGINT",
        "num_mojavez_taasis VARCHAR(50)",
        // state, dissolution, split-off
        "status_id INTEGER",
        "active INTEGER NOT NULL DEFAULT 1",
        "shift_id INTEGER",
        "two_times_id INTEGER",
        "destroy_types_id INTEGER",
        "destroy_reason INTEGER",
        "tajzie INTEGER NOT NULL DEFAULT 0",
        "tajzie_region_id INTEGER",
        "tajzie_date TIMESTAMP",
        // contact
        "address VARCHAR(600)",
        "postal_code BIGINT",
        "phone BIGINT",
        "code_tell VARCHAR(10)",
        "fax BIGINT",
        "code_fax VARCHAR(10)",
        "date_mojavez_taasis TIMESTAMP",
        // building and land
        "found_year INTEGER",
        "generate_year INTEGER",
        "building_types_id INTEGER",
        "owner_types_id INTEGER",
        "address_type_id INTEGER",
        "type_organ INTEGER",
        "count_orgs INTEGER",
        "c_floors INTEGER",
        "toilets INTEGER",
        "count_guard INTEGER",
        "computer_site INTEGER",
        "c_booklibrary INTEGER",
        "a_subgrade INTEGER",
        "a_ground INTEGER",
        "a_first_floor DOUBLE PRECISION",
        "a_greenareas DOUBLE PRECISION",
        "a_greencampus DOUBLE PRECISION",
        "a_cropland DOUBLE PRECISION",
        "a_greenhouse DOUBLE PRECISION",
        "c_wells INTEGER",
        "c_greenhouse INTEGER",
        "c_light_vehicle INTEGER",
        "c_heavy_vehicle INTEGER",
        "num_light_vehicle VARCHAR(100)",
        "num_heavy_vehicle VARCHAR(100)",
        "code_secoundorgs VARCHAR(500)",
        "name_secoundorgs VARCHAR(500)",
        // rooms (the laboratory pair is named irregularly)
        "c_laboratory INTEGER",
        "a_laboratories DOUBLE PRECISION",
        "c_rooms INTEGER",
        "a_allrooms DOUBLE PRECISION",
        // agricultural school
        "count_sheep INTEGER",
        "c_sheep INTEGER",
        "a_sheep DOUBLE PRECISION",
        "count_cow INTEGER",
        "c_cow INTEGER",
        "a_cow DOUBLE PRECISION",
        "count_poultry_fleshy INTEGER",
        "c_poultry_fleshy INTEGER",
        "a_poultry_fleshy DOUBLE PRECISION",
        "count_poultry_germinal INTEGER",
        "c_poultry_germinal INTEGER",
        "a_poultry_germinal DOUBLE PRECISION",
        "count_fish INTEGER",
        "c_fish INTEGER",
        "a_fish DOUBLE PRECISION",
        "count_agricultural_vehicles INTEGER",
        // flags
        "f_war INTEGER",
        "bilingual INTEGER",
        "madares_ghorani INTEGER",
        "outside_of_police INTEGER",
        "agriculture INTEGER",
        // kept, not shown
        "bank_account_no VARCHAR(50)",
        "bank_branch VARCHAR(100)",
        "minority_id INTEGER",
        "student_charges NUMERIC(18,2)",
        "central_village VARCHAR(100)",
        "nehzat_year_id INTEGER",
        "village_exlusion_degree INTEGER",
        "central_laburatory INTEGER",
        "degree INTEGER",
        "code1_id BIGINT",
        "code2_id BIGINT",
        "cities_id BIGINT",
        "pass VARCHAR(400)",
        "student_count INTEGER",
        "tota_count INTEGER",
        "c_orghouses INTEGER",
        "a_orghouses DOUBLE PRECISION",
        "c_sleeprooms INTEGER",
        "a_sleeprooms DOUBLE PRECISION",
        "c_kh_student INTEGER",
        "c_sh_student INTEGER",
        "fulltime_students INTEGER",
        "coop_members INTEGER",
        "shahed_kamtar_nesab INTEGER",
        "f_wth INTEGER",
        "f_mah INTEGER",
        "f_mar INTEGER",
        "f_khl INTEGER",
        "f_ros INTEGER",
        "f_mad INTEGER",
        "f_tej INTEGER",
        "f_ted INTEGER",
        "f_ged INTEGER",
        "f_mmo INTEGER",
        "lastuser INTEGER",
        "lastchangedate TIMESTAMP",
    };
    // Adds two columns per kind, 50 for the 25 kinds: "kitchens" gives c_kitchens INTEGER and
    // a_kitchens DOUBLE PRECISION. A kind must not repeat a name from the fixed list, or the
    // statement fails on a duplicate column. "rooms" and "sleeprooms" are therefore not possible
    // as kinds, because c_rooms, c_sleeprooms and a_sleeprooms are declared above.
    for (const char* kind : kRoomKinds) {
        cols << QStringLiteral("c_%1 INTEGER").arg(QLatin1String(kind));
        // Areas may have fractions, counts are whole numbers; both stay null until someone fills
        // them in.
        cols << QStringLiteral("a_%1 DOUBLE PRECISION").arg(QLatin1String(kind));
    }
    // The separator is added here, so no entry of the list may bring its own comma. A trailing
    // comma in one entry would leave an empty column definition and make the whole statement
    // invalid.
    return QStringLiteral("CREATE TABLE b_orgs (") + cols.join(QStringLiteral(", ")) +
           QStringLiteral(")");
}

} // namespace

// The unit register and the lookups the letters read: sections, shift, sex and school
// types, teaching groups and fields, posts, hour types and the three row statuses.
void upgrade003Units(db::Connection& a)
{
    // The search view reads b_orgs, al_sections, b_sex_types and b_school_types, so it comes after
    // them. Its LEFT JOINs keep a unit whose section, sex or type is empty or unknown and leave
    // that name null; inner joins would drop such a unit from the search. The organ_type name is
    // found through organ_type_id, not through the similarly named org_types_id. The lookups take
    // their ids from the inserting code, and their active flags start at 1, so a new entry counts
    // as active unless told otherwise.
    execAll(
        a, {
               QStringLiteral("CREATE TABLE al_sections (id INTEGER NOT NULL PRIMARY KEY, "
                              "name VARCHAR(100) NOT NULL, active INTEGER NOT NULL DEFAULT 1)"),
               QStringLiteral("CREATE TABLE b_shift_types (id INTEGER NOT NULL PRIMARY KEY, "
                              "name VARCHAR(100) NOT NULL)"),
               QStringLiteral("CREATE TABLE b_sex_types (id INTEGER NOT NULL PRIMARY KEY, "
                              "name VARCHAR(100) NOT NULL)"),
               QStringLiteral("CREATE TABLE b_school_types (id INTEGER NOT NULL PRIMARY KEY, "
                              "name VARCHAR(100) NOT NULL, active INTEGER NOT NULL DEFAULT 1)"),
               orgsTable(),
               QStringLiteral("CREATE INDEX ix_b_orgs_region ON b_orgs (region_id)"),
               QStringLiteral("CREATE VIEW b_orgs_search_view AS SELECT o.id, o.name, o.region_id, "
                              "s.name AS section, x.name AS sex, t.name AS organ_type "
                              "FROM b_orgs o LEFT JOIN al_sections s ON s.id = o.section_id "
                              "LEFT JOIN b_sex_types x ON x.id = o.sex_id "
                              "LEFT JOIN b_school_types t ON t.id = o.organ_type_id"),
               QStringLiteral("CREATE TABLE al_train_groups (id INTEGER NOT NULL PRIMARY KEY, "
                              "name VARCHAR(200) NOT NULL)"),
               QStringLiteral(
                   "CREATE TABLE al_train_fields (id INTEGER NOT NULL PRIMARY KEY, "
                   "name VARCHAR(200) NOT NULL, train_group_id INTEGER, section_id INTEGER)"),
               QStringLiteral(
                   "CREATE TABLE al_organ_posts (id INTEGER NOT NULL PRIMARY KEY, "
                   "name VARCHAR(200) NOT NULL, train_group_id INTEGER, "
                   "is_regional INTEGER NOT NULL DEFAULT 0, isactive INTEGER NOT NULL DEFAULT 1)"),
               QStringLiteral("CREATE TABLE b_train_hour_types (id INTEGER NOT NULL PRIMARY KEY, "
                              "name VARCHAR(200) NOT NULL)"),
               QStringLiteral("CREATE TABLE b_employee_states (id INTEGER NOT NULL PRIMARY KEY, "
                              "name VARCHAR(200) NOT NULL)"),
               QStringLiteral("CREATE TABLE b_personeli_states (id INTEGER NOT NULL PRIMARY KEY, "
                              "name VARCHAR(200) NOT NULL)"),
               QStringLiteral("CREATE TABLE b_tovra_states (id INTEGER NOT NULL PRIMARY KEY, "
                              "name VARCHAR(200) NOT NULL)"),
           });
}

} // namespace server
