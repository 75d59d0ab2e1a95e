/*
 * Builds and runs the window for unit classes with their bands, staff and teaching group chart,
 * and for the teaching hours on a second page. The lists live in ClassifyRuleSets; the constructor
 * only builds and connects the widgets, and OpenRuleManagement must follow to open the lists and
 * attach them to the grids. Moving to another class refills the condition memos, the bands and,
 * when needed, the chart, while moving to another band opens its staff. The shared flag m_moving
 * holds back the signals that such a reload sets off itself. Most data work runs through a grid's
 * guarded, whose result tells whether to go on.
 */
#include "need/sign_rule_mgmt_form.h"

#include "core/data_set.h"
#include "core/session.h"
#include "core/session_guard.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "need/rule_fields.h"
#include "need/train_group_chart_view.h"
#include "widgets/base_form.h"
#include "widgets/data_grid.h"
#include "widgets/data_navigator.h"
#include "widgets/form_lock.h"
#include "widgets/formula_form.h"
#include "widgets/grid_tools.h"
#include "widgets/persian_dialogs.h"
#include "widgets/window_fit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>
#include <atomic>

namespace need
{

namespace
{
// Numbers the chart tables of this process: the first window works on tmp_need_chart_1 and the
// next on tmp_need_chart_2, so two open windows do not mix their charts.
std::atomic_int nextChartTable{1};

// Hands the grid and navigator back through the two references, which sets the caller's members.
// The object names are built from name: "Classifies" gives GrdClassifies and NavClassifies.
QWidget* withNavigator(QWidget* parent, DataGrid*& grid, DataNavigator*& nav, const QString& name)
{
    auto* w = new QWidget(parent);
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    grid = new DataGrid(w);
    grid->setObjectName(QStringLiteral("Grd") + name);
    nav = new DataNavigator(w);
    nav->setObjectName(QStringLiteral("Nav") + name);
    l->addWidget(grid, 1);
    l->addWidget(nav);
    return w;
}
} // namespace

TSignRuleMgmt::TSignRuleMgmt(db::Connection& a, const foundation::Session& s,
                             std::function<bool(int)> access, QWidget* parent)
    : QWidget(parent), m_a(a), m_s(s), m_access(std::move(access)),
      m_sets(new ClassifyRuleSets(a, s, this))
{
    setObjectName(QStringLiteral("SignRuleMgmt"));
    setWindowTitle(QStringLiteral("مديريت قوانين ابلاغ"));
    setLayoutDirection(Qt::RightToLeft);
    resize(1150, 720);
    m_chart = std::make_unique<TrainGroupChart>(
        a, QStringLiteral("tmp_need_chart_%1").arg(nextChartTable.fetch_add(1)));

    auto* main = new QVBoxLayout(this);
    pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("PageControl1"));
    // The page builders set the grid, navigator and combo members that the connections below and
    // the destructor use, so they have to run first. The order of the tabs matters as well: page 1
    // is tested by number when the filter button is shown or hidden.
    pages->addTab(buildClassPage(), QStringLiteral("طبقات واحدهاي سازماني"));
    pages->addTab(buildHoursPage(), QStringLiteral("ساعات تدريس"));
    main->addWidget(pages, 1);
    // the buttons stand beside the page tabs, leaving the pages' grids their height
    auto* corner = new QWidget(pages);
    auto* bottom = new QHBoxLayout(corner);
    bottom->setContentsMargins(0, 0, 0, 2);
    btnFilter = new QPushButton(QStringLiteral("محدوده گذاري"), corner);
    btnFilter->setObjectName(QStringLiteral("btnFilter"));
    btnExit = new QPushButton(QStringLiteral("خروج"), corner);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    bottom->addWidget(btnFilter);
    bottom->addWidget(btnExit);
    pages->setCornerWidget(corner, Qt::TopRightCorner);
    connect(btnFilter, &QPushButton::clicked, this, [this] { editFilter(); });
    // Inside an MDI area the parent is the subwindow frame, and that is what gets closed; a window
    // standing alone closes itself.
    connect(btnExit, &QPushButton::clicked, this, [this] {
        if (QWidget* frame = parentWidget(); frame && frame->inherits("QMdiSubWindow"))
            frame->close();
        else
            close();
    });
    connect(pages, &QTabWidget::currentChanged, this,
            [this](int page) { btnFilter->setVisible(page == 1); });
    // The first page is already current and sends no currentChanged for it, so the starting state
    // has to be set by hand.
    btnFilter->hide();

