/*
 * Tests the wizard that issues a letter from a template: pick year, region, unit, person and
 * template, adjust the rows, press continue. Template rows are stored first, then wizard() builds
 * the form and picks the keys, and a click on the continue button starts the save. ModalReplies
 * answers the opening question and keeps the message that follows, so a full run leaves two
 * entries in seen. The tests then compare the letter tables, including the check that a refused or
 * failed save changes no row counts. One issued letter is also passed through CheckSignsRun.
 */
#include "core/data_set.h"
#include "db/values.h"
#include "letters/check_signs_run.h"
#include "letters/modal_replies.h"
#include "letters/sign_wizard_form.h"
#include "server/letters_fixture.h"
#include "widgets/lookup_combo.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using letters::TFrmSignificationWizard2;
using W = letters::TFrmSignificationWizard2;

namespace
{

class SignWizardTest : public rztest::LettersDbTest
{
protected:
    void SetUp() override
    {
        LettersDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        session = letterSession();
        // The parameter holds the year's id, not the year: 6 is the school year that starts in
        // 1405. The wizard is expected to open with it preset.
        a().exec(QStringLiteral(
            "INSERT INTO al_parameters (paramname, paramvalue) VALUES ('THISYEAR', '6')"));
        // Has no rows yet; each test adds its own with templateRow().
        a().exec(QStringLiteral("INSERT INTO b_sign_templates (id, name) VALUES (1, 'دبير')"));
    }

    // A row of template 1: post, field, hours, hour type and the three statuses.
    void templateRow(const QVariant& post, const QVariant& field, const QVariant& hours,
                     const QVariant& type, const QVariant& hokm = 1, const QVariant& personeli = 1,
                     const QVariant& tovra = 1)
    {
        // The start date stored here is not in the school year of the tests and no end date is
        // given, so a wizard that copied the template's dates would fail the date checks. Ids
        // count up from 1 in the order of the calls.
        a().exec(QStringLiteral("INSERT INTO b_sign_template_details (id, template_id, post_id, "
                                "train_field_id, hours, hour_type_id, status_in_hokm, "
                                "status_in_personeli, status_in_tovra, start_date) "
                                "VALUES (?, 1, ?, ?, ?, ?, ?, ?, ?, 13900101)"),
                 {m_nextRow++, post, field, hours, type, hokm, personeli, tovra});
    }

    // The wizard with unit, person and template 1 picked.
    std::unique_ptr<TFrmSignificationWizard2> wizard(qint64 unit = 501, qint64 person = 9001)
    {
        auto w = std::make_unique<TFrmSignificationWizard2>(a(), session);
        w->resize(1200, 600);
        w->show();
        // Picking the template comes last and brings its rows into the grid, so templateRow() has
        // to be called before wizard().
        w->picker(W::Unit)->ChooseKey(unit);
        w->picker(W::Person)->ChooseKey(person);
        w->picker(W::Template)->ChooseKey(1);
        return w;
    }

    void type(TFrmSignificationWizard2& w, int row, int column, const QString& text)
    {
        // Changes the cell as an edit would, so the form's lookups for typed values run too. Row
        // and column count from 0, unlike the row numbers in the error list.
        w.rowsGrid()->item(row, column)->setText(text);
    }

    qint64 count(const char* table)
    {
        return a()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table))
            .toLongLong();
    }

    // Row counts of the header, detail, log and sequence tables. Equal lists before and after a
    // try mean that it added no rows to any of them.
    QList<qint64> counts()
    {
        return {count("b_significations_head"), count("b_significations_detail"),
                count("al_table_logs"), count("al_seqs")};
    }

    foundation::Session session;

private:
    int m_nextRow = 1;
};

// Year id 6 turns into the dates 1405/07/01 to 1406/06/31 on the row, in place of the start date
// kept in the template.
TEST_P(SignWizardTest, PresetsAndTemplateRowsTakeTheSchoolYearFromItsNumber)
{
    templateRow(1, 201, 24, 1);
    auto w = wizard();
    EXPECT_EQ(w->picker(W::Year)->KeyValue().toInt(), 6);
    EXPECT_EQ(w->picker(W::Region)->KeyValue().toInt(), 1301);
    // the region's units only
    EXPECT_EQ(w->picker(W::Unit)->binding()->rowOfKey(503), -1);
    EXPECT_GE(w->picker(W::Unit)->binding()->rowOfKey(502), 0);
    ASSERT_EQ(w->rows().size(), 1);
    const letters::WizardRow& r = w->rows()[0];
    EXPECT_EQ(r.startDate, firstDay());
    EXPECT_EQ(r.endDate, lastDay());
    EXPECT_EQ(r.postName, QStringLiteral("دبير"));
    EXPECT_EQ(r.trainFieldName, QStringLiteral("رياضي"));
    EXPECT_EQ(w->rowsGrid()->item(0, W::StartDate)->text(), QStringLiteral("1405/07/01"));
    EXPECT_EQ(w->rowsGrid()->item(0, W::EndDate)->text(), QStringLiteral("1406/06/31"));
    EXPECT_EQ(w->rowsGrid()->item(0, W::HokmName)->text(), QStringLiteral("حقوق از همين واحد"));

    // a typed post looks its name up
    type(*w, 0, W::PostId, QStringLiteral("3"));
    EXPECT_EQ(w->rowsGrid()->item(0, W::PostName)->text(), QStringLiteral("مدير"));
}

