/*
 * Runs the windows and commands that prepare next year's letters, along with the letter group
 * dialog, the list of personnel without letters and the yearly letter table, against a test
 * database. The fixture stores two letters of year 6 in region 1301, and year 7 as the year that
 * follows; tests that need next-year letters call copy() first. Each test then drives a command or
 * window and compares the texts, data sets or stored rows with that known start. Message boxes
 * would block a test, so a ModalReplies or PrintDialogs object has to exist before the call that
 * opens one.
 */
#include "core/data_set.h"
#include "core/data_set_model.h"
#include "letters/group_trans_form.h"
#include "letters/group_trans_logic.h"
#include "letters/modal_replies.h"
#include "letters/next_year_commands.h"
#include "letters/next_year_form.h"
#include "letters/next_year_sets.h"
#include "letters/next_year_view_form.h"
#include "letters/non_sign_personnel_form.h"
#include "letters/print_dialogs.h"
#include "letters/print_signs_next_year_form.h"
#include "letters/year_letters_form.h"
#include "platform/jalali.h"
#include "server/common/school_year.h"
#include "server/letters/next_year_letters.h"
#include "server/letters_fixture.h"
#include "support/file_mode.h"
#include "widgets/data_grid.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QStyledItemDelegate>
#include <QTableWidget>

