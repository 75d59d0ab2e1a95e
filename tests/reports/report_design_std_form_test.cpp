/*
 * These tests drive the report designer window as a user would, with keys, clicks and modal
 * dialogs, and then check its grids, its messages, the stored rows and the SQL built from them. A
 * modal dialog blocks the call that opens it, so the answer has to be queued in
 * ReportModals::steps before the key or click that needs it. The fixture creates the tables and a
 * session in region 5, and buildExample enters one complete report that several tests save, spoil
 * or reopen. Window properties such as ReportRegionId, OwnerId and Permission are set before
 * show(), and the state is checked after it.
 */
#include "../server/report_fixture.h"
#include "core/data_set.h"
#include "core/session.h"
#include "report_modals.h"
#include "reports/report_design_grid.h"
#include "reports/report_design_std_form.h"
#include "reports/report_list_form.h"
#include "reports/report_relations_dialog.h"
#include "server/reports/report_sql_dialect.h"
#include "support/db_fixture.h"
#include "support/demo_session.h"
#include "support/qstring_printer.h"
#include "support/shots.h"
#include "widgets/data_grid.h"
#include "widgets/search_dialog.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace reports;
using rztest::ReportModals;

namespace
{

// Picks the row of the search dialog whose key (and, when given, display text) matches.
ReportModals::Step pickKey(const QString& key, const QString& text = QString())
{
    // The empty button text marks a step that acts on the dialog itself instead of pressing a
    // named button.
    return {QString(), [key, text](QDialog* d) {
                auto* dlg = qobject_cast<TFarsiSearchDLG*>(d);
                ASSERT_TRUE(dlg);
                DataSet* set = dlg->grid()->dataSet();
                for (int r = 0; r < set->recordCount(); ++r) {
                    // text() reads the current record and pickOne() takes it, so the cursor has to
                    // stand on the row before either is called.
                    set->moveTo(r);
                    if (set->text(QStringLiteral("id")) == key &&
                        (text.isEmpty() || set->text(QStringLiteral("table_title")) == text)) {
                        dlg->pickOne();
                        return;
                    }
                }
                // Rejecting ends the modal loop, so a missing row shows up as a failed test and
                // not as one that hangs.
                ADD_FAILURE() << "no row " << key.toStdString();
                dlg->reject();
            }};
}

// Answers a message box by its OK button, with no further action.
ReportModals::Step ok()
{
    return {QStringLiteral("OK"), {}};
}

// Tests change the session s before they build a window, since region, user and the admin flag
// decide what the window allows.
class StdFormTest : public rztest::DbTest
{
protected:
    void SetUp() override
    {
        // The base class goes first because makeTables already works on the database behind a().
        DbTest::SetUp();
        rpt::makeTables(a());
        s.RegionId = 5;
        s.RegionIdText = "5";
        s.UserId = rztest::demo::kClerk;
        s.IsAdmin = true;
    }

    void key(QWidget* w, int k, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        w->setFocus();
        QTest::keyClick(w, Qt::Key(k), m);
    }

    // Return is the key that opens a picker or switches a value, depending on the column. Where a
    // picker opens, its step must already be queued.
    void selectAndKey(ReportDesignGrid* g, int row, int cell, int k = Qt::Key_Return)
    {
        g->setFocus();
        g->selectCell(row, cell);
        QTest::keyClick(g, Qt::Key(k));
    }

    // The backend name is part of the file name, so runs on different databases do not overwrite
    // each other's pictures.
    void shot(QWidget* w, const QString& name)
    {
        w->grab().save(rztest::shotsDir() +
                       QStringLiteral("std57-%1-%2.png")
                           .arg(name, QString::fromStdString(rztest::backendName(backend()))));
    }

