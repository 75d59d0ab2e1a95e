/*
 * Fills and saves letters through LetterSets without a form, and checks which entries are refused,
 * with what message, and that a refused save writes nothing. SetUp adds the odd groups, posts,
 * fields and unit the refusals need and opens the header list on one letter. Typically a test
 * calls newRow for a valid pending row, changes a value, and calls save, which turns an Abort into
 * its text. Questions go to a lambda that records them and returns answer, so a test sets answer
 * before the step that asks.
 */
#include "core/abort.h"
#include "core/session.h"
#include "db/values.h"
#include "letters/letter_sets.h"
#include "server/letters_fixture.h"
#include "support/demo_session.h"

namespace
{

class LetterChecksTest : public rztest::LettersDbTest
{
protected:
    void SetUp() override
    {
        LettersDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // group 83 (counselling) may combine with other fields
        a().exec(QStringLiteral("INSERT INTO al_train_groups (id, name) VALUES (12, 'گروه 12'), "
                                "(13, 'گروه 13')"));
        a().exec(QStringLiteral("INSERT INTO al_organ_posts (id, name, train_group_id) VALUES "
                                "(83, 'پست 83', 83), (12, 'پست 12', 12), (20, 'بي گروه', NULL)"));
        // Field 9 has group 0 where post 20 has NULL; both count as having no group in the cases
        // below.
        a().exec(QStringLiteral("INSERT INTO al_train_fields (id, name, train_group_id) VALUES "
                                "(1201, 'رشته 12', 12), (1301, 'رشته 13', 13), (9, 'بي گروه', 0)"));
        a().exec(QStringLiteral("INSERT INTO b_orgs (id, name, region_id, section_id) VALUES "
                                "(509, 'بي مقطع', 1301, NULL)"));
        // With this parameter at 0 the server rules are not applied on save, so a refusal here
        // comes from the entry checks alone.
        a().exec(QStringLiteral("INSERT INTO al_parameters (paramname, paramvalue) VALUES "
                                "('CHECKSIGNIFICATION', '0')"));
        session.RegionId = rztest::demo::kRegion;
        session.YearId = rztest::demo::kYear;
        session.UserId = rztest::demo::kClerk;
        sets = std::make_unique<letters::LetterSets>(a(), session, letters::LetterRights{});
        sets->prompts.ask = [this](const QString& q) {
            questions << q;
            return answer;
        };
        sets->openLookups();
        // Added before the filter is set, so the header list read by the filter already holds this
        // letter and new rows have a header to belong to.
        hid = addHeader(9001);
        sets->SetSignHeadFilter({QStringLiteral("((1=1))"), {}});
    }

    void newRow()
    {
        DataSet& r = sets->rows();
        // The row is left pending, not saved. The dates are not set here: a new row gets them by
        // itself, which is why the missing-date cases clear them.
        r.append();
        r.set(QStringLiteral("org_id"), 501);
        r.set(QStringLiteral("post_id"), 1);
        r.set(QStringLiteral("train_field_id"), 201);
        r.set(QStringLiteral("hours"), 24);
        r.set(QStringLiteral("train_type_id"), 1);
    }

    // The message of a refused save, empty when it was saved.
    QString save()
    {
        // Only Abort is turned into text; another exception, such as a database error, leaves the
        // helper.
        try {
            sets->saveAll();
        } catch (const Abort& e) {
            // An Abort without a text must not look like a success, which returns the empty
            // string.
            return e.message().isEmpty() ? QStringLiteral("(silent)") : e.message();
        }
        return QString();
    }

    qint64 rows()
    {
        // Counts the detail table itself, over all letters, not the rows of the data set
        // sets->rows().
        return a()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM b_significations_detail"))
            .toLongLong();
    }

