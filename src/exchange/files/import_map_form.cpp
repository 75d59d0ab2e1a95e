/*
 * Edits the import maps, which tie a layout to a table, and the pairs of layout field and table
 * column that belong to each map. The current map drives the rest: mapChanged reopens the columns,
 * layout fields and pairs for its keys, and their rowsReset signals refill the combo boxes. Two
 * mappers bind those boxes to the current map and the current pair. New rows get their ids just
 * before they are posted. An administrator who reaches a map without pairs is offered to have them
 * inserted; other users can only browse.
 */
#include "exchange/files/import_map_form.h"

#include "core/data_columns.h"
#include "core/data_set.h"
#include "core/inbound_gate.h"
#include "core/session.h"
#include "db/connection.h"
#include "db/id_sequences.h"
#include "exchange/files/import_schema_logic.h"
#include "widgets/data_grid.h"
#include "widgets/data_navigator.h"
#include "widgets/data_prompts.h"
#include "widgets/data_set_mapper.h"
#include "widgets/persian_dialogs.h"
#include "widgets/window_fit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace exchange
{

namespace
{

// A null of type int, written to a field to clear it.
const QVariant kNoId = QVariant(QMetaType(QMetaType::Int));

// A combo box listing the rows of `source` by `textField`, bound to the id in `field`.
void mapIdCombo(DataSetMapper* mapper, QComboBox* combo, const QString& field)
{
    mapper->addMapping(
        combo, field, "currentIndex",
        [combo](const QVariant& v) {
            // Index -1 means no selection, and findData returns it too for an id that is not in
            // the list. The id is compared as a 64-bit number because fillCombo stores it that
            // way.
            return QVariant(v.isNull() ? -1 : combo->findData(v.toLongLong()));
        },
        [combo](const QVariant& i) {
            // With nothing selected the item data is invalid, and the "-" entry carries none; both
            // clear the field.
            const QVariant id = combo->itemData(i.toInt());
            return id.isValid() && !id.isNull() ? id : kNoId;
        });
}

// Adds one item per row in row order, so item r stands for row r. Refilling loses the selection,
// and since signals are blocked the mapper doesn't notice: callers must revert the mapper
// afterwards to show the bound value again.
void fillCombo(QComboBox* combo, DataSet* source, const QString& textField)
{
    // Refilling is no edit of the bound row.
    const QSignalBlocker block(combo);
    combo->clear();
    // A closed source leaves the list empty.
    if (!source->isActive()) return;
    for (int r = 0; r < source->recordCount(); ++r) {
        const QVariant id = source->value(r, source->fieldIndex(QStringLiteral("id")));
        combo->addItem(source->value(r, source->fieldIndex(textField)).toString(),
                       id.isNull() ? QVariant() : QVariant(id.toLongLong()));
    }
}

// Labelled pickers on one row, each picker taking an equal share of the width.
QHBoxLayout* pickerRow(const QList<QPair<QString, QComboBox*>>& pickers, QWidget* parent)
{
    auto* row = new QHBoxLayout;
    for (const auto& [caption, picker] : pickers) {
        row->addWidget(new QLabel(caption, parent));
        row->addWidget(picker, 1);
    }
    return row;
}

} // namespace

// Builds the data sets and widgets without opening anything; OpenImportMaps does that once the
// handlers are connected. The connection and the session are kept by reference and must outlive
// the window.
TimportMapFrm::TimportMapFrm(db::Connection& a, const foundation::Session& s, QWidget* parent)
    : QWidget(parent), m_a(a), m_s(s)
{
    setWindowTitle(QStringLiteral("نگاشت ورود جداول"));
    setLayoutDirection(Qt::RightToLeft);
    // Closing the window deletes it, so it has to be created with new.
    setAttribute(Qt::WA_DeleteOnClose);

    QTables = new DataSet(a, QStringLiteral("SELECT * FROM al_tables ORDER BY id"), {}, 0, this);
    QSchemas =
        new DataSet(a, QStringLiteral("SELECT * FROM al_import_schemas ORDER BY id"), {}, 0, this);
    QMaps = new DataSet(a, QStringLiteral("SELECT * FROM al_import_maps ORDER BY id"), {}, 0, this);
    QMaps->setUpdateTable(QStringLiteral("al_import_maps"), {QStringLiteral("id")});
    // The map row stores just the ids; the lookups show the layout's name and the table's title
    // beside them.
    QMaps->addLookupField(
        QStringLiteral("schema_name"), QStringLiteral("شماي ورود"),
        {QStringLiteral("schema_id"), QSchemas, QStringLiteral("id"), QStringLiteral("name")});
    QMaps->addLookupField(
        QStringLiteral("table_title"), QStringLiteral("نام جدول"),
        {QStringLiteral("table_id"), QTables, QStringLiteral("id"), QStringLiteral("table_title")});
    foundation::keepColumns(QMaps, {{QStringLiteral("name"), QStringLiteral("نام")},
                                    {QStringLiteral("schema_id"), QStringLiteral("کد شماي ورود")},
                                    {QStringLiteral("schema_name"), QString()},
                                    {QStringLiteral("table_id"), QStringLiteral("کد جدول")},
                                    {QStringLiteral("table_title"), QString()}});
    foundation::keepColumnWidths(QMaps, {{QStringLiteral("name"), 170},
                                         {QStringLiteral("schema_id"), 90},
                                         {QStringLiteral("schema_name"), 200},
                                         {QStringLiteral("table_id"), 70},
                                         {QStringLiteral("table_title"), 160}});
    // The first half of the union adds a "-" row with a null id, which gives the pickers a way to
    // choose no column.
    QColumns = new DataSet(a, this);
    QColumns->setSql(QStringLiteral("SELECT NULL AS id, '-' AS field_title UNION SELECT id, "
                                    "field_title FROM al_fields WHERE table_id = ? "
                                    "ORDER BY field_title"),
                     {-1});
    // The -1 holds the place of the key until mapChanged supplies the current map's values.
    QLayoutFields = new DataSet(a, this);
    QLayoutFields->setSql(QStringLiteral("SELECT * FROM al_import_schema_fields WHERE schema_id = "
                                         "? ORDER BY seq"),
                          {-1});
    QMapFields = new DataSet(a, this);
    QMapFields->setSql(
        QStringLiteral("SELECT * FROM al_import_map_fields WHERE map_id = ? ORDER BY id"), {-1});
    QMapFields->setUpdateTable(QStringLiteral("al_import_map_fields"), {QStringLiteral("id")});
    QMapFields->addLookupField(QStringLiteral("schema_field_name"),
                               QStringLiteral("نام فيلد شماي ورود"),
                               {QStringLiteral("schema_field_id"), QLayoutFields,
                                QStringLiteral("id"), QStringLiteral("name")});
    QMapFields->addLookupField(QStringLiteral("field_title"), QStringLiteral("نام فيلد جدول"),
                               {QStringLiteral("field_id"), QColumns, QStringLiteral("id"),
                                QStringLiteral("field_title")});
    foundation::keepColumns(QMapFields, {{QStringLiteral("schema_field_name"), QString()},
                                         {QStringLiteral("field_title"), QString()},
                                         {QStringLiteral("condition"), QStringLiteral("شرط")}});
    foundation::keepColumnWidths(QMapFields, {{QStringLiteral("schema_field_name"), 200},
                                              {QStringLiteral("field_title"), 200},
                                              {QStringLiteral("condition"), 300}});

    // Both grids keep three rows on a 768-high screen with narrow margins.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    // Needed before buildOtherPage is called, since that binds the key pickers through this
    // mapper.
    m_mapper = new DataSetMapper(QMaps, this);
    pages = new QTabWidget(this);
    auto* mapsPage = new QWidget(pages);
    auto* ml = new QVBoxLayout(mapsPage);
    ml->setContentsMargins(4, 4, 4, 4);
    ml->setSpacing(3);
    navMaps = new DataNavigator(mapsPage);
    navMaps->setDataSet(QMaps);
    ml->addWidget(navMaps);
    gridMaps = new DataGrid(mapsPage);
    gridMaps->setDataSet(QMaps);
    ml->addWidget(gridMaps);
    foundation::keepRowsShown(gridMaps);
    auto* cmbSchema = new QComboBox(mapsPage);
    cmbSchema->setObjectName(QStringLiteral("cmbSchema"));
    auto* cmbTable = new QComboBox(mapsPage);
    cmbTable->setObjectName(QStringLiteral("cmbTable"));
    ml->addLayout(pickerRow(
        {{QStringLiteral("شماي ورود"), cmbSchema}, {QStringLiteral("نام جدول"), cmbTable}},
        mapsPage));
    pages->addTab(mapsPage, QStringLiteral("تعريف نگاشت"));
    keyPage = buildOtherPage();
    pages->addTab(keyPage, QStringLiteral("خصوصيات ديگر"));
    chkDefault = new QCheckBox(
        QStringLiteral("اين نگاشت پيش فرض ورود و خروج به سيستم پرسنلي تحت داس است"), pages);
    m_mapper->addMapping(chkDefault, QStringLiteral("isdefault"));
    pages->addTab(chkDefault, QStringLiteral("ورود و خروج به سيستمهاي ديگر"));
    memCondition = new QPlainTextEdit(pages);
    memCondition->setLayoutDirection(Qt::LeftToRight);
    m_mapper->addMapping(memCondition, QStringLiteral("condition"), "plainText");
    pages->addTab(memCondition, QStringLiteral("شرط روي جدول ورودي "));
    layout->addWidget(pages, 1);

    // The pairs' caption stands beside their navigator, leaving the height to the grids.
    auto* pairs = new QFrame(this);
    pairs->setFrameShape(QFrame::StyledPanel);
    auto* pl = new QVBoxLayout(pairs);
    pl->setContentsMargins(4, 4, 4, 4);
    pl->setSpacing(3);
    auto* caption = new QLabel(QStringLiteral("فيلدهاي نگاشت"), pairs);
    caption->setStyleSheet(QStringLiteral("QLabel { font-weight: bold; }"));
    navPairs = new DataNavigator(pairs);
    navPairs->setDataSet(QMapFields);
    auto* pairsTop = new QHBoxLayout;
    pairsTop->addWidget(caption);
    pairsTop->addSpacing(12);
    pairsTop->addWidget(navPairs);
    pairsTop->addStretch();
    pl->addLayout(pairsTop);
    gridPairs = new DataGrid(pairs);
    gridPairs->setDataSet(QMapFields);
    // The condition is read last, after the two names it qualifies.
    connect(QMapFields, &DataSet::rowsReset, gridPairs, [this] {
        // Column indexes are logical and stay the same when a section is moved, so the present
        // place is looked up through visualIndex. After the first move the column is already last,
        // and a further reset leaves it there.
        const int condition = QMapFields->fieldIndex(QStringLiteral("condition"));
        QHeaderView* header = gridPairs->horizontalHeader();
        if (condition >= 0 && condition < header->count())
            header->moveSection(header->visualIndex(condition), header->count() - 1);
    });
    pl->addWidget(gridPairs);
    foundation::keepRowsShown(gridPairs);
    auto* cmbLayoutField = new QComboBox(pairs);
    cmbLayoutField->setObjectName(QStringLiteral("cmbLayoutField"));
    auto* cmbColumn = new QComboBox(pairs);
    cmbColumn->setObjectName(QStringLiteral("cmbColumn"));
    pl->addLayout(pickerRow({{QStringLiteral("نام فيلد شماي ورود"), cmbLayoutField},
                             {QStringLiteral("نام فيلد جدول"), cmbColumn}},
                            pairs));
    layout->addWidget(pairs, 1);

    // Has no member; the window owns it as its parent, and the handlers below hold the pointer.
    auto* pairMapper = new DataSetMapper(QMapFields, this);
    mapIdCombo(m_mapper, cmbSchema, QStringLiteral("schema_id"));
    mapIdCombo(m_mapper, cmbTable, QStringLiteral("table_id"));
    mapIdCombo(pairMapper, cmbLayoutField, QStringLiteral("schema_field_id"));
    mapIdCombo(pairMapper, cmbColumn, QStringLiteral("field_id"));
    connect(QTables, &DataSet::rowsReset, this, [this, cmbTable] {
        fillCombo(cmbTable, QTables, QStringLiteral("table_title"));
        // Only the tables this user's imports may write.
        dataprompts::runGuarded(this, m_a, [&] {
            // Removing items can change the current index, and the mapper would take that for an
            // edit of the map row.
            const QSignalBlocker block(cmbTable);
            const foundation::InboundGate gate(m_a, m_s);
            const int name = QTables->fieldIndex(QStringLiteral("table_name"));
            // Runs from the last row to the first so that the row number still matches the item
            // number after a removal: if rows 1 and 3 are refused, item 3 goes first and item 1
            // has not shifted.
            for (int r = QTables->recordCount() - 1; r >= 0; --r)
                if (!gate.tableRefusal(QTables->value(r, name).toString()).isEmpty())
                    cmbTable->removeItem(r);
        });
        // Shows the map's table again in the refilled box. If that table was removed from the
        // list, the box shows no selection while the row keeps its id.
        m_mapper->revert();
    });
    connect(QSchemas, &DataSet::rowsReset, this, [this, cmbSchema] {
        fillCombo(cmbSchema, QSchemas, QStringLiteral("name"));
        m_mapper->revert();
    });
    connect(QLayoutFields, &DataSet::rowsReset, this, [this, cmbLayoutField, pairMapper] {
        fillCombo(cmbLayoutField, QLayoutFields, QStringLiteral("name"));
        pairMapper->revert();
    });
    connect(QColumns, &DataSet::rowsReset, this, [this, cmbColumn, pairMapper] {
        // The same columns feed the pair's picker and the three key pickers, which hang on
        // different mappers, so both mappers are reverted.
        fillCombo(cmbColumn, QColumns, QStringLiteral("field_title"));
        for (QComboBox* c : cmbMaster)
            fillCombo(c, QColumns, QStringLiteral("field_title"));
        pairMapper->revert();
        m_mapper->revert();
    });

    // Comes last, when all the data sets its handlers refer to exist.
    wireMaps();
    resize(860, 640);
}

// Builds the page with the import type and the three fields compared on update. The radio buttons
// are wired by hand, while the key pickers go through m_mapper.
QWidget* TimportMapFrm::buildOtherPage()
{
    auto* page = new QWidget(pages);
    // side by side, so that the page is no taller than the maps' grid needs
    auto* l = new QHBoxLayout(page);
    auto* kind = new QGroupBox(QStringLiteral("نوع ورود داده ها "), page);
    auto* kl = new QVBoxLayout(kind);
    const QString captions[3] = {
        QStringLiteral("اضافه به انتهاي جدول"), QStringLiteral("حذف کل جدول و درج مقادير جديد"),
        QStringLiteral("اصلاح مقادير قبلي با داده هاي جديد و درج داده هاي نو")};
    for (int i = 0; i < 3; ++i) {
        rbImportType[i] = new QRadioButton(captions[i], kind);
        kl->addWidget(rbImportType[i]);
        // clicked is sent for the user's action and not for setChecked, so mapChanged can display
        // a row's type without writing to it. Button i stores i + 1, giving the values 1 to 3.
        connect(rbImportType[i], &QRadioButton::clicked, this, [this, i] {
            guarded([this, i] {
                if (QMaps->isActive() && !QMaps->isEmpty())
                    QMaps->set(QStringLiteral("import_type"), i + 1);
            });
        });
    }
    l->addWidget(kind);
    auto* keys = new QGroupBox(QStringLiteral("فيلدهاي مقايسه شونده براي بروز رساني"), page);
    auto* fl = new QFormLayout(keys);
    const QString names[3] = {QStringLiteral("فيلد اول"), QStringLiteral("فيلد دوم"),
                              QStringLiteral("فيلد سوم")};
    for (int i = 0; i < 3; ++i) {
        cmbMaster[i] = new QComboBox(keys);
        // The fields are numbered from 1: i = 0 binds master_field1 and i = 2 binds master_field3.
        mapIdCombo(m_mapper, cmbMaster[i], QStringLiteral("master_field%1").arg(i + 1));
        fl->addRow(new QLabel(names[i], keys), cmbMaster[i]);
    }
    l->addWidget(keys, 1);
    kl->addStretch();
    return page;
}

void TimportMapFrm::wireMaps()
{
    QMaps->afterScroll = [this](DataSet&) { mapChanged(); };
    // A new row has no id yet and draws one from the sequence; a row being edited keeps the id it
    // has.
    QMaps->beforePost = [this](DataSet& d) {
        if (d.isNull(QStringLiteral("id")))
            d.set(QStringLiteral("id"),
                  db::GetNextSeqId(m_a, QStringLiteral("ALIMPORTMAPS"),
                                   QStringLiteral("al_import_maps"), QStringLiteral("id")));
    };
    // Posting can change the table or the layout of the map, so the columns, layout fields and
    // pairs are loaded anew.
    QMaps->afterPost = [this](DataSet&) { mapChanged(); };
    QMapFields->beforePost = [this](DataSet& d) {
        if (d.isNull(QStringLiteral("id")))
            d.set(QStringLiteral("id"),
                  db::GetNextSeqId(m_a, QStringLiteral("ALIMPORTMAPFIELDS"),
                                   QStringLiteral("al_import_map_fields"), QStringLiteral("id")));
        // Ties the pair to the map in hand on every post, whatever the row held before.
        d.set(QStringLiteral("map_id"), QMaps->value(QStringLiteral("id")));
    };
}

void TimportMapFrm::OpenImportMaps()
{
    const bool admin = m_s.IsAdmin;
    // The rights are taken from the data sets and the grids alike. The key page is disabled as a
    // whole, because its radio buttons write to QMaps directly.
    if (!admin) {
        const QList<DataNavigator::Button> browse = {DataNavigator::First, DataNavigator::Prior,
                                                     DataNavigator::Next, DataNavigator::Last,
                                                     DataNavigator::Refresh};
        navMaps->setVisibleButtons(browse);
        navPairs->setVisibleButtons(browse);
        gridMaps->setReadOnly(true);
        gridPairs->setReadOnly(true);
        QMaps->setReadOnly(true);
        QMapFields->setReadOnly(true);
        keyPage->setEnabled(false);
    }
    pages->setCurrentIndex(0);
    guarded([this] {
        // The tables and layouts are opened ahead of the maps, whose lookup columns and pickers
        // draw on them.
        QTables->open();
        QSchemas->open();
        QMaps->open();
        // Called outright so that the dependent sets are opened, with the key -1, even when there
        // are no maps.
        mapChanged();
    });
}

// Brings everything that hangs on the current map into line with it. With no map the keys are null
// and the type is 0, which matches none of the buttons.
void TimportMapFrm::mapChanged()
{
    const bool any = QMaps->isActive() && !QMaps->isEmpty();
    const QVariant id = any ? QMaps->value(QStringLiteral("id")) : QVariant();
    const QVariant table = any ? QMaps->value(QStringLiteral("table_id")) : QVariant();
    const QVariant schema = any ? QMaps->value(QStringLiteral("schema_id")) : QVariant();
    const int kind = any ? QMaps->value(QStringLiteral("import_type")).toInt() : 0;
    for (int i = 0; i < 3; ++i)
        rbImportType[i]->setChecked(kind == i + 1);
    // The SQL text stays the same and only its parameter changes. A null key becomes -1; QColumns
    // still returns its "-" row then, since that half of the union has no condition.
    const auto reopen = [](DataSet* d, const QVariant& key) {
        d->close();
        d->setSql(d->sql(), {key.isNull() ? QVariant(-1) : key});
        d->open();
    };
    // The pairs come last, as their lookup columns take the names from the two sets opened before
    // them.
    reopen(QColumns, table);
    reopen(QLayoutFields, schema);
    reopen(QMapFields, id);
    // Asked once the current row has settled, outside the data set's own handlers.
    if (!m_offerPending && m_s.IsAdmin && QMapFields->isEmpty() && !table.isNull() &&
        !id.isNull()) {
        // Scrolling and posting can both lead here before the event loop runs again; the flag
        // keeps that to a single question.
        m_offerPending = true;
        // With the window as context, Qt drops the call if the window is destroyed first.
        QTimer::singleShot(0, this, [this] {
            // Lowered before the offer is made, so a failure or a refusal there does not block
            // later offers.
            m_offerPending = false;
            guarded([this] { offerAutoPairs(); });
        });
    }
}

void TimportMapFrm::offerAutoPairs()
{
    // The offer runs later than the check that scheduled it, and the user may have moved on or
    // begun an edit. The conditions are therefore tested again on the row that is current now.
    if (!QMaps->isActive() || QMaps->isEmpty() || QMaps->isEditing()) return;
    const QVariant id = QMaps->value(QStringLiteral("id"));
    const QVariant table = QMaps->value(QStringLiteral("table_id"));
    if (id.isNull() || table.isNull() || !QMapFields->isEmpty()) return;
    if (PersianMessageDlg(
            QStringLiteral("مي خواهيد تمام فيلدهاي جدول انتخاب شده اتوماتيک درج شوند؟"),
            MsgDlgType::Confirmation, MsgDlgButton::Yes | MsgDlgButton::No) != ModalResult::Yes)
        return;
    insertAutoPairs(m_a, id.toLongLong(), table, QMaps->value(QStringLiteral("schema_id")));
    // The pairs were written through the connection and not through this data set, so it has to
    // read them back.
    QMapFields->refresh();
}

bool TimportMapFrm::guarded(const std::function<void()>& action)
{
    return dataprompts::runGuarded(this, m_a, action);
}

} // namespace exchange
