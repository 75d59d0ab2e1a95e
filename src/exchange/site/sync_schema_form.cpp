/*
 * Lets the user list, edit, save and delete the sync schemas of one site level. OpenSchemas sets
 * the level and fills the combos, then fillGrid loads the schemas and selectSchema copies one row
 * into m_current. The controls are filled from m_current and read back into it on saving, while
 * the condition goes straight from its editor to m_current. m_filling is up while code fills the
 * widgets, so that their change signals do not start a second load. OpenSchemas must run first,
 * since the constructor leaves the table and run type combos empty.
 */
#include "exchange/site/sync_schema_form.h"

#include "core/region_scope.h"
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
#include "widgets/window_fit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <functional>

namespace orgs
{

namespace
{
// Counts from 0 in the title list the constructor gives the grid; moving the table title there
// means changing this number too.
constexpr int kSchemaTableColumn = 1;
} // namespace

// Builds and connects the widgets but reads nothing from the database. The connections come last,
// so filling the fixed combos here calls no handler.
TFrmSyncSchema::TFrmSyncSchema(db::Connection& a, const foundation::Session& s, QWidget* parent)
    : QWidget(parent), m_a(a), m_s(s)
{
    setObjectName(QStringLiteral("FrmSyncSchema"));
    // Closing the window deletes it, so it must be created with new, and a caller must not use its
    // pointer after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    setLayoutDirection(Qt::RightToLeft);
    resize(1200, 620);

    grdSchemas =
        makeReadOnlyTable(this,
                          {QStringLiteral("كد جدول"), QStringLiteral("جدول "),
                           QStringLiteral("ترتيب"), QStringLiteral("تاريخ اجباري بروز رساني")},
                          "grdSchemas");
    grdSchemas->setWordWrap(false);
    // every column whole beside the settings: the table's name takes what is left
    wrapTitles(grdSchemas, kSchemaTableColumn);
    // No rows exist yet, so this measures the titles alone; fillGrid calls it again once the cells
    // are in.
    fitSchemaColumns();
    btnNew = new QPushButton(QStringLiteral("جديد"), this);
    btnNew->setObjectName(QStringLiteral("btnNew"));
    btnSave = new QPushButton(QStringLiteral("ذخيره"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnDelete = new QPushButton(QStringLiteral("حذف"), this);
    btnDelete->setObjectName(QStringLiteral("btnDelete"));

    edtName = new QLineEdit(this);
    cmbTable = new QComboBox(this);
    cmbTable->setObjectName(QStringLiteral("cmbTable"));
    spnSeq = new QSpinBox(this);
    spnSeq->setRange(0, 100000);
    cmbRunType = new QComboBox(this);
    cmbRunType->setObjectName(QStringLiteral("cmbRunType"));
    lblTarget = new QLabel(QStringLiteral("نوع پايگاه داده مقصد"), this);
    cmbTarget = new QComboBox(this);
    cmbTarget->setObjectName(QStringLiteral("cmbTarget"));
    // The number beside each text is what a schema holds, and setComboValue finds the entry by it.
    // Entries may change places, but their numbers must stay.
    cmbTarget->addItem(QStringLiteral("پايگاه داده ستاد"), 1);
    cmbTarget->addItem(QStringLiteral("پايگاه داده استان"), 2);
    chkStartup =
        new QCheckBox(QStringLiteral("اين تنظيم هنگام ورود سيستم اتوماتيک انجام مي شود"), this);
    chkStartup->setObjectName(QStringLiteral("chkStartup"));
    grpPeriod = new QGroupBox(QStringLiteral("زمان اجرا"), this);
    grpPeriod->setObjectName(QStringLiteral("grpPeriod"));
    cmbPeriodType = new QComboBox(grpPeriod);
    const QStringList periods{QStringLiteral("ساعت"), QStringLiteral("روز"), QStringLiteral("هفته"),
                              QStringLiteral("ماه"),  QStringLiteral("فصل"), QStringLiteral("سال")};
    // The codes follow the order of the titles: hour is 1, day 2, week 3, month 4, season 5 and
    // year 6. A title put in the middle would shift the meaning of the codes already saved.
    for (int i = 0; i < periods.size(); ++i)
        cmbPeriodType->addItem(periods[i], i + 1);
    spnPeriodCount = new QSpinBox(grpPeriod);
    spnPeriodCount->setRange(0, 10000);
    // Qt shows this text in place of the minimum, so 0 looks blank. It is a space because an empty
    // string would switch the special text off. readControls turns the 0 into NULL.
    spnPeriodCount->setSpecialValueText(QStringLiteral(" "));
    edtForceDate = new QLineEdit(grpPeriod);
    edtForceDate->setObjectName(QStringLiteral("edtForceDate"));
    edtForceDate->setPlaceholderText(QStringLiteral("yyyy/mm/dd"));
    auto* period = new QFormLayout(grpPeriod);
    period->addRow(QStringLiteral("دوره زماني"), cmbPeriodType);
    period->addRow(QStringLiteral("تعداد دوره"), spnPeriodCount);
    period->addRow(QStringLiteral("تاريخ اجباري بروز رساني"), edtForceDate);

    cmbImportType = new QComboBox(this);
    cmbImportType->setObjectName(QStringLiteral("cmbImportType"));
    // Code 1 empties the table and inserts the new rows; code 2 updates the rows already there and
    // inserts the new ones.
    cmbImportType->addItem(QStringLiteral("حذف کل جدول و درج مقادير جديد"), 1);
    cmbImportType->addItem(QStringLiteral("اصلاح مقادير قبلي با داده هاي جديد و درج داده هاي نو"),
                           2);
    const QString keyTitles[3] = {QStringLiteral("فيلد اول"), QStringLiteral("فيلد دوم"),
                                  QStringLiteral("فيلد سوم")};
    chkStarFields = new QCheckBox(QStringLiteral(" همه فيلدهاي جدول بروز رساني شوند"), this);
    chkStarFields->setObjectName(QStringLiteral("chkStarFields"));
    grpFields = new QGroupBox(QStringLiteral("انتخاب فيلدهاي جدول براي بروز رساني"), this);
    grpFields->setObjectName(QStringLiteral("grpFields"));
    lstFields = new QListWidget(grpFields);
    lstFields->setObjectName(QStringLiteral("lstFields"));
    cmbField = new QComboBox(grpFields);
    cmbField->setObjectName(QStringLiteral("cmbField"));
    auto* btnAddField = new QPushButton(QStringLiteral("افزودن"), grpFields);
    btnAddField->setObjectName(QStringLiteral("btnAddField"));
    auto* btnRemoveField = new QPushButton(QStringLiteral("حذف فيلد"), grpFields);
    btnRemoveField->setObjectName(QStringLiteral("btnRemoveField"));
    auto* fields = new QVBoxLayout(grpFields);
    auto* fieldPick = new QHBoxLayout;
    fieldPick->addWidget(cmbField, 1);
    fieldPick->addWidget(btnAddField);
    fieldPick->addWidget(btnRemoveField);
    fields->addLayout(fieldPick);
    fields->addWidget(lstFields, 1);

    // the condition's long caption wraps on its lines inside the group, so that the column
    // leaves the settings the room their choices need
    auto* grpCondition = new QGroupBox(this);
    auto* conditionCaption = new QLabel(
        QStringLiteral("رکوردهايي از جدول در بروز رساني شرکت کنند که در شرط زير صدق مي کنند"),
        grpCondition);
    conditionCaption->setObjectName(QStringLiteral("lblCondition"));
    conditionCaption->setWordWrap(true);
    mmoCondition = new QPlainTextEdit(grpCondition);
    mmoCondition->setObjectName(QStringLiteral("mmoCondition"));
    // The text is one half of a pair, the wording and its SQL; it changes through editCondition
    // alone, which sets both together.
    mmoCondition->setReadOnly(true);
    btnToggleSql = new QPushButton(QStringLiteral("SQL"), grpCondition);
    btnToggleSql->setObjectName(QStringLiteral("btnToggleSql"));
    btnEditCondition = new QPushButton(QStringLiteral("ويرايش"), grpCondition);
    btnEditCondition->setObjectName(QStringLiteral("btnEditCondition"));
    auto* condition = new QVBoxLayout(grpCondition);
    condition->addWidget(conditionCaption);
    condition->addWidget(mmoCondition, 1);
    auto* conditionButtons = new QHBoxLayout;
    conditionButtons->addWidget(btnEditCondition);
    conditionButtons->addWidget(btnToggleSql);
    conditionButtons->addStretch();
    condition->addLayout(conditionButtons);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("نام"), edtName);
    form->addRow(QStringLiteral("جدول"), cmbTable);
    form->addRow(QStringLiteral("ترتيب"), spnSeq);
    form->addRow(QStringLiteral("نحوه اجراي زمانبندي"), cmbRunType);
    form->addRow(lblTarget, cmbTarget);
    form->addRow(QStringLiteral("نوع بروز رساني"), cmbImportType);
    for (int k = 0; k < 3; ++k) {
        // Array index k runs from 0 to 2 while the object names run from cmbKey1 to cmbKey3.
        cmbKey[k] = new QComboBox(this);
        cmbKey[k]->setObjectName(QStringLiteral("cmbKey%1").arg(k + 1));
        form->addRow(keyTitles[k], cmbKey[k]);
    }
    auto* detail = new QVBoxLayout;
    detail->addLayout(form);
    detail->addWidget(chkStartup);
    detail->addWidget(grpPeriod);
    detail->addWidget(chkStarFields);
    detail->addStretch();
    auto* right = new QVBoxLayout;
    right->addWidget(grdSchemas, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnNew);
    buttons->addWidget(btnSave);
    buttons->addWidget(btnDelete);
    buttons->addStretch();
    right->addLayout(buttons);
    auto* left = new QVBoxLayout;
    left->addWidget(grpFields, 1);
    left->addWidget(grpCondition, 1);
    // the schema's settings scroll when a timed schema's period makes them taller than the window
    auto* detailPage = new QWidget;
    // Setting the layout makes detailPage the parent of the widgets in it. The search below relies
    // on that: most of these combos were created with the form as parent and would not be found
    // before this line.
    detailPage->setLayout(detail);
    // the settings take the width of their longest texts' minimum, so that they show whole
    // rather than scroll sideways
    for (QComboBox* box : detailPage->findChildren<QComboBox*>()) {
        // With this policy the width follows the minimum length, here 14 characters, and not the
        // entries, so a long table or field title cannot stretch the settings.
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(14);
    }
    // the choices of a fixed list show whole
    for (QComboBox* box : {cmbRunType, cmbTarget, cmbImportType, cmbPeriodType})
        box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    auto* detailArea = foundation::scrolledPage(detailPage, this);
    detailArea->setObjectName(QStringLiteral("scrDetail"));
    // With no sideways scroll bar, content wider than the area would be cut off; fitDetailWidth
    // must keep the area wide enough.
    detailArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_detailArea = detailArea;
    // Reads m_detailArea, so it has to follow the assignment above.
    fitDetailWidth();
    auto* top = new QHBoxLayout(this);
    // The layout runs from right to left, so the part added first stands at the right edge: the
    // list, then the settings, then the columns and condition, sharing the width 4 to 3 to 3.
    top->addLayout(right, 4);
    top->addWidget(detailArea, 3);
    top->addLayout(left, 3);

    // The signal also sends the column and the previous cell; the lambda takes the new row alone.
    // The test keeps fillGrid and newSchema, which move the current cell themselves, from loading
    // a schema twice.
    connect(grdSchemas, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (!m_filling) selectSchema(row);
    });
    connect(btnNew, &QPushButton::clicked, this, &TFrmSyncSchema::newSchema);
    connect(btnSave, &QPushButton::clicked, this, &TFrmSyncSchema::saveSchema);
    connect(btnDelete, &QPushButton::clicked, this, &TFrmSyncSchema::deleteSchema);
    connect(btnAddField, &QPushButton::clicked, this, &TFrmSyncSchema::addField);
    connect(btnRemoveField, &QPushButton::clicked, this, &TFrmSyncSchema::removeField);
    connect(btnToggleSql, &QPushButton::clicked, this, &TFrmSyncSchema::toggleConditionText);
    connect(btnEditCondition, &QPushButton::clicked, this, &TFrmSyncSchema::editCondition);
    // These two handlers need no m_filling test: they show, hide and measure, and touch neither
    // m_current nor the database.
    connect(chkStarFields, &QCheckBox::toggled, this, [this] { updateVisibility(); });
    connect(cmbRunType, &QComboBox::currentIndexChanged, this, [this] { updateVisibility(); });
    // A new table has other fields, so the key combos and the combo of fields to add are refilled
    // at once.
    connect(cmbTable, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling) fillTableFields();
    });
}

