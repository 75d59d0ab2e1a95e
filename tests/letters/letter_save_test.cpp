/*
 * Checks what happens when letters are saved through the real form: which questions and errors
 * appear, what reaches the tables and what stays in the form after a failed save. Changing a
 * numbered letter first asks about archiving; on yes, the old state is copied and the change is
 * then written. ModalReplies answers the dialogs, records them and tracks open transactions, while
 * its whileOpen hook lets a second connection save at that moment. Together they show that no
 * dialog waits inside a transaction. The tests share the fixture's connection a() and its session,
 * and read results back with plain SQL.
 */
#include "core/data_set_model.h"
#include "db/id_sequences.h"
#include "db/transaction.h"
#include "letters/letter_form_fixture.h"
#include "letters/modal_replies.h"
#include "platform/jalali.h"
#include "support/shots.h"
#include "widgets/data_grid.h"
#include "widgets/data_navigator.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QSplitter>
#include <QTest>

namespace
{

// Used to find and count the question among the dialogs shown, so a change of its wording in the
// form has to be made here too.
const QString kArchiveQuestion = QStringLiteral("آيا مايل به بايگاني ابلاغ هستيد");

// Saving letters through the form with its own dialogs, answered as a user would.
class LetterSaveTest : public rztest::LetterFormDbTest
{
protected:
    // Opens the form class itself, with its own dialogs left in place. A test must therefore
    // create a ModalReplies before any step that opens one, or the dialog would wait for an
    // answer. The filter is set before the form is shown, so the letters are loaded from the
    // start.
    std::unique_ptr<letters::TFrmSignification> openRealForm()
    {
        auto f = std::make_unique<letters::TFrmSignification>(a(), session,
                                                              rztest::letterAccess(a(), session));
        // The unique_ptr owns the form; if Qt also deleted it on closing, it would be freed twice.
        f->setAttribute(Qt::WA_DeleteOnClose, false);
        f->SetSignHeadFilter({QStringLiteral("((1=1))"), {}});
        f->resize(1200, 800);
        f->show();
        QApplication::setActiveWindow(f.get());
        return f;
    }

    // A numbered, confirmed letter of person 9001 with the given rows (hours).
    qint64 numberedLetter(const QList<int>& hours)
    {
        // The trailing space belongs to the stored number, and the tests compare with it exactly.
        const qint64 hid = addHeader(9001, 1301, 6, QStringLiteral("12 "));
        // Dated and confirmed by direct SQL, not through the form, so building the letter raises
        // no question and leaves no archive copy.
        a().exec(QStringLiteral("UPDATE b_significations_head SET letterdate = ?, isconfirmed = 1 "
                                "WHERE id = ?"),
                 {QDate(2026, 9, 1), hid});
        // One row for each entry: {20, 6} gives a row of 20 hours and one of 6, both over the
        // whole period.
        for (int h : hours)
            addRow(hid, 501, 1, 201, 2, h, firstDay(), lastDay(), 1, true);
        return hid;
    }

    // As a user does: back in the form (a closed message box leaves no active window on the
    // offscreen platform, and the form's shortcuts need one), then Ctrl+S.
    void ctrlS(QWidget* w)
    {
        QApplication::setActiveWindow(w->window());
        w->setFocus();
        QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);
    }

    qint64 scalar(const QString& sql, const QVariantList& p = {})
    {
        return a().scalar(sql, p).toLongLong();
    }
    // Counts every archived letter, not those of one head, so a test that repeats its steps must
    // empty the archive tables first.
    qint64 archives()
    {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM b_significations_head_archive"));
    }
    qint64 archivedRows()
    {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM b_significations_detail_archive"));
    }

