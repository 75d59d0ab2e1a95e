/*
 * These tests drive the unit form from its widgets down to the stored rows: a test selects a unit,
 * changes fields through a data set or an edit, posts, and then compares the texts recorded by
 * replies with what the database holds. Rows the form must already find when it loads are written
 * before open(), which also creates replies, so answers can be queued only after it. Rows written
 * later stand for changes made behind the form's back. Table-driven tests run their cases in one
 * form on one database, so each pass clears the recorded texts, and a refused edit is cancelled
 * before the next case.
 */
#include "db/values.h"
#include "org_form_fixture.h"
#include "platform/jalali.h"
#include "platform/number_string.h"
#include "server/common/school_year.h"
#include "support/typing.h"
#include "widgets/data_grid.h"
#include "widgets/data_grid_delegate.h"
#include "widgets/farsi_db_edit.h"
#include "widgets/lookup_combo.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>

using namespace rztest;

namespace
{
// Used only to check that the question was not asked, so this wording has to stay equal to the
// form's; a differing text would let that check pass without testing anything.
const QString kSaveQuestion = QStringLiteral("آيا تغييرات شناسنامه واحد سازماني ثبت شود؟");
}

// The tests are TEST_P, which googletest runs only for the parameters the suite is instantiated
// with.
RZ_INSTANTIATE_DB_TEST(OrgFormTest);

// Of the twelve demo units the default filter drops u[5] (inactive) and u[6] (dissolved), which
// gives 10. The read-only list and the editable set are counted side by side because both must
// follow the filter buttons.
TEST_P(OrgFormTest, ListShowsTheAliveActiveUnitsGroupedWithCountAndStudents)
{
    open();
    DataSet& list = form->reg().list();
    // the inactive and the dissolved unit are not listed, nor walked by the navigator
    EXPECT_EQ(list.recordCount(), 10);
    EXPECT_EQ(orgsSet().recordCount(), 10);
    // The expected sum is read with the list's own condition, so it follows the demo data, while
    // the count in the label is fixed at 10.
    const int students = count(QStringLiteral(
        "SELECT SUM(student_count) FROM b_orgs WHERE region_id = 1301 AND active = 1 AND "
        "destroy_types_id IS NULL"));
    EXPECT_EQ(form->listCount->text(), QStringLiteral("تعداد: 10"));
    EXPECT_EQ(form->listStudents->text(), QStringLiteral("جمع دانش آموزان: %1").arg(students));
    // grouped by state, every group open
    ASSERT_GT(form->listTree->topLevelItemCount(), 1);
    // The assertion before it guarantees at least two groups, so the loop can't pass on an empty
    // tree.
    for (int i = 0; i < form->listTree->topLevelItemCount(); ++i)
        EXPECT_TRUE(form->listTree->topLevelItem(i)->isExpanded());
    // the property names of a unit, joined
    ASSERT_TRUE(list.locate(QStringLiteral("id"), u[4]));
    EXPECT_EQ(list.value(QStringLiteral("organ")).toString(), QStringLiteral("هنرستان كشاورزي"));

    form->rbAll->click();
    EXPECT_EQ(list.recordCount(), 12);
    EXPECT_EQ(orgsSet().recordCount(), 12);
    form->rbActive->click();
    EXPECT_EQ(list.recordCount(), 10);
}

// The filters are typed one at a time and cleared in between, so that each count comes from a
// single edit: 1 for the full code of u[3], 10 for none, 1 for the name.
TEST_P(OrgFormTest, CodeAndNameEditsFilterTheList)
{
    open();
    DataSet& list = form->reg().list();
    typeText(form->edCode, QString::number(u[3]));
    EXPECT_EQ(list.recordCount(), 1);
    form->edCode->clear();
    EXPECT_EQ(list.recordCount(), 10);
    // a code that is no number leaves the list unfiltered
    typeText(form->edCode, QStringLiteral("ab"));
    EXPECT_EQ(list.recordCount(), 10);
    form->edCode->clear();
    typeText(form->edName, QStringLiteral("باهنر"));
    // Asserted rather than expected, since the value read next belongs to the list's current row.
    ASSERT_EQ(list.recordCount(), 1);
    EXPECT_EQ(list.value(QStringLiteral("id")).toLongLong(), u[3]);
    // picking in the list moves the editable set
    form->listTree->setCurrentItem(form->listTree->topLevelItem(0)->child(0)
                                       ? form->listTree->topLevelItem(0)->child(0)
                                       : form->listTree->topLevelItem(0));
    // The name filter has left one unit, so the first child of the first group is u[3] and the
    // pick needs no search; the top-level item itself is taken when it has no child. The editable
    // set and the header label must both have followed the pick.
    form->MasterPage->setCurrentIndex(orgs::TOrgForm::MainPage);
    EXPECT_EQ(orgsSet().value(QStringLiteral("id")).toLongLong(), u[3]);
    EXPECT_EQ(form->topCode->text(), QString::number(u[3]));
}

// Each rule of the unit's save: what is changed, the answers given, the message expected
// (empty: none) and whether the change reached the database.
struct SaveCase {
    // Shown in the failure trace and also compared in the loop to recognise the area case, so that
    // name has to change in both places.
    const char* name;
    // Index into u, not a unit id.
    int unit;
    // Sets fields on the selected unit without posting; the loop posts afterwards.
    std::function<void(DataSet&)> change;
    // Handed to replies before the post, in the order in which the questions come.
    QStringList answers;
    QString message;
    bool saved;
};

