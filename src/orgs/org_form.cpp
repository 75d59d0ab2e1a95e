/*
 * Builds the window that browses organisational units and shows the chosen one on tabbed pages.
 * The data and the rules sit in m_reg, and the widgets here show its datasets and pass the user's
 * choices back to it. A choice in the tree moves the register's list, then locateOrgsFromList is
 * called, and the register's unitChanged signal refills the top line and reloads the open page.
 * Tree and list follow each other in both directions, so m_filling is raised while one side is
 * moved by code, to stop the other from answering. Register actions started by the user mostly run
 * through guarded.
 */
#include "orgs/org_form.h"

#include "core/session.h"
#include "db/connection.h"
#include "platform/jalali.h"
#include "widgets/data_grid.h"
#include "widgets/data_navigator.h"
#include "widgets/data_prompts.h"
#include "widgets/lookup_combo.h"
#include "widgets/persian_dialogs.h"
#include "widgets/window_fit.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace orgs
{

namespace
{

// The columns the list groups by: field and caption.
const struct {
    // Name of a field in the register's list, kept as the combo item's data and read back by
    // fillList. An empty name means no grouping, so the units stand at the top level.
    const char* field;
    const char16_t* caption;
} kGroupings[] = {
    {"", u"بدون گروه بندي"},     {"stts_name", u"وضعيت"}, {"address_name", u"محل استقرار"},
    {"section", u"دوره تحصيلي"}, {"organ", u"نوع مرکز"},  {"nobat", u"نوبت"},
    {"sex", u"جنسيت"},
};

} // namespace

// The order matters: prompts are wired first, then the pages are built so that their grids exist,
// then datasets are bound, and the signals are connected last. Binding a grid before its page is
// built would use a pointer that is not yet set.
TOrgForm::TOrgForm(db::Connection& a, const foundation::Session& s, QWidget* parent)
    : QWidget(parent), m_a(a), m_s(s), m_reg(new OrgRegister(a, s, this))
{
    setObjectName(QStringLiteral("OrgForm"));
    setWindowTitle(QStringLiteral("واحدهاي سازماني"));
    setLayoutDirection(Qt::RightToLeft);
    // Closing the window deletes the form, so it must be created on the heap and a pointer to it
    // must not be used after a close.
    setAttribute(Qt::WA_DeleteOnClose);
    wirePrompts();
    // The form's own callback is looked up at each call and not copied, so it may be assigned
    // after construction. While it is empty the call does nothing.
    m_reg->refreshOrgChangeIndicator = [this] {
        if (refreshOrgChangeIndicator) refreshOrgChangeIndicator();
    };

    auto* main = new QVBoxLayout(this);
    main->addWidget(buildTop());
    MasterPage = new QTabWidget(this);
    MasterPage->setObjectName(QStringLiteral("MasterPage"));
    // each page scrolls where the area beside the side bar is smaller than it; the tabs, the
    // unit and the navigator stay in view
    const auto page = [this](QWidget* content, const QString& title) {
        MasterPage->addTab(foundation::scrolledPage(content), title);
    };
    // The order of these calls gives each tab its index. It must agree with ListPage, MainPage and
    // the other page constants that pageChanged and setCurrentIndex use, so a page added in the
    // middle shifts those after it.
    page(buildListPage(), QStringLiteral("انتخاب واحد آموزشي"));
    page(buildMainPage(), QStringLiteral("مشخصات اصلي"));
    page(buildMorePage(), QStringLiteral("مشخصات تکميلي"));
    page(buildDegreePage(), QStringLiteral("تاريخچه درجه واحد"));
    page(buildDivisionPage(), QStringLiteral("تقسيمات كشوري"));
    page(buildFormsPage(), QStringLiteral("فرمهاي 600"));
    main->addWidget(MasterPage, 1);

    navigator = new DataNavigator(this);
    navigator->setObjectName(QStringLiteral("OrgNavigator"));
    navigator->setVisibleButtons({DataNavigator::First, DataNavigator::Prior, DataNavigator::Next,
                                  DataNavigator::Last, DataNavigator::Edit, DataNavigator::Post,
                                  DataNavigator::Cancel});
    navigator->setShowRecordNumber(true);
    navigator->setDataSet(&m_reg->orgs());
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(navigator, 1);
    bottom->addWidget(buildSiteButtons());
    main->addLayout(bottom);

    plainGrid->setDataSet(&m_reg->orgs());
    appendsGrid->setDataSet(&m_reg->appends());
    appendsNavigator->setDataSet(&m_reg->appends());
    historiesGrid->setDataSet(&m_reg->histories());
    degreesGrid->setDataSet(&m_reg->degrees());
    degreesNavigator->setDataSet(&m_reg->degrees());
    cityHistoryGrid->setDataSet(&m_reg->cityHistory());

    // Only the columns each grid is meant to show, under their captions.
    auto shape = [](DataGrid* grid, const QList<QPair<QString, QString>>& shown) {
        // The dataset is read from the grid here, so setDataSet must have run on the grid before
        // shape is called.
        DataSet* set = grid->dataSet();
        // The layout is applied again at every rowsReset, not once. The lambda outlives this call,
        // so it holds its own copy of the shown list.
        QObject::connect(set, &DataSet::rowsReset, grid, [grid, set, shown] {
            QHeaderView* h = grid->horizontalHeader();
            for (int c = 0; c < set->fieldCount(); ++c)
                grid->setColumnHidden(c, true);
            // Counts only the fields that were found, so a missing one leaves no gap. If from_date
            // were absent from the degrees, to_date would take position 0 and degree position 1.
            int visual = 0;
            for (const auto& [field, title] : shown) {
                const int c = set->fieldIndex(field);
                if (c < 0) continue;
                set->field(c).title = title;
                grid->setColumnHidden(c, false);
                // moveSection works with visual positions while c is a logical index. It has to be
                // translated each time, because earlier moves shift the sections that follow.
                h->moveSection(h->visualIndex(c), visual++);
            }
        });
    };
    shape(plainGrid, {{"id", QStringLiteral("کد")},
                      {"name", QStringLiteral("نام واحد")},
                      {"section_name", QStringLiteral("دوره تحصيلي")},
                      {"org_type_name", QStringLiteral("نوع واحد سازماني")},
                      {"school_type_name", QStringLiteral("نوع اداره")}});
    shape(appendsGrid,
          {{"id", QStringLiteral("کد واحد")}, {"annex_name", QStringLiteral("نام واحد ضميمه")}});
    shape(degreesGrid, {{"from_date", QStringLiteral("از تاريخ")},
                        {"to_date", QStringLiteral("تا تاريخ")},
                        {"degree", QStringLiteral("درجه واحد")}});
    shape(historiesGrid, {{"from_date", QStringLiteral("از تاريخ")},
                          {"to_date", QStringLiteral("تا تاريخ")},
                          {"is_marzi", QStringLiteral("نقطه مرزي")},
                          {"exclusion_degree", QStringLiteral("درجه محروميت از تسهيلات")},
                          {"weather_degree", QStringLiteral("درجه بدي آب و هوا")},
                          {"is_tejari", QStringLiteral("منطقه تجاري")}});
    shape(cityHistoryGrid, {{"division_name", QStringLiteral("تقسيمات كشوري مربوطه")},
                            {"begin_date", QStringLiteral("از تاريخ")},
                            {"end_date", QStringLiteral("تا تاريخ")}});
    connect(&m_reg->appends(), &DataSet::rowsReset, appendsGrid, [this] {
        const int c = appendsGrid->columnOfField(QStringLiteral("annex_name"));
        if (c >= 0) appendsGrid->setColumnWidth(c, 300);
    });
    // a new annex row takes the code typed next, where the user is
    connect(&m_reg->appends(), &DataSet::stateChanged, appendsGrid, [this](DataSetState state) {
        // Only a visible grid takes the focus, so an insert made while another page is open does
        // not pull the cursor away.
        if (state != DataSetState::Insert || !appendsGrid->isVisible()) return;
        const int column = appendsGrid->columnOfField(QStringLiteral("id"));
        if (column < 0 || !appendsGrid->model()) return;
        appendsGrid->setFocus(Qt::OtherFocusReason);
        appendsGrid->setCurrentIndex(appendsGrid->model()->index(m_reg->appends().recNo(), column));
    });
    connect(&m_reg->cityHistory(), &DataSet::rowsReset, cityHistoryGrid, [this] {
        const int c = cityHistoryGrid->columnOfField(QStringLiteral("division_name"));
        if (c >= 0) cityHistoryGrid->setColumnWidth(c, 480);
    });

    connect(m_reg, &OrgRegister::unitChanged, this, &TOrgForm::onUnitChanged);
    connect(&m_reg->list(), &DataSet::rowsReset, this, &TOrgForm::fillList);
    // Carries a move in the list over to the tree. An id without a tree item gives a null pointer
    // and is skipped, and so is the item that is already current. The flag around setCurrentItem
    // keeps onListItem from locating the same record again.
    connect(&m_reg->list(), &DataSet::currentChanged, this, [this] {
        if (m_filling) return;
        if (m_reg->list().isEmpty()) return;
        QTreeWidgetItem* item = m_listItems.value(m_reg->list().value("id").toLongLong());
        if (!item || item == listTree->currentItem()) return;
        m_filling = true;
        listTree->setCurrentItem(item);
        m_filling = false;
    });
    // Connected after the tabs are added, because QTabWidget emits currentChanged when its first
    // tab becomes current, and that would load a page during construction. locateOrgsFromList
    // comes before pageChanged so that the page is loaded for the unit chosen in the list.
    connect(MasterPage, &QTabWidget::currentChanged, this, [this](int index) {
        m_reg->locateOrgsFromList();
        pageChanged(index);
    });

    auto* credentials = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    // The shortcut answers only while the focus is in this form or one of its children, so other
    // windows of the program keep Ctrl+Q for themselves.
    credentials->setContext(Qt::WidgetWithChildrenShortcut);
    connect(credentials, &QShortcut::activated, this, &TOrgForm::showCredentials);
}

// The grids and navigators show datasets that are reached through m_reg. They let go of them here,
// before the base class destroys the child objects, so no view is left bound to a dataset that has
// gone. A new grid or navigator bound in the constructor belongs in these lists too.
TOrgForm::~TOrgForm()
{
    for (DataGrid* g : {plainGrid, appendsGrid, historiesGrid, degreesGrid, cityHistoryGrid})
        g->setDataSet(nullptr);
    for (DataNavigator* n : {navigator, appendsNavigator, degreesNavigator})
        n->setDataSet(nullptr);
}

// Passes on the result of runGuarded. OpenOrgList, for one, ignores it, so the steps after its
// guarded call run whenever that call returns, whatever the result.
bool TOrgForm::guarded(const std::function<void()>& action)
{
    return dataprompts::runGuarded(this, m_a, action);
}

// Gives the register its dialogs as callbacks, so it can ask and report without creating widgets.
// A question counts as agreed only on Yes; any other result of the dialog gives false.
void TOrgForm::wirePrompts()
{
    m_reg->prompts.ask = [this](const QString& text, MsgDlgType type) {
        return PersianMessageDlg(text, type, MsgDlgButton::Yes | MsgDlgButton::No) ==
               ModalResult::Yes;
    };
    m_reg->prompts.inform = [](const QString& text) {
        PersianMessageDlg(text, MsgDlgType::Information, MsgDlgButton::OK);
    };
    m_reg->prompts.warn = [](const QString& text) {
        PersianMessageDlg(text, MsgDlgType::Warning, MsgDlgButton::OK);
    };
}

QWidget* TOrgForm::buildTop()
{
    auto* top = new QWidget(this);
    // the unit and the choice on one line; the site's buttons stand beside the navigator, so
    // the pages keep the height of the area beside the side bar
    auto* h = new QHBoxLayout(top);
    h->setContentsMargins(0, 0, 0, 0);
    // the boxes go without titles: their fields are labelled
    auto* unitBox = new QGroupBox(top);
    auto* u = new QHBoxLayout(unitBox);
    // Makes one labelled, read-only field and returns it, so that onUnitChanged can fill it later.
    auto shown = [&](const char* name, const QString& caption, int width) {
        u->addWidget(new QLabel(caption, unitBox));
        auto* e = new QLineEdit(unitBox);
        e->setObjectName(QLatin1String(name));
        e->setReadOnly(true);
        e->setMinimumWidth(width);
        u->addWidget(e);
        return e;
    };
    topCode = shown("topCode", QStringLiteral("کد"), 90);
    topName = shown("topName", QStringLiteral("نام"), 220);
    topSection = shown("topSection", QStringLiteral("دوره"), 120);
    h->addWidget(unitBox, 1);

    auto* which = new QGroupBox(top);
    auto* w = new QHBoxLayout(which);
    rbActive = new QRadioButton(QStringLiteral("فقط مدارس داير"), which);
    rbActive->setObjectName(QStringLiteral("rbActive"));
    rbAll = new QRadioButton(QStringLiteral("همه مدارس"), which);
    rbAll->setObjectName(QStringLiteral("rbAll"));
    rbActive->setChecked(true);
    w->addWidget(rbActive);
    w->addWidget(rbAll);
    auto* group = new QButtonGroup(which);
    group->addButton(rbActive, 0);
    group->addButton(rbAll, 1);
    // The button ids 0 and 1 are the values handed to chooseUnits. idClicked comes from clicks and
    // not from setChecked, so the default set above starts nothing. A click on the button already
    // chosen also emits it, which the comparison filters out.
    connect(group, &QButtonGroup::idClicked, this, [this](int index) {
        if (index == m_reg->unitChoice()) return;
        guarded([&] { m_reg->chooseUnits(index); });
    });
    h->addWidget(which);

    return top;
}

QWidget* TOrgForm::buildSiteButtons()
{
    auto* site = new QWidget(this);
    site->setObjectName(QStringLiteral("siteButtons"));
    auto* sl = new QHBoxLayout(site);
    sl->setContentsMargins(0, 0, 0, 0);
    const QStringList captions = {QStringLiteral("ارسال به سايت"), QStringLiteral("دريافت از سايت"),
                                  QStringLiteral("ارسال ضميمه ها"),
                                  QStringLiteral("دريافت ضميمه ها")};
    const QStringList hints = {QString(), QString(),
                               QStringLiteral("ارسال اطلاعات واحدهاي ضميمه اين واحد در سايت"),
                               QStringLiteral("دريافت اطلاعات واحدهاي ضميمه از سايت")};
    // captions and hints are read with the same index and must stay equally long. The object names
    // count from 1 while siteButtonClick gets the index from 0, so btnSite3 calls
    // siteButtonClick(2). The buttons start disabled, and onUnitChanged enables them by position:
    // the first two as one pair, the rest as another.
    for (int i = 0; i < captions.size(); ++i) {
        auto* b = new QPushButton(captions[i], site);
        b->setObjectName(QStringLiteral("btnSite%1").arg(i + 1));
        b->setToolTip(hints[i]);
        b->setEnabled(false);
        sl->addWidget(b);
        siteButtons << b;
        connect(b, &QPushButton::clicked, this, [this, i] { siteButtonClick(i); });
    }
    return site;
}

QWidget* TOrgForm::buildListPage()
{
    auto* page = new QWidget(this);
    auto* v = new QVBoxLayout(page);
    auto* filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("کد"), page));
    edCode = new QLineEdit(page);
    edCode->setObjectName(QStringLiteral("edCode"));
    // The tag tells setListFilter which filter the text belongs to: typing in edCode passes 0,
    // typing in edName passes 1.
    edCode->setProperty("tag", 0);
    edCode->setMaximumWidth(120);
    filters->addWidget(edCode);
    filters->addWidget(new QLabel(QStringLiteral("نام"), page));
    edName = new QLineEdit(page);
    edName->setObjectName(QStringLiteral("edName"));
    edName->setProperty("tag", 1);
    edName->setMaximumWidth(220);
    filters->addWidget(edName);
    filters->addSpacing(30);
    filters->addWidget(new QLabel(QStringLiteral("گروه بندي"), page));
    groupBy = new QComboBox(page);
    groupBy->setObjectName(QStringLiteral("groupBy"));
    for (const auto& g : kGroupings)
        groupBy->addItem(QString::fromUtf16(g.caption), QLatin1String(g.field));
    // Starts grouped by stts_name, the second entry of kGroupings. This is set before the signal
    // is connected below, as fillList would otherwise run while listTree does not exist yet.
    groupBy->setCurrentIndex(1);
    filters->addWidget(groupBy);
    filters->addStretch();
    listCount = new QLabel(page);
    listCount->setObjectName(QStringLiteral("listCount"));
    listStudents = new QLabel(page);
    listStudents->setObjectName(QStringLiteral("listStudents"));
    filters->addWidget(listCount);
    filters->addSpacing(20);
    filters->addWidget(listStudents);
    v->addLayout(filters);
    for (QLineEdit* e : {edCode, edName})
        connect(e, &QLineEdit::textChanged, this, [this, e](const QString& text) {
            guarded([&] { m_reg->setListFilter(e->property("tag").toInt(), text); });
        });
    connect(groupBy, &QComboBox::currentIndexChanged, this, &TOrgForm::fillList);

    listTree = new QTreeWidget(page);
    listTree->setObjectName(QStringLiteral("qrySelectOrgsGrid"));
    listTree->setHeaderLabels({QStringLiteral("کد"), QStringLiteral("نام"), QStringLiteral("وضعيت"),
                               QStringLiteral("محل استقرار"), QStringLiteral("دانش آموز")});
    listTree->setColumnWidth(0, 160);
    listTree->setColumnWidth(1, 300);
    listTree->setColumnWidth(2, 120);
    listTree->setColumnWidth(3, 120);
    listTree->setAlternatingRowColors(true);
    connect(listTree, &QTreeWidget::currentItemChanged, this, &TOrgForm::onListItem);
    // The change of page runs the MasterPage handler, which locates the unit and loads its
    // properties, so nothing more is needed here.
    connect(listTree, &QTreeWidget::itemDoubleClicked, this,
            [this] { MasterPage->setCurrentIndex(MainPage); });
    listTree->installEventFilter(this);
    v->addWidget(listTree, 1);

    // the plain grid keeps its three rows and leaves the rest of the page to the list
    plainGrid = new DataGrid(page);
    plainGrid->setObjectName(QStringLiteral("dxdbgrd1"));
    plainGrid->installEventFilter(this);
    foundation::keepRowsShown(plainGrid);
    plainGrid->setReadOnly(true);
    v->addWidget(plainGrid);
    return page;
}