TEST_P(SignWizardTest, TwoBadRowsListEveryErrorWithItsRowNumberAndACorrectedTryIssues)
{
    templateRow(1, QVariant(), 0, QVariant()); // teacher without field, no hours or type
    templateRow(2, 201, 24, 1);                // primary teacher with a maths field
    auto w = wizard();
    // One day before the row's start: the sixth Persian month has 31 days, so 1405/06/31 is
    // followed by 1405/07/01.
    type(*w, 1, W::EndDate, QStringLiteral("1405/06/31")); // ends before it starts
    const QList<qint64> before = counts();

    rztest::ModalReplies replies(a());
    QTest::mouseClick(w->continueButton(), Qt::LeftButton);
    // All errors are collected, not just the first: four for row 1 and two for row 2, in this
    // order. Row numbers count from 1, so the row typed as index 1 above is reported as 2.
    const QList<std::pair<int, QString>> expected = {
        {1, QStringLiteral("براي اين پست بايد رشته تدريس را مشخص نماييد")},
        {1, QStringLiteral("گروه تدريس مرتبط با پست يا رشته تدريس مشخص نشده است")},
        {1, QStringLiteral("مقدار معتبري براي ساعت وارد نماييد")},
        {1, QStringLiteral("نوع ساعت را مشخص نماييد")},
        {2, QStringLiteral("گروه تدريس مربوط به پست و رشته تدريس انتخاب شده مطابقت ندارد")},
        {2, QStringLiteral("تاريخ شروع بايد كوچكتر از تاريخ پايان باشد")}};
    ASSERT_EQ(w->rowErrors().size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(w->rowErrors()[i].rowNum, expected[i].first) << i;
        EXPECT_EQ(w->rowErrors()[i].message, expected[i].second) << i;
    }
    ASSERT_EQ(replies.seen.size(), 2); // the question, then the error list
    // Each error is shown as the row number, a bar and the message, so the list opens with "1|"
    // and the missing field.
    EXPECT_TRUE(replies.seen[1].text.startsWith(QStringLiteral("1|") + expected[0].second))
        << replies.seen[1].text.toStdString();
    EXPECT_TRUE(replies.seen[1].text.contains(QStringLiteral("2|") + expected[5].second));
    EXPECT_EQ(counts(), before);

    // corrected, the next try lists nothing and issues the letter
    type(*w, 0, W::FieldId, QStringLiteral("201"));
    type(*w, 0, W::Hours, QStringLiteral("12"));
    type(*w, 0, W::TypeId, QStringLiteral("1"));
    type(*w, 1, W::PostId, QStringLiteral("1"));
    type(*w, 1, W::EndDate, QStringLiteral("1406/06/31"));
    type(*w, 1, W::Hours, QStringLiteral("12"));
    QTest::mouseClick(w->continueButton(), Qt::LeftButton);
    EXPECT_TRUE(w->rowErrors().isEmpty());
    // Two messages from the refused try, then the question and the success message of this one.
    ASSERT_EQ(replies.seen.size(), 4);
    EXPECT_TRUE(replies.seen[3].text.contains(
        QStringLiteral("ابلاغ جديد بر اساس نمونه انتخاب شده ثبت گرديد")));
    EXPECT_EQ(count("b_significations_detail"), 2);
    EXPECT_EQ(replies.maxOpenTransactions(), 0);
}

