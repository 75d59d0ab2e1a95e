/*
 * Edits the program's users in one window: a grid of users, and below it pages for the current
 * user's roles, letter limits and regions. QUsers leads: whenever its row changes,
 * QUsersAfterScroll brings the pages into line. Rules and special writes go through m_admin, and
 * most actions run inside guarded, whose result tells whether they went through. The limits are
 * not edited as fields of the user row; typing in them puts that row in edit and sets
 * m_limitsDirty, and the row's own post stores them in the same transaction. The constructor
 * builds the pages before the first refresh, because that refresh writes into their editors.
 */
#include "shell/users_form.h"

#include "core/abort.h"
#include "core/data_columns.h"
#include "core/data_errors.h"
#include "core/data_set.h"
#include "core/session.h"
#include "db/connection.h"
#include "db/rows.h"
#include "db/transaction.h"
#include "widgets/data_grid.h"
#include "widgets/data_navigator.h"
#include "widgets/data_prompts.h"
#include "widgets/formula_form.h"
#include "widgets/persian_dialogs.h"
#include "widgets/search_dialog.h"
#include "widgets/window_fit.h"

#include <QComboBox>
#include <QDate>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace shell
{

namespace
{
// The role picker: reads the roles again before it opens.
class RolesCombo : public QComboBox
{
public:
    using QComboBox::QComboBox;
    std::function<void()> beforePopup;

protected:
    void showPopup() override
    {
        // Runs before the base class opens the list, so entries the callback refills are the ones
        // the user sees. An unset callback is skipped.
        if (beforePopup) beforePopup();
        QComboBox::showPopup();
    }
};
} // namespace

namespace
{
// The table owns the items it is given and deletes those they replace, so the grid can be refilled
// freely. Column 0 must hold the region's code, because addRegion and removeRegion read it back
// from there.
void fillRegionGrid(QTableWidget* grid, const db::Rows& rows)
{
    grid->setRowCount(rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        grid->setItem(i, 0, new QTableWidgetItem(rows[i].text(QStringLiteral("code"))));
        grid->setItem(i, 1, new QTableWidgetItem(rows[i].text(QStringLiteral("name"))));
    }
}

QTableWidget* regionGrid(QWidget* parent)
{
    auto* g = new QTableWidget(0, 2, parent);
    g->setHorizontalHeaderLabels({QStringLiteral("کد"), QStringLiteral("نام")});
    // The cells are for display only; regions change through addRegion and removeRegion, never by
    // typing.
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->horizontalHeader()->setStretchLastSection(true);
    g->verticalHeader()->hide();
    foundation::keepRowsShown(g);
    return g;
}
} // namespace

TFrmusersroles::TFrmusersroles(db::Connection& a, const foundation::Session& s,
                               const foundation::PasswordService& passwords, QWidget* parent)
    : QWidget(parent), m_a(a), m_s(s), m_admin(a, passwords, s)
{
    setWindowTitle(QStringLiteral("كاربران و نقش ها"));
    setLayoutDirection(Qt::RightToLeft);
    // The window frees itself when closed. The data sets below have it as their parent, so they go
    // with it and nothing outside may keep pointers to them.
    setAttribute(Qt::WA_DeleteOnClose);

    // QPersonnel and QRoles are opened first because the lookup fields of QUsers and QUsersRoles
    // take their names from them.
    QPersonnel = new DataSet(a, m_admin.personnelSql(), m_admin.personnelValues(), 60, this);
    QPersonnel->open();
    QRoles = new DataSet(a, QStringLiteral("SELECT * FROM al_roles ORDER BY id"), {}, 0, this);
    QRoles->open();

    QUsers = new DataSet(a, m_admin.listSql(), m_admin.listValues(), 0, this);
    QUsers->setUpdateTable(QStringLiteral("al_users"), {QStringLiteral("id")});
    QUsers->setUserId(s.UserId);
    // The row stores only personnel_id; the name shown is found by matching it with f_cod in
    // QPersonnel. To change the name one therefore picks another person, which is what
    // choosePerson does.
    QUsers->addLookupField(QStringLiteral("personnel_name"), QStringLiteral("نام پرسنل"),
                           {QStringLiteral("personnel_id"), QPersonnel, QStringLiteral("f_cod"),
                            QStringLiteral("name")});
    QUsers->open();
    foundation::keepColumns(QUsers, {{QStringLiteral("usercode"), QStringLiteral("كد كاربر")},
                                     {QStringLiteral("name"), QStringLiteral("نام كاربر")},
                                     {QStringLiteral("personnel_id"), QStringLiteral("كد پرسنل")},
                                     {QStringLiteral("personnel_name"), QString()}});

    QUsersRoles = new DataSet(a, this);
    // The value -1 stands for no user, here and in QUsersAfterScroll. It lets the set open and get
    // its columns before any user is current.
    QUsersRoles->setSql(QStringLiteral("SELECT * FROM al_usersroles WHERE user_id = ? ORDER BY id"),
                        {-1});
    QUsersRoles->setUpdateTable(QStringLiteral("al_usersroles"), {QStringLiteral("id")});
    QUsersRoles->addLookupField(
        QStringLiteral("role_name"), QStringLiteral("نقش"),
        {QStringLiteral("role_id"), QRoles, QStringLiteral("id"), QStringLiteral("name")});
    QUsersRoles->setFieldKind(QStringLiteral("inactive"), FieldKind::Boolean);
    QUsersRoles->open();
    foundation::keepColumns(QUsersRoles,
                            {{QStringLiteral("role_name"), QString()},
                             {QStringLiteral("assign_date"), QStringLiteral("تاريخ تخصيص")},
                             {QStringLiteral("inactive"), QStringLiteral("غير فعال")}});

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    navUsers = new DataNavigator(this);
    navUsers->setDataSet(QUsers);
    top->addWidget(navUsers);
    auto* person = new QToolButton(this);
    person->setText(QStringLiteral("..."));
    person->setToolTip(QStringLiteral("نام پرسنل"));
    connect(person, &QToolButton::clicked, this, &TFrmusersroles::choosePerson);
    top->addWidget(person);
    btnReset = new QPushButton(QStringLiteral("ريست رمز"), this);
    connect(btnReset, &QPushButton::clicked, this, &TFrmusersroles::resetPasswordClick);
    top->addWidget(btnReset);
    top->addStretch();
    layout->addLayout(top);
    gridUsers = new DataGrid(this);
    gridUsers->setDataSet(QUsers);
    gridUsers->setLatinFields({QStringLiteral("usercode")});
    // The name column is looked up and not typed, so a double click there opens the person search,
    // like the "..." button.
    connect(gridUsers, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
        if (i.column() == gridUsers->columnOfField(QStringLiteral("personnel_name")))
            choosePerson();
    });
    foundation::keepRowsShown(gridUsers);
    layout->addWidget(gridUsers, 3);

    pages = new QTabWidget(this);
    pages->addTab(buildRolesPage(), QStringLiteral("نقشهاي كاربر"));
    pages->addTab(buildLimitsPage(), QStringLiteral("دسترسي هاي کاربر"));
    pages->addTab(buildRegionsPage(), QStringLiteral("مناطق کاربر"));
    // Connected after the tabs are added, since adding the first one already changes the current
    // page. The number 2 is the regions page and depends on the order of the addTab calls above.
    connect(pages, &QTabWidget::currentChanged, this, [this](int page) {
        if (page == 2) LoadUserRegions();
    });
    layout->addWidget(pages, 2);

    // The handlers are attached after the sets were opened, so opening ran none of them. The
    // explicit call to QUsersAfterScroll then shows the details of the first user.
    wireUsers();
    wireRoles();
    QUsersAfterScroll();
}

