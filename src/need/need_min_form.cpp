/*
 * Builds the window for a unit's non-teaching letters on a working table that a stored procedure
 * fills, and shows the same records twice: as an editable grid and as a chart of boxes. Both views
 * write through one data set, so a row posted from the grid or from the chart panel meets the same
 * check before posting. The chart is never edited in place; it is thrown away and rebuilt from the
 * records when its page is opened, the panel confirms or a letter is deleted. Building, placing
 * and joining must follow that order, since each step reads the boxes left by the one before.
 */
#include "need/need_min_form.h"

#include "core/abort.h"
#include "core/data_set.h"
#include "core/session.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "need/chart_row_panel.h"
#include "need/diagram/diagram.h"
#include "need/diagram/graph_links.h"
#include "need/diagram/graph_node.h"
#include "need/diagram/graph_nodes.h"
#include "need/need_chart_build.h"
#include "server/letters/letter_writes.h"
#include "server/need/need_forms.h"
#include "widgets/banded_header.h"
#include "widgets/data_grid.h"
#include "widgets/persian_dialogs.h"

#include <QAction>
#include <QTabWidget>
#include <QVBoxLayout>

namespace need
{

TFrmRecSignOrgMin::TFrmRecSignOrgMin(db::Connection& a_, const foundation::Session& s_,
                                     const NeedFormArgs& args, NeedHooks hooks, QWidget* parent)
    : NeedFormBase(a_, s_, args, false, std::move(hooks), parent),
      m_table(nextTableName("tmp_need_min"))
{
    setWindowTitle(QStringLiteral("صدور ابلاغ پستهاي غير آموزشي واحد سازماني"));
    // Listed before the table is created: the base is already constructed, so its clean-up knows
    // the name even if a later step here throws.
    m_tables << m_table;
    server::createNeedTable(a, server::NeedTable::Min, m_table);
    // Fills the table just created, so it has to run after createNeedTable and before the data set
    // is opened.
    a.call(QStringLiteral("SP_FillRecSignOrgMin"), {{"@orgId", args.orgId},
                                                    {"@PAYROLLMONTH_STARTDATE", args.criterionDate},
                                                    {"@ThisRegion_id", s.RegionId},
                                                    {"@TableName", m_table}});

    // The chart pairs box i with record i, so the rows need one stable order, and RecID gives it.
    m_ads = std::make_unique<DataSet>(
        a, QStringLiteral("SELECT * FROM %1 ORDER BY RecID").arg(m_table));
    m_ads->setUpdateTable(m_table, {QStringLiteral("recid")});
    m_ads->setFieldKind(QStringLiteral("IsConfirm"), FieldKind::Boolean);
    m_ads->setFieldKind(QStringLiteral("RecStatus"), FieldKind::Boolean);
    // Runs on each post, whether it comes from the grid, the chart panel or DeleteExecute; a
    // broken rule aborts the post silently after the base has shown its errors.
    m_ads->beforePost = [this](DataSet& set) { commonBeforePost(set); };
    // The slots come from the need: none is added or removed here.
    m_ads->beforeInsert = [](DataSet&) { throw Abort(); };
    m_ads->beforeDelete = [](DataSet&) { throw Abort(); };
    m_ads->open();

    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("SMDBGrid"));
    m_grid->setDataSet(m_ads.get());
    // Read-only columns are still written by the form, through setField, when the code beside them
    // changes. Several titles repeat ("كد", "عنوان"), so the bands are what tells those columns
    // apart.
    arrangeGrid(m_grid,
                {{"RecID", u"رديف", true},
                 {"TrainGroupId", u"كد گروه", true},
                 {"TrainGroupName", u"نام گروه تدريس", true},
                 {"Postid", u"كد پست", true},
                 {"PostName", u"عنوان پست", true},
                 {"PersonId", u"كد پرسنل"},
                 {"PersonName", u"نام پرسنل", true},
                 {"TrainTypeId", u"كد"},
                 {"TrainTypeName", u"عنوان", true},
                 {"Hours", u"ساعت"},
                 {"FromDate", u"تاريخ شروع"},
                 {"ThruDate", u"تاريخ خاتمه"},
                 {"EmployeeStatusId", u"كد"},
                 {"EmployeeStatusName", u"عنوان", true},
                 {"TovraStatusId", u"كد"},
                 {"TovraStatusName", u"عنوان", true},
                 {"IsConfirm", u"تائيد شده", true},
                 {"RecStatus", u"ويرايش شده", true}},
                {{QStringLiteral("مشخصات گروه تدريس"), {"TrainGroupId", "TrainGroupName"}},
                 {QStringLiteral("مشخصات پست"), {"Postid", "PostName"}},
                 {QStringLiteral("مشخصات پرسنل"), {"PersonId", "PersonName"}},
                 {QStringLiteral("ساعت تدريس"), {"TrainTypeId", "TrainTypeName", "Hours"}},
                 {QStringLiteral("مشخصات ابلاغ"), {"FromDate", "ThruDate"}},
                 {QStringLiteral("وضعيت در حقوق"), {"EmployeeStatusId", "EmployeeStatusName"}},
                 {QStringLiteral("وضعيت در كلوپا"), {"TovraStatusId", "TovraStatusName"}},
                 {QStringLiteral("كنترل"), {"IsConfirm", "RecStatus"}}});
    installGridHandlers(m_grid);
    addPicks(m_grid, false);

