/*
 * Exercises the entry forms that plan people for a unit, from need lines to stored letter rows. A
 * test creates a working table, has a procedure fill it with slots for the needed persons and the
 * rows already stored, edits the slots with SQL as a user would, and then checks or saves them.
 * The save writes the changes to the letter tables and returns how many it made. The table must
 * exist before it is filled, and edited rows carry RecStatus 1. The teaching form adds a second
 * table with balance figures for each group.
 */
#include "db/db_error.h"
#include "letters_fixture.h"
#include "server/need/need_balance.h"
#include "server/need/need_forms.h"

using namespace rztest;
using server::NeedTable;

class NeedFormsTest : public LettersDbTest
{
public:
    void SetUp() override
    {
        LettersDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // No procedure call in these tests passes a school year, so the current one is set to 6,
        // the year of the need lines below.
        a().exec(QStringLiteral("INSERT INTO al_parameters (paramname, paramvalue) VALUES "
                                "('THISYEAR', '6')"));
        // Unit 501 needs two clerks (post 8, group 53) and a head (post 3).
        a().exec(QStringLiteral("INSERT INTO b_need (region_id, org_id, post_id, train_group_id, "
                                "year_id, grp, hours, cnt) VALUES (1301, 501, 8, 53, 6, 1, 72, 2), "
                                "(1301, 501, 3, 53, 6, 1, 36, 1)"));
    }
    static QString day() { return QStringLiteral("1405/08/01"); }
    db::Rows slotRows(const QString& table = QStringLiteral("tmp_need_min_1"))
    {
        // A table name cannot be bound as a parameter, so it is put into the text. Ordering by
        // RecID gives the slots in the numbering that enter() uses.
        return a().query(QStringLiteral("SELECT Postid, PersonId, CurId, NeedPerson, RecID FROM %1 "
                                        "ORDER BY RecID")
                             .arg(table));
    }
    void fillMin(qint64 org = 501, const QString& table = QStringLiteral("tmp_need_min_1"))
    {
        a().call(QStringLiteral("SP_FillRecSignOrgMin"), {{"@orgId", org},
                                                          {"@PAYROLLMONTH_STARTDATE", day()},
                                                          {"@ThisRegion_id", 1301},
                                                          {"@TableName", table}});
    }
    int save(const QString& table, qint64 org = 501, bool teaching = false)
    {
        // The result counts changes and not rows written: putting another person in a filled slot
        // removes one row and adds one, yet gives 1, and saving again without edits gives 0.
        return a()
            .call(teaching ? QStringLiteral("SP_SaveRecSignOrgNonMin")
                           : QStringLiteral("SP_SaveRecSignOrgMin"),
                  {{"@Org_id", org},
                   {"@ThisRegion_id", 1301},
                   {"@TableName", table},
                   {"@User_id", 3}})
            .returnValue.toInt();
    }
    // Gives a slot a person, hours and the whole school year, as the form would.
    void enter(const QString& table, int recId, qint64 person, int hours = 36, int type = 1)
    {
        // RecStatus 1 marks the slot as edited; the check passes over rows without the mark. CurId
        // is left alone, so a slot filled from a stored row still points to that row.
        a().exec(QStringLiteral("UPDATE %1 SET PersonId = ?, TrainTypeId = ?, Hours = ?, "
                                "FromDate = ?, ThruDate = ?, RecStatus = 1 WHERE RecID = ?")
                     .arg(table),
                 {person, type, hours, firstDay(), lastDay(), recId});
    }
    int count(const char* sql, const QVariantList& params = {})
    {
        return a().scalar(QLatin1String(sql), params).toInt();
    }
};
RZ_INSTANTIATE_DB_TEST(NeedFormsTest);