// Each case clears one pick of an otherwise complete wizard, so the message can only come from
// that pick. Clearing the template empties the grid, which is reported as having no rows.
TEST_P(SignWizardTest, MissingPicksAndEmptyTemplatesStopBeforeAnyCheck)
{
    struct Case {
        const char* what;
        std::function<void(TFrmSignificationWizard2&)> change;
        const char16_t* message;
    } const cases[] = {
        {"no rows", [](W& w) { w.picker(W::Template)->ChooseKey(QVariant()); },
         u"هيچ رديفي براي ابلاغ مشخص نشده است"},
        {"no year", [](W& w) { w.picker(W::Year)->ChooseKey(QVariant()); },
         u"سال تحصيلي مشخص نشده است"},
        {"no unit", [](W& w) { w.picker(W::Unit)->ChooseKey(QVariant()); },
         u"واحد سازماني مشخص نشده است"},
        {"no person", [](W& w) { w.picker(W::Person)->ChooseKey(QVariant()); },
         u"پرسنل مشخص نشده است"},
    };
    templateRow(1, 201, 24, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto w = wizard();
        c.change(*w);
        rztest::ModalReplies replies(a());
        QTest::mouseClick(w->continueButton(), Qt::LeftButton);
        // The question and one message: the missing pick ends the run before any error list.
        ASSERT_EQ(replies.seen.size(), 2);
        EXPECT_TRUE(replies.seen[1].text.contains(QString::fromUtf16(c.message)))
            << replies.seen[1].text.toStdString();
    }
    // answering no to the question does nothing at all
    auto w = wizard();
    rztest::ModalReplies replies(a());
    // Without a prepared answer the question is accepted, as the cases above show, so the refusal
    // has to be queued before the click.
    replies.answers << QStringLiteral("No");
    QTest::mouseClick(w->continueButton(), Qt::LeftButton);
    EXPECT_EQ(replies.seen.size(), 1);
    EXPECT_EQ(count("b_significations_head"), 0);
}

// A trigger lets the row with 10 hours through and refuses the one with 13. The letter thus fails
// partway, after some of it could already have been written.
TEST_P(SignWizardTest, AFailedRowInsertLeavesNothingBehind)
{
    // SQLite keeps the statements in the trigger itself, while PostgreSQL needs a trigger function
    // created before the trigger that calls it.
    if (backend() == rztest::Backend::SQLite) {
        a().exec(QStringLiteral("CREATE TRIGGER rz_refuse BEFORE INSERT ON "
                                "b_significations_detail WHEN NEW.hours = 13 "
                                "BEGIN SELECT RAISE(ABORT, 'row refused'); END"));
    } else {
        a().exec(QStringLiteral("CREATE FUNCTION rz_refuse_row() RETURNS trigger AS $$ BEGIN "
                                "IF NEW.hours = 13 THEN RAISE EXCEPTION 'row refused'; END IF; "
                                "RETURN NEW; END $$ LANGUAGE plpgsql"));
        a().exec(QStringLiteral("CREATE TRIGGER rz_refuse BEFORE INSERT ON "
                                "b_significations_detail FOR EACH ROW EXECUTE FUNCTION "
                                "rz_refuse_row()"));
    }
    templateRow(1, 201, 10, 1);
    templateRow(1, 201, 13, 1);
    auto w = wizard();
    // Taken after the setup, so that any difference later can only come from the click.
    const QList<qint64> before = counts();
    rztest::ModalReplies replies(a());
    QTest::mouseClick(w->continueButton(), Qt::LeftButton);
    ASSERT_EQ(replies.seen.size(), 2);
    EXPECT_TRUE(replies.seen[1].text.contains(QStringLiteral("ابلاغ ثبت نشد")))
        << replies.seen[1].text.toStdString();
    // the failure shows after the rollback, and nothing of the letter stays
    EXPECT_EQ(replies.seen[1].openTransactions, 0);
    EXPECT_EQ(counts(), before);
    // The connection itself must be out of the transaction too, ready for the next save.
    EXPECT_EQ(a().transactionDepth(), 0);
}

