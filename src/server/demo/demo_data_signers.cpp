/*
 * Fills the demo database with the schooling of the personnel and with the signers and copies of
 * the assignment letters. Each schooling table is checked and filled on its own, while a single
 * check on p_versionevents decides for all the letter tables. The schooling rows are computed from
 * p_master_1, so the personnel must be there before the call. Ids are fixed numbers because later
 * rows refer to earlier ones by them.
 */
#include "db/connection.h"
#include "server/demo/demo_data_letters.h"

namespace server
{

namespace
{
// The table name goes into the SQL text because a placeholder can't stand for an identifier; pass
// only names written in the code.
bool hasNoRows(db::Connection& a, const char* table)
{
    return a.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toInt() ==
           0;
}

void insertAll(db::Connection& a, const char* sql, const QList<QVariantList>& rows)
{
    for (const QVariantList& r : rows)
        a.exec(QLatin1String(sql), r);
}
} // namespace

void buildSignerDemoData(db::Connection& a)
{
    if (hasNoRows(a, "al_educational_degrees"))
        insertAll(a, "INSERT INTO al_educational_degrees (id, name) VALUES (?, ?)",
                  {{3, "ديپلم"}, {4, "فوق ديپلم"}, {5, "ليسانس"}, {6, "فوق ليسانس"}, {7, "دكترا"}});
    if (hasNoRows(a, "al_educational_fields"))
        insertAll(a, "INSERT INTO al_educational_fields (id, name) VALUES (?, ?)",
                  {{1, "رياضي"},
                   {2, "فيزيك"},
                   {3, "ادبيات فارسي"},
                   {4, "علوم تربيتي"},
                   {5, "زبان انگليسي"},
                   {6, "تربيت بدني"}});
    // Every person holds a diploma; most hold a university degree above it.
    if (hasNoRows(a, "p_master_1_mad")) {
        // Both statements derive their values from f_cod, so the same personnel give the same
        // rows. Person 100 gets degree 3 in field 1 + 100 % 6 = 5, then degree 4 + 100 % 4 = 4;
        // person 99 gets only the first row, since 99 % 9 is 0.
        a.exec(QStringLiteral("INSERT INTO p_master_1_mad (f_p_master_1_code, inx, f_mad, f_cor) "
                              "SELECT f_cod, 1, 3, 1 + f_cod % 6 FROM p_master_1"));
        a.exec(QStringLiteral("INSERT INTO p_master_1_mad (f_p_master_1_code, inx, f_mad, f_cor) "
                              "SELECT f_cod, 2, 4 + f_cod % 4, 1 + (f_cod / 7) % 6 FROM p_master_1 "
                              "WHERE f_cod % 9 <> 0"));
    }
    // The tables below aren't checked themselves: once p_versionevents has a row, none of them is
    // filled.
    if (!hasNoRows(a, "p_versionevents")) return;
    // The assignment letter event (the letters' dictionary table) for each employment type.
    insertAll(a,
              "INSERT INTO p_versionevents (id, eventcode, eventid_1, estekhdamtype) "
              "VALUES (?, 211, 211, ?)",
              {{1, 1}, {3, 2}, {5, 3}, {7, 4}});
    insertAll(a,
              "INSERT INTO p_rule_version_responsibles (id, responsible_name, post_name, "
              "region_id) VALUES (?, ?, ?, ?)",
              {{1, "محمد رضايي", "رئيس اداره آموزش و پرورش", 1301},
               {3, "حسن موسوي", "معاون برنامه ريزي و توسعه منابع", 1301},
               {5, "مهدي كاظمي", "رئيس اداره آموزش و پرورش", 1302}});
    // Here master_id is an event id and responsible_id a person from the rows above: event 1 is
    // signed by 1 in region 1301 and by 5 in region 1302.
    insertAll(a,
              "INSERT INTO p_versionevents_signer (id, master_id, responsible_id, region_id) "
              "VALUES (?, ?, ?, ?)",
              {{1, 1, 1, 1301},
               {3, 3, 1, 1301},
               {5, 5, 3, 1301},
               {7, 7, 3, 1301},
               {9, 1, 5, 1302},
               {11, 3, 5, 1302}});
    insertAll(a, "INSERT INTO p_rule_versions (id, name) VALUES (?, ?)",
              {{1, "ذينفع"}, {2, "واحد آموزشي محل خدمت"}, {3, "پرونده پرسنلي"}, {4, "امور مالي"}});
    // Each region's copies of the letter event, and one copy every region sends.
    insertAll(a,
              "INSERT INTO p_versionevents_version (id, master_id, version_id, region_id) "
              "VALUES (?, ?, ?, ?)",
              {{1, 1, 1, 1301},
               {3, 1, 2, 1301},
               {5, 1, 3, 1000},
               {7, 3, 1, 1301},
               {9, 3, 3, 1000},
               {11, 1, 1, 1302},
               {13, 1, 4, 1302}});
}

} // namespace server