TEST_P(NeedFormsTest, TableNamesAreCheckedAgainstTheirPattern)
{
    // The name goes into SQL text, so it has to match as a whole. The list covers a valid name
    // with more text behind it, a real table, a name of the other form, a suffix that is not a
    // number and a name of another shape altogether.
    for (const char* bad : {"tmp_need_min_1; DROP TABLE b_need", "b_need", "tmp_need_non_1",
                            "tmp_need_min_x", "#Tbl"})
        EXPECT_THROW(server::checkedNeedTable(NeedTable::Min, QLatin1String(bad)), db::DbError)
            << bad;
    // Blanks around the name and its case do not matter: the checked name comes back trimmed and
    // in lower case.
    EXPECT_EQ(server::checkedNeedTable(NeedTable::Min, QStringLiteral(" TMP_NEED_MIN_12 ")),
              QStringLiteral("tmp_need_min_12"));
    EXPECT_THROW(a().call(QStringLiteral("SP_CheckRecSignOrgMin"), {{"@TableName", "b_orgs"}}),
                 db::DbError);
}

TEST_P(NeedFormsTest, SlotsPerNeedPersonFilledWithRowsInForce)
{
    // The need lines ask for one person at post 3 and two at post 8. One stored row fills a clerk
    // slot, and the row at post 4, which no line asks for, gets a slot of its own: 1 + 2 + 1 = 4.
    server::createNeedTable(a(), NeedTable::Min, QStringLiteral("tmp_need_min_1"));
    const qint64 clerk =
        addRow(addHeader(9001), 501, 8, {}, 53, 36, firstDay(), lastDay(), 1, true);
    addRow(addHeader(9002), 501, 8, {}, 53, 36, firstDay(), QDate(2026, 10, 1)); // ended
    const qint64 extra = addRow(addHeader(9002, 1301), 501, 4, {}, 53, 36);      // no need line
    addRow(addHeader(9001, 1301), 502, 3, {}, 53, 36);                           // other unit
    addRow(addHeader(9002, 1301), 501, 1, 201, 2, 24);                           // teaching
    fillMin();
    const db::Rows r = slotRows();
    ASSERT_EQ(r.size(), 4);
    // The columns are post, person, stored row and persons needed. Slots come in order of post,
    // and the filled clerk slot comes before the open one. The row that no line asks for shows a
    // need of 0.
    const QList<QVariantList> expected = {{3, QVariant(), QVariant(), 1},
                                          {4, 9002, extra, 0},
                                          {8, 9001, clerk, 2},
                                          {8, QVariant(), QVariant(), 2}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r.value(i, 0).toInt(), expected[i][0].toInt());
        // Null is compared apart from the value, because a null reads as 0 and would pass for an
        // id of 0.
        EXPECT_EQ(r.value(i, 1).isNull(), expected[i][1].isNull());
        EXPECT_EQ(r.value(i, 1).toLongLong(), expected[i][1].toLongLong());
        EXPECT_EQ(r.value(i, 2).toLongLong(), expected[i][2].toLongLong());
        EXPECT_EQ(r.value(i, 3).toInt(), expected[i][3].toInt());
    }
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT IsConfirm FROM tmp_need_min_1 WHERE CurId = ?"), {clerk})
            .toInt(),
        1);
}