    // The worked example through the keyboard and the pickers of the window.
    void buildExample(TfrmRpgDetails2& f, ReportModals& m)
    {
        // A failed ASSERT leaves only this helper, and the calling test carries on, so later
        // failures may just follow from the first one.
        ASSERT_TRUE(f.fieldGrid()->isEnabled()); // a new report of the session's region
        f.findChild<QLineEdit*>("txtRepID")->setText("41");
        f.findChild<QPlainTextEdit*>("mmoReportTitle")->setPlainText("نمونه");
        auto* files = f.findChild<QListWidget*>("lbxInputFile");
        // Return on the last row of the list adds a file. count() is read again for the second
        // file because the first one changed the list.
        m.steps << pickKey(QString::number(rpt::kT1));
        files->setCurrentRow(files->count() - 1);
        key(files, Qt::Key_Return);
        m.steps << pickKey(QString::number(rpt::kT2));
        files->setCurrentRow(files->count() - 1);
        key(files, Qt::Key_Return);
        ASSERT_EQ(f.design().files.alias, (QStringList{"[الف]", "[ب]"}));

        // Relation: the user picks both sides (F6 shows the panel).
        ReportDesignGrid* rel = f.relationGrid();
        key(&f, Qt::Key_F6);
        // Automatic relations are switched off so that both ends come from the two picks below.
        // The alias is passed to pickKey as well, which ties each pick to the right file.
        f.findChild<QCheckBox*>("chkAuto")->setChecked(false);
        m.steps << pickKey(QString::number(rpt::T1_code), "[الف]");
        // Picking a field fills the file cell and the hidden ids of that side too, as the checks
        // after the second pick show.
        selectAndKey(rel, 1, rField1);
        m.steps << pickKey(QString::number(rpt::T2_t1), "[ب]");
        selectAndKey(rel, 1, rField2);
        EXPECT_EQ(rel->cell(1, rFile1), "[الف]")
            << m.texts.join("\n").toStdString() << " steps left " << m.steps.size() << " visible "
            << rel->isVisible();
        EXPECT_EQ(rel->cell(1, rField2Id), QString::number(rpt::T2_t1));
        key(rel, Qt::Key_Escape);

        // Columns: name and amount in one pick, then the computed one.
        ReportDesignGrid* g = f.fieldGrid();
        // This skips the picker and passes pairs of field id and file. The id "-1" asks for a
        // computed column, which lands in row 3 with no formula yet.
        f.addFields(0, {{QString::number(rpt::T1_name), "[الف]"},
                        {QString::number(rpt::T2_amount), "[ب]"},
                        {"-1", "[محاسبات] "}});
        EXPECT_EQ(g->cell(1, fType), "A");
        EXPECT_EQ(g->cell(2, fType), "N");
        // Return on these cells gives the name column a sort number and the grouping mark, and
        // gives the amount column the sum function. The sort shows up later as ORDER BY 1 ASC.
        selectAndKey(g, 1, fSort);
        selectAndKey(g, 1, fPaging);
        selectAndKey(g, 2, fFunction);
        EXPECT_EQ(g->cell(2, fFunction), "جمع");
        g->setCell(2, fLevel, "+1");
        g->setCell(3, fTitle, "دو برابر");
        // The formula is kept twice: once with the field title for the user and once with the
        // column name for the database. The second one ends up in the SELECT list.
        g->setCell(3, fFormula, "[ب].[مبلغ]*2");
        g->setCell(3, fSqlFormula, "[ب].[amount]*2");

        // Main condition: field, operator, a typed value.
        ReportDesignGrid* c = f.conditionGrid();
        // Field, operator and value of this row become ([الف].active = '1') in the WHERE clause;
        // operator key "0" is the equals sign.
        m.steps << pickKey(QString::number(rpt::T1_active), "[الف]");
        selectAndKey(c, 1, cTitle);
        m.steps << pickKey("0");
        selectAndKey(c, 1, cOperatorName);
        c->setCell(1, cValue, "1");

        // Group 1 and its column dropped on the grid.
        ReportDesignGrid* g1 = f.groupGrid(1);
        // A group condition does not filter the report. It becomes the CASE WHEN of the column
        // that is dropped for the group, here kind = '2'.
        m.steps << pickKey(QString::number(rpt::T2_kind), "[ب]");
        selectAndKey(g1, 1, cTitle);
        m.steps << pickKey("0");
        selectAndKey(g1, 1, cOperatorName);
        g1->setCell(1, cValue, "2");
        // Dropped at position 3, the group column becomes row 4. A second drop of the same group
        // shows a message and returns false; the lambda queues the OK just before that call.
        EXPECT_TRUE(f.AddGroupColumn(3, "تعداد نوع1", 1));
        EXPECT_FALSE([&] {
            m.steps << ok();
            return f.AddGroupColumn(3, "تعداد نوع1", 1);
        }());
        // The value counted for each matching row, the 1 in THEN 1 END.
        g->setCell(4, fFormula, "1");
        g->setCell(4, fSqlFormula, "1");
    }

    foundation::Session s;
};
RZ_INSTANTIATE_DB_TEST(StdFormTest);

} // namespace

