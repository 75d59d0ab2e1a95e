/*
 * Tests the need entry window and the two forms it opens, one for non-teaching posts and one for
 * teaching posts, along with the rule check behind them. The fixture stands in for the main
 * window: its hooks collect the child forms and open the batch check of letters. A form is edited
 * through its DataSet, with columnExit() called by hand where leaving a cell would fill dependent
 * fields. Posting stores a row in the form's own table and may raise dialogs, while the letters
 * themselves change on the save button or the delete action. A ModalReplies object must exist
 * before any step that can open a dialog, because it answers and records it.
 */
#include "core/abort.h"
#include "core/data_set.h"
#include "letters/check_signs_form.h"
#include "letters/check_signs_open.h"
#include "letters/modal_replies.h"
#include "need/need_entry_form.h"
#include "need/need_min_form.h"
#include "need/need_row_check.h"
#include "need/need_rule_errors_form.h"
#include "need/need_teaching_form.h"
#include "server/common/school_year.h"
#include "server/letters_fixture.h"
#include "support/db_fixture.h"
#include "support/pdf_text.h"
#include "support/shots.h"
#include "widgets/banded_header.h"
#include "widgets/data_grid.h"
#include "widgets/lookup_combo.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>

using namespace rztest;

// Keeps the forms opened through the hooks in a list, so that tests can inspect them and
// TearDown() can delete them.
class NeedWindowsTest : public LettersDbTest
{
public:
    void SetUp() override
    {
        LettersDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        session = letterSession();
        param("THISYEAR", "6");
        param("PAYROLLMONTH", "8");
        // Needs of unit 501 for year 6: two carry a post and group 53, while the third has a null
        // post and group 2, the group the teaching test works on.
        a().exec(QStringLiteral("INSERT INTO b_need (region_id, org_id, post_id, train_group_id, "
                                "year_id, grp, hours, cnt) VALUES (1301, 501, 8, 53, 6, 1, 72, 2), "
                                "(1301, 501, 3, 53, 6, 1, 36, 1), "
                                "(1301, 501, NULL, 2, 6, 1, 40, 2)"));
        // Takes the place of showing the form: the pointer is stored and the widget stays hidden.
        // The fixture owns it from here on.
        hooks.showChild = [this](QWidget* w) { opened << w; };
        // As the main window gives it: the batch check runs on the unit's saved letters.
        hooks.checkLetters = [this](QWidget* parent, const QString& filter) {
            letters::openCheckSigns(parent, a(), session, filter, false, true, {});
        };
    }
    void TearDown() override
    {
        // Check windows are not in the opened list, so they are found among the top-level widgets.
        // topLevelWidgets() returns a list by value, which allows deleting during the loop. All
        // this comes before the base TearDown because the windows were built on its database.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<letters::TfrmCheckSigns*>(w)) delete w;
        qDeleteAll(opened);
        LettersDbTest::TearDown();
    }
    void param(const char* name, const char* value)
    {
        a().exec(QStringLiteral("DELETE FROM al_parameters WHERE paramname = ?"),
                 {QLatin1String(name)});
        a().exec(QStringLiteral("INSERT INTO al_parameters (paramname, paramvalue) VALUES (?, ?)"),
                 {QLatin1String(name), QLatin1String(value)});
    }
    // Arguments for opening a form directly, without the entry window. The criterion date is
    // Jalali text within the school year 1405/07/01 to 1406/06/31.
    need::NeedFormArgs args(qint64 org = 501)
    {
        need::NeedFormArgs x;
        x.orgId = org;
        x.orgName = QStringLiteral("دبيرستان فردوسي");
        x.yearId = 6;
        x.criterionDate = QStringLiteral("1405/08/01");
        return x;
    }
    static void save(QWidget* w, const QString& name)
    {
        // Grabs the widget at its present size without showing it, so a test that cares about the
        // layout resizes it first.
        w->grab().save(rztest::shotsDir() + QStringLiteral("need1_%1.png").arg(name));
    }
    // Posts the set; false when the post was refused.
    static bool post(DataSet& set)
    {
        try {
            set.post();
            return true;
        } catch (const Abort&) {
            return false;
        }
    }

