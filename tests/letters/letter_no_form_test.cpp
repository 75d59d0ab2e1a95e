/*
 * Checks the dialog that edits a region's letter number counter, together with the function that
 * draws numbers from it. Each test opens the dialog on the fixture's session, changes fields,
 * presses a button and then reads the counter back from al_letter_mng. Some tests also draw
 * numbers before or after the save, because dialog and drawing share the stored serial and must
 * not undo each other's work. The cases cover a new counter, cancelling, a counter shared by all
 * systems, and numbers drawn while the dialog is open.
 */
#include "core/session.h"
#include "letters/letter_no_form.h"
#include "letters/letter_numbers.h"
#include "letters/modal_replies.h"
#include "server/letters_fixture.h"
#include "support/demo_session.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace
{

class LetterNoFormTest : public rztest::LettersDbTest
{
protected:
    void SetUp() override
    {
        LettersDbTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be asked for here before a() is used.
        if (IsSkipped() || HasFatalFailure()) return;
        // The tests look up the saved counter under region 1301, so the region set here has to be
        // that one.
        session.RegionId = rztest::demo::kRegion;
        session.UserId = rztest::demo::kClerk;
        session.a = &a();
    }

    void counter(int region, int system, int allSystems, int serial)
    {
        // The fixed values matter to the tests: with prefix ب, step 1, limit 1000 and no suffix, a
        // counter at serial 10 gives "ب 11 " as its next number. The %1 takes the quoted column
        // name; the other values are bound.
        a().exec(QStringLiteral("INSERT INTO al_letter_mng (region_id, system_id, all_systems, "
                                "automatic, pishnevis, serial, step, %1, pasnevis) "
                                "VALUES (?, ?, ?, 1, 'ب', ?, 1, 1000, NULL)")
                     .arg(limitColumn()),
                 {region, system, allSystems, serial});
    }

    // LIMIT is an SQL keyword, so the column name needs quotes, and the dialect supplies the kind
    // its database understands.
    QString limitColumn() { return a().dialect().quoteIdentifier(QStringLiteral("limit")); }

    db::Rows stored(int region)
    {
        // Ordered by id, so that rows[0] is the same row on each read when a region has more than
        // one counter.
        return a().query(QStringLiteral("SELECT system_id, all_systems, automatic, pishnevis, "
                                        "serial, step, %1, pasnevis FROM al_letter_mng "
                                        "WHERE region_id = ? ORDER BY id")
                             .arg(limitColumn()),
                         {region});
    }

    // Handed to the dialogs together with a(); as a member of the fixture it outlives the dialogs,
    // which are locals of the test bodies.
    foundation::Session session;
};

TEST_P(LetterNoFormTest, NewCounterIsSavedAndReloaded)
{
    counter(1302, 7, 1, 500); // another region's counter is left alone
    {
        letters::TFrmLetterNoMng f(a(), session);
        EXPECT_EQ(f.windowTitle(), QStringLiteral("مديريت شماره دبيرخانه"));
        // no counter yet: a new one with both flags set
        EXPECT_TRUE(f.chkAllSystems->isChecked());
        EXPECT_TRUE(f.chkAutomatic->isChecked());
        EXPECT_TRUE(f.edtSerial->text().isEmpty());
        // The flag is turned off to differ from its default, so that the 0 read back below can
        // come only from the form.
        f.chkAllSystems->setChecked(false);
        f.edtPishnevis->setText(QStringLiteral("ب/1301"));
        f.edtSerial->setText(QStringLiteral("99"));
        f.edtStep->setText(QStringLiteral("0"));
        f.edtLimit->setText(QStringLiteral("100"));
        f.btnOk->click();
        EXPECT_EQ(f.result(), QDialog::Accepted);
    }
    const db::Rows rows = stored(1301);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]["system_id"].toInt(), 7);
    EXPECT_EQ(rows[0]["all_systems"].toInt(), 0);
    EXPECT_EQ(rows[0]["automatic"].toInt(), 1);
    EXPECT_EQ(rows[0]["pishnevis"].toString(), QStringLiteral("ب/1301"));
    EXPECT_EQ(rows[0]["serial"].toInt(), 99);
    EXPECT_EQ(rows[0]["step"].toInt(), 0);
    EXPECT_EQ(rows[0]["limit"].toInt(), 100);
    // The suffix was never typed, and it is stored as null and not as an empty text.
    EXPECT_TRUE(rows[0]["pasnevis"].isNull());
    EXPECT_EQ(stored(1302)[0]["serial"].toInt(), 500);

    // the numbers drawn follow the stored counter
    EXPECT_EQ(letters::NextLetterNumber(a(), 1301), QStringLiteral("ب/1301 100 "));

    // A second dialog loads the counter afresh: it shows serial 100, left by the draw above, and
    // not the 99 that was typed.
    letters::TFrmLetterNoMng again(a(), session);
    EXPECT_FALSE(again.chkAllSystems->isChecked());
    EXPECT_EQ(again.edtSerial->text(), QStringLiteral("100"));
    EXPECT_EQ(again.edtLimit->text(), QStringLiteral("100"));
    EXPECT_EQ(again.edtPishnevis->text(), QStringLiteral("ب/1301"));
    EXPECT_TRUE(again.edtPasnevis->text().isEmpty());
    // At serial 100 with limit 100 the counter is used up; raising the limit to 200 is what lets
    // the last line draw 101.
    again.edtLimit->setText(QStringLiteral("200"));
    again.edtPasnevis->setText(QStringLiteral("س"));
    again.btnOk->click();
    ASSERT_EQ(stored(1301).size(), 1);
    EXPECT_EQ(stored(1301)[0]["limit"].toInt(), 200);
    EXPECT_EQ(letters::NextLetterNumber(a(), 1301), QStringLiteral("ب/1301 101 س "));
}

