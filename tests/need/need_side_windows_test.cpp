/*
 * Tests two need windows through their data sets, with a seeded database behind them: the form for
 * purchased service hours, and the form whose two pages hold optional needs and caregiver hours. A
 * window test seeds rows, builds the window from the fixture's session, edits its DataSet and
 * reads the outcome back with plain SQL. Refusals arrive as Abort exceptions, which post() turns
 * into text so that a table of cases can compare them. The cases of one table share a window and
 * its data, so their order matters wherever a later case starts from what an earlier one left.
 */
#include "core/abort.h"
#include "core/data_set.h"
#include "db/db_error.h"
#include "letters/modal_replies.h"
#include "need/need_side_logic.h"
#include "need/optional_needs_form.h"
#include "need/outsource_form.h"
#include "server/letters_fixture.h"
#include "server/need/need_second.h"
#include "support/shots.h"
#include "widgets/data_grid.h"

#include <QApplication>
#include <QComboBox>
#include <QTabWidget>

using namespace rztest;

// Holds the session the windows are built with, plus the confirm() and confirmed() pair that sets
// and reads the confirmation flags of a letter's head and its detail rows.
class NeedSideWindowsTest : public LettersDbTest
{
public:
    void SetUp() override
    {
        LettersDbTest::SetUp();
        // A skip or fatal failure in the base SetUp ends that function alone, so without this test
        // the lines below would go on to use a database that may not be ready.
        if (IsSkipped() || HasFatalFailure()) return;
        session = letterSession();
        session.YearName = QStringLiteral("1405-1406");
        param("THISYEAR", "6");
    }
    // Deleting before inserting gives the parameter exactly one row whether or not the seed had
    // it, with no need for an upsert statement.
    void param(const char* name, const char* value)
    {
        a().exec(QStringLiteral("DELETE FROM al_parameters WHERE paramname = ?"),
                 {QLatin1String(name)});
        a().exec(QStringLiteral("INSERT INTO al_parameters (paramname, paramvalue) VALUES (?, ?)"),
                 {QLatin1String(name), QLatin1String(value)});
    }
    // The refusal of a post, empty when the row was written.
    static QString post(DataSet& set)
    {
        try {
            set.post();
            return {};
        } catch (const Abort& e) {
            // An Abort without text becomes "(silent)", so a refusal cannot pass for the empty
            // string that means success.
            return e.message().isEmpty() ? QStringLiteral("(silent)") : e.message();
        }
    }
    static void save(QWidget* w, const QString& name)
    {
        w->resize(1100, 600);
        w->show();
        // Handles the pending show and layout events first, so the grab gets the window as laid
        // out at 1100 by 600.
        QApplication::processEvents();
        w->grab().save(rztest::shotsDir() + QStringLiteral("need53_%1.png").arg(name));
    }
    // True when the head is 1 and the smallest detail flag is 1. Flags 1, 1, 0 give a minimum of 0
    // and so false; a letter without details gives NULL, which toInt() reads as 0, also false.
    bool confirmed(qint64 hid)
    {
        return a().scalar(
                      QStringLiteral("SELECT isconfirmed FROM b_significations_head WHERE id = ?"),
                      {hid})
                       .toInt() == 1 &&
               a().scalar(QStringLiteral("SELECT MIN(isconfirmed) FROM b_significations_detail "
                                         "WHERE hid = ?"),
                          {hid})
                       .toInt() == 1;
    }
    void confirm(qint64 hid)
    {
        a().exec(QStringLiteral("UPDATE b_significations_head SET isconfirmed = 1 WHERE id = ?"),
                 {hid});
        a().exec(QStringLiteral("UPDATE b_significations_detail SET isconfirmed = 1 WHERE hid = ?"),
                 {hid});
    }

    foundation::Session session;
};
RZ_INSTANTIATE_DB_TEST(NeedSideWindowsTest);