// Prepares the form for one level and shows its first schema. It may be called again for another
// level, since the combos it fills are cleared first.
void TFrmSyncSchema::OpenSchemas(int schemaType)
{
    // Set before anything is loaded: fillGrid asks for the schemas of m_type, and newSchema and
    // readControls use it too.
    m_type = schemaType;
    setWindowTitle(schemaType == 1 ? QStringLiteral("تنظيم بروز رساني براي ستاد")
                   : schemaType == 2 ? QStringLiteral("تنظيم بروز رساني براي استان")
                                     : QStringLiteral("تنظيم بروز رساني براي مناطق"));
    m_filling = true;
    cmbRunType->clear();
    // Level 1 has no entry with code 1, so a schema of that level holding run type 1 would show an
    // empty combo.
    if (schemaType != 1) cmbRunType->addItem(QStringLiteral("نسخه بندي"), 1);
    cmbRunType->addItem(QStringLiteral("زمانبندي ( بر اساس تنظيمات زير)"), 2);
    cmbRunType->addItem(QStringLiteral("RealTime"), 3);
    // The run type texts have just changed, and with them the width their combo asks for.
    fitDetailWidth();
    lblTarget->setVisible(schemaType == 3);
    cmbTarget->setVisible(schemaType == 3);
    cmbTable->clear();
    // Only the tables this user's runs may write.
    dataprompts::runGuarded(this, m_a, [this] {
        // The combo must be filled before fillGrid, which takes the table titles of its rows from
        // it.
        for (const auto& [id, title] : exchange::syncSchemaTables(m_a, m_s))
            cmbTable->addItem(title, id);
    });
    m_filling = false;
    // Id 0 stands for an unsaved schema and matches no loaded row, so the first row gets selected.
    fillGrid(0);
}

