/*
 * Fills the base tables with a small linked set of rows, then lets the builders of the other demo
 * areas add theirs on the same connection. Rows refer to each other by fixed ids and region codes,
 * so changing one here means following it through the later inserts and the builders. All inserts
 * share one transaction; table statistics are gathered only after the commit.
 */
#include "server/demo/demo_data.h"

#include "db/catalogue.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "db/transaction.h"
#include "platform/number_string.h"
#include "platform/password_hash.h"
#include "server/demo/demo_data_access.h"
#include "server/demo/demo_data_forms.h"
#include "server/demo/demo_data_import.h"
#include "server/demo/demo_data_letters.h"
#include "server/demo/demo_data_next_year.h"
#include "server/demo/demo_data_personnel.h"
#include "server/demo/demo_data_reports.h"
#include "server/demo/demo_data_stored_reports.h"
#include "server/demo/demo_data_units.h"

namespace server
{

namespace
{
// Runs the statement once per row, so each row needs its values in the order of the placeholders.
// An empty list does nothing. It opens no transaction and relies on the caller's.
void insertRows(db::Connection& a, const QString& sql, const QList<QVariantList>& rows)
{
    for (const QVariantList& r : rows)
        a.exec(sql, r);
}
} // namespace

void buildDemoData(db::Connection& a)
{
    db::Tx tx(a);
    insertRows(a, QStringLiteral("INSERT INTO p_states (id, name) VALUES (?, ?)"),
               {{1, QStringLiteral("استان نمونه")}});
    insertRows(a, QStringLiteral("INSERT INTO b_region_types (id, name, kolu) VALUES (?, ?, ?)"),
               {{1, QStringLiteral("ناحيه"), 0}, {2, QStringLiteral("منطقه"), 0}});
    // The codes 1301 and 1302 are the keys that the user regions, the personnel rows and two of
    // the later builder calls use; both regions point to type 1 and state 1 inserted above.
    insertRows(
        a,
        QStringLiteral(
            "INSERT INTO b_regions (code, name, region_type_id, state_id) VALUES (?, ?, ?, ?)"),
        {{1301, QStringLiteral("ناحيه يك"), 1, 1}, {1302, QStringLiteral("ناحيه دو"), 1, 1}});
    QList<QVariantList> years;
    // The id and the starting year move together: i = 1 gives "1400-1401" with item_id 1400, i = 6
    // gives "1405-1406" with 1405, and i = 7 leaves one year after the current one.
    for (int i = 1; i <= 7; ++i)
        years.append({i, QStringLiteral("%1-%2").arg(1399 + i).arg(1400 + i), 1399 + i});
    // The year and period the site's unit details and committee permits are set to: chosen in
    // the system parameters, every exchange window opens.
    years.append({19, QStringLiteral("1390-1391"), 1390});
    insertRows(
        a, QStringLiteral("INSERT INTO al_education_years (id, name, item_id) VALUES (?, ?, ?)"),
        years);
    insertRows(a, QStringLiteral("INSERT INTO b_statistic_types (id, name) VALUES (?, ?)"),
               {{1, QStringLiteral("آمار شروع سال تحصيلي")},
                {2, QStringLiteral("آمار مهرماه")},
                {11, QStringLiteral("آمار شهريورماه (پيش نويس)")}});
    insertRows(a, QStringLiteral("INSERT INTO al_systems (id, name) VALUES (?, ?)"),
               {{7, QStringLiteral("سيستم ساماندهي نيروي انساني")}});
    // Values are stored as text, even where they name a row: THISYEAR "6" is the id of the year
    // 1405-1406, not a calendar year, and THISYEARSTATISTIC "1" is the id of the first statistics
    // type.
    insertRows(a, QStringLiteral("INSERT INTO al_parameters (paramname, paramvalue) VALUES (?, ?)"),
               {{QStringLiteral("THISSTATE"), QStringLiteral("1")},
                {QStringLiteral("THISYEAR"), QStringLiteral("6")},
                {QStringLiteral("THISYEARSTATISTIC"), QStringLiteral("1")},
                {QStringLiteral("THISGRP"), QStringLiteral("1")},
                {QStringLiteral("CHECKSIGNIFICATION"), QStringLiteral("1")},
                {QStringLiteral("CORVALDATA"),
                 platform::EncodeNumberString(QStringLiteral("4.26"), true)}});
    // The password column takes the hash, not the typed text. Only the second user starts with
    // must_change_password set.
    insertRows(
        a,
        QStringLiteral("INSERT INTO al_users (id, usercode, name, password, must_change_password) "
                       "VALUES (?, ?, ?, ?, ?)"),
        {{1, QStringLiteral("admin"), QStringLiteral("مدير سيستم"),
          platform::hashPassword(QStringLiteral("admin")), 0},
         {3, QStringLiteral("karbar1"), QStringLiteral("كاربر ناحيه يك"),
          platform::hashPassword(QStringLiteral("549")), 1}});
    // System 7 is only the role's first home: buildAccessDemoData later moves role 1 to system 1.
    // That update finds the role by id, so this insert has to come first, or it would change no
    // row without any error.
    insertRows(
        a,
        QStringLiteral(
            "INSERT INTO al_roles (id, code, name, description, system_id) VALUES (?, ?, ?, ?, ?)"),
        {{1, QStringLiteral("R1"), QStringLiteral("كاربر ناحيه"),
          QStringLiteral("صدور و كنترل ابلاغ"), 7}});
    // Only user 3 is given the role here; user 1 gets none from this insert.
    insertRows(a,
               QStringLiteral("INSERT INTO al_usersroles (id, user_id, role_id) VALUES (?, ?, ?)"),
               {{1, 3, 1}});
    // User 1 gets both regions and user 3 only 1301, which leaves person 1003, placed in 1302
    // below, outside the second user's regions.
    insertRows(a, QStringLiteral("INSERT INTO al_user_regions (user_id, region_id) VALUES (?, ?)"),
               {{1, 1301}, {1, 1302}, {3, 1301}});
    insertRows(
        a,
        QStringLiteral("INSERT INTO p_master_1 (f_cod, f_nam, f_fam, f_fat, f_mna, f_hes, f_jnc) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?)"),
        {{1001, QStringLiteral("علي"), QStringLiteral("احمدي"), QStringLiteral("حسن"), 1301, 1, 1},
         {1002, QStringLiteral("زهرا"), QStringLiteral("كريمي"), QStringLiteral("رضا"), 1301, 1, 2},
         {1003, QStringLiteral("مريم"), QStringLiteral("رحيمي"), QStringLiteral("علي"), 1302, 1,
          2}});
    // The builders run before the commit, so an exception from one of them skips it and the base
    // rows are not committed alone. They come after the base rows because they may build on them,
    // as the access data does with role 1.
    buildLetterDemoData(a);
    buildUnitDemoData(a);
    buildFormDemoData(a);
    addDemoNeedRules(a, 1301);
    buildAccessDemoData(a);
    buildImportDemoData(a);
    buildPersonnelDemoData(a);
    addDemoSecondStage(a, 1301);
    buildNextYearDemoData(a);
    buildReportDemoData(a);
    buildStoredReportDemoData(a);
    // Committed before the analysis, so that a failure there cannot take the demo rows with it.
    tx.commit();
    // A database just filled plans its first statements on counts of its own, not on guesses
    // made for tables never looked at; without them it still works.
    try {
        // A database error here is swallowed, since the rows are already stored; exceptions of
        // other types still reach the caller.
        db::analyseTables(a);
    } catch (const db::DbError&) {
    }
}

} // namespace server