TEST_P(NeedSideWindowsTest, PurchasedHoursChecksInOrderAndOneRowPerKey)
{
    // Seeds one row in region 1302 for year 6 and one in region 1301 for year 5. The window lists
    // the second, so it filters by region but not by year.
    a().exec(
        QStringLiteral("INSERT INTO b_outsources (region_id, year_id, org_id, train_group_id, "
                       "hours, cnt, start_date, end_date) VALUES (1302, 6, 503, 2, 4, 1, ?, ?), "
                       "(1301, 5, 501, 2, 4, 1, ?, ?)"),
        {firstDay(), lastDay(), firstDay(), lastDay()});
    auto* w = new need::TfrmOutSource(a(), session);
    DataSet& set = *w->OutSourceQ();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("اطلاعات واگذاري خريد خدمت منطقه"));
    EXPECT_EQ(w->cmbYear()->currentText(), QStringLiteral("1405-1406"));
    ASSERT_EQ(set.recordCount(), 1); // the other region's row is not shown
    EXPECT_EQ(set.value(QStringLiteral("org_name")).toString(), QStringLiteral("دبيرستان فردوسي"));

    set.append();
    // A new row spans the school year 1405/07/01 to 1406/06/31.
    EXPECT_EQ(db::toDate(set.value(QStringLiteral("start_date"))), QDate(2026, 9, 23));
    EXPECT_EQ(db::toDate(set.value(QStringLiteral("end_date"))), QDate(2027, 9, 22));
    // The defaults are cleared because the two missing-date refusals could not be reached
    // otherwise.
    set.set(QStringLiteral("start_date"), QVariant());
    set.set(QStringLiteral("end_date"), QVariant());
    struct Step {
        const char* field;
        QVariant value;
        const char16_t* refusal;
    };
    // A step fills one field and expects the refusal for the next one missing, which pins the
    // order of the checks. Values pile up because a refused row stays in edit. The hours of 0 from
    // the first step still count as missing once org_id is filled, and 6 then satisfies that
    // check.
    const Step steps[] = {
        {"hours", 0, u"تاريخ شروع خدمات مشخص نشده است"},
        {"start_date", QDateTime(firstDay(), QTime(0, 0)), u"تاريخ پايان خدمات مشخص نشده است"},
        {"end_date", QDateTime(lastDay(), QTime(0, 0)), u"گروه تدريس مشخص نشده است"},
        {"train_group_id", 2, u"واحد مشخص نشده است"},
        {"org_id", 501, u"تعداد ساعت مشخص نشده است"},
        {"hours", 6, u"تعداد پرسنل مشخص نشده است"},
        {"cnt", 1, u""}, // the same unit and group in another year is accepted
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.field);
        set.set(QLatin1String(s.field), s.value);
        EXPECT_EQ(post(set), QString::fromUtf16(s.refusal));
    }
    EXPECT_FALSE(set.isEditing());
    const db::Rows stored = a().query(QStringLiteral(
        "SELECT year_id, region_id, hours, cnt, post_id FROM b_outsources WHERE year_id = 6 AND "
        "org_id = 501"));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.value(0, 1).toInt(), 1301);
    EXPECT_EQ(stored.value(0, 3).toInt(), 1);
    EXPECT_TRUE(stored.value(0, 4).isNull()); // a row without a post is accepted

    // A second row of the key stays in edit with the one-row message.
    set.append();
    // Unit 501, group 2 and the session's year repeat the row just stored. Hours of 3 instead of 6
    // make no difference, as hours are not part of the key.
    set.set(QStringLiteral("org_id"), 501);
    set.set(QStringLiteral("train_group_id"), 2);
    set.set(QStringLiteral("hours"), 3);
    set.set(QStringLiteral("cnt"), 1);
    EXPECT_EQ(post(set), need::oneOutsourceRowMessage());
    EXPECT_TRUE(set.isEditing());
    set.cancel();
    // An older year's row, posted again, moves to the session's year.
    ASSERT_TRUE(set.locate(QStringLiteral("year_id"), 5));
    set.edit();
    // Group 4 keeps the row clear of the key already taken in year 6 by unit 501 and group 2; with
    // its old group the move itself would be refused.
    set.set(QStringLiteral("train_group_id"), 4);
    EXPECT_EQ(post(set), QString());
    // Three rows: the one seeded for region 1302, the new one for unit 501, and the one just moved
    // from year 5. The cancelled duplicate left nothing.
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_outsources WHERE year_id = 6")).toInt(),
        3);
    save(w, QStringLiteral("outsource"));
    delete w;
}