    // Another user saves a letter of person 9002 on a connection of their own; true when it
    // went through without waiting on a lock.
    bool otherUserSaves()
    {
        // The settings are copied so that the shorter wait below applies to this connection alone.
        db::ConnectionSettings s = database().settings();
        // This runs on the test's own thread while a dialog is open. If the form held a lock then,
        // it could not be released until this call returned, so the wait has to end by itself.
        s.busyTimeoutMs = 2000;
        db::Connection other;
        other.open(s);
        try {
            // PostgreSQL limits the wait for a lock by a setting of the session, given here with
            // the same two seconds.
            if (backend() == rztest::Backend::PostgreSQL)
                other.exec(QStringLiteral("SET lock_timeout = '2s'"));
            db::Tx tx(other);
            // Takes its id from the same numbering the letters use, so a lock held there would be
            // noticed as well as one on the table.
            const qint64 id =
                db::GetNextSeqId(other, QStringLiteral("SIGNIFICATIONSHEAD"),
                                 QStringLiteral("b_significations_head"), QStringLiteral("id"));
            other.exec(
                QStringLiteral("INSERT INTO b_significations_head (id, personnel_id, "
                               "year_id, region_id, isconfirmed) VALUES (?, 9002, 6, 1301, 0)"),
                {id});
            tx.commit();
            return true;
        } catch (const std::exception&) {
            // Any standard exception, a lock timeout among them, counts as not saved, and the
            // tests see it as a number lower than that of the dialogs.
            return false;
        }
    }
};

TEST_P(LetterSaveTest, NumberedLetterGetsANewRowWithOneArchiveCopyAskedBeforeTheTransaction)
{
    const qint64 hid = numberedLetter({20});
    auto form = openRealForm();
    DataSet& r = form->sets().rows();
    ASSERT_EQ(r.recordCount(), 1);
    rztest::ModalReplies replies(a());
    int otherSaves = 0;
    // Called while a dialog is open. Successful saves are counted, so one dialog with nothing
    // locked gives exactly 1.
    replies.whileOpen = [&] { otherSaves += otherUserSaves() ? 1 : 0; };

    form->rowsNavigator()->click(DataNavigator::Insert);
    fillRow(r, 4, 502);
    r.set(QStringLiteral("post_id"), 2);
    r.set(QStringLiteral("train_field_id"), 101);
    ctrlS(form->rowsGrid());

    EXPECT_EQ(replies.count(kArchiveQuestion), 1) << replies.texts().join(u'\n').toStdString();
    EXPECT_EQ(replies.seen.size(), 1);
    // Looks at the form's own connection, while otherSaves looks from outside; together they show
    // that the question came before the transaction began.
    EXPECT_EQ(replies.maxOpenTransactions(), 0);
    EXPECT_EQ(otherSaves, 1);
    EXPECT_EQ(r.state(), DataSetState::Browse);
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT COUNT(*) FROM b_significations_detail WHERE hid = ?"), {hid}),
        2);
    // one copy, holding the letter as it was before the new row
    EXPECT_EQ(archives(), 1);
    // The letter had one row of 20 hours when it was copied. A 2 here would mean the new row was
    // written before the copy was made.
    EXPECT_EQ(archivedRows(), 1);
    const db::Rows head = a().query(
        QStringLiteral("SELECT letterno, isconfirmed FROM b_significations_head WHERE id = ?"),
        {hid});
    // A changed letter is no longer the one that was issued, so it loses its number and its
    // confirmation.
    EXPECT_TRUE(head[0].text(QStringLiteral("letterno")).trimmed().isEmpty());
    EXPECT_EQ(head[0].integer(QStringLiteral("isconfirmed")), 0);
    // No transaction may be left open after the save, or later work on this connection would run
    // inside it.
    EXPECT_EQ(a().transactionDepth(), 0);
}