    actCopy = new QAction(QStringLiteral("کپي"), this);
    actCopy->setObjectName(QStringLiteral("actCopy"));
    actCopy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F5));
    connect(actCopy, &QAction::triggered, this, [this] { copyBand(); });
    actClassId = new QAction(QStringLiteral("شماره طبقه"), this);
    actClassId->setObjectName(QStringLiteral("actClassId"));
    actClassId->setShortcut(QKeySequence(Qt::Key_F8));
    connect(actClassId, &QAction::triggered, this, [this] { showClassId(); });
    // A QAction's shortcut works only after the action has been added to a widget, and these two
    // stand in no menu or toolbar here.
    addAction(actCopy);
    addAction(actClassId);

    // The rule sets fetch the screen's state through these two functions, so they get the memo
    // texts and the channel as they are at the moment of the call. The user's text comes first in
    // the pair and the SQL text second.
    m_sets->conditionTexts = [this] {
        return std::pair{memUser->toPlainText(), memSql->toPlainText()};
    };
    // With nothing chosen the combo's index is -1, and the channel is reported as 0.
    m_sets->currentChannel = [this] {
        return cmbChannel->currentIndex() < 0 ? 0 : cmbChannel->currentData().toInt();
    };
    DataSet& classes = m_sets->classes();
    // A move to another class goes back to the first channel (true); a change within the current
    // row keeps the chosen channel (false).
    connect(&classes, &DataSet::currentChanged, this, [this] { classMoved(true); });
    // During an edit the signal is passed over, because classMoved would refill the memos from the
    // row and reopen the bands in the middle of the user's work.
    connect(&classes, &DataSet::rowChanged, this, [this] {
        if (!m_sets->classes().isEditing()) classMoved(false);
    });
    connect(&classes, &DataSet::stateChanged, this, [this] { updateActions(); });
    DataSet& bands = m_sets->bands();
    // While m_moving is set, the bands are being reopened or copied, and the staff list should not
    // be opened again for each signal this sends.
    connect(&bands, &DataSet::currentChanged, this, [this] {
        if (!m_moving) staffGrid->guarded([this] { m_sets->openStaff(); });
    });
    connect(&bands, &DataSet::rowChanged, this, [this] {
        if (!m_moving && !m_sets->bands().isEditing())
            staffGrid->guarded([this] { m_sets->openStaff(); });
    });
}

// The body runs before the members and child widgets are destroyed, so no grid or navigator is
// left pointing at a data set that goes before it. The pointers are set by the page builders,
// which the constructor always calls.
TSignRuleMgmt::~TSignRuleMgmt()
{
    for (DataGrid* g : {classGrid, bandGrid, staffGrid, hoursGrid})
        g->setDataSet(nullptr);
    for (DataNavigator* n : {classNav, bandNav, staffNav, hoursNav})
        n->setDataSet(nullptr);
}

