/*
 * Drives two need windows against a database: one charts post slots as a tree of train groups, the
 * other charts the rows of the selected group in two columns beside percentage pies. The fixture
 * stores need rows, a class and its group chart; a window turns rows into diagram boxes, and a
 * double-click on a box puts its row into editing and fills the panel. The tests then compare box
 * positions, panel texts, the data set's state and the stored rows. A box's Tag equals the RecID
 * of its row, which is how the two are matched.
 */
#include "core/data_set.h"
#include "letters/check_signs_form.h"
#include "letters/modal_replies.h"
#include "need/chart_row_panel.h"
#include "need/diagram/diagram.h"
#include "need/diagram/graph_link.h"
#include "need/diagram/graph_links.h"
#include "need/diagram/graph_node.h"
#include "need/diagram/graph_nodes.h"
#include "need/hour_pies.h"
#include "need/need_chart_build.h"
#include "need/need_min_form.h"
#include "need/need_teaching_form.h"
#include "server/common/school_year.h"
#include "server/letters_fixture.h"
#include "support/shots.h"
#include "widgets/calendar_form.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

using namespace rztest;
using diagram::TGraphNode;

// Each test gets its own session, hooks and seed rows for unit 501 in year 6. The tests build
// their windows as locals, so these are gone before TearDown deletes what was opened through the
// hooks.
class NeedChartTest : public LettersDbTest
{
public:
    void SetUp() override
    {
        LettersDbTest::SetUp();
        // The base SetUp may skip or fail fatally, and a return from it does not stop this method.
        // Without this check the inserts below would run with no usable database.
        if (IsSkipped() || HasFatalFailure()) return;
        session = letterSession();
        // The year here has to agree with yearId in args() and with the year_id of the need rows,
        // or the windows would look for another year's need.
        param("THISYEAR", "6");
        param("THISYEARSTATISTIC", "1");
        param("PAYROLLMONTH", "8");
        // Office (53) at the root; counselling (83) and training (87) under it; sport (6)
        // under counselling.
        a().exec(QStringLiteral("INSERT INTO b_need (region_id, org_id, post_id, train_group_id, "
                                "year_id, grp, hours, cnt) VALUES (1301, 501, 9, 6, 6, 1, 24, 1), "
                                "(1301, 501, 8, 53, 6, 1, 72, 2), (1301, 501, 7, 87, 6, 1, 36, 1), "
                                "(1301, 501, 6, 83, 6, 1, 36, 1), (1301, 501, 3, 53, 6, 1, 36, 1), "
                                "(1301, 501, NULL, 2, 6, 1, 40, 2)"));
        // The class condition selects section 2, and the group chart rows below hang on this class
        // through classifies_id 1. Removing the class is enough to leave the unit without a tree,
        // which a later test relies on.
        a().exec(
            QStringLiteral("INSERT INTO b_classifies (id, name, region_id, state_id, section_id, "
                           "orgsqltext, orgusertext) VALUES (1, 'دبيرستانها', 1301, 1, 2, "
                           "'O.section_id = 2', '[مقطع] = متوسطه دوره اول')"));
        // The pairs are written child first, but the insert binds the parent first, in the order
        // of its columns. A parent of -1 marks the root.
        for (const auto& [child, parent] :
             QList<QPair<int, int>>{{53, -1}, {83, 53}, {87, 53}, {6, 83}})
            a().exec(QStringLiteral("INSERT INTO al_train_groups_chart (Parent_TrainGroupsID, "
                                    "Child_TrainGroupsID, classifies_id) VALUES (?, ?, 1)"),
                     {parent, child});
        // Windows that the forms hand to this hook are only collected here; TearDown deletes them.
        hooks.showChild = [this](QWidget* w) { opened << w; };
    }
    void TearDown() override
    {
        // topLevelWidgets() returns a list of its own, so deleting a window inside the loop does
        // not disturb the iteration.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<letters::TfrmCheckSigns*>(w)) delete w;
        qDeleteAll(opened);
        LettersDbTest::TearDown();
    }
    void param(const char* name, const char* value)
    {
        // Deleting first makes the call work whether or not the parameter exists, and leaves one
        // row per name.
        a().exec(QStringLiteral("DELETE FROM al_parameters WHERE paramname = ?"),
                 {QLatin1String(name)});
        a().exec(QStringLiteral("INSERT INTO al_parameters (paramname, paramvalue) VALUES (?, ?)"),
                 {QLatin1String(name), QLatin1String(value)});
    }
    need::NeedFormArgs args()
    {
        need::NeedFormArgs x;
        x.orgId = 501;
        x.orgName = QStringLiteral("دبيرستان فردوسي");
        x.yearId = 6;
        x.criterionDate = QStringLiteral("1405/08/01");
        return x;
    }
    static void save(QWidget* w, const QString& name)
    {
        w->grab().save(rztest::shotsDir() + QStringLiteral("chart55_%1.png").arg(name));
    }
    // Gives null when no box carries the record number, so callers that go on to use the box have
    // to check it or be sure that it exists.
    static TGraphNode* boxOfRec(diagram::TDiagram* d, int rec)
    {
        for (TGraphNode* n : need::chartNodes(d))
            if (n->Tag == rec) return n;
        return nullptr;
    }
    static QString box(need::TChartRowPanel* p, const char* name)
    {
        return p->edit(QLatin1String(name))->text();
    }
    static void type(need::TChartRowPanel* p, const char* name, const QString& text)
    {
        // QLineEdit::setText does not emit textEdited, which Qt keeps for changes made by the
        // user. The signal is emitted by hand so that handlers of typed input run too.
        QLineEdit* e = p->edit(QLatin1String(name));
        e->setText(text);
        emit e->textEdited(text);
    }

