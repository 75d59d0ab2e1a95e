/*
 * Checks the register of school units: how its tables are described in the dictionary, which
 * administrative divisions are in force on a day, how a unit moves to another division, its
 * property lists, and the details given to a generated region. The tests call server functions
 * directly or stored procedures by name, then read the tables back to see what was written. Where
 * both ways exist, as for divisions and property lists, their row counts are held to the same
 * number. Units are picked by position in id order, so the tests rest on the demo's data and its
 * order.
 */
#include "db/db_error.h"
#include "db/values.h"
#include "server/common/procedures.h"
#include "server/common/school_year.h"
#include "server/demo/demo_data_letters.h"
#include "server/demo/demo_data_units.h"
#include "server/orgs/unit_register.h"
#include "support/db_fixture.h"

using namespace rztest;

class UnitRegisterTest : public DemoDbTest
{
protected:
    // index counts from 0 in id order within region 1301. Adding a unit with a lower id to the
    // demo shifts the units that the tests below work on.
    qint64 unit(int index)
    {
        return a()
            .query(QStringLiteral("SELECT id FROM b_orgs WHERE region_id = 1301 ORDER BY id"))
            .value(index, 0)
            .toLongLong();
    }
    // Returns the first value of any query as a number, so it also serves to read an id, as the
    // dictionary checks do.
    int count(const QString& sql, const QVariantList& params = {})
    {
        return a().scalar(sql, params).toInt();
    }
};
// GoogleTest gathers a suite's tests wherever they stand, so the instantiation may come before
// them.
RZ_INSTANTIATE_DB_TEST(UnitRegisterTest);

TEST_P(UnitRegisterTest, EveryRegisterTableIsDescribedWithPersianTitles)
{
    for (const char* table : {"b_org_appends",
                              "b_mojtama_orgs",
                              "kx_org_properties",
                              "b_org_properties_history",
                              "b_org_degrees",
                              "b_org_histories",
                              "b_org_cities",
                              "b_cities",
                              "b_states",
                              "b_counties",
                              "b_subcounties",
                              "b_counties_states",
                              "b_subcounties_counties",
                              "b_subcounties_cities",
                              "b_school_states",
                              "b_deploy_types",
                              "b_ownership_types",
                              "b_building_types",
                              "kx_al_type_organ",
                              "b_religions",
                              "b_orgunit_types",
                              "b_destroy_reasons",
                              "b_covering_orgs",
                              "b_village_miss_types",
                              "kx_al_sections",
                              "kx_school_types",
                              "kx_sex_types",
                              "kx_nobat_types",
                              "b_org_detail_forms",
                              "b_org_detail_form_statistics"}) {
        SCOPED_TRACE(table);
        // The names listed above are in small letters while the dictionary may store another case,
        // hence lower() on its side.
        const QVariant id =
            a().scalar(QStringLiteral("SELECT id FROM al_tables WHERE lower(table_name) = ?"),
                       {QLatin1String(table)});
        // Stops at the first table missing from the dictionary, as the queries below need its id.
        ASSERT_FALSE(id.isNull());
        const db::Rows fields = a().query(
            QStringLiteral("SELECT field_name, field_title FROM al_fields WHERE table_id = ?"),
            {id});
        // The false condition returns no rows but still gives the column names, so the real table
        // can be measured whatever it holds.
        const db::Rows columns =
            a().query(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(QLatin1String(table)));
        // The numbers are compared, not the names: a column added to the table without a
        // dictionary row shows up here.
        EXPECT_EQ(fields.size(), columns.columns.size());
        // The first character of a title must be in Arabic script, so a title left as a Latin
        // column name fails. A title must not be empty, since its first character is read.
        for (int i = 0; i < fields.size(); ++i)
            EXPECT_EQ(fields[i].text(QStringLiteral("field_title")).at(0).script(),
                      QChar::Script_Arabic);
    }
    // the pickers carry the dictionary ids the search dialog expects
    EXPECT_EQ(
        count(QStringLiteral("SELECT id FROM al_tables WHERE table_name = 'b_school_states'")), 23);
    EXPECT_EQ(count(QStringLiteral("SELECT id FROM al_tables WHERE table_name = 'b_cities'")), 75);
    // the unit's state now names its list
    EXPECT_FALSE(a().scalar(QStringLiteral("SELECT masterfield FROM al_fields WHERE table_id = 39 "
                                           "AND field_name = 'status_id'"))
                     .isNull());
}