TEST_P(LetterNoFormTest, CancelWritesNothing)
{
    counter(1301, 7, 0, 10);
    letters::TFrmLetterNoMng f(a(), session);
    EXPECT_EQ(f.edtSerial->text(), QStringLiteral("10"));
    f.edtSerial->setText(QStringLiteral("55"));
    f.btnCancel->click();
    EXPECT_EQ(f.result(), QDialog::Rejected);
    EXPECT_EQ(stored(1301)[0]["serial"].toInt(), 10);
}

TEST_P(LetterNoFormTest, AllSystemsRowWinsAndIsStoredAsThisSystem)
{
    counter(1301, 7, 0, 10);
    // The region now has two counters, its own for system 7 and one of system 3 marked for all
    // systems. The form must load the second, with serial 300.
    counter(1301, 3, 1, 300);
    letters::TFrmLetterNoMng f(a(), session);
    EXPECT_EQ(f.edtSerial->text(), QStringLiteral("300"));
    EXPECT_TRUE(f.chkAllSystems->isChecked());
    f.edtSerial->setText(QStringLiteral("301"));
    f.btnOk->click();
    EXPECT_EQ(f.result(), QDialog::Accepted);
    // the system-7 row gave way to the shared row, now stored as system 7
    const db::Rows rows = stored(1301);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]["system_id"].toInt(), 7);
    EXPECT_EQ(rows[0]["all_systems"].toInt(), 1);
    EXPECT_EQ(rows[0]["serial"].toInt(), 301);
    // The save removes one row and changes another, so the test also makes sure that no
    // transaction is left open behind it.
    EXPECT_EQ(a().transactionDepth(), 0);
}

} // namespace

TEST_P(LetterNoFormTest, NumbersDrawnWhileTheFormIsOpenAreNeverGivenAgain)
{
    counter(1301, 7, 0, 10);
    // OK without touching the serial keeps the numbers drawn meanwhile
    {
        letters::TFrmLetterNoMng f(a(), session);
        EXPECT_EQ(f.edtSerial->text(), QStringLiteral("10"));
        // The dialog was loaded at 10 and still shows it while these two draws move the stored
        // serial to 12.
        EXPECT_EQ(letters::NextLetterNumber(a(), 1301), QStringLiteral("ب 11 "));
        EXPECT_EQ(letters::NextLetterNumber(a(), 1301), QStringLiteral("ب 12 "));
        f.edtStep->setText(QStringLiteral("2"));
        QTest::mouseClick(f.btnOk, Qt::LeftButton);
        EXPECT_EQ(f.result(), QDialog::Accepted);
        // The serial field was not edited, so the save stores the new step and keeps 12. Writing
        // back the 10 on show would hand out 11 and 12 a second time.
        EXPECT_EQ(stored(1301)[0].integer(QStringLiteral("serial")), 12);
        EXPECT_EQ(stored(1301)[0].integer(QStringLiteral("step")), 2);
    }
    // a serial typed over a counter that moved meanwhile is refused, and the form shows the
    // counter as it is now
    {
        letters::TFrmLetterNoMng f(a(), session);
        f.show();
        // The step saved above is now 2, so the draw goes from 12 to 14 while the dialog still
        // shows 12.
        EXPECT_EQ(letters::NextLetterNumber(a(), 1301), QStringLiteral("ب 14 "));
        f.edtSerial->setText(QStringLiteral("5"));
        // Set up before the click, because the message is modal and appears during it.
        rztest::ModalReplies replies(a());
        QTest::mouseClick(f.btnOk, Qt::LeftButton);
        EXPECT_EQ(replies.count(QStringLiteral("سريال عددي تغيير كرده است")), 1)
            << replies.texts().join(u'\n').toStdString();
        // The refused save changes nothing: the stored serial stays 14, the dialog is not
        // accepted, and its field turns from the typed 5 to 14.
        EXPECT_NE(f.result(), QDialog::Accepted);
        EXPECT_EQ(stored(1301)[0].integer(QStringLiteral("serial")), 14);
        EXPECT_EQ(f.edtSerial->text(), QStringLiteral("14"));
        // typed again over the counter as shown, it is taken
        f.edtSerial->setText(QStringLiteral("50"));
        // Now the stored serial matches what the dialog last showed, so the typed 50 counts as a
        // deliberate change and is saved.
        QTest::mouseClick(f.btnOk, Qt::LeftButton);
        EXPECT_EQ(f.result(), QDialog::Accepted);
        EXPECT_EQ(stored(1301)[0].integer(QStringLiteral("serial")), 50);
    }
}

RZ_INSTANTIATE_DB_TEST(LetterNoFormTest);