// Rebuilds the whole tree from the register's list, either flat or with one parent item per value
// of the chosen field. It runs on each reset of the list and on each change of grouping. An
// inactive list gives an empty tree and zero totals.
void TOrgForm::fillList()
{
    DataSet& list = m_reg->list();
    // Raised before the clear, so changes of the current item during the rebuild do not reach the
    // register through onListItem.
    m_filling = true;
    listTree->clear();
    // The clear above deleted the items this map points to, so it has to be emptied along with the
    // tree.
    m_listItems.clear();
    const QString field = groupBy->currentData().toString();
    QHash<QString, QTreeWidgetItem*> groups;
    QHash<QString, QPair<int, qint64>> totals;
    qint64 students = 0;
    for (int r = 0; list.isActive() && r < list.recordCount(); ++r) {
        const Record rec = list.record(r);
        auto* item = new QTreeWidgetItem({rec.value("id").toString(), rec.value("name").toString(),
                                          rec.value("stts_name").toString(),
                                          rec.value("address_name").toString(),
                                          rec.value("student_count").toString()});
        // The id is kept under UserRole on unit items only. onListItem tells group rows apart by
        // its absence.
        item->setData(0, Qt::UserRole, rec.value("id"));
        m_listItems.insert(rec.value("id").toLongLong(), item);
        const qint64 count = rec.value("student_count").toLongLong();
        students += count;
        if (field.isEmpty()) {
            listTree->addTopLevelItem(item);
            continue;
        }
        QString key = rec.value(field).toString();
        // Units without a value share one named group, so its heading is not left blank.
        if (key.isEmpty()) key = QStringLiteral("(خالي)");
        // A reference into the hash: a key seen for the first time yields a null pointer, and the
        // assignment below stores the new group item in the hash itself.
        QTreeWidgetItem*& group = groups[key];
        if (!group) {
            group = new QTreeWidgetItem(listTree);
            QFont bold = group->font(0);
            bold.setBold(true);
            group->setFont(0, bold);
        }
        group->addChild(item);
        totals[key].first += 1;
        totals[key].second += count;
    }
    // Headings are written once the totals are complete. A group of two units with 100 and 250
    // students shows 2 and 350. The first arg call fills %1 and %2 together, leaving %3 and %4 for
    // the numbers.
    for (auto it = groups.begin(); it != groups.end(); ++it)
        it.value()->setText(0, QStringLiteral("%1 : %2   (تعداد: %3 ، دانش آموز: %4)")
                                   .arg(groupBy->currentText(), it.key())
                                   .arg(totals[it.key()].first)
                                   .arg(totals[it.key()].second));
    listTree->sortItems(0, Qt::AscendingOrder);
    listTree->expandAll();
    // With grouping, the top-level items are headings and may stretch across all columns. Without
    // it they are the units themselves and must keep their separate cells.
    for (int i = 0; i < listTree->topLevelItemCount(); ++i)
        listTree->topLevelItem(i)->setFirstColumnSpanned(!field.isEmpty());
    const int count = list.isActive() ? list.recordCount() : 0;
    listCount->setText(QStringLiteral("تعداد: %1").arg(count));
    listStudents->setText(QStringLiteral("جمع دانش آموزان: %1").arg(students));
    m_filling = false;
    // The rebuild lost the tree's current item, so the signal is emitted by hand to let the
    // constructor's handler select the list's current record again. It must follow the reset of
    // m_filling, since that handler returns at once while the flag is set.
    emit m_reg->list().currentChanged(list.recNo());
}