TEST_P(UnitRegisterTest, DivisionsOfADayCarryTheirWholeChain)
{
    const db::Rows now = server::divisionsAt(a(), QDate::currentDate());
    EXPECT_EQ(now.size(), 4); // the ended rural district is gone
    // The first day of the Jalali year 1399, in March 2020, when the rural district that has since
    // ended was still in force: five rows instead of four.
    const db::Rows old = server::divisionsAt(a(), server::jalaliDay(1399, 1, 1));
    ASSERT_EQ(old.size(), 5);
    for (int i = 0; i < old.size(); ++i)
        if (old[i].integer(QStringLiteral("shahrid")) == 2) {
            // The row is looked up by its id, so the order of the list does not matter. The full
            // name runs from the smallest division up to the province, with " - " between the
            // parts.
            EXPECT_EQ(old[i].text(QStringLiteral("bakhshname")), QStringLiteral("بخش رودبار"));
            EXPECT_EQ(old[i].text(QStringLiteral("ostanname")), QStringLiteral("استان نمونه"));
            EXPECT_EQ(old[i].text(QStringLiteral("fullname")),
                      QStringLiteral("دهستان رودبار - بخش رودبار - شهرستان مركزي - استان نمونه"));
        }
    // The procedure by its stored name must give as many divisions for today as divisionsAt did.
    const db::ProcResult r = a().call(QStringLiteral("B_All_Taghsimat_Keshvary_fnt"),
                                      {{QStringLiteral("@date"), QDate::currentDate()}});
    EXPECT_EQ(r.rows().size(), 4);
}

// The cases run in order on one unit and build on each other. The refused ones must leave it
// untouched for the accepted ones at the end.
TEST_P(UnitRegisterTest, DivisionProcedureClosesThePreviousRowOrRefuses)
{
    const qint64 org = unit(9);
    const QDate begin = db::toDate(
        a().scalar(QStringLiteral("SELECT begin_date FROM b_org_cities WHERE org_id = ?"), {org}));
    const qint64 city = a().scalar(QStringLiteral("SELECT cities_id FROM b_org_cities WHERE "
                                                  "org_id = ?"),
                                   {org})
                            .toLongLong();
    // rows is counted for the unit under test, also in the case that calls the procedure with the
    // unknown unit 999.
    struct Case {
        const char* name;
        qint64 org;
        qint64 city;
        QDate day;
        QString refusal; // empty: accepted
        int rows;        // of the unit afterwards
    };
    // The unit starts with one row and the five refusals keep it at one. Another city on the same
    // begin day is accepted without a second row, so it is a correction and not a move. The later
    // day adds a row, giving two. The city for the correction is 3 if the unit has 2, otherwise 2,
    // so it always differs, and the last case moves on to 4.
    const QList<Case> cases = {
        {"no such unit", 999, 2, begin, QStringLiteral("واحد سازماني موردنظر وجود ندارد"), 1},
        {"no date", org, 2, QDate(), QStringLiteral("تاريخ ملاك محاسبه را مشخص كنيد"), 1},
        {"ended city", org, 5, begin, QStringLiteral("معتبر نيست"), 1},
        {"before the current row", org, 2, begin.addDays(-1), QStringLiteral("نمي تواند قبل"), 1},
        {"the same city and day", org, city, begin, QStringLiteral("تغييري نكرده"), 1},
        {"another city the same day", org, city == 2 ? 3 : 2, begin, QString(), 1},
        {"a later day", org, 4, begin.addDays(30), QString(), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const db::ProcResult r = a().call(QStringLiteral("P_Insert_B_Org_Cities_sp"),
                                          {{QStringLiteral("@OrgID"), c.org},
                                           {QStringLiteral("@Citeis_id"), c.city},
                                           {QStringLiteral("@A_Date"), c.day}});
        // A refusal is reported in the output @Desc and not thrown; an empty text means the change
        // was accepted.
        const QString desc = r.output(QStringLiteral("@Desc")).toString();
        if (c.refusal.isEmpty())
            EXPECT_TRUE(desc.isEmpty()) << desc.toStdString();
        else
            EXPECT_TRUE(desc.contains(c.refusal)) << desc.toStdString();
        EXPECT_EQ(
            count(QStringLiteral("SELECT COUNT(*) FROM b_org_cities WHERE org_id = ?"), {org}),
            c.rows);
        // Each path through the procedure, refusals included, must close its transaction, or the
        // next case would run inside one left open.
        EXPECT_EQ(a().transactionDepth(), 0);
    }
    const db::Rows rows = a().query(QStringLiteral("SELECT cities_id, begin_date, end_date FROM "
                                                   "b_org_cities WHERE org_id = ? ORDER BY "
                                                   "begin_date"),
                                    {org});
    // The new row begins on day begin + 30, so the old one must end on begin + 29: no gap and no
    // shared day. The current row is the one without an end date.
    EXPECT_EQ(db::toDate(rows[0]["end_date"]), begin.addDays(29));
    EXPECT_TRUE(rows[1]["end_date"].isNull());
    // The unit's own row repeats its current city, so the move has to update b_orgs along with the
    // history.
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT cities_id FROM b_orgs WHERE id = ?"), {org}).toLongLong(),
        4);
}

