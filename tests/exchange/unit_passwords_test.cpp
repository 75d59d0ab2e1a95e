// Site passwords of units: generation, storage, the site push against the real site server,
// and the printed reports read back from PDF.
#include "core/session.h"
#include "db/connection.h"
#include "exchange/site/unit_passwords.h"
#include "exchange/site/unit_passwords_form.h"
#include "support/db_fixture.h"
#include "support/demo_session.h"
#include "support/modal_answer.h"
#include "support/pdf_text.h"
#include "support/site_server.h"
#include "support/test_env.h"
#include "widgets/html_print.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <gtest/gtest.h>

using namespace exchange;

namespace
{

// Answers "Yes" to the question, then closes the message that follows it.
void answerYesThenMessage(QString* question, QString* after)
{
    // Both strings are written while the dialogs run, so they must outlive the call that opens
    // them. The lambda captures the pointers by value, because this function has returned by the
    // time the question appears.
    answerNextModal([question, after](QWidget* w) {
        *question = dialogText(w);
        // The second answer is armed before the click: clicking lets the code under test go on to
        // its message, which would otherwise open with nobody to close it.
        answerNextModal([after](QWidget* next) {
            *after = dialogText(next);
            next->close();
        });
        // The button is found by its caption, and a partial match is enough. If none carries the
        // word, the dialog is closed so that the test does not hang in it.
        for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
            if (b->text().contains(QStringLiteral("بله"))) {
                b->click();
                // Leaves at once, so the fallback close below does not run on a dialog that has
                // already been answered.
                return;
            }
        w->close();
    });
}

} // namespace

TEST(UnitPasswords, SevenDigitsStoredScrambledAndDifferent)
{
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString p = newUnitPassword();
        // The first digit may not be zero, so the password keeps its seven digits when read as a
        // number, as the range checks below do.
        ASSERT_TRUE(QRegularExpression(QStringLiteral("^[1-9][0-9]{6}$")).match(p).hasMatch())
            << p.toStdString();
        ASSERT_GE(p.toInt(), 1000000);
        // Tighter than the pattern, which would still accept 9000001 to 9999999.
        ASSERT_LE(p.toInt(), 9000000);
        const QString stored = storedUnitPassword(p);
        EXPECT_NE(stored, p);
        EXPECT_TRUE(stored.contains(u'-'));
        // The stored form must be reversible: storing and then showing gives back the same digits.
        EXPECT_EQ(shownUnitPassword(stored), p);
        seen << p;
    }
    // Random draws may repeat, so full uniqueness is not demanded: more than 190 distinct values
    // out of 200 leaves room for at most nine repeats.
    EXPECT_GT(seen.size(), 190);
    // A null column shows as an empty password. So does the malformed text below, which proves
    // that a dash alone does not make a value decodable.
    EXPECT_EQ(shownUnitPassword(QVariant()), QString());
    EXPECT_EQ(shownUnitPassword(QStringLiteral("12-34")), QString());
}

TEST(UnitPasswords, SiteStatementQuotesItsValues)
{
    // The whole text is compared, runs of spaces included. The id goes in as quoted text and the
    // region as a bare number; isnull turns a missing region into 0, so such a row does not match
    // region 1301.
    EXPECT_EQ(
        sitePasswordStatement(1301001, QStringLiteral("123-456"), 1301),
        QStringLiteral(
            "UPDATE b_orgs SET pass='123-456' WHERE [id]= '1301001' and isnull(region_id,0) = 1301"
            "   and NAME  is not null         and ORGAN_TYPE_ID  is not null    and SECTION_ID  is "
            "not null      and ORG_TYPES_ID  is not null    and Status_ID  is not null "));
    // A quote inside the value is doubled, so a'b becomes 'a''b' and cannot end the SQL literal
    // early.
    EXPECT_TRUE(
        sitePasswordStatement(1, QStringLiteral("a'b"), 2).contains(QStringLiteral("pass='a''b'")));
}

