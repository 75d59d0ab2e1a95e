/*
 * Edits data versions and the tables that belong to each of them. Control runs one way:
 * fillVersions reloads the version grid and settles on a row, selectVersion turns that row into
 * m_version and the edit boxes, and fillLists rebuilds both table lists for m_version. The buttons
 * write to the database first and reload only after the write succeeded, so what they change on
 * screen is read back from the database. An m_version of 0 means that no version is selected.
 * While the grids are being filled, m_filling keeps their change signals from acting.
 */
#include "exchange/site/sync_versions_form.h"

#include "core/session.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "db/rows.h"
#include "exchange/site/sync_class.h"
#include "exchange/site/sync_form_cells.h"
#include "platform/jalali.h"
#include "widgets/data_prompts.h"
#include "widgets/formula_form.h"
#include "widgets/persian_dialogs.h"
#include "widgets/read_only_table.h"
#include "widgets/small_routines.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace orgs
{

// Builds the widgets and connections only; no query runs here, so the form stays empty until
// OpenSyncVersions is called.
TFrmSyncVersions::TFrmSyncVersions(db::Connection& a, const foundation::Session&, QWidget* parent)
    : QWidget(parent), m_a(a)
{
    setObjectName(QStringLiteral("FrmSyncVersions"));
    // Closing the form destroys it, so a pointer to it must not be used after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    setLayoutDirection(Qt::RightToLeft);
    setWindowTitle(QStringLiteral("ساخت نسخه هاي اطلاعات"));
    resize(900, 560);
    grdVersions =
        makeReadOnlyTable(this, {QStringLiteral("نام"), QStringLiteral("تاريخ")}, "grdVersions");
    grdVersions->setColumnWidth(0, 220);
    edtName = new QLineEdit(this);
    edtName->setObjectName(QStringLiteral("edtName"));
    edtDate = new QLineEdit(this);
    edtDate->setObjectName(QStringLiteral("edtDate"));
    edtDate->setPlaceholderText(QStringLiteral("yyyy/mm/dd"));
    btnNew = new QPushButton(QStringLiteral("جديد"), this);
    btnSave = new QPushButton(QStringLiteral("ذخيره"), this);
    btnDelete = new QPushButton(QStringLiteral("حذف"), this);
    lstRemaining = new QListWidget(this);
    lstRemaining->setObjectName(QStringLiteral("lstRemaining"));
    grdChosen = makeReadOnlyTable(
        this, {QStringLiteral("ترتيب"), QStringLiteral("كد جدول"), QStringLiteral("عنوان جدول")},
        "grdChosen");
    // This opens the whole grid for editing; fillLists then takes the editable flag from the cells
    // of columns 1 and 2, which keeps the table code and title fixed while the order in column 0
    // can be typed.
    grdChosen->setEditTriggers(QAbstractItemView::DoubleClicked |
                               QAbstractItemView::EditKeyPressed);
    grdChosen->setColumnWidth(0, 50);
    grdChosen->setColumnWidth(1, 60);
    // The remaining tables stand on the right and the chosen ones on the left, so "<" points
    // the way a table moves; a left-to-right mark keeps the arrows from being mirrored.
    const QString ltr(QChar(0x200E));
    btnAdd = new QPushButton(ltr + QStringLiteral("<") + ltr, this);
    btnAddAll = new QPushButton(ltr + QStringLiteral("<<") + ltr, this);
    btnRemove = new QPushButton(ltr + QStringLiteral(">") + ltr, this);
    btnRemoveAll = new QPushButton(ltr + QStringLiteral(">>") + ltr, this);

    auto* versionBox = new QFormLayout;
    versionBox->addRow(QStringLiteral("نام"), edtName);
    versionBox->addRow(QStringLiteral("تاريخ"), edtDate);
    auto* versionButtons = new QHBoxLayout;
    versionButtons->addWidget(btnNew);
    versionButtons->addWidget(btnSave);
    versionButtons->addWidget(btnDelete);
    versionButtons->addStretch();
    auto* top = new QVBoxLayout;
    top->addWidget(grdVersions, 1);
    top->addLayout(versionBox);
    top->addLayout(versionButtons);

    auto* arrows = new QVBoxLayout;
    arrows->addStretch();
    for (QPushButton* b : {btnAdd, btnAddAll, btnRemove, btnRemoveAll})
        arrows->addWidget(b);
    arrows->addStretch();
    auto* chosenBox = new QVBoxLayout;
    chosenBox->addWidget(new QLabel(QStringLiteral("جداول انتخاب شده"), this));
    chosenBox->addWidget(grdChosen, 1);
    auto* remainingBox = new QVBoxLayout;
    remainingBox->addWidget(new QLabel(QStringLiteral("جداول باقي مانده"), this));
    remainingBox->addWidget(lstRemaining, 1);
    auto* lists = new QHBoxLayout;
    // Under the right-to-left layout the first part added stands rightmost. Swapping the remaining
    // and chosen boxes here would make the arrow captions point the wrong way.
    lists->addLayout(remainingBox, 1);
    lists->addLayout(arrows);
    lists->addLayout(chosenBox, 1);
    auto* v = new QHBoxLayout(this);
    v->addLayout(top, 2);
    v->addLayout(lists, 3);

    // Filling the grid also moves its current cell. Without the m_filling test, fillVersions would
    // load a version's lists from a half-built grid and then load them again.
    connect(grdVersions, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (!m_filling) selectVersion(row);
    });
    connect(btnNew, &QPushButton::clicked, this, [this] { insertVersion(); });
    connect(btnSave, &QPushButton::clicked, this, [this] { updateVersion(); });
    connect(btnDelete, &QPushButton::clicked, this, &TFrmSyncVersions::deleteVersion);
    connect(btnAdd, &QPushButton::clicked, this, &TFrmSyncVersions::addOne);
    connect(btnAddAll, &QPushButton::clicked, this, &TFrmSyncVersions::addAll);
    connect(btnRemove, &QPushButton::clicked, this, &TFrmSyncVersions::removeOne);
    connect(btnRemoveAll, &QPushButton::clicked, this, &TFrmSyncVersions::removeAll);
    connect(lstRemaining, &QListWidget::itemDoubleClicked, this, &TFrmSyncVersions::addOne);
    // A double click in column 0 opens the order for editing, so only the other columns take it as
    // a removal.
    connect(grdChosen, &QTableWidget::cellDoubleClicked, this, [this](int, int column) {
        if (column != 0) removeOne();
    });
    // itemChanged fires for cells set by code as well as for typed ones, hence the m_filling test.
    // The table id comes from column 1 of the same row. Typing "12" stores 12, while a blank or a
    // text that is no whole number stores null. The lists are not reloaded here, so the rows keep
    // their places until the next fillLists.
    connect(grdChosen, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (m_filling || item->column() != 0 || m_version == 0) return;
        const int table = grdChosen->item(item->row(), 1)->text().toInt();
        bool ok = false;
        const int seq = item->text().trimmed().toInt(&ok);
        dataprompts::runGuarded(this, m_a, [&] {
            exchange::setVersionTableSeq(m_a, m_version, table, ok ? QVariant(seq) : QVariant());
        });
    });
}