// Fits the columns and then sets a minimum width for the grid. The title column is the flexible
// one, so ten average characters of the grid's font are passed for it; at 7 pixels each that is 70
// pixels.
void TFrmSyncSchema::fitSchemaColumns()
{
    fitColumnsToContents(grdSchemas, kSchemaTableColumn);
    grdSchemas->setMinimumWidth(widthForColumns(grdSchemas, kSchemaTableColumn,
                                                grdSchemas->fontMetrics().averageCharWidth() * 10));
}

// Sets the minimum width of the settings area from what its page needs now. It has to run again
// whenever the combo entries or the visible parts change.
void TFrmSyncSchema::fitDetailWidth()
{
    for (QComboBox* box : {cmbRunType, cmbTarget, cmbImportType, cmbPeriodType})
        box->setMinimumWidth(box->sizeHint().width());
    QWidget* page = m_detailArea->widget();
    // measured as shown: the style's polish may widen the boxes
    page->ensurePolished();
    // a nested layout keeps its measures until it is told itself: the boxes' form row would
    // give the widths it had before its lists were filled
    const std::function<void(QLayout*)> invalidate = [&invalidate](QLayout* layout) {
        // Clears the cached sizes of this layout and then of those nested in it. The lambda is
        // held in a std::function because it has to call itself by name.
        layout->invalidate();
        // itemAt returns null past the last item, which ends the loop. An item holding a widget or
        // a spacer has no layout, so the walk does not enter the group boxes' own layouts.
        for (int i = 0; QLayoutItem* item = layout->itemAt(i); ++i)
            if (QLayout* inner = item->layout()) invalidate(inner);
    };
    invalidate(page->layout());
    // Room for the vertical scroll bar is added even while it is hidden, so that its appearing
    // does not cover the settings. A page of 380 pixels and a bar of 16 give 396.
    m_detailArea->setMinimumWidth(page->minimumSizeHint().width() +
                                  m_detailArea->verticalScrollBar()->sizeHint().width());
}