namespace
{

using server::jalaliDay;

// Saves a picture of the window when REZ_SCREENSHOT_DIR names a folder (for looking at the layout).
void shot(QWidget* w, const char* name)
{
    // Without the variable nothing is shown or saved, so a test must not count on this call to
    // make its window visible.
    const QString dir = qEnvironmentVariable("REZ_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    w->resize(1200, 700);
    w->show();
    // Lets the event loop deliver the pending layout and paint events before the picture is taken.
    QTest::qWait(30);
    w->grab().save(QDir(dir).filePath(QLatin1String(name) + QStringLiteral(".png")));
}

QString fieldValue(const QList<letters::SheetField>& fields, const QString& caption)
{
    for (const auto& f : fields)
        if (f.caption == caption) return f.value;
    return QStringLiteral("<none>");
}

class NextYearFormsTest : public rztest::LettersDbTest
{
protected:
    void SetUp() override
    {
        LettersDbTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function; without this
        // check the statements below would still run on a database that is not ready.
        if (IsSkipped() || HasFatalFailure()) return;
        session = letterSession();
        session.RegionName = QStringLiteral("ناحيه يك");
        session.YearName = QStringLiteral("1405-1406");
        // The year after 6 has to exist here, since the copied and newly entered letters are
        // stored under its id, 7.
        a().exec(QStringLiteral("INSERT INTO al_education_years (id, name, item_id) VALUES "
                                "(7, '1406-1407', 1406)"));
        a().exec(QStringLiteral(
            "INSERT INTO al_parameters (paramname, paramvalue) VALUES ('THISYEAR', '6')"));
        a().exec(QStringLiteral("UPDATE p_employee_types SET darsad_eblagh = 100 WHERE id = 1"));
        a().exec(QStringLiteral("UPDATE p_master_1 SET f_vsh = 1, f_vah = 1"));
        // The school year runs from 1 Mehr to 31 Shahrivar of the following Jalali year; copied
        // rows are expected exactly one year later.
        start = jalaliDay(1405, 7, 1);
        end = jalaliDay(1406, 6, 31);
        // Person 9001 has 20 + 4 hours in two units, person 9002 has 24 in one. Many expected
        // numbers rest on this: two letters, three rows, and 24 as the first line's hours only for
        // 9002.
        head1 = addHeader(9001);
        addRow(head1, 501, 1, 201, 2, 20, start, end);
        addRow(head1, 502, 2, 101, 1, 4, start, end);
        head2 = addHeader(9002);
        addRow(head2, 501, 1, 201, 2, 24, start, end);
    }

    int count(const QString& sql) { return a().scalar(sql).toInt(); }
    // Copies year 6 of region 1301 directly, without the questions that copyToNextYearCommand
    // asks.
    void copy() { server::copyLettersToNextYear(a(), 6, 1301); }

    // A test changes its own copy of the session before it builds the window or dialog that is to
    // use it.
    foundation::Session session;
    QDate start, end;
    qint64 head1 = 0, head2 = 0;
};

TEST_P(NextYearFormsTest, CopyCommandAsksBeforeReplacingAndTellsTheCount)
{
    QStringList notices;
    // Keeps only the text of a notice; the first argument is ignored.
    const letters::Notice notice = [&](const QString&, const QString& text) { notices << text; };
    {
        rztest::ModalReplies replies(a());
        replies.answers = {QStringLiteral("No")};
        letters::copyToNextYearCommand(a(), session, notice);
        EXPECT_EQ(replies.texts(),
                  QStringList{QStringLiteral("آيا كپي ابلاغ هاي امسال به سال بعد انجام شود ؟")});
    }
    // The count takes the current year's id, 6, and looks at the letters of the year after it.
    EXPECT_EQ(server::nextYearLetterCount(a(), 6, 1301), 0);
    {
        rztest::ModalReplies replies(a());
        // No answers are set here, so the replies object's default lets the copy go ahead.
        letters::copyToNextYearCommand(a(), session, notice);
    }
    EXPECT_EQ(notices, QStringList{QStringLiteral("کپي ابلاغ براي 2 ابلاغ انجام شد")});
    EXPECT_EQ(server::nextYearLetterCount(a(), 6, 1301), 2);
    {
        // the second run asks whether the two letters may go, and No keeps them
        rztest::ModalReplies replies(a());
        // One answer per question in the order they appear: Yes to copying, No to replacing what
        // is already there.
        replies.answers = {QStringLiteral("Yes"), QStringLiteral("No")};
        letters::copyToNextYearCommand(a(), session, notice);
        ASSERT_EQ(replies.seen.size(), 2);
        EXPECT_TRUE(replies.seen[1].text.contains(
            QStringLiteral("تعداد2ابلاغ براي سال بعد ساماندهي شده است")));
        // A box may stay open for as long as the user likes, so no transaction may be open
        // meanwhile, or its locks would hold up others.
        EXPECT_EQ(replies.maxOpenTransactions(), 0);
    }
    // Still the single notice of the first copy: a run that is turned down reports nothing.
    EXPECT_EQ(notices.size(), 1);
}

TEST_P(NextYearFormsTest, DeleteCommandCountsAsksAndDeletes)
{
    QStringList notices;
    const letters::Notice notice = [&](const QString&, const QString& text) { notices << text; };
    {
        // With no next-year letters the command ends in a notice and deletes nothing.
        rztest::ModalReplies replies(a());
        letters::deleteNextYearCommand(a(), session, notice);
    }
    EXPECT_EQ(notices, QStringList{QStringLiteral("ابلاغ ساماندهي براي سال بعد ذخيره نشده است")});
    copy();
    {
        rztest::ModalReplies replies(a());
        letters::deleteNextYearCommand(a(), session, notice);
        // Two questions come before the deletion, and the second one names how many letters will
        // go.
        ASSERT_EQ(replies.seen.size(), 2);
        EXPECT_TRUE(replies.seen[1].text.contains(
            QStringLiteral("تعداد 2 ابلاغ ساماندهي سال بعد حذف خواهد شد")));
    }
    EXPECT_EQ(notices.last(), QStringLiteral("ابلاغهاي ساماندهي سال بعد حذف شد"));
    EXPECT_EQ(server::nextYearLetterCount(a(), 6, 1301), 0);
    // This year's two letters must survive; only the copies under year 7 are removed.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM b_significations_head WHERE year_id = 6")),
              2);
}

TEST_P(NextYearFormsTest, PrintListPrintsTheTickedNextYearLettersWithFourLines)
{
    // It lies in year 7 already, so only the region can keep it out of the list; with it the count
    // below would be 3.
    const qint64 other = addHeader(9002, 1302, 7); // another region's next-year letter
    addRow(other, 503, 1, 201, 2, 10, start, end);
    copy();
    letters::TFrmPrintSignsNextYear form(a(), session);
    // The form lives on the stack. Were it left to delete itself on close, the same object would
    // be destroyed twice.
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.OpenNextYearPrintList();
    ASSERT_EQ(form.list().recordCount(), 2);
    shot(&form, "print_next_year");
    {
        rztest::PrintDialogs dialogs;
        // Nothing is ticked yet, so the user gets a message and no preview opens.
        form.printSelected();
        EXPECT_EQ(dialogs.messages,
                  QStringList{QStringLiteral("ابتدا يک يا چند پرسنل را انتخاب کنيد")});
        EXPECT_TRUE(dialogs.previews.isEmpty());
    }
    form.selectAll();
    {
        rztest::PrintDialogs dialogs;
        form.printSelected();
        // Both letters go into one preview with a page each, not into two previews.
        ASSERT_EQ(dialogs.previews.size(), 1);
        EXPECT_EQ(dialogs.previews[0].pages, 2);
    }
    const QList<letters::LetterSheet>& sheets = form.lastSheets();
    ASSERT_EQ(sheets.size(), 2);
    for (const letters::LetterSheet& s : sheets) {
        EXPECT_EQ(s.title, QStringLiteral("ابلاغ پرسنلي"));
        // Every sheet has four lines however few rows the letter has; the rest are blank ones, two
        // for 9001 and three for 9002.
        EXPECT_EQ(s.lines.size(), 4);
        EXPECT_EQ(fieldValue(s.closing, QStringLiteral("نسخه")),
                  QStringLiteral(" ساماندهي سال تحصيلي جديد"));
        EXPECT_EQ(fieldValue(s.closing, QStringLiteral("مقام مسوول")), QString());
        EXPECT_EQ(fieldValue(s.header, QStringLiteral("سال تحصيلي")), QStringLiteral("1406-1407"));
    }
    // 9001's letter: two rows, newest start first, then two blank lines
    const letters::LetterSheet& first =
        sheets[0].lines.first().hours == QStringLiteral("24") ? sheets[1] : sheets[0];
    // The sheets may come in either order, so 9001's was found by its hours: only 9002's letter
    // begins with 24.
    EXPECT_FALSE(first.lines[1].blank);
    EXPECT_TRUE(first.lines[2].blank);
    EXPECT_EQ(first.lines[0].start, QStringLiteral("1406/07/01"));
}

TEST_P(NextYearFormsTest, ViewListsTheRegionsUnitsWithNextYearRows)
{
    const qint64 other = addHeader(9002, 1302, 7);
    // The header belongs to region 1302 but the row to unit 501, so the view must select by the
    // unit's region and not by the letter's.
    addRow(other, 501, 1, 201, 2, 10, start, end); // another region's row in a unit of ours
    copy();
    letters::TFrmSignificationNextYearView view(a(), session);
    view.setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_EQ(view.yearLabel()->text(), QStringLiteral("1406-1407"));
    DataSet& units = view.units();
    ASSERT_EQ(units.recordCount(), 2); // 501 and 502; 503 is of another region
    ASSERT_TRUE(units.locate(QStringLiteral("id"), 501));
    // The copied rows of 9001 and 9002 and the other region's row. Moving to another unit refills
    // the letters, as the next lines show.
    EXPECT_EQ(view.letters().recordCount(), 3);
    ASSERT_TRUE(units.locate(QStringLiteral("id"), 502));
    ASSERT_EQ(view.letters().recordCount(), 1);
    EXPECT_EQ(view.letters().value(QStringLiteral("f_cod")).toLongLong(), 9001);
    EXPECT_EQ(DateTimeToJalali(db::toDate(view.letters().value(QStringLiteral("startdate")))),
              QStringLiteral("1406/07/01"));

    // "بازخواني" reads the units again under the same titles.
    view.show();
    auto* grid = view.findChild<DataGrid*>(QStringLiteral("GrdUnits"));
    ASSERT_NE(grid, nullptr);
    // Reads the titles afresh at each call, in the order of the visible columns, so the lists
    // before and after the refresh can be compared.
    const auto titles = [grid] {
        QStringList out;
        for (int c : grid->visibleColumns())
            out << grid->model()->headerData(c, Qt::Horizontal).toString();
        return out;
    };
    const QStringList before = titles();
    EXPECT_EQ(before, (QStringList{QStringLiteral("کد واحد"), QStringLiteral("نام واحد"),
                                   QStringLiteral("نوع واحد سازماني"), QStringLiteral("مقطع"),
                                   QStringLiteral("نوبت")}));
    QAbstractButton* refresh = nullptr;
    // The caption may be the button's text or only its tooltip, so both are tried.
    for (QAbstractButton* b : view.findChildren<QAbstractButton*>())
        if (b->text() == QStringLiteral("بازخواني") || b->toolTip() == QStringLiteral("بازخواني"))
            refresh = b;
    ASSERT_NE(refresh, nullptr);
    QTest::mouseClick(refresh, Qt::LeftButton);
    // Reading the units again must not bring back raw field names or hidden columns.
    EXPECT_EQ(titles(), before);
    shot(&view, "next_year_view");
}

TEST_P(NextYearFormsTest, EditorSavesAHeaderWithItsCheckedRow)
{
    letters::TFrmSignificationNextYear form(a(), session);
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    letters::NextYearSets& sets = form.sets();
    EXPECT_EQ(sets.nextYearId().toInt(), 7);
    DataSet& h = sets.header();
    DataSet& r = sets.rows();
    EXPECT_EQ(h.recordCount(), 0);
    // The header comes first, then its row; the person belongs to the header, the unit, post and
    // hours to the row.
    h.append();
    h.set(QStringLiteral("personnel_id"), 9001);
    r.append();
    // A new row starts with the dates of next year's school year, before anything is typed.
    EXPECT_EQ(db::toDate(r.value(QStringLiteral("start_date"))), jalaliDay(1406, 7, 1));
    EXPECT_EQ(db::toDate(r.value(QStringLiteral("end_date"))), jalaliDay(1407, 6, 31));
    r.set(QStringLiteral("org_id"), 501);
    r.set(QStringLiteral("post_id"), 1);
    r.set(QStringLiteral("hours"), 24);
    r.set(QStringLiteral("train_type_id"), 1);
    {
        // the row check refuses: a teacher's post needs a field
        rztest::ModalReplies replies(a());
        // The field is still missing, so the save stops with the check's message.
        form.save();
        EXPECT_EQ(replies.texts(),
                  QStringList{QStringLiteral("براي اين پست بايد رشته تدريس را مشخص نماييد")});
        EXPECT_EQ(replies.maxOpenTransactions(), 0);
    }
    // A refused row must not leave a header behind: header and row are stored together or not at
    // all.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM b_significations_head WHERE year_id = 7")),
              0);
    // The refused row is still open with its values, so supplying the field is enough to save it.
    r.set(QStringLiteral("train_field_id"), 201);
    form.save();
    EXPECT_FALSE(r.isEditing());
    const db::Rows stored = a().query(QStringLiteral(
        "SELECT h.region_id, h.hours, h.mainorg_id, d.train_group_id, d.isconfirmed "
        "FROM b_significations_head h INNER JOIN b_significations_detail d ON d.hid = h.id "
        "WHERE h.year_id = 7"));
    // The inner join gives a record only if the header and its row were both stored and are linked
    // through hid.
    ASSERT_EQ(stored.size(), 1);
    // The test did not enter these values. The region matches the session's, the hours and main
    // unit match the single row, and group 2 goes with field 201.
    EXPECT_EQ(stored[0].integer(QStringLiteral("region_id")), 1301);
    EXPECT_EQ(stored[0].integer(QStringLiteral("hours")), 24);
    EXPECT_EQ(stored[0].integer(QStringLiteral("mainorg_id")), 501);
    EXPECT_EQ(stored[0].integer(QStringLiteral("train_group_id")), 2);

