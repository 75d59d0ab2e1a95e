/*
 * Edits statistical forms in one master set, with three part sets for the form's fields, rules and
 * statistic types that follow the current form. OpenFormDesigner has to run after construction: it
 * loads the formula titles, opens the lookup sets and the forms, and applies the user's rights.
 * From then on scrolling or posting a form calls loadParts, which reopens the parts by the form's
 * id. The beforePost hooks check a row, turn its formula into SQL and give it its keys, and they
 * refuse it by throwing Abort. Two buttons rebuild the report views and the error trigger on the
 * server and save their scripts to a folder.
 */
#include "orgs/design_org_forms.h"

#include "core/abort.h"
#include "core/access.h"
#include "core/data_errors.h"
#include "core/data_set.h"
#include "core/session.h"
#include "core/session_guard.h"
#include "core/shown_columns.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "db/id_sequences.h"
#include "orgs/table_browser_form.h"
#include "platform/config_paths.h"
#include "server/orgs/form_views.h"
#include "widgets/base_form.h"
#include "widgets/data_grid.h"
#include "widgets/data_navigator.h"
#include "widgets/data_prompts.h"
#include "widgets/data_set_mapper.h"
#include "widgets/formula_form.h"
#include "widgets/persian_dialogs.h"
#include "widgets/small_routines.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace orgs
{

namespace
{
// Key of the forms, fields and rules, and the key by which the lookup sets are matched; the
// statistic types of a form have a pair of columns as key instead.
const QString kKeyColumn = QStringLiteral("id");

// The five conditions of a form: editor tables and the columns written.
const struct {
    // The captions are Persian and are decoded as UTF-8 where they are used, while the other
    // members are read as Latin-1 and so must stay plain ASCII.
    const char* caption;
    const char* table;
    const char* alias;
    // Only the group condition joins a second table; the others leave this name and its alias
    // empty.
    const char* table2;
    const char* alias2;
    // The same condition is kept twice, as SQL here and as the text the user wrote in textColumn.
    // editCondition writes both together, and loadParts shows one or the other.
    const char* sqlColumn;
    const char* textColumn;
} kConditions[] = {
    {"شرط ليست رشته", "dbo.al_course_fields", "F", "", "", "field_condition",
     "field_condition_title"},
    {"شرط ليست درس", "dbo.al_courses", "C", "", "", "course_condition", "course_condition_title"},
    {"شرط ليست پايه", "dbo.al_grades", "G", "", "", "base_condition", "base_condition_title"},
    {"شرط نمايش فرم براي واحدها", "dbo.b_Orgs", "O", "", "", "condition_sql", "conditiona_title"},
    {"شرط ليست گروه", "dbo.b_form_groups", "GR", "dbo.b_orgs", "o", "group_condition",
     "group_condition_title"},
};

// Index of the unit row in kConditions, which gets no result button; it has to follow when the
// rows there are reordered.
constexpr int kUnitCondition = 3;

// The position of a name is the number stored in colfield and rowfield: 0 means no list and 4 is
// the last entry. Moving or inserting a name would change what saved forms mean.
const QStringList kAxisNames{QStringLiteral("بدون ليست"), QStringLiteral("رشته"),
                             QStringLiteral("پايه"), QStringLiteral("درس"), QStringLiteral("گروه")};

QPlainTextEdit* memo(QWidget* parent, const char* name, int height)
{
    auto* m = new QPlainTextEdit(parent);
    m->setObjectName(QLatin1String(name));
    m->setMaximumHeight(height);
    return m;
}

} // namespace

TDesignOrgForms::TDesignOrgForms(db::Connection& a, const foundation::Session& s, QWidget* parent)
    : QDialog(parent), m_a(a), m_s(s)
{
    setObjectName(QStringLiteral("DesignOrgForms"));
    setWindowTitle(QStringLiteral("مديريت فرمهاي آماري"));
    setLayoutDirection(Qt::RightToLeft);
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1100, 720);
    // The folder is only created when the first script is written, in writeScript.
    scriptFolder = QDir(platform::dataFolder()).filePath(QStringLiteral("scripts"));
    showScript = [](const QString& file) { QDesktopServices::openUrl(QUrl::fromLocalFile(file)); };

    m_forms = new DataSet(a, this);
    m_fields = new DataSet(a, this);
    m_errors = new DataSet(a, this);
    m_periods = new DataSet(a, this);
    m_fieldNames = new DataSet(a, this);
    m_periodNames = new DataSet(a, this);
    // The two name sets are left out, since they only serve the lookups and are not edited here.
    for (DataSet* d : {m_forms, m_fields, m_errors, m_periods})
        d->setUserId(s.UserId);

    auto* v = new QVBoxLayout(this);
    FormsNavigator = new DataNavigator(this);
    FormsNavigator->setObjectName(QStringLiteral("FormsNavigator"));
    FormsGrid = new DataGrid(this);
    FormsGrid->setObjectName(QStringLiteral("FormsGrid"));
    FormsGrid->setMaximumHeight(200);
    FormsGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FormsGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        QMenu menu(this);
        menu.addAction(QStringLiteral("کپي فرم جديد از روي اين فرم"), this,
                       &TDesignOrgForms::copyForm);
        // exec blocks until the menu closes, so the menu can live on the stack although its action
        // calls back into the dialog.
        menu.exec(FormsGrid->mapToGlobal(p));
    });
    v->addWidget(FormsNavigator);
    v->addWidget(FormsGrid);
    Pages = new QTabWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    // The pages are built before the hooks below are set, because loadParts uses the grids,
    // navigators and condition labels that the builders create.
    Pages->addTab(buildFieldsPage(), QStringLiteral("فيلدهاي فرم"));
    Pages->addTab(buildErrorsPage(), QStringLiteral("قوانين"));
    Pages->addTab(buildLayoutPage(), QStringLiteral("قالب فرم"));
    Pages->addTab(buildConditionsPage(), QStringLiteral("شرطهاي ليست کردن رشته و پايه"));
    Pages->addTab(buildPeriodsPage(), QStringLiteral("انواع آمار"));
    v->addWidget(Pages, 1);
    auto* bottom = new QHBoxLayout;
    BtnViews = new QPushButton(QStringLiteral("بروز رساني محيط گزارشگيري"), this);
    BtnViews->setObjectName(QStringLiteral("BtnViews"));
    BtnTrigger = new QPushButton(QStringLiteral("ساخت محيط خطايابي"), this);
    BtnTrigger->setObjectName(QStringLiteral("BtnTrigger"));
    BtnExit = new QPushButton(QStringLiteral("خروج"), this);
    BtnExit->setObjectName(QStringLiteral("BtnExit"));
    bottom->addWidget(BtnViews);
    bottom->addWidget(BtnTrigger);
    bottom->addStretch();
    bottom->addWidget(BtnExit);
    v->addLayout(bottom);
    connect(BtnViews, &QPushButton::clicked, this, &TDesignOrgForms::rebuildViews);
    connect(BtnTrigger, &QPushButton::clicked, this, &TDesignOrgForms::buildTrigger);
    connect(BtnExit, &QPushButton::clicked, this, &QDialog::close);

    // The layout is checked before an id is fetched, so a refused form takes no number from the
    // sequence.
    m_forms->beforePost = [this](DataSet& d) {
        FormLayout f;
        // The columns hold numbers, and whatever is not 0 counts as set; a null reads as 0 and so
        // as not set.
        f.showInForm = d.value(QStringLiteral("showinform")).toInt() != 0;
        f.byField = d.value(QStringLiteral("field_id")).toInt() != 0;
        f.byBase = d.value(QStringLiteral("base_id")).toInt() != 0;
        f.byCourse = d.value(QStringLiteral("course_id")).toInt() != 0;
        f.colField = d.value(QStringLiteral("colfield")).toInt();
        f.rowField = d.value(QStringLiteral("rowfield")).toInt();
        if (const auto refusal = checkFormLayout(f)) throw Abort(*refusal);
        // Only a row without an id gets a new one, so an edited form keeps its id and its parts
        // stay attached.
        if (d.isNull(kKeyColumn))
            d.set(kKeyColumn, db::GetNextSeqId(m_a, QStringLiteral("ORGFORMS"),
                                               QStringLiteral("b_org_detail_forms"), kKeyColumn));
    };
    m_forms->afterScroll = [this](DataSet&) { loadParts(); };
    // A new form has its id only after beforePost, so the parts are loaded again once the post has
    // gone through.
    m_forms->afterPost = [this](DataSet&) { loadParts(); };
    // the conditions are changed while the form is edited
    connect(m_forms, &DataSet::stateChanged, this, &TDesignOrgForms::enableFormulaButtons);
    m_fields->beforePost = [this](DataSet& d) {
        // In a form's field row, field_name holds the id of a dictionary entry and not a name; the
        // query turns that id into the real column name that checkRuleUse needs.
        const QString column =
            m_a.scalar(QStringLiteral("SELECT field_name FROM al_fields WHERE id = ?"),
                       {d.value(QStringLiteral("field_name"))})
                .toString();
        if (const auto refusal =
                checkRuleUse(d.value(QStringLiteral("rule_use_id")).toInt(), column))
            throw Abort(*refusal);
        // Abort carries no text here because TranslateFormFormula has already shown the error. The
        // translation also comes before the id, so a faulty formula uses up no number.
        if (!TranslateFormFormula(1)) throw Abort();
        if (d.isNull(kKeyColumn))
            d.set(kKeyColumn,
                  db::GetNextSeqId(m_a, QStringLiteral("ORGDETAILFIELD"),
                                   QStringLiteral("b_org_detail_form_fields"), kKeyColumn));
        // The link to the form is written on each post from the current master row, so the user
        // never has to fill it in.
        d.set(QStringLiteral("b_org_detail_forms_id"), m_forms->value(kKeyColumn));
    };
    // Same order as for the fields: translate the rule, then the id, then the link to the form.
    // Kind 2 makes the translation read err_body and write err_sql.
    m_errors->beforePost = [this](DataSet& d) {
        if (!TranslateFormFormula(2)) throw Abort();
        if (d.isNull(kKeyColumn))
            d.set(kKeyColumn, db::GetNextSeqId(m_a, QStringLiteral("ORGDETAILSQL"),
                                               QStringLiteral("b_org_detail_errors"), kKeyColumn));
        d.set(QStringLiteral("b_org_detail_forms_id"), m_forms->value(kKeyColumn));
    };
    // No sequence number is needed, as the form id set here and the statistic_id of the row
    // together make the key.
    m_periods->beforePost = [this](DataSet& d) {
        d.set(QStringLiteral("form_id"), m_forms->value(kKeyColumn));
    };
}

