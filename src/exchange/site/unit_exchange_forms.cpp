/*
 * Puts the unit exchange functions behind windows and dialogs, with no exchange logic of its own.
 * In the reception window a fetch fills m_rows and then the table, a transfer hands the selected
 * rows to ReceiveNewOrgs, and a success fetches again. The request window turns its checked items
 * into a NewOrgChoice for RequestNewOrg and empties itself once that succeeds. The two actions on
 * dissolved units pass dialogs in as prompts, so the exchange code can ask and report without
 * knowing a window. Both windows hold the connection and the session by reference, so these must
 * outlive them.
 */
#include "exchange/site/unit_exchange_forms.h"

#include "core/data_set.h"
#include "core/session.h"
#include "db/connection.h"
#include "widgets/persian_dialogs.h"
#include "widgets/read_only_table.h"
#include "widgets/search_dialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QVBoxLayout>

namespace exchange
{

namespace
{

// The bytes of what() are read as UTF-8, so a message in Persian letters must be stored in that
// encoding to show correctly.
QString failureText(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

// Zero-based place of the unit's name among the table's columns. It must follow the order of the
// header labels and of the cells built in fill(), because the width helpers are given this index.
constexpr int kNameColumn = 1;

} // namespace

// Fills all five prompts, so the exchange code finds none of them unset. The balloon function is
// copied into the result, which may therefore outlive the argument; whatever that function itself
// refers to must still be alive when it is called.
UnitExchangePrompts unitExchangeDialogs(const std::function<void(const QString&)>& balloon)
{
    UnitExchangePrompts p;
    p.ask = [](const QString& text) {
        // Only an explicit Yes gives true; every other result of the dialog counts as a refusal.
        return PersianMessageDlg(text, MsgDlgType::Confirmation,
                                 MsgDlgButton::Yes | MsgDlgButton::No) == ModalResult::Yes;
    };
    p.askReplace = [](const QString& text) { return AskBeforeRemoving(text); };
    p.message = [](const QString& text) { ShowPersianMessage(text); };
    p.details = [](const QString& text, const QString& details) {
        ShowMessageWithDetails(text, details);
    };
    // Without a balloon function the notice falls back to an ordinary message dialog, so it is
    // still seen.
    p.balloon = balloon ? balloon : [](const QString& text) { ShowPersianMessage(text); };
    return p;
}

// ---- TFrmupdateorg ----

TFrmupdateorg::TFrmupdateorg(db::Connection& a, const foundation::Session& s, QWidget* parent)
    : QWidget(parent), m_a(a), m_s(s)
{
    setObjectName(QStringLiteral("Frmupdateorg"));
    setWindowTitle(QStringLiteral("دريافت واحدهاي سازماني جديد"));
    setLayoutDirection(Qt::RightToLeft);
    // Closing the window deletes it. It must therefore be created with new, and a pointer kept to
    // it is invalid after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* v = new QVBoxLayout(this);
    auto* buttons = new QHBoxLayout;
    btnFetch = new QPushButton(QStringLiteral("دريافت اطلاعات از سايت"), this);
    btnFetch->setObjectName(QStringLiteral("BitBtn2"));
    btnTransfer = new QPushButton(QStringLiteral("انتقال"), this);
    btnTransfer->setObjectName(QStringLiteral("BitBtn1"));
    // Transfer stays off until a fetch has brought at least one row; BitBtn2Click switches it on
    // and off.
    btnTransfer->setEnabled(false);
    btnSelectAll = new QPushButton(QStringLiteral("انتخاب همه"), this);
    btnSelectAll->setObjectName(QStringLiteral("btnSelectAll"));
    btnClearSelection = new QPushButton(QStringLiteral("لغو انتخاب ها"), this);
    btnClearSelection->setObjectName(QStringLiteral("btnClearSelection"));
    btnSelectAll->setEnabled(false);
    btnClearSelection->setEnabled(false);
    auto* exit = new QPushButton(QStringLiteral("خروج"), this);
    for (QPushButton* b : {btnFetch, btnTransfer, btnSelectAll, btnClearSelection})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(exit);
    v->addLayout(buttons);

    grid = new QTableWidget(0, 5, this);
    grid->setObjectName(QStringLiteral("DBGrid1"));
    grid->setHorizontalHeaderLabels({QStringLiteral("کد"), QStringLiteral("نام واحد"),
                                     QStringLiteral("محل استقرار"), QStringLiteral("منطقه"),
                                     QStringLiteral("قبلا دريافت شده است؟")});
    // The titles wrap onto two lines, so that each column is as wide as what it holds and the
    // unit's name takes the rest: the window stays inside the main window's area.
    wrapTitles(grid, kNameColumn);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Each click toggles one row and keeps the others, so several units can be chosen without a
    // modifier key. As whole rows are selected, every chosen unit contributes one index per
    // column, which BitBtn1Click has to fold together.
    grid->setSelectionMode(QAbstractItemView::MultiSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setEnabled(false);
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    m_menu = new QMenu(this);
    m_menu->addAction(QStringLiteral("انتخاب همه"), grid, &QTableWidget::selectAll);
    m_menu->addAction(QStringLiteral("لغو انتخاب ها"), grid, &QTableWidget::clearSelection);
    // For a scrolling view the requested position is relative to the viewport, not to the outer
    // frame. Mapping it through the grid itself would shift the menu by the height of the header.
    connect(grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_menu->popup(grid->viewport()->mapToGlobal(at)); });
    v->addWidget(grid, 1);
    status = new QLabel(this);
    status->setObjectName(QStringLiteral("lblStatus"));
    v->addWidget(status);

    connect(btnFetch, &QPushButton::clicked, this, &TFrmupdateorg::BitBtn2Click);
    connect(btnTransfer, &QPushButton::clicked, this, &TFrmupdateorg::BitBtn1Click);
    connect(btnSelectAll, &QPushButton::clicked, grid, &QTableWidget::selectAll);
    connect(btnClearSelection, &QPushButton::clicked, grid, &QTableWidget::clearSelection);
    connect(exit, &QPushButton::clicked, this, &QWidget::close);
}

// Asks the site for the approved units and replaces the shown list by the answer. It also runs
// after a successful transfer, so it must be able to start from a table that is already filled.
void TFrmupdateorg::BitBtn2Click()
{
    // A window whose check was never set fetches without it; a check that returns false stops here
    // without a message from this method.
    if (EnsureYearUnchanged && !EnsureYearUnchanged()) return;
    const NewOrgsReply reply = FetchApprovedNewOrgs(m_s);
    // A negative result leaves m_rows, the table and the transfer button as they were, so the
    // previous list stays usable after a failed fetch.
    if (reply.result < 0) {
        ShowPersianMessage(reply.error);
        return;
    }
    // The rows must be stored before fill(), which reads them from the member.
    m_rows = reply.rows;
    fill();
    // Both conditions are needed: a reply of 40 bytes that holds no unit has a positive result but
    // an empty list, and it must end in the message below with transfer off.
    if (reply.result > 0 && !m_rows.isEmpty()) {
        status->setText(QStringLiteral(" تعداد  بايت دريافت شده ") + QString::number(reply.result));
        btnTransfer->setEnabled(true);
    } else {
        btnTransfer->setEnabled(false);
        ShowPersianMessage(
            QStringLiteral("واحد جديدي براي دريافت وجود ندارد . براي دريافت واحد جديد بايد ستاد "
                           "مرکزي مربوطه، واحد را تاييد نمايند"));
    }
}

// Rebuilds the table so that table row r shows m_rows[r]. BitBtn1Click relies on this match to
// find the chosen units, so the table must not be sorted or filtered on its own.
void TFrmupdateorg::fill()
{
    // The old selection is dropped first; otherwise rows chosen in the previous list could remain
    // selected over different units.
    grid->clearSelection();
    grid->setRowCount(int(m_rows.size()));
    // Names for the site's ids where this database knows them.
    const auto nameOf = [this](const QString& sql, const QVariant& id) {
        // An empty id gives an empty cell, while an id without a local name is shown as it is: 17
        // with no matching record appears as "17", so the user still sees what the site sent.
        if (id.isNull()) return QString();
        const QVariant name = m_a.scalar(sql, {id});
        return name.isNull() ? id.toString() : name.toString();
    };
    for (int r = 0; r < m_rows.size(); ++r) {
        const NewOrgRow& row = m_rows[r];
        // Either sign is enough: the site's own mark, or a unit with this id already in the
        // register. A row with proceed 0 whose id exists locally therefore shows as received. The
        // answer is only displayed and does not keep the row from being chosen.
        const bool received =
            row.proceed != 0 ||
            m_a.scalar(QStringLiteral("SELECT COUNT(*) FROM b_orgs WHERE id = ?"), {row.id})
                    .toLongLong() > 0;
        // The order here must match the header labels set in the constructor.
        const QStringList cells = {
            QString::number(row.id), row.name,
            nameOf(QStringLiteral("SELECT name FROM b_deploy_types WHERE id = ?"),
                   row.addressTypeId),
            nameOf(QStringLiteral("SELECT name FROM b_regions WHERE code = ?"), row.regionId),
            received ? QStringLiteral("بلي") : QStringLiteral("خير")};
        for (int c = 0; c < cells.size(); ++c)
            grid->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    // Widths are fitted only now, because they depend on the cells just written.
    fitColumnsToContents(grid, kNameColumn);
    const bool any = !m_rows.isEmpty();
    grid->setEnabled(any);
    btnSelectAll->setEnabled(any);
    btnClearSelection->setEnabled(any);
}

// Passes the selected units to ReceiveNewOrgs and shows its message, with the details when there
// are any. An empty selection is passed on as well and answered by that function.
void TFrmupdateorg::BitBtn1Click()
{
    // The set reduces the selected cells to distinct rows: rows 0 and 2 give ten indexes in five
    // columns, but only two entries.
    QSet<int> rows;
    for (const QModelIndex& i : grid->selectionModel()->selectedIndexes())
        rows.insert(i.row());
    QList<NewOrgRow> chosen;
    // Walking m_rows instead of the set keeps the chosen units in the site's order, since a QSet
    // has no defined order.
    for (int r = 0; r < m_rows.size(); ++r)
        if (rows.contains(r)) chosen << m_rows[r];
    const NewOrgsReception done = ReceiveNewOrgs(m_a, m_s, chosen);
    if (!done.details.isEmpty())
        ShowMessageWithDetails(done.message, done.details);
    else
        ShowPersianMessage(done.message);
    // The new fetch brings the list and its received column up to date. After a failure the list
    // and the selection stay, so the user can try again.
    if (done.ok) BitBtn2Click();
}

// ---- TFrmRequestNewOrg ----

TFrmRequestNewOrg::TFrmRequestNewOrg(db::Connection& a, const foundation::Session& s,
                                     QWidget* parent)
    : QDialog(parent), m_a(a), m_s(s)
{
    setObjectName(QStringLiteral("FrmRequestNewOrg"));
    setWindowTitle(QStringLiteral("درخواست واحد سازماني جديد"));
    setLayoutDirection(Qt::RightToLeft);
    auto* v = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("نام"), this));
    edName = new QLineEdit(this);
    edName->setObjectName(QStringLiteral("edName"));
    edName->setMaxLength(200);
    top->addWidget(edName, 1);
    v->addLayout(top);
    auto* lists = new QGridLayout;
    lstOrgan = checkList(
        QStringLiteral("select id,name from Kx_school_types where active = 1 order by id"));
    lstSection = checkList(
        QStringLiteral("select id,name from Kx_al_sections where active = 1 order by id"));
    lstSex =
        checkList(QStringLiteral("select id,name from Kx_sex_types where active = 1 order by id"));
    lstShift = checkList(
        QStringLiteral("select id,name from Kx_nobat_types where active = 1 order by id"));
    const QList<QPair<QString, QListWidget*>> boxes = {{QStringLiteral("نوع مرکز"), lstOrgan},
                                                       {QStringLiteral("مقطع"), lstSection},
                                                       {QStringLiteral("جنسيت"), lstSex},
                                                       {QStringLiteral("نوبت"), lstShift}};
    for (int i = 0; i < boxes.size(); ++i) {
        auto* box = new QGroupBox(boxes[i].first, this);
        auto* l = new QVBoxLayout(box);
        l->addWidget(boxes[i].second);
        lists->addWidget(box, 0, i);
    }
    v->addLayout(lists, 1);
    auto* where = new QHBoxLayout;
    where->addWidget(new QLabel(QStringLiteral("محل"), this));
    cmbLocation = new QComboBox(this);
    cmbLocation->setObjectName(QStringLiteral("cmbLocation"));
    // The first entry carries an invalid value, which choice() returns as a null location. Index 0
    // thus means that nothing is chosen, and requestClick relies on it when it empties the form.
    cmbLocation->addItem(QString(), QVariant());
    for (const auto& r :
         m_a.query(QStringLiteral("select id,name from b_deploy_types order by id")).values)
        cmbLocation->addItem(r.value(1).toString(), r.value(0));
    where->addWidget(cmbLocation, 1);
    v->addLayout(where);
    auto* buttons = new QHBoxLayout;
    btnRequest = new QPushButton(QStringLiteral("ثبت درخواست"), this);
    btnRequest->setObjectName(QStringLiteral("btnRequest"));
    btnExit = new QPushButton(QStringLiteral("خروج"), this);
    buttons->addWidget(btnRequest);
    buttons->addStretch();
    buttons->addWidget(btnExit);
    v->addLayout(buttons);
    connect(btnRequest, &QPushButton::clicked, this, &TFrmRequestNewOrg::requestClick);
    connect(btnExit, &QPushButton::clicked, this, &QDialog::reject);
    resize(720, 420);
}

// Runs a query whose first column is the id and second the name, and makes one unchecked item per
// record. The item shows the name and keeps the id in its user data, where choice() reads it.
QListWidget* TFrmRequestNewOrg::checkList(const QString& sql)
{
    auto* list = new QListWidget(this);
    for (const auto& r : m_a.query(sql).values) {
        auto* item = new QListWidgetItem(r.value(1).toString(), list);
        item->setData(Qt::UserRole, r.value(0));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // The check state has to be set explicitly: an item without one shows no check box, even
        // with the checkable flag.
        item->setCheckState(Qt::Unchecked);
    }
    return list;
}

// Collects the form as it stands, the name untrimmed and lists possibly empty. Nothing is checked
// here; RequestNewOrg does that and returns the message.
NewOrgChoice TFrmRequestNewOrg::choice() const
{
    NewOrgChoice c;
    c.name = edName->text();
    const auto checked = [](QListWidget* list) {
        QVariantList ids;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->checkState() == Qt::Checked)
                ids << list->item(i)->data(Qt::UserRole);
        return ids;
    };
    c.organs = checked(lstOrgan);
    c.sections = checked(lstSection);
    c.sexes = checked(lstSex);
    c.shifts = checked(lstShift);
    c.location = cmbLocation->currentData();
    return c;
}

