/*
 * Edits the teaching rows of one unit in two linked grids, the groups above and the current
 * group's rows below, and shows the same rows again as a chart of boxes with pies of hours. Both
 * grids read working tables that stored procedures fill before the sets open. Scrolling the groups
 * reopens the rows and fields for that group. Deleting a row, or posting one with changed hours or
 * type, schedules a recomputation that refills the groups and returns to the same one. The chart
 * page edits the same row set through a panel, with m_currentRec holding the RecID it acts on.
 */
#include "need/need_teaching_form.h"

#include "core/abort.h"
#include "core/data_set.h"
#include "core/session.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "need/chart_row_panel.h"
#include "need/diagram/diagram.h"
#include "need/diagram/graph_node.h"
#include "need/diagram/graph_nodes.h"
#include "need/hour_pies.h"
#include "need/need_chart_build.h"
#include "server/common/school_year.h"
#include "server/need/need_forms.h"
#include "widgets/banded_header.h"
#include "widgets/data_grid.h"
#include "widgets/grid_tools.h"
#include "widgets/persian_dialogs.h"
#include "widgets/window_fit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace need
{

namespace
{
// The table name is a %1 placeholder because SQL cannot bind an identifier; the two bound values
// are the group and its grp, in that order.
const char* const kRowsSql = "SELECT * FROM %1 WHERE TrainGroupId = ? AND grp = ? ORDER BY RecID";

// Does not return: the exception leaves the beforePost handler, so the row is not posted and
// callers need no return after it.
void refuse(const char16_t* message)
{
    PersianMessageDlg(QString::fromUtf16(message), MsgDlgType::Error, MsgDlgButton::OK, 0, false,
                      QStringLiteral("خطا"));
    throw Abort();
}

// Null reads as 0, so a null and a 0 compare as equal in afterPost.
int intOf(const QVariant& v)
{
    return v.isNull() ? 0 : int(v.toLongLong());
}
} // namespace

// The order of the steps matters. The working tables are created, filled and totalled before a set
// opens on them, m_rows exists before m_groups opens because scrolling the groups reloads it, and
// the chart page comes last because it draws from both sets at once.
TFrmRecSignOrgNonMin::TFrmRecSignOrgNonMin(db::Connection& a_, const foundation::Session& s_,
                                           const NeedFormArgs& args, NeedHooks hooks,
                                           QWidget* parent)
    : NeedFormBase(a_, s_, args, true, std::move(hooks), parent),
      m_main(nextTableName("tmp_need_main")), m_non(nextTableName("tmp_need_non"))
{
    setWindowTitle(QStringLiteral("صدور ابلاغ پستهاي آموزشي واحد سازماني"));
    m_posts = std::make_unique<DataSet>(
        a, QStringLiteral("SELECT * FROM al_organ_posts WHERE train_group_id IS NULL ORDER BY id"),
        QVariantList{}, 19);
    m_posts->setReadOnly(true);
    m_posts->open();
    // Stays closed here, as m_rows does below, with 0 standing in for the keys; groupScrolled()
    // sets the real ones and opens both.
    m_fields = std::make_unique<DataSet>(
        a, QStringLiteral("SELECT * FROM al_train_fields WHERE train_group_id = ?"),
        QVariantList{0}, 12);
    m_fields->setReadOnly(true);

    a.call(QStringLiteral("ComputeBalanceSP"), {{"@deleteinsert", 0},
                                                {"@PAYROLLMONTH_Input", args.criterionDate},
                                                {"@ThisRegion_Multi", s.RegionId}});
    m_tables << m_main << m_non << server::loadedRowsTable(m_non);
    server::createNeedTable(a, server::NeedTable::Main, m_main);
    server::createNeedTable(a, server::NeedTable::Non, m_non);
    // Groups, then rows, then the update that gets both tables; reload() repeats the same three
    // steps.
    fillGroups();
    a.call(QStringLiteral("SP_FillRecSignOrgNonMin"),
           {{"@orgId", args.orgId}, {"@TableName", m_non}});
    a.call(QStringLiteral("SP_UpdateRecSignOrgNonMinMain"),
           {{"@orgId", args.orgId},
            {"@PAYROLLMONTH_STARTDATE", args.criterionDate},
            {"@ThisRegion_id", s.RegionId},
            {"@TableName", m_main},
            {"@RowTableName", m_non}});

    m_rows = std::make_unique<DataSet>(a, QLatin1String(kRowsSql).arg(m_non), QVariantList{0, 0});
    m_rows->setUpdateTable(m_non, {QStringLiteral("recid")});
    m_rows->setFieldKind(QStringLiteral("IsConfirm"), FieldKind::Boolean);
    m_rows->setFieldKind(QStringLiteral("RecStatus"), FieldKind::Boolean);
    // A new row has no earlier figures. Since rowBeforePost() insists on hours above 0, comparing
    // with these zeros makes the first post of a row trigger the recomputation.
    m_rows->beforeInsert = [this](DataSet&) {
        m_prevHours = 0;
        m_prevType = 0;
    };
    m_rows->afterInsert = [this](DataSet& set) {
        setField(set, QStringLiteral("RecStatus"), true);
        setField(set, QStringLiteral("IsConfirm"), false);
        // When the year has no bounds the dates are not filled in, and rowBeforePost() refuses the
        // row while they are empty.
        if (const auto year = server::schoolYearBounds(s.YearNumber)) {
            setField(set, QStringLiteral("FromDate"), QDateTime(year->first, QTime(0, 0)));
            setField(set, QStringLiteral("ThruDate"), QDateTime(year->last, QTime(0, 0)));
        }
    };
    m_rows->beforePost = [this](DataSet& set) { rowBeforePost(set); };
    // The group totals are refreshed for a change in hours or teaching type: 10 hours raised to 12
    // recomputes, a new end date alone does not.
    m_rows->afterPost = [this](DataSet& set) {
        if (intOf(set.value(QStringLiteral("Hours"))) != m_prevHours ||
            intOf(set.value(QStringLiteral("TrainTypeId"))) != m_prevType)
            recomputeGroups();
    };
    m_rows->afterDelete = [this](DataSet&) { recomputeGroups(); };

    m_groups = std::make_unique<DataSet>(
        a, QStringLiteral("SELECT * FROM %1 ORDER BY traingroupId, grp").arg(m_main));
    m_groups->setReadOnly(true);
    m_groups->afterScroll = [this](DataSet&) { groupScrolled(); };
    m_groups->open();
    // Loads the rows and fields outright, whatever opening the groups has triggered. The diagram
    // and pies do not exist yet; CreateChart() and FillPieGraph() return early in that case.
    groupScrolled();

    m_groupGrid = new DataGrid(this);
    m_groupGrid->setObjectName(QStringLiteral("GroupGrid"));
    m_groupGrid->setReadOnly(true);
    m_groupGrid->setDataSet(m_groups.get());
    arrangeGrid(m_groupGrid,
                {{"traingroupId", u"گروه تدريس", true},
                 {"trainGroupName", u"عنوان گروه تدريس", true},
                 {"ReqHrsCount", u"مورد نياز", true},
                 {"CurHrsCountBound", u"موظف", true},
                 {"CurHrsCountUnBound", u"غير موظف", true},
                 {"RejectEmpty", u"مانده", true},
                 {"CurHrsCountBoundNotConfirm", u"موظف", true},
                 {"CurHrsCountUnBoundNotConfirm", u"غير موظف", true},
                 {"RejectEmptyRem", u"مانده", true},
                 {"grp", u"گروه ابلاغ", true},
                 {"trace", u"محاسبه", true}},
                {{QStringLiteral("گروه تدريس"), {"traingroupId", "trainGroupName"}},
                 {QStringLiteral("ساعات تائيد شده"),
                  {"ReqHrsCount", "CurHrsCountBound", "CurHrsCountUnBound", "RejectEmpty"}},
                 {QStringLiteral("ساعات تائيد نشده"),
                  {"CurHrsCountBoundNotConfirm", "CurHrsCountUnBoundNotConfirm", "RejectEmptyRem"}},
                 {QStringLiteral("مشخصات ابلاغ"), {"grp", "trace"}}});
    m_groupGrid->setColumnWidth(m_groups->fieldIndex(QStringLiteral("trace")), 420);

    m_rowGrid = new DataGrid(this);
    m_rowGrid->setObjectName(QStringLiteral("SMDBGrid"));
    m_rowGrid->setConfirmDelete(true);
    m_rowGrid->setDataSet(m_rows.get());
    arrangeGrid(m_rowGrid,
                {{"RecID", u"رديف", true},
                 {"PersonId", u"كد پرسنل"},
                 {"PersonName", u"نام پرسنل", true},
                 {"Postid", u"كد"},
                 {"PostName", u"عنوان پست", true},
                 {"TrainFieldId", u"كد رشته تدريس"},
                 {"TrainFieldName", u"عنوان رشته تدريس", true},
                 {"TrainGroupId", u"كد گروه تدريس", true},
                 {"TrainGroupName", u"عنوان گروه تدريس", true},
                 {"TrainTypeId", u"كد"},
                 {"TrainTypeName", u"عنوان", true},
                 {"Hours", u"ساعت"},
                 {"FromDate", u"تاريخ شروع"},
                 {"ThruDate", u"تاريخ خاتمه"},
                 {"SignNo", u"شماره ابلاغ", true},
                 {"SignDate", u"تاريخ ابلاغ", true},
                 {"EmployeeStatusId", u"كد"},
                 {"EmployeeStatusName", u"عنوان", true},
                 {"TovraStatusId", u"كد"},
                 {"TovraStatusName", u"عنوان وضعيت کلوپا", true},
                 {"IsConfirm", u"تائيد شده", true},
                 {"RecStatus", u"تغيير داده شده", true}},
                {{QStringLiteral("مشخصات پرسنل"), {"PersonId", "PersonName"}},
                 {QStringLiteral("مشخصات پست"), {"Postid", "PostName"}},
                 {QStringLiteral("مشخصات رشته و گروه تدريس"),
                  {"TrainFieldId", "TrainFieldName", "TrainGroupId", "TrainGroupName"}},
                 {QStringLiteral("ساعت تدريس"), {"TrainTypeId", "TrainTypeName", "Hours"}},
                 {QStringLiteral("مشخصات ابلاغ"), {"FromDate", "ThruDate", "SignNo", "SignDate"}},
                 {QStringLiteral("وضعيت در حقوق"), {"EmployeeStatusId", "EmployeeStatusName"}},
                 {QStringLiteral("وضعيت در كلوپا"), {"TovraStatusId", "TovraStatusName"}},
                 {QStringLiteral("كنترل"), {"IsConfirm", "RecStatus"}}});
    installGridHandlers(m_rowGrid);
    addPicks(m_rowGrid, true);

    auto* top = new QWidget(this);
    auto* title = new QLabel(QStringLiteral(" ابلاغهاي آموزشي واحد"), top);
    title->setStyleSheet(
        QStringLiteral("QLabel { background: #dfe7f3; font-weight: bold; padding: 4px; }"));
    auto* topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->addWidget(title);
    topLayout->addWidget(m_groupGrid);
    foundation::keepRowsShown(m_groupGrid);
    buildFrame(
        QStringLiteral(" صدور ابلاغ پستهاي آموزشي براي %1(%2)").arg(args.orgName).arg(args.orgId),
        m_rowGrid, QStringLiteral("تاييد"), top);
    buildChartPage();
}

// Called once, at the end of the constructor: it wires the panel to m_rows, m_posts, m_fields and
// m_rowGrid, which must exist by then.
void TFrmRecSignOrgNonMin::buildChartPage()
{
    // The page scrolls where the window is too low for the pies and the chart together, so
    // that the form's own buttons stay in view.
    QWidget* holder = pages()->widget(1);
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    auto* scroller = new QScrollArea(holder);
    scroller->setWidgetResizable(true);
    scroller->setFrameShape(QFrame::NoFrame);
    holderLayout->addWidget(scroller);
    auto* page = new QWidget(scroller);
    scroller->setWidget(page);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout;
    struct PieLook {
        const char16_t* title;
        QColor first;
    };
    // The order is a contract with pieValues(): FillPieGraph() gives value i to the pie made from
    // entry i. The legend is added to the row but not to m_pies, so it takes no value.
    const PieLook looks[] = {{u"ساعت تائيد شده موظف", QColor(0, 255, 0)},
                             {u"ساعت تائيد شده غير موظف", QColor(255, 255, 0)},
                             {u"ساعت تائيد نشده موظف", QColor(255, 0, 0)},
                             {u"ساعت تائيد نشده غير موظف", diagram::colorFromBGR(4227327)},
                             {u"كل ساعات ثبت شده", QColor(0, 0, 255)}};
    // The pies scroll sideways where the area is narrower than they are; the buttons stay.
    auto* piesArea = new QScrollArea(page);
    piesArea->setWidgetResizable(true);
    piesArea->setFrameShape(QFrame::NoFrame);
    piesArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* pies = new QWidget(piesArea);
    auto* piesRow = new QHBoxLayout(pies);
    piesRow->setContentsMargins(0, 0, 0, 0);
    for (const PieLook& l : looks) {
        auto* pie = new HourPie(QString::fromUtf16(l.title), l.first, pies);
        m_pies << pie;
        piesRow->addWidget(pie);
    }
    piesRow->addWidget(new HourPieLegend(pies));
    piesArea->setWidget(pies);
    // as high as the pies need and no higher, so that the page shows their figures above the
    // chart; beside the side bar of a 1366-wide screen they need no scroll bar
    piesArea->setFixedHeight(pies->minimumSizeHint().height());
    top->addWidget(piesArea, 1);
    auto* buttons = new QVBoxLayout;
    m_insert = new QPushButton(QStringLiteral("درج ابلاغ"), page);
    m_insert->setObjectName(QStringLiteral("AdvGlowButton1"));
    m_remove = new QPushButton(QStringLiteral("حذف ابلاغ"), page);
    m_remove->setObjectName(QStringLiteral("AdvGlowButton2"));
    connect(m_insert, &QPushButton::clicked, this, &TFrmRecSignOrgNonMin::AdvGlowButton1Click);
    connect(m_remove, &QPushButton::clicked, this, &TFrmRecSignOrgNonMin::AdvGlowButton2Click);
    buttons->addWidget(m_insert);
    buttons->addWidget(m_remove);
    buttons->addStretch();
    top->addLayout(buttons);
    layout->addLayout(top);
    m_diagram = makeChartDiagram(page);
    m_diagram->HorzScrollBar()->SetVisible(false);
    m_diagram->setMinimumHeight(240);
    layout->addWidget(m_diagram, 1);
    m_diagram->OnObjectSelect = [this](diagram::TDiagram*, diagram::TGraphObject* o) {
        DiagramObjectSelect(o);
    };
    m_diagram->OnObjectDblClick = [this](diagram::TDiagram*, diagram::TGraphObject* o) {
        DiagramObjectDblClick(o);
    };

    TChartRowPanel::Wiring wiring;
    wiring.set = [this] { return m_rows.get(); };
    wiring.mayEdit = [this] { return m_currentRec > 0; };
    wiring.guarded = panelGuard(m_rowGrid);
    wiring.personName = [this](qint64 code) {
        return personName(code, QStringLiteral("fullname"));
    };
    panelPicks(wiring.persons, wiring.hourTypes, wiring.payStates, wiring.tovraStates);
    wiring.posts = pickOf(m_posts.get(), QStringLiteral("id"),
                          {QStringLiteral("id"), QStringLiteral("name"),
                           QStringLiteral("is_regional"), QStringLiteral("train_group_id")});
    // The same set that groupScrolled() reopens, so the panel offers the fields of the current
    // group.
    wiring.fields = pickOf(m_fields.get(), QStringLiteral("id"),
                           {QStringLiteral("id"), QStringLiteral("name"),
                            QStringLiteral("section_id"), QStringLiteral("train_group_id")});
    wiring.posts.captions = {QStringLiteral("كد"), QStringLiteral("پست سازماني"),
                             QStringLiteral("پست منطقه اي"), QStringLiteral("گروه تدريس")};
    wiring.fields.captions = {QStringLiteral("كد"), QStringLiteral("رشته تدريس"),
                              QStringLiteral("مقطع"), QStringLiteral("گروه تدريس")};
    // The current record is taken over before redrawing, because an insert had left m_currentRec
    // at 0.
    wiring.confirmed = [this] {
        currentFromRow();
        CreateChart();
        FillPieGraph();
    };
    wiring.cancelled = [this] { currentFromRow(); };
    m_panel = new TChartRowPanel(a, true, std::move(wiring), page);
    connect(pages(), &QTabWidget::currentChanged, this, &TFrmRecSignOrgNonMin::RzPageControlChange);
    // The groupScrolled() call in the constructor came before the diagram and pies existed, so the
    // first drawing happens here.
    CreateChart();
    FillPieGraph();
}

void TFrmRecSignOrgNonMin::placePanel()
{
    // Beside the two columns of boxes, from the chart's top as far as the page allows.
    QWidget* page = m_panel->parentWidget();
    // With the diagram at y 200, a page 600 high and a panel 450 high, the panel goes to min(206,
    // 150) = 150, so its bottom stays on the page. A panel higher than the page starts at 0. Its
    // right edge lies 24 pixels inside the diagram's, unless that would push it past the left
    // edge.
    const int top = std::min(m_diagram->y() + 6, page->height() - m_panel->height());
    m_panel->move(std::max(0, m_diagram->x() + m_diagram->width() - m_panel->width() - 24),
                  std::max(0, top));
}

// Zero stands for "no row"; the panel's mayEdit and the remove button both test for a value above
// it.
void TFrmRecSignOrgNonMin::currentFromRow()
{
    m_currentRec = m_rows->isEmpty() ? 0 : m_rows->value(QStringLiteral("RecID")).toInt();
}

void TFrmRecSignOrgNonMin::RzPageControlChange(int index)
{
    // Page 1 holds the chart. A post in the grid that leaves hours and type unchanged does not
    // redraw it, so the chart is rebuilt whenever the page is entered.
    if (index != 1) return;
    CreateChart();
    FillPieGraph();
}

void TFrmRecSignOrgNonMin::CreateChart()
{
    if (!m_diagram) return;
    m_diagram->ClearGraph();
    // A row still being inserted has no box yet: five records with one of them new give four
    // boxes. Box i is drawn from record i, which fits because AdvGlowButton1Click() appends the
    // new row at the end.
    const int count = m_rows->isEditing() && m_rows->state() == DataSetState::Insert
                          ? m_rows->recordCount() - 1
                          : m_rows->recordCount();
    const QVector<ChartBox> boxes = teachingChart(std::max(0, count));
    m_diagram->BeginUpdate();
    for (int i = 0; i < boxes.size(); ++i)
        addChartNode(m_diagram, boxes[i], *m_rows, i, m_args.orgId);
    m_diagram->EndUpdate();
    m_diagram->SetLockNodes(true);
}

void TFrmRecSignOrgNonMin::FillPieGraph()
{
    if (m_pies.isEmpty()) return;
    GroupHours h;
    if (!m_groups->isEmpty()) {
        const auto n = [&](const char* f) { return m_groups->value(QLatin1String(f)).toDouble(); };
        h.required = n("ReqHrsCount");
        h.bound = n("CurHrsCountBound");
        h.unbound = n("CurHrsCountUnBound");
        h.boundNotConfirmed = n("CurHrsCountBoundNotConfirm");
        h.unboundNotConfirmed = n("CurHrsCountUnBoundNotConfirm");
        h.rejectEmptyRem = n("RejectEmptyRem");
    }
    // A group that needs no hours shows empty pies, never another group's figures.
    const std::optional<QVector<double>> values = pieValues(h);
    // The index must be valid for at(i), so pieValues() has to return no fewer values than there
    // are pies.
    for (int i = 0; i < m_pies.size(); ++i)
        m_pies[i]->setValue(values ? std::optional<double>(values->at(i)) : std::nullopt);
}

void TFrmRecSignOrgNonMin::DiagramObjectSelect(diagram::TGraphObject* object)
{
    // The Tag of a box is the RecID of its row. Selecting a shape of another kind, or nothing,
    // keeps the previous m_currentRec, so the remove button still acts on the last chosen box.
    if (object && object->is<diagram::TRoundRectangularNode>()) m_currentRec = object->Tag;
}

void TFrmRecSignOrgNonMin::DiagramObjectDblClick(diagram::TGraphObject* object)
{
    if (!object || !object->is<diagram::TRoundRectangularNode>()) return;
    m_currentRec = object->Tag;
    if (m_panel->isVisible()) return;
    auto* box = static_cast<diagram::TGraphNode*>(object);
    placePanel();
    m_panel->show();
    m_panel->raise();
    const QVariant need =
        m_groups->isEmpty() ? QVariant() : m_groups->value(QStringLiteral("ReqHrsCount"));
    // The row enters edit mode when fillFromBox() has reported success, and through guarded() like
    // the other edits here. A row already being edited is left in that state.
    if (m_panel->fillFromBox(box->GroupID, box->PostID, box->PersonnelID, box->Tag, need))
        m_rowGrid->guarded([&] {
            if (!m_rows->isEditing()) m_rows->edit();
        });
}

void TFrmRecSignOrgNonMin::AdvGlowButton1Click()
{
    if (m_panel->isVisible()) return;
    // A pending edit is posted first. When that post or the append does not go through, guarded()
    // gives false and the panel stays closed.
    if (!m_rowGrid->guarded([&] {
            if (m_rows->isEditing()) m_rows->post();
            m_rows->append();
        }))
        return;
    const auto g = [&](const char* f) {
        return m_groups->isEmpty() ? QVariant() : m_groups->value(QLatin1String(f));
    };
    m_panel->showGroup(g("traingroupId"), g("trainGroupName"), g("ReqHrsCount"));
    placePanel();
    m_panel->show();
    m_panel->raise();
    // The new row has no box and no RecID to act on yet, so mayEdit gives false and the remove
    // button returns at once.
    m_currentRec = 0;
}

void TFrmRecSignOrgNonMin::AdvGlowButton2Click()
{
    if (m_currentRec <= 0 || m_rows->isEmpty()) return;
    const int f = m_rows->fieldIndex(QStringLiteral("RecID"));
    // The row is looked up by RecID, since the rows may have changed since the box was chosen.
    // Without a match nothing happens, for instance on a second click after the row is gone.
    for (int i = 0; i < m_rows->recordCount(); ++i) {
        if (m_rows->value(i, f).toInt() != m_currentRec) continue;
        m_rowGrid->guarded([&] {
            // An open edit is discarded, not posted, so the checks in rowBeforePost() cannot stop
            // the deletion.
            if (m_rows->isEditing()) m_rows->cancel();
            m_rows->moveTo(i);
            m_rows->remove();
        });
        return;
    }
}

// Changes just the table. An open m_groups keeps its old rows until it is closed and opened, which
// recomputeNow() and reload() do after the update procedure.
void TFrmRecSignOrgNonMin::fillGroups()
{
    a.call(QStringLiteral("SP_FillRecSignOrgNonMinMain"),
           {{"@orgId", m_args.orgId}, {"@TableName", m_main}, {"@RowTableName", m_non}});
}

void TFrmRecSignOrgNonMin::groupScrolled()
{
    if (!m_rows) return;
    // The rows are about to be reloaded, so an open edit is posted, or dropped when the post is
    // refused.
    if (m_rows->isEditing() && (!m_rowGrid || !m_rowGrid->guarded([&] { m_rows->post(); })))
        m_rows->cancel();
    const QVariant group =
        m_groups->isEmpty() ? QVariant(0) : m_groups->value(QStringLiteral("traingroupId"));
    const QVariant grp = m_groups->isEmpty() ? QVariant(0) : m_groups->value(QStringLiteral("grp"));
    m_rows->setSql(QLatin1String(kRowsSql).arg(m_non), {group, grp});
    m_rows->close();
    m_rows->open();
    m_fields->setSql(QStringLiteral("SELECT * FROM al_train_fields WHERE train_group_id = ?"),
                     {group});
    m_fields->close();
    m_fields->open();
    CreateChart();
    FillPieGraph();
}

void TFrmRecSignOrgNonMin::rowBeforePost(DataSet& set)
{
    // kRowsSql filters on grp, so a row stored without it would be missing when the rows are next
    // opened.
    setField(set, QStringLiteral("grp"),
             m_groups->isEmpty() ? QVariant(0) : m_groups->value(QStringLiteral("grp")));
    const auto empty = [&](const char* f) {
        const QVariant v = set.value(QLatin1String(f));
        return v.isNull() || v.toString().trimmed().isEmpty();
    };
    // The first failed check throws, so the user sees one message at a time and later lines can
    // rely on earlier ones: the date comparison runs with both dates filled in.
    if (empty("PersonId")) refuse(u" پرسنل مشخص نشده است ");
    if (empty("Postid")) refuse(u" پست مشخص نشده است ");
    if (empty("TrainFieldId")) refuse(u" رشته تدريس مشخص نشده است ");
    // Zero, negative and non-numeric hours are refused like missing ones; afterPost relies on
    // hours above 0 to notice a new row.
    if (empty("Hours") || set.value(QStringLiteral("Hours")).toLongLong() <= 0)
        refuse(u" ساعات تدريس مشخص نشده است ");
    if (empty("TrainTypeId")) refuse(u" نوع تدريس مشخص نشده است ");
    if (empty("FromDate")) refuse(u" تاريخ شروع ابلاغ مشخص نشده است ");
    if (empty("ThruDate")) refuse(u" تاريخ پايان ابلاغ مشخص نشده است ");
    if (set.value(QStringLiteral("FromDate")).toDateTime() >
        set.value(QStringLiteral("ThruDate")).toDateTime())
        refuse(u" تاريخ پايان ابلاغ بايد بزرگتر از تاريخ شروع ابلاغ باشد ");
    // Taken before the post, for afterPost to compare with. An inserted row keeps the zeros set in
    // beforeInsert.
    if (set.state() != DataSetState::Insert) {
        m_prevHours = intOf(set.oldValue(QStringLiteral("Hours")));
        m_prevType = intOf(set.oldValue(QStringLiteral("TrainTypeId")));
    }
    commonBeforePost(set);
}

void TFrmRecSignOrgNonMin::recomputeGroups()
{
    // After the row's own post or delete has finished.
    if (m_recomputePending) return;
    m_recomputePending = true;
    // Several changes before the event loop runs again lead to one recomputation. Passing this as
    // the context drops the call if the form is destroyed first. The flag is cleared before the
    // work, so a change made during it can schedule another run. Database errors are caught here
    // because the code that made the change has long returned.
    QTimer::singleShot(0, this, [this] {
        m_recomputePending = false;
        try {
            recomputeNow();
        } catch (const db::DbError& e) {
            ShowMessageWithDetails(QStringLiteral("محاسبه گروههاي تدريس انجام نشد"), e.text());
        }
    });
}

void TFrmRecSignOrgNonMin::recomputeNow()
{
    // The keys are copied because reopening m_groups loses its position. Unlike reload(), this
    // does not run the procedure that fills the row table, so the edited rows stay as they are.
    const bool any = m_groups->isActive() && !m_groups->isEmpty();
    const QVariant group = any ? m_groups->value(QStringLiteral("traingroupId")) : QVariant();
    const QVariant grp = any ? m_groups->value(QStringLiteral("grp")) : QVariant();
    fillGroups();
    a.call(QStringLiteral("SP_UpdateRecSignOrgNonMinMain"),
           {{"@orgId", m_args.orgId},
            {"@PAYROLLMONTH_STARTDATE", m_args.criterionDate},
            {"@ThisRegion_id", s.RegionId},
            {"@TableName", m_main},
            {"@RowTableName", m_non}});
    m_groups->close();
    m_groups->open();
    // Both keys must match, as the rows are selected by the pair. If the group is gone, the
    // position stays where open() left it.
    for (int i = 0; i < m_groups->recordCount(); ++i)
        if (m_groups->value(i, m_groups->fieldIndex(QStringLiteral("traingroupId"))) == group &&
            m_groups->value(i, m_groups->fieldIndex(QStringLiteral("grp"))) == grp) {
            m_groups->moveTo(i);
            break;
        }
    // Run outright so that rows, chart and pies are refreshed even when moveTo() was not reached.
    // The counter after it is skipped when a call above throws.
    groupScrolled();
    ++m_recomputed;
}

// Defined where DataSet is a complete type, which deleting the sets held by smart pointers
// requires.
TFrmRecSignOrgNonMin::~TFrmRecSignOrgNonMin() = default;

// True also when nothing was pending. False means that the post did not go through, so the row is
// not stored.
bool TFrmRecSignOrgNonMin::postPending()
{
    if (!m_rows->isEditing()) return true;
    return m_rowGrid->guarded([&] { m_rows->post(); });
}

// Runs the same sequence as the constructor, row table included. The previous group is not looked
// up again, as recomputeNow() does, so the position is the one open() gives.
void TFrmRecSignOrgNonMin::reload()
{
    fillGroups();
    a.call(QStringLiteral("SP_FillRecSignOrgNonMin"),
           {{"@orgId", m_args.orgId}, {"@TableName", m_non}});
    a.call(QStringLiteral("SP_UpdateRecSignOrgNonMinMain"),
           {{"@orgId", m_args.orgId},
            {"@PAYROLLMONTH_STARTDATE", m_args.criterionDate},
            {"@ThisRegion_id", s.RegionId},
            {"@TableName", m_main},
            {"@RowTableName", m_non}});
    m_groups->close();
    m_groups->open();
    groupScrolled();
}

// The apply functions keep the set pointer and this, so both must outlive the picks.
void TFrmRecSignOrgNonMin::extraPicks(QList<letters::LookupPick>& picks, DataSet* set)
{
    letters::LookupPick post;
    post.column = QStringLiteral("PostName");
    post.list = m_posts.get();
    post.keyField = QStringLiteral("Postid");
    post.listKey = QStringLiteral("id");
    post.names = {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("is_regional"),
                  QStringLiteral("train_group_id")};
    post.captions = {QStringLiteral("كد"), QStringLiteral("پست سازماني"),
                     QStringLiteral("پست منطقه اي"), QStringLiteral("گروه تدريس")};
    post.apply = [this, set](const QString& key) {
        intoEdit(*set, [&] {
            set->setText(QStringLiteral("Postid"), key);
            // The name is read by the chosen key, so PostName does not keep the name of the former
            // post.
            setField(*set, QStringLiteral("PostName"),
                     nameOf(QStringLiteral("SELECT name FROM al_organ_posts WHERE id = ?"),
                            key.toLongLong()));
        });
    };
    picks << post;
    letters::LookupPick field;
    field.column = QStringLiteral("TrainFieldName");
    field.list = m_fields.get();
    field.keyField = QStringLiteral("TrainFieldId");
    field.listKey = QStringLiteral("id");
    field.names = {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("section_id"),
                   QStringLiteral("train_group_id")};
    field.captions = {QStringLiteral("كد"), QStringLiteral("رشته تدريس"), QStringLiteral("مقطع"),
                      QStringLiteral("گروه تدريس")};
    // Sets the id and leaves what follows from it to columnExit(), where the post pick above
    // writes its name itself.
    field.apply = [this, set](const QString& key) {
        intoEdit(*set, [&] {
            set->setText(QStringLiteral("TrainFieldId"), key);
            columnExit(*set, QStringLiteral("TrainFieldId"));
        });
    };
    picks << field;
}

} // namespace need