// The first window saves and is destroyed at the end of the inner block, so the second one can get
// its design only from the database.
TEST_P(StdFormTest, TheWorkedExampleThroughTheWindowSavesRunsAndReopens)
{
    ReportModals m(a());
    int id = 0;
    StdDesign saved;
    {
        TfrmRpgDetails2 f(a(), s);
        f.ReportRegionId = 5;
        f.show();
        buildExample(f, m);
        shot(&f, "designer");
        m.steps << ok(); // "ذخيره سازي با موفقيت انجام شد"
        f.btnSaveClick();
        EXPECT_EQ(m.maxOpenTransactions, 0);
        EXPECT_TRUE(m.texts.last().contains("ذخيره سازي با موفقيت انجام شد"))
            << m.texts.join("\n").toStdString();
        EXPECT_EQ(f.SavedRepNo, 41);
        // The id and the design are taken after the save and before the window goes, as the rest
        // of the test compares against them.
        id = f.ReportId;
        saved = f.design();
        f.close(); // saved: no question
        EXPECT_FALSE(f.isVisible());
    }
    ASSERT_NE(id, 0);
    // Inline writes the condition values into the text as '1' and '2', which lets the whole
    // statement be compared as plain strings.
    const server::ReportSqlTexts t =
        server::assembleReportSql(server::buildReportStatement(a(), id),
                                  server::BracketReportDialect(), server::ReportValues::Inline);
    EXPECT_EQ(t.select.text,
              QStringLiteral(" SELECT TOP 10000000000  [الف].name as [نام] , [ب].amount as "
                             "[مبلغ] , [ب].[amount]*2 as [دو برابر] ,  CASE WHEN ([ب].kind = "
                             "'2') THEN 1 END  as [تعداد نوع1]"));
    // The ON clause starts with 1=1, so the relation's own comparison can follow with "and".
    EXPECT_EQ(t.from.text, QStringLiteral(" FROM T1 as [الف] INNER JOIN T2 as [ب] ON 1=1  and "
                                          "[الف].code = [ب].t1_code"));
    EXPECT_EQ(t.where.text, QStringLiteral(" WHERE ([الف].active = '1')"));
    EXPECT_EQ(t.orderBy.text, QStringLiteral(" ORDER BY 1 ASC "));
    // Runs the query text stored with the report, not the one assembled above, so the stored copy
    // is checked as well.
    const QString query = a().scalar("SELECT RepQuery FROM P_RPG WHERE ID = ?", {id}).toString();
    EXPECT_EQ(a().query(query).size(), 2); // region 5 only: the user lacks the all-regions unit

    TfrmRpgDetails2 again(a(), s);
    again.ReportId = id;
    again.OpenedRepNo = 41;
    again.OwnerId = 3;
    again.ReportRegionId = 5;
    again.EditMode = true;
    again.setHeaderBoxes("41", "", "نمونه", false, false);
    again.show();
    const StdDesign back = again.design();
    // Row 0 is the header. The temp tag is left out because it is worked out from level and
    // function and is not something the user enters.
    for (int r = 1; r < saved.fields.rowCount(); ++r)
        for (int c = 0; c <= fGroupNo; ++c) {
            if (c == fTempTag) continue;
            EXPECT_EQ(back.fields.cell(r, c), saved.fields.cell(r, c)) << r << "," << c;
        }
    // Only the filled first condition is compared, not any blank rows after it.
    EXPECT_EQ(back.conditions.rows.mid(1, 1), saved.conditions.rows.mid(1, 1));
    // groups counts from 0 while groupGrid counts from 1, so this is the grid that buildExample
    // filled as group 1.
    EXPECT_EQ(back.groups[0].cell(1, cValue), "2");
    EXPECT_EQ(back.groupCaptions[0], "تعداد نوع1");
    // The signature kept from opening must match the loaded design, or an untouched report would
    // look changed.
    EXPECT_EQ(again.Signature, DefinitionSignature(back));
    shot(&again, "reopened");
    again.findChild<QPushButton*>("btnFieldHelp")->click();
    EXPECT_TRUE(again.helpShown());
    shot(&again, "help");
    again.findChild<QPushButton*>("btnFieldHelp")->click();
    EXPECT_FALSE(again.helpShown());
    // Nothing was saved in this second window, so a No is ready for the question on closing.
    m.steps << ReportModals::Step{QStringLiteral("No"), {}};
    again.close();
}