TDesignOrgForms::~TDesignOrgForms() = default;

// Runs an action and turns whatever it throws, Abort included, into a message. The result is false
// after a failure, which lets copyForm and rebuildViews stop before the steps that build on the
// action.
bool TDesignOrgForms::guarded(const std::function<void()>& action)
{
    try {
        action();
        return true;
    } catch (...) {
        // std::current_exception has the thrown object only while the handler is running, so the
        // description is made here and not later.
        const DataActionFailure f = describeDataFailure(m_a, std::current_exception());
        dataprompts::showFailure(this, f.message, f.details);
        return false;
    }
}

QWidget* TDesignOrgForms::buildFieldsPage()
{
    auto* page = new QWidget(this);
    auto* v = new QVBoxLayout(page);
    FieldsNavigator = new DataNavigator(page);
    FieldsNavigator->setObjectName(QStringLiteral("FieldsNavigator"));
    FieldsGrid = new DataGrid(page);
    FieldsGrid->setObjectName(QStringLiteral("FieldsGrid"));
    v->addWidget(FieldsNavigator);
    v->addWidget(FieldsGrid, 1);
    auto* box = new QGroupBox(QStringLiteral("شرط سازگاري"), page);
    box->setObjectName(QStringLiteral("ChecksumBox"));
    auto* h = new QHBoxLayout(box);
    ChecksumTitles = new QComboBox(box);
    ChecksumTitles->setObjectName(QStringLiteral("ChecksumTitles"));
    ChecksumTitles->setMinimumWidth(200);
    auto* add = new QPushButton(QStringLiteral("درج فيلد"), box);
    add->setObjectName(QStringLiteral("BtnChecksumField"));
    h->addWidget(ChecksumTitles);
    h->addWidget(add);
    ChecksumMemo = memo(box, "ChecksumMemo", 60);
    connect(add, &QPushButton::clicked, this, [this] {
        // The index is -1 while the list is empty or nothing is chosen, and then nothing is
        // inserted. Otherwise the title goes in within square brackets, so a title T becomes [T].
        if (ChecksumTitles->currentIndex() >= 0)
            InsertIntoMemoField(ChecksumMemo, u'[' + ChecksumTitles->currentText() + u']');
    });
    // the bracket buttons insert the bracket that reads right in a right-to-left text
    const QList<QPair<QString, QString>> signs{
        {QStringLiteral("+"), QStringLiteral("+")}, {QStringLiteral("-"), QStringLiteral("-")},
        {QStringLiteral("*"), QStringLiteral("*")}, {QStringLiteral("/"), QStringLiteral("/")},
        {QStringLiteral("["), QStringLiteral("]")}, {QStringLiteral("]"), QStringLiteral("[")}};
    for (const auto& sign : signs) {
        auto* b = new QPushButton(sign.first, box);
        b->setMaximumWidth(32);
        // The text is copied into the lambda because the list of signs ends with this method while
        // the buttons live on.
        connect(b, &QPushButton::clicked, this,
                [this, text = sign.second] { InsertIntoMemoField(ChecksumMemo, text); });
        h->addWidget(b);
    }
    h->addWidget(ChecksumMemo, 1);
    v->addWidget(box);
    m_fieldMapper = new DataSetMapper(m_fields, this);
    // Ties the memo to the checksum column of the current field row; TranslateFormFormula reads
    // the formula from that column and not from the memo.
    m_fieldMapper->addMapping(ChecksumMemo, QStringLiteral("checksum"), "plainText");
    return page;
}