    foundation::Session session;
    need::NeedHooks hooks;
    QList<QWidget*> opened;
};
RZ_INSTANTIATE_DB_TEST(NeedChartTest);

TEST_P(NeedChartTest, SlotsComeAsATreeAndTheChartJoinsParentsToChildren)
{
    need::TFrmRecSignOrgMin form(a(), session, args(), hooks);
    form.resize(1300, 800);
    form.show();
    DataSet& set = *form.ads();
    // Parents first, the slots of one level together, then as before (by post).
    QList<int> posts;
    for (int i = 0; i < set.recordCount(); ++i)
        posts << set.value(i, set.fieldIndex(QStringLiteral("Postid"))).toInt();
    // The two 8s come from one need row with cnt 2, so five rows with a post give six slots. Posts
    // 3 and 8 belong to root group 53, 6 and 7 to its children 83 and 87, and 9 to group 6 below
    // 83.
    EXPECT_EQ(posts, (QList<int>{3, 8, 8, 6, 7, 9}));

    form.pages()->setCurrentIndex(1);
    diagram::TDiagram* d = form.Diagram();
    ASSERT_EQ(d->ObjectCount(&diagram::TRoundRectangularNode::staticClass()), 6);
    EXPECT_EQ(d->Color(), diagram::colorFromBGR(15720401));
    EXPECT_EQ(d->ZoomMax(), 1000);
    EXPECT_TRUE(d->LockNodes());
    struct Expect {
        int rec, left, top, row, col, colMax;
    };
    // Three boxes on the first level set the width, so the second level starts at 193 and the lone
    // box of the third stands at 380, as in the layout tests. Tops go 46, 196, 346.
    const Expect expect[] = {{1, 10, 46, 1, 1, 3},   {2, 380, 46, 1, 2, 3},
                             {3, 750, 46, 1, 3, 3},  {4, 193, 196, 2, 1, 2},
                             {5, 557, 196, 2, 2, 2}, {6, 380, 346, 3, 1, 1}};
    for (const Expect& e : expect) {
        SCOPED_TRACE(e.rec);
        TGraphNode* n = boxOfRec(d, e.rec);
        // An assert, since the lines below use the pointer and a missing box would otherwise crash
        // the run.
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->Left(), e.left);
        EXPECT_EQ(n->Top(), e.top);
        EXPECT_EQ(n->Width(), 360);
        EXPECT_EQ(n->Height(), 90);
        EXPECT_EQ(n->Row, e.row);
        EXPECT_EQ(n->Col, e.col);
        EXPECT_EQ(n->ColMax, e.colMax);
        EXPECT_EQ(n->OrgID, 501);
        EXPECT_FALSE(n->HasShadow());
        EXPECT_EQ(n->FontColor(), QColor(Qt::blue));
        EXPECT_EQ(n->Font().pointSize(), 9);
        EXPECT_TRUE(n->Text().startsWith(QStringLiteral(" پست :  ")));
        // Two carriage returns stand after the post line and two after the person line, which
        // makes four.
        EXPECT_EQ(n->Text().count(QLatin1Char('\r')), 4);
    }
    // Each child to the first box of its parent group.
    QList<QPair<int, int>> links;
    // Boxes and links share one object list, so an object is checked for its type before the
    // static cast.
    for (diagram::TGraphObject* o : d->ObjectList.items())
        if (o->is<diagram::TChartLink>()) {
            auto* l = static_cast<diagram::TGraphLink*>(o);
            links << qMakePair(l->FromNode()->Tag, l->ToNode()->Tag);
        }
    // Records 1, 2 and 3 are all of group 53, yet only record 1 has outgoing links. Record 4 is
    // group 83 and so the parent of record 6, whose group is 6.
    EXPECT_EQ(links, (QList<QPair<int, int>>{{1, 4}, {1, 5}, {4, 6}}));
    EXPECT_EQ(form.FindObject(53)->Tag, 1);
    // Group 2 has need hours but no post, so it gives no slot and no box in this window.
    EXPECT_EQ(form.FindObject(2), nullptr);
    QTest::qWait(20);
    save(&form, QStringLiteral("min_chart"));
}