    // a person's rows of this year come in with one press
    form.copyPersonRows();
    // The row just saved plus 9001's two rows of this year: 1 + 2 = 3.
    EXPECT_EQ(sets.rows().recordCount(), 3);
    shot(&form, "next_year_editor");
}

TEST_P(NextYearFormsTest, EditorListsOnlyTheSessionsRegion)
{
    // The same person 9002 also gets a letter in region 1302, so the search below would find two
    // letters if the region were not respected.
    const qint64 other = addHeader(9002, 1302, 7);
    addRow(other, 503, 1, 201, 2, 10, start, end);
    copy();
    letters::TFrmSignificationNextYear form(a(), session);
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_EQ(form.sets().header().recordCount(), 2);
    // Setting the text filters at once, with no button to press; only 9002's copied letter
    // remains.
    form.searchEdit()->setText(QStringLiteral("9002"));
    EXPECT_EQ(form.sets().header().recordCount(), 1);
}

TEST_P(NextYearFormsTest, GroupMovesAreCheckedAndRefusedWithTheirReasons)
{
    using letters::checkGroupMove;
    // The arguments are the present group, the wanted group, the region and the year.
    EXPECT_TRUE(checkGroupMove(a(), 1, 2, 1301, 6).allowed);
    // no fee-paid row: moving to group 3 means nothing (and 9001, 9002 lack confirmed letters)
    letters::GroupMove m = checkGroupMove(a(), 1, 3, 1301, 6);
    EXPECT_FALSE(m.allowed);
    EXPECT_TRUE(m.lines.contains(QStringLiteral("کد پرسنل : 9001 علي احمدي")));
    // With the letters confirmed those reasons fall away, which leaves the missing fee-paid row as
    // the last line.
    a().exec(QStringLiteral("UPDATE b_significations_head SET isconfirmed = 1"));
    m = checkGroupMove(a(), 1, 3, 1301, 6);
    EXPECT_FALSE(m.allowed);
    EXPECT_EQ(m.lines.last(),
              QStringLiteral("ابلاغ کسر ساعت وجود ندارد و انتقال به گروه ابلاغ 3 بي معني است"));

    // a fee-paid row of 9002 in group 2 and a reduced row of 9001 in the same group and section
    a().exec(QStringLiteral("UPDATE p_master_1 SET f_jnc = 1"));
    const qint64 fee = addRow(head2, 501, 1, 201, 2, 6, start, end);
    // Type 2 makes the new row of 9002 a fee-paid one, which a move to group 3 needs.
    a().exec(QStringLiteral("UPDATE b_significations_detail SET train_type_id = 2 WHERE id = ?"),
             {fee});
    // Only 9001's row in unit 501 is marked as reduced; the one in unit 502 is in another group
    // and stays as it was.
    a().exec(QStringLiteral("UPDATE b_significations_detail SET status_in_tovra = 17 "
                            "WHERE hid = ? AND org_id = 501"),
             {head1});
    m = checkGroupMove(a(), 1, 3, 1301, 6);
    EXPECT_FALSE(m.allowed);
    EXPECT_EQ(m.lines.first(), QStringLiteral("پرسنل : 9001,واحد : 501 ,گروه تدريس : 2  کسر ساعت "
                                              "خورده درحالي که در همين جنسيت و مقطع ابلاغ حق "
                                              "التدريس داريم  "));
    // the person with the fee-paid row is exempted in the region: nothing is in the way
    a().exec(QStringLiteral("INSERT INTO b_haghtad_allowed (personnel_id, region_id, year_id) "
                            "VALUES (9002, 1301, 6)"));
    // The exemption takes 9002's row out of the check. The conflict goes away, but so does the
    // only fee-paid row, and the move is refused all the same.
    m = checkGroupMove(a(), 1, 3, 1301, 6);
    EXPECT_FALSE(m.allowed); // and so no fee-paid combination is left either
    EXPECT_FALSE(m.lines.first().startsWith(QStringLiteral("پرسنل : ")));

    // back from group 3 while a row is still in group 3
    a().exec(QStringLiteral("UPDATE b_significations_detail SET grp = 3 WHERE id = ?"), {fee});
    m = checkGroupMove(a(), 3, 1, 1301, 6);
    EXPECT_FALSE(m.allowed);
    // value(1) gives an empty string if there is no second line, so the test fails cleanly where
    // an index out of range would abort it.
    EXPECT_EQ(m.lines.value(1),
              QStringLiteral("کد پرسنل : 9002 , واحد سازماني : 501 , گروه تدريس : 2"));
}