TEST_P(NeedFormsTest, CheckListsChangedRowsThatCannotBeSaved)
{
    const QString t = QStringLiteral("tmp_need_min_1");
    server::createNeedTable(a(), NeedTable::Min, t);
    fillMin();
    ASSERT_EQ(slotRows().size(), 3);
    enter(t, 1, 9001);    // fine
    enter(t, 2, 9002, 0); // no hours
    enter(t, 3, 123456);  // unknown person
    // Slot 2 now has two faults, no hours and no hour type, which have to end up in one message
    // and not in two lines.
    a().exec(QStringLiteral("UPDATE tmp_need_min_1 SET TrainTypeId = NULL WHERE RecID = 2"));
    const db::Rows r =
        a().call(QStringLiteral("SP_CheckRecSignOrgMin"), {{"@TableName", t}}).rows();
    ASSERT_EQ(r.size(), 2);
    EXPECT_EQ(r.value(0, "Row").toInt(), 1);
    EXPECT_EQ(r.value(0, "RecID").toInt(), 2);
    EXPECT_TRUE(r.value(0, "Message").toString().contains(QStringLiteral("نوع ساعت")));
    EXPECT_TRUE(r.value(0, "Message").toString().contains(QStringLiteral("بيشتر از صفر")));
    EXPECT_EQ(r.value(1, "Row").toInt(), 2);
    EXPECT_EQ(r.value(1, "PersonId").toLongLong(), 123456);

    // Dates: missing, reversed, outside the school year.
    struct Case {
        QVariant from, thru;
    };
    // The last two miss the school year by one day, which fixes both of its ends as the last dates
    // allowed.
    const Case dates[] = {{QVariant(), lastDay()},
                          {lastDay(), firstDay()},
                          {firstDay().addDays(-1), lastDay()},
                          {firstDay(), lastDay().addDays(1)}};
    // Slots 2 and 3 are still wrong; without the mark they are passed over, so the count of 1
    // below belongs to slot 1 alone.
    a().exec(QStringLiteral("UPDATE tmp_need_min_1 SET RecStatus = 0"));
    for (const Case& c : dates) {
        a().exec(QStringLiteral("UPDATE tmp_need_min_1 SET RecStatus = 1, FromDate = ?, "
                                "ThruDate = ? WHERE RecID = 1"),
                 {c.from, c.thru});
        EXPECT_EQ(server::checkNeedRows(a(), t, 6).size(), 1);
    }
    // A refused save writes nothing.
    const int before = count("SELECT COUNT(*) FROM b_significations_detail");
    // The last date case leaves slot 1 marked and ending one day after the school year, so this
    // save has something to refuse.
    EXPECT_THROW(save(t), db::DbError);
    EXPECT_EQ(count("SELECT COUNT(*) FROM b_significations_detail"), before);
}