TEST_P(NeedChartTest, AUnitWithoutAClassDrawsEveryBoxOnTheFirstLevel)
{
    // With no class the unit has no group chart to take levels from: the six slots still get
    // boxes, but there is no parent to link them to.
    a().exec(QStringLiteral("DELETE FROM b_classifies"));
    need::TFrmRecSignOrgMin form(a(), session, args(), hooks);
    form.pages()->setCurrentIndex(1);
    const auto nodes = need::chartNodes(form.Diagram());
    ASSERT_EQ(nodes.size(), 6);
    for (TGraphNode* n : nodes) {
        EXPECT_EQ(n->Row, 1);
        EXPECT_EQ(n->Top(), 46);
    }
    EXPECT_EQ(form.Diagram()->ObjectCount(&diagram::TChartLink::staticClass()), 0);
}

TEST_P(NeedChartTest, DoubleClickPlacesAndFillsThePanelAndCodesAreLookedUp)
{
    need::TFrmRecSignOrgMin form(a(), session, args(), hooks);
    form.resize(1300, 800);
    form.show();
    form.pages()->setCurrentIndex(1);
    diagram::TDiagram* d = form.Diagram();
    need::TChartRowPanel* panel = form.panel();
    // A link or empty space: nothing.
    form.DiagramObjectDblClick(nullptr);
    // One link is enough for the check. The loop stops at the first, which also avoids walking the
    // list any further after the handler has run.
    for (diagram::TGraphObject* o : d->ObjectList.items())
        if (o->IsLink()) {
            form.DiagramObjectDblClick(o);
            break;
        }
    EXPECT_FALSE(panel->isVisible());

    // An open slot (no person): found through the second search.
    TGraphNode* slot = boxOfRec(d, 4);
    form.DiagramObjectDblClick(slot);
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->size(), QSize(401, 358));
    QWidget* page = panel->parentWidget();
    // The panel is centred on the page, not on the box: 401 / 2 is 200 in whole numbers, so on a
    // page 1300 wide it would stand at 650 - 200 = 450.
    EXPECT_EQ(panel->x(), page->width() / 2 - 401 / 2);
    // The box's lower edge is in diagram coordinates and has to be mapped to the page. The panel
    // goes 5 below it, or higher up when it would run past the bottom of the page.
    const int below = d->mapTo(page, QPoint(0, slot->Top() + slot->Height())).y() + 5;
    EXPECT_EQ(panel->y(), std::min(below, page->height() - 358));
    EXPECT_EQ(box(panel, "edtPostID"), QStringLiteral("6"));
    EXPECT_EQ(box(panel, "edtTrainGroupID"), QStringLiteral("83"));
    EXPECT_EQ(box(panel, "edtNeedHours"), QStringLiteral("36"));
    EXPECT_EQ(box(panel, "edtNeedPerson"), QStringLiteral("1"));
    EXPECT_TRUE(box(panel, "edtPersonnelID").isEmpty());
    DataSet& set = *form.ads();
    EXPECT_EQ(set.value(QStringLiteral("RecID")).toInt(), 4);
    // Opening the panel already puts the row into editing, so each way out of the panel has to
    // post or cancel.
    EXPECT_EQ(set.state(), DataSetState::Edit);
    save(&form, QStringLiteral("min_panel"));

    // A second box while the panel is open changes nothing.
    form.DiagramObjectDblClick(boxOfRec(d, 6));
    // The first row is still being edited. Switching the panel to another box here would mix one
    // row's values with another's.
    EXPECT_EQ(box(panel, "edtPostID"), QStringLiteral("6"));
    EXPECT_EQ(set.value(QStringLiteral("RecID")).toInt(), 4);

    struct Case {
        const char* box;
        const char* typed;
        const char* nameBox;
        const char* field;
        QVariant code;
        QString name;
    };
    // The refused codes come before the good one for the same box. A code that is unknown or no
    // number empties the box, its name and the field; text such as "1 OR 1=1" counts as no number
    // and does not match code 1.
    const Case cases[] = {
        {"edtEmployeeStatusID", "999", "edtEmployeeStatusName", "EmployeeStatusId", {}, {}},
        {"edtEmployeeStatusID", "1 OR 1=1", "edtEmployeeStatusName", "EmployeeStatusId", {}, {}},
        {"edtEmployeeStatusID", "1", "edtEmployeeStatusName", "EmployeeStatusId", 1,
         QStringLiteral("حقوق از همين واحد")},
        {"edtHoursTypeID", "1", "edtHoursTypeName", "TrainTypeId", 1, QStringLiteral("موظف")},
        {"edttovrastatusid", "77", "edttovrastatusname", "TovraStatusId", {}, {}},
        {"edtPersonnelID", "9001", "edtPersonnelName", "PersonId", 9001,
         QStringLiteral("علي احمدي")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        type(panel, c.box, QLatin1String(c.typed));
        // Leaving the box is what starts the lookup, so the signal is raised by name instead of
        // moving the keyboard focus.
        QMetaObject::invokeMethod(panel->edit(QLatin1String(c.box)), "editingFinished");
        EXPECT_EQ(box(panel, c.box), c.code.isNull() ? QString() : c.code.toString());
        EXPECT_EQ(box(panel, c.nameBox), c.name);
        EXPECT_EQ(set.value(QLatin1String(c.field)).isNull(), c.code.isNull());
        if (!c.code.isNull()) {
            // Compared as 64-bit numbers, since the variant read from the data set need not have
            // the same type as the literal in the table.
            EXPECT_EQ(set.value(QLatin1String(c.field)).toLongLong(), c.code.toLongLong());
        }
    }

    // The end-date button changes the end date only.
    const QVariant from = set.value(QStringLiteral("FromDate"));
    const QString startBox = box(panel, "edtStartDate");
    QTimer picker;
    // The button call below blocks while the calendar is open, so a timer that runs inside the
    // calendar's own event loop has to answer it. It stops before pressing Return, so that a later
    // tick cannot press again.
    QObject::connect(&picker, &QTimer::timeout, [&] {
        if (auto* cal = qobject_cast<Tcalendarfrm*>(QApplication::activeModalWidget())) {
            picker.stop();
            QTest::keyClick(cal->findChild<QTableWidget*>(), Qt::Key_Return);
        }
    });
    picker.start(10);
    panel->edtEndDateClickBtn();
    // Return takes the day the calendar opens on, which is today. The field holds a date while the
    // box shows the same day as Jalali text.
    EXPECT_EQ(db::toDate(set.value(QStringLiteral("ThruDate"))), QDate::currentDate());
    EXPECT_EQ(box(panel, "edtEndDate"), server::jalaliText(QDate::currentDate()));
    EXPECT_EQ(set.value(QStringLiteral("FromDate")), from);
    EXPECT_EQ(box(panel, "edtStartDate"), startBox);

    // Hours that are no whole number: the panel stays with the user's values.
    type(panel, "edtHours", QStringLiteral("3.5"));
    {
        // The replies object lives only as long as this block, so its count covers this one click.
        ModalReplies replies(a());
        EXPECT_FALSE(panel->BitBtn1Click());
        ASSERT_EQ(replies.seen.size(), 1);
    }
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(box(panel, "edtHours"), QStringLiteral("3.5"));
    // A box whose row is gone clears the boxes.
    panel->BitBtn2Click();
    EXPECT_FALSE(panel->isVisible());
    // Cancelling has to end the editing as well as hide the panel; the next box could not be
    // opened cleanly on a row still being edited.
    EXPECT_FALSE(set.isEditing());
    // Group and post exist, but no row has record 999. The call returns false, wipes the texts
    // left from the last box and must not put whatever row is current into editing.
    EXPECT_FALSE(panel->fillFromBox(83, 6, 0, 999, {}));
    EXPECT_TRUE(box(panel, "edtPostID").isEmpty());
    EXPECT_FALSE(set.isEditing());
}

