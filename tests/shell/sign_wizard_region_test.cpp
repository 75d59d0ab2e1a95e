/*
 * Checks that the letter wizard keeps a user inside the region it belongs to, both in what the
 * pickers offer and in what the save accepts. The tests open the wizard for a clerk of region 1301
 * or for an admin, or call saveWizardLetter directly, and compare the outcome with counts read
 * from the database. Two more tests work the window with mouse and keys: one types a value that
 * breaks a letter rule, the other picks a unit through the search. Modal dialogs are answered by a
 * ModalAnswers object that must exist before the click that opens them.
 */
#include "core/abort.h"
#include "core/data_set.h"
#include "core/lookup_binding.h"
#include "letters/sign_wizard_form.h"
#include "shell/main_actions.h"
#include "shell/main_window.h"
#include "sign_wizard_window.h"
#include "support/modal_answers.h"
#include "widgets/lookup_combo.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

using namespace rztest;
using W = letters::TFrmSignificationWizard2;

namespace
{

// The wizard opened from the main window by a user logged in through the real login.
class SignWizardRegionTest : public SignWizardWindowTest
{
protected:
    // The keys a picker offers.
    static QList<qint64> offered(W& wizard, W::Picker p, const char* key)
    {
        // Walks the picker's own list source, so the result is what the picker really holds. The
        // walk moves that list's current row and leaves it past the end.
        QList<qint64> keys;
        DataSet* list = wizard.picker(p)->binding()->listSource();
        for (list->first(); !list->eof(); list->next())
            keys << list->value(QLatin1String(key)).toLongLong();
        return keys;
    }

    // A query that finds nothing, such as MIN over no rows, comes back as 0. Callers that need a
    // real id therefore test for a value above 0.
    qint64 first(const QString& sql, const QVariantList& values = {})
    {
        return a().scalar(sql, values).toLongLong();
    }
    qint64 unitOf(int region)
    {
        // The lowest id among the region's active units that have a section, so repeated calls
        // give the same unit.
        return first(QStringLiteral("SELECT MIN(id) FROM b_orgs WHERE region_id = ? AND "
                                    "active = 1 AND section_id IS NOT NULL"),
                     {region});
    }
    qint64 personOf(int region)
    {
        return first(QStringLiteral("SELECT MIN(f_cod) FROM p_master_1 WHERE f_mna = ?"), {region});
    }
    qint64 letterRows()
    {
        // Counts detail rows, not letters: one letter adds as many as it has rows.
        return first(QStringLiteral("SELECT COUNT(*) FROM b_significations_detail"));
    }
    void ruleCheck(bool on)
    {
        // Only updates, so the CHECKSIGNIFICATION row must already exist; without it the switch
        // would have no effect.
        a().exec(QStringLiteral("UPDATE al_parameters SET paramvalue = ? WHERE paramname = "
                                "'CHECKSIGNIFICATION'"),
                 {on ? QStringLiteral("1") : QStringLiteral("0")});
    }
    QList<letters::WizardRow> templateRows()
    {
        // Takes the template with the lowest id and its rows for the demo year, without opening a
        // wizard.
        const QVariant id = a().scalar(QStringLiteral("SELECT MIN(id) FROM b_sign_templates"));
        return letters::templateRows(a(), id, demo::kYear);
    }
};
RZ_INSTANTIATE_DB_TEST(SignWizardRegionTest);

} // namespace

// The region's clerk is offered its region, units and persons alone; the admin every region.
TEST_P(SignWizardRegionTest, TheClerksPickersHoldItsOwnRegionOnly)
{
    W* clerkWizard = openWizard(clerk());
    ASSERT_NE(clerkWizard, nullptr);
    W& c = *clerkWizard;
    EXPECT_EQ(offered(c, W::Region, "code"), QList<qint64>{1301});
    EXPECT_FALSE(c.picker(W::Region)->isEnabled());
    EXPECT_EQ(c.picker(W::Region)->KeyValue().toInt(), 1301);
    const QList<qint64> units = offered(c, W::Unit, "id");
    ASSERT_FALSE(units.isEmpty());
    for (qint64 unit : units)
        EXPECT_EQ(first(QStringLiteral("SELECT region_id FROM b_orgs WHERE id = ?"), {unit}), 1301)
            << unit;
    // unitOf(1302) would be 0 if that region had no unit, and this check would then pass for
    // nothing. The admin's list at the end of the test must contain the same id, which shows that
    // it is real.
    EXPECT_FALSE(units.contains(unitOf(1302)));
    const QList<qint64> persons = offered(c, W::Person, "code");
    ASSERT_FALSE(persons.isEmpty());
    // The equal count shows that no person of the region is missing; the next check shows that one
    // from 1302 is not among them.
    EXPECT_EQ(persons.size(),
              first(QStringLiteral("SELECT COUNT(*) FROM b_personnels_v WHERE region_id = 1301")));
    EXPECT_FALSE(persons.contains(personOf(1302)));

    W* adminWizard = openWizard(admin());
    ASSERT_NE(adminWizard, nullptr);
    EXPECT_EQ(offered(*adminWizard, W::Region, "code").size(),
              first(QStringLiteral("SELECT COUNT(*) FROM b_regions")));
    EXPECT_TRUE(adminWizard->picker(W::Region)->isEnabled());
    // Choosing another region must refill the unit list in the open wizard.
    adminWizard->picker(W::Region)->ChooseKey(1302);
    EXPECT_TRUE(offered(*adminWizard, W::Unit, "id").contains(unitOf(1302)));
}

