/*
 * Words the teaching-hour need of one row and checks it against the row check's verdict. Each test
 * stores need rows and other persons' letters, fills a CheckArgs with the row in question, and
 * passes it to trace(), which computes the need and turns it into texts. Where the verdict matters
 * the same arguments also go to refused(), so both must reach the same result from the same
 * tables. Rows have to be stored before either helper is called, since both read the database.
 */
#include "letters/need_trace.h"
#include "server/letters/sign_check.h"
#include "server/letters_fixture.h"

using namespace rztest;

class NeedTraceTest : public LettersDbTest
{
public:
    // The trace of the row the check arguments describe.
    letters::NeedTraceTexts trace(const CheckArgs& c, bool newRow)
    {
        // Two steps: the need is computed from the database first, then worded with fixed unit,
        // post and field names, so the label texts do not depend on the fixture's names.
        const server::RowNeed need = letters::traceSignRow(a(), c.needInput());
        return letters::needTraceTexts(need, newRow, QStringLiteral("واحد"), QStringLiteral("پست"),
                                       QStringLiteral("رشته"));
    }
    // True when the check returns a row of type NeedExceeded; rows of other types do not count as
    // a refusal here.
    bool refused(const CheckArgs& c)
    {
        const db::Rows rows = check(c);
        for (int i = 0; i < rows.size(); ++i)
            if (rows[i].integer("Type") == server::NeedExceeded) return true;
        return false;
    }
    // Stores hours of person 9002 under a new header, with post 1, field 201 and group 2. The
    // defaults put them in unit 501 of region 1301.
    qint64 other(int hours, int tovra = 1, qint64 org = 501, int region = 1301)
    {
        return addRow(addHeader(9002, region), org, 1, 201, 2, hours, firstDay(), lastDay(), tovra);
    }
};
RZ_INSTANTIATE_DB_TEST(NeedTraceTest);

TEST_P(NeedTraceTest, TraceShowsTheNeedLinesPurchasesAndAssignedHours)
{
    // A primary teacher (group 1) in unit 502.
    addNeed(502, 1, 30);
    // A null unit makes this a region-wide need; the memo lists it apart from the unit's own 30
    // hours.
    addNeed(QVariant(), 1, 10);
    a().exec(QStringLiteral(
        "INSERT INTO al_parameters (paramname, paramvalue) VALUES ('PAYROLLYEAR', '1405'), "
        "('PAYROLLMONTH', '7')"));
    // Purchased hours use up need just as assigned ones do: 10 + 30 - 4 purchased - 20 assigned -
    // 10 of this row leaves the 6 expected below.
    a().exec(QStringLiteral(
                 "INSERT INTO b_outsources (year_id, org_id, train_group_id, hours, start_date, "
                 "end_date) VALUES (6, 502, 1, 4, ?, ?)"),
             {firstDay(), lastDay()});
    addRow(addHeader(9002), 502, 2, 101, 1, 20);
    CheckArgs c;
    c.orgId = 502;
    c.dPostId = 2;
    c.fieldId = 101;
    c.dHours = 10;
    const letters::NeedTraceTexts t = trace(c, true);
    EXPECT_EQ(t.unitLabel, QStringLiteral("واحد سازماني : واحد"));
    EXPECT_EQ(t.postLabel, QStringLiteral("پست : پست"));
    EXPECT_EQ(t.fieldLabel, QStringLiteral("رشته تدريس : رشته"));
    EXPECT_EQ(t.groupLabel, QStringLiteral("گروه تدريس : آموزگاري ابتدايي"));
    EXPECT_EQ(
        t.memo,
        (QStringList{QStringLiteral("نياز :10 ساعت (نياز منطقه اي)در گروه1"),
                     QStringLiteral("نياز :30 ساعت در گروه1"),
                     QStringLiteral("خريد خدمات اين گروه تدريس :4ساعت"),
                     QStringLiteral("_____________________"),
                     QStringLiteral(
                         "ساعت تخصيص داده شده در اين گروه تدريس درسال جاري براي اين واحد : 20")}));
    EXPECT_EQ(t.hint, QStringLiteral(
                          "براي ثبت ابلاغهاي سرجمع منطقه اي براي اين گروه تدريس بايد وضعيت کلوپاي "
                          "ابلاغ برابر10 باشد"));
    EXPECT_EQ(t.result, QStringLiteral("نياز واحد اگر اين سطر ذخيره شود :  6"));
    EXPECT_FALSE(t.resultWarning);
}