TEST_P(NeedChartTest, ARefusedPostKeepsThePanelAndAGoodOneRebuildsTheChart)
{
    // The rule refuses hours above 20, not 20 itself: the 30 typed first is rejected and the later
    // 20 passes at the limit.
    addRule(1, 901, QStringLiteral("ساعات پست مدير بيش از 20 است"), 1301, 1, {"", "SD.hours > 20"});
    need::TFrmRecSignOrgMin form(a(), session, args(), hooks);
    form.resize(1300, 800);
    form.show();
    form.pages()->setCurrentIndex(1);
    need::TChartRowPanel* panel = form.panel();
    form.DiagramObjectDblClick(boxOfRec(form.Diagram(), 1));
    ASSERT_TRUE(panel->isVisible());
    type(panel, "edtPersonnelID", QStringLiteral("9001"));
    // The exit handlers are called after typing because they carry the code into the row; typing
    // alone only changes the text.
    panel->edtPersonnelIDExit();
    type(panel, "edtHoursTypeID", QStringLiteral("1"));
    panel->edtHoursTypeIDExit();
    type(panel, "edtHours", QStringLiteral("30"));
    panel->edit(QStringLiteral("edtStartDate"))->setText(QStringLiteral("1405/07/01"));
    panel->edit(QStringLiteral("edtEndDate"))->setText(QStringLiteral("1406/06/31"));
    {
        ModalReplies replies(a());
        EXPECT_FALSE(panel->BitBtn1Click());
        EXPECT_EQ(replies.seen.size(), 1); // the error window
    }
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(box(panel, "edtHours"), QStringLiteral("30"));
    // A refused post leaves the row in editing with the typed values, so the user can correct the
    // hours and press the button again.
    EXPECT_TRUE(form.ads()->isEditing());
    type(panel, "edtHours", QStringLiteral("20"));
    {
        ModalReplies replies(a());
        EXPECT_TRUE(panel->BitBtn1Click());
        EXPECT_TRUE(replies.seen.isEmpty());
    }
    EXPECT_FALSE(panel->isVisible());
    // Read from the table and not from the data set, which shows that the accepted value was
    // really stored.
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT Hours FROM %1 WHERE RecID = 1").arg(form.tableName()))
            .toInt(),
        20);
    // The box is looked up again after the post. A pointer kept from before could belong to a
    // chart that has since been rebuilt.
    TGraphNode* n = boxOfRec(form.Diagram(), 1);
    ASSERT_NE(n, nullptr);
    EXPECT_TRUE(n->Text().contains(QStringLiteral("علي احمدي")));
    EXPECT_TRUE(n->Text().endsWith(QStringLiteral(" ساعت :  20")));
}