QWidget* TDesignOrgForms::buildErrorsPage()
{
    auto* page = new QWidget(this);
    auto* h = new QHBoxLayout(page);
    auto* left = new QVBoxLayout;
    ErrorsNavigator = new DataNavigator(page);
    ErrorsNavigator->setObjectName(QStringLiteral("ErrorsNavigator"));
    ErrorsGrid = new DataGrid(page);
    ErrorsGrid->setObjectName(QStringLiteral("ErrorsGrid"));
    ErrorMemo = memo(page, "ErrorMemo", 80);
    left->addWidget(ErrorsNavigator);
    left->addWidget(ErrorsGrid, 1);
    left->addWidget(new QLabel(QStringLiteral("قانون:"), page));
    left->addWidget(ErrorMemo);
    h->addLayout(left, 3);
    ErrorTitles = new QListWidget(page);
    ErrorTitles->setObjectName(QStringLiteral("ErrorTitles"));
    ErrorTitles->setContextMenuPolicy(Qt::CustomContextMenu);
    // A double click writes the title in brackets, the same form that the field page inserts and
    // addSexRule builds.
    connect(ErrorTitles, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        InsertIntoMemoField(ErrorMemo, u'[' + item->text() + u']');
    });
    connect(ErrorTitles, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        QMenu menu(this);
        menu.addAction(QStringLiteral("براي مدرسه پسرانه نبايد اين فيلد پر شود"), this,
                       [this] { addSexRule(1); });
        menu.addAction(QStringLiteral("براي مدرسه دخترانه نبايد اين فيلد پر شود"), this,
                       [this] { addSexRule(2); });
        menu.exec(ErrorTitles->mapToGlobal(p));
    });
    h->addWidget(ErrorTitles, 1);
    m_errorMapper = new DataSetMapper(m_errors, this);
    // The rule text lives in err_body, from which the post hook makes the SQL.
    m_errorMapper->addMapping(ErrorMemo, QStringLiteral("err_body"), "plainText");
    return page;
}