TEST_P(NextYearFormsTest, GroupDialogRepairsMovesAndEndsTheProgram)
{
    // Group 4 is not one the dialog accepts; merely opening it must put the stored value back to
    // 1.
    a().exec(QStringLiteral(
        "INSERT INTO al_parameters (paramname, paramvalue) VALUES ('THISGRP', '4')"));
    // Asks the database each time, so it shows what was really written and not what the dialog
    // believes.
    const auto group = [&] {
        return a()
            .scalar(QStringLiteral("SELECT paramvalue FROM al_parameters WHERE paramname = "
                                   "'THISGRP'"))
            .toString();
    };
    // the group is one for every region: the administrator moves it
    session.IsAdmin = true;
    int ended = 0;
    // a data folder that does not exist yet: the file goes there, the folder is made
    const QString dataFolder = QDir(rztest::testTempDir()).filePath(QStringLiteral("grp_data/new"));
    // Removes the parent folder, grp_data, so that leftovers of an earlier run cannot hide whether
    // the dialog makes both levels.
    QDir(QFileInfo(dataFolder).absolutePath()).removeRecursively();
    const QByteArray oldData = qgetenv("REZARORUZU_DATA");
    qputenv("REZARORUZU_DATA", dataFolder.toUtf8());
    {
        letters::TfrmGroupTrans dialog(a(), session, [&] { ++ended; });
        // The variable is put back right after the dialog is built, before any check can leave the
        // test early. The dialog still uses the folder it read while being built, as the file path
        // below shows.
        if (oldData.isEmpty())
            qunsetenv("REZARORUZU_DATA");
        else
            qputenv("REZARORUZU_DATA", oldData);
        EXPECT_EQ(dialog.currentGroup(), 1);
        EXPECT_EQ(group(), QStringLiteral("1"));
        // to group 3: refused, the reasons shown and kept in a file
        dialog.slider()->setValue(3);
        {
            rztest::ModalReplies replies(a());
            QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
            EXPECT_EQ(replies.texts(),
                      QStringList{QStringLiteral("تغيير گروه ابلاغ امکان پذير نيست . به پيام هاي "
                                                 "سيستم توجه فرماييد")});
        }
        // After a refusal the slider returns to the group that is really in force.
        EXPECT_EQ(dialog.slider()->value(), 1);
        // The dialog has not been shown, so isVisible() would be false in any case; isHidden()
        // tells whether the memo itself was hidden.
        EXPECT_FALSE(dialog.memo()->isHidden());
        EXPECT_FALSE(dialog.saveButton()->isHidden());
        shot(&dialog, "group_trans");
        const QString file = QDir(dataFolder).filePath(QStringLiteral("grp.log"));
        EXPECT_EQ(dialog.fileEdit()->text(), file);
        {
            // Saving is expected to succeed without any box; if one does appear, its text is
            // printed with the failure.
            rztest::ModalReplies replies(a());
            QTest::mouseClick(dialog.saveButton(), Qt::LeftButton);
            EXPECT_TRUE(replies.texts().isEmpty()) << replies.texts().join(u'/').toStdString();
        }
        // persons' codes and names: the file is the user's alone
        EXPECT_EQ(rztest::modeOf(file), 0600);
        QFile saved(file);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        EXPECT_TRUE(QString::fromUtf8(saved.readAll()).contains(QStringLiteral("کد پرسنل : 9001")));
        EXPECT_EQ(group(), QStringLiteral("1"));
        // The refused move changed neither the stored group nor let the program end.
        EXPECT_EQ(ended, 0);

        // to group 2: asked, written, the program ends
        dialog.slider()->setValue(2);
        rztest::ModalReplies replies(a());
        QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
        // First the question whether the user is sure, then the message that the program must be
        // started again.
        ASSERT_EQ(replies.seen.size(), 2);
        EXPECT_TRUE(replies.seen[0].text.contains(QStringLiteral("آيا مطمئن هستيد؟")));
        EXPECT_EQ(replies.seen[1].text,
                  QStringLiteral("براي اعمال تغييرات سيستم بايد دوباره اجرا شود"));
    }
    EXPECT_EQ(group(), QStringLiteral("2"));
    // The callback runs once, for the move that was accepted, and not for the refused one.
    EXPECT_EQ(ended, 1);
    // A missing parameter is repaired like a wrong one: opening the dialog writes group 1 again.
    a().exec(QStringLiteral("DELETE FROM al_parameters WHERE paramname = 'THISGRP'"));
    letters::TfrmGroupTrans repaired(a(), session, {});
    EXPECT_EQ(repaired.currentGroup(), 1);
    EXPECT_EQ(group(), QStringLiteral("1"));
}