TEST_P(NeedFormsTest, SaveReusesHeadersReplacesAChangedPersonAndWritesNothingTheSecondTime)
{
    const QString t = QStringLiteral("tmp_need_min_1");
    server::createNeedTable(a(), NeedTable::Min, t);
    const qint64 header9001 = addHeader(9001, 1301, 6, QStringLiteral("12/34"));
    const qint64 head = addRow(header9001, 501, 3, {}, 53, 36, firstDay(), lastDay(), 1, true);
    a().exec(QStringLiteral("UPDATE b_significations_head SET isconfirmed = 1"));
    fillMin();
    // Slots: 1 head (9001's row), 2 and 3 clerks (open).
    enter(t, 2, 9002, 30);
    EXPECT_EQ(save(t), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM b_significations_head WHERE personnel_id = 9002"), 1);
    // 9002 had no header, so the save made one; its row starts unconfirmed, and the header's hours
    // are those of its one row.
    const qint64 header9002 =
        a().scalar(QStringLiteral("SELECT id FROM b_significations_head WHERE personnel_id = 9002"))
            .toLongLong();
    EXPECT_EQ(count("SELECT isconfirmed FROM b_significations_detail WHERE hid = ?", {header9002}),
              0);
    EXPECT_EQ(count("SELECT hours FROM b_significations_head WHERE id = ?", {header9002}), 30);
    EXPECT_EQ(save(t), 0);

    // 9001 takes the second clerk slot too: the header is reused, unconfirmed, number kept.
    enter(t, 3, 9001, 8);
    EXPECT_EQ(save(t), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM b_significations_head WHERE personnel_id = 9001"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM b_significations_detail WHERE hid = ?", {header9001}), 2);
    EXPECT_EQ(count("SELECT isconfirmed FROM b_significations_head WHERE id = ?", {header9001}), 0);
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT letterno FROM b_significations_head WHERE id = ?"),
                         {header9001})
                  .toString(),
              QStringLiteral("12/34"));

    // The head's slot changes person: the old row goes to the deleted store, 9002 gets a row.
    a().exec(QStringLiteral("UPDATE tmp_need_min_1 SET PersonId = 9002, RecStatus = 1 WHERE "
                            "CurId = ?"),
             {head});
    // The slot still holds the id of the stored row in CurId, which ties the edit to the row to be
    // replaced. Removing the old row and adding the new person's row count as one change.
    EXPECT_EQ(save(t), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM b_significations_detail WHERE id = ?", {head}), 0);
    EXPECT_EQ(
        count("SELECT COUNT(*) FROM b_significations_detail_deleted WHERE main_id = ?", {head}), 1);
    EXPECT_EQ(
        count("SELECT COUNT(*) FROM al_table_logs WHERE table_id_val = ? AND log_type = 'DELETE'",
              {head}),
        1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM b_significations_detail WHERE hid = ?", {header9002}), 2);
    // 9002 now holds the clerk row of 30 hours and the head's row, whose 36 hours stayed in the
    // slot when the person changed: 30 + 36 = 66.
    EXPECT_EQ(count("SELECT hours FROM b_significations_head WHERE id = ?", {header9002}), 66);

    // Refilled, nothing is changed and nothing more is written.
    const int rows = count("SELECT COUNT(*) FROM b_significations_detail");
    // Filling again replaces the slots with the stored rows, unmarked, so the next save finds
    // nothing to do.
    fillMin();
    EXPECT_EQ(save(t), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM b_significations_detail"), rows);
}

// A header reused by the save keeps its number in the stored form, blank at the end included;
// a blank number becomes none.
TEST_P(NeedFormsTest, AReusedHeaderKeepsTheStoredFormOfItsNumber)
{
    const QVariant none;
    struct Case {
        const char* what;
        QVariant stored, expected;
    } const cases[] = {
        {"numbered", QStringLiteral("1301/ب 242 "), QStringLiteral("1301/ب 242 ")},
        {"blank", QStringLiteral("   "), none},
        {"none", none, none},
    };
    int window = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        a().exec(QStringLiteral("DELETE FROM b_significations_detail"));
        a().exec(QStringLiteral("DELETE FROM b_significations_head"));
        // The header has no rows yet; the save still has to find it by person and put the new row
        // under it rather than make a second header.
        const qint64 header = addHeader(9001, 1301, 6, c.stored);
        const QString t = QStringLiteral("tmp_need_min_%1").arg(++window);
        server::createNeedTable(a(), NeedTable::Min, t);
        fillMin(501, t);
        enter(t, 2, 9001, 30);
        EXPECT_EQ(save(t), 1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM b_significations_detail WHERE hid = ?", {header}), 1);
        const QVariant number = a().scalar(
            QStringLiteral("SELECT letterno FROM b_significations_head WHERE id = ?"), {header});
        // A null and an empty text both read as an empty string, so the null check is what tells
        // whether the blank number was really dropped.
        EXPECT_EQ(number.isNull(), c.expected.isNull());
        EXPECT_EQ(number.toString(), c.expected.toString());
    }
}

TEST_P(NeedFormsTest, TwoWindowsForTwoUnitsSaveOnlyTheirOwnRows)
{
    a().exec(QStringLiteral("INSERT INTO b_need (region_id, org_id, post_id, train_group_id, "
                            "year_id, grp, hours, cnt) VALUES (1301, 502, 8, 53, 6, 1, 36, 1)"));
    server::createNeedTable(a(), NeedTable::Min, QStringLiteral("tmp_need_min_1"));
    server::createNeedTable(a(), NeedTable::Min, QStringLiteral("tmp_need_min_2"));
    fillMin(501, QStringLiteral("tmp_need_min_1"));
    fillMin(502, QStringLiteral("tmp_need_min_2"));
    // RecID counts from 1 in each table: slot 1 is the head of unit 501 in the first window and
    // the one clerk of unit 502 in the second.
    enter(QStringLiteral("tmp_need_min_1"), 1, 9001);
    enter(QStringLiteral("tmp_need_min_2"), 1, 9002);
    EXPECT_EQ(save(QStringLiteral("tmp_need_min_1"), 501), 1);
    // The second window has an entry waiting at this point, and saving the first must not write
    // it.
    EXPECT_EQ(count("SELECT COUNT(*) FROM b_significations_detail WHERE org_id = 502"), 0);
    EXPECT_EQ(save(QStringLiteral("tmp_need_min_2"), 502), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM b_significations_v WHERE org_id = 501 AND "
                    "personnel_id = 9001"),
              1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM b_significations_v WHERE org_id = 502 AND "
                    "personnel_id = 9002"),
              1);
}