TFrmusersroles::~TFrmusersroles() = default;

bool TFrmusersroles::guarded(const std::function<void()>& action)
{
    return dataprompts::runGuarded(this, m_a, action);
}

int TFrmusersroles::currentUserId() const
{
    // Returns 0 when there is no user, and also for a new row whose id is still null, since a null
    // value converts to 0. Callers treat both cases as a user with nothing stored.
    if (!QUsers->isActive() || QUsers->isEmpty()) return 0;
    return QUsers->value(QStringLiteral("id")).toInt();
}

// ---- users ----

void TFrmusersroles::wireUsers()
{
    // Checked first, then the user row and its limits are written in one transaction around
    // the row's own write; a failure rolls it back before any message is shown, and the row
    // stays in edit with what was typed.
    QUsers->beforePost = [this](DataSet& d) {
        // checkUser works on this copy. Its id, usercode and name are then set back into the row,
        // so whatever the check leaves in them is what gets written.
        UserValues u{d.value(QStringLiteral("id")), d.text(QStringLiteral("usercode")),
                     d.text(QStringLiteral("name")), d.value(QStringLiteral("personnel_id"))};
        m_admin.checkUser(u);
        d.set(QStringLiteral("id"), u.id);
        d.set(QStringLiteral("usercode"), u.usercode);
        d.set(QStringLiteral("name"), u.name);
        // The limits as typed: writing the row moves the grid, which reloads the page.
        m_savingLimits = limitsOnPage();
    };
    QUsers->aroundWrite = [this](DataSet& d, const std::function<void()>& write) {
        db::Tx tx(m_a);
        write();
        // The id is the one beforePost put into the row, so a new user's limits are stored under
        // the same id as the user.
        m_admin.afterUserWritten(d.value(QStringLiteral("id")).toInt(), m_savingLimits);
        tx.commit();
    };
    QUsers->afterPost = [this](DataSet&) {
        // What was typed is now stored, so the flag goes off and the pages are read again from the
        // database.
        m_limitsDirty = false;
        QUsersAfterScroll();
    };
    QUsers->beforeDelete = [this](DataSet& d) {
        // Removes the user with everything that hangs on it; the set's own delete then finds
        // nothing left.
        m_admin.deleteUser(d.value(QStringLiteral("id")).toInt());
    };
    QUsers->afterScroll = [this](DataSet&) { QUsersAfterScroll(); };
    // A new user starts with nothing of the user shown before: no roles, no limits.
    QUsers->afterInsert = [this](DataSet&) { QUsersAfterScroll(); };
    // The limit texts lie outside the row, so a row in edit with nothing but limits changed counts
    // as unmodified. Setting lastchangedate gives the row a change of its own, so that its post
    // has something to write and aroundWrite gets to store the limits.
    QUsers->addUpdateHook(this, [this] {
        if (m_limitsDirty && QUsers->isEditing() && !QUsers->modified())
            QUsers->set(QStringLiteral("lastchangedate"), QDateTime::currentDateTime());
    });
    // Cancelling restores the fields of the row but knows nothing of the limit editors. A return
    // to Browse with the flag still set therefore reloads them.
    connect(QUsers, &DataSet::stateChanged, this, [this](DataSetState st) {
        if (st == DataSetState::Browse && m_limitsDirty) {
            m_limitsDirty = false; // cancelled: show what is stored
            QUsersAfterScroll();
        }
    });
}