    m_delete = new QAction(QStringLiteral("حذف ابلاغ"), this);
    m_delete->setShortcut(QKeySequence::Delete);
    // The action is added to the grid, so the Delete key acts only while the focus is in the grid
    // or its children, not on the chart page.
    m_delete->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(m_delete, &QAction::triggered, this, &TFrmRecSignOrgMin::DeleteExecute);
    m_grid->addAction(m_delete);

    // Creates the tab pages; pages() is null until this has run, so the chart set-up below depends
    // on it.
    buildFrame(
        QStringLiteral("صدور ابلاغ پستهاي غيرآموزشي براي %1(%2)").arg(args.orgName).arg(args.orgId),
        m_grid, QStringLiteral("تائيد ابلاغ ها"));

    QWidget* chartPage = pages()->widget(1);
    m_diagram = makeChartDiagram(chartPage);
    auto* chartLayout = new QVBoxLayout(chartPage);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    chartLayout->addWidget(m_diagram);
    m_diagram->OnObjectDblClick = [this](diagram::TDiagram*, diagram::TGraphObject* o) {
        DiagramObjectDblClick(o);
    };
    // The panel gets callbacks rather than the form itself. Its writes go through the grid's guard
    // but skip the grid's own person lookup, because the panel fills the name from personName.
    TChartRowPanel::Wiring wiring;
    wiring.set = [this] { return m_ads.get(); };
    wiring.guarded = panelGuard(m_grid);
    wiring.personName = [this](qint64 code) {
        return personName(code, QStringLiteral("fullname"));
    };
    panelPicks(wiring.persons, wiring.hourTypes, wiring.payStates, wiring.tovraStates);
    wiring.confirmed = [this] { RebuildChart(); };
    m_panel = new TChartRowPanel(a, false, std::move(wiring), chartPage);
    // Connected last, when the diagram and the panel exist, so no page change during construction
    // can reach a half-built chart.
    connect(pages(), &QTabWidget::currentChanged, this, &TFrmRecSignOrgMin::RzPageControlChange);
}

void TFrmRecSignOrgMin::RzPageControlChange(int index)
{
    // Page 1 is the chart. Rebuilding on each visit picks up whatever was edited in the list
    // meanwhile.
    if (index == 1) RebuildChart();
}

void TFrmRecSignOrgMin::RebuildChart()
{
    CreateChart();
    ArangeChart();
    LinkChart();
}