    foundation::Session session;
    std::unique_ptr<letters::LetterSets> sets;
    qint64 hid = 0;
    bool answer = true;
    QStringList questions;
};

TEST_P(LetterChecksTest, EachEntryCheckRefusesWhatItShould)
{
    struct Case {
        const char* name;
        std::function<void(DataSet&)> change;
        QString message;
    };
    // Midnight of the default start date; an end one day earlier is refused, while an end equal to
    // the start is saved.
    const QDateTime start(firstDay(), QTime(0, 0));
    const QList<Case> cases = {
        {"no unit", [](DataSet& r) { r.set("org_id", QVariant()); },
         QStringLiteral("واحد سازماني را مشخص نماييد")},
        {"no post", [](DataSet& r) { r.set("post_id", QVariant()); },
         QStringLiteral("پست را مشخص نماييد")},
        {"post without group, no field",
         [](DataSet& r) {
             r.set("post_id", 20);
             r.set("train_field_id", QVariant());
         },
         QStringLiteral("براي اين پست بايد رشته تدريس را مشخص نماييد")},
        {"post without group, field without group",
         [](DataSet& r) {
             r.set("post_id", 20);
             r.set("train_field_id", 9);
         },
         QStringLiteral("گروه تدريس مرتبط با پست يا رشته تدريس مشخص نشده است")},
        {"post 12 with a field of 13",
         [](DataSet& r) {
             r.set("post_id", 12);
             r.set("train_field_id", 1301);
         },
         QStringLiteral("گروه تدريس مربوط به پست و رشته تدريس انتخاب شده مطابقت ندارد")},
        {"post 83 with a field of 12",
         [](DataSet& r) {
             // Groups 83 and 12 differ just as 12 and 13 do above, but group 83 is exempt from the
             // match, so this is saved.
             r.set("post_id", 83);
             r.set("train_field_id", 1201);
         },
         QString()},
        {"post without group, any field",
         [](DataSet& r) {
             // One known group is enough: the post has none, the field has 13, and there is
             // nothing to mismatch.
             r.set("post_id", 20);
             r.set("train_field_id", 1301);
         },
         QString()},
        {"no hours", [](DataSet& r) { r.set("hours", QVariant()); },
         QStringLiteral("ساعت را مشخص نماييد")},
        {"zero hours", [](DataSet& r) { r.set("hours", 0); },
         QStringLiteral("مقدار معتبري براي ساعت وارد نماييد")},
        {"negative hours", [](DataSet& r) { r.set("hours", -3); },
         QStringLiteral("مقدار معتبري براي ساعت وارد نماييد")},
        {"no hour type", [](DataSet& r) { r.set("train_type_id", QVariant()); },
         QStringLiteral("نوع را مشخص نماييد")},
        {"no start", [](DataSet& r) { r.set("start_date", QVariant()); },
         QStringLiteral("تاريخ شروع را مشخص نماييد")},
        {"no end", [](DataSet& r) { r.set("end_date", QVariant()); },
         QStringLiteral("تاريخ پايان را مشخص نماييد")},
        {"start after end", [start](DataSet& r) { r.set("end_date", start.addDays(-1)); },
         QStringLiteral("تاريخ شروع بايد كوچكتر از تاريخ پايان باشد")},
        {"start equal to end", [start](DataSet& r) { r.set("end_date", start); }, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left in entry, so that the cases do not influence one
        // another.
        sets->entry = {};
        // Accepted cases leave their rows in the table, so the count is compared with the one
        // before, not with a fixed number.
        const qint64 before = rows();
        newRow();
        c.change(sets->rows());
        EXPECT_EQ(save(), c.message);
        if (c.message.isEmpty()) {
            EXPECT_EQ(rows(), before + 1);
        } else {
            EXPECT_EQ(rows(), before);
            EXPECT_EQ(sets->rows().state(), DataSetState::Insert); // the user's values stay
            EXPECT_TRUE(sets->rows().isNull(QStringLiteral("id")));
            // The refused row is still pending and must be dropped before the next case appends
            // its own.
            sets->cancelAll();
        }
        EXPECT_EQ(a().transactionDepth(), 0);
    }
}

TEST_P(LetterChecksTest, UnitWithoutSectionIsRefusedWhateverSectionWasKept)
{
    const QString noSection = QStringLiteral("مقطع واحد سازماني انتخاب شده مشخص نشده است");
    newRow();
    // Unit 509 was inserted with a NULL section, so the save has to fail on the unit in the row
    // itself.
    sets->rows().set(QStringLiteral("org_id"), 509);
    EXPECT_EQ(save(), noSection);
    sets->cancelAll();
    newRow();
    sets->rows().set(QStringLiteral("org_id"), 509);
    sets->unitChosen(501); // a unit with a section picked before does not lend it
    EXPECT_EQ(save(), noSection);
    EXPECT_EQ(sets->rows().state(), DataSetState::Insert);
    sets->rows().set(QStringLiteral("org_id"), 501);
    EXPECT_EQ(save(), QString());
}

TEST_P(LetterChecksTest, ValuesStayAndTheErrorIsShownWhenTheListCannotBeReadAgain)
{
    QStringList shown;
    sets->prompts.showDetails = [&](const QString& text) { shown << text; };
    DataSet& h = sets->header();
    h.append();
    h.set(QStringLiteral("personnel_id"), 9002);
    newRow();
    sets->rows().set(QStringLiteral("hours"), 17);
    // the header list fails from now on: the save fails once the header was written, and the
    // list cannot be read again after the rollback either
    a().exec(QStringLiteral("DROP VIEW b_significations_head_V"));
    bool failed = false;
    try {
        sets->saveAll();
    } catch (const std::exception&) {
        // The type of the error does not matter, only that saveAll passes it on to the caller as
        // well as showing the details.
        failed = true;
    }
    EXPECT_TRUE(failed);
    EXPECT_EQ(a().transactionDepth(), 0);
    EXPECT_EQ(rows(), 0);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(QStringLiteral("مقادير وارد شده در فرم باقي مانده است")))
        << shown[0].toStdString();
    // the typed values are still in the form, ready to be saved again
    EXPECT_EQ(h.state(), DataSetState::Insert);
    EXPECT_EQ(h.value(QStringLiteral("personnel_id")).toLongLong(), 9002);
    ASSERT_EQ(sets->rows().state(), DataSetState::Insert);
    EXPECT_EQ(sets->rows().value(QStringLiteral("hours")).toInt(), 17);
    EXPECT_EQ(sets->rows().value(QStringLiteral("org_id")).toLongLong(), 501);
}

TEST_P(LetterChecksTest, HeaderWithoutPersonIsRefusedAndNothingIsWritten)
{
    sets->header().append();
    newRow();
    EXPECT_EQ(save(), QStringLiteral("پرسنل را مشخص نماييد"));
    EXPECT_EQ(rows(), 0);
    // The one header is that of SetUp; the refused one was not written.
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_significations_head")).toInt(), 1);
    EXPECT_EQ(a().transactionDepth(), 0);
    // with a person, the new header and its row are written together
    sets->header().set(QStringLiteral("personnel_id"), 9002);
    EXPECT_EQ(save(), QString());
    const db::Rows h = a().query(QStringLiteral(
        "SELECT id, isconfirmed, letterno FROM b_significations_head WHERE personnel_id = 9002"));
    ASSERT_EQ(h.size(), 1);
    EXPECT_EQ(h[0]["isconfirmed"].toInt(), 0);
    // The only row in the table must point to the new header, whose id exists only once that
    // header is written.
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT hid FROM b_significations_detail")).toLongLong(),
              h[0]["id"].toLongLong());
}