// Brings the pages into line with the current user; it runs after a scroll, an insert, a post and
// a cancelled limit change. It overwrites the limit editors, so a caller that needs the typed text
// must save it first, as beforePost and limitsEdited do.
void TFrmusersroles::QUsersAfterScroll()
{
    const int id = currentUserId();
    // The query is bound again for each user: id 7 reads the roles of user 7, while id 0 binds -1
    // and the rows are just cleared.
    QUsersRoles->setSql(QStringLiteral("SELECT * FROM al_usersroles WHERE user_id = ? ORDER BY id"),
                        {id ? id : -1});
    // A user not stored yet has no roles: nothing is read for him.
    guarded([&] { id ? QUsersRoles->refresh() : QUsersRoles->clearRows(); });
    showRoleInCombo();
    // Without a stored user a default LetterLimits is shown, so limits of the user shown before do
    // not linger. showLimits keeps this filling from counting as typing.
    showLimits(id ? m_admin.loadLimits(id) : LetterLimits());
    m_limitsDirty = false;
    // The regions are read only while their page is open; otherwise the tab's currentChanged
    // handler loads them when the user turns to it.
    if (pages && pages->currentIndex() == 2) LoadUserRegions();
}

void TFrmusersroles::choosePerson()
{
    TFarsiSearchDLG dlg(this);
    dlg.ShowForSource(QPersonnel, QStringLiteral("name"), QStringLiteral("f_cod"));
    // Both an empty key and "0" count as no choice, and the user row is left as it was.
    if (dlg.SelectedKey.isEmpty() || dlg.SelectedKey == QLatin1String("0")) return;
    guarded([&] {
        // An empty grid has no row to take the person, so a new user is begun first.
        if (QUsers->isEmpty() && !QUsers->isEditing()) QUsers->insert();
        QUsers->set(QStringLiteral("personnel_id"), dlg.SelectedKey.toLongLong());
    });
}