// Passing 0 asks for no particular version, which leaves the first row selected.
void TFrmSyncVersions::OpenSyncVersions()
{
    fillVersions(0);
}

// Reloads the grid and selects the version with the given id, or the first row when that id is not
// among the rows. The current cell is set while m_filling is still on, and selectVersion is then
// called directly: the signal would stay silent if the row number had not changed, even though
// another version may now stand in that row.
void TFrmSyncVersions::fillVersions(int selectId)
{
    m_filling = true;
    db::Rows rows;
    dataprompts::runGuarded(this, m_a, [&] {
        rows = m_a.query(
            QStringLiteral("SELECT id, name, verdate FROM al_sync_versions ORDER BY verdate, id"));
    });
    grdVersions->setRowCount(rows.size());
    // With ids 4, 7 and 9, a selectId of 7 ends with row 1 and an unknown id stays at row 0. An
    // empty result gives -1, which selectVersion takes as no version.
    int select = rows.isEmpty() ? -1 : 0;
    for (int i = 0; i < rows.size(); ++i) {
        // The version id travels with the name cell; selectVersion reads it back from there under
        // Qt::UserRole.
        grdVersions->setItem(i, 0, syncui::cell(rows.value(i, 1).toString(), rows.value(i, 0)));
        grdVersions->setItem(i, 1, syncui::cell(syncui::jalaliOf(rows.value(i, 2))));
        if (rows.value(i, 0).toInt() == selectId) select = i;
    }
    grdVersions->setCurrentCell(select, 0);
    m_filling = false;
    selectVersion(select);
}