QWidget* TSignRuleMgmt::buildClassPage()
{
    // Made without a parent; addTab in the constructor takes ownership.
    auto* page = new QSplitter(Qt::Vertical);
    // A widget created with the splitter as its parent is placed in it without addWidget. The
    // order of creation therefore gives the indexes used by the stretch factors below: 0 for this
    // part and 1 for the lower one.
    auto* top = new QWidget(page);
    auto* tl = new QHBoxLayout(top);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->addWidget(withNavigator(top, classGrid, classNav, QStringLiteral("Classifies")), 3);
    auto* cond = new QGroupBox(QStringLiteral("شرط واحد سازماني"), top);
    cond->setObjectName(QStringLiteral("pnlCondition"));
    auto* cl = new QVBoxLayout(cond);
    // The memos and buttons are made by this call, and the members set below are only shorter ways
    // to reach them. editCondition passes the whole m_condition on.
    m_condition = addUnitConditionMemos(cond, cl);
    memUser = m_condition.user;
    memSql = m_condition.sql;
    btnFormula = m_condition.formula;
    btnSql = m_condition.toggle;
    chkRelated = new QCheckBox(QStringLiteral("نمايش فيلدهاي مرتبط "), cond);
    chkRelated->setObjectName(QStringLiteral("chkRelated"));
    m_condition.buttons->insertWidget(2, chkRelated);
    tl->addWidget(cond, 2);
    connect(btnFormula, &QPushButton::clicked, this, [this] { editCondition(); });

    auto* lower = new QWidget(page);
    auto* ll = new QHBoxLayout(lower);
    ll->setContentsMargins(0, 0, 0, 0);
    auto* bandBox = new QGroupBox(QStringLiteral("کرانها"), lower);
    auto* bl = new QVBoxLayout(bandBox);
    auto* channelRow = new QHBoxLayout;
    channelRow->addWidget(new QLabel(QStringLiteral("کانال"), bandBox));
    cmbChannel = new QComboBox(bandBox);
    cmbChannel->setObjectName(QStringLiteral("cmbChannel"));
    channelRow->addWidget(cmbChannel, 1);
    // the copy button beside the channel, so that the bands keep their rows
    auto* copy = new QPushButton(QStringLiteral("کپي"), bandBox);
    copy->setObjectName(QStringLiteral("btnCopy"));
    connect(copy, &QPushButton::clicked, this, [this] { copyBand(); });
    channelRow->addWidget(copy);
    bl->addLayout(channelRow);
    bl->addWidget(withNavigator(bandBox, bandGrid, bandNav, QStringLiteral("ClassifyDetails")), 1);
    ll->addWidget(bandBox, 1);
    // activated comes only from a choice by the user. The setCurrentIndex calls in classMoved and
    // OpenRuleManagement thus do not lead into channelChosen, as they would with
    // currentIndexChanged.
    connect(cmbChannel, &QComboBox::activated, this, [this] { channelChosen(); });

    innerPages = new QTabWidget(lower);
    innerPages->setObjectName(QStringLiteral("PageControl2"));
    innerPages->addTab(
        withNavigator(innerPages, staffGrid, staffNav, QStringLiteral("ClassifyHrs")),
        QStringLiteral("توزيع نيروي انساني"));
    auto* chartPage = new QWidget(innerPages);
    auto* chl = new QVBoxLayout(chartPage);
    chartView = new TrainGroupChartView(chartPage);
    chl->addWidget(chartView, 1);
    auto* chartButtons = new QHBoxLayout;
    btnChartInsert = new QPushButton(QStringLiteral("درج"), chartPage);
    btnChartInsert->setObjectName(QStringLiteral("btnChartInsert"));
    btnChartDelete = new QPushButton(QStringLiteral("حذف"), chartPage);
    btnChartDelete->setObjectName(QStringLiteral("btnChartDelete"));
    btnChartSave = new QPushButton(QStringLiteral("تائيد"), chartPage);
    btnChartSave->setObjectName(QStringLiteral("btnChartSave"));
    for (QPushButton* b : {btnChartInsert, btnChartDelete, btnChartSave})
        chartButtons->addWidget(b);
    chartButtons->addStretch();
    chl->addLayout(chartButtons);
    innerPages->addTab(chartPage, QStringLiteral("چارت گروه تدريس"));
    ll->addWidget(innerPages, 2);
    connect(btnChartInsert, &QPushButton::clicked, this, [this] { chartInsert(); });
    connect(btnChartDelete, &QPushButton::clicked, this, [this] { chartDelete(); });
    connect(btnChartSave, &QPushButton::clicked, this, [this] { chartSave(); });
    // The chart is made when its tab comes to the front, since classMoved may have skipped it
    // while the other tab was showing.
    connect(innerPages, &QTabWidget::currentChanged, this, [this](int p) {
        if (p == 1) CreateChart();
    });
    // After a refused drop the view is drawn again from the chart's own nodes, which puts the
    // dragged node back. After an accepted one the node is selected again, because showChart has
    // replaced what the view shows.
    chartView->onDrop = [this](int node, int parent) {
        if (chartLocked() || !m_chart->moveNode(node, parent)) {
            showChart();
            return;
        }
        showChart();
        chartView->setCurrentNode(node);
    };
    // Extra height goes to the lower part, with the bands, staff and chart.
    page->setStretchFactor(0, 0);
    page->setStretchFactor(1, 1);
    page->setChildrenCollapsible(false);
    for (DataGrid* g : {classGrid, bandGrid, staffGrid})
        foundation::keepRowsShown(g);
    return page;
}

