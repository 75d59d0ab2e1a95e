/*
 * Drives the side windows of the letter form against a test database: need trace, deleted letters,
 * change log, archive, weekday hours, unit letters and service history. Tests insert letters and
 * rows through the fixture, open a window directly or from the form, and compare its labels and
 * data sets with the expected data. Detail lists follow the current record of their master list,
 * so the cursor is moved with locate() or moveTo() before rows are read. Blocking windows need
 * their handler in place beforehand: onModal() for whole dialogs, ModalReplies for message
 * prompts.
 */
#include "core/data_set.h"
#include "letters/detail_hours.h"
#include "letters/detail_hours_form.h"
#include "letters/letter_archive_form.h"
#include "letters/letter_form_fixture.h"
#include "letters/letter_history_forms.h"
#include "letters/letter_store.h"
#include "letters/modal_replies.h"
#include "letters/org_signs_form.h"
#include "letters/trace_sign_rules_form.h"
#include "support/shots.h"
#include "widgets/data_grid.h"
#include "widgets/data_navigator.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

namespace
{

using rztest::ModalReplies;

// Saves a screenshot into the shots folder.
void shoot(QWidget* w, const QString& name)
{
    const QString dir = rztest::shotsDir();
    // Showing the widget and processing events come before grab(), so that layout and pending
    // paints are done when the picture is taken. A failed save fails the test without stopping it.
    w->show();
    QApplication::processEvents();
    EXPECT_TRUE(w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
}

// Runs `inside` on the first modal dialog of type T that opens, then closes it.
template <class T> void onModal(std::function<void(T*)> inside)
{
    // Call this before the action that opens the dialog, because a modal exec() returns only once
    // the dialog is closed. The timer fires inside the dialog's own event loop, and whatever
    // `inside` captures by reference must live until then.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, inside] {
        auto* d = qobject_cast<T*>(QApplication::activeModalWidget());
        // Nothing is open yet, or the active modal widget has another type; the next tick looks
        // again.
        if (!d) return;
        // Stopping comes first because `inside` may process events, as shoot() does, and a running
        // timer would then call it a second time. deleteLater() is used because this code runs
        // within the timer's own signal.
        timer->stop();
        timer->deleteLater();
        inside(d);
        // Ends the dialog's loop, so the call that opened it returns and the test goes on.
        d->reject();
    });
    timer->start(10);
}

class LetterSideWindowsTest : public rztest::LetterFormDbTest
{
protected:
    qint64 count(const QString& sql, const QVariantList& params = {})
    {
        return a().scalar(sql, params).toLongLong();
    }
    // The trace of the row of unit 501, post 1, maths (group 2) for the year.
    std::unique_ptr<letters::TTraceSignRules> trace(int hours, bool newRow = true, qint64 rowId = 0,
                                                    int tovra = 1, bool mayDelete = true)
    {
        // TraceSignRow() fills the window without showing it, so no event loop blocks the test.
        // Unit, post and field are fixed; the callers vary the hours, the status and whether the
        // row is already stored.
        auto t = std::make_unique<letters::TTraceSignRules>(a(), session, mayDelete);
        t->TraceSignRow(rowId, 501, 1, 201, QStringLiteral("دبيرستان فردوسي"),
                        QStringLiteral("دبير"), QStringLiteral("رياضي"), firstDay(), lastDay(),
                        hours, newRow, tovra);
        return t;
    }
};
RZ_INSTANTIATE_DB_TEST(LetterSideWindowsTest);

// ---- need trace ----