TEST_P(UnitRegisterTest, PropertyListsKeepTheirIdsAndOnlyTheirTables)
{
    const qint64 org = unit(4); // agricultural
    // The list offers the four kinds whether the unit has them or not; checked marks those it has.
    const QList<server::PropertyItem> organ =
        server::unitPropertyItems(a(), org, QStringLiteral("organ"));
    ASSERT_EQ(organ.size(), 4);
    EXPECT_EQ(organ[0].id, server::kAgriculturalOrgan);
    EXPECT_TRUE(organ[0].checked);
    EXPECT_FALSE(organ[1].checked);
    // names that look like SQL stay names
    a().exec(QStringLiteral("UPDATE kx_school_types SET name = ? WHERE id = 3"),
             {QStringLiteral("x' OR '1'='1")});
    // Id 3 is the kind just renamed to a text with quotes, so its name passes through the write.
    // Reading back exactly 2 and 3 shows that the new list replaces the old one.
    server::writeUnitPropertyList(a(), org, QStringLiteral("organ"), {2, 3});
    EXPECT_EQ(server::unitPropertyIds(a(), org, QStringLiteral("organ")), (QList<int>{2, 3}));
    // The type chooses what is read or written, so an unknown one is refused with an error. "pass"
    // is a real column of b_orgs and is refused all the same.
    EXPECT_THROW(server::unitPropertyItems(a(), org, QStringLiteral("b_orgs; --")), db::DbError);
    EXPECT_THROW(server::writeUnitPropertyList(a(), org, QStringLiteral("pass"), {1}), db::DbError);
    const db::ProcResult r = a().call(
        QStringLiteral("Fn_KX_orgProperties"),
        {{QStringLiteral("@org_id"), org}, {QStringLiteral("@type"), QStringLiteral("organ")}});
    EXPECT_EQ(r.rows().size(), 2);
}

TEST_P(UnitRegisterTest, RegionGeneratorCompletesItsUnits)
{
    server::RegionOptions options;
    options.units = 30;
    server::generateRegion(a(), 1501, 60, 1, options);
    // The result is the number of units filled: the 30 asked for in the options.
    EXPECT_EQ(server::addUnitDetails(a(), 1501), 30);
    EXPECT_EQ(server::addUnitDetails(a(), 1501), 0); // only units without lists
    // A unit can have several property rows, so DISTINCT makes this a count of units and not of
    // rows.
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(DISTINCT org_id) FROM b_org_properties_history p "
                             "INNER JOIN b_orgs o ON o.id = p.org_id WHERE o.region_id = 1501")),
        30);
    // Counts the units still lacking a pass or a city; each of the region's units must have both.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM b_orgs WHERE region_id = 1501 AND "
                                   "(pass IS NULL OR cities_id IS NULL)")),
              0);
}