QWidget* TDesignOrgForms::buildLayoutPage()
{
    // Kept as a member because its enabled state carries the user's rights: applyRights sets it
    // and enableFormulaButtons reads it.
    LayoutPanel = new QWidget(this);
    LayoutPanel->setObjectName(QStringLiteral("LayoutPanel"));
    auto* form = new QFormLayout(LayoutPanel);
    m_formMapper = new DataSetMapper(m_forms, this);
    // The first text of each pair is both the column the box is bound to and the end of its object
    // name, as in Check_field_id.
    const QList<QPair<const char*, const char*>> flags{
        {"field_id", "رشته"}, {"base_id", "پايه"},      {"course_id", "درس"},
        {"group_id", "گروه"}, {"exam_result", "نتايج"}, {"showinform", "ورود اطلاعات در قالب فرم"}};
    auto* row = new QHBoxLayout;
    for (const auto& f : flags) {
        auto* c = new QCheckBox(QString::fromUtf8(f.second), LayoutPanel);
        c->setObjectName(QStringLiteral("Check_") + QLatin1String(f.first));
        // The first function turns a number into a tick and the second a tick into 1 or 0. A
        // stored 2 therefore shows as ticked and would be written back as 1.
        m_formMapper->addMapping(
            c, QLatin1String(f.first), "checked",
            [](const QVariant& v) { return QVariant(v.toInt() != 0); },
            [](const QVariant& v) { return QVariant(v.toBool() ? 1 : 0); });
        row->addWidget(c);
    }
    form->addRow(QStringLiteral("تفكيك سطرهاي فرم:"), row);
    for (const auto& axis : {QPair<const char*, const char*>{"colfield", "ليست ستونها:"},
                             QPair<const char*, const char*>{"rowfield", "ليست سطرها:"}}) {
        auto* c = new QComboBox(LayoutPanel);
        c->setObjectName(QStringLiteral("Combo_") + QLatin1String(axis.first));
        c->addItems(kAxisNames);
        // The list index itself is the stored value. A null column converts to 0 and shows the
        // first entry, no list.
        m_formMapper->addMapping(
            c, QLatin1String(axis.first), "currentIndex",
            [](const QVariant& v) { return QVariant(v.toInt()); },
            [](const QVariant& v) { return QVariant(v.toInt()); });
        form->addRow(QString::fromUtf8(axis.second), c);
    }
    auto* description = memo(LayoutPanel, "Description", 400);
    m_formMapper->addMapping(description, QStringLiteral("description"), "plainText");
    form->addRow(QStringLiteral("راهنماي تکميل فرم:"), description);
    return LayoutPanel;
}