TEST_P(NextYearFormsTest, ARegionUserSeesTheGroupAndCannotMoveIt)
{
    session.IsAdmin = false;
    session.RegionIdText = QStringLiteral("1301");
    letters::TfrmGroupTrans dialog(a(), session, {});
    // The label's isVisible() below is true only if the dialog itself is on screen.
    dialog.show();
    EXPECT_FALSE(dialog.slider()->isEnabled());
    EXPECT_FALSE(dialog.okButton()->isEnabled());
    auto* kept = dialog.findChild<QLabel*>(QStringLiteral("LblRegionKept"));
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(kept->isVisible());
    shot(&dialog, "group_trans_region");
    // keys do not move it either
    dialog.slider()->setFocus();
    // Right would move an enabled slider and Return could press the OK button, so both ways round
    // the mouse are tried.
    QTest::keyClick(dialog.slider(), Qt::Key_Right);
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT paramvalue FROM al_parameters WHERE paramname = "
                                        "'THISGRP'"))
                  .toString(),
              QStringLiteral("1"));
}

TEST_P(NextYearFormsTest, NonSignPersonnelUsesThePayrollMonth)
{
    {
        // The year is looked for first: with neither parameter stored, only the message about the
        // year appears.
        rztest::ModalReplies replies(a());
        letters::TfrmNonSignPersonnel form(a(), session);
        form.setAttribute(Qt::WA_DeleteOnClose, false);
        form.openList();
        EXPECT_EQ(replies.texts(),
                  QStringList{QStringLiteral("سال جاري مشخص نشده است . لطفا از منوي مديريت ، "
                                             "آيتم پارامترهاي سيستمي اقدام نماييد")});
    }
    a().exec(QStringLiteral(
        "INSERT INTO al_parameters (paramname, paramvalue) VALUES ('PAYROLLYEAR', '1405')"));
    {
        // Now the year is known and the month is not, so the second message takes its place.
        rztest::ModalReplies replies(a());
        letters::TfrmNonSignPersonnel form(a(), session);
        form.setAttribute(Qt::WA_DeleteOnClose, false);
        form.openList();
        EXPECT_EQ(replies.texts(),
                  QStringList{QStringLiteral("ماه جاري تنظيم نشده است . از منوي مديريت ، آيتم "
                                             "پارامترهاي سيستمي اقدام نماييد")});
    }
    a().exec(QStringLiteral(
        "INSERT INTO al_parameters (paramname, paramvalue) VALUES ('PAYROLLMONTH', '7')"));
    // Person 9007 has no letter at all, while the rows of 9001 and 9002 cover the reference day;
    // so the list holds exactly one name.
    a().exec(QStringLiteral(
        "INSERT INTO p_master_1 (f_cod, f_nam, f_fam, f_mna, f_vsh) VALUES (9007, 'سارا', "
        "'امیني', 1301, 1)"));
    letters::TfrmNonSignPersonnel form(a(), session);
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.openList();
    // The reference day is the first of the payroll month: year 1405 and month 7 give 1405/07/01.
    EXPECT_EQ(form.referenceDay(), jalaliDay(1405, 7, 1));
    ASSERT_EQ(form.list().recordCount(), 1);
    EXPECT_EQ(form.list().value(QStringLiteral("f_cod")).toLongLong(), 9007);
    EXPECT_EQ(form.countLabel()->text(), QStringLiteral("تعداد پرسنل: 1"));
    shot(&form, "non_sign_personnel");

    // a two-digit year is of the 1300s
    a().exec(QStringLiteral("UPDATE al_parameters SET paramvalue = '90' WHERE paramname = "
                            "'PAYROLLYEAR'"));
    a().exec(QStringLiteral("UPDATE al_parameters SET paramvalue = '11' WHERE paramname = "
                            "'PAYROLLMONTH'"));
    // Asked of the function directly, with no window: 90 becomes 1390, and month 11 gives
    // 1390/11/01.
    EXPECT_EQ(letters::payrollReferenceDay(a()).day, jalaliDay(1390, 11, 1));
}

