/*
 * Lets the user edit staffing hour rules on one page and view the region's rules fetched from the
 * site on another, with a tick-list dialog for the courses, fields or grades of a rule.
 * SamandehiRuleSets holds the data sets both pages work on. The controls beside the rule grid are
 * not bound to it: data set signals and a timer copy the current row into them, and clicks write
 * back through editCurrent() and set() inside guarded(). After construction, OpenSamandehiRules()
 * has to be called to open the rules and attach the grid. Showing the window opens the site rules,
 * and download() closes, transfers and reopens them.
 */
#include "need/samandehi_form.h"

#include "core/data_set.h"
#include "core/session.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "exchange/site/site_queries.h"
#include "exchange/site/sync_class.h"
#include "need/rule_fields.h"
#include "widgets/data_grid.h"
#include "widgets/data_navigator.h"
#include "widgets/form_lock.h"
#include "widgets/formula_form.h"
#include "widgets/grid_tools.h"
#include "widgets/persian_dialogs.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace need
{

// Lists the possible items for the mode and ticks those already stored for the rule. The ticks
// live in the list alone until okClick() saves them.
TFrmHourMngConditionMaker::TFrmHourMngConditionMaker(db::Connection& a, RuleChoice mode,
                                                     qint64 ruleId, QWidget* parent, bool readOnly)
    : QDialog(parent), m_a(a), m_mode(mode), m_rule(ruleId), m_readOnly(readOnly)
{
    setObjectName(QStringLiteral("FrmHourMngConditionMaker"));
    setWindowTitle(QStringLiteral("شرط "));
    setLayoutDirection(Qt::RightToLeft);
    setFixedSize(360, 420);
    auto* l = new QVBoxLayout(this);
    list = new QListWidget(this);
    list->setObjectName(QStringLiteral("chkList"));
    l->addWidget(list, 1);
    auto* row = new QHBoxLayout;
    btnAll = new QPushButton(QStringLiteral("انتخاب همه"), this);
    btnNone = new QPushButton(QStringLiteral("لغو انتخاب ها"), this);
    btnOk = new QPushButton(QStringLiteral("تاييد"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = new QPushButton(QStringLiteral("انصراف"), this);
    for (QPushButton* b : {btnAll, btnNone, btnOk, btnCancel})
        row->addWidget(b);
    l->addLayout(row);
    // Nothing has been changed yet; OK becomes available with the first change of a tick.
    btnOk->setEnabled(false);

    try {
        const QList<int> chosen = chosenItems(a, mode, ruleId);
        for (const ChoiceItem& item : ruleChoiceItems(a, mode)) {
            auto* it = new QListWidgetItem(item.text, list);
            it->setData(Qt::UserRole, item.id);
            // Without the checkable flag the ticks stay visible but the user cannot change them.
            it->setFlags(readOnly ? it->flags() & ~Qt::ItemIsUserCheckable
                                  : it->flags() | Qt::ItemIsUserCheckable);
            // Items are matched by id, not by text, and the same id is kept under Qt::UserRole for
            // okClick() to collect.
            it->setCheckState(chosen.contains(item.id) ? Qt::Checked : Qt::Unchecked);
        }
    } catch (const db::DbError& e) {
        ShowPersianMessage(e.text());
    }
    btnAll->setEnabled(!readOnly);
    btnNone->setEnabled(!readOnly);
    // Connected after the list is filled, because setting up the items emits itemChanged too and
    // would enable OK before the user had done anything.
    connect(list, &QListWidget::itemChanged, this, [this] { btnOk->setEnabled(!m_readOnly); });
    const auto tickAll = [this](bool on) {
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        // Setting a tick to the state it already has emits no itemChanged, so OK is enabled here
        // rather than left to the signal.
        btnOk->setEnabled(!m_readOnly);
    };
    connect(btnAll, &QPushButton::clicked, this, [tickAll] { tickAll(true); });
    connect(btnNone, &QPushButton::clicked, this, [tickAll] { tickAll(false); });
    connect(btnOk, &QPushButton::clicked, this, [this] { okClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Collects the ids of the ticked items and hands over the whole set, not the differences. The
// dialog closes only after a successful save; on a database error it stays open with the ticks as
// they are, so the user can try again or cancel.
void TFrmHourMngConditionMaker::okClick()
{
    if (m_readOnly) return;
    QList<int> ids;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            ids << list->item(i)->data(Qt::UserRole).toInt();
    try {
        saveChosenItems(m_a, m_mode, m_rule, ids);
    } catch (const db::DbError& e) {
        ShowPersianMessage(QStringLiteral("خطا در ثبت اطلاعات") + QStringLiteral(" : ") + e.text());
        return;
    }
    accept();
}

// Builds both pages first, since the handlers connected below use the memos, buttons and grids
// made there. The rules are not opened here.
TFrmHoursHoursMgmt::TFrmHoursHoursMgmt(db::Connection& a, const foundation::Session& s,
                                       QWidget* parent)
    : QWidget(parent), m_a(a), m_s(s), m_sets(new SamandehiRuleSets(a, s, this))
{
    setObjectName(QStringLiteral("FrmHoursHoursMgmt"));
    setWindowTitle(QStringLiteral("مديريت ساعات ساماندهي"));
    setLayoutDirection(Qt::RightToLeft);
    resize(1100, 680);
    auto* main = new QVBoxLayout(this);
    pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("PageControl1"));
    pages->addTab(buildRulePage(), QStringLiteral("قوانين ساماندهي"));
    pages->addTab(buildSitePage(), QStringLiteral("قوانين ساماندهي منطقه اي"));
    main->addWidget(pages, 1);
    auto* bottom = new QHBoxLayout;
    btnExit = new QPushButton(QStringLiteral("خروج"), this);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    bottom->addStretch();
    bottom->addWidget(btnExit);
    main->addLayout(bottom);
    // Inside an MDI area the surrounding frame is closed, otherwise the form itself. The frame is
    // recognised by class name, which needs no header of that class.
    connect(btnExit, &QPushButton::clicked, this, [this] {
        if (QWidget* frame = parentWidget(); frame && frame->inherits("QMdiSubWindow"))
            frame->close();
        else
            close();
    });
    // Page 1 is the site page because it is added second. A new tab order would have to be
    // followed here and in OpenSamandehiRules(), which selects page 0.
    connect(pages, &QTabWidget::currentChanged, this, [this](int page) {
        if (page == 1) grid->guarded([this] { m_sets->openSiteRules(); });
    });

    // Gives the rule sets access to the memo texts without knowing the widgets. The pair is user
    // text first, SQL second; both are strings, so the compiler would not notice a swap.
    m_sets->conditionTexts = [this] {
        return std::pair{memUser->toPlainText(), memSql->toPlainText()};
    };
    DataSet& rules = m_sets->rules();
    // Moving to another row and a change within the row both reload the memos and the coefficient.
    for (auto signal : {&DataSet::currentChanged, &DataSet::rowChanged})
        connect(&rules, signal, this, [this] { showCondition(); });
    connect(&rules, &DataSet::rowsReset, this, [this] { showCondition(); });
    // A change of edit state refreshes the controls alone. showCondition() would also load the
    // memos again from the row.
    connect(&rules, &DataSet::stateChanged, this, [this] { updateBasisControls(); });
    DataSet& site = m_sets->siteRules();
    connect(&site, &DataSet::currentChanged, this, [this] { showSiteCondition(); });
    connect(&site, &DataSet::rowsReset, this, [this] { showSiteCondition(); });
    // Ten times a second the controls are compared with the current row, which also covers changes
    // that none of the signals above report. The buttons are checked only where they differ, so an
    // idle pass leaves them alone.
    m_idle = new QTimer(this);
    m_idle->setInterval(100);
    connect(m_idle, &QTimer::timeout, this, [this] { updateBasisControls(); });
    m_idle->start();
}

// Detaches the views while the data sets still exist. The sets belong to m_sets, which is handed
// this form as its parent, so it could be destroyed before the grids and leave them with dangling
// pointers.
TFrmHoursHoursMgmt::~TFrmHoursHoursMgmt()
{
    grid->setDataSet(nullptr);
    nav->setDataSet(nullptr);
    siteGrid->setDataSet(nullptr);
}

// Puts the rule grid above and the controls for its current row below. The page is created without
// a parent; adding it to the tab widget gives it one.
QWidget* TFrmHoursHoursMgmt::buildRulePage()
{
    auto* page = new QSplitter(Qt::Vertical);
    auto* top = new QWidget(page);
    auto* tl = new QVBoxLayout(top);
    tl->setContentsMargins(0, 0, 0, 0);
    grid = new DataGrid(top);
    grid->setObjectName(QStringLiteral("GrdSamandehi"));
    nav = new DataNavigator(top);
    nav->setObjectName(QStringLiteral("NavSamandehi"));
    tl->addWidget(grid, 1);
    tl->addWidget(nav);

    auto* bottom = new QWidget(page);
    auto* bl = new QHBoxLayout(bottom);
    auto* basisBox = new QGroupBox(QStringLiteral("مبنا"), bottom);
    basisBox->setObjectName(QStringLiteral("rgHourType"));
    auto* basisLayout = new QVBoxLayout(basisBox);
    basis = new QButtonGroup(this);
    const QStringList captions = {QStringLiteral("در کل منطقه "), QStringLiteral("بازاي واحد"),
                                  QStringLiteral("بازاي دانش آموز "),
                                  QStringLiteral("بازاي کلاس ")};
    // The button ids 1 to 4 are the values stored in hour_type, so the order of the captions is
    // fixed. For i = 2 the button is rbHourType3 with id 3, the basis per student.
    for (int i = 0; i < captions.size(); ++i) {
        auto* r = new QRadioButton(captions[i], basisBox);
        r->setObjectName(QStringLiteral("rbHourType%1").arg(i + 1));
        basis->addButton(r, i + 1);
        basisLayout->addWidget(r);
    }
    // idClicked comes from the user's clicks and not from setChecked(), so updateBasisControls()
    // can move the selection without writing to the row.
    connect(basis, &QButtonGroup::idClicked, this, [this](int id) { basisClicked(id); });
    basisBox->setMaximumWidth(220);
    bl->addWidget(basisBox, 0, Qt::AlignRight);

    auto* options = new QVBoxLayout;
    coefficientBox = new QGroupBox(QStringLiteral("با ضريب"), bottom);
    coefficientBox->setObjectName(QStringLiteral("pnlZarib"));
    auto* cl = new QHBoxLayout(coefficientBox);
    coefficient = new QLineEdit(coefficientBox);
    coefficient->setObjectName(QStringLiteral("edtZarib"));
    cl->addWidget(coefficient);
    connect(coefficient, &QLineEdit::editingFinished, this, [this] {
        DataSet& r = m_sets->rules();
        if (!r.isActive() || r.isReadOnly()) return;
        const QString text = coefficient->text().trimmed();
        const QVariant current = r.value(QStringLiteral("hour_type_zarib"));
        // editingFinished also arrives when the focus merely leaves the field. Without this
        // comparison, passing through it would start an edit of the row. A null coefficient is
        // compared as empty text.
        if (text == (current.isNull() ? QString() : current.toString())) return;
        grid->guarded([&] {
            m_sets->editCurrent();
            bool ok = false;
            const double v = text.toDouble(&ok);
            // Text that does not convert to a number, empty text included, is stored as null;
            // "1.5" is stored as 1.5.
            r.set(QStringLiteral("hour_type_zarib"), ok ? QVariant(v) : QVariant());
        });
    });
    options->addWidget(coefficientBox);
    vahedBox = new QGroupBox(bottom);
    vahedBox->setObjectName(QStringLiteral("rgVahed"));
    auto* vl = new QVBoxLayout(vahedBox);
    vahed = new QButtonGroup(this);
    auto* total = new QRadioButton(QStringLiteral("نياز سرجمع منطقه اي"), vahedBox);
    auto* perUnit = new QRadioButton(QStringLiteral("بازاي هر واحد"), vahedBox);
    // As with the basis, the ids are the stored values: 1 for the region's total and 2 for each
    // unit.
    vahed->addButton(total, 1);
    vahed->addButton(perUnit, 2);
    vl->addWidget(total);
    vl->addWidget(perUnit);
    connect(vahed, &QButtonGroup::idClicked, this, [this](int id) { vahedClicked(id); });
    options->addWidget(vahedBox);
    auto* choiceRow = new QHBoxLayout;
    btnCourse = new QPushButton(QStringLiteral("شرط درس ..."), bottom);
    btnField = new QPushButton(QStringLiteral("شرط رشته ..."), bottom);
    btnGrade = new QPushButton(QStringLiteral("شرط پايه ..."), bottom);
    btnCourse->setObjectName(QStringLiteral("btnCourse"));
    btnField->setObjectName(QStringLiteral("btnField"));
    btnGrade->setObjectName(QStringLiteral("btnGrade"));
    for (QPushButton* b : {btnCourse, btnField, btnGrade})
        choiceRow->addWidget(b);
    connect(btnCourse, &QPushButton::clicked, this, [this] { openChoices(RuleChoice::Course); });
    connect(btnField, &QPushButton::clicked, this, [this] { openChoices(RuleChoice::Field); });
    connect(btnGrade, &QPushButton::clicked, this, [this] { openChoices(RuleChoice::Grade); });
    options->addLayout(choiceRow);
    options->addStretch();
    bl->addLayout(options);

    conditionTabs = new QTabWidget(bottom);
    conditionTabs->setObjectName(QStringLiteral("pnlCondition"));
    auto* condPage = new QWidget;
    auto* cpl = new QVBoxLayout(condPage);
    // The helper creates the two memos and their buttons. The members set below point to the same
    // widgets, while editCondition() passes the whole m_condition on.
    m_condition = addUnitConditionMemos(condPage, cpl);
    memUser = m_condition.user;
    memSql = m_condition.sql;
    btnFormula = m_condition.formula;
    btnSql = m_condition.toggle;
    connect(btnFormula, &QPushButton::clicked, this, [this] { editCondition(); });
    conditionTabs->addTab(condPage, QStringLiteral("فقط در واحدهاي با شرط زير"));
    bl->addWidget(conditionTabs, 1);
    bl->addStretch(0);
    page->setStretchFactor(0, 3);
    page->setStretchFactor(1, 2);
    return page;
}

// Builds the page for the site rules, where the grid and both condition memos are read-only. The
// two memos share one place: the SQL text starts hidden and the button swaps them.
QWidget* TFrmHoursHoursMgmt::buildSitePage()
{
    auto* page = new QWidget;
    auto* l = new QVBoxLayout(page);
    lblRegion = new QLabel(page);
    lblRegion->setObjectName(QStringLiteral("lblRegion"));
    l->addWidget(lblRegion);
    siteGrid = new DataGrid(page);
    siteGrid->setObjectName(QStringLiteral("GrdSamandehiSetad"));
    siteGrid->setReadOnly(true);
    l->addWidget(siteGrid, 3);
    auto* row = new QHBoxLayout;
    auto* cond = new QGroupBox(QStringLiteral("شرط واحد سازماني"), page);
    auto* cl = new QVBoxLayout(cond);
    siteUser = new QPlainTextEdit(cond);
    siteUser->setObjectName(QStringLiteral("memSetadUserText"));
    siteSql = new QPlainTextEdit(cond);
    siteSql->setObjectName(QStringLiteral("memSetadSQLText"));
    siteSql->setLayoutDirection(Qt::LeftToRight);
    for (QPlainTextEdit* m : {siteUser, siteSql})
        m->setReadOnly(true);
    letters::setPersianMemo(siteUser);
    siteSql->hide();
    cl->addWidget(siteUser);
    cl->addWidget(siteSql);
    btnSiteSql = new QPushButton(QStringLiteral("SQL"), cond);
    connect(btnSiteSql, &QPushButton::clicked, this, [this] {
        // isHidden() reports the explicit hide and does not depend on whether the page itself is
        // on screen.
        const bool showSql = siteSql->isHidden();
        siteSql->setVisible(showSql);
        siteUser->setVisible(!showSql);
        // The caption names the text that the next click will bring up, not the one being shown.
        btnSiteSql->setText(showSql ? QStringLiteral("فارسي") : QStringLiteral("SQL"));
    });
    cl->addWidget(btnSiteSql, 0, Qt::AlignLeft);
    row->addWidget(cond, 1);
    auto* dl = new QVBoxLayout;
    btnDownload = new QPushButton(QStringLiteral("دريافت اطلاعات"), page);
    btnDownload->setObjectName(QStringLiteral("btnDownload"));
    memDownload = new QPlainTextEdit(page);
    memDownload->setObjectName(QStringLiteral("memDownload"));
    memDownload->setReadOnly(true);
    pbDownload = new QProgressBar(page);
    pbDownload->setObjectName(QStringLiteral("pbDownload"));
    pbDownload->setValue(0);
    dl->addWidget(btnDownload);
    dl->addWidget(memDownload, 1);
    dl->addWidget(pbDownload);
    row->addLayout(dl, 1);
    l->addLayout(row, 2);
    connect(btnDownload, &QPushButton::clicked, this, [this] { download(); });
    return page;
}

// Opens the rules before attaching the grid and the navigator, so that the columns exist when they
// are captioned and the group picker is installed.
void TFrmHoursHoursMgmt::OpenSamandehiRules()
{
    pages->setCurrentIndex(0);
    grid->guarded([this] { m_sets->open(); });
    grid->setDataSet(&m_sets->rules());
    nav->setDataSet(&m_sets->rules());
    letters::showGridColumns(grid,
                             {{QStringLiteral("grp"), QStringLiteral("گروه ابلاغ")},
                              {QStringLiteral("hours"), QStringLiteral("تعداد ساعت")},
                              {QStringLiteral("number_employees"), QStringLiteral("تعداد پرسنل")},
                              {QStringLiteral("post_id"), QStringLiteral("پست")},
                              {QStringLiteral("train_group_id"), QStringLiteral("کدگروه تدريس")},
                              {QStringLiteral("train_group_name"), QStringLiteral("گروه تدريس")},
                              {QStringLiteral("fromdate"), QStringLiteral("اعتبار از تاريخ")},
                              {QStringLiteral("thrudate"), QStringLiteral("تا تاريخ")},
                              {QStringLiteral("title"), QStringLiteral("عنوان")},
                              {QStringLiteral("state_id"), QStringLiteral("استان")},
                              {QStringLiteral("region_id"), QStringLiteral("ناحيه")},
                              {QStringLiteral("educational"), QStringLiteral("آموزشي")}});
    // The user picks by group name, while the id of the chosen group goes to train_group_id of the
    // rule.
    letters::LookupPick group{.column = QStringLiteral("train_group_name"),
                              .list = &m_sets->groups(),
                              .keyField = QStringLiteral("train_group_id"),
                              .listKey = QStringLiteral("id")};
    letters::setCodeListColumns(group, QStringLiteral("al_train_groups"),
                                QStringLiteral("گروه تدريس"));
    // Passed as a function, so the read-only state is looked up when needed and not frozen at this
    // moment.
    letters::installLookupPicks(grid, {group}, [this] { return !m_sets->rules().isReadOnly(); });
    siteGrid->setDataSet(&m_sets->siteRules());
    showCondition();
    updateBasisControls();
}

// Runs each time the window is shown, so the site rules are opened again every time. The site grid
// is attached here only if OpenSamandehiRules() has not done so yet.
void TFrmHoursHoursMgmt::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    const QString state = m_s.StateName, region = m_s.RegionName;
    lblRegion->setText(QStringLiteral("  ") + state + QStringLiteral("(") + region +
                       QStringLiteral(")   "));
    grid->guarded([this] { m_sets->openSiteRules(); });
    if (siteGrid->dataSet() == nullptr) siteGrid->setDataSet(&m_sets->siteRules());
    showSiteCondition();
}

// Copies the condition texts and the coefficient of the current rule into the controls. With the
// set closed or empty they are cleared, so no text of an earlier row remains.
void TFrmHoursHoursMgmt::showCondition()
{
    const DataSet& r = m_sets->rules();
    const bool row = r.isActive() && !r.isEmpty();
    memUser->setPlainText(row ? r.text(QStringLiteral("orgusertext")) : QString());
    memSql->setPlainText(row ? r.text(QStringLiteral("orgsqltext")) : QString());
    const QVariant z = row ? r.value(QStringLiteral("hour_type_zarib")) : QVariant();
    // While the user is typing in the field its text is left alone; the editingFinished handler
    // compares it with the row afterwards.
    if (!coefficient->hasFocus()) coefficient->setText(z.isNull() ? QString() : z.toString());
    updateBasisControls();
}

void TFrmHoursHoursMgmt::showSiteCondition()
{
    const DataSet& r = m_sets->siteRules();
    const bool row = r.isActive() && !r.isEmpty();
    siteUser->setPlainText(row ? r.text(QStringLiteral("orgusertext")) : QString());
    siteSql->setPlainText(row ? r.text(QStringLiteral("orgsqltext")) : QString());
}

// Brings the radio buttons, the visible groups and the formula button in line with the current
// row. It reads the row and never writes to it, which matters because the timer calls it
// constantly.
void TFrmHoursHoursMgmt::updateBasisControls()
{
    const DataSet& r = m_sets->rules();
    const bool row = r.isActive() && !r.isEmpty();
    const int type = row ? int(r.value(QStringLiteral("hour_type")).toInt()) : 0;
    // A value outside 1 to 4 is treated as 1, the whole region. That covers the 0 that results
    // from a null or from having no row; the stored value stays as it is.
    const int kind = type < 1 || type > 4 ? 1 : type;
    if (QAbstractButton* b = basis->button(kind); b && !b->isChecked()) b->setChecked(true);
    const int v = row ? r.value(QStringLiteral("vahed")).toInt() : 0;
    // button() returns null for an id other than 1 or 2, hence the test.
    if (QAbstractButton* b = vahed->button(v)) {
        if (!b->isChecked()) b->setChecked(true);
    }
    // Type 1 shows none of the extra controls. Type 2 adds the unit condition and the coefficient,
    // and types 3 and 4 also bring the total or per-unit choice and the course, field and grade
    // buttons.
    const bool unitCondition = kind >= 2;
    const bool choices = kind >= 3;
    conditionTabs->setVisible(unitCondition);
    coefficientBox->setVisible(unitCondition);
    vahedBox->setVisible(choices);
    for (QPushButton* b : {btnCourse, btnField, btnGrade})
        b->setVisible(choices);
    // The condition can be changed only within a running edit, so the user has to put the row into
    // edit state first.
    btnFormula->setEnabled(r.isEditing() && !r.isReadOnly());
}

// Stores the clicked basis, whose button id is the hour_type value.
void TFrmHoursHoursMgmt::basisClicked(int id)
{
    DataSet& r = m_sets->rules();
    if (!r.isActive() || r.isReadOnly()) return;
    // Clicking the basis already stored starts no edit. The stored value is compared, not the
    // displayed one: a null shows as 1 but reads as 0, so a click on 1 still writes it.
    if (r.value(QStringLiteral("hour_type")).toInt() == id && !r.isEmpty()) return;
    grid->guarded([&] {
        m_sets->editCurrent();
        r.set(QStringLiteral("hour_type"), id);
    });
    // Shows the groups that go with the new basis. If the row kept its old value, this also moves
    // the selection back to it.
    updateBasisControls();
}

// Writes the button id unchanged into vahed, after editCurrent() has prepared the row.
void TFrmHoursHoursMgmt::vahedClicked(int id)
{
    DataSet& r = m_sets->rules();
    if (!r.isActive() || r.isReadOnly()) return;
    grid->guarded([&] {
        m_sets->editCurrent();
        r.set(QStringLiteral("vahed"), id);
    });
}

// Repeats the conditions behind the enabled state of the button, since that state may lag behind
// the row until the next refresh.
void TFrmHoursHoursMgmt::editCondition()
{
    DataSet& r = m_sets->rules();
    if (!btnFormula->isEnabled() || !r.isEditing()) return;
    editUnitCondition(m_a, m_s, m_condition, false, grid, this);
}

// The choices are stored under the rule's id, so a new row that has none yet opens no dialog. The
// dialog saves them itself, apart from the posting of the row, and cancelling the row's edit later
// does not go through it.
void TFrmHoursHoursMgmt::openChoices(RuleChoice mode)
{
    const DataSet& r = m_sets->rules();
    if (!r.isActive() || r.isEmpty() || r.isNull(QStringLiteral("id"))) return;
    TFrmHourMngConditionMaker dialog(m_a, mode, r.value(QStringLiteral("id")).toLongLong(), this,
                                     r.isReadOnly() || foundation::IsFormLocked(this));
    // Has to come before exec(), which does not return until the dialog is closed.
    if (onChoiceDialog) onChoiceDialog(dialog);
    dialog.exec();
}

// Fetches the site rules of the session's region and shows them again, returning to the row that
// was current before.
void TFrmHoursHoursMgmt::download()
{
    DataSet& site = m_sets->siteRules();
    // Taken before the set is closed; it stays null when there was no current row.
    const QVariant current =
        site.isActive() && !site.isEmpty() ? site.value(QStringLiteral("id")) : QVariant();
    site.close();
    exchange::TSyncClass sync(m_a, m_s);
    sync.OfflineMode = false;
    sync.ShowDbErrors = true;
    memDownload->clear();
    memDownload->appendPlainText(
        QStringLiteral("-----------------------------------------------------"));
    memDownload->appendPlainText(QStringLiteral("درحال دريافت قوانين ساماندهي منطقه فعلي..."));
    QStringList log;
    exchange::TransferRequest request = exchange::siteRulesRequest(m_s);
    // The log is a local list that the transfer fills through this pointer, so the request must
    // not be used beyond this method. The lines reach the memo after the transfer has ended.
    request.Log = &log;
    request.Progress = [this](qint64 position, qint64 maximum) {
        // A maximum of 0 would turn the bar into a busy indicator, so at least 1 is used. The
        // position is capped at the given maximum: 120 of 100 is shown as 100.
        pbDownload->setMaximum(int(qMax<qint64>(1, maximum)));
        pbDownload->setValue(int(qMin(position, maximum)));
    };
    btnDownload->setEnabled(false);
    // An exception is recorded as a failed transfer, so it takes the same way out as a failure
    // reported in sync.Failed. It also ensures that the button is enabled again below.
    try {
        sync.TransferTable(request);
    } catch (const std::exception& e) {
        sync.Failed = true;
        sync.LastError = QString::fromStdString(e.what());
    }
    // Written out before the outcome is examined, so the log can be read after a failure as well.
    for (const QString& line : log)
        memDownload->appendPlainText(line);
    btnDownload->setEnabled(true);
    if (sync.Failed) {
        // The set was closed at the start, so it is opened again here too; otherwise the page
        // would stay without rules after a failed transfer.
        grid->guarded([this] { m_sets->openSiteRules(); });
        ShowPersianMessage(QStringLiteral("خطا در دريافت اطلاعات : ") + sync.LastError);
        return;
    }
    grid->guarded([this] { m_sets->openSiteRules(); });
    if (!current.isNull()) site.locate(QStringLiteral("id"), current);
    ShowPersianMessage(QStringLiteral("دريافت داده ها از سايت به صورت كامل انجام شد"));
}

} // namespace need