// Makes one row per entry of kConditions. Index i is shared by the entry, the formula button, the
// label and the SQL flag, so the lists below must grow together in the same pass.
QWidget* TDesignOrgForms::buildConditionsPage()
{
    auto* page = new QWidget(this);
    auto* grid = new QFormLayout(page);
    for (int i = 0; i < int(std::size(kConditions)); ++i) {
        auto* row = new QHBoxLayout;
        auto* formula = new QPushButton(QStringLiteral("فرمول"), page);
        formula->setObjectName(QStringLiteral("Formula%1").arg(i));
        auto* toggle = new QPushButton(QStringLiteral("SQL"), page);
        auto* label = new QLabel(page);
        label->setObjectName(QStringLiteral("Condition%1").arg(i));
        label->setWordWrap(true);
        label->setMinimumWidth(500);
        label->setFrameShape(QFrame::StyledPanel);
        row->addWidget(label, 1);
        row->addWidget(formula);
        row->addWidget(toggle);
        if (i != kUnitCondition) {
            auto* result = new QPushButton(QStringLiteral("نتيجه"), page);
            result->setObjectName(QStringLiteral("Result%1").arg(i));
            row->addWidget(result);
            connect(result, &QPushButton::clicked, this, [this, i] { showConditionResult(i); });
        }
        grid->addRow(QString::fromUtf8(kConditions[i].caption), row);
        FormulaButtons << formula;
        m_conditionLabels << label;
        m_showSql << false;
        connect(formula, &QPushButton::clicked, this, [this, i] { editCondition(i); });
        connect(toggle, &QPushButton::clicked, this, [this, i, toggle] {
            // The flag decides which of the two condition columns the label shows, while the
            // button names the view that the next click brings. loadParts then refreshes the
            // labels, and it reopens the part sets as well.
            m_showSql[i] = !m_showSql[i];
            toggle->setText(m_showSql[i] ? QStringLiteral("فارسي") : QStringLiteral("SQL"));
            loadParts();
        });
    }
    return page;
}

QWidget* TDesignOrgForms::buildPeriodsPage()
{
    auto* page = new QWidget(this);
    auto* v = new QVBoxLayout(page);
    v->addWidget(new QLabel(QStringLiteral("اين فرم فقط براي انواع آمار زير باز مي شود "), page));
    PeriodsGrid = new DataGrid(page);
    PeriodsGrid->setObjectName(QStringLiteral("PeriodsGrid"));
    v->addWidget(PeriodsGrid, 1);
    return page;
}

void TDesignOrgForms::OpenFormDesigner()
{
    guarded([&] {
        // The titles come first because the two lists are filled from them and
        // TranslateFormFormula resolves the formulas of later posts against them.
        m_titles = loadFormulaFields(m_a);
        ChecksumTitles->clear();
        ErrorTitles->clear();
        for (const TFormulafield& f : m_titles) {
            ChecksumTitles->addItem(f.FieldTitle, f.Id);
            ErrorTitles->addItem(f.FieldTitle);
        }
        // Only the columns of the table given by orgDetailsTableId are loaded, sorted by title, to
        // show a title beside the id in a field row.
        m_fieldNames->setSql(
            QStringLiteral("SELECT id, field_title FROM al_fields WHERE table_id = ? ORDER BY "
                           "field_title"),
            {orgDetailsTableId(m_a)});
        m_fieldNames->open();
        m_periodNames->setSql(QStringLiteral("SELECT id, name FROM b_statistic_types ORDER BY id"));
        // Both name sets are open before the forms are, since loadParts builds its lookup fields
        // on them.
        m_periodNames->open();
        m_forms->setSql(QStringLiteral("SELECT * FROM b_org_detail_forms ORDER BY code"));
        m_forms->setUpdateTable(QStringLiteral("b_org_detail_forms"), {kKeyColumn});
        m_forms->open();
        showOnlyColumns(
            *m_forms,
            shownColumns({{"code", "كد فرم"}, {"name", "نام فرم"}, {"exam_result", "نتايج"}}));
        FormsGrid->setDataSet(m_forms);
        FormsNavigator->setDataSet(m_forms);
        Pages->setCurrentIndex(0);
        // The rights are applied once the forms grid and its navigator have their set, and before
        // loadParts, which reads the panel state they leave behind.
        applyRights();
        // Failures while opening the part sets are reported by the guarded call inside loadParts
        // and do not reach this one.
        loadParts();
    });
}

