#pragma once

#include "db/connection.h"

#include <QDate>

namespace rztest
{

// Degrees, the letter event of employment type 1 with signers and copies of regions 1301 and
// 1302 and a shared copy, on the letters test database (persons 9001 of type 1, 9002 of
// type 2 without a degree).
inline void addSignerRows(db::Connection& a)
{
    const auto run = [&](const char* sql, const QList<QVariantList>& rows) {
        for (const QVariantList& r : rows)
            a.exec(QLatin1String(sql), r);
    };
    a.exec(QStringLiteral("UPDATE p_master_1 SET f_emt = 1, f_fat = 'حسن', "
                          "f_shm = '0012345678', f_par = '4411' WHERE f_cod = 9001"));
    a.exec(QStringLiteral("UPDATE p_master_1 SET f_emt = 2 WHERE f_cod = 9002"));
    run("INSERT INTO al_educational_degrees (id, name) VALUES (?, ?)",
        {{3, "ديپلم"}, {5, "ليسانس"}});
    run("INSERT INTO al_educational_fields (id, name) VALUES (?, ?)", {{1, "رياضي"}});
    run("INSERT INTO p_master_1_mad (f_p_master_1_code, inx, f_mad, f_cor) VALUES (?, ?, ?, ?)",
        {{9001, 1, 3, QVariant()}, {9001, 2, 5, 1}});
    run("INSERT INTO p_versionevents (id, eventcode, eventid_1, estekhdamtype) "
        "VALUES (?, ?, ?, ?)",
        {{1, 211, 211, 1}, {2, 212, 212, 1}});
    run("INSERT INTO p_rule_version_responsibles (id, responsible_name, post_name, region_id) "
        "VALUES (?, ?, ?, ?)",
        {{1, "مقام ديگر", "رئيس", 1302},
         {2, "محمد رضايي", "رئيس اداره", 1301},
         {3, "حسن موسوي", "معاون", 1301}});
    // the other region's signer has the lowest id; the event 212 is not a letter's
    run("INSERT INTO p_versionevents_signer (id, master_id, responsible_id, region_id) "
        "VALUES (?, ?, ?, ?)",
        {{1, 1, 1, 1302}, {4, 1, 3, 1301}, {3, 1, 2, 1301}, {2, 2, 3, 1301}});
    run("INSERT INTO p_rule_versions (id, name) VALUES (?, ?)",
        {{1, "ذينفع"}, {2, "پرونده پرسنلي"}, {3, "امور مالي"}, {4, "نسخه ديگر"}});
    run("INSERT INTO p_versionevents_version (id, master_id, version_id, region_id) "
        "VALUES (?, ?, ?, ?)",
        {{1, 1, 1, 1301}, {2, 1, 2, 1000}, {3, 1, 3, 1302}, {4, 2, 4, 1301}});
}

// Gives a header a number and date and confirms it (with its rows) when asked.
inline void numberHeader(db::Connection& a, qint64 head, const QString& number, bool confirmed)
{
    a.exec(QStringLiteral("UPDATE b_significations_head SET letterno = ?, letterdate = ?, "
                          "hours = 24, post_id = 1, isconfirmed = ? WHERE id = ?"),
           {number, QDate(2026, 10, 3), confirmed ? 1 : 0, head});
    a.exec(QStringLiteral("UPDATE b_significations_detail SET isconfirmed = ? WHERE hid = ?"),
           {confirmed ? 1 : 0, head});
}

} // namespace rztest