QWidget* TSignRuleMgmt::buildHoursPage()
{
    return withNavigator(nullptr, hoursGrid, hoursNav, QStringLiteral("TrainHours"));
}

// Opens the lists, then fills the channels, attaches the grids and sets up their columns and
// pickers, and at the end applies the rights and shows the first class. The constructor does none
// of this.
void TSignRuleMgmt::OpenRuleManagement()
{
    pages->setCurrentIndex(0);
    classGrid->guarded([this] { m_sets->open(); });
    // Cleared first, so that a repeated call does not list the channels twice.
    cmbChannel->clear();
    // The channel's id travels as item data, which is where currentChannel reads it.
    for (const auto& [id, name] : m_sets->channels())
        cmbChannel->addItem(name, id);
    if (cmbChannel->count() > 0) cmbChannel->setCurrentIndex(0);
    classGrid->setDataSet(&m_sets->classes());
    classNav->setDataSet(&m_sets->classes());
    bandGrid->setDataSet(&m_sets->bands());
    bandNav->setDataSet(&m_sets->bands());
    staffGrid->setDataSet(&m_sets->staff());
    staffNav->setDataSet(&m_sets->staff());
    hoursGrid->setDataSet(&m_sets->hours());
    hoursNav->setDataSet(&m_sets->hours());
    letters::showGridColumns(classGrid, {{QStringLiteral("id"), QStringLiteral("شماره")},
                                         {QStringLiteral("name"), QStringLiteral("نام")},
                                         {QStringLiteral("state_name"), QStringLiteral("استان")},
                                         {QStringLiteral("region_name"), QStringLiteral("منطقه")},
                                         {QStringLiteral("from_date"), QStringLiteral("از تاريخ")},
                                         {QStringLiteral("to_date"), QStringLiteral("تا تاريخ")}});
    letters::showGridColumns(bandGrid, {{QStringLiteral("priority"), QStringLiteral("ترتيب")},
                                        {QStringLiteral("to_count"), QStringLiteral("کران بالا")}});
    letters::showGridColumns(
        staffGrid, {{QStringLiteral("grp"), QStringLiteral("گروه ابلاغ")},
                    {QStringLiteral("post_id"), QStringLiteral("کد")},
                    {QStringLiteral("post_name"), QStringLiteral("پست")},
                    {QStringLiteral("train_group_id"), QStringLiteral("کد")},
                    {QStringLiteral("group_name"), QStringLiteral("گروه تدريس")},
                    {QStringLiteral("cnt"), QStringLiteral("تعداد")},
                    {QStringLiteral("hours"), QStringLiteral("ساعت")},
                    {QStringLiteral("org_condition"), QStringLiteral("شرط واحد سازماني")}});
    letters::showGridColumns(
        hoursGrid,
        {{QStringLiteral("grp"), QStringLiteral("گروه ابلاغ")},
         {QStringLiteral("course_name"), QStringLiteral("درس")},
         {QStringLiteral("field_name"), QStringLiteral("رشته")},
         {QStringLiteral("grade_name"), QStringLiteral("پايه")},
         {QStringLiteral("post_name"), QStringLiteral("پست")},
         {QStringLiteral("group_name"), QStringLiteral("گروه تدريس")},
         {QStringLiteral("week_act_hours"), QStringLiteral("ساعات عملي هفتگي")},
         {QStringLiteral("week_teo_hours"), QStringLiteral("ساعات تئوري هفتگي")},
         {QStringLiteral("week_sum_hours"), QStringLiteral("جمع ساعات هفتگي")},
         {QStringLiteral("cage_hourse"), QStringLiteral("کارگاهي")},
         {QStringLiteral("isargaran_increase"), QStringLiteral("افزايش مدارس ايثارگران")},
         {QStringLiteral("entekhabi"), QStringLiteral("انتخابي")}});
    // Builds the picker of one shown column: column is the name the user sees, key the code field
    // of the edited row behind it, and listKey the matching field of the list. They can differ:
    // region_name stands for region_id, which is matched with the list's code and not with its id.
    // The picker holds only a pointer to the list, which belongs to m_sets.
    const auto pick = [this](const QString& column, const char* list, const QString& key,
                             const QString& listKey, const char* table, const QString& title) {
        letters::LookupPick p{.column = column,
                              .list = &m_sets->lookup(QLatin1String(list)),
                              .keyField = key,
                              .listKey = listKey};
        letters::setCodeListColumns(p, QLatin1String(table), title);
        return p;
    };
    // The last argument is a function and not a value, so the read-only state is not fixed at the
    // time of this call.
    letters::installLookupPicks(
        classGrid,
        {pick(QStringLiteral("state_name"), "states", QStringLiteral("state_id"),
              QStringLiteral("id"), "b_states", QStringLiteral("استان")),
         pick(QStringLiteral("region_name"), "regions", QStringLiteral("region_id"),
              QStringLiteral("code"), "b_regions", QStringLiteral("منطقه"))},
        [this] { return !m_sets->classes().isReadOnly(); });
    letters::installLookupPicks(
        hoursGrid,
        {pick(QStringLiteral("course_name"), "courses", QStringLiteral("course_id"),
              QStringLiteral("id"), "al_courses", QStringLiteral("درس")),
         pick(QStringLiteral("field_name"), "fields", QStringLiteral("course_field_id"),
              QStringLiteral("id"), "al_course_fields", QStringLiteral("رشته")),
         pick(QStringLiteral("grade_name"), "grades", QStringLiteral("grade_id"),
              QStringLiteral("id"), "al_grades", QStringLiteral("پايه")),
         pick(QStringLiteral("post_name"), "posts", QStringLiteral("post_id"), QStringLiteral("id"),
              "al_organ_posts", QStringLiteral("پست")),
         pick(QStringLiteral("group_name"), "groups", QStringLiteral("train_group_id"),
              QStringLiteral("id"), "al_train_groups", QStringLiteral("گروه تدريس"))},
        [this] { return !m_sets->hours().isReadOnly(); });
    letters::installLookupPicks(
        staffGrid,
        {pick(QStringLiteral("post_name"), "posts", QStringLiteral("post_id"), QStringLiteral("id"),
              "al_organ_posts", QStringLiteral("پست")),
         pick(QStringLiteral("group_name"), "groups", QStringLiteral("train_group_id"),
              QStringLiteral("id"), "al_train_groups", QStringLiteral("گروه تدريس"))},
        [this] { return !m_sets->staff().isReadOnly(); });
    applyRights();
    // Called outright, so that the memos, bands and chart start out matching the current class
    // whatever signals the opening sent.
    classMoved(true);
}