TEST_P(LetterSideWindowsTest, NeedTraceThroughItsWindow)
{
    // One line of the table below. setUp inserts the need and the competing rows, and result is
    // the exact label text, trailing spaces included.
    struct Case {
        const char* name;
        std::function<void()> setUp;
        int hours;
        bool newRow;
        int tovra;
        bool selfRow; // the traced row is stored and named by id
        const char* result;
        bool red;
        int others; // rows listed on the second tab
    };
    // Each call adds a new letter of person 9002 to hold the row, so these rows never belong to
    // the letter of the traced row.
    const auto other = [this](qint64 org, int post, const QVariant& field, int hours, int tovra,
                              int region = 1301) {
        return addRow(addHeader(9002, region), org, post, field, 2, hours, firstDay(), lastDay(),
                      tovra);
    };
    const QList<Case> cases = {
        {"no need rows", [&] { other(501, 1, 201, 20, 1); }, 10, true, 1, false, "نياز بي ربط",
         false, 1},
        {"new row over the need",
         [&] {
             // 25 - 20 - 10 = -5, so the traced row would exceed the need. The label turns red and
             // says the row will not be stored.
             addNeed(501, 2, 25);
             other(501, 1, 201, 20, 1);
         },
         10, true, 1, false, "عدم نياز !! اين سطر ذخيره نخواهد شد ", true, 1},
        {"unit-wide need counts every post",
         [&] {
             // The need names no post, so the 12 hours in post 4 count too: 40 - 12 - 10 = 18.
             addNeed(501, 2, 40);
             other(501, 4, 201, 12, 1);
         },
         10, true, 1, false, "نياز واحد اگر اين سطر ذخيره شود :  18", false, 1},
        {"a need of the post counts the post only",
         [&] {
             // The last argument ties the need to post 1. The row in post 4 is then neither
             // subtracted nor listed: 40 - 10 = 30.
             addNeed(501, 2, 40, 1);
             other(501, 4, 201, 12, 1);
         },
         10, true, 1, false, "نياز واحد اگر اين سطر ذخيره شود :  30", false, 0},
        {"status 91 counts the region's lump-sum rows",
         [&] {
             // This need has no unit. Only the status 91 row of region 1301 counts, giving 40 - 15
             // - 10 = 15; the 25 hours of region 1302 and the 7 hours of status 1 stay out.
             addNeed(QVariant(), 2, 40);
             other(502, 1, 201, 15, 91);
             other(503, 1, 201, 25, 91, 1302);
             other(501, 1, 201, 7, 1);
         },
         10, true, 91, false, "نياز واحد اگر اين سطر ذخيره شود :  15", false, 1},
        {"the row itself never counts", [&] { addNeed(501, 2, 30); }, 10, false, 1, true,
         "نياز واحد (پست) با احتساب اين ابلاغ: 20", false, 0},
        {"status 17 adds nothing, a row without field and hours 36",
         [&] {
             // The 20 hours of status 17 are ignored, and the row with field 0 and no hours counts
             // as 36: 60 - 36 - 10 = 14.
             addNeed(501, 2, 60);
             other(501, 1, 201, 20, 17);
             other(501, 1, 0, 0, 1);
         },
         10, true, 1, false, "نياز واحد اگر اين سطر ذخيره شود :  14", false, 1},
    };
    for (const Case& c : cases) {
        // The cases share one database, so leftovers of one would change the sums of the next.
        // Rows are removed before the letters that hold them.
        for (const char* t : {"b_need", "b_significations_detail", "b_significations_head"})
            a().exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        c.setUp();
        qint64 self = 0;
        // The stored row has the same 10 hours as the traced one. Counted twice against the need
        // of 30 it would leave 10; the expected 20 shows that it counts once.
        if (c.selfRow) self = addRow(addHeader(9001), 501, 1, 201, 2, c.hours);
        auto t = trace(c.hours, c.newRow, self, c.tovra);
        EXPECT_EQ(t->resultLabel()->text(), QString::fromUtf8(c.result)) << c.name;
        EXPECT_EQ(t->resultLabel()->styleSheet().contains(QStringLiteral("red")), c.red) << c.name;
        EXPECT_EQ(t->otherRows().recordCount(), c.others) << c.name;
        EXPECT_EQ(t->tabs()->currentIndex(), 0) << c.name;
        if (self) {
            EXPECT_FALSE(t->otherRows().locate(QStringLiteral("id"), self)) << c.name;
        }
    }
}

