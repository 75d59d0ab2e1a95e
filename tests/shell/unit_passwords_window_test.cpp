// The units' site passwords window opened from the main window at 1366x768 for the session's
// region: a unit's password made and its summary printed as a user does, the annex row read
// back from the printed page.
#include "exchange/site/unit_passwords.h"
#include "exchange/site/unit_passwords_form.h"
#include "support/main_window_fixture.h"
#include "support/modal_answers.h"
#include "support/pdf_text.h"
#include "support/print_preview_pdf.h"
#include "support/wait_for.h"

#include <QAction>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <algorithm>

using namespace rztest;

namespace
{

// Whether two boxes share some of their width (stand in one column).
bool sameColumn(const QRectF& a, const QRectF& b)
{
    return a.left() < b.right() && b.left() < a.right();
}

class UnitPasswordsWindowTest : public DemoMainWindowTest
{
protected:
    void addUnit(qint64 id, const QString& name, int status, const QVariant& pass)
    {
        a().exec(QStringLiteral("INSERT INTO b_orgs (id, name, region_id, state_id, section_id, "
                                "organ_type_id, org_types_id, status_id, tajzie, pass) VALUES "
                                "(?, ?, ?, 1, 1, 1, 1, ?, 0, ?)"),
                 {id, name, demo::kRegion, status, pass});
    }
};
RZ_INSTANTIATE_DB_TEST(UnitPasswordsWindowTest);

} // namespace

// The printed summary's annex row keeps its unit's columns: its code under the codes, its
// password under the passwords, "ضميمه" with its colon right after it in the names' column.
TEST_P(UnitPasswordsWindowTest, TheSummaryPrintsTheAnnexInItsUnitsColumns)
{
    const QString annexPass = QStringLiteral("7654321");
    addUnit(97001, QStringLiteral("دبستان يك"), 1, QVariant());
    addUnit(97002, QStringLiteral("ضميمه يك"), 2, exchange::storedUnitPassword(annexPass));
    a().exec(QStringLiteral("INSERT INTO b_org_appends (id, org_id) VALUES (97002, 97001)"));
    auto w = shownAt1366(DemoUser::Admin);
    QAction* command = w->actions()->action(QStringLiteral("ActGeneratePass"));
    ASSERT_TRUE(command && command->isEnabled());

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("summary.pdf"));
    QStringList said;
    bool opened = false;
    rztest::onModal<exchange::TGeneratePassword>([&](exchange::TGeneratePassword* d) {
        opened = true;
        // one unit, found by its code
        QTest::mouseClick(d->rdoOne, Qt::LeftButton);
        QTest::mouseClick(d->edtCode, Qt::LeftButton);
        QTest::keyClicks(d->edtCode, QStringLiteral("97001"));
        {
            ModalAnswers answers(a());
            answers.leave = d;
            QTest::mouseClick(d->btnGenerate, Qt::LeftButton);
            said = answers.texts();
        }
        printNextPreviewTo(pdf);
        QTest::mouseClick(d->btnSummary, Qt::LeftButton);
        for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("خروج")) QTest::mouseClick(b, Qt::LeftButton);
    });
    command->trigger();
    ASSERT_TRUE(opened);
    ASSERT_EQ(said.size(), 2) << said.join(u'\n').toStdString();
    EXPECT_TRUE(said[1].contains(QStringLiteral("رمز تصادفي ايجاد شد")));
    const QString unitPass = exchange::shownUnitPassword(
        a().scalar(QStringLiteral("SELECT pass FROM b_orgs WHERE id = 97001")));
    ASSERT_EQ(unitPass.size(), 7);
    ASSERT_TRUE(QFile::exists(pdf));

    const QList<PdfWord> words = pdfWords(pdf);
    const PdfWord* unitCode = findPdfWord(words, QStringLiteral("97001"));
    const PdfWord* annexCode = findPdfWord(words, QStringLiteral("97002"));
    const PdfWord* unitPassWord = findPdfWord(words, unitPass);
    const PdfWord* annexPassWord = findPdfWord(words, annexPass);
    const PdfWord* colon = findPdfWord(words, QStringLiteral(":"));
    ASSERT_TRUE(unitCode && annexCode && unitPassWord && annexPassWord && colon)
        << pdfRawText(pdf).toStdString();
    // the annex's row under its unit's
    EXPECT_GT(annexCode->box.top(), unitCode->box.bottom());
    // the table reads right to left: the codes' column first, at the right
    EXPECT_GT(unitCode->box.left(), unitPassWord->box.right()) << pdfRawText(pdf).toStdString();
    // its code alone under the codes, its password under the passwords
    EXPECT_TRUE(sameColumn(annexCode->box, unitCode->box));
    EXPECT_TRUE(sameColumn(annexPassWord->box, unitPassWord->box));
    EXPECT_FALSE(sameColumn(annexPassWord->box, unitCode->box));
    // the label in the names' column on the annex's line, its colon right after it
    EXPECT_LT(qAbs(colon->box.center().y() - annexCode->box.center().y()), 3);
    EXPECT_FALSE(sameColumn(colon->box, unitCode->box));
    EXPECT_FALSE(sameColumn(colon->box, unitPassWord->box));
    EXPECT_TRUE(std::any_of(words.begin(), words.end(), [colon](const PdfWord& w) {
        return w.text == QStringLiteral("ه") && w.box.left() > colon->box.right() &&
               w.box.left() < colon->box.right() + 10 &&
               qAbs(w.box.center().y() - colon->box.center().y()) < 3;
    })) << pdfRawText(pdf).toStdString();
}