// Reloads the list and selects the schema with the given id, or the first row if no row has it. If
// the load stops before the assignment, m_schemas keeps its earlier list and the grid is built
// from that.
void TFrmSyncSchema::fillGrid(int selectId)
{
    m_filling = true;
    dataprompts::runGuarded(this, m_a,
                            [this] { m_schemas = exchange::loadSyncSchemas(m_a, m_type); });
    grdSchemas->setRowCount(int(m_schemas.size()));
    // With ids 7, 9 and 12, a selectId of 9 ends at row 1 and a selectId of 0 stays at row 0. An
    // empty list gives -1, which selectSchema turns into a new schema.
    int select = m_schemas.isEmpty() ? -1 : 0;
    for (int i = 0; i < m_schemas.size(); ++i) {
        const exchange::SyncSchema& s = m_schemas[i];
        // A table that is not in the combo gives -1; its schema is still listed, with the table's
        // id but a blank title.
        const int tableIndex = cmbTable->findData(s.tableId);
        // The cell shows the table's id but carries the schema's id as its user data.
        grdSchemas->setItem(i, 0, syncui::cell(QString::number(s.tableId), s.id));
        grdSchemas->setItem(
            i, 1, syncui::cell(tableIndex >= 0 ? cmbTable->itemText(tableIndex) : QString()));
        grdSchemas->setItem(i, 2, syncui::cell(s.seq.toString()));
        grdSchemas->setItem(i, 3, syncui::cell(syncui::jalaliOf(s.forceDate)));
        if (s.id == selectId) select = i;
    }
    fitSchemaColumns();
    // The handler is silenced here, and no signal comes at all when the current cell stays the
    // same; that is why selectSchema is called directly below.
    grdSchemas->setCurrentCell(select, 0);
    m_filling = false;
    selectSchema(select);
}

