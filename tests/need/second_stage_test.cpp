/*
 * Runs the second-stage letter code against a database and checks both the stored rows and what
 * its two forms show. One group of tests calls the writing functions directly: a record is
 * checked, written under its person's header, then changed, moved to another person, archived or
 * made to fail. The other group builds a form, sets its list or its boxes, confirms with
 * BtnOkClick and reads the tables back. The fixture supplies the session and default records, so a
 * test states just what differs. Within a test the steps build on rows written before them, so
 * their order matters.
 */
#include "core/data_set.h"
#include "db/db_error.h"
#include "letters/modal_replies.h"
#include "need/second_stage_form.h"
#include "need/second_stage_writes.h"
#include "server/letters_fixture.h"
#include "support/shots.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>

using namespace rztest;

// Fixture of the tests below. It adds a session, two inserted rows and short helpers to
// LettersDbTest, and its helpers hold the ids 501, 1301 and 6 that the tests use again when they
// insert needs or open a form.
class SecondStageTest : public LettersDbTest
{
public:
    void SetUp() override
    {
        LettersDbTest::SetUp();
        // A skip or a fatal failure in the base SetUp ends just that function, not this one, so it
        // is asked for here. Without the return, the statements below would run on a setup that
        // was not completed.
        if (IsSkipped() || HasFatalFailure()) return;
        session = letterSession();
        session.StatisticId = 1;
        // Deleted first so that exactly one THISYEAR row is left, with the value 6. The b_need
        // rows inserted by the tests carry the same 6 as their year_id.
        a().exec(QStringLiteral("DELETE FROM al_parameters WHERE paramname = 'THISYEAR'"));
        a().exec(QStringLiteral(
            "INSERT INTO al_parameters (paramname, paramvalue) VALUES ('THISYEAR', '6')"));
        // The person the finder test looks for by the eight-digit code 12345678.
        a().exec(QStringLiteral("INSERT INTO p_master_1 (f_cod, f_nam, f_fam, f_mna) VALUES "
                                "(12345678, 'رضا', 'نوري', 1301)"));
    }
    // A complete record that passes secondStageWritable as it stands. curId and curHId are left
    // unset, so writing it adds a row; a test that wants an update sets both. It is returned by
    // value, so changes to one record do not reach the next.
    need::SecondStageRecord teachingRecord(qint64 person = 9001)
    {
        need::SecondStageRecord r;
        r.postId = 1;
        r.personId = person;
        r.trainTypeId = 1;
        r.trainGroupId = 2;
        r.trainFieldId = 201;
        r.hours = 12;
        r.fromDate = firstDay();
        r.thruDate = lastDay();
        return r;
    }
    // Writes with the fixed surroundings of the tests and returns the ids of the row and of its
    // header, which later steps use to load or look up the same row. A refused statement comes out
    // as db::DbError.
    need::SecondStageWritten write(const need::SecondStageRecord& r, bool teaching = true)
    {
        return need::writeSecondStageRecord(a(), r, teaching, 501, 1301, 6, 3);
    }
    // A null result becomes 0 here, so an expected 0 does not tell null from zero. Where null
    // itself matters, the tests read the scalar or the row and ask isNull().
    int count(const char* sql, const QVariantList& params = {})
    {
        return a().scalar(QLatin1String(sql), params).toInt();
    }
    // Sets the confirmed state straight in the table, past the code under test, so that a later
    // write has a confirmation to keep or to lose.
    void confirmHeader(qint64 hid)
    {
        a().exec(
            QStringLiteral("UPDATE b_significations_head SET isconfirmed = 1, letterno = 'old' "
                           "WHERE id = ?"),
            {hid});
    }
    // Pending events are handled before the grab so that the layout and painting of the new size
    // are done. The result of saving is not checked: a picture that cannot be written does not
    // fail the test.
    static void save(QWidget* w, const QString& name)
    {
        w->resize(1000, 620);
        w->show();
        QApplication::processEvents();
        w->grab().save(rztest::shotsDir() + QStringLiteral("need53_%1.png").arg(name));
    }
    // Records of the list into a record the confirmation would write.
    static void fill(DataSet& set, const QList<QPair<const char*, QVariant>>& values)
    {
        // A record already being edited, such as one just appended, is left in that state;
        // otherwise an empty set gets a new record and a filled one has its current record edited.
        // The void() gives the branches one type. Nothing is posted here, so the caller or the
        // form has to do that.
        set.isEditing() ? void() : (set.isEmpty() ? set.append() : set.edit());
        for (const auto& v : values)
            set.set(QLatin1String(v.first), v.second);
    }

