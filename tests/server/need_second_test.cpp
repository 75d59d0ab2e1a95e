/*
 * Checks the procedures that read need and letters back for signing, the caregiver table
 * b_moragheb, the unique key of b_outsources and the descriptions of new tables. The tests write
 * need, letter rows and purchased hours through the helpers, then call a procedure by name and
 * compare the rows it returns or leaves behind. The helpers default to region 1301 and year 6, the
 * year SetUp stores as THISYEAR, so rows outside that year are there to be left out.
 */
#include "db/db_error.h"
#include "letters_fixture.h"
#include "server/need/need_second.h"

using namespace rztest;

class NeedSecondTest : public LettersDbTest
{
public:
    void SetUp() override
    {
        LettersDbTest::SetUp();
        // Returning early matters because the base SetUp may have skipped or failed without a
        // usable database.
        if (IsSkipped() || HasFatalFailure()) return;
        a().exec(QStringLiteral("DELETE FROM al_parameters WHERE paramname = 'THISYEAR'"));
        a().exec(QStringLiteral(
            "INSERT INTO al_parameters (paramname, paramvalue) VALUES ('THISYEAR', '6')"));
    }
    // addRow() takes no hour type, so it is set by a second statement. Type 1 is reported as hours
    // within the load and type 2 as hours beyond it; tovra 17 keeps a row out of the figures.
    qint64 typedRow(qint64 hid, int post, const QVariant& field, int group, int hours, int type,
                    bool confirmed, int tovra = 1)
    {
        const qint64 id =
            addRow(hid, 501, post, field, group, hours, firstDay(), lastDay(), tovra, confirmed);
        a().exec(
            QStringLiteral("UPDATE b_significations_detail SET train_type_id = ? WHERE id = ?"),
            {type, id});
        return id;
    }
    // Region and person count are fixed. With the key in place, a second row for the same year,
    // unit and group throws, whatever its hours.
    void outsource(qint64 org, int group, double hours, int year = 6, const QVariant& post = {})
    {
        a().exec(QStringLiteral("INSERT INTO b_outsources (region_id, year_id, org_id, "
                                "train_group_id, post_id, hours, cnt, start_date, end_date) "
                                "VALUES (1301, ?, ?, ?, ?, ?, 1, ?, ?)"),
                 {year, org, group, post, hours, firstDay(), lastDay()});
    }
    db::Rows groups(qint64 org = 501)
    {
        return a()
            .call(QStringLiteral("GetTrainGroupForSignsSP"),
                  {{"@Org_id", org}, {"@Year_Id", 6}, {"@statistic_id", 1}})
            .rows();
    }
};
// May stand before the tests, as GoogleTest joins tests and parameter values only when the run
// starts.
RZ_INSTANTIATE_DB_TEST(NeedSecondTest);

// The remainder of a group is need minus hours within the load, hours beyond it and purchased
// hours: 30 - 20 - 6 - 3 = 1. Groups reached through a post that has its own group do not appear.
TEST_P(NeedSecondTest, TeachingGroupsCountEveryRowOfTheYearOnPostsWithoutGroup)
{
    addNeed(501, 2, 30);    // maths on no post
    addNeed(501, 9, 44, 3); // a post with its own group: not a teaching group
    const qint64 h = addHeader(9001);
    typedRow(h, 1, 201, 2, 20, 1, false);       // within the load, not confirmed: counts
    typedRow(h, 1, 201, 2, 6, 2, true);         // beyond the load
    typedRow(h, 3, QVariant(), 9, 24, 1, true); // post with its own group: left out
    typedRow(h, 1, 201, 2, 8, 1, true, 17);     // outside the need
    outsource(501, 2, 3);

    const db::Rows r = groups();
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0]["TrainGroupId"].toInt(), 2);
    EXPECT_EQ(r[0]["TrainGroupName"].toString(), QStringLiteral("رياضي"));
    EXPECT_EQ(r[0]["ReqHrsCount"].toInt(), 30);
    EXPECT_EQ(r[0]["CurHrsCountBound"].toInt(), 20);
    EXPECT_EQ(r[0]["CurHrsCountUnBound"].toInt(), 6);
    EXPECT_EQ(r[0]["RejectEmpty"].toInt(), 1);
    EXPECT_EQ(r[0]["grp"].toInt(), 1);
    EXPECT_EQ(r[0]["trace"].toString(),
              QStringLiteral("نياز 30 - موظف 20 - غير موظف 6 - خريد خدمت 3 = مانده 1"));

    // A row in a group without need shows the group with a negative remainder; the figures
    // move as rows are written.
    typedRow(h, 1, 401, 4, 10, 1, false);
    const db::Rows again = groups();
    ASSERT_EQ(again.size(), 2);
    EXPECT_EQ(again[1]["TrainGroupId"].toInt(), 4);
    // The group has no need line, so its remainder is 0 - 10.
    EXPECT_EQ(again[1]["RejectEmpty"].toInt(), -10);
    // Unit 502 has neither need nor letter rows: the result is empty, not a row of zeros.
    EXPECT_TRUE(groups(502).isEmpty());
}