TEST_P(NextYearFormsTest, YearLetterTableStoresPickedDatesAsEightDigits)
{
    letters::TeblaghFrm form(a(), session);
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.OpenYearLetters(QStringLiteral("6"));
    // Rows are written for the session's region (1301) only.
    ASSERT_TRUE(form.regions().locate(QStringLiteral("code"), 1301));
    // The region and person chosen here end up in the stored letter; the test does not set them in
    // the row itself.
    ASSERT_TRUE(form.persons().locate(QStringLiteral("code"), 9002));
    DataSet& d = form.letters();
    ASSERT_TRUE(d.isActive());
    EXPECT_EQ(d.recordCount(), 0);

    // cancelling the calendar leaves the grid as it was
    QTimer::singleShot(50, [] {
        if (QWidget* w = QApplication::activeModalWidget()) w->close();
    });
    form.pickDate(QStringLiteral("start_date"));
    // A cancelled pick must not open a row for editing, or an empty letter could be posted later.
    EXPECT_FALSE(d.isEditing());
    // a picked day goes in as eight digits (today's cell is selected; Return picks it)
    QTimer::singleShot(50, [] {
        QWidget* w = QApplication::activeModalWidget();
        // If no calendar opened there is nothing to press, and the check after pickDate() reports
        // the failure.
        if (!w) return;
        if (auto* table = w->findChild<QTableWidget*>()) QTest::keyClick(table, Qt::Key_Return);
    });
    form.pickDate(QStringLiteral("start_date"));
    // Picking a day opens a new row by itself, with no append() from the test.
    ASSERT_TRUE(d.isEditing());
    // The table keeps dates as text without slashes, so 1406/06/31 is stored as 14060631.
    const QString today = DateTextToDigits(TodayJalali());
    EXPECT_EQ(d.value(QStringLiteral("start_date")).toString(), today);
    d.set(QStringLiteral("org_id"), 501);
    d.set(QStringLiteral("hours"), 12);
    d.set(QStringLiteral("end_date"), QStringLiteral("14060631"));
    d.post();
    const db::Rows stored = a().query(QStringLiteral(
        "SELECT region_id, personnel_id, year_id, start_date, change_date, user_id, audit "
        "FROM b_significations"));
    ASSERT_EQ(stored.size(), 1);
    // Apart from the picked start date, these values were filled in by the window when the row was
    // posted: region, person, year, day of change and user.
    EXPECT_EQ(stored[0].integer(QStringLiteral("region_id")), 1301);
    EXPECT_EQ(stored[0].integer(QStringLiteral("personnel_id")), 9002);
    EXPECT_EQ(stored[0].integer(QStringLiteral("year_id")), 6);
    EXPECT_EQ(stored[0].text(QStringLiteral("start_date")), today);
    EXPECT_EQ(stored[0].text(QStringLiteral("change_date")), today);
    EXPECT_EQ(stored[0].integer(QStringLiteral("user_id")), 3);
    // The total follows the posted row at once: its 12 hours are the only ones.
    EXPECT_EQ(form.summaryLabel(1)->text(), QStringLiteral("12"));
    // The row's days are shown as dates.
    DataGrid* grid = nullptr;
    // The window has several grids; the right one is known by the data set it shows.
    for (DataGrid* g : form.findChildren<DataGrid*>())
        if (g->dataSet() == &d) grid = g;
    ASSERT_NE(grid, nullptr);
    const QModelIndex end =
        grid->dataModel()->index(d.recNo(), grid->columnOfField(QStringLiteral("end_date")));
    // Only the display is formatted, by the cell's delegate. The data keeps its eight digits, so
    // 14060631 is shown as 1406/06/31.
    auto* shown = qobject_cast<QStyledItemDelegate*>(grid->itemDelegateForIndex(end));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->displayText(end.data(), grid->locale()), QStringLiteral("1406/06/31"));
    shot(&form, "year_letters");
}

RZ_INSTANTIATE_DB_TEST(NextYearFormsTest);

} // namespace