// Spreads three rights, 127 for insert, 128 for edit and 129 for delete, over the controls. The
// forms grid and the navigators take them one by one, while the part grids and the layout panel
// need the three together.
void TDesignOrgForms::applyRights()
{
    foundation::setWriteUnits(this, {127, 128, 129});
    foundation::DataRights rights;
    rights.insert = foundation::HasAccess(m_a, m_s, 127);
    rights.edit = foundation::HasAccess(m_a, m_s, 128);
    rights.remove = foundation::HasAccess(m_a, m_s, 129);
    foundation::applyGridRights(FormsGrid, rights);
    for (DataNavigator* n : {FormsNavigator, FieldsNavigator, ErrorsNavigator})
        foundation::applyNavigatorRights(n, rights);
    // A user with 127 and 128 but not 129 can thus add and edit forms, yet finds the part grids
    // read-only and the layout panel disabled.
    const bool all = rights.insert && rights.edit && rights.remove;
    for (DataGrid* g : {FieldsGrid, ErrorsGrid, PeriodsGrid})
        g->setReadOnly(!all);
    LayoutPanel->setEnabled(all);
    // Has to come after setEnabled, because the buttons take the panel's state into account.
    enableFormulaButtons();
}

// Brings the part sets, the condition labels and the formula buttons in line with the current
// form. It can be called at any time: with no form open, or with a form that has no id yet, the
// parts stay closed.
void TDesignOrgForms::loadParts()
{
    const QVariant id =
        m_forms->isActive() && !m_forms->isEmpty() ? m_forms->value(kKeyColumn) : QVariant();
    guarded([&] {
        // Closing comes before the test of the id, so the rows of the previous form do not stay on
        // view under a form without one.
        m_fields->close();
        m_errors->close();
        m_periods->close();
        if (id.isNull()) return;
        m_fields->setSql(QStringLiteral("SELECT * FROM b_org_detail_form_fields WHERE "
                                        "b_org_detail_forms_id = ? ORDER BY seq"),
                         {id});
        m_fields->setUpdateTable(QStringLiteral("b_org_detail_form_fields"), {kKeyColumn});
        // The lookup field is added to the set once and stays with it; later calls only replace
        // the SQL and the id. The flag covers this lookup and the one for the statistic types, so
        // it is set after the second.
        if (!m_lookupsAdded)
            m_fields->addLookupField(QStringLiteral("field_title"), QStringLiteral("فيلد"),
                                     {QStringLiteral("field_name"), m_fieldNames, kKeyColumn,
                                      QStringLiteral("field_title")});
        m_fields->open();
        showOnlyColumns(*m_fields, shownColumns({{"seq", "ترتيب"},
                                                 {"field_name", "كد فيلد"},
                                                 {"field_title", "فيلد"},
                                                 {"groupname", "گروه فيلد"},
                                                 {"alter_caption", "عنوان جايگزين"},
                                                 {"checksum", "شرط سازگاري"},
                                                 {"checksum_message", "خطاي عدم سازگاري "},
                                                 {"mandatory", "فيلد اجباري"},
                                                 {"rule_use_id", "مورد استفاده در قانون ابلاغ"},
                                                 {"sex_field_type_id", "نوع جنسيت"},
                                                 {"statistic_type_id", "نوع آمار"}}));
        FieldsGrid->setDataSet(m_fields);
        FieldsNavigator->setDataSet(m_fields);
        m_errors->setSql(QStringLiteral("SELECT * FROM b_org_detail_errors WHERE "
                                        "b_org_detail_forms_id = ? ORDER BY id"),
                         {id});
        m_errors->setUpdateTable(QStringLiteral("b_org_detail_errors"), {kKeyColumn});
        m_errors->open();
        showOnlyColumns(
            *m_errors,
            shownColumns({{"id", "شماره"}, {"err_text", "پيغام خطا"}, {"err_body", "قانون"}}));
        ErrorsGrid->setDataSet(m_errors);
        ErrorsNavigator->setDataSet(m_errors);
        m_periods->setSql(QStringLiteral("SELECT * FROM b_org_detail_form_statistics WHERE "
                                         "form_id = ?"),
                          {id});
        // The rows have no id column to update by, so the form and the statistic type identify a
        // row together.
        m_periods->setUpdateTable(QStringLiteral("b_org_detail_form_statistics"),
                                  {QStringLiteral("form_id"), QStringLiteral("statistic_id")});
        if (!m_lookupsAdded)
            m_periods->addLookupField(QStringLiteral("statistic_name"), QStringLiteral("نوع آمار"),
                                      {QStringLiteral("statistic_id"), m_periodNames, kKeyColumn,
                                       QStringLiteral("name")});
        m_lookupsAdded = true;
        m_periods->open();
        showOnlyColumns(*m_periods, shownColumns({{"statistic_id", "كد نوع آمار"},
                                                  {"statistic_name", "نوع آمار"}}));
        PeriodsGrid->setDataSet(m_periods);
    });
    // This stands outside the guarded block, so the labels follow the form even when a part set
    // could not be opened. Without an id they are cleared.
    for (int i = 0; i < m_conditionLabels.size(); ++i) {
        const char* column = m_showSql[i] ? kConditions[i].sqlColumn : kConditions[i].textColumn;
        m_conditionLabels[i]->setText(
            id.isNull() ? QString() : m_forms->value(QLatin1String(column)).toString());
    }
    enableFormulaButtons();
}