TEST_P(NeedFormsTest, TeachingFormShowsTheBalanceFiguresAndDeletesOnlyWhatTheUserDeleted)
{
    addNeed(501, 2, 40); // grp 1
    addNeed(501, 3, 10);
    const qint64 r1 = addRow(addHeader(9001), 501, 1, 201, 2, 24, firstDay(), lastDay(), 1, true);
    const qint64 r2 = addRow(addHeader(9002), 501, 1, 201, 2, 6, firstDay(), lastDay(), 1, false);
    a().exec(QStringLiteral("UPDATE b_significations_detail SET grp = 4 WHERE id = ?"), {r2});
    addRow(addHeader(9002, 1301), 501, 8, {}, 53, 36); // non-teaching: not loaded
    const QString main = QStringLiteral("tmp_need_main_1"), rows = QStringLiteral("tmp_need_non_1");
    server::createNeedTable(a(), NeedTable::Main, main);
    server::createNeedTable(a(), NeedTable::Non, rows);
    // The order matters: the balance comes first, as the main table shows its figures; then both
    // working tables are filled; the update comes last, since it is given both of them.
    a().call(QStringLiteral("ComputeBalanceSP"),
             {{"@PAYROLLMONTH_Input", day()}, {"@ThisRegion_Multi", 1301}});
    a().call(QStringLiteral("SP_FillRecSignOrgNonMinMain"),
             {{"@orgId", 501}, {"@TableName", main}, {"@RowTableName", rows}});
    a().call(QStringLiteral("SP_FillRecSignOrgNonMin"), {{"@orgId", 501}, {"@TableName", rows}});
    const db::ProcArgs update{{"@orgId", 501},
                              {"@PAYROLLMONTH_STARTDATE", day()},
                              {"@ThisRegion_id", 1301},
                              {"@TableName", main},
                              {"@RowTableName", rows}};
    a().call(QStringLiteral("SP_UpdateRecSignOrgNonMinMain"), update);

    EXPECT_EQ(count("SELECT COUNT(*) FROM tmp_need_non_1"), 2);
    const db::Rows groups = a().query(
        QStringLiteral("SELECT traingroupId, grp, ReqHrsCount, CurHrsCountBound, RejectEmpty, "
                       "CurHrsCountBoundNotConfirm, RejectEmptyRem FROM tmp_need_main_1 ORDER BY "
                       "traingroupId, grp"));
    ASSERT_EQ(groups.size(), 3);
    // Bound hours of 24 against a need of 40 leave RejectEmpty 16. RejectEmptyRem also takes off
    // the hours not yet confirmed, so train group 2 with letter group 4 goes from 0 to 0 - 6 = -6.
    // Train group 3 has no rows and keeps its full need of 10.
    const QList<QList<int>> expected = {
        {2, 1, 40, 24, 16, 0, 16}, {2, 4, 0, 0, 0, 6, -6}, {3, 1, 10, 0, 10, 0, 10}};
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 7; ++c)
            EXPECT_EQ(groups.value(i, c).toInt(), expected[i][c]) << i << "," << c;
    // The confirmed figures are the balance's.
    for (int i = 0; i < groups.size(); ++i) {
        // The balance has no row for letter group 4, since its hours are unconfirmed; the sum over
        // nothing is null and reads as 0, which matches the table.
        const QVariant dev = a().scalar(
            QStringLiteral("SELECT SUM(rejectempty) FROM b_balance WHERE org_id = 501 AND "
                           "train_group_id = ? AND grp = ?"),
            {groups.value(i, 0), groups.value(i, 1)});
        EXPECT_EQ(dev.toInt(), groups.value(i, 4).toInt()) << i;
    }
    EXPECT_FALSE(a().scalar(QStringLiteral("SELECT trace FROM tmp_need_main_1 WHERE "
                                           "traingroupId = 2 AND grp = 1"))
                     .toString()
                     .isEmpty());

    // The user deletes r2 and adds a row; the save deletes exactly r2.
    a().exec(QStringLiteral("DELETE FROM tmp_need_non_1 WHERE CurId = ?"), {r2});
    a().exec(QStringLiteral("INSERT INTO tmp_need_non_1 (Postid, PersonId, TrainTypeId, "
                            "TrainGroupId, TrainFieldId, Hours, FromDate, ThruDate, grp, "
                            "IsConfirm, RecStatus) VALUES (1, 9002, 2, 2, 201, 4, ?, ?, 1, 0, 1)"),
             {firstDay(), lastDay()});
    // One deletion and one new row make 2; r1 was loaded and not touched, so it is not counted.
    EXPECT_EQ(save(rows, 501, true), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM b_significations_detail WHERE id = ?", {r2}), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM b_significations_detail WHERE id = ?", {r1}), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM b_significations_detail_deleted WHERE main_id = ?", {r2}),
              1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM b_significations_detail WHERE org_id = 501 AND "
                    "train_type_id = 2 AND hours = 4 AND grp = 1 AND train_field_id = 201"),
              1);
    EXPECT_EQ(save(rows, 501, true), 0);
    a().call(QStringLiteral("SP_FillRecSignOrgNonMin"), {{"@orgId", 501}, {"@TableName", rows}});
    EXPECT_EQ(save(rows, 501, true), 0);
    // What remains is r1, the new row and the row at post 8, which this form did not load and so
    // must not take for deleted.
    EXPECT_EQ(count("SELECT COUNT(*) FROM b_significations_detail WHERE org_id = 501"), 3);
}