TEST_P(SignWizardTest, AGoodTemplateIssuesALetterThatTheBatchCheckConfirms)
{
    // Forbids rows of exactly 13 hours. The template has 20 and 4, so the rule takes part in the
    // later check without refusing anything.
    addRule(1, 7, QStringLiteral("ساعت نادرست"), 1301, 1,
            {QString(), QStringLiteral("SD.hours = 13")});
    templateRow(1, 201, 20, 1, 1, 0, 1); // a personnel-office status of 0 is none
    templateRow(3, QVariant(), 4, 2, 0, 1, 1);
    auto w = wizard();
    w->letterNoEdit()->setText(QStringLiteral("123/ب"));
    w->letterDateEdit()->setText(QStringLiteral("1405/07/15"));
    rztest::ModalReplies replies(a());
    QTest::mouseClick(w->continueButton(), Qt::LeftButton);
    ASSERT_EQ(replies.seen.size(), 2);
    EXPECT_TRUE(replies.seen[1].text.contains(
        QStringLiteral("ابلاغ جديد بر اساس نمونه انتخاب شده ثبت گرديد")))
        << replies.seen[1].text.toStdString();

    const db::Rows head = a().query(QStringLiteral(
        "SELECT id, letterno, letterdate, year_id, region_id, personnel_id, isconfirmed, hours, "
        "mainorg_id FROM b_significations_head"));
    ASSERT_EQ(head.size(), 1);
    const qint64 hid = head[0]["id"].toLongLong();
    EXPECT_EQ(head[0]["letterno"].toString(), QStringLiteral("123/ب ")); // as drawn numbers end
    // The date typed as 1405/07/15 is stored as its Gregorian day: 1405/07/01 is 23 September
    // 2026, and 14 days later is 7 October.
    EXPECT_EQ(db::toDate(head[0]["letterdate"]), QDate(2026, 10, 7));
    EXPECT_EQ(head[0]["year_id"].toInt(), 6);
    EXPECT_EQ(head[0]["region_id"].toInt(), 1301);
    EXPECT_EQ(head[0]["personnel_id"].toLongLong(), 9001);
    // The header's hours are the sum of its rows, 20 + 4 = 24.
    EXPECT_EQ(head[0]["hours"].toInt(), 24); // the summary of the rows
    EXPECT_EQ(head[0]["mainorg_id"].toLongLong(), 501);

    // Sorting by hours puts the row with 20 hours at index 0 and the one with 4 at index 1,
    // whatever ids they were given.
    const db::Rows rows = a().query(
        QStringLiteral("SELECT id, org_id, post_id, train_field_id, train_group_id, "
                       "train_type_id, hours, start_date, end_date, status_in_hokm, "
                       "status_in_personeli, status_in_tovra FROM b_significations_detail "
                       "WHERE hid = ? ORDER BY hours DESC"),
        {hid});
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]["train_group_id"].toInt(), 2); // from the field: the post has none
    EXPECT_TRUE(rows[0]["status_in_personeli"].isNull());
    EXPECT_EQ(rows[1]["train_group_id"].toInt(), 53); // the office group of the post
    EXPECT_TRUE(rows[1]["train_field_id"].isNull());
    // This row has its 0 in another status than the first row, so both columns are shown to store
    // NULL for it.
    EXPECT_TRUE(rows[1]["status_in_hokm"].isNull());
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(rows[i]["org_id"].toLongLong(), 501);
        EXPECT_EQ(db::toDate(rows[i]["start_date"]), firstDay());
        EXPECT_EQ(db::toDate(rows[i]["end_date"]), lastDay());
    }
    // One log entry for the header and one for each of the two rows.
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM al_table_logs")).toInt(), 3);

    letters::CheckSignsContext ctx;
    // Region and year are those of the letter just issued, so the run finds exactly its two rows.
    ctx.regionId = 1301;
    ctx.yearId = 6;
    ctx.yearNumber = 1405;
    ctx.userId = 3;
    letters::CheckSignsRun run(a(), ctx, {});
    run.open();
    ASSERT_EQ(run.rowCount(), 2);
    ASSERT_TRUE(run.start());
    // The bound ends the loop after 1000 steps, so a run that never finishes fails the checks
    // below instead of hanging the test.
    for (int guard = 0; run.isBusy() && guard < 1000; ++guard)
        run.step();
    EXPECT_EQ(run.failed(), 0);
    // The minimum is 1 only if no row was left at 0, so one query covers both rows.
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT MIN(isconfirmed) FROM b_significations_detail")).toInt(),
        1);
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT isconfirmed FROM b_significations_head")).toInt(),
              1);
}

// The person already has a header for region 1301 and year 6, so the wizard has to add its row to
// that one instead of creating another. One row was there and one is added, which makes two.
TEST_P(SignWizardTest, APersonWithAHeaderGetsTheRowsOnItAndAnEmptyDateStaysEmpty)
{
    const qint64 hid = addHeader(9001, 1301, 6);
    addRow(hid, 502, 2, 101, 1, 6);
    // Marked as confirmed beforehand, because a new row has to set the header back to 0; starting
    // from 0 the later check would prove nothing.
    a().exec(QStringLiteral("UPDATE b_significations_head SET isconfirmed = 1"));
    templateRow(1, 201, 18, 1);
    auto w = wizard();
    rztest::ModalReplies replies(a());
    QTest::mouseClick(w->continueButton(), Qt::LeftButton);
    ASSERT_EQ(replies.seen.size(), 2);
    const db::Rows head = a().query(
        QStringLiteral("SELECT id, letterdate, letterno, isconfirmed FROM b_significations_head"));
    ASSERT_EQ(head.size(), 1);
    EXPECT_EQ(head[0]["id"].toLongLong(), hid);
    // Neither date nor number was typed in the wizard, so both have to stay NULL rather than be
    // filled with a default.
    EXPECT_TRUE(head[0]["letterdate"].isNull());
    EXPECT_TRUE(head[0]["letterno"].isNull());
    EXPECT_EQ(head[0]["isconfirmed"].toInt(), 0);
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_significations_detail "
                                        "WHERE hid = ?"),
                         {hid})
                  .toInt(),
              2);
}

} // namespace

// The parameter also decides backend(), which the failed insert test asks to choose its trigger
// syntax.
RZ_INSTANTIATE_DB_TEST(SignWizardTest);