void TFrmusersroles::resetPasswordClick()
{
    // A new row has no id until it is posted, so there is no stored user whose password could be
    // reset.
    if (!QUsers->isActive() || QUsers->isEmpty() || QUsers->isNull(QStringLiteral("id"))) return;
    guarded([&] {
        // Thrown inside guarded, so the refusal ends the action before the post and the reset.
        if (UsersAdmin::isAdminCode(QUsers->text(QStringLiteral("usercode"))))
            throw Abort(QStringLiteral("رمز كاربر admin را نمي توان تغيير داد "));
        // Pending changes are stored first: the reset then works on the saved user and code, and
        // the refresh below does not drop what was typed.
        if (QUsers->isEditing()) QUsers->post();
        const QString done =
            m_admin.resetPassword(currentUserId(), QUsers->text(QStringLiteral("usercode")));
        QUsers->refresh();
        ShowPersianMessage(done);
    });
}

// ---- roles of the user ----

void TFrmusersroles::fillRoles()
{
    // The selection is remembered by role id and not by position, since the refilled list may have
    // other entries. If the role is no longer offered, findData gives -1 and nothing is selected.
    const QVariant current = cmbRole->currentData();
    // Clearing and refilling would otherwise announce a change of selection for each intermediate
    // state.
    QSignalBlocker block(cmbRole);
    cmbRole->clear();
    for (int i = 0; i < QRoles->recordCount(); ++i) {
        const QVariant id = QRoles->value(i, QRoles->fieldIndex(QStringLiteral("id")));
        // Only the roles this session may give are offered.
        if (!m_admin.mayGiveRole(id)) continue;
        cmbRole->addItem(QRoles->value(i, QRoles->fieldIndex(QStringLiteral("name"))).toString(),
                         id);
    }
    if (current.isValid()) cmbRole->setCurrentIndex(cmbRole->findData(current));
}

void TFrmusersroles::refreshRoles()
{
    // If the roles cannot be read again, the list keeps its earlier entries and the popup opens
    // with those.
    if (!gridRoles->guarded([this] { QRoles->refresh(); })) return;
    fillRoles();
}

QWidget* TFrmusersroles::buildRolesPage()
{
    auto* page = new QWidget(this);
    auto* v = new QVBoxLayout(page);
    auto* h = new QHBoxLayout;
    navRoles = new DataNavigator(page);
    navRoles->setDataSet(QUsersRoles);
    h->addWidget(navRoles);
    h->addWidget(new QLabel(QStringLiteral("نقش"), page));
    auto* roles = new RolesCombo(page);
    // cmbRole must be set before fillRoles, which works on it; the local pointer keeps the derived
    // type that has beforePopup.
    cmbRole = roles;
    fillRoles();
    // a role made meanwhile in the roles editor is offered at once
    roles->beforePopup = [this] { refreshRoles(); };
    h->addWidget(cmbRole, 1);
    v->addLayout(h);
    gridRoles = new DataGrid(page);
    foundation::keepRowsShown(gridRoles);
    gridRoles->setDataSet(QUsersRoles);
    v->addWidget(gridRoles);
    // activated comes only from a choice by the user, not from setCurrentIndex. That is why
    // showRoleInCombo can display a row's role without writing into the row.
    connect(cmbRole, &QComboBox::activated, this, [this](int index) {
        guarded([&] {
            // With no assignment yet there is no row to take the role, so one is appended first.
            if (QUsersRoles->isEmpty() && !QUsersRoles->isEditing()) QUsersRoles->append();
            QUsersRoles->set(QStringLiteral("role_id"), cmbRole->itemData(index));
        });
    });
    return page;
}