void TFrmRequestNewOrg::requestClick()
{
    const UnitExchangeResult r = RequestNewOrg(m_s, choice());
    ShowPersianMessage(r.message);
    // A refused or failed request keeps all entries, so the user can correct them and send again.
    if (!r.ok) return;
    // A request sent leaves the form empty: a second click does not send it again.
    edName->clear();
    for (QListWidget* list : {lstOrgan, lstSection, lstSex, lstShift})
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setCheckState(Qt::Unchecked);
    cmbLocation->setCurrentIndex(0);
}

// ---- dissolved units ----

void ActReqDestroyedOrg(db::Connection& a, const foundation::Session& s, QWidget* parent,
                        const std::function<void(const QString&)>& balloon)
{
    const UnitExchangePrompts p = unitExchangeDialogs(balloon);
    QString key;
    // Only the candidate query and the search dialog are covered by this handler. The request
    // below runs after it, once the data set and the dialog are gone; just the copied key
    // survives.
    try {
        DataSet candidates(a, DestroyedOrgCandidatesSql(), DestroyedOrgCandidatesParams(s), 39);
        candidates.open();
        TFarsiSearchDLG dialog(parent);
        dialog.ShowForFields(&candidates, QStringLiteral("name"), QStringLiteral("id"),
                             QStringLiteral("('id','name','section_id')"));
        key = dialog.SelectedKey;
    } catch (const std::exception& e) {
        p.details(QStringLiteral("خطا در دريافت اطلاعات "), failureText(e));
        return;
    }
    RequestDestroyedOrg(a, s, key, p);
}

// The prompts are a temporary that lives until the call returns, so ReceiveMonhalOrgs must not
// keep a reference to them for later use.
void ActRecieveMonhalOrgs(db::Connection& a, const foundation::Session& s,
                          const std::function<void(const QString&)>& balloon)
{
    ReceiveMonhalOrgs(a, s, unitExchangeDialogs(balloon));
}

} // namespace exchange