// The row is an index into m_schemas. Any row outside the list, such as the -1 of an empty grid,
// starts a new schema.
void TFrmSyncSchema::selectSchema(int row)
{
    if (row < 0 || row >= m_schemas.size()) {
        newSchema();
        return;
    }
    // A copy, so edits stay out of the list until they are saved and the list is loaded again.
    m_current = m_schemas[row];
    showSchema();
}

void TFrmSyncSchema::newSchema()
{
    m_current = exchange::SyncSchema();
    m_current.schemaType = m_type;
    // Proposes the first table of the combo; 0 means that there is none to choose.
    m_current.tableId = cmbTable->count() ? cmbTable->itemData(0).toInt() : 0;
    // Without the flag, moving to row -1 would call selectSchema, which would call newSchema
    // again.
    m_filling = true;
    grdSchemas->setCurrentCell(-1, 0);
    m_filling = false;
    showSchema();
    edtName->setFocus();
}

// Writes m_current into the controls. The flag holds back the table combo's handler, so the fields
// are loaded once, by the call that follows, and not twice.
void TFrmSyncSchema::showSchema()
{
    m_filling = true;
    const exchange::SyncSchema& s = m_current;
    edtName->setText(s.name);
    cmbTable->setCurrentIndex(cmbTable->findData(s.tableId));
    // A NULL order number turns into 0 here, and readControls then reads it as 0.
    spnSeq->setValue(s.seq.toInt());
    syncui::setComboValue(cmbRunType, s.runType);
    syncui::setComboValue(cmbTarget, s.targetType);
    chkStartup->setChecked(s.startup);
    syncui::setComboValue(cmbPeriodType, s.periodType);
    spnPeriodCount->setValue(s.periodCount.toInt());
    edtForceDate->setText(syncui::jalaliOf(s.forceDate));
    chkStarFields->setChecked(s.starFields);
    syncui::setComboValue(cmbImportType, s.importType);
    m_filling = false;
    // Comes after the table combo is set, because the query takes its table from that combo.
    fillTableFields();
    fillFieldList();
    showCondition();
    updateVisibility();
}

// Returns 0 when no table is selected; saveSchema and editCondition test for that value.
int TFrmSyncSchema::tableIdShown() const
{
    return cmbTable->currentIndex() < 0 ? 0 : cmbTable->currentData().toInt();
}

// Loads the fields of the table shown into the three key combos and the combo of fields to add,
// then selects m_current's keys again. A key whose id is not among the new fields comes out empty.
void TFrmSyncSchema::fillTableFields()
{
    // The flag is put back as it was found rather than cleared, so that a caller still filling the
    // form keeps its silence.
    const bool wasFilling = m_filling;
    m_filling = true;
    for (QComboBox* c : {cmbKey[0], cmbKey[1], cmbKey[2], cmbField})
        c->clear();
    dataprompts::runGuarded(this, m_a, [this] {
        for (const QVariantList& r :
             m_a.query(QStringLiteral(
                           "SELECT id, field_title FROM al_fields WHERE table_id = ? ORDER BY id"),
                       {tableIdShown()})
                 .values)
            for (QComboBox* c : {cmbKey[0], cmbKey[1], cmbKey[2], cmbField})
                c->addItem(r[1].toString(), r[0].toInt());
    });
    for (int k = 0; k < 3; ++k)
        syncui::setComboValue(cmbKey[k], m_current.masterField[k]);
    m_filling = wasFilling;
}