TEST_P(NeedTraceTest, TraceAndCheckAgreeOnTheNeed)
{
    struct Case {
        const char* name;
        int need;   // 0: no need rows
        int others; // hours of another row of the unit
        int hours;  // the row's hours
        // Chooses the wording too: a stored row is described as already counted, a new one as
        // about to be saved.
        bool stored;
        const char* result;
        bool refused;
    } cases[] = {
        {"no need", 0, 50, 10, false, "نياز بي ربط", false},
        {"new row, need left", 30, 20, 8, false, "نياز واحد اگر اين سطر ذخيره شود :  2", false},
        {"new row, need exactly used", 30, 20, 10, false, "نياز واحد اگر اين سطر ذخيره شود :  0",
         false},
        {"new row, no need left", 30, 20, 11, false, "عدم نياز !! اين سطر ذخيره نخواهد شد ", true},
        {"stored row, need left", 30, 20, 6, true, "نياز واحد (پست) با احتساب اين ابلاغ: 4", false},
        {"stored row, no need left", 30, 20, 14, true, "نياز واحد (پست) با احتساب اين ابلاغ:0 ",
         true},
    };
    for (const Case& k : cases) {
        // Emptied for each case so that hours do not add up from one case to the next; the detail
        // rows go before the heads they point to.
        for (const char* t : {"b_need", "b_significations_detail", "b_significations_head"})
            a().exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        if (k.need) addNeed(501, 2, k.need);
        other(k.others);
        CheckArgs c;
        c.dHours = k.hours;
        if (k.stored)
            c.signId = addRow(addHeader(9001), 501, 1, 201, 2, 3); // stored with other hours
        const letters::NeedTraceTexts t = trace(c, !k.stored);
        // Using the need up exactly is allowed (30 - 20 - 10 = 0), one hour more is not. An
        // overdrawn stored row shows 0, not the -4 of 30 - 20 - 14.
        EXPECT_EQ(t.result, QString::fromUtf8(k.result)) << k.name;
        EXPECT_EQ(t.resultWarning, k.refused) << k.name;
        EXPECT_EQ(refused(c), k.refused) << k.name;
    }
}

TEST_P(NeedTraceTest, LumpSumRowsAreTotalledOverTheRegion)
{
    addNeed(QVariant(), 2, 40);
    // Unit 502 lies in the same region, so its 15 hours count: 40 - 15 - 10 leaves 15.
    other(15, 91, 502);
    other(25, 91, 503, 1302); // another region
    CheckArgs c;
    c.tovra = 91;
    c.dHours = 10;
    letters::NeedTraceTexts t = trace(c, true);
    EXPECT_EQ(t.memo.last(), QStringLiteral("ساعت تخصيص داده شده سر جمع منطقه اي : 15"));
    EXPECT_EQ(t.result, QStringLiteral("نياز واحد اگر اين سطر ذخيره شود :  15"));
    c.tovra = 92; // totalled over the region, worded for the unit
    // The 15 hours stored with 91 stay out of this total, which is 5 and not 20.
    other(5, 92, 502);
    t = trace(c, true);
    EXPECT_EQ(t.memo.last(),
              QStringLiteral("ساعت تخصيص داده شده در اين گروه تدريس درسال جاري براي اين واحد : 5"));
}