// Takes the user's choice in the tree to the register. Group rows carry no id and are ignored, so
// the unit last chosen stays current.
void TOrgForm::onListItem()
{
    if (m_filling) return;
    QTreeWidgetItem* item = listTree->currentItem();
    if (!item || item->data(0, Qt::UserRole).isNull()) return;
    guarded([&] {
        // Covers only the locate, whose currentChanged would otherwise be answered by selecting
        // the tree item again. It is lowered before locateOrgsFromList, so a list move made there
        // would still reach the tree.
        m_filling = true;
        m_reg->list().locate(QStringLiteral("id"), item->data(0, Qt::UserRole));
        m_filling = false;
        m_reg->locateOrgsFromList();
    });
    // An exception from locate would skip the reset inside the lambda. Without this second one, a
    // flag left raised would make the tree and the list ignore each other from then on.
    m_filling = false;
}

void TOrgForm::OpenOrgList(const QString& filter)
{
    // If another page was open, this runs the MasterPage handler at once, so locateOrgsFromList
    // still works on the list as it was before the new filter.
    MasterPage->setCurrentIndex(ListPage);
    guarded([&] { m_reg->OpenOrgList(filter); });
    RefreshUnitOptions();
}

void TOrgForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Maximises on the first show only, so a size the user chooses later is kept when the window
    // is shown again. The zero timer waits until the current event has been handled, and with sub
    // as its context the call is dropped if that window is deleted first.
    if (!m_shownOnce) {
        m_shownOnce = true;
        // the register fills its child window
        if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
            QTimer::singleShot(0, sub, [sub] { sub->showMaximized(); });
    }
    edCode->setFocus();
}