// The @Didactic flag splits posts into those with their own group (0) and those that take the
// group of the need line (1).
TEST_P(NeedSecondTest, PostsForSignsByKind)
{
    // Covers the ways to count slots: persons given (post 8), hours with NULL persons (post 3),
    // zero hours and persons (post 6), a teaching post (post 1) and a line of year 5 (post 4).
    a().exec(QStringLiteral("INSERT INTO b_need (region_id, org_id, post_id, train_group_id, "
                            "year_id, grp, hours, cnt) VALUES (1301, 501, 8, 9, 6, 1, 72, 2), "
                            "(1301, 501, 3, 9, 6, 1, 36, NULL), (1301, 501, 1, 2, 6, 1, 48, 2), "
                            "(1301, 501, 6, 10, 6, 1, 0, 0), (1301, 501, 4, 9, 5, 1, 44, 1)"));
    // Joins each row as post:group:slots. Post 3 reads 3:53:1 although its need line says group 9,
    // because the post's own group is shown.
    const auto posts = [&](int didactic) {
        const db::Rows r = a().call(QStringLiteral("GetPostForSigns"), {{"@org_id", 501},
                                                                        {"@year_id", 6},
                                                                        {"@statistic_id", 1},
                                                                        {"@Didactic", didactic}})
                               .rows();
        QStringList out;
        for (int i = 0; i < r.size(); ++i)
            out << QStringLiteral("%1:%2:%3")
                       .arg(r[i]["PostId"].toInt())
                       .arg(r[i]["traingroupId"].toInt())
                       .arg(r[i]["ReqPostCount"].toInt());
        return out;
    };
    // Hours without persons make one slot; a line without either none; another year's none.
    EXPECT_EQ(posts(0), (QStringList{"3:53:1", "6:83:0", "8:53:2"})); // the posts' own groups
    // Post 1 keeps group 2 from its need line.
    EXPECT_EQ(posts(1), (QStringList{"1:2:2"}));
}

// A person is a caregiver when the relation in f_nbe points to an al_isargari row with moragheb 1;
// relation 1 has 0 there, relation 5 has 1.
TEST_P(NeedSecondTest, CaregiversFollowTheRelationToAVeteran)
{
    a().exec(QStringLiteral("INSERT INTO al_isargari (id, name, moragheb) VALUES (1, 'جانباز', "
                            "0), (5, 'همسر و مراقب جانباز', 1)"));
    // Without a WHERE clause this makes both persons of the base data caregivers. The procedure
    // then runs twice, and a count of 2 shows that the second run added nothing.
    a().exec(QStringLiteral("UPDATE p_master_1 SET f_nbe = 5"));
    a().call(QStringLiteral("sp_moragheb"), {});
    a().call(QStringLiteral("sp_moragheb"), {});
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_moragheb")).toInt(), 2);

    // Neither is a caregiver any more: the one with a permit stays.
    a().exec(QStringLiteral("UPDATE b_moragheb SET mojavez_no = '12' WHERE personnel_id = 9001"));
    a().exec(QStringLiteral("UPDATE p_master_1 SET f_nbe = 1"));
    a().call(QStringLiteral("sp_moragheb"), {});
    const db::Rows left = a().query(QStringLiteral("SELECT personnel_id FROM b_moragheb"));
    // Only 9002 is removed; a row with a permit number outlives the loss of the relation.
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.first().toLongLong(), 9001);
}