// One set of rights holds for all four grids and their navigators. The units are 101 for
// inserting, 102 for editing and 103 for deleting, and a window created without an access function
// gets all three.
void TSignRuleMgmt::applyRights()
{
    foundation::setWriteUnits(this, {101, 102, 103});
    foundation::DataRights rights;
    rights.insert = !m_access || m_access(101);
    rights.edit = !m_access || m_access(102);
    rights.remove = !m_access || m_access(103);
    for (DataGrid* g : {classGrid, bandGrid, staffGrid, hoursGrid})
        foundation::applyGridRights(g, rights);
    for (DataNavigator* n : {classNav, bandNav, staffNav, hoursNav})
        foundation::applyNavigatorRights(n, rights);
}

void TSignRuleMgmt::classMoved(bool fromDataSet)
{
    // Reopening the bands or the chart can send signals that lead back here; the flag ends such a
    // nested call at once.
    if (m_moving) return;
    m_moving = true;
    // Comes before openBands, so that currentChannel already answers with the first channel when
    // the bands are read.
    if (fromDataSet && cmbChannel->count() > 0) cmbChannel->setCurrentIndex(0);
    showConditionMemos();
    bandGrid->guarded([this] { m_sets->openBands(); });
    // Tab 1 is the chart. With the staff tab in front the chart is left for later, except when no
    // chart has been made yet, since chartInsert and chartSave need its class id.
    if (innerPages->currentIndex() == 1 || !m_chart->classId()) CreateChart();
    m_moving = false;
    updateActions();
}