// A condition can be changed only while the form row is being edited and the layout panel is
// enabled, that is, with the three rights. The stateChanged signal of the forms calls this as
// well.
void TDesignOrgForms::enableFormulaButtons()
{
    const bool editing = m_forms->isActive() && m_forms->isEditing();
    for (QPushButton* b : FormulaButtons)
        b->setEnabled(editing && LayoutPanel->isEnabled());
}

void TDesignOrgForms::editCondition(int index)
{
    // The result is written into the form row, which must already be in edit; otherwise the
    // formula window does not open.
    if (!m_forms->isEditing()) return;
    const auto& c = kConditions[index];
    // The editor starts from the readable text and not from the SQL, and gives back both once it
    // is accepted.
    TFrmFormula editor(m_a, m_s, m_forms->value(QLatin1String(c.textColumn)).toString(),
                       QLatin1String(c.table), QLatin1String(c.alias), QLatin1String(c.table2),
                       QLatin1String(c.alias2), this);
    QString table = QLatin1String(c.table);
    // The dictionary is searched by bare table name without regard to case, so dbo.b_Orgs becomes
    // b_Orgs and is compared as b_orgs.
    table.remove(QStringLiteral("dbo."));
    const int tableId =
        m_a.scalar(QStringLiteral("SELECT id FROM al_tables WHERE lower(table_name) = ?"),
                   {table.toLower()})
            .toInt();
    LoadFormulaFields(editor, tableId, true);
    editor.exec();
    // Leaving the editor without accepting keeps both condition columns as they were.
    if (!editor.Accepted) return;
    // The two columns are set one after the other so that the text shown and the SQL used stay a
    // pair. They reach the database only when the form is posted.
    m_forms->set(QLatin1String(c.sqlColumn), editor.SqlText);
    m_forms->set(QLatin1String(c.textColumn), editor.UserText);
    // The label is set directly, in the view chosen for this row, as loadParts does not run until
    // the form is posted or scrolled.
    m_conditionLabels[index]->setText(m_showSql[index] ? editor.SqlText : editor.UserText);
}

// Opens the table of a condition filtered by its stored SQL, so the designer can see which rows it
// lets through. It needs a current form, but not one in edit.
void TDesignOrgForms::showConditionResult(int index)
{
    if (!m_forms->isActive() || m_forms->isEmpty()) return;
    const auto& c = kConditions[index];
    QString table = QLatin1String(c.table);
    table.remove(QStringLiteral("dbo."));
    TshowTables browser(m_a, m_s, this);
    // The browser lives on the stack, and deleting itself on close would free memory that was
    // never allocated with new.
    browser.setAttribute(Qt::WA_DeleteOnClose, false);
    // The alias goes over in lower case, GR as gr for the groups. The window is shown only when
    // the table could be opened.
    if (browser.OpenTable(table, QString::fromLatin1(c.alias).toLower(),
                          m_forms->value(QLatin1String(c.sqlColumn)).toString()))
        browser.exec();
}

// Translates the formula of the current row and stores the SQL beside it: kind 1 goes from
// checksum to checksum_sql in the fields, kind 2 from err_body to err_sql in the rules. On false
// the error has been shown and the row is unchanged, so the post hooks abort silently.
bool TDesignOrgForms::TranslateFormFormula(int kind)
{
    DataSet& set = kind == 1 ? *m_fields : *m_errors;
    const QString source =
        set.value(kind == 1 ? QStringLiteral("checksum") : QStringLiteral("err_body")).toString();
    QString error;
    // The orgs:: prefix is needed, since the method of the same name hides the free function here.
    const std::optional<QString> sql = orgs::TranslateFormFormula(source, kind, m_titles, &error);
    if (!sql) {
        ShowPersianMessage(error);
        return false;
    }
    // An empty translation is stored as null and not as an empty text, which also clears the SQL
    // of an earlier formula.
    set.set(kind == 1 ? QStringLiteral("checksum_sql") : QStringLiteral("err_sql"),
            sql->isEmpty() ? QVariant() : QVariant(*sql));
    return true;
}