// Every case here ends in a refusal or a declined question, which is why they can share one form
// and one database: no case leaves a stored change for the next one.
TEST_P(OrgFormTest, SaveRulesRefuseWithTheirMessages)
{
    const QString reason = QStringLiteral("destroy_reason");
    // Holds the column destroy_types_id, whose null marks a unit that is not dissolved, as in the
    // query for the list's student total.
    const QString year = QStringLiteral("destroy_types_id");
    const QList<SaveCase> cases = {
        {"re-activation",
         6,
         [&](DataSet& o) {
             // Both fields are cleared. With the reason left in place, the unit would also break
             // the rule that a living unit has no reason, and another message could come first.
             o.set(year, QVariant());
             o.set(reason, QVariant());
         },
         {},
         QStringLiteral("نمي توان واحدي که منحل شده را فعال کرد"),
         false},
        {"dissolution without reason",
         9,
         [&](DataSet& o) { o.set(year, 5); },
         {"Yes"},
         QStringLiteral("براي واحدهاي منحله بايد علت انحلال مشخص شود"),
         false},
        {"alive with a reason",
         9,
         [&](DataSet& o) { o.set(reason, 1); },
         {},
         QStringLiteral("براي واحدهاي فعال نبايد علت انحلال پر شود"),
         false},
        {"leaving state 3 with annexes",
         0,
         [&](DataSet& o) { o.set(QStringLiteral("status_id"), 1); },
         {},
         QStringLiteral("ابتدا ضميمه ها را ازليست حذف نماييد"),
         false},
        {"first floor above the land",
         9,
         [&](DataSet& o) {
             // The land area is emptied instead of lowered, so the message is expected only if a
             // missing land area counts as less than 10.5.
             o.set(QStringLiteral("a_ground"), QVariant());
             o.set(QStringLiteral("a_first_floor"), 10.5);
         },
         {},
         QStringLiteral("\"مساحت طبقه اول\" بزرگتر از \"مساحت زمين\""),
         false},
        {"save declined",
         9,
         [&](DataSet& o) { o.set(QStringLiteral("c_floors"), 7); },
         {"No"},
         QString(),
         false},
    };
    open();
    // u[6] is dissolved and absent from the default list, so without this click select() could not
    // locate it.
    form->rbAll->click();
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        replies->seen.clear();
        replies->answers = c.answers;
        select(u[c.unit]);
        // Read before the change; the same stamp after the post is taken as the sign that nothing
        // was written.
        const QVariant before = stored(u[c.unit], "lastchangedate");
        c.change(orgsSet());
        post();
        const QString all = seen().join(u'\n');
        // The declined save has no message of its own. The word looked for occurs in the refusals
        // about the dissolution reason and not in the save question, so its absence shows that no
        // such rule stepped in.
        if (c.message.isEmpty())
            EXPECT_FALSE(all.contains(QStringLiteral("بايد"))) << all.toStdString();
        else
            EXPECT_TRUE(all.contains(c.message)) << all.toStdString();
        // refused: nothing written and the unit still in edit mode with the user's values
        EXPECT_EQ(stored(u[c.unit], "lastchangedate"), before);
        EXPECT_TRUE(orgsSet().isEditing());
        EXPECT_EQ(replies->maxOpenTransactions(), 0);
        // the area check refuses before the save question is asked
        if (QByteArray(c.name) == "first floor above the land") {
            EXPECT_FALSE(all.contains(kSaveQuestion));
        }
        // The refused edit is still open with this case's values; it is dropped so that the next
        // unit is selected with nothing pending.
        orgsSet().cancel();
    }
}

// Answering No to the dissolution drops that one change but not the save: destroy_types_id stays
// null although 5 was set, while c_floors is stored as 3 by the same post.
TEST_P(OrgFormTest, DissolutionAnsweredNoSavesTheUnitAlive)
{
    open();
    select(u[9]);
    // The first answer goes to the dissolution question, the second to the save question.
    replies->answers = {QStringLiteral("No"), QStringLiteral("Yes")};
    orgsSet().set(QStringLiteral("destroy_types_id"), 5);
    orgsSet().set(QStringLiteral("c_floors"), 3);
    post();
    EXPECT_FALSE(orgsSet().isEditing());
    EXPECT_TRUE(stored(u[9], "destroy_types_id").isNull());
    EXPECT_EQ(stored(u[9], "c_floors").toInt(), 3);
    // the region's unit data is marked changed for the year, once
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM al_parameter_details WHERE "
                                   "paramname_detail = 'CHANGEORGDETAILS' AND region_id = 1301 "
                                   "AND year_id = 6 AND paramvalue_detail = '1'")),
              1);
    // A second unit is saved to show that the marker is not added per save. The count after it
    // leaves out region and year, so a marker written under another key would be noticed too.
    select(u[10]);
    orgsSet().set(QStringLiteral("c_floors"), 2);
    post();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM al_parameter_details WHERE "
                                   "paramname_detail = 'CHANGEORGDETAILS'")),
              1);
}