// The class stays the same here, so the memos are left alone. The flag is dropped before
// CreateChart, which runs whichever tab is in front.
void TSignRuleMgmt::channelChosen()
{
    if (m_moving) return;
    m_moving = true;
    bandGrid->guarded([this] { m_sets->openBands(); });
    m_moving = false;
    CreateChart();
}

void TSignRuleMgmt::showConditionMemos()
{
    const DataSet& c = m_sets->classes();
    // Without a current row both memos are emptied, so they do not go on showing the condition of
    // the class before.
    const bool row = c.isActive() && !c.isEmpty();
    memUser->setPlainText(row ? c.text(QStringLiteral("orgusertext")) : QString());
    memSql->setPlainText(row ? c.text(QStringLiteral("orgsqltext")) : QString());
}

void TSignRuleMgmt::updateActions()
{
    const DataSet& c = m_sets->classes();
    // The condition can be edited only while the class row itself is in edit mode, which is why
    // this runs on each stateChanged and after each class move.
    btnFormula->setEnabled(c.isEditing() && !c.isReadOnly());
}

void TSignRuleMgmt::CreateChart()
{
    const DataSet& c = m_sets->classes();
    // Without a class, or with one whose id is still null, there is nothing to draw and the view
    // is emptied.
    if (!c.isActive() || c.isEmpty() || c.isNull(QStringLiteral("id"))) {
        chartView->showNodes({});
        return;
    }
    const int id = c.value(QStringLiteral("id")).toInt();
    // If making the chart fails, the view is left as it was.
    if (!classGrid->guarded([&] { m_chart->create(id); })) return;
    showChart();
}

void TSignRuleMgmt::showChart()
{
    // The lock can change while the window is open, so the buttons are set again at each redraw.
    for (QPushButton* b : {btnChartInsert, btnChartDelete, btnChartSave})
        b->setEnabled(!chartLocked());
    // Stays empty when the nodes cannot be read, and the view is then emptied as well.
    QList<ChartNode> nodes;
    classGrid->guarded([&] { nodes = m_chart->nodes(); });
    chartView->showNodes(nodes);
}

// Asked again by each chart action and not only for the buttons' state: a drop goes through no
// button, and the lock may have changed since the last redraw.
bool TSignRuleMgmt::chartLocked() const
{
    return m_sets->classes().isReadOnly() || foundation::IsFormLocked(this);
}