// Shows the columns stored for the current schema, in the order they were added by id. The left
// join keeps a stored column whose al_fields row is gone; it appears without a title and can still
// be removed.
void TFrmSyncSchema::fillFieldList()
{
    lstFields->clear();
    // An unsaved schema has no id for stored columns to refer to, so its list stays empty.
    if (m_current.id == 0) return;
    dataprompts::runGuarded(this, m_a, [this] {
        for (const QVariantList& r :
             m_a.query(
                    QStringLiteral(
                        "SELECT f.field_id, a.field_title FROM al_sync_schema_fields f LEFT JOIN "
                        "al_fields a ON a.id = f.field_id WHERE f.schema_id = ? ORDER BY f.id"),
                    {m_current.id})
                 .values) {
            auto* item = new QListWidgetItem(r[1].toString(), lstFields);
            item->setData(Qt::UserRole, r[0].toInt());
        }
    });
}

void TFrmSyncSchema::updateVisibility()
{
    grpFields->setVisible(!chkStarFields->isChecked());
    // Code 2 is the timed run, the one that uses the period settings. With no run type chosen the
    // value converts to 0 and the group is hidden.
    grpPeriod->setVisible(syncui::comboValue(cmbRunType).toInt() == 2);
    // Showing or hiding the period group changes the width the page needs.
    if (m_detailArea) fitDetailWidth();
}

void TFrmSyncSchema::showCondition()
{
    mmoCondition->setPlainText(m_showSql ? m_current.whereSql : m_current.whereTitle);
    // The button names the form it switches to, not the one on show.
    btnToggleSql->setText(m_showSql ? QStringLiteral("فارسي") : QStringLiteral("SQL"));
}

void TFrmSyncSchema::toggleConditionText()
{
    // The choice belongs to the window and not to a schema, so it stays when another schema is
    // selected.
    m_showSql = !m_showSql;
    showCondition();
}

// Copies the controls into m_current in place. It leaves the id, the forced date and the condition
// alone: saveSchema parses the date, and editCondition sets the condition.
void TFrmSyncSchema::readControls()
{
    exchange::SyncSchema& s = m_current;
    s.name = edtName->text().trimmed();
    s.tableId = tableIdShown();
    s.seq = spnSeq->value();
    s.runType = syncui::comboValue(cmbRunType);
    // The target is a choice on level 3 alone; levels 1 and 2 have its combo hidden and get 1.
    s.targetType = m_type == 3 ? syncui::comboValue(cmbTarget) : QVariant(1);
    s.startup = chkStartup->isChecked();
    s.periodType = syncui::comboValue(cmbPeriodType);
    // 0 is the blank entry of the spin box and is stored as NULL; a 3 is stored as 3.
    s.periodCount = spnPeriodCount->value() > 0 ? QVariant(spnPeriodCount->value()) : QVariant();
    s.starFields = chkStarFields->isChecked();
    s.importType = syncui::comboValue(cmbImportType);
    for (int k = 0; k < 3; ++k)
        s.masterField[k] = syncui::comboValue(cmbKey[k]);
}

// Reads the controls, checks the date and table, then asks for refusals in turn and saves. The
// first refusal found skips the later checks and is shown to the user.
bool TFrmSyncSchema::saveSchema()
{
    readControls();
    const QString typed = edtForceDate->text().trimmed();
    if (typed.isEmpty()) {
        m_current.forceDate = QVariant();
    } else {
        // The result is empty when the text is not a Jalali date; the form then keeps the typed
        // text and puts the cursor back on it.
        const std::optional<QDate> day = typedJalaliDate(typed);
        if (!day) {
            ShowPersianMessage(QStringLiteral("تاريخ اجباري بروز رساني درست نيست"));
            edtForceDate->setFocus();
            return false;
        }
        m_current.forceDate = QDateTime(*day, QTime(0, 0));
    }
    if (m_current.tableId == 0) {
        ShowPersianMessage(QStringLiteral("ابتدا جدول مورد نظر را انتخاب كنيد"));
        return false;
    }
    // The steps below work on a copy, so what they put into it, such as savedRegion, reaches
    // m_current only after a successful save.
    exchange::SyncSchema s = m_current;
    QString refused;
    dataprompts::runGuarded(this, m_a,
                            [&] { refused = exchange::syncSchemaEditRefusal(m_a, m_s, s.id); });
    if (refused.isEmpty())
        refused = exchange::prepareSyncSchema(s, m_type, int(lstFields->count()));
    // Saved, it is the user's: it runs with his reach.
    if (refused.isEmpty())
        dataprompts::runGuarded(this, m_a, [&] {
            // The region has to be set first, since the run check on the next line is given the
            // schema with it.
            s.savedRegion = foundation::dataRegionOf(m_a, m_s);
            refused = exchange::syncSchemaRunRefusal(m_a, m_s, s, false);
        });
    if (!refused.isEmpty()) {
        ShowPersianMessage(refused);
        return false;
    }
    if (!dataprompts::runGuarded(this, m_a, [&] { exchange::saveSyncSchema(m_a, m_s, s); }))
        return false;
    m_current = s;
    // Loads the list again and selects the row by the saved id, so the form ends up showing what
    // the database holds.
    fillGrid(s.id);
    return true;
}