    foundation::Session session;
};
// The tests are TEST_P cases and run only once the suite is instantiated with its parameters.
RZ_INSTANTIATE_DB_TEST(SecondStageTest);

TEST_P(SecondStageTest, RecordsThatAreSkipped)
{
    // One variation of the complete record: change alters it in place, teaching is handed to the
    // check, and writable is the expected answer.
    struct Case {
        const char* name;
        std::function<void(need::SecondStageRecord&)> change;
        bool teaching, writable;
    };
    // The cases mark the borders of the rule. Equal dates pass, while an end one day before the
    // start does not. Hours must be a whole number above zero, so 0 and the text 2.5 are refused.
    // A missing field stops a teaching record but not a non-teaching one, which may lack its post
    // as well.
    const Case cases[] = {
        {"complete", [](need::SecondStageRecord&) {}, true, true},
        {"equal dates", [](need::SecondStageRecord& r) { r.thruDate = r.fromDate; }, true, true},
        {"reversed dates", [](need::SecondStageRecord& r) { r.thruDate = r.fromDate.addDays(-1); },
         true, false},
        {"0 hours", [](need::SecondStageRecord& r) { r.hours = 0; }, true, false},
        {"hours not whole", [](need::SecondStageRecord& r) { r.hours = QStringLiteral("2.5"); },
         true, false},
        {"no hour type", [](need::SecondStageRecord& r) { r.trainTypeId = QVariant(); }, true,
         false},
        {"no start", [](need::SecondStageRecord& r) { r.fromDate = QDate(); }, true, false},
        {"no person", [](need::SecondStageRecord& r) { r.personId = QVariant(); }, true, false},
        {"no field, teaching", [](need::SecondStageRecord& r) { r.trainFieldId = QVariant(); },
         true, false},
        {"no field, non-teaching",
         [](need::SecondStageRecord& r) {
             r.trainFieldId = QVariant();
             r.postId = QVariant();
         },
         false, true},
    };
    for (const Case& c : cases) {
        // All cases share one expectation, so the name in the trace is what tells which of them
        // failed.
        SCOPED_TRACE(c.name);
        need::SecondStageRecord r = teachingRecord();
        c.change(r);
        EXPECT_EQ(need::secondStageWritable(r, c.teaching), c.writable);
    }
}