// Permission 7 ticks all three boxes, 3 leaves out change and 1 leaves only visible. A report of
// another region loses the change right, so 7 is shown as 3. The last case differs from the one
// before only in its owner, and that alone unlocks the window and brings back the save button.
TEST_P(StdFormTest, PermissionBoxesAndTheReadOnlyLock)
{
    struct Case {
        int permission, region;
        QVariant owner;
        bool visible, copy, change, saveShown, editable;
    };
    const QList<Case> cases{
        {7, 5, 3, true, true, true, true, true},
        {7, 6, 9, true, true, false, true, false}, // another region: 3, not the owner
        {3, 5, 9, true, true, false, true, false},
        {1, 5, 9, true, false, false, false, false},
        {1, 5, 3, true, false, false, true, true},
    };
    for (const Case& c : cases) {
        // A new window for each case, because the boxes and the lock are worked out from
        // properties set before show().
        TfrmRpgDetails2 f(a(), s);
        f.Permission = c.permission;
        f.ReportRegionId = c.region;
        f.OwnerId = c.owner;
        f.show();
        EXPECT_EQ(f.findChild<QCheckBox*>("chkVisible")->isChecked(), c.visible) << c.permission;
        EXPECT_EQ(f.findChild<QCheckBox*>("chkCopy")->isChecked(), c.copy) << c.permission;
        EXPECT_EQ(f.findChild<QCheckBox*>("chkChange")->isChecked(), c.change) << c.permission;
        EXPECT_EQ(f.findChild<QPushButton*>("btnSave")->isVisible(), c.saveShown);
        EXPECT_EQ(f.fieldGrid()->isEnabled(), c.editable) << c.permission << " " << c.region;
        EXPECT_EQ(f.findChild<QListWidget*>("lbxInputFile")->isEnabled(), c.editable);
        ReportModals m(a());
        m.steps << ReportModals::Step{QStringLiteral("No"), {}};
        f.close();
    }
}