TEST_P(LetterSaveTest, EditedAndDeletedRowsOfANumberedLetterArchiveOnceEach)
{
    // Both ways of changing a stored row need the archive question, but deleting shows one more
    // dialog, so the cases expect 1 and 2 dialogs.
    struct Case {
        const char* name;
        bool remove;
    } const cases[] = {{"edit", false}, {"delete", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counts below cover whole tables, so the letters of the former round have to go. Rows
        // are removed before their heads, so none is left pointing at a missing head.
        a().exec(QStringLiteral("DELETE FROM b_significations_detail_archive"));
        a().exec(QStringLiteral("DELETE FROM b_significations_head_archive"));
        a().exec(QStringLiteral("DELETE FROM b_significations_detail"));
        a().exec(QStringLiteral("DELETE FROM b_significations_head"));
        const qint64 hid = numberedLetter({20, 6});
        // A new form for each round, since the data sets of the former one would still hold the
        // letter deleted above.
        auto form = openRealForm();
        DataSet& r = form->sets().rows();
        ASSERT_EQ(r.recordCount(), 2);
        rztest::ModalReplies replies(a());
        int otherSaves = 0;
        replies.whileOpen = [&] { otherSaves += otherUserSaves() ? 1 : 0; };
        if (c.remove) {
            form->rowsGrid()->setFocus();
            form->rowsNavigator()->click(DataNavigator::Delete);
            // The archive question and one more dialog; the count of the archive question is
            // checked after the branches.
            EXPECT_EQ(replies.seen.size(), 2) << replies.texts().join(u'\n').toStdString();
            EXPECT_EQ(
                scalar(QStringLiteral("SELECT COUNT(*) FROM b_significations_detail WHERE hid = ?"),
                       {hid}),
                1);
            // the copy still holds the deleted row
            EXPECT_EQ(archivedRows(), 2);
        } else {
            form->rowsNavigator()->click(DataNavigator::Edit);
            r.set(QStringLiteral("hours"), 22);
            ctrlS(form->rowsGrid());
            EXPECT_EQ(replies.seen.size(), 1) << replies.texts().join(u'\n').toStdString();
            EXPECT_EQ(archivedRows(), 2);
            // The copy keeps the hours as they were, 20, while the new value 22 is found only in
            // the live row.
            EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM b_significations_detail_archive "
                                            "WHERE hours = 22")),
                      0);
            EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM b_significations_detail "
                                            "WHERE hours = 22")),
                      1);
        }
        EXPECT_EQ(replies.count(kArchiveQuestion), 1);
        EXPECT_EQ(replies.maxOpenTransactions(), 0);
        // Every dialog of the round must have let the other user save, including the second one
        // when deleting.
        EXPECT_EQ(otherSaves, int(replies.seen.size()));
        EXPECT_EQ(archives(), 1);
        const db::Rows head = a().query(
            QStringLiteral("SELECT letterno, isconfirmed FROM b_significations_head WHERE id = ?"),
            {hid});
        EXPECT_TRUE(head[0].text(QStringLiteral("letterno")).trimmed().isEmpty());
        EXPECT_EQ(head[0].integer(QStringLiteral("isconfirmed")), 0);
    }
}