// Follows one header through all its states: created, reused, given a number, summed up, updated
// and finally left by one of its rows. Each step relies on the rows of the steps before it.
TEST_P(SecondStageTest, HeaderReuseNewHeaderAndChangedPerson)
{
    // A new person: a new header without number and date (stored as null).
    const need::SecondStageWritten first = write(teachingRecord(9001));
    EXPECT_EQ(count("SELECT COUNT(*) FROM b_significations_head WHERE personnel_id = 9001"), 1);
    EXPECT_TRUE(
        a().scalar(QStringLiteral("SELECT letterdate FROM b_significations_head WHERE id = ?"),
                   {first.headerId})
            .isNull());
    EXPECT_EQ(count("SELECT hours FROM b_significations_detail WHERE id = ?", {first.rowId}), 12);
    EXPECT_GT(count("SELECT COUNT(*) FROM al_table_logs WHERE table_id_val = ?", {first.rowId}), 0);

    // The same person again: the header is reused and keeps its confirmation without a number
    // and date, loses it with both.
    confirmHeader(first.headerId);
    const need::SecondStageWritten second = write(teachingRecord(9001));
    EXPECT_EQ(second.headerId, first.headerId);
    EXPECT_EQ(count("SELECT isconfirmed FROM b_significations_head WHERE id = ?", {first.headerId}),
              1);
    // Number and date are set together, since this step shows the case in which a reused header
    // loses its confirmation. The number replaces the 'old' that confirmHeader stored.
    need::SecondStageRecord numbered = teachingRecord(9001);
    numbered.signNo = QStringLiteral("1405/55");
    numbered.signDate = QDate(2026, 10, 1);
    write(numbered);
    const db::Rows h = a().query(
        QStringLiteral("SELECT isconfirmed, letterno FROM b_significations_head WHERE id = ?"),
        {first.headerId});
    EXPECT_EQ(h.value(0, 0).toInt(), 0);
    // stored as drawn numbers are: with one blank at the end
    EXPECT_EQ(h.value(0, 1).toString(), QStringLiteral("1405/55 "));
    EXPECT_EQ(count("SELECT COUNT(*) FROM b_significations_detail WHERE hid = ?", {first.headerId}),
              3);
    // The header's summary follows its rows.
    EXPECT_EQ(count("SELECT hours FROM b_significations_head WHERE id = ?", {first.headerId}), 36);

    // A loaded row of the same person is updated in place, its post kept.
    need::SecondStageRecord loaded = teachingRecord(9001);
    // The two ids mark the record as loaded, which turns the write into an update of that row. The
    // post is changed to 6 as well, to show that the hours go from 12 to 20 while the stored post
    // stays 1.
    loaded.curId = first.rowId;
    loaded.curHId = first.headerId;
    loaded.hours = 20;
    loaded.postId = 6;
    EXPECT_EQ(write(loaded).rowId, first.rowId);
    EXPECT_EQ(count("SELECT hours FROM b_significations_detail WHERE id = ?", {first.rowId}), 20);
    EXPECT_EQ(count("SELECT post_id FROM b_significations_detail WHERE id = ?", {first.rowId}), 1);

    // Given to another person: the old row goes to the deleted-letter store, its header is
    // unconfirmed, and the row is added under the new person's header.
    confirmHeader(first.headerId);
    // curId and curHId still name the row and header of 9001. The write must notice the other
    // person and not update in place, hence the different row id below.
    loaded.personId = 9002;
    const need::SecondStageWritten moved = write(loaded);
    EXPECT_NE(moved.rowId, first.rowId);
    EXPECT_EQ(count("SELECT COUNT(*) FROM b_significations_detail WHERE id = ?", {first.rowId}), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM b_significations_detail_deleted WHERE main_id = ?",
                    {first.rowId}),
              1);
    EXPECT_EQ(count("SELECT isconfirmed FROM b_significations_head WHERE id = ?", {first.headerId}),
              0);
    EXPECT_EQ(
        count("SELECT personnel_id FROM b_significations_head WHERE id = ?", {moved.headerId}),
        9002);
}