TEST_P(LetterSideWindowsTest, NeedTraceDeletesSelectedRowsInOneLoggedStep)
{
    addNeed(501, 2, 30);
    const qint64 h1 = addHeader(9002);
    // These rows take 10 + 12 = 22 of the 30 hours. A trace of 10 more comes to -2 and is refused
    // until they are gone.
    const qint64 r1 = addRow(h1, 501, 1, 201, 2, 10, firstDay(), lastDay(), 1, true);
    const qint64 r2 = addRow(h1, 501, 1, 201, 2, 12, firstDay(), lastDay(), 1, true);
    // Gives the letter a confirmed state and a sum of 22, so that the reset after the deletion can
    // be seen.
    a().exec(QStringLiteral("UPDATE b_significations_head SET isconfirmed = 1, hours = 22"));

    // without the delete right nothing can be deleted
    auto locked = trace(5, true, 0, 1, false);
    EXPECT_FALSE(locked->deleteButton()->isEnabled());
    locked->grid()->selectAll();
    // The call goes past the disabled button, which shows that the method itself refuses without
    // the right.
    locked->deleteSelected();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM b_significations_detail")), 2);

    auto t = trace(10);
    EXPECT_EQ(t->resultLabel()->text(), QStringLiteral("عدم نياز !! اين سطر ذخيره نخواهد شد "));
    ASSERT_EQ(t->otherRows().recordCount(), 2);
    {
        ModalReplies replies(a());
        // After a "No" both rows must remain. The prompt also has to appear with no transaction
        // open, so that waiting for the user does not hold one.
        replies.answers << QStringLiteral("No");
        t->findChild<QPushButton*>(QStringLiteral("BtnSelectAll"))->click();
        t->deleteSelected();
        ASSERT_EQ(replies.seen.size(), 1);
        EXPECT_TRUE(replies.seen[0].text.contains(
            QStringLiteral("تعداد 2 سطر ابلاغ حذف خواهد شد آيا ادامه مي دهيد ?")));
        EXPECT_EQ(replies.seen[0].openTransactions, 0);
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM b_significations_detail")), 2);
    {
        // No answer is queued this time, and the deletion goes ahead. The selection made before
        // the refused prompt still applies.
        ModalReplies replies(a());
        t->deleteSelected();
    }
    EXPECT_EQ(t->deletedCount(), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM b_significations_detail")), 0);
    // Each deleted row leaves a log entry and also a copy in the deleted table, which is tied to
    // the letter by hid.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM al_table_logs WHERE table_name = "
                                   "'b_significations_detail' AND log_type = 'DELETE' AND "
                                   "table_id_val IN (?, ?)"),
                    {r1, r2}),
              2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM b_significations_detail_deleted "
                                   "WHERE hid = ?"),
                    {h1}),
              2);
    const db::Rows head = a().query(
        QStringLiteral("SELECT isconfirmed, hours FROM b_significations_head WHERE id = ?"), {h1});
    // Deleting rows also withdraws the confirmation of the letter they belonged to.
    EXPECT_EQ(head[0]["isconfirmed"].toInt(), 0);
    EXPECT_EQ(head[0]["hours"].toInt(), 0); // the summary is recomputed
    // The open window recalculates after the deletion: 30 - 10 = 20, with no other rows left.
    EXPECT_EQ(t->resultLabel()->text(), QStringLiteral("نياز واحد اگر اين سطر ذخيره شود :  20"));
    EXPECT_EQ(t->otherRows().recordCount(), 0);
    shoot(t.get(), QStringLiteral("need_trace"));
}

