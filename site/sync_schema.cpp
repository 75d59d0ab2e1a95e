#include "sync_schema.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <stdexcept>

namespace site
{

namespace
{

// The unit columns the clients send that the first site schema lacked.
const char* const kOrgColumns[] = {"org_code BIGINT",
                                   "num_mojavez_taasis VARCHAR(50)",
                                   "shift_id INTEGER",
                                   "two_times_id INTEGER",
                                   "address VARCHAR(600)",
                                   "postal_code BIGINT",
                                   "phone BIGINT",
                                   "code_tell VARCHAR(10)",
                                   "fax BIGINT",
                                   "code_fax VARCHAR(10)",
                                   "date_mojavez_taasis %DT%",
                                   "generate_year INTEGER",
                                   "building_types_id INTEGER",
                                   "owner_types_id INTEGER",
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
                                   "c_laboratory INTEGER",
                                   "a_laboratories DOUBLE PRECISION",
                                   "c_rooms INTEGER",
                                   "a_allrooms DOUBLE PRECISION",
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
                                   "f_war INTEGER",
                                   "bilingual INTEGER",
                                   "madares_ghorani INTEGER",
                                   "outside_of_police INTEGER",
                                   "agriculture INTEGER",
                                   "bank_account_no VARCHAR(50)",
                                   "bank_branch VARCHAR(100)",
                                   "minority_id INTEGER",
                                   "student_charges NUMERIC(18,2)",
                                   "central_village VARCHAR(100)",
                                   "nehzat_year_id INTEGER",
                                   "village_exlusion_degree INTEGER",
                                   "central_laburatory INTEGER",
                                   "code1_id BIGINT",
                                   "code2_id BIGINT",
                                   "cities_id BIGINT",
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
                                   "c_classrooms INTEGER",
                                   "a_classrooms DOUBLE PRECISION",
                                   "c_officerooms INTEGER",
                                   "a_officerooms DOUBLE PRECISION",
                                   "c_sportrooms INTEGER",
                                   "a_sportrooms DOUBLE PRECISION",
                                   "c_cages INTEGER",
                                   "a_cages DOUBLE PRECISION",
                                   "c_warehouses INTEGER",
                                   "a_warehouses DOUBLE PRECISION",
                                   "c_publicrooms INTEGER",
                                   "a_publicrooms DOUBLE PRECISION",
                                   "c_football INTEGER",
                                   "a_football DOUBLE PRECISION",
                                   "c_libraries INTEGER",
                                   "a_libraries DOUBLE PRECISION",
                                   "c_mediarooms INTEGER",
                                   "a_mediarooms DOUBLE PRECISION",
                                   "c_otherrooms INTEGER",
                                   "a_otherrooms DOUBLE PRECISION",
                                   "c_computerrooms INTEGER",
                                   "a_computerrooms DOUBLE PRECISION",
                                   "c_cooprooms INTEGER",
                                   "a_cooprooms DOUBLE PRECISION",
                                   "c_prayrooms INTEGER",
                                   "a_prayrooms DOUBLE PRECISION",
                                   "c_sleeprooms_owner INTEGER",
                                   "a_sleeprooms_owner DOUBLE PRECISION",
                                   "c_sleeprooms_leased INTEGER",
                                   "a_sleeprooms_leased DOUBLE PRECISION",
                                   "c_sleeprooms_autonomous INTEGER",
                                   "a_sleeprooms_autonomous DOUBLE PRECISION",
                                   "c_sleeprooms_non_governmental INTEGER",
                                   "a_sleeprooms_non_governmental DOUBLE PRECISION",
                                   "c_selfservices INTEGER",
                                   "a_selfservices DOUBLE PRECISION",
                                   "c_janitorrooms INTEGER",
                                   "a_janitorrooms DOUBLE PRECISION",
                                   "c_kitchens INTEGER",
                                   "a_kitchens DOUBLE PRECISION",
                                   "c_outdoorpool INTEGER",
                                   "a_outdoorpool DOUBLE PRECISION",
                                   "c_pool INTEGER",
                                   "a_pool DOUBLE PRECISION",
                                   "c_languagelab INTEGER",
                                   "a_languagelab DOUBLE PRECISION",
                                   "c_bathrooms INTEGER",
                                   "a_bathrooms DOUBLE PRECISION",
                                   "c_clinics INTEGER",
                                   "a_clinics DOUBLE PRECISION"};

} // namespace

void runSiteStatement(QSqlDatabase& db, const QString& sql, const QVariantList& values)
{
    QSqlQuery q(db);
    bool ok = q.prepare(sql);
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!ok || !q.exec())
        throw std::runtime_error((sql + QStringLiteral(": ") + q.lastError().text()).toStdString());
}

QStringList syncTablesUpgrade()
{
    QStringList out;
    for (const char* column : kOrgColumns)
        out << QStringLiteral("ALTER TABLE b_orgs ADD COLUMN ") + QLatin1String(column);
    out << QStringLiteral(
        "CREATE INDEX ix_site_b_haghtad_allowed ON b_haghtad_allowed (region_id, year_id)");
    return out;
}

void addSyncDemoData(QSqlDatabase& db)
{
    const QString sql =
        QStringLiteral("INSERT INTO b_haghtad_allowed (id, region_id, year_id, personnel_id, "
                       "allowed_hours, sync_region_id) VALUES (?, ?, ?, ?, ?, ?)");
    runSiteStatement(db, sql, {1, 1301, 6, 1001, 8, 1301});
    runSiteStatement(db, sql, {2, 1301, 6, 1002, 6, 1301});
    runSiteStatement(db, sql, {3, 1302, 6, 5001, 4, 1302});
}

} // namespace site