// Three changes to one letter, told apart by the number stored before the write and the number
// given with it. The archive count goes from 0 to 1, stays at 1, and then becomes 2.
TEST_P(SecondStageTest, ANumberedLetterChangedHereIsArchivedFirst)
{
    need::SecondStageRecord r = teachingRecord(9001);
    r.signNo = QStringLiteral("1405/77");
    r.signDate = QDate(2026, 10, 1);
    const need::SecondStageWritten first = write(r);
    // Both lambdas query anew on each call, so the same expression can be compared before and
    // after a write.
    const auto archived = [&] {
        return count("SELECT COUNT(*) FROM b_significations_head_archive WHERE id = ?",
                     {first.headerId});
    };
    const auto number = [&] {
        return a().scalar(QStringLiteral("SELECT letterno FROM b_significations_head WHERE id = ?"),
                          {first.headerId});
    };
    // numbers are stored as drawn ones are, with their one blank at the end
    ASSERT_EQ(number().toString(), QStringLiteral("1405/77 "));
    ASSERT_EQ(archived(), 0);

    // Loaded with its number and given other hours: the printed letter goes to the archive as
    // it was, and the changed one loses the number.
    need::SecondStageRecord loaded = r;
    loaded.curId = first.rowId;
    loaded.curHId = first.headerId;
    loaded.hours = 20;
    // The record still carries 1405/77, the number already stored, so it does not count as a new
    // one: the changed letter ends up without a number, while the archive keeps 1405/77 with the
    // old 12 hours.
    write(loaded);
    EXPECT_EQ(archived(), 1);
    EXPECT_EQ(a().scalar(QStringLiteral(
                             "SELECT letterno FROM b_significations_head_archive WHERE id = ?"),
                         {first.headerId})
                  .toString(),
              QStringLiteral("1405/77 "));
    EXPECT_EQ(
        count("SELECT hours FROM b_significations_detail_archive WHERE id = ?", {first.rowId}), 12);
    EXPECT_TRUE(number().isNull() || number().toString().isEmpty());
    EXPECT_EQ(count("SELECT hours FROM b_significations_detail WHERE id = ?", {first.rowId}), 20);

    // A letter without a number is not archived; a new number given with a change stays.
    loaded.signNo = QStringLiteral("1405/78");
    write(loaded);
    EXPECT_EQ(archived(), 1);
    EXPECT_EQ(number().toString(), QStringLiteral("1405/78 "));
    loaded.signNo = QStringLiteral("1405/79");
    // Now the header holds 1405/78 and the hours go from 20 to 22. The letter is therefore
    // archived, but 1405/79 differs from the stored number and is kept.
    loaded.hours = 22;
    write(loaded);
    EXPECT_EQ(archived(), 2);
    EXPECT_EQ(number().toString(), QStringLiteral("1405/79 "));
}

// A trigger refuses each detail row, so the write fails at that point. The header table must be
// empty afterwards, and a transaction depth of 0 shows that the failure left no transaction open
// for later statements.
TEST_P(SecondStageTest, AFailingRecordLeavesNoHeader)
{
    // SQLite can raise the error inside the trigger body, while the other branch needs a separate
    // PL/pgSQL function for the trigger to call.
    if (a().dialect().isSqlite()) {
        a().exec(QStringLiteral("CREATE TRIGGER rz_refuse BEFORE INSERT ON b_significations_detail "
                                "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    } else {
        a().exec(QStringLiteral("CREATE FUNCTION rz_refuse() RETURNS trigger AS $$ BEGIN RAISE "
                                "EXCEPTION 'refused'; END $$ LANGUAGE plpgsql"));
        a().exec(QStringLiteral("CREATE TRIGGER rz_refuse BEFORE INSERT ON b_significations_detail "
                                "FOR EACH ROW EXECUTE FUNCTION rz_refuse()"));
    }
    EXPECT_THROW(write(teachingRecord(9001)), db::DbError);
    EXPECT_EQ(count("SELECT COUNT(*) FROM b_significations_head"), 0);
    EXPECT_EQ(a().transactionDepth(), 0);
}

TEST_P(SecondStageTest, SlotsOfTheNonTeachingForm)
{
    // Two slots for post 8 and one for post 3 make three in all. Post 8 is inserted first, yet the
    // result below is expected with post 3 in front.
    a().exec(QStringLiteral("INSERT INTO b_need (region_id, org_id, post_id, train_group_id, "
                            "year_id, grp, hours, cnt) VALUES (1301, 501, 8, 9, 6, 1, 72, 2), "
                            "(1301, 501, 3, 9, 6, 1, 36, 1)"));
    const qint64 h1 = addHeader(9001), h2 = addHeader(9002);
    const qint64 onThree = addRow(h1, 501, 3, QVariant(), 9, 24);
    addRow(h2, 501, 3, QVariant(), 9, 20); // no free slot of post 3 left
    const qint64 onEight = addRow(h2, 501, 8, QVariant(), 9, 24);
    addRow(h2, 501, 5, QVariant(), 9, 10); // a post the list does not have
    const db::Rows rows = need::slotSecondRows(a(), 501, 6, 1, 1);
    ASSERT_EQ(rows.size(), 3);
    QStringList shown;
    for (int i = 0; i < rows.size(); ++i)
        shown << QStringLiteral("%1:%2:%3")
                     .arg(rows[i]["Postid"].toInt())
                     .arg(rows[i]["CurId"].toLongLong())
                     .arg(rows[i]["RecStatus"].toInt());
    // Each entry reads post:row id:status. The one slot of post 3 takes the first row, post 8
    // takes its single row, and its second slot stays open with row id 0 and status 0.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("3:%1:1").arg(onThree),
                                  QStringLiteral("8:%1:1").arg(onEight), QStringLiteral("8:0:0")}));
    EXPECT_EQ(rows[0]["TrainGroupId"].toInt(), 53);                 // the post's group
    EXPECT_TRUE(need::slotSecondRows(a(), 502, 6, 1, 1).isEmpty()); // a unit that needs nobody
}