// Makes the given row the current version. A negative row, or one without an item, sets m_version
// to 0 and empties both boxes and both lists. Text typed in the boxes but not saved is replaced.
void TFrmSyncVersions::selectVersion(int row)
{
    const QTableWidgetItem* item = row >= 0 ? grdVersions->item(row, 0) : nullptr;
    m_version = item ? item->data(Qt::UserRole).toInt() : 0;
    edtName->setText(item ? item->text() : QString());
    edtDate->setText(item ? grdVersions->item(row, 1)->text() : QString());
    fillLists();
}

// Rebuilds the remaining and the chosen tables from the database for m_version. Both lists are
// emptied first, so with no version they simply stay empty.
void TFrmSyncVersions::fillLists()
{
    // Setting the order cells below raises itemChanged; without this flag each filled cell would
    // be written straight back to the database as if it had been typed.
    m_filling = true;
    lstRemaining->clear();
    grdChosen->setRowCount(0);
    if (m_version != 0) {
        dataprompts::runGuarded(this, m_a, [this] {
            for (const exchange::SyncVersionTable& t :
                 exchange::remainingVersionTables(m_a, m_version)) {
                // Giving the list as parent both appends the item and hands its ownership to the
                // list.
                auto* item = new QListWidgetItem(t.title, lstRemaining);
                item->setData(Qt::UserRole, t.tableId);
            }
            const QList<exchange::SyncVersionTable> chosen =
                exchange::chosenVersionTables(m_a, m_version);
            grdChosen->setRowCount(int(chosen.size()));
            for (int i = 0; i < chosen.size(); ++i) {
                grdChosen->setItem(i, 0, syncui::cell(chosen[i].seq.toString()));
                auto* id = syncui::cell(QString::number(chosen[i].tableId));
                id->setFlags(id->flags() & ~Qt::ItemIsEditable);
                auto* title = syncui::cell(chosen[i].title);
                title->setFlags(title->flags() & ~Qt::ItemIsEditable);
                grdChosen->setItem(i, 1, id);
                grdChosen->setItem(i, 2, title);
            }
        });
    }
    // The buttons follow the row counts. As both lists are empty when m_version is 0, this also
    // disables all four when no version is selected.
    btnAdd->setEnabled(lstRemaining->count() > 0);
    btnAddAll->setEnabled(lstRemaining->count() > 0);
    btnRemove->setEnabled(grdChosen->rowCount() > 0);
    btnRemoveAll->setEnabled(grdChosen->rowCount() > 0);
    m_filling = false;
}

// Reads the date box into *date and returns whether the input can be used. An empty box is allowed
// and gives a null date; a valid Jalali date becomes midnight of that day. On a bad date the user
// is told, the focus goes to the box and *date is left untouched, so callers must stop on false.
bool TFrmSyncVersions::readDate(QDateTime* date)
{
    const QString typed = edtDate->text().trimmed();
    if (typed.isEmpty()) {
        *date = QDateTime();
        return true;
    }
    const std::optional<QDate> day = typedJalaliDate(typed);
    if (!day) {
        ShowPersianMessage(QStringLiteral("تاريخ نسخه درست نيست"));
        edtDate->setFocus();
        return false;
    }
    *date = QDateTime(*day, QTime(0, 0));
    return true;
}