TEST_P(LetterSaveTest, ArchiveAnswerNoKeepsTheNumberAndANewNumberSurvivesArchiveYes)
{
    // Gives region 1301 an automatic numbering that stands at 40 with step 1, so the next number
    // is 41. The column name "limit" is an SQL keyword, so the dialect has to quote it.
    a().exec(QStringLiteral("INSERT INTO al_letter_mng (region_id, system_id, all_systems, "
                            "automatic, serial, step, %1) VALUES (1301, 7, 0, 1, 40, 1, 100)")
                 .arg(a().dialect().quoteIdentifier(QStringLiteral("limit"))));
    const qint64 hid = numberedLetter({20});
    {
        auto form = openRealForm();
        rztest::ModalReplies replies(a());
        // Answers for the coming dialogs. Where the tests give none, the archive question is
        // answered with yes.
        replies.answers = {QStringLiteral("No")};
        // Nothing is changed between edit and save: saving a numbered letter is enough to raise
        // the question.
        form->headerNavigator()->click(DataNavigator::Edit);
        ctrlS(form->headerGrid());
        EXPECT_EQ(replies.count(kArchiveQuestion), 1);
        EXPECT_EQ(archives(), 0);
        // No WHERE is needed: this test sets no whileOpen hook, so the letter is the only one in
        // the table.
        EXPECT_EQ(
            a().scalar(QStringLiteral("SELECT letterno FROM b_significations_head")).toString(),
            QStringLiteral("12 "));
    }
    // Ctrl+L on the numbered letter, then Yes: the old letter is archived, the new number stays
    auto form = openRealForm();
    // Stands in for the date dialog with a fixed day, so the stored letter date can be compared
    // exactly.
    form->pickLetterDate = [] { return QDate(2026, 10, 1); };
    rztest::ModalReplies replies(a());
    form->headerGrid()->setFocus();
    QTest::keyClick(form->headerGrid(), Qt::Key_L, Qt::ControlModifier);
    ctrlS(form->headerGrid());
    EXPECT_EQ(replies.count(kArchiveQuestion), 1);
    EXPECT_EQ(replies.maxOpenTransactions(), 0);
    EXPECT_EQ(archives(), 1);
    // The archive must get the number from the stored letter, although the form's record already
    // carries the new one when the question is asked.
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT letterno FROM b_significations_head_archive")).toString(),
        QStringLiteral("12 "));
    const db::Rows head = a().query(
        QStringLiteral("SELECT letterno, letterdate FROM b_significations_head WHERE id = ?"),
        {hid});
    // 40 + 1 from the numbering row. Archiving clears the number after a row change, but here it
    // must not wipe the one just assigned.
    EXPECT_EQ(head[0].text(QStringLiteral("letterno")), QStringLiteral("41 "));
    EXPECT_EQ(db::toDate(head[0][QStringLiteral("letterdate")]), QDate(2026, 10, 1));
}

TEST_P(LetterSaveTest, RuleErrorsAreShownAfterTheRollback)
{
    // The rule reports rows above 36 hours; the row of 40 below breaks it, while the stored row of
    // 10 does not.
    addRule(1, 101, QStringLiteral("ساعات يك سطر ابلاغ نبايد بيش از 36 ساعت باشد"), QVariant(),
            QVariant(), {QString(), QStringLiteral("SD.hours > 36")});
    const qint64 hid = numberedLetter({10});
    auto form = openRealForm();
    DataSet& r = form->sets().rows();
    rztest::ModalReplies replies(a());
    int otherSaves = 0;
    replies.whileOpen = [&] { otherSaves += otherUserSaves() ? 1 : 0; };
    form->rowsNavigator()->click(DataNavigator::Insert);
    fillRow(r, 40);
    ctrlS(form->rowsGrid());
    // The order matters: the question comes before the transaction, and the rule's message only
    // after the rollback.
    ASSERT_EQ(replies.seen.size(), 2) << replies.texts().join(u'\n').toStdString();
    EXPECT_TRUE(replies.seen[0].text.contains(kArchiveQuestion));
    EXPECT_TRUE(replies.seen[1].text.contains(QStringLiteral("نبايد بيش از 36 ساعت")));
    EXPECT_EQ(replies.maxOpenTransactions(), 0);
    EXPECT_EQ(otherSaves, 2);
    EXPECT_EQ(r.state(), DataSetState::Insert);
    // The answer was yes, but the copy belongs to the same transaction as the row, so the rollback
    // takes it back too.
    EXPECT_EQ(archives(), 0);
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT letterno FROM b_significations_head WHERE id = ?"), {hid})
            .toString(),
        QStringLiteral("12 "));
    // the user's record still carries the number and the id the rollback gave back
    EXPECT_EQ(form->sets().header().text(QStringLiteral("letterno")), QStringLiteral("12 "));
    // An id left from the failed try would belong to a row that was never stored; empty, it is
    // drawn again at the next save.
    EXPECT_TRUE(r.isNull(QStringLiteral("id")));
}