// Goes through the edit on the page instead of the data set: 2500 is above the land area of 2400,
// so the post is refused and the stored 850 stays.
TEST_P(OrgFormTest, AreaFieldTypedIntoThePageIsChecked)
{
    open();
    select(u[0]); // land 2400, first floor 850
    form->MasterPage->setCurrentIndex(orgs::TOrgForm::MainPage);
    auto* floor = qobject_cast<TFarsiDBEdit*>(form->control(QStringLiteral("a_first_floor")));
    ASSERT_NE(floor, nullptr);
    floor->setFocus();
    // Selecting the old text makes the typed digits replace 850 instead of joining it.
    floor->selectAll();
    typeText(floor, QStringLiteral("2500"));
    // Nothing moves the focus out of the edit first, so the typed value has to reach the data set
    // without the user leaving the field.
    post();
    EXPECT_TRUE(seen().join(u'\n').contains(QStringLiteral("مساحت طبقه اول")));
    EXPECT_EQ(stored(u[0], "a_first_floor").toDouble(), 850.0);
}

// A unit that gives up status_id 2, with the rows it may keep and the one message that fits the
// rows it had.
struct LeaveCase {
    const char* name;
    int unit;
    bool addCoverage; // a complex row of its own for the free annex
    int complexRows;  // of the unit after the save
    // Rows in which the unit is itself the annex (b_org_appends.id), not rows of annexes under it,
    // which carry it in org_id.
    int annexRows;
    QString message;
};

// The message depends on which rows existed: u[1] has an annex row and a coverage row, u[8] only
// an annex row, and u[7] only the coverage row inserted here. In all three both tables must end up
// without the unit.
TEST_P(OrgFormTest, LeavingStateTwoRemovesTheRightRowsWithTheRightMessage)
{
    const QList<LeaveCase> cases = {
        {"annex covered by a complex", 1, false, 0, 0,
         QStringLiteral("واحد سازماني موردنظر از ليست ضميمه دارد و ليست تحت پوشش مجتمع حذف شد")},
        {"annex of no complex", 8, false, 0, 0,
         QStringLiteral("واحد سازماني موردنظر از ليست ضميمه دارد خود حذف شد")},
        {"free annex covered by a complex", 7, true, 0, 0,
         QStringLiteral("واحد سازماني موردنظر از ليست تحت پوشش مجتمع خود حذف شد")},
    };
    // Written before the form opens; without it the free annex would have no row to lose and the
    // third message no cause.
    for (const LeaveCase& c : cases)
        if (c.addCoverage)
            a().exec(QStringLiteral("INSERT INTO b_mojtama_orgs (id, org_id) VALUES (?, ?)"),
                     {u[c.unit], u[3]});
    open();
    for (const LeaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        replies->seen.clear();
        // Counted afresh in each pass, because earlier cases have already removed rows. The same
        // number after the save shows that the delete was limited to this unit.
        const int others =
            count(QStringLiteral("SELECT COUNT(*) FROM b_mojtama_orgs WHERE id <> ?"), {u[c.unit]});
        select(u[c.unit]);
        orgsSet().set(QStringLiteral("status_id"), 1);
        post();
        EXPECT_FALSE(orgsSet().isEditing());
        EXPECT_EQ(stored(u[c.unit], "status_id").toInt(), 1);
        EXPECT_EQ(
            count(QStringLiteral("SELECT COUNT(*) FROM b_mojtama_orgs WHERE id = ?"), {u[c.unit]}),
            c.complexRows);
        EXPECT_EQ(
            count(QStringLiteral("SELECT COUNT(*) FROM b_org_appends WHERE id = ?"), {u[c.unit]}),
            c.annexRows);
        EXPECT_EQ(
            count(QStringLiteral("SELECT COUNT(*) FROM b_mojtama_orgs WHERE id <> ?"), {u[c.unit]}),
            others);
        // Exactly one, so a message shown twice fails as well as a missing one.
        ASSERT_EQ(replies->count(c.message), 1) << seen().join(u'\n').toStdString();
        EXPECT_EQ(replies->maxOpenTransactions(), 0);
    }
}

// Moving from state 3 to state 2 removes the unit from b_mojtama_orgs. The annexes have to go
// first, since the save rules refuse to let a unit leave state 3 while it still has some.
TEST_P(OrgFormTest, UnitWithAnnexesBecomingAnAnnexLeavesItsComplex)
{
    // u[11]'s annexes go elsewhere first, and u[11] is covered by the complex
    a().exec(QStringLiteral("DELETE FROM b_org_appends WHERE org_id = ?"), {u[11]});
    a().exec(QStringLiteral("INSERT INTO b_mojtama_orgs (id, org_id) VALUES (?, ?)"),
             {u[11], u[3]});
    open();
    select(u[11]);
    // The box is shown although the set is empty, so its visibility does not hang on having
    // annexes. isHidden() reads the widget's own flag and so also works on a page that is not the
    // current one.
    EXPECT_FALSE(form->appendsBox->isHidden());
    EXPECT_EQ(form->reg().appends().recordCount(), 0);
    orgsSet().set(QStringLiteral("status_id"), 2);
    post();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM b_mojtama_orgs WHERE id = ?"), {u[11]}),
              0);
    EXPECT_EQ(replies->count(QStringLiteral("از تحت پوشش مجتمع خارج شد")), 1);
}