TEST_P(LetterChecksTest, RowOfANumberedLetterOffersTheArchiveAndClearsConfirmation)
{
    a().exec(QStringLiteral("UPDATE b_significations_head SET letterno = 'N-7 ', isconfirmed = 1 "
                            "WHERE id = ?"),
             {hid});
    addRow(hid, 501, 1, 201, 2, 10, firstDay(), lastDay(), 1, true);
    // The order matters: "no" leaves N-7 in place, so the second round meets a numbered letter
    // again and the question is asked once more.
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        // The row was added directly to the database, so the list is read again before the row is
        // edited.
        sets->SetSignHeadFilter({QStringLiteral("((1=1))"), {}});
        answer = yes;
        questions.clear();
        sets->rows().first();
        sets->rows().set(QStringLiteral("hours"), yes ? 12 : 11);
        EXPECT_EQ(save(), QString());
        ASSERT_EQ(questions.size(), 1);
        EXPECT_EQ(questions[0],
                  QStringLiteral("ابلاغ فوق چاپ شده است آيا مايل به بايگاني ابلاغ هستيد؟ "));
        const db::Rows h = a().query(
            QStringLiteral("SELECT letterno, isconfirmed FROM b_significations_head WHERE id = ?"),
            {hid});
        EXPECT_EQ(h[0]["isconfirmed"].toInt(), 0);
        EXPECT_EQ(
            a().scalar(QStringLiteral("SELECT isconfirmed FROM b_significations_detail")).toInt(),
            0);
        EXPECT_EQ(h[0]["letterno"].toString().trimmed(), yes ? QString() : QStringLiteral("N-7"));
        EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_significations_head_archive"))
                      .toInt(),
                  yes ? 1 : 0);
    }
    // The archive holds the row as it was before the second edit: 11 hours, not the 12 just saved.
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT hours FROM b_significations_detail_archive")).toInt(),
        11);
}