TEST_P(NeedSideWindowsTest, UniqueViolationIsKnownOnEitherBackend)
{
    // The key has to be in place first, since the second insert below counts on the database to
    // refuse it.
    ASSERT_TRUE(server::ensureOutsourceKey(a()));
    const QString insert = QStringLiteral("INSERT INTO b_outsources (year_id, org_id, "
                                          "train_group_id, hours, cnt) VALUES (6, 501, 2, 1, 1)");
    // Stands outside the try block so that a failure of the first insert is not mistaken for the
    // expected violation.
    a().exec(insert);
    try {
        a().exec(insert);
        FAIL() << "the key let a second row in";
    } catch (const db::DbError& e) {
        EXPECT_TRUE(need::isUniqueViolation(e)) << e.text().toStdString();
    }
    try {
        // A different kind of database error, to show that isUniqueViolation() looks at the cause
        // and does not answer true for any DbError.
        a().exec(
            QStringLiteral("INSERT INTO b_outsources (year_id, no_such_column) VALUES (6, 1)"));
        FAIL() << "an unknown column was taken";
    } catch (const db::DbError& e) {
        EXPECT_FALSE(need::isUniqueViolation(e));
    }
}

TEST_P(NeedSideWindowsTest, OptionalNeedsCheckRegionAndSection)
{
    // Gives the two units different types and sections: the first subject then lists 501 alone and
    // the second lists both, while 502 fails the section check further down.
    a().exec(QStringLiteral("UPDATE b_orgs SET organ_type_id = 1, org_types_id = 2, section_id = 8 "
                            "WHERE id = 501"));
    a().exec(QStringLiteral("UPDATE b_orgs SET organ_type_id = 1, org_types_id = 1, section_id = 1 "
                            "WHERE id = 502"));
    auto* w = new need::TParvareshiMoavenToMorabi(a(), session);
    EXPECT_EQ(w->Pages()->count(), 2);
    EXPECT_EQ(w->cmbSubject()->count(), 3);
    EXPECT_EQ(w->cmbSubject()->currentData().toInt(), 1);
    EXPECT_EQ(w->UnitsQ()->recordCount(), 1); // list A: unit 501
    // Looks the entry up by its key 2, not by position, so reordering the combo does not break the
    // test.
    w->cmbSubject()->setCurrentIndex(w->cmbSubject()->findData(2));
    EXPECT_EQ(w->UnitsQ()->recordCount(), 2); // list B
    DataSet& set = *w->NormQ();
    struct Case {
        qint64 org;
        const char16_t* refusal;
    };
    // Unit 503 fails on the region and 502 passes that check but fails on the section. Unit 501
    // passes both and is the one row stored.
    const Case cases[] = {
        {503, u"واحد سازماني موردنظر متعلق به منطقه فعلي نميباشد. لطفا اصلاح فرماييد"},
        {502, u"مقطع غير معتبر"},
        {501, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.org);
        set.append();
        set.set(QStringLiteral("org_id"), c.org);
        EXPECT_EQ(post(set), QString::fromUtf16(c.refusal));
        // The row may be dropped by a queued event after post() has thrown, so the events run
        // before the edit state is read.
        QApplication::processEvents();
        EXPECT_FALSE(set.isEditing()); // a refused row is dropped
    }
    const db::Rows stored = a().query(QStringLiteral(
        "SELECT org_id, year_id, org_norm_type_id, besetvalint2, besetvalint, besetvalint1 FROM "
        "b_org_norm"));
    ASSERT_EQ(stored.size(), 1);
    // The third value, 2, is the subject key picked in the combo above, and the year 6 comes from
    // the session, as the test sets neither on the row.
    EXPECT_EQ(stored.values.first(), (QVariantList{501, 6, 2, 1522, 1521, 79}));
    EXPECT_EQ(set.recordCount(), 1);
    EXPECT_EQ(set.value(QStringLiteral("org_name")).toString(), QStringLiteral("دبيرستان فردوسي"));
    save(w, QStringLiteral("optional_needs"));
    delete w;
}