TEST_P(NeedChartTest, TeachingChartPiesAndPanel)
{
    const qint64 hid = addHeader(9001);
    // Five rows of 4 hours each in group 2, the first two confirmed: 8 hours confirmed and 12 not.
    for (int i = 0; i < 5; ++i)
        addRow(hid, 501, 1, 201, 2, 4, firstDay(), lastDay(), 1, i < 2);
    need::TFrmRecSignOrgNonMin form(a(), session, args(), hooks);
    form.resize(1300, 900);
    form.show();
    // Boxes, pies and panel follow the current group, so group 2 has to be current before the
    // chart is read. Its need of 40 hours comes from the need row without a post.
    ASSERT_TRUE(form.groups()->locate(QStringLiteral("traingroupId"), 2));
    form.pages()->setCurrentIndex(1);
    diagram::TDiagram* d = form.Diagram();
    EXPECT_FALSE(d->HorzScrollBar()->Visible());
    const auto nodes = need::chartNodes(d);
    ASSERT_EQ(nodes.size(), 5);
    const int tops[] = {10, 10, 120, 120, 230};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(nodes[i]->Top(), tops[i]);
        EXPECT_EQ(nodes[i]->Left(), i % 2 ? 350 : 10);
        EXPECT_EQ(nodes[i]->Width(), 300);
    }
    EXPECT_EQ(d->ObjectCount(&diagram::TChartLink::staticClass()), 0);
    // 40 hours needed: 8 bound and confirmed, 12 bound not confirmed, 20 recorded.
    const auto& pies = form.pies();
    ASSERT_EQ(pies.size(), 5);
    // 8 / 40 is 20 percent, 12 / 40 is 30 and 20 / 40 is 50. The pies keep the order of pieValues,
    // so index 0 is the confirmed bound share and index 2 the unconfirmed one.
    EXPECT_EQ(pies[0]->value(), 20.0);
    EXPECT_EQ(pies[0]->label(), QStringLiteral("20 درصد "));
    EXPECT_EQ(pies[2]->value(), 30.0);
    EXPECT_EQ(pies[2]->firstColor(), QColor(Qt::red));
    EXPECT_EQ(pies[4]->value(), 50.0);
    QTest::qWait(20);
    save(&form, QStringLiteral("teaching_chart"));

    // Selecting makes the box's row current; the double-click opens the panel on it.
    const int rec = nodes[1]->Tag;
    form.DiagramObjectSelect(nodes[1]);
    EXPECT_EQ(form.currentRec(), rec);
    need::TChartRowPanel* panel = form.panel();
    form.DiagramObjectDblClick(nodes[1]);
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->size(), QSize(401, 390));
    EXPECT_EQ(box(panel, "edtNeedHours"), QStringLiteral("40"));
    EXPECT_FALSE(panel->edit(QStringLiteral("edtNeedPerson"))->isVisibleTo(panel));
    EXPECT_EQ(box(panel, "edtFieldID"), QStringLiteral("201"));
    DataSet& rows = *form.ads();
    EXPECT_EQ(rows.value(QStringLiteral("RecID")).toInt(), rec);
    EXPECT_TRUE(rows.isEditing());
    save(&form, QStringLiteral("teaching_panel"));
    // Another box while the panel is open: only the current row moves.
    form.DiagramObjectDblClick(nodes[3]);
    // Two positions are kept apart: the window's current record follows the chart, while the data
    // set stays on the row in editing until that is posted or cancelled.
    EXPECT_EQ(form.currentRec(), nodes[3]->Tag);
    EXPECT_EQ(rows.value(QStringLiteral("RecID")).toInt(), rec);

    // A known field sets the field and its group; the post stays.
    type(panel, "edtFieldID", QStringLiteral("303"));
    panel->edtFieldIDExit();
    EXPECT_EQ(box(panel, "edtFieldName"), QStringLiteral("علوم تجربي"));
    EXPECT_EQ(rows.value(QStringLiteral("TrainFieldId")).toInt(), 303);
    // The group follows the field from 2 to 3 in the edited row only. The cancel below drops this,
    // so the row still counts in group 2 when the boxes are counted at the end.
    EXPECT_EQ(rows.value(QStringLiteral("TrainGroupId")).toInt(), 3);
    EXPECT_EQ(rows.value(QStringLiteral("Postid")).toInt(), 1);
    EXPECT_EQ(box(panel, "edtPostID"), QStringLiteral("1"));
    panel->BitBtn2Click();
    EXPECT_FALSE(rows.isEditing());
    // Cancelling brings the current record back from the box clicked later to the row the panel
    // was editing.
    EXPECT_EQ(form.currentRec(), rec);

    // "حذف ابلاغ" right after "درج ابلاغ" deletes nothing.
    form.AdvGlowButton1Click();
    EXPECT_TRUE(panel->isVisible());
    // A new row has no record number yet, so the current record is 0 and the delete button has
    // nothing to act on. The group and its need are filled in from the selected group.
    EXPECT_EQ(form.currentRec(), 0);
    EXPECT_EQ(box(panel, "edtTrainGroupID"), QStringLiteral("2"));
    EXPECT_EQ(box(panel, "edtNeedHours"), QStringLiteral("40"));
    const int before =
        a().scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(form.tableName())).toInt();
    form.AdvGlowButton2Click();
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(form.tableName())).toInt(),
              before);
    panel->BitBtn2Click();
    // Deleting the selected row: at once, and the group is recomputed.
    form.DiagramObjectSelect(nodes[0]);
    const int recomputed = form.recomputations();
    {
        ModalReplies replies(a());
        form.AdvGlowButton2Click();
        // No question is asked before the delete, so a wrong current record would cost a row
        // straight away.
        EXPECT_TRUE(replies.seen.isEmpty());
    }
    // The event loop gets 30 ms before the results are read. The node list taken earlier is stale
    // by now, hence the fresh chartNodes call below, which finds four of the five boxes.
    QTest::qWait(30);
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(form.tableName())).toInt(),
              before - 1);
    EXPECT_EQ(form.recomputations(), recomputed + 1);
    EXPECT_EQ(need::chartNodes(d).size(), 4);
}