TEST_P(LetterSideWindowsTest, LetterFormOpensTheTraceWithF1)
{
    addNeed(501, 2, 30);
    addRow(addHeader(9002), 501, 1, 201, 2, 20);
    addRow(addHeader(9001), 501, 1, 201, 2, 6);
    auto form = openForm();
    form->show();
    DataSet& h = form->sets().header();
    // Moving to the letter of 9001 also loads its single row, which is the one F1 traces.
    ASSERT_TRUE(h.locate(QStringLiteral("personnel_id"), 9001));
    ASSERT_EQ(form->sets().rows().recordCount(), 1);
    // Filled by the callback while the window is open and read after keyClick() has returned.
    // Checks on the window itself would come too late there.
    QString result, memo;
    onModal<letters::TTraceSignRules>([&](letters::TTraceSignRules* t) {
        result = t->resultLabel()->text();
        memo = t->memo()->toPlainText();
        shoot(t, QStringLiteral("need_trace_tab1"));
        t->tabs()->setCurrentIndex(1);
        shoot(t, QStringLiteral("need_trace_tab2"));
    });
    QApplication::setActiveWindow(form.get());
    form->rowsGrid()->setFocus();
    QTest::keyClick(form->rowsGrid(), Qt::Key_F1);
    // 30 needed, less 20 of the other person and 6 of the row itself, leaves 4.
    EXPECT_EQ(result, QStringLiteral("نياز واحد (پست) با احتساب اين ابلاغ: 4"));
    EXPECT_TRUE(memo.contains(QStringLiteral("نياز :30 ساعت در گروه1")));

    // a row without a unit is refused before the window opens
    ModalReplies replies(a());
    form->rowsNavigator()->click(DataNavigator::Insert);
    form->traceRow();
    EXPECT_EQ(replies.count(QStringLiteral("ابتدا واحد و تاريخ ابتدا و انتها را مشخص کنيد ")), 1);
    form->cancelEdits();
}

// ---- deleted letters, change log, archive ----