// Adds a new version from the boxes as they stand, even when they show an existing one. The name
// is checked before the date, so the user gets one message at a time, and nothing is written until
// both pass. Returns true only after the write and the reload.
bool TFrmSyncVersions::insertVersion()
{
    const QString name = edtName->text().trimmed();
    if (name.isEmpty()) {
        ShowPersianMessage(QStringLiteral("نام نسخه را وارد كنيد"));
        edtName->setFocus();
        return false;
    }
    QDateTime date;
    if (!readDate(&date)) return false;
    int id = 0;
    if (!dataprompts::runGuarded(this, m_a,
                                 [&] { id = exchange::insertSyncVersion(m_a, name, date); }))
        return false;
    // Reloading with the id just returned makes the new version the current one, ready for tables
    // to be added.
    fillVersions(id);
    return true;
}

// Saves the boxes into the current version. With none selected it becomes an insert, so the first
// version can be made with the save button too.
bool TFrmSyncVersions::updateVersion()
{
    if (m_version == 0) return insertVersion();
    QDateTime date;
    if (!readDate(&date)) return false;
    const int id = m_version;
    if (!dataprompts::runGuarded(this, m_a, [&] {
            exchange::updateSyncVersion(m_a, id, edtName->text().trimmed(), date);
        }))
        return false;
    // The grid is ordered by date, so a changed date can move the row; selecting by id rather than
    // by row keeps the same version current.
    fillVersions(id);
    return true;
}

// Deletes the current version once the user answers yes, then falls back to the first one left. If
// the delete fails the form is not reloaded and the selection stands.
void TFrmSyncVersions::deleteVersion()
{
    if (m_version == 0) return;
    if (PersianRemovalDlg(QStringLiteral("آيا نسخه حذف شود؟"), MsgDlgType::Confirmation,
                          MsgDlgButton::Yes | MsgDlgButton::No) != ModalResult::Yes)
        return;
    const int id = m_version;
    if (dataprompts::runGuarded(this, m_a, [&] { exchange::deleteSyncVersion(m_a, id); }))
        fillVersions(0);
}

// Serves both the "<" button and a double click. With no current item it takes the first one, so
// repeated clicks can move tables over without picking each.
void TFrmSyncVersions::addOne()
{
    QListWidgetItem* item = lstRemaining->currentItem();
    if (!item && lstRemaining->count()) item = lstRemaining->item(0);
    if (!item || m_version == 0) return;
    const int table = item->data(Qt::UserRole).toInt();
    if (dataprompts::runGuarded(this, m_a,
                                [&] { exchange::addVersionTables(m_a, m_version, {table}); }))
        fillLists();
}

// Collects the ids from the list as shown and sends them in one call, so the lists are rebuilt
// once rather than after each table.
void TFrmSyncVersions::addAll()
{
    QList<int> tables;
    for (int i = 0; i < lstRemaining->count(); ++i)
        tables << lstRemaining->item(i)->data(Qt::UserRole).toInt();
    if (tables.isEmpty() || m_version == 0) return;
    if (dataprompts::runGuarded(this, m_a,
                                [&] { exchange::addVersionTables(m_a, m_version, tables); }))
        fillLists();
}

// The counterpart of addOne, with the same fallback to the first row. Here the table id is read
// from the text of column 1, not from item data, so that column must keep holding the plain
// number.
void TFrmSyncVersions::removeOne()
{
    int row = grdChosen->currentRow();
    if (row < 0 && grdChosen->rowCount()) row = 0;
    if (row < 0 || m_version == 0) return;
    const int table = grdChosen->item(row, 1)->text().toInt();
    if (dataprompts::runGuarded(this, m_a,
                                [&] { exchange::removeVersionTables(m_a, m_version, {table}); }))
        fillLists();
}

// Gathers all ids before the call because fillLists empties the grid they are read from.
void TFrmSyncVersions::removeAll()
{
    QList<int> tables;
    for (int i = 0; i < grdChosen->rowCount(); ++i)
        tables << grdChosen->item(i, 1)->text().toInt();
    if (tables.isEmpty() || m_version == 0) return;
    if (dataprompts::runGuarded(this, m_a,
                                [&] { exchange::removeVersionTables(m_a, m_version, tables); }))
        fillLists();
}

} // namespace orgs