// A member added to a complex gets one row in b_org_appends, and its own annexes get rows in
// b_mojtama_orgs. Here u[11] brings u[8], u[9] and u[10], and removing u[11] must undo all three.
TEST_P(OrgFormTest, ComplexGainingAMemberCoversItsThreeAnnexes)
{
    open();
    select(u[3]);
    ASSERT_FALSE(form->appendsBox->isHidden());
    DataSet& appends = form->reg().appends();
    EXPECT_EQ(appends.recordCount(), 1); // u[0]
    form->appendsNavigator->click(DataNavigator::Insert);
    // Only the member's id is set; that org_id becomes u[3] is left to the form, and the count
    // below depends on it.
    appends.set(QStringLiteral("id"), u[11]);
    form->appendsNavigator->click(DataNavigator::Post);
    EXPECT_FALSE(appends.isEditing());
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM b_org_appends WHERE id = ? AND org_id = ?"),
              {u[11], u[3]}),
        1);
    for (int annex : {8, 9, 10})
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM b_mojtama_orgs WHERE id = ? AND "
                                       "org_id = ?"),
                        {u[annex], u[3]}),
                  1);
    EXPECT_EQ(replies->count(QStringLiteral("واحد سازماني اضافه شده داراي 3 عدد ضميمه ميباشد")), 1)
        << seen().join(u'\n').toStdString();

    // deleting that member takes its three annexes out of the complex's coverage
    replies->seen.clear();
    ASSERT_TRUE(appends.locate(QStringLiteral("id"), u[11]));
    // Removes the row on the data set itself, so the navigator's delete question plays no part.
    appends.remove();
    // The message about the annexes is counted only after the notices are flushed and the event
    // loop has run for a moment; an earlier count could miss it.
    form->reg().flushNotices();
    QTest::qWait(50);
    // Asked by id alone, so the annexes may not be left under any other complex either.
    for (int annex : {8, 9, 10})
        EXPECT_EQ(
            count(QStringLiteral("SELECT COUNT(*) FROM b_mojtama_orgs WHERE id = ?"), {u[annex]}),
            0);
    EXPECT_EQ(replies->count(QStringLiteral("داراي 3 عدد ضميمه ميباشد كه از ليست مدارس تحت پوشش")),
              1)
        << seen().join(u'\n').toStdString();
}

struct AnnexCase {
    const char* name;
    // Index into u of the unit that is to receive the annex.
    int parent;
    // Returns the id to enter, or 0 to leave the field empty. It may first change the database to
    // create the situation, so it has to be called before the row is inserted.
    std::function<qint64(const QList<qint64>&, db::Connection&)> annex;
    QString message;
};

// A refusal must leave the new row in edit mode and the table's row count unchanged. The order of
// cases matters: the last two change demo data that is not put back, so a case added after them
// starts from the changed rows.
TEST_P(OrgFormTest, AnnexRowsAreCheckedBeforeTheyArePosted)
{
    const QList<AnnexCase> cases = {
        {"empty code", 0, [](const QList<qint64>&, db::Connection&) { return qint64(0); },
         QStringLiteral("کد واحد سازماني ضميمه را انتخاب کنيد")},
        {"other region", 0,
         [](const QList<qint64>&, db::Connection& a) {
             // The lowest id of region 1302 will do, since the case needs only some existing unit
             // outside the session's region.
             return a.scalar(QStringLiteral("SELECT MIN(id) FROM b_orgs WHERE region_id = 1302"))
                 .toLongLong();
         },
         QStringLiteral("واحد سازماني موردنظر در منطقه جاري وجود ندارد")},
        {"dissolved", 0, [](const QList<qint64>& u, db::Connection&) { return u[6]; },
         QStringLiteral("واحد ضميمه منحل شده است")},
        {"not an annex", 0, [](const QList<qint64>& u, db::Connection&) { return u[5]; },
         QStringLiteral("واحد ضميمه بايد حتما ضميمه باشد")},
        {"a complex under a complex", 3,
         [](const QList<qint64>& u, db::Connection& a) {
             // Turns u[10] into a complex for this case; the change stays in the database for what
             // follows.
             a.exec(
                 QStringLiteral("UPDATE b_orgs SET status_id = 3, org_types_id = 35 WHERE id = ?"),
                 {u[10]});
             return u[10];
         },
         QStringLiteral("هيچ واحد مجتمعي نميتواند تحت پوشش مجتمع ديگر باشد")},
        {"an annex before its parent", 3,
         [](const QList<qint64>& u, db::Connection& a) {
             // a complex none of whose members is covered yet
             a.exec(QStringLiteral("DELETE FROM b_mojtama_orgs WHERE org_id = ?"), {u[3]});
             // The parent of u[8] is u[11], which does not belong to the complex u[3], so the
             // annex would arrive ahead of its parent.
             return u[8];
         },
         QStringLiteral("واحد ضميمه قبل از واحد ضميمه دارد خود")},
    };
    // Opened before the cases alter the database, so the checks can't rely only on what was loaded
    // at this point.
    open();
    for (const AnnexCase& c : cases) {
        SCOPED_TRACE(c.name);
        replies->seen.clear();
        const qint64 annex = c.annex(u, a());
        select(u[c.parent]);
        DataSet& appends = form->reg().appends();
        const int rows = count(QStringLiteral("SELECT COUNT(*) FROM b_org_appends"));
        form->appendsNavigator->click(DataNavigator::Insert);
        // For 0 the field is left unset, so the first case tests an empty code and not the number
        // 0.
        if (annex) appends.set(QStringLiteral("id"), annex);
        form->appendsNavigator->click(DataNavigator::Post);
        EXPECT_TRUE(seen().join(u'\n').contains(c.message)) << seen().join(u'\n').toStdString();
        EXPECT_TRUE(appends.isEditing());
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM b_org_appends")), rows);
        appends.cancel();
    }
    // the candidates: free, alive annexes of the region only
    select(u[0]);
    DataSet& candidates = form->reg().candidates();
    QList<qint64> offered;
    for (int r = 0; r < candidates.recordCount(); ++r)
        offered << candidates.value(r, candidates.fieldIndex(QStringLiteral("id"))).toLongLong();
    // u[1] and u[2] are already annexes of u[0] and are still offered, since they belong to the
    // selected unit; u[7] is free. u[8] and u[9] belong to u[11] and are left out.
    EXPECT_EQ(offered, (QList<qint64>{u[1], u[2], u[7]}));
}