void TFrmusersroles::showRoleInCombo()
{
    if (!cmbRole) return;
    const QVariant role =
        QUsersRoles->isEmpty() ? QVariant() : QUsersRoles->value(QStringLiteral("role_id"));
    // A role this session may not give is missing from the list, so findData gives -1 and the
    // picker stays blank, while the grid still shows the role's name.
    cmbRole->setCurrentIndex(role.isNull() ? -1 : cmbRole->findData(role.toInt()));
}

void TFrmusersroles::wireRoles()
{
    QUsersRoles->afterInsert = [this](DataSet& d) {
        // A new assignment is active and dated today at midnight, so the value carries no time of
        // day. The picker is then brought into line with the new row.
        d.set(QStringLiteral("assign_date"), QDate::currentDate().startOfDay());
        d.set(QStringLiteral("inactive"), false);
        showRoleInCombo();
    };
    QUsersRoles->beforePost = [this](DataSet& d) {
        UserRoleValues r{d.value(QStringLiteral("id")), d.value(QStringLiteral("user_id")),
                         d.value(QStringLiteral("role_id")),
                         d.value(QStringLiteral("assign_date"))};
        // Taken as a QVariant so that a missing user, or one not stored yet, stays null and does
        // not turn into 0. checkUserRole gets it with the row's values, and the id and user_id it
        // leaves in r go back into the row.
        const QVariant current =
            QUsers->isEmpty() ? QVariant() : QUsers->value(QStringLiteral("id"));
        m_admin.checkUserRole(r, current, d.state() == DataSetState::Insert);
        d.set(QStringLiteral("id"), r.id);
        d.set(QStringLiteral("user_id"), r.userId);
    };
    QUsersRoles->beforeDelete = [this](DataSet& d) {
        // The result is not used, so a refusal has to come as an exception. The question is about
        // the user the assignment belongs to.
        m_admin.checkMayChange(d.value(QStringLiteral("user_id")));
    };
    QUsersRoles->afterScroll = [this](DataSet&) { showRoleInCombo(); };
}

// ---- letter limits ----

TFrmusersroles::LimitGroup TFrmusersroles::buildLimitGroup(QWidget* page, const QString& title,
                                                           const LimitTable& table)
{
    auto* box = new QGroupBox(title, page);
    auto* h = new QHBoxLayout(box);
    // The two editors hold the same condition, once in Farsi for reading and once as SQL. Both are
    // read only and get their text from editLimit or showLimits, which set them as a pair.
    LimitGroup g;
    h->addWidget(new QLabel(QStringLiteral("شرط"), box));
    g.farsi = new QPlainTextEdit(box);
    g.sql = new QPlainTextEdit(box);
    g.farsi->setReadOnly(true);
    g.sql->setReadOnly(true);
    g.sql->setLayoutDirection(Qt::LeftToRight);
    g.sql->hide();
    h->addWidget(g.farsi, 1);
    h->addWidget(g.sql, 1);
    auto* buttons = new QVBoxLayout;
    g.formula = new QPushButton(QStringLiteral("فرمول"), box);
    g.toggle = new QPushButton(QStringLiteral("SQL"), box);
    buttons->addWidget(g.formula);
    buttons->addWidget(g.toggle);
    buttons->addStretch();
    h->addLayout(buttons);
    // The lambdas capture plain pointers because g is a local returned by value, and a reference
    // to it would dangle. The widgets themselves live on as children of the box.
    QPlainTextEdit* farsi = g.farsi;
    QPlainTextEdit* sql = g.sql;
    QPushButton* toggle = g.toggle;
    connect(g.toggle, &QPushButton::clicked, this, [farsi, sql, toggle] {
        // The SQL view starts hidden, so the first click shows it and hides the Farsi text. The
        // button's caption names the view that the next click brings.
        const bool showSql = !sql->isVisible();
        sql->setVisible(showSql);
        farsi->setVisible(!showSql);
        toggle->setText(showSql ? QStringLiteral("فارسي") : QStringLiteral("SQL"));
    });
    // table is captured by copy, since the parameter refers to a temporary of buildLimitsPage that
    // is gone before the first click.
    connect(g.formula, &QPushButton::clicked, this,
            [this, farsi, sql, table] { editLimit(farsi, sql, table); });
    connect(farsi, &QPlainTextEdit::textChanged, this, &TFrmusersroles::limitsEdited);
    connect(sql, &QPlainTextEdit::textChanged, this, &TFrmusersroles::limitsEdited);
    page->layout()->addWidget(box);
    return g;
}