TEST_P(LetterSaveTest, TeachingGroupFollowsTheFieldAfterAFailedSave)
{
    // Neither numbered nor confirmed, so the save raises no archive question.
    const qint64 hid = addHeader(9001);
    auto form = openRealForm();
    DataSet& r = form->sets().rows();
    rztest::ModalReplies replies(a());
    form->rowsNavigator()->click(DataNavigator::Insert);
    fillRow(r, 0); // post 1 has no group: the field's group counts
    ctrlS(form->rowsGrid());
    // Zero hours are refused, which leaves the row in Insert with whatever the first try had
    // already worked out for it.
    EXPECT_EQ(replies.count(QStringLiteral("مقدار معتبري براي ساعت وارد نماييد")), 1);
    ASSERT_EQ(r.state(), DataSetState::Insert);
    // The group has to be worked out again at the second save; one kept from the first try would
    // no longer fit the new field.
    r.set(QStringLiteral("train_field_id"), 301); // science, group 3
    r.set(QStringLiteral("hours"), 12);
    ctrlS(form->rowsGrid());
    ASSERT_EQ(r.state(), DataSetState::Browse) << replies.texts().join(u'\n').toStdString();
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT train_group_id FROM b_significations_detail WHERE hid = ?"),
               {hid}),
        3);
}

TEST_P(LetterSaveTest, ASaveTheDatabaseRefusesIsToldInTheOneShapeAfterTheRollback)
{
    const qint64 hid = addHeader(9001);
    auto form = openRealForm();
    DataSet& r = form->sets().rows();
    rztest::ModalReplies replies(a());
    form->rowsNavigator()->click(DataNavigator::Insert);
    fillRow(r, 12);
    // the rows' table is gone under the form: the insert fails in the database
    a().exec(QStringLiteral("ALTER TABLE b_significations_detail RENAME TO b_sd_away"));
    ctrlS(form->rowsGrid());
    // A single dialog: the letter has no number, so there is no archive question and only the
    // database error is told.
    ASSERT_EQ(replies.seen.size(), 1) << replies.texts().join(u'\n').toStdString();
    EXPECT_TRUE(replies.seen[0].text.startsWith(QStringLiteral("خطا در بروز رساني پايگاه داده")))
        << replies.seen[0].text.toStdString();
    EXPECT_EQ(replies.maxOpenTransactions(), 0);
    // The failed insert must not leave its transaction open, otherwise the rename and the second
    // save below would run inside it.
    EXPECT_EQ(a().transactionDepth(), 0);
    // the typed row stays for another try
    EXPECT_EQ(r.state(), DataSetState::Insert);
    EXPECT_EQ(r.value(QStringLiteral("hours")).toInt(), 12);
    a().exec(QStringLiteral("ALTER TABLE b_sd_away RENAME TO b_significations_detail"));
    // The same record is saved again without retyping, which shows that the failed try left it
    // usable.
    ctrlS(form->rowsGrid());
    EXPECT_EQ(r.state(), DataSetState::Browse) << replies.texts().join(u'\n').toStdString();
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT COUNT(*) FROM b_significations_detail WHERE hid = ?"), {hid}),
        1);
}

TEST_P(LetterSaveTest, PersonCodeIsReadOnlyAndMustBeOfTheRegion)
{
    // A person who exists, but in region 1302 while the session works in 1301, so the refusal is
    // about the region and not about an unknown code.
    a().exec(QStringLiteral("INSERT INTO p_master_1 (f_cod, f_nam, f_fam, f_mna) VALUES "
                            "(9101, 'رضا', 'رضايي', 1302)"));
    addHeader(9001);
    auto form = openRealForm();
    DataGrid* grid = form->headerGrid();
    const int column = grid->columnOfField(QStringLiteral("personnel_id"));
    // A negative column means the code is not in the grid, and the checks below would then pass
    // without testing anything.
    ASSERT_GE(column, 0);
    // neither typing nor F2 opens an editor on the code
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(0, column));
    QTest::keyClick(grid, Qt::Key_F2);
    EXPECT_FALSE(grid->isEditingCell());
    QTest::keyClick(grid, Qt::Key_5);
    EXPECT_FALSE(grid->isEditingCell());
    // A key press must not even put the record into Edit, which could happen without an editor
    // being visible.
    EXPECT_EQ(form->sets().header().state(), DataSetState::Browse);
    EXPECT_EQ(form->sets().header()["personnel_id"].toLongLong(), 9001);

    rztest::ModalReplies replies(a());
    DataSet& h = form->sets().header();
    form->headerNavigator()->click(DataNavigator::Insert);
    // Set through the data set, since the cell takes no typing. The region check therefore has to
    // be in the save and not in the grid.
    h.set(QStringLiteral("personnel_id"), 9101);
    ctrlS(grid);
    EXPECT_EQ(replies.count(QStringLiteral("در اين منطقه وجود ندارد")), 1)
        << replies.texts().join(u'\n').toStdString();
    EXPECT_EQ(h.state(), DataSetState::Insert);
    // Just the letter added at the start: the refused one was not stored.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM b_significations_head")), 1);
}