TEST_P(LetterChecksTest, WithoutRightsNothingIsInsertedEditedOrDeleted)
{
    addRow(hid, 501, 1, 201, 2, 10);
    letters::LetterSets ro(a(), session, letters::LetterRights{false, false, false});
    // Answering yes rules out that a removal is stopped by the answer rather than by the missing
    // right.
    ro.prompts.ask = [](const QString&) { return true; };
    ro.openLookups();
    ro.SetSignHeadFilter({QStringLiteral("((1=1))"), {}});
    EXPECT_THROW(ro.header().append(), Abort);
    EXPECT_THROW(ro.rows().append(), Abort);
    EXPECT_THROW(ro.rows().set(QStringLiteral("hours"), 3), Abort);
    EXPECT_THROW(ro.header().edit(), Abort);
    EXPECT_THROW(ro.rows().remove(), Abort);
    EXPECT_THROW(ro.header().remove(), Abort);
    EXPECT_FALSE(ro.nextLetterNumber([] { return QDate::currentDate(); }));
    EXPECT_EQ(ro.header().state(), DataSetState::Browse);
    EXPECT_EQ(rows(), 1);
}

TEST_P(LetterChecksTest, DeletingARowUpdatesTheHeaderSummary)
{
    addRow(hid, 501, 1, 201, 2, 10);
    addRow(hid, 502, 2, 101, 1, 20);
    // Fills the summary from both rows first, so that the removal has a summary to update.
    a().call(QStringLiteral("UpdateSignHInfo"), {{"@Hid", hid}});
    sets->SetSignHeadFilter({QStringLiteral("((1=1))"), {}});
    // The removal acts on the current row, so the row of unit 502 has to be found first.
    ASSERT_TRUE(sets->rows().locate(QStringLiteral("org_id"), 502));
    answer = false;
    // Answering no raises Abort, which leaves the row in place for the second attempt.
    EXPECT_THROW(sets->rows().remove(), Abort);
    answer = true;
    sets->rows().remove();
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT mainorg_id FROM b_significations_head")).toLongLong(),
        501);
    EXPECT_EQ(a().transactionDepth(), 0);
}

RZ_INSTANTIATE_DB_TEST(LetterChecksTest);

} // namespace

TEST_P(LetterChecksTest, LoweringARowsHoursRemindsToMendItsWeekdayHours)
{
    addRow(hid, 501, 1, 201, 2, 10, firstDay(), lastDay(), 1, false);
    QStringList told;
    sets->prompts.inform = [&](const QString& text) { told << text; };
    sets->SetSignHeadFilter({QStringLiteral("((1=1))"), {}});
    sets->rows().first();
    // From 10 down to 8 hours; the comparison below allows exactly one notice, so a repeated one
    // would fail too.
    sets->rows().set(QStringLiteral("hours"), 8);
    EXPECT_EQ(save(), QString());
    EXPECT_EQ(told, QStringList(QStringLiteral(
                        "بدليل تغيير ساعت ابلاغ ساعات حضور در روزهاي هفته اصلاح شود")));
}