// With @region_id the procedure both adds and removes rows only for persons whose f_mna is that
// region; without it, all regions are handled.
TEST_P(NeedSecondTest, ARegionsCaregiverRunTouchesOnlyItsPersons)
{
    a().exec(QStringLiteral("INSERT INTO al_isargari (id, name, moragheb) VALUES (1, 'جانباز', "
                            "0), (5, 'همسر و مراقب جانباز', 1)"));
    a().exec(QStringLiteral("UPDATE p_master_1 SET f_nbe = 5, f_mna = 1301"));
    a().exec(QStringLiteral("UPDATE p_master_1 SET f_mna = 1302 WHERE f_cod = 9002"));
    a().call(QStringLiteral("sp_moragheb"), {{"@region_id", 1301}});
    const auto rows = [&] {
        QStringList out;
        for (const QVariantList& v :
             a().query(QStringLiteral("SELECT personnel_id FROM b_moragheb ORDER BY 1")).values)
            out << v.value(0).toString();
        return out;
    };
    EXPECT_EQ(rows(), QStringList{QStringLiteral("9001")});
    a().call(QStringLiteral("sp_moragheb"), {{"@region_id", 1302}});
    // 9001 must still be there: the run for 1302 leaves the rows of region 1301 alone.
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("9001"), QStringLiteral("9002")}));
    // neither is a caregiver any more: each region's run removes only its own empty row
    a().exec(QStringLiteral("UPDATE p_master_1 SET f_nbe = 1"));
    a().call(QStringLiteral("sp_moragheb"), {{"@region_id", 1301}});
    EXPECT_EQ(rows(), QStringList{QStringLiteral("9002")});
    a().call(QStringLiteral("sp_moragheb"), {});
    EXPECT_TRUE(rows().isEmpty());
}

// ensureOutsourceKey() returns whether the unique key is in place. It can be called again at any
// time: it reports false while duplicates exist and creates the key once they are gone.
TEST_P(NeedSecondTest, OutsourceKeyWaitsForDuplicatesToGo)
{
    ASSERT_TRUE(server::ensureOutsourceKey(a()));
    outsource(501, 2, 4);
    outsource(501, 2, 4, 5); // the same unit and group in another year
    // Hours are not part of the key, so 6 hours clash with the 4 hours already stored for the same
    // year, unit and group.
    EXPECT_THROW(outsource(501, 2, 6), db::DbError);
    // A null id stands for a new row. Below, passing the row's own id leaves it out of the search,
    // so that saving an existing row does not clash with itself.
    EXPECT_TRUE(server::outsourceKeyTaken(a(), {}, 6, 501, 2));
    const QVariant id = a().scalar(QStringLiteral("SELECT id FROM b_outsources WHERE year_id = 6"));
    EXPECT_FALSE(server::outsourceKeyTaken(a(), id, 6, 501, 2));

    // A database holding duplicates keeps them and gets the key once they are gone.
    a().exec(QStringLiteral("DROP INDEX pk_b_outsources"));
    outsource(501, 2, 6);
    EXPECT_FALSE(server::ensureOutsourceKey(a()));
    // All three rows remain, so duplicates are reported and not deleted.
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_outsources")).toInt(), 3);
    a().exec(QStringLiteral("DELETE FROM b_outsources WHERE hours = 6"));
    EXPECT_TRUE(server::ensureOutsourceKey(a()));
    EXPECT_THROW(outsource(501, 2, 6), db::DbError);
}

TEST_P(NeedSecondTest, NewTablesAreDescribed)
{
    for (const char* table : {"b_org_norm", "b_org_norm_type", "b_moragheb"}) {
        // Adds the table name to a failure message, which would otherwise not tell which round
        // failed.
        SCOPED_TRACE(table);
        EXPECT_GT(a().scalar(QStringLiteral("SELECT COUNT(*) FROM al_fields f INNER JOIN al_tables "
                                            "t ON t.id = f.table_id WHERE t.table_name = ?"),
                             {QLatin1String(table)})
                      .toInt(),
                  1);
    }
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT f.field_title FROM al_fields f INNER JOIN "
                                        "al_tables t ON t.id = f.table_id WHERE t.table_name = "
                                        "'b_outsources' AND f.field_name = 'cnt'")),
              QVariant(QStringLiteral("تعداد پرسنل")));
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT val FROM b_org_norm_type WHERE id = 2")).isNull(),
              false);
}