// Takes the teaching form through loading, finding, and confirming under a filter and without one.
// The expected numbers follow from a need of 30 hours and one loaded row of 10.
TEST_P(SecondStageTest, TeachingFormConfirmsOnceAndByFilter)
{
    addNeed(501, 2, 30);
    const qint64 h = addHeader(9001);
    const qint64 loaded = addRow(h, 501, 1, 201, 2, 10);
    addRow(h, 501, 8, QVariant(), 9, 24); // a post with its own group: not loaded
    auto* w = new need::TFrmRecSignOrgNonMinSecond(a(), session, 501,
                                                   QStringLiteral("دبيرستان فردوسي"), 6, 1, 0);
    EXPECT_EQ(w->windowTitle(),
              QStringLiteral(" صدور ابلاغ پستهاي آموزشي براي دبيرستان فردوسي(501)"));
    DataSet& rows = *w->RecList();
    ASSERT_EQ(rows.recordCount(), 1);
    EXPECT_EQ(rows.value(QStringLiteral("CurId")).toLongLong(), loaded);
    EXPECT_EQ(rows.value(QStringLiteral("RecStatus")).toInt(), 1);
    DataSet& groups = *w->GroupList();
    ASSERT_EQ(groups.recordCount(), 1);
    // 30 hours needed less the 10 of the loaded row leave 20.
    EXPECT_EQ(groups.value(QStringLiteral("RejectEmpty")).toInt(), 20);
    EXPECT_FALSE(w->traceMemo()->toPlainText().isEmpty());
    save(w, QStringLiteral("second_teaching_groups"));

    // Two new rows: one of person 12345678, one of 9002.
    for (qint64 person : {qint64(12345678), qint64(9002)}) {
        // append() already puts the set into editing, so fill() only sets the values, and post()
        // then completes the record.
        rows.append();
        fill(rows, {{"PersonId", person},
                    {"PersonName", "x"},
                    {"Postid", 1},
                    {"PostName", "دبير"},
                    {"TrainFieldId", 201},
                    {"TrainFieldName", "رياضي"},
                    {"TrainGroupId", 2},
                    {"TrainGroupName", "رياضي"},
                    {"TrainTypeId", 1},
                    {"TrainTypeName", "موظف"},
                    {"Hours", 4},
                    {"FromDate", QDateTime(firstDay(), QTime(0, 0))},
                    {"ThruDate", QDateTime(lastDay(), QTime(0, 0))}});
        rows.post();
    }
    // A new row has status 0, unlike the loaded one with 1.
    EXPECT_EQ(rows.value(QStringLiteral("RecStatus")).toInt(), 0);
    {
        // An empty finder code or one that is no number is refused; a shorter code is looked
        // for.
        ModalReplies replies(a());
        for (const char* code : {"", "1234567a"}) {
            w->edtFind()->setText(QLatin1String(code));
            w->findEnter();
        }
        EXPECT_EQ(replies.count(QStringLiteral("کد پرسنلي وارد نشده است")), 2);
        w->edtFind()->setText(QStringLiteral("1234"));
        w->findEnter();
        EXPECT_EQ(replies.count(QStringLiteral("هيچ موردي پيدا نشد")), 1);
        EXPECT_EQ(replies.count(QStringLiteral("کد پرسنلي وارد نشده است")), 2);
        w->edtFind()->setText(QStringLiteral("12345678"));
        w->findEnter();
        EXPECT_EQ(replies.count(QStringLiteral("تعداد 1نفر پيدا شد")), 1);
    }
    ASSERT_EQ(rows.recordCount(), 1);
    {
        ModalReplies replies(a());
        w->BtnOkClick();
        EXPECT_EQ(w->lastWritten(), 1); // only the filtered row
        EXPECT_EQ(replies.count(QStringLiteral("تغييرات مربوط به ابلاغها ذخيره گرديد")), 1);
        // The messages must be shown with no transaction open, so that the database is not held
        // while the form waits for an answer.
        EXPECT_EQ(replies.maxOpenTransactions(), 0);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM b_significations_head WHERE personnel_id = 12345678"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM b_significations_head WHERE personnel_id = 9002"), 0);
    // The written row has 4 hours, so 20 becomes 16. The row of 9002 was filtered out and not
    // written, and so does not lower the figure yet.
    EXPECT_EQ(groups.value(QStringLiteral("RejectEmpty")).toInt(), 16); // read again

    // A code of 0 lifts the filter, and the loaded row and the two new ones are listed again.
    w->edtFind()->setText(QStringLiteral("0"));
    w->findEnter();
    ASSERT_EQ(rows.recordCount(), 3);
    {
        ModalReplies replies(a());
        rows.last();
        w->BtnOkClick();
        EXPECT_EQ(w->lastWritten(), 1); // 9002's row; the written one is not written again
        w->BtnOkClick();
        EXPECT_EQ(w->lastWritten(), 0);
        // The second confirmation wrote nothing but still reports success, hence two messages.
        EXPECT_EQ(replies.count(QStringLiteral("تغييرات مربوط به ابلاغها ذخيره گرديد")), 2);
    }
    // Two rows inserted at the start of the test and two written by the form.
    EXPECT_EQ(count("SELECT COUNT(*) FROM b_significations_detail"), 4);
    w->pages()->setCurrentIndex(1);
    save(w, QStringLiteral("second_teaching_rows"));
    delete w;
}