void TFrmusersroles::editLimit(QPlainTextEdit* farsi, QPlainTextEdit* sql, const LimitTable& table)
{
    // The user row goes into edit before the formula window opens, so a refusal comes up before
    // the user has spent time on a condition.
    const bool editing = guarded([&] {
        if (QUsers->isEmpty() && !QUsers->isEditing())
            QUsers->insert();
        else if (!QUsers->isEditing())
            QUsers->edit();
    });
    if (!editing) return;
    orgs::TFrmFormula editor(m_a, m_s, farsi->toPlainText(), table.name, table.alias, QString(),
                             QString(), this);
    orgs::LoadFormulaFields(editor, table.id, false);
    editor.exec();
    // Leaving the formula window without accepting changes neither text; the user row stays in
    // edit from the step above.
    if (!editor.Accepted) return;
    // Each change reaches the user row through limitsEdited.
    farsi->setPlainText(editor.UserText);
    sql->setPlainText(editor.SqlText);
}

QWidget* TFrmusersroles::buildLimitsPage()
{
    auto* page = new QWidget(this);
    // The layout installs itself on the page and must exist before the calls below, because
    // buildLimitGroup fetches it through page->layout().
    new QVBoxLayout(page);
    posts = buildLimitGroup(page, QStringLiteral(" شروط پست "),
                            {QStringLiteral("dbo.al_organ_posts"), QStringLiteral("OP"), 19});
    personnel = buildLimitGroup(page, QStringLiteral("شروط پرسنل"),
                                {QStringLiteral("dbo.p_master_1"), QStringLiteral("P"), 301});
    units = buildLimitGroup(page, QStringLiteral("شروط واحد سازماني"),
                            {QStringLiteral("dbo.b_orgs"), QStringLiteral("O"), 39});
    // Three conditions are taller than the page has room for beside the users' grid.
    return foundation::scrolledPage(page, this);
}

void TFrmusersroles::limitsEdited()
{
    // Set while showLimits fills the editors; such changes are not edits by the user.
    if (m_loading) return;
    // Read before insert, because a new row runs QUsersAfterScroll, which empties the editors.
    // With this copy the text can be put back afterwards.
    const LetterLimits typed = limitsOnPage();
    guarded([&] {
        if (QUsers->isEmpty() && !QUsers->isEditing())
            QUsers->insert();
        else if (!QUsers->isEditing())
            QUsers->edit();
        // Set after insert or edit and not before, since the scroll handler that an insert runs
        // switches the flag off.
        m_limitsDirty = true;
    });
    if (limitsOnPage() != typed) showLimits(typed); // a new row's scroll cleared them
    // Settles the flag by the real state: on if the row went into edit, off if guarded failed and
    // there is no edit that could store the limits.
    m_limitsDirty = QUsers->isEditing();
}

LetterLimits TFrmusersroles::limitsOnPage() const
{
    // The values are matched by position: posts, units, personnel, each with SQL before Farsi.
    // This must agree with the order of the fields in LetterLimits, or a condition would be stored
    // in the wrong place.
    return {posts.sql->toPlainText(),     posts.farsi->toPlainText(),
            units.sql->toPlainText(),     units.farsi->toPlainText(),
            personnel.sql->toPlainText(), personnel.farsi->toPlainText()};
}