// Here u[1] sits under both u[0] and u[3]. Deleting only the row under the complex is refused, and
// that row must still be stored afterwards.
TEST_P(OrgFormTest, ComplexMemberInStateTwoIsNotDeletedAlone)
{
    // u[1] is an annex of u[0] and, typed by code, a member of the complex too
    a().exec(QStringLiteral("INSERT INTO b_org_appends (id, org_id) VALUES (?, ?)"), {u[1], u[3]});
    open();
    select(u[3]);
    DataSet& appends = form->reg().appends();
    ASSERT_TRUE(appends.locate(QStringLiteral("id"), u[1]));
    // Without the navigator's own question the delete goes straight to the rule under test.
    form->appendsNavigator->setConfirmDelete(false);
    form->appendsNavigator->click(DataNavigator::Delete);
    EXPECT_EQ(replies->count(QStringLiteral("ضميمه به تنهايي حذف نخواهد شد")), 1)
        << seen().join(u'\n').toStdString();
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM b_org_appends WHERE id = ? AND org_id = ?"),
              {u[1], u[3]}),
        1);
}

TEST_P(OrgFormTest, DeletingAUnitIsRefused)
{
    open();
    select(u[9]);
    const int units = count(QStringLiteral("SELECT COUNT(*) FROM b_orgs"));
    form->navigator->setConfirmDelete(false);
    // The button is hidden, as checked below, yet click() still runs its action, so the refusal is
    // tested apart from the hiding.
    form->navigator->click(DataNavigator::Delete);
    EXPECT_EQ(replies->count(QStringLiteral("واحد سازماني را نمي توان حذف کرد")), 1)
        << seen().join(u'\n').toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM b_orgs")), units);
    EXPECT_TRUE(form->navigator->button(DataNavigator::Delete)->isHidden());
    EXPECT_TRUE(form->navigator->button(DataNavigator::Insert)->isHidden());
}

// The list is worked out anew for each selected unit: u[0] meets the conditions of two forms, u[1]
// of one. The later steps break one form's condition and then select a dissolved unit.
TEST_P(OrgFormTest, FormsPageListsTheFormsWhoseConditionTheUnitMeets)
{
    open();
    // Reads the codes in the order shown; item() returns null for a cell without an item, so such
    // rows are passed over.
    auto codes = [&] {
        QStringList out;
        for (int r = 0; r < form->list600->rowCount(); ++r)
            if (form->list600->item(r, 0)) out << form->list600->item(r, 0)->text();
        return out;
    };
    select(u[0]); // primary section
    form->MasterPage->setCurrentIndex(orgs::TOrgForm::FormsPage);
    EXPECT_EQ(codes(), (QStringList{QStringLiteral("600-1"), QStringLiteral("600-2")}));
    // the chosen form opens for the unit
    QString opened;
    // The title is taken from inside the hook because click() on the open button returns only
    // after the modal window has closed.
    replies->whileOpen = [&] {
        if (auto* w = QApplication::activeModalWidget()) opened = w->windowTitle();
    };
    // Rows count from 0, so row 1 is the form 600-2.
    form->list600->setCurrentCell(1, 0);
    form->btnOpenForm->click();
    // Titled by the form and the unit it is for.
    EXPECT_TRUE(opened.startsWith(QStringLiteral("600-2,آمار دانش آموزان دبستان")))
        << opened.toStdString();
    EXPECT_TRUE(opened.contains(QString::number(u[0]))) << opened.toStdString();
    // codes are drawn as one left-to-right run in the right-to-left table
    auto* codeDelegate =
        qobject_cast<LeftToRightTextDelegate*>(form->list600->itemDelegateForColumn(0));
    ASSERT_NE(codeDelegate, nullptr);
    // The delegate wraps the text in U+2066 (left-to-right isolate) and U+2069 (pop directional
    // isolate) for display only; the item keeps the plain code, which is what codes() compares.
    EXPECT_EQ(codeDelegate->displayText(form->list600->item(0, 0)->text(), QLocale()),
              QChar(0x2066) + QStringLiteral("600-1") + QChar(0x2069));
    // Qt returns null when a column has no delegate of its own.
    EXPECT_EQ(form->list600->itemDelegateForColumn(1), nullptr);
    // The hook refers to the local variable opened, while replies lives on until TearDown, so it
    // is removed before a later dialog can overwrite the title or outlast the variable.
    replies->whileOpen = nullptr;
    select(u[1]); // lower secondary
    EXPECT_EQ(codes(), (QStringList{QStringLiteral("600-1")}));
    form->LoadUnitForms(); // read again, the same list
    EXPECT_EQ(codes(), (QStringList{QStringLiteral("600-1")}));
    // a condition that cannot run is named, never passed silently
    a().exec(QStringLiteral("UPDATE b_org_detail_forms SET condition_sql = 'O.no_such_column = 1' "
                            "WHERE id = 3"));
    // Selecting another unit makes the form evaluate the conditions again, now with the broken
    // one. The form that still works must stay listed next to the report.
    select(u[2]);
    EXPECT_EQ(codes(), (QStringList{QStringLiteral("600-1")}));
    EXPECT_GE(replies->count(QStringLiteral("آمار هنرجويان")), 1);
    // a dissolved unit hides the page
    form->MasterPage->setCurrentIndex(orgs::TOrgForm::ListPage);
    // The dissolved u[6] can be located only once all units are listed.
    form->rbAll->click();
    select(u[6]);
    form->MasterPage->setCurrentIndex(orgs::TOrgForm::FormsPage);
    EXPECT_FALSE(form->MasterPage->isTabVisible(orgs::TOrgForm::FormsPage));
}