TEST_P(NeedChartTest, AGroupNeedingNoHoursClearsThePies)
{
    a().exec(
        QStringLiteral("INSERT INTO b_need (region_id, org_id, post_id, train_group_id, year_id, "
                       "grp, hours, cnt) VALUES (1301, 501, NULL, 3, 6, 1, 0, 0)"));
    const qint64 hid = addHeader(9001);
    addRow(hid, 501, 1, 201, 2, 10, firstDay(), lastDay(), 1, true);
    addRow(hid, 501, 1, 303, 3, 10, firstDay(), lastDay(), 1, true);
    need::TFrmRecSignOrgNonMin form(a(), session, args(), hooks);
    // Group 2 is shown first so that the pies hold values. Going straight to group 3 would pass
    // even if old values were never cleared, as the pies might simply have been empty.
    ASSERT_TRUE(form.groups()->locate(QStringLiteral("traingroupId"), 2));
    ASSERT_TRUE(form.pies()[0]->value().has_value());
    ASSERT_TRUE(form.groups()->locate(QStringLiteral("traingroupId"), 3));
    EXPECT_EQ(form.groups()->value(QStringLiteral("ReqHrsCount")).toInt(), 0);
    for (need::HourPie* pie : form.pies()) {
        // A need of 0 cannot be divided by, so a pie has no value at all here, which is different
        // from a value of 0 percent.
        EXPECT_FALSE(pie->value().has_value());
        EXPECT_TRUE(pie->label().isEmpty());
    }
}