    foundation::Session session;
    need::NeedHooks hooks;
    QList<QWidget*> opened;
};
RZ_INSTANTIATE_DB_TEST(NeedWindowsTest);

TEST_P(NeedWindowsTest, EntryChecksTheDateBeforeTheUnitAndOpensTheChosenForm)
{
    need::TFrmSignByOrgLimit w(a(), session, hooks);
    EXPECT_EQ(w.dateText(), QStringLiteral("1405/08/01"));
    // isVisibleTo() tells whether the button would appear if the window were shown, which works
    // here although the window is still hidden.
    EXPECT_FALSE(w.BitBtn1()->isVisibleTo(&w));
    EXPECT_TRUE(w.nonTeachingPosts()->isChecked());
    struct Case {
        const char* date;
        bool unit;
        bool teaching;
        const char16_t* message; // empty: a form opens
    };
    // The first and last day of the school year are accepted, and the days just before and after
    // are refused. Month 13 comes without a unit and still gets the date message, which shows that
    // the date is checked first; the last case has a good date, so the missing unit is reported.
    const Case cases[] = {
        {"1405/07/01", true, false, u""},
        {"1406/06/31", true, true, u""},
        {"1405/06/31", true, false,
         u"تاريخ وارد شده بايد بين محدوده زماني 1405/07/01 الي 1406/06/31"},
        {"1406/07/01", true, false, u"محدوده زماني"},
        {"1405/8 /01", true, false, u"تاريخ ملاك سيستم ، درست وارد نشده"},
        {"1405/13/01", false, false, u"تاريخ ملاك سيستم ، درست وارد نشده"},
        {"1405/08/01", false, false, u"نام واحد سازماني انتخاب نشده است"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        w.date_melak()->setText(QLatin1String(c.date));
        // A null key clears the unit left over from the previous case.
        w.cmbOrg()->setKeyValue(c.unit ? QVariant(501) : QVariant());
        (c.teaching ? w.teachingPosts() : w.nonTeachingPosts())->setChecked(true);
        const qsizetype before = opened.size();
        ModalReplies replies(a());
        w.BtnOkClick();
        const QString message = QString::fromUtf16(c.message);
        if (message.isEmpty()) {
            EXPECT_TRUE(replies.seen.isEmpty()) << replies.texts().join(u'\n').toStdString();
            // Has to be an ASSERT: with nothing opened, last() below would read from an empty list
            // or return an earlier case's form.
            ASSERT_EQ(opened.size(), before + 1);
            // The two checks together demand the chosen form and rule out the other one.
            EXPECT_EQ(qobject_cast<need::TFrmRecSignOrgNonMin*>(opened.last()) != nullptr,
                      c.teaching);
            EXPECT_EQ(qobject_cast<need::TFrmRecSignOrgMin*>(opened.last()) != nullptr,
                      !c.teaching);
        } else {
            ASSERT_EQ(replies.seen.size(), 1) << replies.texts().join(u'\n').toStdString();
            EXPECT_TRUE(replies.seen.first().text.contains(message))
                << replies.seen.first().text.toStdString();
            EXPECT_EQ(opened.size(), before);
        }
    }
    w.date_melak()->setText(QStringLiteral("1405/08/01"));
    w.cmbOrg()->setKeyValue(501);
    w.show();
    save(&w, QStringLiteral("entry"));
}

TEST_P(NeedWindowsTest, TwoBrokenRulesAreListedAndTheRowStaysInEdit)
{
    // Hours of 30 break both conditions and hours of 20 break neither, since 20 is not greater
    // than 20. The same row can thus be refused and later accepted by changing one field.
    addRule(1, 901, QStringLiteral("ساعات پست مدير بيش از 20 است"), 1301, 1, {"", "SD.hours > 20"});
    addRule(2, 902, QStringLiteral("ساعات پست مدير بيش از 21 است"), 1301, 1, {"", "SD.hours > 21"});
    need::TFrmRecSignOrgMin form(a(), session, args(), hooks);
    DataSet& set = *form.ads();
    ASSERT_EQ(set.recordCount(), 3);
    set.first();
    set.edit();
    need::setField(set, QStringLiteral("PersonId"), 9001);
    // Setting a field from code does not leave a grid cell, so the exit is called by hand; it
    // fills in the person's name and the start date checked below.
    form.columnExit(set, QStringLiteral("PersonId"));
    EXPECT_EQ(set.text(QStringLiteral("PersonName")), QStringLiteral("علي احمدي"));
    EXPECT_EQ(server::jalaliText(db::toDate(set.value(QStringLiteral("FromDate")))),
              QStringLiteral("1405/07/01"));
    need::setField(set, QStringLiteral("TrainTypeId"), 1);
    form.columnExit(set, QStringLiteral("TrainTypeId"));
    EXPECT_EQ(set.text(QStringLiteral("TrainTypeName")), QStringLiteral("موظف"));
    need::setField(set, QStringLiteral("Hours"), 30);
    ModalReplies replies(a());
    // The error window is modal and closes before post() returns, so its picture has to be taken
    // from within, while it is open.
    replies.whileOpen = [] {
        if (QWidget* w = QApplication::activeModalWidget()) save(w, QStringLiteral("errors"));
    };
    EXPECT_FALSE(post(set));
    // Both broken rules come in a single dialog, not one dialog for each rule.
    ASSERT_EQ(replies.seen.size(), 1);
    EXPECT_TRUE(set.isEditing());
    EXPECT_EQ(set.value(QStringLiteral("Hours")).toInt(), 30);
    DataSet& errors = *form.RuleErrorList();
    ASSERT_EQ(errors.recordCount(), 2);
    // Row numbers the errors from 1, while RecID is 1 on both lines because they concern the same
    // record.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(errors.value(i, errors.fieldIndex(QStringLiteral("Row"))).toInt(), i + 1);
        EXPECT_EQ(errors.value(i, errors.fieldIndex(QStringLiteral("RecID"))).toInt(), 1);
        EXPECT_EQ(errors.value(i, errors.fieldIndex(QStringLiteral("PersonId"))).toLongLong(),
                  9001);
    }
    // The printed list reads right to left: on an error's line its row number (the first
    // column) stands at the right of the person's code (the last but one).
    {
        const QString pdf = QDir(rztest::testTempDir()).filePath(QStringLiteral("errors.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        // Prints from the error list the form still holds after its dialog has closed.
        need::TFrmRecSignOrgMinErr(&errors).printTo(printer);
        const QList<rztest::PdfWord> words = rztest::pdfWords(pdf);
        const rztest::PdfWord* person = rztest::findPdfWord(words, QStringLiteral("9001"));
        ASSERT_NE(person, nullptr) << rztest::pdfRawText(pdf).toStdString();
        int rowNumbers = 0;
        // A word "1" counts when its centre lies less than 3 units above or below that of the
        // person's code, that is, on the same printed line. It must begin to the right of where
        // the code ends.
        for (const rztest::PdfWord& w : words)
            if (w.text == QStringLiteral("1") &&
                qAbs(w.box.center().y() - person->box.center().y()) < 3) {
                ++rowNumbers;
                EXPECT_GT(w.box.left(), person->box.right());
            }
        // Without a match the comparison in the loop would not have run at all, so at least one is
        // demanded.
        EXPECT_GT(rowNumbers, 0);
    }
    // Fixed, it passes: changed and unconfirmed.
    need::setField(set, QStringLiteral("Hours"), 20);
    EXPECT_TRUE(post(set));
    EXPECT_TRUE(set.value(QStringLiteral("RecStatus")).toBool());
    EXPECT_FALSE(set.value(QStringLiteral("IsConfirm")).toBool());
    // The post went to the form's own table. Its name is put into the text with arg() because SQL
    // placeholders stand for values, not for table names.
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT Hours FROM %1 WHERE RecID = 1").arg(form.tableName()))
            .toInt(),
        20);
}

TEST_P(NeedWindowsTest, ConfirmationIsClearedOnTheFirstChangeOnlyAndAnEmptiedPersonIsNotChecked)
{
    // Hours of zero or more break this rule, so any post that really runs the check is refused.
    // The posts below succeed because the check is off or passed over.
    addRule(1, 901, QStringLiteral("هر سطر رد مي شود"), 1301, 1, {"", "SD.hours >= 0"});
    // The saved letter row is confirmed, through the last argument, and turns up as the form's
    // first row with IsConfirm set.
    addRow(addHeader(9001), 501, 3, {}, 53, 36, firstDay(), lastDay(), 1, true);
    need::TFrmRecSignOrgMin form(a(), session, args(), hooks);
    DataSet& set = *form.ads();
    set.first();
    ASSERT_TRUE(set.value(QStringLiteral("IsConfirm")).toBool());
    // With the check off the row passes (and counts as changed).
    param("CHECKSIGNIFICATION", "0");
    set.edit();
    need::setField(set, QStringLiteral("Hours"), 30);
    EXPECT_TRUE(post(set));
    EXPECT_TRUE(set.value(QStringLiteral("RecStatus")).toBool());
    EXPECT_FALSE(set.value(QStringLiteral("IsConfirm")).toBool());
    set.edit();
    // Puts the confirmation back by hand. RecStatus is already true now, so the next change, 30 to
    // 31, leaves IsConfirm alone, unlike the first one.
    need::setField(set, QStringLiteral("IsConfirm"), true);
    EXPECT_TRUE(post(set));
    set.edit();
    need::setField(set, QStringLiteral("Hours"), 31);
    EXPECT_TRUE(post(set));
    EXPECT_TRUE(set.value(QStringLiteral("IsConfirm")).toBool());
    // With it on, an emptied person posts without any check.
    param("CHECKSIGNIFICATION", "1");
    ModalReplies replies(a());
    set.edit();
    // The row still has 31 hours, which the rule would refuse, so a silent success means no check
    // took place.
    need::setField(set, QStringLiteral("PersonId"), QVariant());
    EXPECT_TRUE(post(set));
    EXPECT_TRUE(replies.seen.isEmpty());
    EXPECT_TRUE(set.value(QStringLiteral("PersonId")).isNull());
}

TEST_P(NeedWindowsTest, RuleInputsWithAndWithoutAMainLetter)
{
    // Person 9002 has no letter yet. The figures differ from those of the letter added later, 10
    // hours against 24 and post 8 against 1, so the source of each input can be told.
    need::NeedRowValues row;
    row.personId = 9002;
    row.hours = 10;
    row.trainGroupId = 53;
    row.postId = 8;
    row.trainTypeId = 2;
    row.fromDate = QDateTime(firstDay(), QTime(0, 0));
    row.thruDate = QDateTime(lastDay(), QTime(0, 0));
    row.curId = 77;
    // Finds an argument by its exact name; an absent one comes back as the text "missing", which
    // differs from a null value.
    const auto valueOf = [](const db::ProcArgs& args, const char* name) {
        for (const auto& [n, v] : args)
            if (n == QLatin1String(name)) return v;
        return QVariant(QStringLiteral("missing"));
    };
    // With no main letter, the row itself supplies the main inputs: its 10 hours, group 53 and
    // post 8, with the unit taken from the last argument.
    db::ProcArgs none = need::ruleCheckArgs(session, row, need::mainLetterFor(a(), row, 501), 501);
    ASSERT_EQ(none.size(), 35u);
    EXPECT_EQ(valueOf(none, "@hours").toInt(), 10);
    EXPECT_EQ(valueOf(none, "@mainOrg_id").toLongLong(), 501);
    EXPECT_EQ(valueOf(none, "@mainTrain_Group_id").toInt(), 53);
    EXPECT_EQ(valueOf(none, "@post_id").toInt(), 8);
    // The row's start date as Gregorian text with slashes: 2026/09/23 is 1405/07/01 in the Jalali
    // calendar.
    EXPECT_EQ(valueOf(none, "@post_date").toString(), QStringLiteral("2026/09/23"));
    EXPECT_EQ(valueOf(none, "@letterNo").toString(), QString());
    EXPECT_EQ(valueOf(none, "@mainTrain_Field_id").toInt(), 0);
    EXPECT_EQ(valueOf(none, "@SignId").toLongLong(), 77);
    EXPECT_EQ(valueOf(none, "@train_field_id").toInt(), 0);

    const qint64 hid = addHeader(9002, 1301, 6, QStringLiteral("55/1"));
    addRow(hid, 502, 1, 201, 2, 24);
    // Runs after the detail row is added and before mainLetterFor() looks the letter up again, as
    // the second set of inputs builds on both.
    a().call(QStringLiteral("UpdateSignHInfo"), {{"@Hid", hid}});
    // The letter now supplies the main inputs: 24 hours, unit 502, group 2 and post 1. The row's
    // own values move to the names beginning with D, so @Dhours is 10, while @org_id keeps the
    // unit passed in.
    db::ProcArgs main = need::ruleCheckArgs(session, row, need::mainLetterFor(a(), row, 501), 501);
    EXPECT_EQ(valueOf(main, "@hours").toInt(), 24);
    EXPECT_EQ(valueOf(main, "@mainOrg_id").toLongLong(), 502);
    EXPECT_EQ(valueOf(main, "@mainTrain_Group_id").toInt(), 2);
    EXPECT_EQ(valueOf(main, "@post_id").toInt(), 1);
    EXPECT_EQ(valueOf(main, "@letterNo").toString(), QStringLiteral("55/1"));
    EXPECT_EQ(valueOf(main, "@Dhours").toInt(), 10);
    EXPECT_EQ(valueOf(main, "@Dpost_id").toInt(), 8);
    EXPECT_EQ(valueOf(main, "@org_id").toLongLong(), 501);
}

TEST_P(NeedWindowsTest, SaveOpensTheBatchCheckForTheUnitAndDeleteKeepsTheLetter)
{
    need::TFrmRecSignOrgMin form(a(), session, args(), hooks);
    form.resize(1300, 500);
    form.show();
    DataSet& set = *form.ads();
    set.first();
    set.edit();
    need::setField(set, QStringLiteral("PersonId"), 9002);
    form.columnExit(set, QStringLiteral("PersonId"));
    need::setField(set, QStringLiteral("TrainTypeId"), 1);
    form.columnExit(set, QStringLiteral("TrainTypeId"));
    need::setField(set, QStringLiteral("Hours"), 36);
    // The save below works on posted rows, so the test stops here if the row was refused.
    ASSERT_TRUE(post(set));
    save(&form, QStringLiteral("min"));
    {
        ModalReplies replies(a());
        // Saves the rows to the letters, reloads the form and opens the batch check through
        // hooks.checkLetters, after one question.
        form.BtnOkClick();
        EXPECT_EQ(replies.seen.size(), 1); // the question
    }
    // Opened for the unit, before it gets to run.
    letters::TfrmCheckSigns* check = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* c = qobject_cast<letters::TfrmCheckSigns*>(w)) check = c;
    ASSERT_NE(check, nullptr);
    // Deleting the window at this point keeps the check from running, so the rest of the test sees
    // the letter just as it was saved.
    delete check;
    // A missing row gives a null scalar and so 0, which the assertion after it catches before the
    // id is used.
    const qint64 row =
        a().scalar(QStringLiteral("SELECT d.id FROM b_significations_detail d INNER JOIN "
                                  "b_significations_head h ON h.id = d.hid WHERE "
                                  "h.personnel_id = 9002 AND d.org_id = 501"))
            .toLongLong();
    ASSERT_GT(row, 0);
    // Reloaded: the slot shows the saved row.
    ASSERT_TRUE(set.locate(QStringLiteral("CurId"), row));
    EXPECT_FALSE(set.value(QStringLiteral("RecStatus")).toBool());

    ModalReplies replies(a());
    form.DeleteExecute();
    EXPECT_EQ(replies.seen.size(), 2); // the question, then the success
    // The detail row leaves its own table and one copy appears in the table of deleted rows, found
    // through main_id.
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_significations_detail WHERE id = ?"),
                   {row})
            .toInt(),
        0);
    EXPECT_EQ(
        a().scalar(QStringLiteral(
                       "SELECT COUNT(*) FROM b_significations_detail_deleted WHERE main_id = ?"),
                   {row})
            .toInt(),
        1);
    // The slot remains but loses its person. It counts as changed and keeps the CurId of the
    // deleted row.
    EXPECT_TRUE(set.value(QStringLiteral("PersonId")).isNull());
    EXPECT_TRUE(set.value(QStringLiteral("RecStatus")).toBool());
    EXPECT_EQ(set.value(QStringLiteral("CurId")).toLongLong(), row);
    // An open slot: nothing asked.
    ModalReplies quiet(a());
    // The last slot has no person, so the delete returns without a question.
    set.last();
    form.DeleteExecute();
    EXPECT_TRUE(quiet.seen.isEmpty());
}