// A post can ask two questions, first about the unit and then about its property lists, and the
// second may be declined without losing the first.
TEST_P(OrgFormTest, PropertyListsAreSavedOnlyWhenChangedAndConfirmed)
{
    open();
    select(u[9]);
    form->MasterPage->setCurrentIndex(orgs::TOrgForm::MainPage);
    QListWidget* sections = form->propertyLists.value(QStringLiteral("section"));
    ASSERT_NE(sections, nullptr);
    // Item 3 is read and ticked below, so at least four sections are needed.
    ASSERT_GT(sections->count(), 3);
    EXPECT_EQ(sections->item(0)->checkState(), Qt::Checked); // the unit's own section first
    form->LoadUnitProperties();                              // read again, the same ticks
    ASSERT_GT(sections->count(), 3);
    EXPECT_EQ(sections->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(sections->item(3)->checkState(), Qt::Unchecked);
    const auto ids = [&] {
        return count(QStringLiteral("SELECT COUNT(*) FROM kx_org_properties WHERE org_id = ? AND "
                                    "type = 'section'"),
                     {u[9]});
    };
    // no box changed: no question, nothing rewritten
    orgsSet().set(QStringLiteral("c_floors"), 4);
    post();
    EXPECT_EQ(replies->count(QStringLiteral("ايا تغييرات وارده اعمال گردد")), 0);
    EXPECT_EQ(ids(), 1);
    // a box ticked and the question declined: the stored lists stay
    sections->item(3)->setCheckState(Qt::Checked);
    // Yes saves the unit and No keeps the lists, so c_floors becomes 5 while the section rows stay
    // at 1.
    replies->answers = {QStringLiteral("Yes"), QStringLiteral("No")};
    orgsSet().set(QStringLiteral("c_floors"), 5);
    post();
    EXPECT_EQ(replies->count(QStringLiteral("ايا تغييرات وارده اعمال گردد")), 1);
    EXPECT_EQ(ids(), 1);
    EXPECT_EQ(stored(u[9], "c_floors").toInt(), 5);
    // ticked again and accepted: rewritten with the two sections
    form->MasterPage->setCurrentIndex(orgs::TOrgForm::ListPage);
    form->MasterPage->setCurrentIndex(orgs::TOrgForm::MainPage);
    sections->item(3)->setCheckState(Qt::Checked);
    replies->answers = {QStringLiteral("Yes"), QStringLiteral("Yes")};
    orgsSet().set(QStringLiteral("c_floors"), 6);
    post();
    EXPECT_EQ(ids(), 2);
}

// The organ list depends on the user and the agricultural group on the unit, so the two are varied
// separately.
TEST_P(OrgFormTest, ListsAndAgriculturalGroupFollowTheUserAndTheUnit)
{
    session.UserCode = QStringLiteral("karbar1");
    session.IsAdmin = false;
    open();
    select(u[4]);
    form->MasterPage->setCurrentIndex(orgs::TOrgForm::MorePage);
    EXPECT_FALSE(form->agriculturalBox->isHidden());
    EXPECT_FALSE(form->propertyLists.value(QStringLiteral("organ"))->isEnabled());
    select(u[9]);
    EXPECT_TRUE(form->agriculturalBox->isHidden());
    // Changed after the form was opened and still effective, so the form works on the fixture's
    // session and not on a copy. RefreshUnitOptions() applies it to the current unit.
    session.UserCode = QStringLiteral("manager");
    form->RefreshUnitOptions();
    EXPECT_TRUE(form->propertyLists.value(QStringLiteral("organ"))->isEnabled());
    EXPECT_TRUE(form->agriculturalBox->isHidden());
}

TEST_P(OrgFormTest, YearRowKeepsTheComputersWithTheUnitsSave)
{
    open();
    select(u[9]);
    // The year's row is deleted while u[9] is selected; moving to u[10] and back then makes the
    // form load the unit without it.
    a().exec(QStringLiteral("DELETE FROM b_org_properties_history WHERE org_id = ?"), {u[9]});
    form->MasterPage->setCurrentIndex(orgs::TOrgForm::ListPage);
    select(u[10]);
    select(u[9]);
    form->MasterPage->setCurrentIndex(orgs::TOrgForm::MainPage);
    EXPECT_FALSE(orgsSet().isEditing()); // nothing is begun before a change
    form->computers->setFocus();
    // This is the only change before the post, so typing here must be enough to start the edit,
    // and the save has to create the missing year row with 17 in it.
    typeText(form->computers, QStringLiteral("17"));
    post();
    EXPECT_EQ(count(QStringLiteral("SELECT c_computers FROM b_org_properties_history WHERE "
                                   "org_id = ? AND year_id = 6"),
                    {u[9]}),
              17);
}

TEST_P(OrgFormTest, DegreePeriodsAreCheckedAgainstTheSchoolYear)
{
    // IsAdmin stays true from SetUp, so the limits on dates below follow UserCode and not that
    // flag.
    session.UserCode = QStringLiteral("karbar1");
    open();
    select(u[9]);
    form->MasterPage->setCurrentIndex(orgs::TOrgForm::DegreePage);
    DataSet& d = form->reg().degrees();
    ASSERT_EQ(d.recordCount(), 1);
    const auto year = server::schoolYearBoundsOf(a(), 6);
    ASSERT_TRUE(year.has_value());
    // the degree itself may change while the dates stay
    form->degreesNavigator->click(DataNavigator::Edit);
    d.set(QStringLiteral("degree"), 4);
    form->degreesNavigator->click(DataNavigator::Post);
    EXPECT_FALSE(d.isEditing());
    EXPECT_EQ(count(QStringLiteral("SELECT degree FROM b_org_degrees WHERE org_id = ?"), {u[9]}),
              4);
    struct Case {
        QDate from, to;
        QString message;
    };
    // The first period ends a day after the school year, the second begins and ends on the same
    // day, and both get the range message. The third lies within the year and is refused only
    // because this user may not move the dates.
    const QList<Case> cases = {
        {year->first, year->last.addDays(1), QStringLiteral("محدوده تاريخ وارد شده اشتباه ميباشد")},
        {year->first, year->first, QStringLiteral("محدوده تاريخ وارد شده اشتباه ميباشد")},
        {year->first.addDays(1), year->last, QStringLiteral("امكان تغيير تاريخ وجود ندارد")},
    };
    for (const Case& c : cases) {
        replies->seen.clear();
        form->degreesNavigator->click(DataNavigator::Edit);
        d.set(QStringLiteral("from_date"), c.from);
        d.set(QStringLiteral("to_date"), c.to);
        form->degreesNavigator->click(DataNavigator::Post);
        EXPECT_TRUE(seen().join(u'\n').contains(c.message)) << seen().join(u'\n').toStdString();
        EXPECT_TRUE(d.isEditing());
        // Brings the stored dates back, so the next case does not start from refused values.
        form->degreesNavigator->click(DataNavigator::Cancel);
    }
    // in a region that computes degrees itself, periods from 1389/07/01 on are not edited
    session.KoluRegion = true;
    replies->seen.clear();
    form->degreesNavigator->click(DataNavigator::Edit);
    // The same kind of edit passed above; only KoluRegion differs now.
    d.set(QStringLiteral("degree"), 3);
    form->degreesNavigator->click(DataNavigator::Post);
    EXPECT_EQ(replies->count(QStringLiteral("سال تحصيلي 89-90 به بعد")), 1)
        << seen().join(u'\n').toStdString();
    form->degreesNavigator->click(DataNavigator::Cancel);
    // the manager may move the dates
    session.UserCode = QStringLiteral("manager");
    // KoluRegion is still true, so the manager is let past that rule as well as past the fixed
    // dates.
    form->degreesNavigator->click(DataNavigator::Edit);
    d.set(QStringLiteral("from_date"), year->first.addDays(1));
    form->degreesNavigator->click(DataNavigator::Post);
    EXPECT_FALSE(d.isEditing());
}

// The history in b_org_cities must stay without gaps or overlaps: when a new row begins on day D,
// the previous one ends on D - 1. The unit's own cities_id and the history grid have to follow the
// new row.
TEST_P(OrgFormTest, DivisionSaveClosesThePreviousRow)
{
    open();
    select(u[9]);
    form->MasterPage->setCurrentIndex(orgs::TOrgForm::DivisionPage);
    const QDate begin = db::toDate(
        a().scalar(QStringLiteral("SELECT begin_date FROM b_org_cities WHERE org_id = ?"), {u[9]}));
    EXPECT_EQ(form->cityDate->text(), DateTimeToJalali(begin));
    EXPECT_FALSE(form->provinceBox->text().isEmpty());
    EXPECT_TRUE(form->btnSaveCity->isEnabled());
    // a later day and another city: the old row ends the day before
    const QDate day = begin.addYears(2);
    form->cityDate->setText(DateTimeToJalali(day));
    // Setting the text does not make the user leave the edit, so that step is called by hand. It
    // empties the district box, and therefore the city is chosen after it.
    form->cityDateLeft();
    EXPECT_TRUE(form->districtBox->text().isEmpty());
    form->cityPicker->setKeyValue(3);
    form->saveCity();
    EXPECT_EQ(replies->count(QStringLiteral("تاريخچه تقسيمات كشوري جديد با موفقيت ذخيره شد")), 1)
        << seen().join(u'\n').toStdString();
    const db::Rows rows = a().query(
        QStringLiteral("SELECT cities_id, begin_date, end_date FROM b_org_cities WHERE org_id = ? "
                       "ORDER BY begin_date"),
        {u[9]});
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(db::toDate(rows[0]["end_date"]), day.addDays(-1));
    EXPECT_EQ(rows[1].integer(QStringLiteral("cities_id")), 3);
    EXPECT_EQ(stored(u[9], "cities_id").toLongLong(), 3);
    EXPECT_EQ(form->cityHistoryGrid->dataSet()->recordCount(), 2);
    // an earlier day is refused in the procedure's own words
    replies->seen.clear();
    // The current row now begins two years after begin, so the day after begin lies before it and
    // is refused.
    form->cityDate->setText(DateTimeToJalali(begin.addDays(1)));
    form->cityDateLeft();
    form->cityPicker->setKeyValue(2);
    form->saveCity();
    EXPECT_EQ(replies->count(QStringLiteral("نمي تواند قبل از تاريخ تقسيمات كشوري فعلي")), 1)
        << seen().join(u'\n').toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM b_org_cities WHERE org_id = ?"), {u[9]}),
              2);
}