void TFrmSyncSchema::deleteSchema()
{
    // A schema that was never saved has nothing to delete.
    if (m_current.id == 0) return;
    QString refused;
    dataprompts::runGuarded(
        this, m_a, [&] { refused = exchange::syncSchemaEditRefusal(m_a, m_s, m_current.id); });
    // The refusal comes before the question, so the user is not asked about a deletion that will
    // be turned down.
    if (!refused.isEmpty()) {
        ShowPersianMessage(refused);
        return;
    }
    if (PersianRemovalDlg(QStringLiteral("آيا شماي بروز رساني حذف شود؟"), MsgDlgType::Confirmation,
                          MsgDlgButton::Yes | MsgDlgButton::No) != ModalResult::Yes)
        return;
    const int id = m_current.id;
    if (dataprompts::runGuarded(this, m_a, [&] { exchange::deleteSyncSchema(m_a, m_s, id); }))
        fillGrid(0);
}

// Writes the column to the database at once, apart from saveSchema, so the schema must have been
// saved and have an id. The list is read again after success.
void TFrmSyncSchema::addField()
{
    if (m_current.id == 0) {
        ShowPersianMessage(QStringLiteral("ابتدا شماي بروز رساني را ذخيره كنيد "));
        return;
    }
    if (cmbField->currentIndex() < 0) return;
    const int field = cmbField->currentData().toInt();
    if (dataprompts::runGuarded(
            this, m_a, [&] { exchange::addSyncSchemaField(m_a, m_s, m_current.id, field); }))
        fillFieldList();
}

// Takes the field's id from the user data of the selected entry; without a selection nothing
// happens. Like addField, it does not wait for saveSchema.
void TFrmSyncSchema::removeField()
{
    QListWidgetItem* item = lstFields->currentItem();
    if (!item || m_current.id == 0) return;
    const int field = item->data(Qt::UserRole).toInt();
    if (dataprompts::runGuarded(
            this, m_a, [&] { exchange::removeSyncSchemaField(m_a, m_s, m_current.id, field); }))
        fillFieldList();
}

// Opens the formula editor on the condition of the table shown. The result goes into m_current
// alone: it is lost if another schema is selected before saving.
void TFrmSyncSchema::editCondition()
{
    const int tableId = tableIdShown();
    if (tableId == 0) {
        ShowPersianMessage(QStringLiteral("ابتدا جدول مورد نظر را انتخاب كنيد"));
        return;
    }
    QString table;
    // The editor needs the table's name, while the combo holds its id; if the lookup fails, the
    // editor is not opened.
    if (!dataprompts::runGuarded(this, m_a, [&] {
            table = m_a.scalar(QStringLiteral("SELECT table_name FROM al_tables WHERE id = ?"),
                               {tableId})
                        .toString();
        }))
        return;
    // Editing starts from the user's wording and not from the SQL, which the editor gives back
    // beside it.
    TFrmFormula editor(m_a, m_s, m_current.whereTitle, table, QStringLiteral("F"), QString(),
                       QString(), this);
    LoadFormulaFields(editor, tableId, false);
    editor.exec();
    // The editor's own flag decides, not the result of exec; unless it is set, the old condition
    // stays.
    if (!editor.Accepted) return;
    m_current.whereSql = editor.SqlText;
    m_current.whereTitle = editor.UserText;
    showCondition();
}

// ---- TFrmSyncData ----

} // namespace orgs