TEST_P(NeedWindowsTest, TeachingRowsAreCheckedFieldByFieldAndHoursRecomputeTheGroup)
{
    const qint64 hid = addHeader(9001);
    // A confirmed row of 20 hours in group 2. Its hours must stay out of the unconfirmed total
    // checked further down.
    addRow(hid, 501, 1, 201, 2, 20, firstDay(), lastDay(), 1, true);
    need::TFrmRecSignOrgNonMin form(a(), session, args(), hooks);
    form.resize(1400, 700);
    form.show();
    DataSet& groups = *form.groups();
    ASSERT_GE(groups.recordCount(), 1);
    ASSERT_TRUE(groups.locate(QStringLiteral("traingroupId"), 2));
    EXPECT_EQ(groups.value(QStringLiteral("RejectEmpty")).toInt(), 20);
    DataSet& rows = *form.ads();
    ASSERT_EQ(rows.recordCount(), 1);
    save(&form, QStringLiteral("teaching"));

    // Pairs an edit with the refusal expected after it. The edit is a function because some cases
    // set two fields or need columnExit().
    struct Case {
        std::function<void(DataSet&)> set;
        const char16_t* message;
    };
    // Copies the field name's pointer and the value into the returned function. The names are
    // string literals, so the pointers remain valid when the cases run later.
    const auto v = [](const char* f, const QVariant& x) {
        return [f, x](DataSet& s) { need::setField(s, QLatin1String(f), x); };
    };
    // A case fills the field the previous refusal asked for and leaves the next one missing, all
    // on one row that stays in edit. The dates are emptied on purpose to reach their messages. The
    // last case has both dates but in the wrong order, starting on the last day and ending on the
    // first.
    const QList<Case> cases = {
        {v("PersonId", QVariant()), u"پرسنل مشخص نشده است"},
        {v("PersonId", 9002), u"پست مشخص نشده است"},
        {v("Postid", 1), u"رشته تدريس مشخص نشده است"},
        {[&form](DataSet& s) {
             need::setField(s, QStringLiteral("TrainFieldId"), 201);
             form.columnExit(s, QStringLiteral("TrainFieldId"));
         },
         u"ساعات تدريس مشخص نشده است"},
        {v("Hours", 4), u"نوع تدريس مشخص نشده است"},
        {[](DataSet& s) {
             need::setField(s, QStringLiteral("TrainTypeId"), 2);
             need::setField(s, QStringLiteral("FromDate"), QVariant());
         },
         u"تاريخ شروع ابلاغ مشخص نشده است"},
        {[](DataSet& s) {
             need::setField(s, QStringLiteral("FromDate"), QDateTime(lastDay(), QTime(0, 0)));
             need::setField(s, QStringLiteral("ThruDate"), QVariant());
         },
         u"تاريخ پايان ابلاغ مشخص نشده است"},
        {v("ThruDate", QDateTime(firstDay(), QTime(0, 0))),
         u"تاريخ پايان ابلاغ بايد بزرگتر از تاريخ شروع ابلاغ باشد"},
    };
    rows.append();
    EXPECT_TRUE(rows.value(QStringLiteral("RecStatus")).toBool());
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.message).toStdString());
        c.set(rows);
        // A new recorder for each case, so that the count of one dialog does not include earlier
        // refusals.
        ModalReplies replies(a());
        EXPECT_FALSE(post(rows));
        ASSERT_EQ(replies.seen.size(), 1);
        EXPECT_TRUE(replies.seen.first().text.contains(QString::fromUtf16(c.message)));
        EXPECT_TRUE(rows.isEditing());
    }
    // Puts both dates the right way round, which was the last thing wrong with the row.
    need::setField(rows, QStringLiteral("ThruDate"), QDateTime(lastDay(), QTime(0, 0)));
    need::setField(rows, QStringLiteral("FromDate"), QDateTime(firstDay(), QTime(0, 0)));
    const int before = form.recomputations();
    EXPECT_TRUE(post(rows));
    // The recomputation is queued and runs from the event loop, so the counter is read after a
    // short wait. One post must add exactly one run.
    QTest::qWait(20);
    EXPECT_EQ(form.recomputations(), before + 1);
    // The recomputation must leave the current group where it was, as the next line reads the
    // hours from that record.
    EXPECT_EQ(groups.value(QStringLiteral("traingroupId")).toInt(), 2);
    // The 4 hours of the new row alone; the confirmed 20 are not counted.
    EXPECT_EQ(groups.value(QStringLiteral("CurHrsCountUnBoundNotConfirm")).toInt(), 4);
    EXPECT_EQ(rows.recordCount(), 2);

    // Only the start date: no recomputation.
    rows.first();
    rows.edit();
    need::setField(rows, QStringLiteral("FromDate"), QDateTime(firstDay().addDays(1), QTime(0, 0)));
    EXPECT_TRUE(post(rows));
    QTest::qWait(20);
    EXPECT_EQ(form.recomputations(), before + 1);
    // A delete from the form's table recomputes; the letter stays until the save.
    rows.last();
    // Removes the row of 4 hours added above, which brings the group's unconfirmed hours from 4
    // back to 0.
    rows.remove();
    QTest::qWait(20);
    EXPECT_EQ(form.recomputations(), before + 2);
    EXPECT_EQ(groups.value(QStringLiteral("traingroupId")).toInt(), 2);
    EXPECT_EQ(groups.value(QStringLiteral("CurHrsCountUnBoundNotConfirm")).toInt(), 0);

    auto* header = qobject_cast<BandedHeader*>(form.rowGrid()->horizontalHeader());
    ASSERT_NE(header, nullptr);
    // bandOf() takes a column number, so the field's index is looked up by name and the test does
    // not depend on the column order.
    EXPECT_EQ(header->bandOf(rows.fieldIndex(QStringLiteral("Hours"))),
              QStringLiteral("ساعت تدريس"));
    EXPECT_NE(form.splitter(), nullptr);
    EXPECT_EQ(form.pages()->tabText(1), QStringLiteral("چارت"));
}