// The save refuses what the clerk may not write, before anything is written; the admin writes
// another region's letter.
TEST_P(SignWizardRegionTest, TheSaveRefusesAnotherRegionsHeaderUnitOrPerson)
{
    ruleCheck(false); // the regions are at stake here, not the demo's need figures
    const foundation::Session clerkSession = clerk();
    const foundation::Session adminSession = admin();
    ASSERT_EQ(clerkSession.RegionId, 1301);
    ASSERT_FALSE(clerkSession.IsAdmin);
    // Each refused case has a single mismatch. In the first, unit and person agree with the
    // header's region 1302, so only the clerk's own region can refuse it. In the next two the
    // header is 1301 and just the unit or just the person comes from 1302. The sessions are held
    // by reference, so both must outlive the table.
    struct Case {
        const char* what;
        const foundation::Session& session;
        int region, unitRegion, personRegion;
        const char16_t* refusal; // null: written
    } const cases[] = {
        {"another region's header", clerkSession, 1302, 1302, 1302,
         u"ابلاغ منطقه ديگر را نمي توانيد تغيير دهيد"},
        {"another region's unit", clerkSession, 1301, 1302, 1301,
         u"واحد انتخاب شده از واحدهاي منطقه جاري نيست"},
        {"another region's person", clerkSession, 1301, 1301, 1302,
         u"پرسنل انتخاب شده در اين منطقه وجود ندارد"},
        {"own region", clerkSession, 1301, 1301, 1301, nullptr},
        {"admin, another region", adminSession, 1302, 1302, 1302, nullptr},
    };
    QList<letters::WizardRow> rows = templateRows();
    ASSERT_FALSE(rows.isEmpty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The header is filled by hand because the clerk's pickers would not offer region 1302.
        // This way the save itself is tested, apart from the limits of the window.
        letters::WizardHeader h;
        h.yearId = demo::kYear;
        h.regionId = c.region;
        h.orgId = unitOf(c.unitRegion);
        h.personnelId = personOf(c.personRegion);
        ASSERT_GT(h.orgId.toLongLong(), 0);
        ASSERT_GT(h.personnelId.toLongLong(), 0);
        // Counted anew for each case, since the cases that succeed add rows.
        const qint64 before = letterRows();
        QString refusal;
        try {
            const letters::WizardSaved saved = letters::saveWizardLetter(a(), c.session, h, rows);
            EXPECT_GT(saved.headerId, 0);
        } catch (const Abort& e) {
            // A refusal arrives as an Abort carrying the message. If the text stays empty, the
            // save returned normally.
            refusal = e.message();
        }
        if (c.refusal) {
            EXPECT_EQ(refusal, QString::fromUtf16(c.refusal));
            EXPECT_EQ(letterRows(), before);
        } else {
            EXPECT_EQ(refusal, QString());
            EXPECT_EQ(letterRows(), before + rows.size());
            // Narrowed by person and region, so the clerk's letter in 1301 and the admin's in 1302
            // are counted apart and each must have exactly one header.
            EXPECT_EQ(first(QStringLiteral("SELECT COUNT(*) FROM b_significations_head WHERE "
                                           "personnel_id = ? AND region_id = ?"),
                            {h.personnelId, c.region}),
                      1);
        }
    }
    // Three of the saves ended in an exception; a transaction left open by one of them would show
    // here.
    EXPECT_EQ(a().transactionDepth(), 0);
}