TEST_P(LetterSaveTest, PersonPanelShowsJalaliDatesFromTheFirstDisplayOn)
{
    // Stored with a time of midnight, so the panel has to show the date part alone and in the
    // Jalali calendar.
    a().exec(QStringLiteral("UPDATE p_master_1 SET f_bdt = ? WHERE f_cod = 9001"),
             {QDateTime(QDate(1983, 10, 3), QTime(0, 0))});
    addHeader(9001);
    auto form = openRealForm();
    const QString expected = DateTimeToJalali(QDate(1983, 10, 3));
    // Pins the conversion itself: 1 Mehr 1362 fell on 23 September 1983, so 3 October is ten days
    // later, 1362/07/11. Otherwise a wrong conversion could agree with itself below.
    ASSERT_EQ(expected, QStringLiteral("1362/07/11"));
    EXPECT_EQ(form->panelLabel(QStringLiteral("birth_date"))->text(), expected);
    rztest::ModalReplies replies(a());
    form->headerNavigator()->click(DataNavigator::Edit);
    ctrlS(form->headerGrid());
    ASSERT_EQ(form->sets().header().state(), DataSetState::Browse)
        << replies.texts().join(u'\n').toStdString();
    // Saving may load the record again, so the label is compared once more, and then in a newly
    // opened form.
    EXPECT_EQ(form->panelLabel(QStringLiteral("birth_date"))->text(), expected);
    auto again = openRealForm();
    EXPECT_EQ(again->panelLabel(QStringLiteral("birth_date"))->text(), expected);
}

TEST_P(LetterSaveTest, RowsGridShowsSeveralRowsAtTheDefaultSize)
{
    const qint64 hid = addHeader(9001);
    for (int i = 0; i < 8; ++i)
        addRow(hid, 501, 1, 201, 2, 2);
    auto form = openRealForm();
    form->resize(1600, 1000);
    // The heights are final only once the window is shown and laid out; measured earlier, they
    // could be those of a form not yet arranged.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QApplication::processEvents();
    DataGrid* rows = form->rowsGrid();
    const int rowHeight = rows->verticalHeader()->defaultSectionSize();
    // Whole rows only, as the integer division drops a part: a viewport 200 high with rows of 30
    // gives 6, and 179 gives 5.
    EXPECT_GE(rows->viewport()->height() / rowHeight, 6)
        << rows->viewport()->height() << " / " << rowHeight;
    // the user may give the rows more room
    auto* split = form->findChild<QSplitter*>(QStringLiteral("SplitSign"));
    ASSERT_NE(split, nullptr);
    EXPECT_EQ(split->count(), 3);
    // The backend's name goes into the file name, so the picture of one run does not overwrite
    // that of another. It is an aid for the eye; no check depends on it.
    form->grab().save(rztest::shotsDir() +
                      QStringLiteral("letter_form_%1.png")
                          .arg(QString::fromStdString(rztest::backendName(backend()))));
}

// Runs the tests above for the database backends; backend() tells a test which one it is on, as
// otherUserSaves needs for its lock limit.
RZ_INSTANTIATE_DB_TEST(LetterSaveTest);

} // namespace