TEST_P(LetterSideWindowsTest, DeletedLettersAreListedInTheirRegionOnly)
{
    // The three letters end differently: own is deleted whole, kept loses one row, and foreign is
    // deleted in region 1302. The list should hold own and kept.
    const qint64 own = addHeader(9001);
    const qint64 ownRow = addRow(own, 501, 1, 201, 2, 24);
    const qint64 kept = addHeader(9002);
    addRow(kept, 502, 2, 101, 1, 20);
    const qint64 gone = addRow(kept, 501, 1, 201, 2, 4);
    const qint64 foreign = addHeader(9002, 1302);
    addRow(foreign, 503, 1, 201, 2, 24);

    auto form = openForm();
    DataSet& h = form->sets().header();
    // The navigators act on the current record, so the letter and its row are located before each
    // click.
    ASSERT_TRUE(h.locate(QStringLiteral("id"), kept));
    ASSERT_TRUE(form->sets().rows().locate(QStringLiteral("id"), gone));
    form->rowsNavigator()->click(DataNavigator::Delete);
    ASSERT_TRUE(h.locate(QStringLiteral("id"), own));
    form->headerNavigator()->click(DataNavigator::Delete);
    letters::deleteLetter(a(), foreign, 3); // another region's letter
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM b_significations_head WHERE id = ?"), {own}), 0);

    letters::TFrmListDeletedSigns list(a(), session);
    DataSet& heads = list.headers();
    ASSERT_EQ(heads.recordCount(), 2);
    EXPECT_FALSE(heads.locate(QStringLiteral("mainid"), foreign));
    // mainid carries the id the letter had before it was deleted, which is why it can be compared
    // with own.
    ASSERT_TRUE(heads.locate(QStringLiteral("mainid"), own));
    EXPECT_EQ(heads.text(QStringLiteral("personname")), QStringLiteral("علي احمدي"));
    EXPECT_EQ(heads.value(QStringLiteral("mregion_id")).toInt(), 1301);
    ASSERT_EQ(list.rows().recordCount(), 1);
    EXPECT_EQ(list.rows().value(QStringLiteral("mainid")).toLongLong(), ownRow);
    EXPECT_EQ(list.rows().value(QStringLiteral("mhour")).toInt(), 24);
    // a row deleted from a letter that stays is listed under its letter
    ASSERT_TRUE(heads.locate(QStringLiteral("mainid"), kept));
    ASSERT_EQ(list.rows().recordCount(), 1);
    EXPECT_EQ(list.rows().value(QStringLiteral("mainid")).toLongLong(), gone);

    // the popup shows the history of the grid clicked last
    list.resize(900, 500);
    shoot(&list, QStringLiteral("deleted_letters"));
    // The click makes the rows grid the last one used. Focus then moves to the headers without a
    // click, and the log must still be that of the row.
    QTest::mouseClick(list.rowsGrid()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    list.headerGrid()->setFocus();
    // The caller owns the returned window, so it is held in a unique_ptr.
    std::unique_ptr<letters::TFrmShowLog> log(list.showChangeLog());
    ASSERT_TRUE(log);
    ASSERT_GE(log->logs().recordCount(), 1);
    // Earlier entries may precede the deletion, so the check reads the last one.
    log->logs().last();
    EXPECT_EQ(log->logs().text(QStringLiteral("log_type")), QStringLiteral("حذف"));
    EXPECT_EQ(log->logs().value(QStringLiteral("table_id_val")).toLongLong(), gone);
    EXPECT_EQ(log->grid()->columnWidth(log->grid()->columnOfField(QStringLiteral("log_type"))),
              100);
    log->resize(720, 300);
    shoot(log.get(), QStringLiteral("change_log"));
}

TEST_P(LetterSideWindowsTest, ArchiveShowsEveryCopyOfTheYearWithItsRows)
{
    const qint64 hid = addHeader(9001, 1301, 6, QStringLiteral("42 "));
    addRow(hid, 501, 1, 201, 2, 20);
    ASSERT_TRUE(letters::copySignificationsToArchive(a(), hid));
    // The letter grows between the two copies, so the first holds one row and the second two. The
    // expected counts {1, 2} also fix the order, older copy first.
    addRow(hid, 502, 2, 101, 1, 4);
    ASSERT_TRUE(letters::copySignificationsToArchive(a(), hid));
    // An archived letter of person 9002, which must not appear among the two copies listed for
    // 9001.
    const qint64 other = addHeader(9002, 1301, 6, QStringLiteral("43 "));
    ASSERT_TRUE(letters::copySignificationsToArchive(a(), other));

    auto form = openForm();
    ASSERT_TRUE(form->sets().header().locate(QStringLiteral("id"), hid));
    // Stays -1 if the window never opens, which tells that failure apart from an empty archive.
    int lines = -1;
    QList<int> rowCounts;
    onModal<letters::TFrmSignification_Archive>([&](letters::TFrmSignification_Archive* w) {
        DataSet& heads = w->headers();
        lines = heads.recordCount();
        for (int i = 0; i < lines; ++i) {
            // Moving the header cursor reloads the rows. After the loop it rests on the last copy.
            heads.moveTo(i);
            rowCounts << w->rows().recordCount();
        }
        EXPECT_TRUE(w->personLabel()->text().contains(QStringLiteral("علي احمدي")));
        {
            ModalReplies replies(a());
            // Number 43 exists only in the letter of 9002, so there is nothing to move to: one
            // message appears and the cursor stays on 42.
            w->nextLetterNumber();
            EXPECT_EQ(replies.seen.size(), 1);
        }
        EXPECT_EQ(heads.text(QStringLiteral("letterno")), QStringLiteral("42 "));
        shoot(w, QStringLiteral("archive"));
    });
    form->show();
    QApplication::setActiveWindow(form.get());
    form->headerGrid()->setFocus();
    QTest::keyClick(form->headerGrid(), Qt::Key_F2, Qt::AltModifier);
    EXPECT_EQ(lines, 2);
    EXPECT_EQ(rowCounts, (QList<int>{1, 2}));
}

TEST_P(LetterSideWindowsTest, LetterFormShowsTheChangeLogOfTheGridInUse)
{
    const qint64 hid = addHeader(9001);
    const qint64 rid = addRow(hid, 501, 1, 201, 2, 24);
    letters::recTableLog(a(), QStringLiteral("b_significations_detail"), rid,
                         QStringLiteral("UPDATE"), 3);
    auto form = openForm();
    form->show();
    QApplication::setActiveWindow(form.get());
    form->rowsGrid()->setFocus();
    // Lets the focus change arrive first. The rowsFocused flag checked next tells which grid is in
    // use.
    QApplication::processEvents();
    ASSERT_TRUE(form->sets().rowsFocused);
    form->showChangeLog();
    letters::TFrmShowLog* log = nullptr;
    // The window is still open after the call, so it can be found among the top-level widgets.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* l = qobject_cast<letters::TFrmShowLog*>(w)) log = l;
    ASSERT_TRUE(log);
    ASSERT_EQ(log->logs().recordCount(), 1);
    EXPECT_EQ(log->logs().value(QStringLiteral("table_id_val")).toLongLong(), rid);
    delete log;
}

// ---- weekday hours ----

TEST_P(LetterSideWindowsTest, WeekdayMarksClashWithTheSamePersonsOtherRow)
{
    const qint64 hid = addHeader(9001);
    const qint64 first = addRow(hid, 501, 1, 201, 2, 24);
    const qint64 second = addRow(hid, 502, 2, 101, 1, 2);
    {
        letters::TFrmSignificationsDetailHours w(a(), 9001, first, 24);
        // Days count from 1 and hours from 0, while grid rows start at 0 and the hours begin in
        // column 1: setMark(1, 0) is item(0, 1), setMark(2, 0) is item(1, 1). Column 13 shows the
        // total of the day.
        EXPECT_TRUE(w.setMark(1, 0, true));
        EXPECT_TRUE(w.setMark(1, 1, true));
        EXPECT_EQ(w.totalLabel()->text(), QStringLiteral("ج: 2"));
        EXPECT_EQ(w.grid()->item(0, 13)->text(), QStringLiteral("2"));
        w.confirm();
        EXPECT_EQ(w.result(), QDialog::Accepted);
    }
    // Two hours were marked, but both lie on day 1 and share one stored record.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM b_significations_detail_hours "
                                   "WHERE detail_id = ?"),
                    {first}),
              1);

    letters::TFrmSignificationsDetailHours w(a(), 9001, second, 2);
    {
        ModalReplies replies(a());
        // The marks of the first row are in the database since confirm(). The same person cannot
        // be in a second unit at that hour, so the mark is refused and its box stays unchecked.
        EXPECT_FALSE(w.setMark(1, 0, true));
        ASSERT_EQ(replies.seen.size(), 1);
        EXPECT_TRUE(replies.seen[0].text.contains(
            QStringLiteral(" در روز و ساعت فوق در واحد  ( دبيرستان فردوسي )  حضور دارد ")));
    }
    EXPECT_EQ(w.grid()->item(0, 1)->checkState(), Qt::Unchecked);
    // another day, and the same hour on another day, are free
    EXPECT_TRUE(w.setMark(2, 0, true));
    EXPECT_TRUE(w.setMark(1, 2, true));
    EXPECT_TRUE(w.setMark(3, 5, true));
    {
        ModalReplies replies(a());
        w.confirm(); // three hours on a row of two
        ASSERT_EQ(replies.seen.size(), 1);
        EXPECT_TRUE(replies.seen[0].text.contains(QStringLiteral("مجموع ساعات بيش از 2 مي باشد ")));
    }
    // The refused total of 3 stores nothing at all, not even the two marks that would have fitted.
    EXPECT_NE(w.result(), QDialog::Accepted);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM b_significations_detail_hours "
                                   "WHERE detail_id = ?"),
                    {second}),
              0);
    EXPECT_TRUE(w.setMark(3, 5, false)); // clearing is never checked
    w.confirm();                         // a total equal to the row's hours is accepted
    EXPECT_EQ(w.result(), QDialog::Accepted);
    shoot(&w, QStringLiteral("weekday_hours"));

    // a new window starts from a fresh table with the stored marks
    letters::TFrmSignificationsDetailHours again(a(), 9001, second, 2);
    EXPECT_NE(again.sheet().tableName(), w.sheet().tableName());
    EXPECT_EQ(again.grid()->item(1, 1)->checkState(), Qt::Checked);
    EXPECT_EQ(again.grid()->item(0, 3)->checkState(), Qt::Checked);
    EXPECT_EQ(again.sheet().total(), 2);
}