TEST_P(NeedSideWindowsTest, CaregiverHoursLimitsAndUnconfirming)
{
    a().exec(QStringLiteral("INSERT INTO al_isargari (id, name, moragheb) VALUES (5, 'همسر و "
                            "مراقب جانباز', 1)"));
    a().exec(QStringLiteral("UPDATE p_master_1 SET f_nbe = 5 WHERE f_cod = 9001"));
    const qint64 current = addHeader(9001);
    addRow(current, 501, 1, 201, 2, 24);
    // A letter of year 5 for the same person. It is confirmed once, before the window opens, and
    // must still be confirmed after every case.
    const qint64 older = addHeader(9001, 1301, 5);
    addRow(older, 501, 1, 201, 2, 24);
    confirm(older);

    auto* w = new need::TParvareshiMoavenToMorabi(a(), session);
    DataSet& set = *w->MoraghebQ();
    ASSERT_EQ(set.recordCount(), 1); // added by sp_moragheb when the window opened
    EXPECT_EQ(set.value(QStringLiteral("fulle_name")).toString(), QStringLiteral("علي احمدي"));
    EXPECT_EQ(w->limits().min, 2);
    EXPECT_EQ(w->limits().max, 5);
    const QDateTime permit(QDate(2026, 10, 5), QTime(0, 0));
    // The refusal is the text of the Abort; the message is a dialog shown on the way, which can
    // appear whether or not the post succeeds.
    struct Case {
        const char* name;
        QVariant hours, number, date;
        const char16_t* refusal;
        bool unconfirms;
        const char16_t* message; // shown while posting
    };
    // Hours are compared with the last stored value: 4, 3, then 5. The 6 is refused and cancelled,
    // so the next case lowers 5 to 1: it warns and unconfirms first and is refused after that, and
    // the unconfirming stays. The case with 2 again starts from 5. Both limits, 2 and 5, are
    // themselves accepted.
    const Case cases[] = {
        {"first hours", 4, "12", permit, u"", false, u""},
        {"lowered 4 to 3", 3, "12", permit, u"", true, u"تعداد ساعت مجوز کاهش داشت"},
        {"raised to 5, the upper limit", 5, "12", permit, u"", false, u""},
        {"above the limit", 6, "12", permit,
         u"مقدار ساعت از حد اکثر ساعت مجاز که برابر 5 است بيشتر است", false, u""},
        {"lowered below the minimum", 1, "12", permit,
         u"مقدار ساعت از حد اقل ساعت مجاز که برابر 2 است کمتر است", true,
         u"تعداد ساعت مجوز کاهش داشت"},
        {"the lower limit", 2, "12", permit, u"", true, u"تعداد ساعت مجوز کاهش داشت"},
        {"no permit number", 3, QVariant(), permit, u"شماره مجوز را مشخص کنيد", false, u""},
        {"no permit date", 3, "12", QVariant(), u"تاريخ مجوز را مشخص کنيد", false, u""},
        {"no hours", QVariant(), "12", permit, u"تعداد ساعت را مشخص کنيد", false, u""},
        {"all cleared", QVariant(), QVariant(), QVariant(), u"", true, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Confirms the current letter afresh, so that a flag cleared by one case is not carried
        // into the next.
        confirm(current);
        ModalReplies replies(a());
        if (!set.isEditing()) set.edit();
        set.set(QStringLiteral("hours"), c.hours);
        set.set(QStringLiteral("mojavez_no"), c.number);
        set.set(QStringLiteral("mojavez_date"), c.date);
        EXPECT_EQ(post(set), QString::fromUtf16(c.refusal));
        EXPECT_EQ(set.isEditing(), !QString::fromUtf16(c.refusal).isEmpty());
        EXPECT_EQ(confirmed(current), !c.unconfirms);
        EXPECT_TRUE(confirmed(older));
        const QString message = QString::fromUtf16(c.message);
        EXPECT_EQ(replies.count(QStringLiteral("کاهش داشت")), message.isEmpty() ? 0 : 1);
        EXPECT_EQ(replies.maxOpenTransactions(), 0);
        // A refused row stays in edit here, so it is cancelled to put the stored values back for
        // the next comparison.
        if (set.isEditing()) set.cancel();
    }
    // The last case cleared hours, number and date together, which is accepted and stored as NULL
    // although missing hours alone are refused.
    EXPECT_TRUE(a().scalar(QStringLiteral("SELECT hours FROM b_moragheb WHERE personnel_id = 9001"))
                    .isNull());
    // Rows cannot be added or removed here.
    EXPECT_THROW(set.append(), Abort);
    EXPECT_THROW(set.remove(), Abort);
    w->Pages()->setCurrentIndex(1);
    save(w, QStringLiteral("caregivers"));
    delete w;
}