// A user who is not an admin may not store a changed report under 10001. The save button and
// Ctrl+End both lead to the same refusal, and the table stays empty.
TEST_P(StdFormTest, StandardNumbersRefuseChangesByOthersAndTheCloseQuestion)
{
    s.IsAdmin = false;
    ReportModals m(a());
    TfrmRpgDetails2 f(a(), s);
    f.ReportRegionId = 5;
    f.show();
    buildExample(f, m);
    // Replaces the 41 that buildExample typed, after the rest of the report is complete, so the
    // number is the only thing left to refuse.
    f.findChild<QLineEdit*>("txtRepID")->setText("10001");
    m.steps << ok();
    f.btnSaveClick(); // changed since opening
    EXPECT_TRUE(m.texts.last().contains("شماره گزارش بايد کمتر از 10000 باشد"));
    EXPECT_EQ(a().scalar("SELECT COUNT(*) FROM P_RPG").toLongLong(), 0);
    m.steps << ok();
    QTest::keyClick(f.fieldGrid(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_TRUE(m.texts.last().contains("شماره گزارش بايد کمتر از 10000 باشد"));
    EXPECT_TRUE(f.isVisible());
    // Cancel keeps the window, No closes it without a save.
    m.steps << ReportModals::Step{QStringLiteral("Cancel"), {}};
    f.close();
    EXPECT_TRUE(f.isVisible());
    EXPECT_TRUE(m.texts.last().contains("آيا ذخيره شود"));
    m.steps << ReportModals::Step{QStringLiteral("No"), {}};
    f.close();
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(a().scalar("SELECT COUNT(*) FROM P_RPG").toLongLong(), 0);
}

TEST_P(StdFormTest, ChecksShowTheirMessageAndWriteNothing)
{
    ReportModals m(a());
    TfrmRpgDetails2 f(a(), s);
    f.ReportRegionId = 5;
    f.show();
    buildExample(f, m);
    // A single row that opens and never closes breaks the rule that the last row must close. The
    // label and SaveReport both report it, and closing the same row makes a valid block of one.
    f.conditionGrid()->setCell(1, cOpen, "و(");
    EXPECT_FALSE(f.ShowLogicState());
    EXPECT_EQ(f.findChild<QLabel*>("lblLogic")->text(), " نادرست");
    m.steps << ok();
    EXPECT_FALSE(f.SaveReport());
    EXPECT_TRUE(m.texts.last().contains("پرانتزهاي شرايط انتخاب بدرستي طبقه بندي نشده اند"));
    f.conditionGrid()->setCell(1, cClose, ")");
    EXPECT_TRUE(f.ShowLogicState());
    EXPECT_EQ(f.findChild<QLabel*>("lblLogic")->text(), "  درست");
    shot(&f, "conditions");
    // An integer condition that is not one.
    f.conditionGrid()->setCell(1, cValue, "1.5");
    m.steps << ok();
    EXPECT_FALSE(f.SaveReport());
    EXPECT_TRUE(m.texts.last().contains("نوع وارد شده بايد عدد صحيح باشد"))
        << m.texts.join("\n").toStdString();
    // Both refused saves must leave no trace, so the report table is still empty.
    EXPECT_EQ(a().scalar("SELECT COUNT(*) FROM P_RPG").toLongLong(), 0);
    m.steps << ReportModals::Step{QStringLiteral("No"), {}};
    f.close();
}

// Tab 0 holds the main conditions and stays visible in every region. Tabs 1 and 20 are the first
// and last groups and stand for all those between them.
TEST_P(StdFormTest, GroupTabsFollowTheRegion)
{
    for (const auto& [region, shown] : {std::pair{7401, true}, std::pair{1200, false}}) {
        // The number and the text of the region must change together, and before the window is
        // built, as the rule reads both.
        s.RegionId = region;
        s.RegionIdText = QString::number(region);
        TfrmRpgDetails2 f(a(), s);
        f.ReportRegionId = region;
        f.show();
        auto* tabs = f.findChild<QTabWidget*>("PageControl1");
        EXPECT_TRUE(tabs->isTabVisible(0));
        EXPECT_EQ(tabs->isTabVisible(1), shown) << region;
        EXPECT_EQ(tabs->isTabVisible(20), shown) << region;
        ReportModals m(a());
        m.steps << ReportModals::Step{QStringLiteral("No"), {}};
        f.close();
    }
}

// An admin first stores the report under 10001. Another user without admin rights may then save it
// again as it is, but is refused as soon as anything differs.
TEST_P(StdFormTest, AnUnchangedStandardReportIsSavedByOthersAndKeepsItsOwner)
{
    ReportModals m(a());
    int id = 0;
    {
        TfrmRpgDetails2 f(a(), s);
        f.ReportRegionId = 5;
        f.show();
        buildExample(f, m);
        f.findChild<QLineEdit*>("txtRepID")->setText("10001");
        m.steps << ok();
        f.btnSaveClick();
        id = f.ReportId;
    }
    ASSERT_NE(id, 0);
    s.IsAdmin = false;
    s.UserId = 8;
    TfrmRpgDetails2 f(a(), s);
    f.ReportId = id;
    f.OpenedRepNo = 10001;
    f.OwnerId = 3;
    f.ReportRegionId = 5;
    f.EditMode = true;
    f.setHeaderBoxes("10001", "", "نمونه", false, false);
    f.show();
    // Not the owner of a report of permission 7: editable; saving it unchanged is allowed.
    m.steps << ok();
    f.btnSaveClick();
    EXPECT_TRUE(m.texts.last().contains("ذخيره سازي با موفقيت انجام شد"))
        << m.texts.join("\n").toStdString();
    // The save by user 8 must not take the report over: the owner is still 3.
    EXPECT_EQ(a().scalar("SELECT OwnerID FROM P_RPG WHERE ID = ?", {id}).toInt(), 3);
    // A change inside a condition group counts.
    f.groupGrid(1)->setCell(1, cValue, "1");
    m.steps << ok();
    f.btnSaveClick();
    EXPECT_TRUE(m.texts.last().contains("شماره گزارش بايد کمتر از 10000 باشد"));
    EXPECT_EQ(
        a().scalar("SELECT Condition FROM P_RPG_Condition_Group WHERE RPG_ID = ?", {id}).toString(),
        "2");
    m.steps << ReportModals::Step{QStringLiteral("No"), {}};
    f.close();
}

// Region 7401 is one where the group tabs are shown, which the last part of this test needs.
TEST_P(StdFormTest, PanelKeysRelationDialogAndGroupColumnByDragging)
{
    s.RegionId = 7401;
    s.RegionIdText = "7401";
    ReportModals m(a());
    TfrmRpgDetails2 f(a(), s);
    f.ReportRegionId = 7401;
    f.show();
    auto* files = f.findChild<QListWidget*>("lbxInputFile");
    m.steps << pickKey(QString::number(rpt::kT2));
    files->setCurrentRow(files->count() - 1);
    key(files, Qt::Key_Return);
    // F11 on the file: the relation dialog; its row to RT_KIND brings the file and the relation.
    files->setCurrentRow(0);
    // T2 has two links to RT_KIND, so no relation can be filled in automatically. The dialog lets
    // the user choose one link, which adds both the file and its relation row.
    m.steps << ReportModals::Step{QString(), [](QDialog* d) {
                                      auto* r = qobject_cast<TfrmRptShowRelations*>(d);
                                      ASSERT_TRUE(r);
                                      r->relations()->moveTo(0);
                                      EXPECT_TRUE(r->choose());
                                  }};
    key(files, Qt::Key_F11);
    const StdDesign d = f.design();
    ASSERT_EQ(d.files.count(), 2);
    EXPECT_EQ(d.relations.cell(1, rFile1), "[ب]");
    EXPECT_EQ(d.relations.cell(1, rFile2), d.files.alias[1]);
    EXPECT_FALSE(d.relations.cell(1, rField2Id).isEmpty());

    // F5 from the title panel: relations complete, so on to the conditions.
    key(files, Qt::Key_F5);
    EXPECT_EQ(f.focusWidget(), f.conditionGrid());
    EXPECT_FALSE(f.relationGrid()->isVisible());
    key(&f, Qt::Key_F6);
    EXPECT_TRUE(f.relationGrid()->isVisible());
    shot(&f, "relations");

    // A condition in group 2, its tab dragged onto the columns.
    ReportDesignGrid* g2 = f.groupGrid(2);
    // The tab is brought to the front first, so that the grid of group 2 is visible when it gets
    // the key.
    f.findChild<QTabWidget*>("PageControl1")->setCurrentIndex(2);
    m.steps << pickKey(QString::number(rpt::T2_amount), "[ب]");
    selectAndKey(g2, 1, cTitle);
    EXPECT_EQ(g2->cell(1, cFieldId), QString::number(rpt::T2_amount));
    shot(&f, "group");
    // Dropped at position 0, the column becomes row 1. Its file cell holds kGroupFile instead of
    // an alias, and fGroupNo ties it to group 2.
    EXPECT_TRUE(f.AddGroupColumn(0, "گروه2", 2));
    EXPECT_EQ(f.fieldGrid()->cell(1, fGroupNo), "2");
    EXPECT_EQ(f.fieldGrid()->cell(1, fFile), kGroupFile);
    // Alt+X closes without the question.
    const int before = int(m.texts.size());
    QTest::keyClick(f.fieldGrid(), Qt::Key_X, Qt::AltModifier);
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(m.texts.size(), before);
}

// The list opens the designer as a modal dialog, so what it shows can only be read from inside a
// queued step, which then closes it with Alt+X.
TEST_P(StdFormTest, TheReportListOpensTheDesignerForNewAndStandardReports)
{
    const int id = rpt::standardExample(a(), false, 55);
    // Moves the example to the region of the session.
    a().exec("UPDATE P_RPG SET Region_Id = 5, OwnerID = 3 WHERE ID = ?", {id});
    TfrmRPG list(a(), s);
    list.show();
    list.OpenReportList();
    ReportModals m(a());
    QString seen;
    // seen is captured by reference and overwritten each time, so it has to be checked after each
    // opening.
    const auto closeDesigner = [&seen](QDialog* d) {
        auto* f = qobject_cast<TfrmRpgDetails2*>(d);
        ASSERT_TRUE(f);
        seen = f->findChild<QLineEdit*>("txtRepID")->text() + "|" +
               QString::number(f->design().fields.dataRows());
        QTest::keyClick(f->fieldGrid(), Qt::Key_X, Qt::AltModifier);
    };
    m.steps << ReportModals::Step{QString(), closeDesigner};
    QTest::keyClick(list.grid(), Qt::Key_F2);
    // A new report has no number yet and one blank column row.
    EXPECT_EQ(seen, "|1");
    // The list must stand on the stored report before editCurrent(), which opens the current row.
    // The window then shows number 55 and 4 column rows.
    list.list()->locate(QStringLiteral("ID"), id);
    m.steps << ReportModals::Step{QString(), closeDesigner};
    list.editCurrent();
    EXPECT_EQ(seen, "55|4");
}
