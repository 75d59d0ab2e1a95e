/*
 * Builds the SQL that widens p_master_1 and creates the region, personnel, event and feature
 * tables, and fills them with sample rows. siteFeaturesUpgrade only returns text for its caller to
 * run, while addSiteFeatureDemoData writes to the database itself, one group of rows at a time
 * through the rows helper. The feature tables take their columns from the server's list, so demo
 * inserts into those tables must agree with that list. In the sent tables sync_region_id tells
 * which region a row came from.
 */
#include "site_features_schema.h"

#include "server/exchange/site_feature_tables.h"
#include "sync_schema.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <stdexcept>

namespace site
{

namespace
{

// Personnel columns of the clients that the first site schema lacked.
const char* const kPersonnelColumns[] = {"f_shn VARCHAR(20)",
                                         "f_par VARCHAR(30)",
                                         "f_emt INTEGER",
                                         "f_vsh INTEGER",
                                         "f_bdt %DT%",
                                         "f_sdc INTEGER",
                                         "f_hes INTEGER",
                                         "f_ctb INTEGER",
                                         "f_tah INTEGER",
                                         "f_jnc INTEGER",
                                         "f_grp INTEGER",
                                         "f_class INTEGER",
                                         "f_sss INTEGER",
                                         "f_din INTEGER",
                                         "f_shb INTEGER",
                                         "f_osb INTEGER",
                                         "f_wif INTEGER",
                                         "f_mil INTEGER",
                                         "f_tag INTEGER",
                                         "f_hat INTEGER",
                                         "f_vmk INTEGER",
                                         "f_mng_type INTEGER",
                                         "maghamid INTEGER",
                                         "f_mnm INTEGER",
                                         "f_mne INTEGER",
                                         "f_mta INTEGER",
                                         "f_mba INTEGER",
                                         "f_vah INTEGER",
                                         "f_jan INTEGER",
                                         "f_nbe INTEGER",
                                         "f_isa INTEGER",
                                         "f_rgm INTEGER",
                                         "f_ras INTEGER",
                                         "f_tyb INTEGER",
                                         "f_vsz BIGINT",
                                         "f_unm BIGINT",
                                         "f_osk INTEGER",
                                         "f_pma INTEGER",
                                         "f_ppo INTEGER",
                                         "f_brk INTEGER",
                                         "f_razmande NUMERIC(10,2)",
                                         "f_esarat NUMERIC(10,2)",
                                         "f_jangi NUMERIC(10,2)",
                                         "f_sarzmn NUMERIC(10,2)",
                                         "f_modzmn NUMERIC(10,2)"};

// Runs the statement once for each inner list, in order; an empty outer list runs nothing. Each
// inner list must hold one value for each question mark, in the same order, as values are matched
// by position alone.
void rows(QSqlDatabase& db, const QString& sql, const QList<QVariantList>& values)
{
    for (const QVariantList& v : values)
        runSiteStatement(db, sql, v);
}

} // namespace

// The statements must run in the order returned: p_events is created before its index. p_master_1
// and p_master_1_region are not created here, so they must exist already. %DT% stays in the text
// as it is and has to be replaced before a database sees it.
QStringList siteFeaturesUpgrade()
{
    QStringList out;
    // One statement per column. None of the columns has NOT NULL or a default, so rows already in
    // p_master_1 stay valid and hold null in them.
    for (const char* column : kPersonnelColumns)
        out << QStringLiteral("ALTER TABLE p_master_1 ADD COLUMN ") + QLatin1String(column);
    // Only b_regions gets a primary key. The sent tables go without one because two regions may
    // send the same person: the demo rows hold person 5003 with inx 1 twice, from 1303 and from
    // 1302, which a key on those two columns would refuse.
    out << QStringLiteral("CREATE TABLE b_regions (code INTEGER NOT NULL PRIMARY KEY, "
                          "name VARCHAR(200), state_id INTEGER)")
        << QStringLiteral("CREATE TABLE p_master_1_mad (f_p_master_1_code BIGINT NOT NULL, "
                          "inx INTEGER NOT NULL, f_mad INTEGER, f_cor INTEGER, f_kar INTEGER, "
                          "f_sak %DT%, f_mak INTEGER, sync_region_id INTEGER)")
        << QStringLiteral("CREATE TABLE p_events (id BIGINT NOT NULL, f_prs BIGINT NOT NULL, "
                          "f_vaz INTEGER, f_rjr %DT%, sync_region_id INTEGER)")
        << QStringLiteral("CREATE TABLE p_event_org_histories (id BIGINT NOT NULL, f_num BIGINT "
                          "NOT NULL, f_ser INTEGER, f_g %DT%, f_h %DT%, f_i %DT%, f_j VARCHAR(50), "
                          "f_dat %DT%, f_vaz INTEGER, f_a INTEGER, f_b INTEGER, f_c INTEGER, "
                          "f_d VARCHAR(200), f_e INTEGER, f_mag VARCHAR(100), f_pst INTEGER, "
                          "f_rsh VARCHAR(100), description VARCHAR(500), f_sal INTEGER, "
                          "f_mah INTEGER, f_ruz INTEGER, sync_region_id INTEGER)")
        << QStringLiteral("CREATE INDEX ix_site_p_master_1_region ON p_master_1_region (f_cod)")
        << QStringLiteral("CREATE INDEX ix_site_p_events ON p_events (f_prs)");
    for (const server::SiteFeatureTable& t : server::siteFeatureTableList()) {
        // The site held the completion ticks from its first version.
        if (QLatin1String(t.name) == QLatin1String("b_org_form_completed")) continue;
        // sync_region_id is added to the listed columns here, so the list must not name it itself.
        // Both texts go in through one arg call, which does not look for place markers inside the
        // text it has just inserted.
        out << QStringLiteral("CREATE TABLE %1 (%2, sync_region_id INTEGER)")
                   .arg(QLatin1String(t.name), QLatin1String(t.columns));
    }
    return out;
}

// The ids are fixed and code is the primary key of b_regions, so a second run on the same database
// would clash at region 1301. No transaction is opened here; a caller that wants all the rows or
// none must open one.
void addSiteFeatureDemoData(QSqlDatabase& db)
{
    // The regions with their types, as the program keeps them: a copy of the table leaves the
    // program's regions as they were.
    rows(db, QStringLiteral("INSERT INTO b_region_types (id, name, kolu) VALUES (?, ?, 0)"),
         {{1, QStringLiteral("ناحيه")}, {2, QStringLiteral("منطقه")}});
    // Names region_type_id, which the CREATE TABLE for b_regions above does not include, so the
    // column has to be there before this runs. The 1 given for it is the first type inserted just
    // before.
    rows(db,
         QStringLiteral(
             "INSERT INTO b_regions (code, name, region_type_id, state_id) VALUES (?, ?, 1, 1)"),
         {{1301, QStringLiteral("ناحيه يك")},
          {1302, QStringLiteral("ناحيه دو")},
          {1303, QStringLiteral("ناحيه سه")}});
    // Ticked forms of region 1301's units for year 6 and period 1.
    rows(db,
         QStringLiteral("INSERT INTO b_org_form_completed (org_id, form_id, year_id, "
                        "statistic_id, completed) VALUES (?, ?, 6, 1, 1)"),
         {{1301001, 1}, {1301001, 2}, {1301002, 1}});
    // Person 5003 was sent by regions 1302 and 1303; 5001 by 1302 alone.
    rows(db,
         QStringLiteral("INSERT INTO p_master_1 (f_cod, f_nam, f_fam, f_fat, f_mna, f_hes, "
                        "f_jnc, sync_region_id) VALUES (?, ?, ?, ?, ?, 1, ?, ?)"),
         {{5003, QStringLiteral("زهرا"), QStringLiteral("نوري"), QStringLiteral("محمد"), 1303, 2,
           1303}});
    // Two rows here for the single p_master_1 row of 5003: the person is stored once, and this
    // table lists each region that sent them.
    rows(db, QStringLiteral("INSERT INTO p_master_1_region (f_cod, sync_region_id) VALUES (?, ?)"),
         {{5003, 1302}, {5003, 1303}});
    // Person 5001 gets rows here and below but no p_master_1 row in this function, so that row has
    // to come from elsewhere.
    rows(db,
         QStringLiteral("INSERT INTO p_master_1_mad (f_p_master_1_code, inx, f_mad, f_cor, "
                        "sync_region_id) VALUES (?, ?, ?, ?, ?)"),
         {{5001, 1, 4, 1, 1302}, {5003, 1, 5, 2, 1303}, {5003, 1, 3, 2, 1302}});
    // Person 5003 has one event from each of the two regions, so a query that ignores
    // sync_region_id finds both 700002 and 700003.
    rows(db,
         QStringLiteral(
             "INSERT INTO p_events (id, f_prs, f_vaz, sync_region_id) VALUES (?, ?, ?, ?)"),
         {{700001, 5001, 1, 1302}, {700002, 5003, 1, 1303}, {700003, 5003, 1, 1302}});
    // Event 700001 has two pay rows, 12000000 and 3000000, for a total of 15000000; 700002 has
    // one, and 700003 has none, which shows an event without pay.
    rows(db,
         QStringLiteral("INSERT INTO p_events_pays (event_id, pay_type_id, amount, "
                        "sync_region_id) VALUES (?, ?, ?, ?)"),
         {{700001, 1, 12000000, 1302}, {700001, 2, 3000000, 1302}, {700002, 1, 14000000, 1303}});
    // f_num holds the person's code here, the value p_events keeps in f_prs.
    rows(db,
         QStringLiteral("INSERT INTO p_event_org_histories (id, f_num, f_ser, f_d, "
                        "sync_region_id) VALUES (?, ?, ?, ?, ?)"),
         {{800001, 5001, 1, QStringLiteral("دبيرستان حافظ"), 1302},
          {800002, 5003, 1, QStringLiteral("دبستان سعدي"), 1303}});
    // The two confirmation flags differ from row to row: 1 and 1, then 0 and 1, then 1 and 0; no
    // row has both at 0. f_shm is bound as text because a number would lose its leading zeros.
    rows(db,
         QStringLiteral("INSERT INTO b_haghtad (id, region_id, year_id, personnel_id, f_nam, "
                        "f_fam, f_shm, madrak, field_name, hours, admin_confirmed, "
                        "admin_confirmed_89, sync_region_id) VALUES (?, ?, 6, ?, ?, ?, ?, ?, ?, "
                        "?, ?, ?, ?)"),
         {{1, 1301, 6001, QStringLiteral("رضا"), QStringLiteral("صادقي"),
           QStringLiteral("0012345678"), QStringLiteral("كارشناسي"), QStringLiteral("رياضي"), 12, 1,
           1, 1301},
          {2, 1302, 6002, QStringLiteral("سارا"), QStringLiteral("اميني"),
           QStringLiteral("0023456789"), QStringLiteral("كارشناسي ارشد"), QStringLiteral("ادبيات"),
           8, 0, 1, 1302},
          {3, 1303, 6003, QStringLiteral("حسين"), QStringLiteral("رحيمي"),
           QStringLiteral("0034567890"), QStringLiteral("كارداني"), QStringLiteral("علوم"), 6, 1, 0,
           1303}});
    // The second permit has a null QString as its description, so the rows cover permits with and
    // without one.
    rows(db,
         QStringLiteral("INSERT INTO p_gharardari_mojavez (id, region_id, year_id, personnel_id, "
                        "f_nam, f_fam, mojavez_no, description, sync_region_id) VALUES (?, ?, 6, "
                        "?, ?, ?, ?, ?, ?)"),
         {{1, 1301, 6101, QStringLiteral("مهدي"), QStringLiteral("كاظمي"),
           QStringLiteral("م/1405/12"), QStringLiteral("قرارداد آموزشي يك ساله"), 1301},
          {2, 1302, 6102, QStringLiteral("ليلا"), QStringLiteral("حسيني"),
           QStringLiteral("م/1405/13"), QString(), 1302}});
    // Letters of region 1302 for staff who left region 1301 as surplus.
    const QString letter = QStringLiteral(
        "INSERT INTO %1 (id, hid, personnel_id, year_id, region_id, state_id, letterno, org_id, "
        "train_group_id, hours, status_in_tovra, isconfirmed%2) VALUES (?, ?, ?, 6, ?, 1, ?, ?, ?, "
        "?, ?, 1%3)");
    // The surplus table takes the shared columns alone, so the second and third markers become
    // empty and each row has nine values.
    rows(db, letter.arg(QStringLiteral("b_significations_surplus"), QString(), QString()),
         {{910001, 91001, 1001, 1302, QStringLiteral("1302/15"), 130201, 83, 6, 59},
          {910002, 91002, 1002, 1302, QStringLiteral("1302/16"), 130201, 83, 4, 59}});
    // The two extra columns bring two more question marks, so each row has eleven values; adding a
    // column means changing both texts and every row. Person 1001 is also in the surplus rows
    // above, with 6 hours there and 8 here.
    rows(db,
         letter.arg(QStringLiteral("b_significations_license"),
                    QStringLiteral(", license_no, description"), QStringLiteral(", ?, ?")),
         {{920001, 92001, 1001, 1301, QStringLiteral("1301/40"), 130101, 83, 8, 49,
           QStringLiteral("ك/1405/7"), QStringLiteral("مجوز كميته براي ساعت مازاد")},
          {920002, 92002, 1003, 1301, QStringLiteral("1301/41"), 130102, 83, 4, 59,
           QStringLiteral("ك/1405/8"), QString()}});
}

} // namespace site
