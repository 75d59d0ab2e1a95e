/*
 * Extends b_need with two columns, creates the b_balance table with its index and the v_b_balance
 * view over it, and describes all three for the dictionary. The order matters: the view selects
 * from b_balance, so the table comes first, and the descriptions follow once the objects exist.
 * The b_need columns are added just when absent, whereas b_balance, its index and the view are
 * created unconditionally and must not exist beforehand.
 */
#include "db/catalogue.h"
#include "db/connection.h"
#include "server/schema/dictionary_rows.h"
#include "server/schema/schema.h"
#include "server/schema/upgrades.h"

namespace server
{

namespace
{

// Column and type are pasted into the SQL, because identifiers and types cannot be bound as
// parameters. Callers therefore pass fixed literals, not outside input.
void addNeedColumn(db::Connection& a, const QString& column, const QString& type)
{
    // ALTER TABLE would fail on a column that is already there, so an existing one is kept,
    // whatever its type.
    if (db::columnExists(a, QStringLiteral("b_need"), column)) return;
    a.exec(QStringLiteral("ALTER TABLE b_need ADD COLUMN %1 %2").arg(column, type));
}

} // namespace

// Persons and the computation text of need lines; the balance of need against letters per
// unit, teaching group, post and letter group, with the view the balance report reads.
void upgrade180NeedBalance(db::Connection& a)
{
    // The text of an automatic key column differs between databases, so the dialect supplies it.
    // It replaces %1 straight after the column name id.
    const QString id = a.dialect().identityKey();
    addNeedColumn(a, QStringLiteral("cnt"), QStringLiteral("INTEGER"));
    addNeedColumn(a, QStringLiteral("trace"), QStringLiteral("VARCHAR(2000)"));
    // The left joins keep a balance row whose codes find no match: an unknown org_id gives null
    // orgname and section_name, but the figures still show. The state is reached through the
    // region and the section through the unit, so those joins must follow b_regions and b_orgs.
    // Each joined key has to be unique in its table, or the balance row would appear more than
    // once. NUMERIC(10,2) holds hours up to 99999999.99.
    execAll(
        a,
        {
            QStringLiteral(
                "CREATE TABLE b_balance (id %1, region_id INTEGER, year_id INTEGER, "
                "org_id BIGINT, train_group_id INTEGER, post_id INTEGER, grp INTEGER, "
                "reqhrscount NUMERIC(10,2), reqpostcount INTEGER, "
                "curhrscountbound NUMERIC(10,2), curhrscountunbound NUMERIC(10,2), "
                "curoutsource NUMERIC(10,2), sumcurhrscount NUMERIC(10,2), "
                "rejectempty NUMERIC(10,2), trace VARCHAR(2000), criterion_date TIMESTAMP)")
                .arg(id),
            QStringLiteral("CREATE INDEX ix_b_balance ON b_balance (region_id, year_id, org_id)"),
            QStringLiteral(
                "CREATE VIEW v_b_balance AS SELECT b.region_id, b.year_id, "
                "st.name AS state_name, r.name AS region_name, b.org_id AS orgid, "
                "o.name AS orgname, s.name AS section_name, b.train_group_id AS traingroupid, "
                "g.name AS traingroupname, b.post_id AS postid, b.trace, p.name AS postname, "
                "b.reqhrscount, b.curhrscountbound, b.curhrscountunbound, b.curoutsource, "
                "b.sumcurhrscount, b.rejectempty, b.grp, b.reqpostcount "
                "FROM b_balance b LEFT JOIN b_regions r ON r.code = b.region_id "
                "LEFT JOIN p_states st ON st.id = r.state_id "
                "LEFT JOIN b_orgs o ON o.id = b.org_id "
                "LEFT JOIN al_sections s ON s.id = o.section_id "
                "LEFT JOIN al_train_groups g ON g.id = b.train_group_id "
                "LEFT JOIN al_organ_posts p ON p.id = b.post_id"),
        });
    // Region and year have the same names in table and view, so one field serves both entries. The
    // region refers to b_regions.code, the column the view joins on.
    const DictField region{u"region_id", u"منطقه", u"int", 0, u"b_regions.code"};
    const DictField year{u"year_id", u"سال تحصيلي", u"int", 0, u"al_education_years.id"};
    // The b_need entry carries just the two new columns. The v_b_balance entry has to use the
    // names the view gives out, so org_id of the table becomes orgid there, and likewise
    // traingroupid and postid. The view exposes neither id nor criterion_date, and its entry
    // leaves them out.
    describeTables(
        a, {{926,
             u"b_need",
             u"نياز واحدها",
             {{u"cnt", u"تعداد پرسنل نياز", u"int"}, {u"trace", u"محاسبه", u"string", 2000}}},
            {1180,
             u"b_balance",
             u"تراز نياز و ابلاغ",
             {{u"id", u"شماره", u"LongInt"},
              region,
              year,
              {u"org_id", u"كد واحد", u"LongInt", 0, u"b_orgs.id", true},
              {u"train_group_id", u"گروه تدريس", u"int", 0, u"al_train_groups.id", true},
              {u"post_id", u"پست سازماني", u"int", 0, u"al_organ_posts.id", true},
              {u"grp", u"گروه ابلاغ", u"int"},
              {u"reqhrscount", u"نياز", u"float"},
              {u"reqpostcount", u"تعداد پرسنل نياز", u"int"},
              {u"curhrscountbound", u"موظف", u"float"},
              {u"curhrscountunbound", u"غير موظف", u"float"},
              {u"curoutsource", u"خريد خدمت", u"float"},
              {u"sumcurhrscount", u"جمع", u"float"},
              {u"rejectempty", u"انحراف", u"float"},
              {u"trace", u"محاسبات", u"string", 2000},
              {u"criterion_date", u"تاريخ ملاك", u"datetime"}}},
            {1181,
             u"v_b_balance",
             u"گزارش تراز",
             {region,
              year,
              {u"state_name", u"استان", u"string", 200},
              {u"region_name", u"منطقه", u"string", 200},
              {u"orgid", u"كد واحد", u"LongInt", 0, u"b_orgs.id", true},
              {u"orgname", u"نام واحد", u"string", 200, u"", true},
              {u"section_name", u"دوره تحصيلي", u"string", 100},
              {u"traingroupid", u"کد گروه تدريس", u"int", 0, u"al_train_groups.id"},
              {u"traingroupname", u"گروه تدريس", u"string", 200},
              {u"postid", u"کد پست", u"int", 0, u"al_organ_posts.id"},
              {u"trace", u"محاسبات", u"string", 2000},
              {u"postname", u"عنوان پست", u"string", 200},
              {u"reqhrscount", u"نياز", u"float"},
              {u"curhrscountbound", u"موظف", u"float"},
              {u"curhrscountunbound", u"غير موظف", u"float"},
              {u"curoutsource", u"خريد خدمت", u"float"},
              {u"sumcurhrscount", u"جمع", u"float"},
              {u"rejectempty", u"انحراف", u"float"},
              {u"grp", u"گروه ابلاغ", u"int"},
              {u"reqpostcount", u"تعداد پرسنل نياز", u"int"}},
             true,
             true}});
}

} // namespace server