void TSignRuleMgmt::chartInsert()
{
    if (chartLocked() || !m_chart->classId()) return;
    // The selected node becomes the parent of the new one; -1 stands for the root.
    const int current = chartView->currentNode();
    if (!m_chart->canInsert(current)) return;
    QList<std::pair<int, QString>> groups;
    if (!classGrid->guarded([&] { groups = m_chart->allowedGroups(); })) return;
    int chosen = 0;
    // When pickGroup is set it takes the place of the list dialog: it receives the allowed groups
    // and returns the id of the chosen one.
    if (pickGroup) {
        chosen = pickGroup(groups);
    } else {
        // Must live until pickFromList returns, because the picker only points to it.
        DataSet list(m_a);
        QStringList ids;
        for (const auto& g : groups)
            ids << QString::number(g.first);
        // Groups 3 and 8 give IN (3,8). With no allowed group the list would be IN (), which is
        // not valid SQL, so -1 is put in to match nothing.
        list.setSql(
            QStringLiteral("SELECT id, name FROM al_train_groups WHERE id IN (%1) ORDER BY id")
                .arg(ids.isEmpty() ? QStringLiteral("-1") : ids.join(u',')));
        list.setReadOnly(true);
        if (!classGrid->guarded([&] { list.open(); })) return;
        letters::LookupPick p{.column = QStringLiteral("name"),
                              .list = &list,
                              .keyField = QStringLiteral("id"),
                              .listKey = QStringLiteral("id")};
        letters::setCodeListColumns(p, QStringLiteral("al_train_groups"),
                                    QStringLiteral("گروه تدريس"));
        // An empty answer turns into 0 here and is stopped by the test below.
        chosen = letters::pickFromList(this, p).toInt();
    }
    if (chosen <= 0) return; // no group: no node
    classGrid->guarded([&] { m_chart->addNode(chosen, current); });
    showChart();
    // A node is known by its group's id, so the chosen id also selects the new node.
    chartView->setCurrentNode(chosen);
}

void TSignRuleMgmt::chartDelete()
{
    if (chartLocked()) return;
    const int current = chartView->currentNode();
    if (current == -1) return; // the root stays
    classGrid->guarded([&] { m_chart->deleteNode(current); });
    showChart();
}

void TSignRuleMgmt::chartSave()
{
    if (chartLocked() || !m_chart->classId()) return;
    // Caught here and not through guarded, so that a database error shows this one message; an
    // exception of another type passes on to the caller.
    try {
        m_chart->save();
    } catch (const db::DbError&) {
        ShowPersianMessage(QStringLiteral("خطا در ثبت اطلاعات"));
    }
}

void TSignRuleMgmt::copyBand()
{
    // The button calls this directly and not through the action, so the action's enabled state has
    // to be tested here for both ways in.
    if (!actCopy->isEnabled() || m_sets->staff().isReadOnly()) return;
    // Keeps the band signals sent during the copy from opening the staff list while it is being
    // worked on.
    m_moving = true;
    staffGrid->guarded([this] { m_sets->copyBand(); });
    m_moving = false;
}

// Puts the class number on the clipboard as well as on the screen, ready to be pasted elsewhere.
void TSignRuleMgmt::showClassId()
{
    const DataSet& c = m_sets->classes();
    if (!c.isActive() || c.isEmpty()) return;
    const QString id = c.value(QStringLiteral("id")).toString();
    QApplication::clipboard()->setText(id);
    ShowPersianMessage(id);
}

void TSignRuleMgmt::editCondition()
{
    DataSet& c = m_sets->classes();
    // Repeats the conditions of updateActions, so a call that does not come from the button cannot
    // change a row outside edit mode.
    if (!btnFormula->isEnabled() || !c.isEditing()) return;
    editUnitCondition(m_a, m_s, m_condition, chkRelated->isChecked(), classGrid, this);
}

void TSignRuleMgmt::editFilter()
{
    // Starts from the user text accepted last, so a filter can be refined and need not be written
    // anew.
    orgs::TFrmFormula editor(m_a, m_s, m_filterUser, QStringLiteral("dbo.b_train_hours"),
                             QStringLiteral("T"), QString(), QString(), this);
    hoursGrid->guarded([&] { editor.RuleFields = tableRuleFields(m_a, 32, false); });
    editor.exec();
    // Text and SQL are replaced together, so they keep describing the same filter. After a cancel
    // both stay as they were, and the hours are reopened below with the earlier filter.
    if (editor.Accepted) {
        m_filterUser = editor.UserText;
        m_filterSql = editor.SqlText;
    }
    hoursGrid->guarded([this] { m_sets->openHours(m_filterSql); });
}

} // namespace need