// Puts a text at the cursor of one of the two formula memos and takes the new content into its
// set. The memo decides the set: ChecksumMemo belongs to the fields, and the other one to the
// rules.
void TDesignOrgForms::InsertIntoMemoField(QPlainTextEdit* memo, const QString& text)
{
    DataSet* set = memo == ChecksumMemo ? m_fields : m_errors;
    if (!set->isActive()) return;
    guarded([&] {
        // The row must be in edit before its column can be set; with no rows at all a new one is
        // started, so a formula can be begun in an empty list.
        if (!set->isEditing()) {
            if (set->isEmpty())
                set->insert();
            else
                set->edit();
        }
        QTextCursor cursor = memo->textCursor();
        // The spaces around the text keep neighbouring parts apart, so a + goes in as " + ".
        // Selected text is replaced.
        cursor.insertText(u' ' + text + u' ');
        // textCursor() returns a copy, so the moved cursor has to be handed back for the next
        // insertion to follow this one.
        memo->setTextCursor(cursor);
        // The memo was changed by code, so its whole text is written to the column here and does
        // not wait for the mapper.
        set->set(memo == ChecksumMemo ? QStringLiteral("checksum") : QStringLiteral("err_body"),
                 memo->toPlainText());
    });
}

// Starts a rule that a field must stay empty for boys' schools, with 1, or for girls' schools,
// with 2. The row is left in edit, so the user can still change it, and its SQL is made when it is
// posted.
void TDesignOrgForms::addSexRule(int sex)
{
    if (!m_errors->isActive()) return;
    // May be null when no title is current; the rule then gets its message but no body.
    const QListWidgetItem* item = ErrorTitles->currentItem();
    guarded([&] {
        m_errors->append();
        m_errors->set(QStringLiteral("err_text"),
                      sex == 1 ? QStringLiteral(" براي مدرسه پسرانه نبايد اين فيلد پر شود")
                               : QStringLiteral("براي مدرسه دخترانه نبايد اين فيلد پر شود"));
        // For the title T the body is the function name followed by ([T])=0, which is the bracket
        // form the translation expects for a field.
        if (item)
            m_errors->set(QStringLiteral("err_body"), (sex == 1 ? QStringLiteral("جنس_پسرانه([")
                                                                : QStringLiteral("جنس_دخترانه([")) +
                                                          item->text() + QStringLiteral("])=0"));
    });
}

void TDesignOrgForms::copyForm()
{
    // A form without an id has not been posted yet, so there is nothing in the database to copy.
    if (!m_forms->isActive() || m_forms->isEmpty() || m_forms->isNull(kKeyColumn)) return;
    const int old = m_forms->value(kKeyColumn).toInt();
    int copy = 0;
    if (!guarded([&] { copy = copyOrgForm(m_a, old); })) return;
    // This runs only after the copy has succeeded. The forms are read again so that the new one is
    // among them, and the cursor then moves to it by its id.
    guarded([&] {
        m_forms->refresh();
        m_forms->locate(kKeyColumn, copy);
    });
}

// Writes a script as UTF-8 into the script folder, creating the folder if needed, and then shows
// the file. An earlier script of the same name is replaced.
void TDesignOrgForms::writeScript(const QString& name, const QString& text)
{
    QDir().mkpath(scriptFolder);
    const QString file = QDir(scriptFolder).filePath(name);
    QSaveFile out(file);
    // QSaveFile writes to a temporary file and puts it in place only on commit, so a failed write
    // leaves the earlier script whole. The tests stop at the first failure, and commit is reached
    // only after a complete open and write.
    if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0 || !out.commit()) {
        ShowPersianMessage(QStringLiteral("فايل اسكريپت قابل نوشتن نيست: ") + file);
        return;
    }
    // showScript can be empty, and then the file is written without being opened.
    if (showScript) showScript(file);
}

void TDesignOrgForms::rebuildViews()
{
    QString script;
    QStringList failed;
    // The views are rebuilt first and the call gives back the script; on an exception neither the
    // file nor the closing message follows.
    if (!guarded([&] { script = server::RebuildFormViews(m_a, &failed); })) return;
    writeScript(QStringLiteral("patch965.sql"), script);
    ShowPersianMessage(QStringLiteral("تمام شد"));
}

void TDesignOrgForms::buildTrigger()
{
    QString script;
    try {
        // The statements are joined by a semicolon and a blank line, with one more semicolon at
        // the end, so A and B become "A;", an empty line and "B;".
        script = server::formTriggerStatements(m_a).join(QStringLiteral(";\n\n")) + u';';
    } catch (const db::DbError& e) {
        FormatDbError(m_a, e.text());
        return;
    }
    // The script is saved before the trigger is built, so it can be read even when the server then
    // refuses a statement.
    writeScript(QStringLiteral("trigger.sql"), script);
    try {
        server::BuildFormTrigger(m_a);
    } catch (const server::FormRuleError& e) {
        // A faulty rule is reported with its detail kept apart from the message, while database
        // errors go through FormatDbError as above.
        ShowMessageWithDetails(e.text(), e.detail());
    } catch (const db::DbError& e) {
        FormatDbError(m_a, e.text());
    }
}

} // namespace orgs