// The number of degree rows serves as a probe: rows inserted directly into the database show up
// only when the form reads its satellite sets again, so the count tells whether the selection
// steps ran.
TEST_P(OrgFormTest, ChangedCitiesIdRunsTheSelectionStepsAgain)
{
    open();
    select(u[9]);
    form->MasterPage->setCurrentIndex(orgs::TOrgForm::DivisionPage);
    DataSet& degrees = form->reg().degrees();
    const int shown = degrees.recordCount();
    const QVariant city = orgsSet().value(QStringLiteral("cities_id"));
    ASSERT_FALSE(city.isNull());
    // written elsewhere meanwhile: a degree row and another city of the current division row
    const QDate start = db::toDate(a().scalar(
        QStringLiteral("SELECT MIN(from_date) FROM b_org_degrees WHERE org_id = ?"), {u[9]}));
    int next = 5;
    // The counter sets both the id and the years, so rows never collide: with next = 5 the period
    // runs from start - 5 years to start - 4 years, and with 6 from start - 6 to start - 5.
    auto addDegree = [&] {
        a().exec(QStringLiteral("INSERT INTO b_org_degrees (id, org_id, from_date, to_date, "
                                "degree) VALUES (?, ?, ?, ?, 3)"),
                 {u[9] * 10 + next, u[9], start.addYears(-next), start.addYears(-next + 1)});
        ++next;
    };
    addDegree();
    // Picks a city that differs from the unit's present one, whichever that is; an equal value
    // would count as no change.
    const qint64 other = city.toLongLong() == 3 ? 2 : 3;
    a().exec(QStringLiteral("UPDATE b_org_cities SET cities_id = ? WHERE org_id = ?"),
             {other, u[9]});
    // the same value and other fields run nothing
    orgsSet().set(QStringLiteral("cities_id"), city);
    orgsSet().set(QStringLiteral("address"), QStringLiteral("خيابان آزادي"));
    EXPECT_EQ(degrees.recordCount(), shown);
    EXPECT_EQ(form->cityPicker->KeyValue().toLongLong(), city.toLongLong());
    // another division: the satellites are read again and the page's steps run
    orgsSet().set(QStringLiteral("cities_id"), other);
    EXPECT_EQ(degrees.recordCount(), shown + 1);
    EXPECT_EQ(form->cityPicker->KeyValue().toLongLong(), other);
    EXPECT_TRUE(orgsSet().isEditing());
    // cancelling puts the old value back without running them
    addDegree();
    orgsSet().cancel();
    EXPECT_EQ(orgsSet().value(QStringLiteral("cities_id")).toLongLong(), city.toLongLong());
    // The database holds shown + 2 degree rows by now, so a count still at shown + 1 proves that
    // the cancel read nothing again.
    EXPECT_EQ(degrees.recordCount(), shown + 1);
    // and a later change from there runs them again
    orgsSet().set(QStringLiteral("cities_id"), other);
    EXPECT_EQ(degrees.recordCount(), shown + 2);
    orgsSet().cancel();
}