TEST_P(LetterSideWindowsTest, RowsOfAnotherPeriodDoNotClash)
{
    const qint64 hid = addHeader(9001);
    // This row ends on 2026-12-20 and the next starts on 2027-01-01. With no day in common, the
    // same weekday and hour can be marked in both.
    const qint64 autumn = addRow(hid, 501, 1, 201, 2, 24, firstDay(), QDate(2026, 12, 20));
    const qint64 spring = addRow(hid, 502, 2, 101, 1, 24, QDate(2027, 1, 1), lastDay());
    letters::DetailHoursSheet a1(a(), 9001, autumn, 24);
    // The sheet is opened before its first mark. Its setMark() returns a message text, so an empty
    // string means the mark was taken.
    a1.open();
    EXPECT_TRUE(a1.setMark(4, 3, true).isEmpty());
    // Stores the mark so that the later sheets have something they could clash with.
    EXPECT_TRUE(a1.store());
    letters::DetailHoursSheet s1(a(), 9001, spring, 24);
    s1.open();
    EXPECT_TRUE(s1.setMark(4, 3, true).isEmpty());
    // another person's marks never clash
    const qint64 other = addRow(addHeader(9002), 501, 1, 201, 2, 24);
    letters::DetailHoursSheet o1(a(), 9002, other, 24);
    o1.open();
    EXPECT_TRUE(o1.setMark(4, 3, true).isEmpty());
}