void TFrmusersroles::showLimits(const LetterLimits& l)
{
    // setPlainText fires textChanged, which leads to limitsEdited. Without the flag, merely
    // scrolling to a user would put the row in edit.
    m_loading = true;
    posts.sql->setPlainText(l.postSql);
    posts.farsi->setPlainText(l.postFarsi);
    units.sql->setPlainText(l.orgSql);
    units.farsi->setPlainText(l.orgFarsi);
    personnel.sql->setPlainText(l.personnelSql);
    personnel.farsi->setPlainText(l.personnelFarsi);
    m_loading = false;
}

// ---- regions ----

QWidget* TFrmusersroles::buildRegionsPage()
{
    auto* page = new QWidget(this);
    auto* v = new QVBoxLayout(page);
    auto* radios = new QHBoxLayout;
    rbState = new QRadioButton(QStringLiteral("همه مناطق استان جاري"), page);
    rbPersonnel = new QRadioButton(QStringLiteral("همه مناطقي پرسنل دارند"), page);
    rbState->setChecked(true);
    radios->addWidget(rbState);
    radios->addWidget(rbPersonnel);
    radios->addStretch();
    v->addLayout(radios);
    // clicked fires once for each choice by the user, whereas toggled would fire for both buttons
    // of the pair and load the lists twice.
    connect(rbState, &QRadioButton::clicked, this, &TFrmusersroles::LoadUserRegions);
    connect(rbPersonnel, &QRadioButton::clicked, this, &TFrmusersroles::LoadUserRegions);

    auto* h = new QHBoxLayout;
    auto* held = new QVBoxLayout;
    held->addWidget(new QLabel(QStringLiteral("مناطقي که کاربر به آنها دسترسي دارد"), page));
    gridUserRegions = regionGrid(page);
    held->addWidget(gridUserRegions);
    h->addLayout(held, 1);
    auto* buttons = new QVBoxLayout;
    // Drawn mirrored in a right-to-left window, so each points at the list its region joins.
    auto* add = new QPushButton(QStringLiteral("<<"), page);
    auto* remove = new QPushButton(QStringLiteral(">>"), page);
    buttons->addStretch();
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch();
    h->addLayout(buttons);
    gridCandidates = regionGrid(page);
    h->addWidget(gridCandidates, 1);
    v->addLayout(h);
    // currentRow is -1 when nothing is selected; addRegion and removeRegion test for that, so the
    // buttons need no check of their own.
    connect(add, &QPushButton::clicked, this, [this] { addRegion(gridCandidates->currentRow()); });
    connect(remove, &QPushButton::clicked, this,
            [this] { removeRegion(gridUserRegions->currentRow()); });
    connect(gridCandidates, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { addRegion(row); });
    connect(gridUserRegions, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { removeRegion(row); });
    return page;
}

void TFrmusersroles::LoadUserRegions()
{
    const int id = currentUserId();
    // Without a stored user both grids are emptied, which also leaves addRegion and removeRegion
    // no valid row to act on.
    if (id == 0) {
        gridUserRegions->setRowCount(0);
        gridCandidates->setRowCount(0);
        return;
    }
    guarded([&] {
        fillRegionGrid(gridUserRegions, m_admin.userRegions(id));
        // The candidates depend on the chosen radio button: regions of the session's state, or
        // those that have personnel.
        fillRegionGrid(gridCandidates,
                       m_admin.regionCandidates(id, m_s.StateId,
                                                rbPersonnel->isChecked()
                                                    ? RegionCandidates::WithPersonnel
                                                    : RegionCandidates::CurrentState));
    });
}

void TFrmusersroles::addRegion(int row)
{
    if (row < 0 || row >= gridCandidates->rowCount()) return;
    guarded(
        [&] { m_admin.addRegion(currentUserId(), gridCandidates->item(row, 0)->text().toInt()); });
    // Runs whether or not the change succeeded, so both grids show what the database holds.
    // removeRegion ends in the same way.
    LoadUserRegions();
}

void TFrmusersroles::removeRegion(int row)
{
    if (row < 0 || row >= gridUserRegions->rowCount()) return;
    guarded([&] {
        m_admin.removeRegion(currentUserId(), gridUserRegions->item(row, 0)->text().toInt());
    });
    LoadUserRegions();
}

} // namespace shell