// The expected password is decoded from the stored column, and a non-empty result is required so
// that the comparison has something to find.
TEST_P(OrgFormTest, CtrlQShowsTheSitePasswordToTheAdminOnly)
{
    open();
    select(u[9]);
    const QString pass = platform::DecodeNumberString(stored(u[9], "pass").toString());
    ASSERT_FALSE(pass.isEmpty());
    form->showCredentials();
    EXPECT_EQ(replies->count(QStringLiteral("User = %1\nPass = %2").arg(u[9]).arg(pass)), 1)
        << seen().join(u'\n').toStdString();
    // Takes effect without reopening, because the right is looked up when the credentials are
    // asked for.
    session.IsAdmin = false;
    replies->seen.clear();
    form->showCredentials();
    EXPECT_EQ(replies->count(QStringLiteral("Pass =")), 0);
    EXPECT_EQ(replies->count(QStringLiteral("فقط مدير سيستم")), 1);
}

// Three situations are told apart: u[1] shows its parent u[0], the free annex u[7] keeps the panel
// with an empty code and an explanation, and u[4], which is no annex, has the panel hidden.
TEST_P(OrgFormTest, AnnexShowsItsParentAndOtherUnitsHideTheGrid)
{
    open();
    select(u[1]);
    EXPECT_FALSE(form->parentPanel->isHidden());
    EXPECT_EQ(form->parentCode->text(), QString::number(u[0]));
    EXPECT_TRUE(form->appendsBox->isHidden());
    select(u[7]);
    EXPECT_EQ(form->parentCode->text(), QString());
    EXPECT_EQ(form->parentName->text(), QStringLiteral("(اين واحد ضميمه واحد ديگري نيست)"));
    select(u[4]);
    EXPECT_TRUE(form->parentPanel->isHidden());
    // A unit without annexes is sent and fetched, its annexes are not.
    ASSERT_EQ(form->siteButtons.size(), 4);
    EXPECT_TRUE(form->siteButtons[0]->isEnabled());
    EXPECT_TRUE(form->siteButtons[1]->isEnabled());
    EXPECT_FALSE(form->siteButtons[2]->isEnabled());
    EXPECT_FALSE(form->siteButtons[3]->isEnabled());
}