void TFrmRecSignOrgMin::CreateChart()
{
    // Old boxes and links go first; otherwise a rebuild would add a second set on top of them.
    m_diagram->ClearGraph();
    try {
        // Kept in a member because LinkChart needs the same parents later to decide which boxes to
        // join.
        m_parents = readChartParents(a, m_args.orgId, QDate::currentDate());
    } catch (const db::DbError& e) {
        // Without the class every box stands on the first level; the chart still draws.
        m_parents.clear();
        ShowMessageWithDetails(QStringLiteral("رده واحد براي چارت خوانده نشد"), e.text());
    }
    // One entry per record, duplicates included, since several posts may belong to one group. A
    // null group counts as 0.
    QVector<int> groups;
    const int fGroup = m_ads->fieldIndex(QStringLiteral("TrainGroupId"));
    for (int i = 0; i < m_ads->recordCount(); ++i)
        groups << m_ads->value(i, fGroup).toInt();
    const QVector<ChartBox> boxes = createOrgChart(groups, m_parents);
    m_diagram->BeginUpdate();
    for (int i = 0; i < boxes.size(); ++i)
        addChartNode(m_diagram, boxes[i], *m_ads, i, m_args.orgId);
    m_diagram->EndUpdate();
}

namespace
{
// Copies the nodes into plain layout boxes in the same order, so an index into the result is also
// an index into the nodes.
QVector<ChartBox> boxesOf(const QVector<diagram::TGraphNode*>& nodes)
{
    QVector<ChartBox> boxes;
    for (const diagram::TGraphNode* n : nodes) {
        ChartBox b;
        b.groupId = n->GroupID;
        b.row = n->Row;
        b.col = n->Col;
        b.colMax = n->ColMax;
        b.bounds = QRect(n->Left(), n->Top(), n->Width(), n->Height());
        boxes << b;
    }
    return boxes;
}
} // namespace

void TFrmRecSignOrgMin::ArangeChart()
{
    const QVector<diagram::TGraphNode*> nodes = chartNodes(m_diagram);
    QVector<ChartBox> boxes = boxesOf(nodes);
    arrangeOrgChart(boxes);
    m_diagram->BeginUpdate();
    for (int i = 0; i < nodes.size(); ++i) {
        // Only the column extent and the left edge are written back; the top and the size stay as
        // CreateChart set them.
        nodes[i]->ColMax = boxes[i].colMax;
        nodes[i]->SetLeft(boxes[i].bounds.left());
    }
    m_diagram->EndUpdate();
}

void TFrmRecSignOrgMin::LinkChart()
{
    const QVector<diagram::TGraphNode*> nodes = chartNodes(m_diagram);
    // The links are pairs of positions in the node list, so no node may be added or removed
    // between this call and the loop below.
    const QVector<QPair<int, int>> links = orgChartLinks(boxesOf(nodes), m_parents);
    m_diagram->BeginUpdate();
    for (const auto& [from, to] : links)
        m_diagram->AddLink(nodes[from], nodes[to], diagram::TChartLink::staticClass());
    m_diagram->EndUpdate();
    // Comes after placing and joining, which completes the drawing.
    m_diagram->SetLockNodes(true);
}

diagram::TGraphNode* TFrmRecSignOrgMin::FindObject(int groupId) const
{
    // Groups can own several boxes, one per record, so this returns the first in node order, or
    // null when the group has none.
    for (diagram::TGraphNode* n : chartNodes(m_diagram))
        if (n->GroupID == groupId) return n;
    return nullptr;
}