// A row that breaks a letter rule is refused by the letter form's rule check and nothing is
// written; with the check switched off, as for the letter form, the row is issued.
TEST_P(SignWizardRegionTest, ARowThatBreaksARuleIsRefusedByTheLetterFormsCheck)
{
    // The condition describes the row to refuse, not the one to allow: hours equal to 13 match it
    // and raise the message. The id is one above the highest, or 1 in an empty table.
    a().exec(
        QStringLiteral("INSERT INTO b_signrules (id, priority, errorcode, errormessage, region_id, "
                       "state_id, signdsqltext) VALUES ((SELECT COALESCE(MAX(id), 0) + 1 FROM "
                       "b_signrules), 1, 977, ?, 1301, NULL, 'SD.hours = 13')"),
        {QStringLiteral("ساعت سيزده مجاز نيست")});
    for (bool on : {true, false}) {
        SCOPED_TRACE(on ? "rule check on" : "rule check off");
        ruleCheck(on);
        // Both tables are emptied on each pass so the checks below can use absolute counts: 0 when
        // refused, the number of wizard rows when written.
        a().exec(QStringLiteral("DELETE FROM b_significations_detail"));
        a().exec(QStringLiteral("DELETE FROM b_significations_head"));
        W* wizard = openWizard(clerk());
        ASSERT_NE(wizard, nullptr);
        // a template whose rows teach in one section, and a unit of the region in it
        const auto [templateId, unit] = oneSectionTemplate();
        ASSERT_FALSE(templateId.isNull());
        ASSERT_FALSE(unit.isNull());
        wizard->picker(W::Unit)->ChooseKey(unit);
        wizard->picker(W::Person)->ChooseKey(personOf(1301));
        wizard->picker(W::Template)->ChooseKey(templateId);
        ASSERT_FALSE(wizard->rows().isEmpty());
        // the user types 13 hours into the first row
        QTableWidget* grid = wizard->rowsGrid();
        // visualItemRect gives viewport coordinates, so the click must go to the viewport and not
        // to the grid, whose headers would shift the position.
        const QRect cell = grid->visualItemRect(grid->item(0, W::Hours));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::keyClick(grid, Qt::Key_F2);
        // The cell editor is created as a child of the viewport when editing starts, so it can be
        // looked up only after F2.
        auto* editor = grid->viewport()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        // Selects the old hours first so that 13 replaces them; otherwise a cell holding 24 could
        // end up as 2413.
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, QStringLiteral("13"));
        QTest::keyClick(editor, Qt::Key_Return);
        // the delegate commits the typed text from the event loop
        for (int wait = 0; wait < 100 && wizard->rows()[0].hours.toInt() != 13; ++wait)
            QTest::qWait(10);
        // The loop waits at most 100 times 10 ms, about a second. Stopping here keeps an
        // uncommitted edit from being mistaken for a row that passed the rule.
        ASSERT_EQ(wizard->rows()[0].hours.toInt(), 13);

        // Must be in place before the click, because a modal dialog opened by the button would
        // hold up the test until something answers it.
        ModalAnswers replies(a());
        QTest::mouseClick(wizard->continueButton(), Qt::LeftButton);
        const bool refused = wizard->rowErrors().size() > 0;
        EXPECT_EQ(refused, on);
        if (on) {
            bool named = false;
            // Row numbers in errors start at 1, so the edited rows()[0] is reported as row 1.
            for (const letters::WizardRowError& e : wizard->rowErrors())
                named |= e.rowNum == 1 && e.message == QStringLiteral("ساعت سيزده مجاز نيست");
            EXPECT_TRUE(named);
            EXPECT_EQ(replies.count(QStringLiteral("ساعت سيزده مجاز نيست")), 1);
            EXPECT_EQ(letterRows(), 0);
            EXPECT_EQ(first(QStringLiteral("SELECT COUNT(*) FROM b_significations_head")), 0);
        } else {
            EXPECT_EQ(letterRows(), wizard->rows().size());
        }
        // the error list shows after the rollback
        EXPECT_EQ(replies.maxOpenTransactions(), 0);
        // At least two dialogs are expected whether the letter is refused or issued. This also
        // gives the transaction check above something to stand on, since with no dialog seen a
        // maximum of 0 would prove nothing.
        ASSERT_GE(replies.seen.size(), 2);
    }
}

// The wizard's unit picker answers its "..." button: the search lists the region's units and
// the one chosen becomes the letter's unit.
TEST_P(SignWizardRegionTest, TheUnitPickersSearchButtonChoosesAUnit)
{
    W* wizard = openWizard(clerk());
    ASSERT_NE(wizard, nullptr);
    TFarsiADODBLookupComboBox* units = wizard->picker(W::Unit);
    ASSERT_TRUE(units->searchButton()->isVisible());
    // Read before the search opens, so the chosen unit is compared with what the picker offered
    // beforehand.
    const QList<qint64> offeredUnits = offered(*wizard, W::Unit, "id");
    ASSERT_FALSE(offeredUnits.isEmpty());
    ModalAnswers answers(a());
    answers.captions = {QStringLiteral("انتخاب")};
    QTest::mouseClick(units->searchButton(), Qt::LeftButton);
    QTest::qWait(10);
    // Exactly one dialog: the search itself, with no message box before or after it.
    ASSERT_EQ(answers.seen.size(), 1);
    // A null key would turn into 0 in the conversion below, so it is ruled out first.
    ASSERT_FALSE(units->KeyValue().isNull());
    EXPECT_TRUE(offeredUnits.contains(units->KeyValue().toLongLong()));
    // The visible text must follow the new key, not just the stored value.
    EXPECT_EQ(units->currentText(), units->shownText());
}