namespace
{

// Fills one region with two units that qualify for passwords and several that each break a single
// condition, so a wrong result points to the condition that was missed.
class UnitPasswordsTest : public rztest::DbTest
{
protected:
    static constexpr int kRegion = 1301;
    void SetUp() override
    {
        DbTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function. Without this
        // check the inserts below would run with no usable database.
        if (IsSkipped() || HasFatalFailure()) return;
        m_session.RegionId = kRegion;
        m_session.YearId = rztest::demo::kYear;
        m_session.RegionName = QStringLiteral("منطقه آزمايشي");
        m_session.a = &a();
        // Clears the region first, because the tests compare exact id lists and row counts.
        a().exec(QStringLiteral("DELETE FROM b_orgs WHERE region_id = ?"), {kRegion});
        addUnit(97001, QStringLiteral("دبستان يك"), 1);
        addUnit(97002, QStringLiteral("ضميمه يك"), 2); // an annex of 97001
        // From here on each unit differs from a qualifying one in one respect: a set tajzie flag,
        // a destroy type, a null status, or another region.
        addUnit(97003, QStringLiteral("تجزيه شده"), 1, {{QStringLiteral("tajzie"), 1}});
        addUnit(97004, QStringLiteral("منحل"), 1, {{QStringLiteral("destroy_types_id"), 5}});
        addUnit(97005, QStringLiteral("بي وضعيت"), QVariant());
        addUnit(97006, QStringLiteral("منطقه ديگر"), 1, {{QStringLiteral("region_id"), 1302}});
        // The first column is the annex and the second the unit it belongs to; the summary report
        // relies on this link to nest the rows.
        a().exec(QStringLiteral("INSERT INTO b_org_appends (id, org_id) VALUES (97002, 97001)"));
    }
    // Inserts a unit built from defaults that satisfy the tests' conditions; entries in more
    // replace a default or add a column.
    void addUnit(qint64 id, const QString& name, const QVariant& status,
                 const QVariantMap& more = {})
    {
        QVariantMap v{{QStringLiteral("id"), id},
                      {QStringLiteral("name"), name},
                      {QStringLiteral("region_id"), kRegion},
                      {QStringLiteral("state_id"), 1},
                      {QStringLiteral("section_id"), 1},
                      {QStringLiteral("organ_type_id"), 1},
                      {QStringLiteral("org_types_id"), 1},
                      {QStringLiteral("status_id"), status},
                      {QStringLiteral("tajzie"), 0},
                      {QStringLiteral("phone"), QStringLiteral("0211234")},
                      {QStringLiteral("address"), QStringLiteral("خيابان اول")}};
        // Assigning by key does both: tajzie = 1 overwrites the default 0, while destroy_types_id
        // becomes a twelfth column beside the eleven defaults.
        for (auto it = more.begin(); it != more.end(); ++it)
            v[it.key()] = it.value();
        // QVariantMap iterates in key order, and keys() and values() share that order, so each
        // placeholder meets its own column. The order of the initializer above plays no part.
        a().exec(
            QStringLiteral("INSERT INTO b_orgs (%1) VALUES (%2)")
                .arg(v.keys().join(u','), QStringList(v.size(), QStringLiteral("?")).join(u',')),
            v.values());
    }
    // Keeps the order of the rows, so comparing the result with a list also checks the sorting of
    // the query.
    QStringList ids(const db::Rows& rows)
    {
        QStringList out;
        for (int i = 0; i < rows.size(); ++i)
            out << rows.value(i, QStringLiteral("id")).toString();
        return out;
    }
    foundation::Session m_session;
};
RZ_INSTANTIATE_DB_TEST(UnitPasswordsTest);

} // namespace

TEST_P(UnitPasswordsTest, GeneratesForTheRegionsCompleteUnitsOnly)
{
    const db::Rows units = regionPasswordUnits(a(), kRegion, 6);
    EXPECT_EQ(ids(units), QStringList({"97001", "97002"}));
    // The optional last argument narrows the list to a single unit.
    EXPECT_EQ(ids(regionPasswordUnits(a(), kRegion, 6, 97002)), QStringList({"97002"}));

    // Four ids go in but only two are changed: 97005 has no status and 97006 lies in another
    // region. The count returned is of units changed, not of ids passed.
    EXPECT_EQ(generateUnitPasswords(a(), kRegion, {97001, 97002, 97005, 97006}), 2);
    const QString first =
        a().scalar(QStringLiteral("SELECT pass FROM b_orgs WHERE id = 97001")).toString();
    EXPECT_EQ(shownUnitPassword(first).size(), 7);
    EXPECT_TRUE(a().scalar(QStringLiteral("SELECT pass FROM b_orgs WHERE id = 97005")).isNull());
    EXPECT_TRUE(a().scalar(QStringLiteral("SELECT pass FROM b_orgs WHERE id = 97006")).isNull());
    generateUnitPasswords(a(), kRegion, {97001});
    // Generating again replaces an existing password. The decoded digits are compared, so a mere
    // difference in the stored text would not pass.
    EXPECT_NE(
        shownUnitPassword(a().scalar(QStringLiteral("SELECT pass FROM b_orgs WHERE id = 97001"))),
        shownUnitPassword(first));
}