// Refreshes everything that depends on the current unit. Without a unit the top fields are
// emptied, so the previous unit's code and name do not linger.
void TOrgForm::onUnitChanged()
{
    OrgRegister& r = *m_reg;
    const bool has = r.hasUnit();
    topCode->setText(has ? r.orgs().value("id").toString() : QString());
    topName->setText(has ? r.orgs().value("name").toString() : QString());
    topSection->setText(has ? r.orgs().text("section_name") : QString());
    for (int i = 0; i < siteButtons.size(); ++i)
        siteButtons[i]->setEnabled(i < 2 ? r.siteUnitButtons() : r.siteAnnexButtons());
    const bool annexes = r.showsAnnexes();
    appendsBox->setVisible(annexes);
    const ParentUnit parent = r.parentUnit();
    parentPanel->setVisible(parent.visible);
    parentCode->setText(parent.code);
    parentName->setText(parent.name);
    MasterPage->setTabVisible(FormsPage, true);
    // A new unit does not change the tab, so the MasterPage signal stays silent and the open page
    // has to be reloaded from here.
    pageChanged(MasterPage->currentIndex());
}

// Loads only what the page being shown needs; the other pages wait until they are opened. An index
// not named here, such as the list page, loads nothing.
void TOrgForm::pageChanged(int index)
{
    if (index == MainPage || index == MorePage) {
        LoadUnitProperties();
        RefreshUnitOptions();
    }
    if (index == DivisionPage) loadCityPage();
    if (index == FormsPage) LoadUnitForms();
}

// A session without IsAdmin gets the register's refusal text and nothing else. For an
// administrator an empty text opens no dialog.
void TOrgForm::showCredentials()
{
    const QString text = m_reg->credentials();
    if (!m_s.IsAdmin) {
        PersianMessageDlg(m_reg->credentialsRefusal(), MsgDlgType::Warning, MsgDlgButton::OK);
        return;
    }
    if (!text.isEmpty()) ShowPersianMessage(text);
}

} // namespace orgs