// ---- unit letters and service history ----

TEST_P(LetterSideWindowsTest, UnitLettersListsTheRegionsUnitsAndTheYearsRows)
{
    // Adds the earlier year that the third letter below refers to.
    a().exec(QStringLiteral("INSERT INTO al_education_years (id, name, item_id) VALUES "
                            "(5, '1404-1405', 1404)"));
    addRow(addHeader(9001), 501, 1, 201, 2, 20);
    addRow(addHeader(9002), 501, 4, 201, 2, 6);
    addRow(addHeader(9002, 1301, 5), 502, 2, 101, 1, 24); // last year
    addRow(addHeader(9001, 1302), 503, 1, 201, 2, 8);     // another region

    letters::TFrmListOrgSigns w(a(), session);
    DataSet& units = w.units();
    // The region clerk's list keeps to the region: 503 is another region's.
    ASSERT_EQ(units.recordCount(), 2);
    EXPECT_FALSE(units.locate(QStringLiteral("org_id"), 503));
    ASSERT_TRUE(units.locate(QStringLiteral("org_id"), 501));
    EXPECT_EQ(w.rows().recordCount(), 2);
    EXPECT_EQ(w.rows().text(QStringLiteral("personnel_name")), QStringLiteral("احمدي علي"));
    ASSERT_TRUE(units.locate(QStringLiteral("org_id"), 502));
    EXPECT_EQ(w.rows().recordCount(), 0); // only the session's year

    // Both 501 and 502 match "50", so the two units stay listed.
    w.codeEdit()->setText(QStringLiteral("50"));
    EXPECT_EQ(units.recordCount(), 2);
    // The stored name has the Arabic yeh, so the search must treat both letters as equal. Typing a
    // name also empties the code box, so the new filter replaces the old one.
    w.nameEdit()->setText(QStringLiteral("فردوسی")); // typed with the Persian yeh
    EXPECT_TRUE(w.codeEdit()->text().isEmpty());
    ASSERT_EQ(units.recordCount(), 1);
    EXPECT_EQ(units.value(QStringLiteral("org_id")).toLongLong(), 501);
    EXPECT_EQ(w.rows().recordCount(), 2);

    const QString path = rztest::testTempDir() + QStringLiteral("/org_signs.xlsx");
    w.exportRows(path);
    EXPECT_GT(QFileInfo(path).size(), 0);
    w.nameEdit()->clear();
    w.resize(1100, 600);
    shoot(&w, QStringLiteral("unit_letters"));
}