TEST_P(UnitPasswordsTest, SummaryLeavesAnnexesUnderTheirUnitAndLettersListEveryUnit)
{
    // Only the annex gets a password, so the reports have to cope with one filled and one empty
    // value.
    generateUnitPasswords(a(), kRegion, {97002});
    const db::Rows units = regionPasswordUnits(a(), kRegion, 6);
    // Row 1 is the annex, since the query returns 97001 before 97002.
    const QString annexPass = shownUnitPassword(units.value(1, QStringLiteral("pass")));
    QTemporaryDir dir;
    const QString summaryPdf = dir.filePath(QStringLiteral("summary.pdf"));
    ASSERT_TRUE(writeHtmlPdf(summaryPdf, unitPasswordSummaryHtml(a(), units, kRegion, 6),
                             QStringLiteral("1405/01/01")));
    const QString summary = rztest::pdfText(summaryPdf);
    // The unit without a password prints an empty one; the annex only under its unit.
    EXPECT_EQ(summary.count(QStringLiteral("97001")), 1) << summary.toStdString();
    EXPECT_EQ(summary.count(QStringLiteral("97002")), 1) << summary.toStdString();
    EXPECT_TRUE(summary.contains(annexPass));
    EXPECT_TRUE(summary.contains(QStringLiteral("1405/01/01")));

    const QString lettersPdf = dir.filePath(QStringLiteral("letters.pdf"));
    ASSERT_TRUE(writeHtmlPdf(lettersPdf, unitPasswordLettersHtml(units, QStringLiteral("متن نامه")),
                             QString()));
    const QString letters = rztest::pdfText(lettersPdf);
    EXPECT_TRUE(letters.contains(QStringLiteral("97001")));
    EXPECT_TRUE(letters.contains(QStringLiteral("97002")));
    EXPECT_TRUE(letters.contains(annexPass));
    // Two units give two pages, one letter to a page.
    EXPECT_EQ(rztest::pdfPageCount(lettersPdf), 2);
}

// The summary's annex row keeps the unit's columns: its code alone where the codes stand, the
// label "ضميمه" before its name, its password under the passwords.
TEST_P(UnitPasswordsTest, SummaryAnnexRowStandsInTheUnitsColumns)
{
    generateUnitPasswords(a(), kRegion, {97002});
    const db::Rows units = regionPasswordUnits(a(), kRegion, 6);
    // The HTML is loaded into a document rather than printed, because the table model gives each
    // cell by row and column, which text extracted from a PDF does not.
    QTextDocument doc;
    doc.setHtml(unitPasswordSummaryHtml(a(), units, kRegion, 6));
    QTextTable* table = nullptr;
    // Takes the first table directly under the root frame. The cast yields null for other frames,
    // so table stays null if there is none and the assertion below stops the test.
    for (QTextFrame* f : doc.rootFrame()->childFrames())
        if ((table = qobject_cast<QTextTable*>(f))) break;
    ASSERT_NE(table, nullptr);
    // Selects from the first to the last position of the cell, so text spread over several blocks
    // is read whole.
    const auto cell = [table](int r, int c) {
        const QTextTableCell x = table->cellAt(r, c);
        QTextCursor cursor = x.firstCursorPosition();
        cursor.setPosition(x.lastCursorPosition().position(), QTextCursor::KeepAnchor);
        return cursor.selectedText().trimmed();
    };
    // columns in the order they stand on the page, left to right: phone, password, name, code
    ASSERT_EQ(table->rows(), 3); // the heads, the unit, its annex
    EXPECT_EQ(cell(0, 3), QStringLiteral("کد واحد"));
    EXPECT_EQ(cell(1, 3), QStringLiteral("97001"));
    EXPECT_EQ(cell(2, 3), QStringLiteral("97002"));
    EXPECT_TRUE(cell(2, 2).startsWith(QStringLiteral("ضميمه"))) << cell(2, 2).toStdString();
    EXPECT_TRUE(cell(2, 2).contains(QStringLiteral("ضميمه يك")));
    EXPECT_EQ(cell(2, 1), shownUnitPassword(units.value(1, QStringLiteral("pass"))));
    // Its line reads right to left.
    EXPECT_EQ(table->cellAt(2, 2).firstCursorPosition().block().textDirection(), Qt::RightToLeft);
}

