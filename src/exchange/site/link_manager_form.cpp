/*
 * Builds the settings window in code and moves values between its widgets and a LinkSettings,
 * which link_settings reads from and writes to the ini file. The constructor creates the widgets
 * and ends with FormCreate, which loads the file; saving collects the widgets again and closes the
 * window only on success. The two network pages have the same fields, but the file keeps one set
 * of endpoints, so the page in front decides what is loaded into and saved from. Resetting changes
 * widgets only, and nothing reaches the file before a save.
 */
#include "exchange/site/link_manager_form.h"

#include "platform/ini_file.h"
#include "widgets/keyboard_layout.h"
#include "widgets/persian_dialogs.h"
#include "widgets/window_fit.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace exchange
{

TFrmLinkManager::TFrmLinkManager(const QString& iniPath, bool koluRegion,
                                 const SiteAddresses& addresses, QWidget* parent)
    : QWidget(parent), iniPath_(iniPath), kolu_(koluRegion), addresses_(addresses)
{
    setObjectName(QStringLiteral("FrmLinkManager"));
    setWindowTitle(QStringLiteral("مديريت اتصال به پايگاه"));
    setLayoutDirection(Qt::RightToLeft);
    // The window deletes itself on close, so it must be created with new and a caller must not use
    // its pointer after close().
    setAttribute(Qt::WA_DeleteOnClose);

    pages = new QTabWidget(this);
    auto* connectionPage = new QWidget;
    netPages = new QTabWidget(connectionPage);
    // Both pages are built before they become tabs; addTab then takes over their widgets, which
    // buildPage creates without a parent.
    internet = buildPage(false);
    national = buildPage(true);
    netPages->addTab(internet.widget, QStringLiteral("استفاده از اينترنت"));
    netPages->addTab(national.widget, QStringLiteral("استفاده از اينترنت ملي"));
    (new QVBoxLayout(connectionPage))->addWidget(netPages);
    pages->addTab(connectionPage, QStringLiteral("مشخصات اتصال"));

    auto* dbPage = new QWidget;
    auto* servers = new QGroupBox(QStringLiteral("نام يا IP سرور هاي پايگاه داده"), dbPage);
    lstServers = new QListWidget(servers);
    lstServers->setObjectName(QStringLiteral("lstServers"));
    edtNewServer = new QLineEdit(servers);
    edtNewServer->setObjectName(QStringLiteral("edtNewServer"));
    edtNewServer->setLayoutDirection(Qt::LeftToRight);
    platform::KeyboardLayout::keepLatin(edtNewServer);
    auto* addServer = new QPushButton(QStringLiteral("درج"), servers);
    addServer->setObjectName(QStringLiteral("btnAddServer"));
    auto* delServer = new QPushButton(QStringLiteral("حذف انتخاب شده"), servers);
    delServer->setObjectName(QStringLiteral("btnDeleteServer"));
    auto* serverRow = new QHBoxLayout;
    serverRow->addWidget(new QLabel(QStringLiteral("سرور جديد"), servers));
    serverRow->addWidget(edtNewServer, 1);
    serverRow->addWidget(addServer);
    serverRow->addWidget(delServer);
    auto* serverBox = new QVBoxLayout(servers);
    serverBox->addWidget(lstServers);
    serverBox->addLayout(serverRow);
    connect(addServer, &QPushButton::clicked, this,
            [this] { lstServers->addItem(edtNewServer->text()); });
    // Deleting a QListWidgetItem also takes it out of its list. With no current item the pointer
    // is null and the delete does nothing.
    connect(delServer, &QPushButton::clicked, this, [this] { delete lstServers->currentItem(); });

    chkMultiDB = new QCheckBox(QStringLiteral("انتخاب چند پايگاه داده امکانپذير باشد"), dbPage);
    chkMultiDB->setObjectName(QStringLiteral("chkMultiDB"));

    auto* dbs = new QGroupBox(QStringLiteral("نام و عنوان پايگاه داده هاي قابل اتصال"), dbPage);
    grdDatabases = new QTableWidget(0, 2, dbs);
    grdDatabases->setObjectName(QStringLiteral("grdDatabases"));
    grdDatabases->setHorizontalHeaderLabels({QStringLiteral("نام"), QStringLiteral("عنوان")});
    grdDatabases->horizontalHeader()->setStretchLastSection(true);
    grdDatabases->setSelectionBehavior(QAbstractItemView::SelectRows);
    edtDbName = new QLineEdit(dbs);
    edtDbName->setObjectName(QStringLiteral("edtDbName"));
    edtDbName->setLayoutDirection(Qt::LeftToRight);
    platform::KeyboardLayout::keepLatin(edtDbName);
    edtDbTitle = new QLineEdit(dbs);
    edtDbTitle->setObjectName(QStringLiteral("edtDbTitle"));
    auto* addDb = new QPushButton(QStringLiteral("درج"), dbs);
    addDb->setObjectName(QStringLiteral("btnAddDatabase"));
    auto* delDb = new QPushButton(QStringLiteral("حذف انتخاب شده"), dbs);
    delDb->setObjectName(QStringLiteral("btnDeleteDatabase"));
    auto* dbRow = new QHBoxLayout;
    dbRow->addWidget(new QLabel(QStringLiteral("عنوان پايگاه داده  جديد"), dbs));
    dbRow->addWidget(edtDbName, 1);
    dbRow->addWidget(new QLabel(QStringLiteral("عنوان"), dbs));
    dbRow->addWidget(edtDbTitle, 1);
    dbRow->addWidget(addDb);
    dbRow->addWidget(delDb);
    auto* dbBox = new QVBoxLayout(dbs);
    dbBox->addWidget(grdDatabases);
    dbBox->addLayout(dbRow);
    connect(addDb, &QPushButton::clicked, this, [this] {
        const int row = grdDatabases->rowCount();
        grdDatabases->insertRow(row);
        grdDatabases->setItem(row, 0, new QTableWidgetItem(edtDbName->text()));
        grdDatabases->setItem(row, 1, new QTableWidgetItem(edtDbTitle->text()));
    });
    // currentRow() is -1 while no cell is current, so the button then leaves the table as it is.
    connect(delDb, &QPushButton::clicked, this, [this] {
        if (grdDatabases->currentRow() >= 0) grdDatabases->removeRow(grdDatabases->currentRow());
    });
    auto* dbLayout = new QVBoxLayout(dbPage);
    dbLayout->addWidget(servers);
    dbLayout->addWidget(chkMultiDB);
    dbLayout->addWidget(dbs);
    foundation::keepRowsShown(grdDatabases);
    pages->addTab(foundation::scrolledPage(dbPage),
                  QStringLiteral("اتصال هاي مختلف به پايگاه داده"));

    auto* save = new QPushButton(QStringLiteral("ذخيره و تاييد"), this);
    save->setObjectName(QStringLiteral("btnSave"));
    auto* cancel = new QPushButton(QStringLiteral("انصراف"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    // A refused save leaves the window open with what was typed, so the user can complete it and
    // try again.
    connect(save, &QPushButton::clicked, this, [this] {
        if (BtnSaveClick()) close();
    });
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages);
    layout->addLayout(buttons);
    // Comes last because it fills the tabs, lists and check box made above; called earlier it
    // would meet null pointers.
    FormCreate();
}

// Makes one network page and returns the pointers to its edits by value; the widgets themselves
// belong to the Qt parent tree. The three endpoint groups go into a scrolled content widget, while
// the reset button is put in the outer layout below it.
TFrmLinkManager::Page TFrmLinkManager::buildPage(bool nationalPage)
{
    Page p;
    p.widget = new QWidget;
    // the connections scroll where the window is lower than them; the reset stays in view
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->addWidget(new QLabel(nationalPage
                                     ? QStringLiteral("تنظيمات به منظور استفاده از اينترنت ملي")
                                     : QStringLiteral("تنظيمات به منظور استفاده از اينترنت"),
                                 content));
    // Prefix and key together give each edit its own object name across both pages: the
    // headquarters address is internetSetadUrl on one and nationalSetadUrl on the other.
    const QString prefix = nationalPage ? QStringLiteral("national") : QStringLiteral("internet");
    // Adds one titled box to the content layout and stores its three edits in `e`, which is a
    // member of the page being built, so fillPage and readPage can reach them later.
    auto group = [&](const QString& title, const QString& key, EndpointEdits& e) {
        auto* box = new QGroupBox(title, content);
        auto* form = new QFormLayout(box);
        e.url = new QLineEdit(box);
        e.url->setObjectName(prefix + key + QStringLiteral("Url"));
        e.url->setLayoutDirection(Qt::LeftToRight);
        platform::KeyboardLayout::keepLatin(e.url);
        e.port = new QSpinBox(box);
        e.port->setObjectName(prefix + key + QStringLiteral("Port"));
        // The spin box clamps what it is given, so a port of 70000 in the file shows as 65535 and
        // is saved as that. Zero is accepted, and is also what a missing or non-numeric port reads
        // as.
        e.port->setRange(0, 65535);
        e.proxy = new QSpinBox(box);
        e.proxy->setObjectName(prefix + key + QStringLiteral("Proxy"));
        e.proxy->setRange(0, 65535);
        form->addRow(QStringLiteral("آدرس "), e.url);
        form->addRow(QStringLiteral("پورت"), e.port);
        form->addRow(QStringLiteral("پورت Proxy"), e.proxy);
        layout->addWidget(box);
    };
    group(QStringLiteral("مشخصات اتصال به پايگاه استان"), QStringLiteral("State"), p.state);
    group(QStringLiteral("مشخصات اتصال به  ستاد"), QStringLiteral("Setad"), p.setad);
    group(QStringLiteral("مشخصات اتصال به پايگاه مرکزي"), QStringLiteral("DataCenter"),
          p.dataCenter);
    auto* reset =
        new QPushButton(nationalPage ? QStringLiteral("بازگشت به مقادير اوليه اينترنت ملي")
                                     : QStringLiteral("بازگشت به مقادير اوليه"),
                        p.widget);
    reset->setObjectName(prefix + QStringLiteral("Reset"));
    // Captures the page flag and not the local `p`, which is gone once this method returns;
    // BtnResetClick finds the stored page again from the flag.
    connect(reset, &QPushButton::clicked, this,
            [this, nationalPage] { BtnResetClick(nationalPage); });
    layout->addStretch();
    auto* outer = new QVBoxLayout(p.widget);
    outer->setContentsMargins(0, 0, 0, 0);
    // The stretch of 1 gives the spare height to the scrolled part, and the button keeps its own
    // height under it.
    outer->addWidget(foundation::scrolledPage(content), 1);
    outer->addWidget(reset, 0, Qt::AlignLeft);
    return p;
}

// Puts the three endpoints of `s` in the edits of one page; the other page is not touched. The
// pairing here and in readPage must stay the same, or an address would be saved under another
// site's section.
void TFrmLinkManager::fillPage(Page& page, const LinkSettings& s)
{
    const std::pair<EndpointEdits*, const LinkEndpoint*> pairs[] = {
        {&page.state, &s.state}, {&page.setad, &s.setad}, {&page.dataCenter, &s.dataCenter}};
    for (const auto& [edits, value] : pairs) {
        edits->url->setText(value->url);
        edits->port->setValue(value->port);
        edits->proxy->setValue(value->proxy);
    }
}

// The reverse of fillPage. The address is trimmed, so one made of spaces counts as empty when
// writeLinkSettings looks for at least one address.
void TFrmLinkManager::readPage(const Page& page, LinkSettings& s) const
{
    const std::pair<const EndpointEdits*, LinkEndpoint*> pairs[] = {
        {&page.state, &s.state}, {&page.setad, &s.setad}, {&page.dataCenter, &s.dataCenter}};
    for (const auto& [edits, value] : pairs)
        *value = {edits->url->text().trimmed(), edits->port->value(), edits->proxy->value()};
}

// Loads the file into the widgets. The stored choice picks the front tab, and the endpoints go to
// that page alone; the other page keeps what it had, which is empty fields and zero ports when the
// window opens.
void TFrmLinkManager::FormCreate()
{
    const platform::IniFile ini(iniPath_);
    const LinkSettings s = readLinkSettings(ini);
    netPages->setCurrentIndex(s.national ? 1 : 0);
    fillPage(s.national ? national : internet, s);
    chkMultiDB->setChecked(s.multiDB);
    // Emptied first, as is the server list below, so that a second call shows the file's entries
    // once and does not add them again.
    grdDatabases->setRowCount(0);
    for (const auto& d : s.databases) {
        const int row = grdDatabases->rowCount();
        grdDatabases->insertRow(row);
        grdDatabases->setItem(row, 0, new QTableWidgetItem(d.first));
        grdDatabases->setItem(row, 1, new QTableWidgetItem(d.second));
    }
    lstServers->clear();
    lstServers->addItems(s.servers);
}

// Collects the widgets into a fresh LinkSettings, starting from the tab in front: what was typed
// on the other page is not saved. Both refusals show a message and return false: no address on the
// page, or a file that could not be written.
bool TFrmLinkManager::BtnSaveClick()
{
    LinkSettings s;
    s.national = netPages->currentIndex() == 1;
    readPage(s.national ? national : internet, s);
    s.multiDB = chkMultiDB->isChecked();
    for (int i = 0; i < lstServers->count(); ++i)
        s.servers << lstServers->item(i)->text();
    for (int r = 0; r < grdDatabases->rowCount(); ++r) {
        // A table cell without an item gives a null pointer; it is read as an empty text, so name
        // and title stay paired for each row.
        auto text = [&](int c) {
            return grdDatabases->item(r, c) ? grdDatabases->item(r, c)->text() : QString();
        };
        s.databases.append({text(0), text(1)});
    }
    platform::IniFile ini(iniPath_);
    if (!writeLinkSettings(ini, s)) {
        ::ShowPersianMessage(QStringLiteral("لطفا اطلاعات را كامل فرماييد"));
        return false;
    }
    // writeLinkSettings only sets values in the ini object; this call is what puts them in the
    // file, and its failure is reported with the path.
    if (!ini.save()) {
        ::ShowPersianMessage(QStringLiteral("فايل تنظيمات ذخيره نشد: ") + iniPath_);
        return false;
    }
    return true;
}

// Works on the page whose button was pressed. Only the endpoints of the temporary settings are
// used; the servers and databases on the other tab are left alone.
void TFrmLinkManager::BtnResetClick(bool nationalPage)
{
    Page& page = nationalPage ? national : internet;
    LinkSettings s;
    resetLinkEndpoints(s, nationalPage, kolu_, addresses_);
    fillPage(page, s);
}

} // namespace exchange
