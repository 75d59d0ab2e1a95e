/*
 * Creates the base tables that later steps build on: parameters, named sequences, regions, years,
 * users with their roles and access elements, the personnel master and the log. The whole step is
 * one list of statements handed to execAll, with the dialect supplying the parts that databases
 * spell differently. The statements are plain CREATE without IF NOT EXISTS, so the step fails
 * where the tables exist already; the version check in ensureSchema keeps it from running twice.
 */
#include "db/connection.h"
#include "server/schema/schema.h"
#include "server/schema/upgrades.h"

namespace server
{

// Parameters, sequences, users, roles, access elements, regions, provinces, years,
// statistics periods, online users, the log and the personnel master.
void upgrade001Foundation(db::Connection& a)
{
    // Databases spell a self-numbering key differently, so the dialect supplies the whole
    // definition that follows the column name. It serves the tables whose rows are numbered by the
    // database, such as al_logs and al_user_regions. Tables declared with a plain INTEGER key,
    // such as al_users, al_roles and al_units, need an id from whoever inserts the row.
    const QString id = a.dialect().identityKey();
    // The brackets turn the dialect's expression into one that a DEFAULT clause accepts, since
    // some databases take a function call there only in brackets. It fills %2 of al_onlineuser, so
    // a row inserted without a time gets the current one.
    const QString now = QStringLiteral("(") + a.dialect().now() + QStringLiteral(")");
    // Order matters where a table refers to another: b_region_types comes before b_regions, and
    // al_users, al_roles and al_units before the link tables. Deleting a user also deletes his
    // role links and regions; deleting a role deletes its user links and access rows. The index on
    // lower(usercode) makes "Admin" and "ADMIN" the same code, so the second insert fails. The
    // code of al_units is indexed but not unique, so a search by code can return several rows.
    execAll(
        a,
        {
            QStringLiteral(
                "CREATE TABLE al_parameters (paramname VARCHAR(100) NOT NULL PRIMARY KEY, "
                "paramvalue VARCHAR(4000))"),
            QStringLiteral(
                "CREATE TABLE al_parameter_details (id %1, paramname_detail VARCHAR(100) NOT NULL, "
                "paramvalue_detail VARCHAR(4000), region_id INTEGER, year_id INTEGER)")
                .arg(id),
            QStringLiteral("CREATE INDEX ix_al_parameter_details ON al_parameter_details "
                           "(paramname_detail, region_id, year_id)"),
            QStringLiteral(
                "CREATE TABLE al_seqs (seqname VARCHAR(100) NOT NULL PRIMARY KEY, nextval BIGINT)"),
            QStringLiteral("CREATE TABLE p_states (id INTEGER NOT NULL PRIMARY KEY, name "
                           "VARCHAR(200) NOT NULL)"),
            QStringLiteral(
                "CREATE TABLE b_region_types (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(200), "
                "kolu INTEGER NOT NULL DEFAULT 0)"),
            QStringLiteral(
                "CREATE TABLE b_regions (code INTEGER NOT NULL PRIMARY KEY, name VARCHAR(200) NOT "
                "NULL, "
                "region_type_id INTEGER REFERENCES b_region_types(id), state_id INTEGER, "
                "lastuser INTEGER, lastchangedate TIMESTAMP)"),
            QStringLiteral("CREATE TABLE al_education_years (id INTEGER NOT NULL PRIMARY KEY, "
                           "name VARCHAR(100) NOT NULL, item_id INTEGER)"),
            QStringLiteral("CREATE TABLE b_statistic_types (id INTEGER NOT NULL PRIMARY KEY, "
                           "name VARCHAR(200) NOT NULL, active INTEGER NOT NULL DEFAULT 1)"),
            QStringLiteral("CREATE TABLE al_systems (id INTEGER NOT NULL PRIMARY KEY, name "
                           "VARCHAR(200) NOT NULL)"),
            QStringLiteral("CREATE TABLE al_users (id INTEGER NOT NULL PRIMARY KEY, usercode "
                           "VARCHAR(50) NOT NULL, "
                           "name VARCHAR(200), password VARCHAR(2000), "
                           "must_change_password INTEGER NOT NULL DEFAULT 0, state_id INTEGER, "
                           "region_id INTEGER, "
                           "lastuser INTEGER, lastchangedate TIMESTAMP)"),
            QStringLiteral(
                "CREATE UNIQUE INDEX ux_al_users_usercode ON al_users (lower(usercode))"),
            QStringLiteral(
                "CREATE TABLE al_roles (id INTEGER NOT NULL PRIMARY KEY, code VARCHAR(50), "
                "name VARCHAR(200) NOT NULL, description VARCHAR(500), system_id INTEGER)"),
            QStringLiteral("CREATE TABLE al_usersroles (id INTEGER NOT NULL PRIMARY KEY, "
                           "user_id INTEGER NOT NULL REFERENCES al_users(id) ON DELETE CASCADE, "
                           "role_id INTEGER NOT NULL REFERENCES al_roles(id) ON DELETE CASCADE)"),
            QStringLiteral(
                "CREATE TABLE al_units (id INTEGER NOT NULL PRIMARY KEY, code INTEGER NOT NULL, "
                "name VARCHAR(400), description VARCHAR(1000), parent_id INTEGER, system_id "
                "INTEGER, "
                "ost_id INTEGER)"),
            QStringLiteral("CREATE INDEX ix_al_units_code ON al_units (code)"),
            QStringLiteral("CREATE TABLE al_rolesunits (id %1, "
                           "role_id INTEGER NOT NULL REFERENCES al_roles(id) ON DELETE CASCADE, "
                           "unit_id INTEGER NOT NULL REFERENCES al_units(id) ON DELETE CASCADE, "
                           "hasaccess INTEGER)")
                .arg(id),
            QStringLiteral("CREATE INDEX ix_al_rolesunits ON al_rolesunits (role_id, unit_id)"),
            QStringLiteral("CREATE TABLE al_user_regions (id %1, "
                           "user_id INTEGER NOT NULL REFERENCES al_users(id) ON DELETE CASCADE, "
                           "region_id INTEGER NOT NULL)")
                .arg(id),
            QStringLiteral(
                "CREATE TABLE al_onlineuser (id %1, computername VARCHAR(200), port VARCHAR(50), "
                "username VARCHAR(200), today TIMESTAMP DEFAULT %2)")
                .arg(id, now),
            QStringLiteral(
                "CREATE TABLE p_master_1 (f_cod BIGINT NOT NULL PRIMARY KEY, f_nam VARCHAR(100), "
                "f_fam VARCHAR(100), f_fat VARCHAR(100), f_shm VARCHAR(20), f_shn VARCHAR(20), "
                "f_mna INTEGER, f_par VARCHAR(30), f_emt INTEGER, f_vsh INTEGER, f_bdt TIMESTAMP, "
                "f_sdc INTEGER, f_hes INTEGER, f_ctb INTEGER, f_tah INTEGER, f_jnc INTEGER)"),
            QStringLiteral("CREATE INDEX ix_p_master_1_region ON p_master_1 (f_mna)"),
            QStringLiteral(
                "CREATE TABLE al_logs (id %1, type VARCHAR(50), userid INTEGER, systemid INTEGER, "
                "logdate TIMESTAMP, target VARCHAR(400), online INTEGER, region_id INTEGER)")
                .arg(id),
        });
}

} // namespace server