TEST_P(UnitPasswordsTest, LetterTextComesFromTheDataFolderElseTheFallback)
{
    QTemporaryDir dir;
    qputenv("REZARORUZU_DATA", dir.path().toUtf8());
    // The folder is still empty here, so the fallback text is returned.
    EXPECT_EQ(
        unitPasswordLetterText(),
        QStringLiteral("(لطفا متن نامه را در فايل passtext.txt در کنار نرم افزار قرار دهيد)"));
    QFile f(dir.filePath(QStringLiteral("passtext.txt")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("با سلام\nرمز واحد شما").toUtf8());
    // Closing flushes the text to disk before it is read back. The next call must see it, which
    // shows that the earlier fallback was not cached.
    f.close();
    EXPECT_EQ(unitPasswordLetterText(), QStringLiteral("با سلام\nرمز واحد شما"));
    // The variable belongs to the whole process, so it is removed to keep later tests from looking
    // in this temporary folder.
    qunsetenv("REZARORUZU_DATA");
}

namespace
{

// Adds a second database, the site's, to the units set up by the parent fixture, so a test can
// compare what each side holds.
class UnitPasswordSiteTest : public rztest::WithSiteServer<UnitPasswordsTest>
{
protected:
    void SetUp() override
    {
        WithSiteServer<UnitPasswordsTest>::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
    }
    // Returns the stored form, not the digits. A missing row and a null password both come back as
    // an empty string.
    QString sitePass(qint64 id)
    {
        return m_siteDb->scalar(QStringLiteral("SELECT pass FROM b_orgs WHERE id = ?"), {id})
            .toString();
    }
};
RZ_INSTANTIATE_DB_TEST(UnitPasswordSiteTest);

} // namespace

TEST_P(UnitPasswordSiteTest, WindowGeneratesAndPushesOneUnitThenAll)
{
    TGeneratePassword form(a(), m_session);
    form.OpenRegionOrgs();
    // The form has to be shown, because isVisible() is false for any child of a hidden window and
    // the check after setOneUnit would fail.
    form.show();
    EXPECT_EQ(form.lblRegion->text(), QStringLiteral("منطقه آزمايشي"));
    EXPECT_FALSE(form.grdUnits->isVisible());
    form.setOneUnit(true);
    EXPECT_TRUE(form.grdUnits->isVisible());

    // A filter with letters is refused.
    QString shown;
    // Armed before the signal is emitted, because the refusal opens a modal message that blocks
    // until it is answered.
    answerMessage(&shown);
    form.edtCode->setText(QStringLiteral("97a"));
    // setText does not emit textEdited, which Qt reserves for typing by the user, so the test
    // emits it by hand.
    emit form.edtCode->textEdited(form.edtCode->text());
    EXPECT_EQ(shown, QStringLiteral("کد واحد بايد عدد باشد"));
    // The refused filter leaves the list as it was, with both qualifying units.
    EXPECT_EQ(form.grdUnits->rowCount(), 2);

    form.edtCode->setText(QStringLiteral("97002"));
    emit form.edtCode->textEdited(form.edtCode->text());
    ASSERT_EQ(form.grdUnits->rowCount(), 1);
    QString done;
    answerYesThenMessage(&shown, &done);
    form.generateClick();
    EXPECT_EQ(shown, QStringLiteral("آيا براي تغيير رمز مطمئن هستيد ؟ "));
    EXPECT_EQ(done, QStringLiteral("رمز تصادفي ايجاد شد "));
    const QVariant stored = a().scalar(QStringLiteral("SELECT pass FROM b_orgs WHERE id = 97002"));
    EXPECT_EQ(shownUnitPassword(stored).size(), 7);
    // With the list filtered to 97002, generation must leave the other unit without a password.
    EXPECT_TRUE(a().scalar(QStringLiteral("SELECT pass FROM b_orgs WHERE id = 97001")).isNull());

    // The site lacks the unit: it gets the unit first, then its password.
    ASSERT_EQ(
        m_siteDb->scalar(QStringLiteral("SELECT COUNT(*) FROM b_orgs WHERE id = 97002")).toInt(),
        0);
    answerMessage(&shown);
    form.pushClick();
    EXPECT_EQ(shown, QStringLiteral("بروز آوري انجام شد"));
    // The site receives the stored form exactly as the local database holds it.
    EXPECT_EQ(sitePass(97002), stored.toString());

    // Every unit: the site changes the complete units it holds and goes on past the others
    // (the copied unit arrived without the names the site keeps itself).
    m_siteDb->exec(QStringLiteral(
        "INSERT INTO b_orgs (id, name, region_id, section_id, organ_type_id, org_types_id, "
        "status_id) VALUES (97001, 'x', 1301, 1, 1, 1, 1)"));
    form.edtCode->clear();
    emit form.edtCode->textEdited(QString());
    form.setOneUnit(false);
    answerYesThenMessage(&shown, &done);
    form.generateClick();
    answerMessage(&shown);
    form.pushClick();
    EXPECT_EQ(shown, QStringLiteral("بروز آوري انجام شد"));
    const QString pass97001 =
        a().scalar(QStringLiteral("SELECT pass FROM b_orgs WHERE id = 97001")).toString();
    EXPECT_EQ(shownUnitPassword(pass97001).size(), 7);
    EXPECT_EQ(sitePass(97001), pass97001);
    // The second push leaves 97002 with the value of the first one, yet still reports success and
    // updates 97001.
    EXPECT_EQ(sitePass(97002), stored.toString());
}