void TFrmRecSignOrgMin::DiagramObjectDblClick(diagram::TGraphObject* object)
{
    // Links and empty hits are ignored. While the panel is open a further double-click does
    // nothing, so input in progress is not replaced by another box's values.
    if (!object || !object->is<diagram::TRoundRectangularNode>() || m_panel->isVisible()) return;
    auto* box = static_cast<diagram::TGraphNode*>(object);
    QWidget* page = m_panel->parentWidget();
    // The panel opens 5 pixels below the box, but is pushed up to stay on the page. With a page
    // 600 high and a panel of 250, a top of 400 would end at 650, so it becomes 350. A panel
    // taller than the page gives a negative top, which is raised to 0.
    const QPoint under = m_diagram->GraphToClient(box->Left(), box->Top() + box->Height());
    int top = m_diagram->mapTo(page, under).y() + 5;
    if (top + m_panel->height() > page->height()) top = page->height() - m_panel->height();
    m_panel->move(page->width() / 2 - m_panel->width() / 2, std::max(0, top));
    m_panel->show();
    m_panel->raise();
    m_panel->fillFromBox(box->GroupID, box->PostID, box->PersonnelID, box->Tag, QVariant());
}

// Defined here, where DataSet is a complete type; the header only declares it, and the unique_ptr
// needs the full type to delete it.
TFrmRecSignOrgMin::~TFrmRecSignOrgMin() = default;

bool TFrmRecSignOrgMin::postPending()
{
    // Nothing in edit counts as success, so the caller can go on to save.
    if (!m_ads->isEditing()) return true;
    return m_grid->guarded([&] { m_ads->post(); });
}

void TFrmRecSignOrgMin::reload()
{
    // Same procedure and arguments as in the constructor, refilling the same table. The data set
    // is then closed and reopened, because the open one still holds the earlier rows.
    a.call(QStringLiteral("SP_FillRecSignOrgMin"),
           {{"@orgId", m_args.orgId},
            {"@PAYROLLMONTH_STARTDATE", m_args.criterionDate},
            {"@ThisRegion_id", s.RegionId},
            {"@TableName", m_table}});
    m_ads->close();
    m_ads->open();
}

void TFrmRecSignOrgMin::DeleteExecute()
{
    // A null CurId means the slot holds no saved letter, so there is nothing to delete.
    if (m_ads->isEmpty() || m_ads->value(QStringLiteral("CurId")).isNull()) return;
    if (PersianRemovalDlg(QStringLiteral("آيا ابلاغ موردنظر حذف شود ؟"), MsgDlgType::Warning,
                          MsgDlgButton::Yes | MsgDlgButton::No) != ModalResult::Yes)
        return;
    const qint64 rowId = m_ads->value(QStringLiteral("CurId")).toLongLong();
    try {
        // Unposted edits are dropped, so they are neither posted nor checked along with the
        // emptying below.
        if (m_ads->isEditing()) m_ads->cancel();
        // Takes effect on the server at once, without waiting for the confirm button. If it fails,
        // the slot keeps its stored values.
        server::deleteLetterRows(a, {rowId}, s.UserId);
    } catch (const db::DbError&) {
        PersianMessageDlg(
            QStringLiteral(
                "متاسفانه حذف ركورد با مشكل روبرو شد .لطفا خارج شده ومجدد سعي انجام دهيد"),
            MsgDlgType::Error, MsgDlgButton::Yes);
        return;
    }
    // The letter is gone: the slot is emptied (no person, so no check runs).
    const bool done = m_grid->guarded([&] {
        m_ads->edit();
        // The group and post columns are left out on purpose: the slot itself stays, ready for
        // another person.
        for (const char* f : {"PersonId", "PersonName", "TrainTypeId", "TrainTypeName", "Hours",
                              "FromDate", "ThruDate", "EmployeeStatusId", "EmployeeStatusName",
                              "TovraStatusId", "TovraStatusName", "IsConfirm"})
            setField(*m_ads, QLatin1String(f), QVariant());
        // Marks the slot as edited, as its column title says.
        setField(*m_ads, QStringLiteral("RecStatus"), true);
        m_ads->post();
    });
    // The chart and the success message follow only when the emptied slot was really posted.
    if (done) RebuildChart();
    if (done)
        PersianMessageDlg(QStringLiteral("حذف ركورد موردنظر با موفقيت انجام شد"),
                          MsgDlgType::Confirmation, MsgDlgButton::Yes);
}

} // namespace need