TEST_P(SecondStageTest, NonTeachingFormStarredFieldsAndSlots)
{
    a().exec(QStringLiteral("INSERT INTO b_need (region_id, org_id, post_id, train_group_id, "
                            "year_id, grp, hours, cnt) VALUES (1301, 501, 8, 9, 6, 1, 72, 2)"));
    auto* w = new need::TFrmRecSignOrgMinSecond(a(), session, 501,
                                                QStringLiteral("دبيرستان فردوسي"), 6, 1, 1);
    DataSet& rows = *w->RecList();
    // The need counts two persons for post 8 and no letter row exists yet, so both slots are open.
    ASSERT_EQ(rows.recordCount(), 2);
    {
        ModalReplies replies(a());
        w->BtnOkClick(); // the current slot has no person
        EXPECT_EQ(replies.count(QStringLiteral("پرکردن فيلدهاي ستاره دار الزامي است")), 1);
    }
    // A code typed into the box finds the name on Enter; an unknown code leaves it empty.
    rows.first();
    w->box(QStringLiteral("PersonId"))->setText(QStringLiteral("9002"));
    // setText alone only changes the box. codeEntered stands for the Enter key and fetches the
    // name that belongs to the code.
    w->codeEntered(QStringLiteral("PersonId"));
    EXPECT_EQ(rows.value(QStringLiteral("PersonName")).toString(), QStringLiteral("زهرا كريمي"));
    w->box(QStringLiteral("TrainTypeId"))->setText(QStringLiteral("77"));
    w->codeEntered(QStringLiteral("TrainTypeId"));
    EXPECT_TRUE(rows.value(QStringLiteral("TrainTypeName")).toString().isEmpty());
    // Replaces the unknown type 77 with a valid one. Start and end are the same day, which is
    // allowed. The record is not posted here, so BtnOkClick has to take in the pending edit.
    fill(rows, {{"TrainTypeId", 1},
                {"TrainTypeName", "موظف"},
                {"Hours", 44},
                {"FromDate", QDateTime(firstDay(), QTime(0, 0))},
                {"ThruDate", QDateTime(firstDay(), QTime(0, 0))}});
    {
        ModalReplies replies(a());
        w->BtnOkClick();
        EXPECT_EQ(w->lastWritten(), 1);
    }
    const db::Rows d =
        a().query(QStringLiteral("SELECT post_id, train_group_id, train_field_id, status_in_hokm, "
                                 "status_in_personeli FROM b_significations_detail"));
    ASSERT_EQ(d.size(), 1);
    EXPECT_EQ(d.value(0, 0).toInt(), 8);
    // The stored group is 53, although the need row was inserted with group 9.
    EXPECT_EQ(d.value(0, 1).toInt(), 53);
    EXPECT_TRUE(d.value(0, 2).isNull());
    EXPECT_TRUE(d.value(0, 3).isNull());
    EXPECT_TRUE(d.value(0, 4).isNull());
    EXPECT_TRUE(
        a().scalar(QStringLiteral("SELECT letterdate FROM b_significations_head")).isNull());
    save(w, QStringLiteral("second_non_teaching"));
    delete w;
}