TEST_P(LetterSideWindowsTest, ServiceHistoryListsTheRecordsWhoseLookupsExist)
{
    // Gives each lookup table an entry with id 1, the value that the person 9001 and the usable
    // records point to.
    for (const char* t : {"p_event_states", "al_isargari", "b_guilds", "p_employee_statuses",
                          "b_marriage_types", "b_employee_fields"})
        a().exec(
            QStringLiteral("INSERT INTO %1 (id, name) VALUES (1, 'يك')").arg(QLatin1String(t)));
    // Only 9001 gets these codes. Person 9002 stays without them, which keeps record 400 off the
    // list.
    a().exec(QStringLiteral("UPDATE p_master_1 SET f_rgm = 1, f_ras = 1, f_vah = 1, f_tah = 1 "
                            "WHERE f_cod = 9001"));
    // The period is one year less a day: from 2022-03-21 it ends on 2023-03-20. Person, start,
    // number and state are the only inputs.
    const auto record = [&](qint64 person, const QDate& from, int state, const QString& no) {
        a().exec(QStringLiteral("INSERT INTO p_event_org_histories (f_num, f_ser, f_g, f_h, f_i, "
                                "f_j, f_vaz, f_a, f_b, f_c, f_d, f_e, f_mag, f_pst, f_rsh) "
                                "VALUES (?, 1, ?, ?, ?, ?, ?, 1, 1, 1, 'تهران', 1, 'رضايي', 3, "
                                "'رياضي')"),
                 {person, from, from.addYears(1).addDays(-1), from, no, state});
    };
    record(9001, QDate(2020, 3, 21), 1, QStringLiteral("100"));
    record(9001, QDate(2022, 3, 21), 1, QStringLiteral("200"));
    record(9001, QDate(2023, 3, 21), 7, QStringLiteral("300")); // unknown state
    record(9002, QDate(2022, 3, 21), 1, QStringLiteral("400")); // person without lookups

    letters::TFrmShowOrgHistory w(a(), true, 9001);
    // isVisibleTo() tells whether the button would appear together with its window. isVisible()
    // would be false here in any case, because the window has not been shown.
    EXPECT_FALSE(w.exitButton()->isVisibleTo(&w));
    // Of the three records of 9001, number 300 drops out because state 7 has no entry.
    ASSERT_EQ(w.records().recordCount(), 2);
    EXPECT_EQ(w.records().text(QStringLiteral("f_j")), QStringLiteral("200")); // newest first
    EXPECT_EQ(w.detail(QStringLiteral("f_g"))->text(), QStringLiteral("1401/01/01"));
    EXPECT_EQ(w.detail(QStringLiteral("statename"))->text(), QStringLiteral("استان يك"));
    EXPECT_EQ(w.detail(QStringLiteral("magpostname"))->text(), QStringLiteral("مدير"));
    w.resize(900, 520);
    shoot(&w, QStringLiteral("service_history"));
    // The same window is reused for the next person, so the detail fields must be emptied and not
    // keep the values of 9001.
    w.OpenServiceHistory(9002);
    EXPECT_EQ(w.records().recordCount(), 0);
    EXPECT_TRUE(w.detail(QStringLiteral("f_j"))->text().isEmpty());

    // Alt+F3 of the letter form, for a person without records
    addHeader(9002);
    auto form = openForm();
    ASSERT_TRUE(form->sets().header().locate(QStringLiteral("personnel_id"), 9002));
    ModalReplies replies(a());
    // Record 400 exists but is not listed, so the form answers as it would for a person with no
    // records.
    form->serviceHistory();
    EXPECT_EQ(replies.count(QStringLiteral("پرسنل فوق فاقد سوابق دولتي مي باشد")), 1);
}

} // namespace