TEST_P(NeedFormsTest, SignInfoOfThePersonsMainRow)
{
    const qint64 hid = addHeader(9001, 1301, 6, QStringLiteral("77"));
    addRow(hid, 501, 1, 201, 2, 24);
    a().call(QStringLiteral("UpdateSignHInfo"), {{"@Hid", hid}});
    const db::ProcArgs args{{"@PersonnelID", 9001}};
    const db::ProcResult r = a().call(QStringLiteral("Sp_GetSignInfo"), args);
    EXPECT_EQ(r.returnValue.toInt(), 1);
    EXPECT_EQ(r.output(QStringLiteral("@hoursOut")).toInt(), 24);
    EXPECT_EQ(r.output(QStringLiteral("@MainOrgId")).toLongLong(), 501);
    EXPECT_EQ(r.output(QStringLiteral("@MainTrainGroupId")).toInt(), 2);
    EXPECT_EQ(r.output(QStringLiteral("@MainPostId")).toInt(), 1);
    EXPECT_EQ(db::toDate(r.output(QStringLiteral("@MainPostDate"))), firstDay());
    EXPECT_EQ(r.output(QStringLiteral("@letterNo")).toString(), QStringLiteral("77"));
    // 9002 has no header in this test, so the return value is 0 and the outputs are not looked at.
    EXPECT_EQ(
        a().call(QStringLiteral("Sp_GetSignInfo"), {{"@PersonnelID", 9002}}).returnValue.toInt(),
        0);
}