// The find box takes a person code as long as the persons' codes are: nine digits typed whole.
TEST_P(SecondStageTest, TheFindBoxTakesTheCodesLength)
{
    addNeed(501, 2, 30);
    a().exec(QStringLiteral("INSERT INTO p_master_1 (f_cod, f_nam, f_fam, f_mna) VALUES "
                            "(123456789, 'علي', 'رضايي', 1301)"));
    const qint64 h = addHeader(123456789);
    addRow(h, 501, 1, 201, 2, 10);
    auto* w = new need::TFrmRecSignOrgNonMinSecond(a(), session, 501,
                                                   QStringLiteral("دبيرستان فردوسي"), 6, 1, 0);
    w->show();
    QLineEdit* find = w->edtFind();
    EXPECT_EQ(find->maxLength(), 9);
    find->setFocus();
    // Real key presses are sent so that the length limit acts as it does for a user: of ten digits
    // the tenth is dropped, and the nine left are the whole code of the person inserted above.
    QTest::keyClicks(find, QStringLiteral("1234567890"));
    EXPECT_EQ(find->text(), QStringLiteral("123456789"));
    {
        ModalReplies replies(a());
        QTest::keyClick(find, Qt::Key_Return);
        // The texts of all replies are added to the failure output, since a wrong count alone
        // would not show which message came instead.
        EXPECT_EQ(replies.count(QStringLiteral("تعداد 1نفر پيدا شد")), 1)
            << replies.texts().join(u'/').toStdString();
    }
    EXPECT_EQ(w->RecList()->recordCount(), 1);
    delete w;
}
