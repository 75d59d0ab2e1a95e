/*
 * Builds three windows for the site's sync work: an editor of schemas, a dialog that runs overdue
 * schemas, and an editor of named versions with their tables. Loads and edits go through guarded,
 * which reports a database error and returns false, so a failed step leaves the window open and
 * usable. After a save or delete, the editors read their list from the database again and select a
 * row by id, with 0 meaning that nothing saved is selected. Their m_filling flag keeps signals
 * raised by such a refill from acting as user input. Each window starts empty and needs its Open
 * method called first.
 */
#include "exchange/site/sync_schema_forms.h"

#include "platform/jalali.h"
#include "core/session.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "db/rows.h"
#include "exchange/site/sync_class.h"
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

namespace
{

// Makes a cell with an optional hidden value under Qt::UserRole. When no value is given the role
// stays unset and reads back as an invalid QVariant, which converts to 0. The grid that receives
// the item owns it.
QTableWidgetItem* cell(const QString& text, const QVariant& data = {})
{
    auto* item = new QTableWidgetItem(text);
    if (data.isValid()) item->setData(Qt::UserRole, data);
    return item;
}

// Gives the day in Jalali form and drops the time. NULL, or a value that is no date, gives an
// empty text, so the cell stays blank.
QString jalaliOf(const QVariant& v)
{
    const QDateTime d = v.toDateTime();
    return d.isValid() ? DateTimeToJalali(d.date()) : QString();
}

// Sets a combo to the entry holding the value; -1 (no entry) for NULL or an unknown value.
void setComboValue(QComboBox* c, const QVariant& v)
{
    c->setCurrentIndex(v.isNull() ? -1 : c->findData(v.toInt()));
}

// The counterpart of setComboValue: NULL selects no entry, and no entry reads back as NULL, so an
// unset value survives being shown and saved.
QVariant comboValue(const QComboBox* c)
{
    return c->currentIndex() < 0 ? QVariant() : c->currentData();
}

// Runs the work and tells whether it finished. It catches db::DbError alone; other exceptions go
// on to the caller. Whatever the work had changed before the error stays changed, so callers
// refresh their widgets only on true where that matters.
bool guarded(db::Connection& a, const std::function<void()>& work)
{
    try {
        work();
        return true;
    } catch (const db::DbError& e) {
        FormatDbError(a, e.text());
        return false;
    }
}

} // namespace

// ---- TFrmSyncSchema ----

TFrmSyncSchema::TFrmSyncSchema(db::Connection& a, const foundation::Session& s, QWidget* parent)
    : QWidget(parent), m_a(a), m_s(s)
{
    setObjectName(QStringLiteral("FrmSyncSchema"));
    // The window deletes itself when closed, so it has to live on the heap and may not be used
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setLayoutDirection(Qt::RightToLeft);
    resize(1200, 620);

    grdSchemas = makeReadOnlyTable(this,
                          {QStringLiteral("كد جدول"), QStringLiteral("جدول "),
                           QStringLiteral("ترتيب"), QStringLiteral("تاريخ اجباري بروز رساني")},
                          "grdSchemas");
    grdSchemas->setColumnWidth(0, 60);
    grdSchemas->setColumnWidth(1, 190);
    grdSchemas->setColumnWidth(2, 50);
    grdSchemas->setWordWrap(false);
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
    // Schemas hold the number given with each entry, not its position, so a number must keep its
    // meaning.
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
    // Numbers the periods from 1 in list order, hour 1 up to year 6; new titles belong at the end,
    // or saved codes change meaning.
    for (int i = 0; i < periods.size(); ++i)
        cmbPeriodType->addItem(periods[i], i + 1);
    spnPeriodCount = new QSpinBox(grpPeriod);
    spnPeriodCount->setRange(0, 10000);
    // Shown when the value is the minimum, 0, so that no count looks blank. Qt treats an empty
    // string as no special text, hence the space.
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
    // The codes tell the two ways apart: 1 deletes the whole table and inserts, 2 corrects
    // existing rows and inserts new ones.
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

    auto* grpCondition = new QGroupBox(
        QStringLiteral("رکوردهايي از جدول در بروز رساني شرکت کنند که در شرط زير صدق مي کنند"),
        this);
    mmoCondition = new QPlainTextEdit(grpCondition);
    mmoCondition->setObjectName(QStringLiteral("mmoCondition"));
    // The condition is changed through editCondition, which keeps the wording and the SQL
    // together; typing here would change one without the other.
    mmoCondition->setReadOnly(true);
    btnToggleSql = new QPushButton(QStringLiteral("SQL"), grpCondition);
    btnToggleSql->setObjectName(QStringLiteral("btnToggleSql"));
    btnEditCondition = new QPushButton(QStringLiteral("ويرايش"), grpCondition);
    btnEditCondition->setObjectName(QStringLiteral("btnEditCondition"));
    auto* condition = new QVBoxLayout(grpCondition);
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
        cmbKey[k] = new QComboBox(this);
        // Named from 1 to 3, while the array counts from 0.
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
    // In a right-to-left window the first part added stands at the right, so the schema list is on
    // the right and the columns with the condition are on the left.
    auto* top = new QHBoxLayout(this);
    top->addLayout(right, 4);
    top->addLayout(detail, 3);
    top->addLayout(left, 3);

    // Connected after the combos above are filled, so building the window triggers none of these
    // handlers. m_filling holds back this one while fillGrid or newSchema moves the current cell.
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
    // The two visibility handlers run during a refill as well; they just show or hide groups, so
    // that does no harm to the data.
    connect(chkStarFields, &QCheckBox::toggled, this, [this] { updateVisibility(); });
    connect(cmbRunType, &QComboBox::currentIndexChanged, this, [this] { updateVisibility(); });
    connect(cmbTable, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling) fillTableFields();
    });
}

// Sets the level, fills the combos that depend on it and shows the first schema. The table combo
// comes before fillGrid because the grid takes its titles from it.
void TFrmSyncSchema::OpenSchemas(int schemaType)
{
    m_type = schemaType;
    setWindowTitle(schemaType == 1 ? QStringLiteral("تنظيم بروز رساني براي ستاد")
                   : schemaType == 2 ? QStringLiteral("تنظيم بروز رساني براي استان")
                                     : QStringLiteral("تنظيم بروز رساني براي مناطق"));
    m_filling = true;
    cmbRunType->clear();
    // The entry with code 1 is left out for level 1, which offers codes 2 and 3 alone.
    if (schemaType != 1) cmbRunType->addItem(QStringLiteral("نسخه بندي"), 1);
    cmbRunType->addItem(QStringLiteral("زمانبندي ( بر اساس تنظيمات زير)"), 2);
    cmbRunType->addItem(QStringLiteral("RealTime"), 3);
    // The target is chosen on level 3 alone; for the other levels readControls sets it to 1.
    lblTarget->setVisible(schemaType == 3);
    cmbTarget->setVisible(schemaType == 3);
    cmbTable->clear();
    guarded(m_a, [this] {
        // Each entry reads "id - title", with the table's name where the title is NULL: id 12
        // without a title and named T gives "12 - T". Tables with an id of 1000 or more are not
        // offered.
        for (const QVariantList& r :
             m_a.query(QStringLiteral(
                           "SELECT id, CAST(id AS VARCHAR(20)) || ' - ' || COALESCE(table_title, "
                           "table_name) FROM al_tables WHERE id < 1000 ORDER BY id"))
                 .values)
            cmbTable->addItem(r[1].toString(), r[0].toInt());
    });
    m_filling = false;
    fillGrid(0);
}

// Loads the level's schemas, fills the grid and shows one of them. After a failed load m_schemas
// still has its former content, and the rows are made from that.
void TFrmSyncSchema::fillGrid(int selectId)
{
    m_filling = true;
    guarded(m_a, [this] { m_schemas = exchange::loadSyncSchemas(m_a, m_type); });
    grdSchemas->setRowCount(int(m_schemas.size()));
    // Starts at the first row, or at -1 for an empty list; the loop moves it if a row has the
    // wanted id. For ids 4 and 6 and a selectId of 6 it ends at 1.
    int select = m_schemas.isEmpty() ? -1 : 0;
    for (int i = 0; i < m_schemas.size(); ++i) {
        const exchange::SyncSchema& s = m_schemas[i];
        // A schema whose table is missing from the combo gets a blank title but keeps its row.
        const int tableIndex = cmbTable->findData(s.tableId);
        grdSchemas->setItem(i, 0, cell(QString::number(s.tableId), s.id));
        grdSchemas->setItem(i, 1,
                            cell(tableIndex >= 0 ? cmbTable->itemText(tableIndex) : QString()));
        grdSchemas->setItem(i, 2, cell(s.seq.toString()));
        grdSchemas->setItem(i, 3, cell(jalaliOf(s.forceDate)));
        if (s.id == selectId) select = i;
    }
    // m_filling is still up, so this only moves the mark; the direct call to selectSchema then
    // loads the row, even when the current cell did not change.
    grdSchemas->setCurrentCell(select, 0);
    m_filling = false;
    selectSchema(select);
}

// Shows the schema at this index of m_schemas; a row outside the list gives a blank new schema
// instead.
void TFrmSyncSchema::selectSchema(int row)
{
    if (row < 0 || row >= m_schemas.size()) {
        newSchema();
        return;
    }
    m_current = m_schemas[row];
    showSchema();
}

void TFrmSyncSchema::newSchema()
{
    m_current = exchange::SyncSchema();
    m_current.schemaType = m_type;
    // Starts with the first table on offer, or 0 when the combo is empty, which saveSchema
    // refuses.
    m_current.tableId = cmbTable->count() ? cmbTable->itemData(0).toInt() : 0;
    // Clearing the current cell sends row -1 to the handler, which would lead back into newSchema;
    // the flag breaks that circle.
    m_filling = true;
    grdSchemas->setCurrentCell(-1, 0);
    m_filling = false;
    showSchema();
    edtName->setFocus();
}

// Puts m_current on the form. The field combos are loaded after the table combo is set, as they
// depend on the table shown.
void TFrmSyncSchema::showSchema()
{
    m_filling = true;
    const exchange::SyncSchema& s = m_current;
    edtName->setText(s.name);
    cmbTable->setCurrentIndex(cmbTable->findData(s.tableId));
    spnSeq->setValue(s.seq.toInt());
    setComboValue(cmbRunType, s.runType);
    setComboValue(cmbTarget, s.targetType);
    chkStartup->setChecked(s.startup);
    setComboValue(cmbPeriodType, s.periodType);
    spnPeriodCount->setValue(s.periodCount.toInt());
    edtForceDate->setText(jalaliOf(s.forceDate));
    chkStarFields->setChecked(s.starFields);
    setComboValue(cmbImportType, s.importType);
    // Lowered before the calls below: the explicit fillTableFields does the one load that the
    // silenced table handler skipped.
    m_filling = false;
    fillTableFields();
    fillFieldList();
    showCondition();
    updateVisibility();
}

// 0 stands for no table, and callers that need one test for it.
int TFrmSyncSchema::tableIdShown() const
{
    return cmbTable->currentIndex() < 0 ? 0 : cmbTable->currentData().toInt();
}

// Fills the three key combos and the combo of fields to add from one query. Entries carry the
// field's id, by which the keys of m_current are selected again.
void TFrmSyncSchema::fillTableFields()
{
    // Remembers the flag so that a call made during a larger refill does not end that refill's
    // silence.
    const bool wasFilling = m_filling;
    m_filling = true;
    for (QComboBox* c : {cmbKey[0], cmbKey[1], cmbKey[2], cmbField})
        c->clear();
    guarded(m_a, [this] {
        for (const QVariantList& r :
             m_a.query(QStringLiteral(
                           "SELECT id, field_title FROM al_fields WHERE table_id = ? ORDER BY id"),
                       {tableIdShown()})
                 .values)
            for (QComboBox* c : {cmbKey[0], cmbKey[1], cmbKey[2], cmbField})
                c->addItem(r[1].toString(), r[0].toInt());
    });
    for (int k = 0; k < 3; ++k)
        setComboValue(cmbKey[k], m_current.masterField[k]);
    m_filling = wasFilling;
}

// Lists the columns saved for this schema. A column whose field no longer exists in al_fields
// keeps its entry, with an empty title, because of the left join.
void TFrmSyncSchema::fillFieldList()
{
    lstFields->clear();
    if (m_current.id == 0) return;
    guarded(m_a, [this] {
        for (const QVariantList& r :
             m_a.query(
                    QStringLiteral(
                        "SELECT f.field_id, a.field_title FROM al_sync_schema_fields f LEFT JOIN "
                        "al_fields a ON a.id = f.field_id WHERE f.schema_id = ? ORDER BY f.id"),
                    {m_current.id})
                 .values) {
            // Giving the list as parent adds the entry to it; removeField later reads the field's
            // id from the entry.
            auto* item = new QListWidgetItem(r[1].toString(), lstFields);
            item->setData(Qt::UserRole, r[0].toInt());
        }
    });
}

void TFrmSyncSchema::updateVisibility()
{
    // The column choice matters only when not all fields are updated, so ticking the box hides it.
    grpFields->setVisible(!chkStarFields->isChecked());
    grpPeriod->setVisible(comboValue(cmbRunType).toInt() == 2);
}

void TFrmSyncSchema::showCondition()
{
    mmoCondition->setPlainText(m_showSql ? m_current.whereSql : m_current.whereTitle);
    // The caption tells what a click will bring: while the SQL is on show it offers the Persian
    // wording.
    btnToggleSql->setText(m_showSql ? QStringLiteral("فارسي") : QStringLiteral("SQL"));
}

void TFrmSyncSchema::toggleConditionText()
{
    m_showSql = !m_showSql;
    showCondition();
}

// Moves the form's values into m_current. The forced date is left to saveSchema, which can refuse
// it; the condition is already there.
void TFrmSyncSchema::readControls()
{
    exchange::SyncSchema& s = m_current;
    s.name = edtName->text().trimmed();
    s.tableId = tableIdShown();
    s.seq = spnSeq->value();
    s.runType = comboValue(cmbRunType);
    // Levels 1 and 2 get the fixed target 1, whatever the hidden combo holds.
    s.targetType = m_type == 3 ? comboValue(cmbTarget) : QVariant(1);
    s.startup = chkStartup->isChecked();
    s.periodType = comboValue(cmbPeriodType);
    // The blank spin box value 0 becomes NULL, so no count differs from a real one; 5 stays 5.
    s.periodCount = spnPeriodCount->value() > 0 ? QVariant(spnPeriodCount->value()) : QVariant();
    s.starFields = chkStarFields->isChecked();
    s.importType = comboValue(cmbImportType);
    for (int k = 0; k < 3; ++k)
        s.masterField[k] = comboValue(cmbKey[k]);
}

// Checks the date, then the table, then the rules of prepareSyncSchema, and saves last. On false
// the form keeps what the user typed.
bool TFrmSyncSchema::saveSchema()
{
    readControls();
    const QString typed = edtForceDate->text().trimmed();
    if (typed.isEmpty()) {
        m_current.forceDate = QVariant();
    } else {
        const std::optional<QDate> day = typedJalaliDate(typed);
        // An unreadable date stops the save rather than being dropped, and the cursor returns to
        // its box.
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
    // Preparing and saving use a copy, so m_current takes over their result only once the save has
    // succeeded.
    exchange::SyncSchema s = m_current;
    // The count of listed columns is passed along because the schema itself does not hold them;
    // they are stored row by row through addField.
    const QString refused = exchange::prepareSyncSchema(s, m_type, int(lstFields->count()));
    if (!refused.isEmpty()) {
        ShowPersianMessage(refused);
        return false;
    }
    if (!guarded(m_a, [&] { exchange::saveSyncSchema(m_a, s); })) return false;
    m_current = s;
    // Reads everything back and selects the saved schema by its id, wherever it now stands in the
    // list.
    fillGrid(s.id);
    return true;
}

// Asks before deleting and then shows the first remaining schema, or a new one if none is left. A
// new schema has id 0 and is skipped.
void TFrmSyncSchema::deleteSchema()
{
    if (m_current.id == 0) return;
    if (PersianMessageDlg(QStringLiteral("آيا شماي بروز رساني حذف شود؟"), MsgDlgType::Confirmation,
                          MsgDlgButton::Yes | MsgDlgButton::No) != ModalResult::Yes)
        return;
    const int id = m_current.id;
    if (guarded(m_a, [&] { exchange::deleteSyncSchema(m_a, id); })) fillGrid(0);
}

// Stores the chosen field under the schema's id straight away, which is why a new schema has to be
// saved first.
void TFrmSyncSchema::addField()
{
    if (m_current.id == 0) {
        ShowPersianMessage(QStringLiteral("ابتدا شماي بروز رساني را ذخيره كنيد "));
        return;
    }
    if (cmbField->currentIndex() < 0) return;
    const int field = cmbField->currentData().toInt();
    if (guarded(m_a, [&] { exchange::addSyncSchemaField(m_a, m_current.id, field); }))
        fillFieldList();
}

// Does nothing without a selected entry. The removal is written at once and does not need
// saveSchema.
void TFrmSyncSchema::removeField()
{
    QListWidgetItem* item = lstFields->currentItem();
    if (!item || m_current.id == 0) return;
    const int field = item->data(Qt::UserRole).toInt();
    if (guarded(m_a, [&] { exchange::removeSyncSchemaField(m_a, m_current.id, field); }))
        fillFieldList();
}

// Lets the user change the condition in the formula editor. A table must be chosen, since the
// editor offers that table's fields.
void TFrmSyncSchema::editCondition()
{
    const int tableId = tableIdShown();
    if (tableId == 0) {
        ShowPersianMessage(QStringLiteral("ابتدا جدول مورد نظر را انتخاب كنيد"));
        return;
    }
    QString table;
    // Turns the combo's id into the table's name; on a database error the method ends before the
    // editor is built.
    if (!guarded(m_a, [&] {
            table = m_a.scalar(QStringLiteral("SELECT table_name FROM al_tables WHERE id = ?"),
                               {tableId})
                        .toString();
        }))
        return;
    TFrmFormula editor(m_a, m_current.whereTitle, table, QStringLiteral("F"), QString(), QString(),
                       this);
    // The fields have to be loaded before exec, which does not return until the editor closes.
    LoadFormulaFields(editor, tableId, false);
    editor.exec();
    if (!editor.Accepted) return;
    // SQL and wording are replaced together so that they go on describing the same condition. They
    // reach the database with the next saveSchema.
    m_current.whereSql = editor.SqlText;
    m_current.whereTitle = editor.UserText;
    showCondition();
}

// ---- TFrmSyncData ----

TFrmSyncData::TFrmSyncData(db::Connection& a, const foundation::Session& s, QWidget* parent)
    : QDialog(parent), m_a(a), m_s(s)
{
    // Sets up an empty dialog; its rows come from OpenOverdueSchemas.
    setObjectName(QStringLiteral("FrmSyncData"));
    setLayoutDirection(Qt::RightToLeft);
    setWindowTitle(QStringLiteral("بروز رساني داده ها"));
    resize(820, 560);
    lblWarning = new QLabel(
        QStringLiteral("مهلت بروز رساني داده هاي جداول زير منقضي شده است و اين جداول بدليل "
                       "تغيير بايد حتما بروز آوري شوند"),
        this);
    lblWarning->setObjectName(QStringLiteral("lblWarning"));
    lblWarning->setWordWrap(true);
    // Starts hidden, and OpenOverdueSchemas hides it again, so a caller that wants the warning has
    // to show it after that call.
    lblWarning->hide();
    grdSchemas = makeReadOnlyTable(this,
                          {QStringLiteral("انتخاب"), QStringLiteral("شماره ترتيب"),
                           QStringLiteral("نام جدول"), QStringLiteral("آخرين تاريخ بروز رساني"),
                           QStringLiteral("وضعيت")},
                          "grdSchemas");
    grdSchemas->setColumnWidth(0, 60);
    grdSchemas->setColumnWidth(2, 260);
    grdSchemas->setColumnWidth(3, 150);
    btnSelectAll = new QPushButton(QStringLiteral("انتخاب همه"), this);
    btnClearAll = new QPushButton(QStringLiteral("لغو انتخاب همه"), this);
    btnRun = new QPushButton(QStringLiteral("بروز رساني"), this);
    btnRun->setObjectName(QStringLiteral("btnRun"));
    btnExit = new QPushButton(QStringLiteral("خروج"), this);
    prgTable = new QProgressBar(this);
    prgTotal = new QProgressBar(this);
    mmoLog = new QPlainTextEdit(this);
    mmoLog->setObjectName(QStringLiteral("mmoLog"));
    mmoLog->setReadOnly(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnSelectAll);
    buttons->addWidget(btnClearAll);
    buttons->addStretch();
    buttons->addWidget(btnRun);
    buttons->addWidget(btnExit);
    auto* v = new QVBoxLayout(this);
    v->addWidget(lblWarning);
    v->addWidget(grdSchemas, 2);
    v->addLayout(buttons);
    v->addWidget(prgTable);
    v->addWidget(prgTotal);
    v->addWidget(mmoLog, 1);
    connect(btnSelectAll, &QPushButton::clicked, this, [this] { selectAll(true); });
    connect(btnClearAll, &QPushButton::clicked, this, [this] { selectAll(false); });
    connect(btnRun, &QPushButton::clicked, this, [this] { runSelected(); });
    connect(btnExit, &QPushButton::clicked, this, &QDialog::reject);
}

// Loads the overdue schemas and builds one unticked row for each, in list order. Calling it again
// clears the states of an earlier run, so its rows can be run once more.
void TFrmSyncData::OpenOverdueSchemas()
{
    lblWarning->hide();
    // On a database error the earlier list stays in place and its rows are rebuilt.
    guarded(m_a, [this] { m_schemas = exchange::loadOverdueSchemas(m_a); });
    grdSchemas->setRowCount(int(m_schemas.size()));
    for (int i = 0; i < m_schemas.size(); ++i) {
        const exchange::OverdueSchema& o = m_schemas[i];
        auto* check = cell(QString(), o.schema.id);
        // The flags let the user tick the cell but not edit its text.
        check->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        // Qt draws a check box only once a state is set, so Unchecked has to be given explicitly.
        check->setCheckState(Qt::Unchecked);
        grdSchemas->setItem(i, 0, check);
        grdSchemas->setItem(i, 1, cell(o.schema.seq.toString()));
        grdSchemas->setItem(i, 2, cell(o.tableName));
        grdSchemas->setItem(
            i, 3, cell(o.lastUpdate.isValid() ? DateTimeToJalali(o.lastUpdate.date()) : QString()));
        // An empty state means that the row has not been run; selectAll and runSelected depend on
        // this.
        grdSchemas->setItem(i, 4, cell(QString()));
    }
}

// Gives the text of the state column, empty also for a row that does not exist.
QString TFrmSyncData::statusOf(int row) const
{
    const QTableWidgetItem* item = grdSchemas->item(row, 4);
    return item ? item->text() : QString();
}

void TFrmSyncData::selectAll(bool on)
{
    for (int i = 0; i < grdSchemas->rowCount(); ++i)
        if (statusOf(i).isEmpty())
            grdSchemas->item(i, 0)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

// Exit is among them, so the button cannot close the dialog in the middle of a run.
void TFrmSyncData::setButtonsEnabled(bool on)
{
    for (QPushButton* b : {btnSelectAll, btnClearAll, btnRun, btnExit})
        b->setEnabled(on);
}

// Runs the ticked schemas one after another on the calling thread. One failure does not stop the
// rest: it is logged, counted and shown in its row. The result is true once a run was made, even
// if some schemas failed.
bool TFrmSyncData::runSelected()
{
    QList<int> rows;
    // Rows that already have a state are skipped although their tick is still there: with rows 0,
    // 1 and 2 ticked and row 1 done, rows 0 and 2 are run.
    for (int i = 0; i < grdSchemas->rowCount(); ++i)
        if (grdSchemas->item(i, 0)->checkState() == Qt::Checked && statusOf(i).isEmpty()) rows << i;
    if (rows.isEmpty()) {
        ShowPersianMessage(QStringLiteral("جدولي انتخاب نشده است"));
        return false;
    }
    setButtonsEnabled(false);
    prgTotal->setRange(0, int(rows.size()));
    prgTotal->setValue(0);
    int failed = 0;
    {
        // One sync object serves the whole batch, with BeginTransfer and EndTransfer around the
        // loop. The block ends its life before the closing message is shown.
        exchange::TSyncClass sync(m_a, m_s);
        sync.BeginTransfer();
        QStringList log;
        for (int row : rows) {
            // A reference into m_schemas, so the list may not be loaded again while the loop runs.
            const exchange::SyncSchema& schema = m_schemas[row].schema;
            grdSchemas->item(row, 4)->setText(QStringLiteral("در حال انتقال"));
            // Lets the new state be painted before the long transfer starts. Clicks and keys are
            // held back, so the user cannot start anything in between.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            // The object is reused, so the outcome of the previous schema has to be cleared;
            // otherwise one failure would mark the following rows as failed too.
            sync.Failed = false;
            sync.LastError.clear();
            log.clear();
            try {
                // A failure may arrive as the Failed flag or as an exception. The catch turns the
                // second into the first, so the code below has one case to handle, and the loop
                // goes on to EndTransfer.
                sync.RunSchema(
                    schema,
                    [this](qint64 position, qint64 maximum) {
                        // The progress bar takes int while the counts are 64 bits wide, so both
                        // are cut at INT_MAX: a maximum of 5000000000 becomes 2147483647, and the
                        // bar is full from that position on. A maximum of 0 makes Qt show a busy
                        // bar.
                        prgTable->setRange(0, int(qMin<qint64>(maximum, INT_MAX)));
                        prgTable->setValue(int(qMin<qint64>(position, INT_MAX)));
                        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                    },
                    &log);
            } catch (const std::exception& e) {
                sync.Failed = true;
                // A text the sync has set itself is kept; the exception's own text only fills an
                // empty one.
                if (sync.LastError.isEmpty()) sync.LastError = QString::fromStdString(e.what());
            }
            // The lines are written for failed schemas too, so the log shows how far they came.
            for (const QString& line : log)
                mmoLog->appendPlainText(line);
            mmoLog->appendPlainText(QStringLiteral("تعداد بايت منتقل شده :") +
                                    QString::number(sync.BytesReceived));
            mmoLog->appendPlainText(QStringLiteral("تعداد ركورد منتقل شده : ") +
                                    QString::number(sync.RowCount));
            if (sync.Failed) {
                ++failed;
                grdSchemas->item(row, 4)->setText(QStringLiteral("خطا در انتقال"));
                if (!sync.LastError.isEmpty()) mmoLog->appendPlainText(sync.LastError);
            } else {
                grdSchemas->item(row, 4)->setText(QStringLiteral("انتقال انجام شد"));
            }
            // Takes away the user's right to tick this row. Together with its state text this
            // keeps it out of further runs, failed or not, until the list is loaded again.
            grdSchemas->item(row, 0)->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            // Counts failed schemas as well, so the total reaches its end: with three rows it goes
            // 1, 2, 3.
            prgTotal->setValue(prgTotal->value() + 1);
        }
        sync.EndTransfer();
    }
    // Both bars go back to empty and the buttons return before the message, so the dialog is ready
    // once the message is closed.
    prgTable->setValue(0);
    prgTotal->setValue(0);
    setButtonsEnabled(true);
    // With no failure it reports success; otherwise it gives the number of schemas that failed.
    ShowPersianMessage(failed == 0 ? QStringLiteral("انتقال اطلاعات انجام شد")
                                   : QStringLiteral("انتقال %1 جدول انجام نشد").arg(failed));
    return true;
}

// ---- TFrmSyncVersions ----

TFrmSyncVersions::TFrmSyncVersions(db::Connection& a, const foundation::Session&, QWidget* parent)
    : QWidget(parent), m_a(a)
{
    setObjectName(QStringLiteral("FrmSyncVersions"));
    // Closing deletes the window, so no pointer to it may be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setLayoutDirection(Qt::RightToLeft);
    setWindowTitle(QStringLiteral("ساخت نسخه هاي اطلاعات"));
    resize(900, 560);
    grdVersions = makeReadOnlyTable(this, {QStringLiteral("نام"), QStringLiteral("تاريخ")}, "grdVersions");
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
    // Turns editing on for the grid as a whole, by double click or the edit key; fillLists then
    // locks columns 1 and 2, which leaves the order number as the one editable column.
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
    lists->addLayout(remainingBox, 1);
    lists->addLayout(arrows);
    lists->addLayout(chosenBox, 1);
    auto* v = new QHBoxLayout(this);
    v->addLayout(top, 2);
    v->addLayout(lists, 3);

    // fillVersions moves the current cell while it refills and then calls selectVersion itself, so
    // the handler stays out of it.
    connect(grdVersions, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (!m_filling) selectVersion(row);
    });
    // New does not empty the boxes: it inserts a version with the name and date typed in them.
    connect(btnNew, &QPushButton::clicked, this, [this] { insertVersion(); });
    connect(btnSave, &QPushButton::clicked, this, [this] { updateVersion(); });
    connect(btnDelete, &QPushButton::clicked, this, &TFrmSyncVersions::deleteVersion);
    connect(btnAdd, &QPushButton::clicked, this, &TFrmSyncVersions::addOne);
    connect(btnAddAll, &QPushButton::clicked, this, &TFrmSyncVersions::addAll);
    connect(btnRemove, &QPushButton::clicked, this, &TFrmSyncVersions::removeOne);
    connect(btnRemoveAll, &QPushButton::clicked, this, &TFrmSyncVersions::removeAll);
    // The double click has already made its entry the current one, and addOne works with the
    // current entry.
    connect(lstRemaining, &QListWidget::itemDoubleClicked, this, &TFrmSyncVersions::addOne);
    // A double click in column 0 opens the order number for editing, so only the other columns
    // remove the table.
    connect(grdChosen, &QTableWidget::cellDoubleClicked, this, [this](int, int column) {
        if (column != 0) removeOne();
    });
    // Saves an edited order number at once. The signal also comes when fillLists sets its cells,
    // and at that moment column 1 of the row is still empty; without the m_filling test the lookup
    // below would use a null item.
    connect(grdChosen, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (m_filling || item->column() != 0 || m_version == 0) return;
        const int table = grdChosen->item(item->row(), 1)->text().toInt();
        bool ok = false;
        // A number such as "12" is stored as 12. An empty text or one that is no whole number
        // clears ok, and NULL is stored instead.
        const int seq = item->text().trimmed().toInt(&ok);
        guarded(m_a, [&] {
            exchange::setVersionTableSeq(m_a, m_version, table, ok ? QVariant(seq) : QVariant());
        });
    });
}

void TFrmSyncVersions::OpenSyncVersions()
{
    fillVersions(0);
}

// Loads the versions by date and id, then selects the one with the given id, or the first. If the
// query fails there are no rows, and the form is emptied.
void TFrmSyncVersions::fillVersions(int selectId)
{
    m_filling = true;
    db::Rows rows;
    guarded(m_a, [&] {
        rows = m_a.query(
            QStringLiteral("SELECT id, name, verdate FROM al_sync_versions ORDER BY verdate, id"));
    });
    grdVersions->setRowCount(rows.size());
    // Goes to -1 for an empty list, for which selectVersion clears the boxes and both lists.
    int select = rows.isEmpty() ? -1 : 0;
    for (int i = 0; i < rows.size(); ++i) {
        // The version's id travels as hidden data of the name cell, where selectVersion reads it.
        grdVersions->setItem(i, 0, cell(rows.value(i, 1).toString(), rows.value(i, 0)));
        grdVersions->setItem(i, 1, cell(jalaliOf(rows.value(i, 2))));
        if (rows.value(i, 0).toInt() == selectId) select = i;
    }
    grdVersions->setCurrentCell(select, 0);
    // Lowered before selectVersion, which fills the lists under the flag by itself.
    m_filling = false;
    selectVersion(select);
}

// Makes the version in this row the current one and copies its name and date from the grid cells
// into the boxes. A row of -1 sets m_version to 0, on which the other methods do nothing or
// insert.
void TFrmSyncVersions::selectVersion(int row)
{
    const QTableWidgetItem* item = row >= 0 ? grdVersions->item(row, 0) : nullptr;
    m_version = item ? item->data(Qt::UserRole).toInt() : 0;
    edtName->setText(item ? item->text() : QString());
    edtDate->setText(item ? grdVersions->item(row, 1)->text() : QString());
    fillLists();
}

// Refills the remaining and chosen tables of the current version, and is called after each add or
// remove. Without a version both lists are empty and the four arrow buttons are off.
void TFrmSyncVersions::fillLists()
{
    m_filling = true;
    lstRemaining->clear();
    grdChosen->setRowCount(0);
    if (m_version != 0) {
        guarded(m_a, [this] {
            for (const exchange::SyncVersionTable& t :
                 exchange::remainingVersionTables(m_a, m_version)) {
                auto* item = new QListWidgetItem(t.title, lstRemaining);
                item->setData(Qt::UserRole, t.tableId);
            }
            const QList<exchange::SyncVersionTable> chosen =
                exchange::chosenVersionTables(m_a, m_version);
            // The rows must exist first, as setItem ignores a position outside the grid.
            grdChosen->setRowCount(int(chosen.size()));
            for (int i = 0; i < chosen.size(); ++i) {
                grdChosen->setItem(i, 0, cell(chosen[i].seq.toString()));
                auto* id = cell(QString::number(chosen[i].tableId));
                // The id must not be edited: removeOne, removeAll and the order number's handler
                // read the table from this text.
                id->setFlags(id->flags() & ~Qt::ItemIsEditable);
                auto* title = cell(chosen[i].title);
                title->setFlags(title->flags() & ~Qt::ItemIsEditable);
                grdChosen->setItem(i, 1, id);
                grdChosen->setItem(i, 2, title);
            }
        });
    }
    // A list with entries is enough; no selection is needed, because addOne and removeOne fall
    // back to the first row.
    btnAdd->setEnabled(lstRemaining->count() > 0);
    btnAddAll->setEnabled(lstRemaining->count() > 0);
    btnRemove->setEnabled(grdChosen->rowCount() > 0);
    btnRemoveAll->setEnabled(grdChosen->rowCount() > 0);
    m_filling = false;
}

// Reads the date box into the given value. An empty box is accepted and gives a null date; false
// means text that is no Jalali date, and the user has then been told.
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

// Adds a version from the boxes. The name is required, the date is not. The new id is used to
// select the version after the reload, with its lists ready to be filled.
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
    if (!guarded(m_a, [&] { id = exchange::insertSyncVersion(m_a, name, date); })) return false;
    fillVersions(id);
    return true;
}

bool TFrmSyncVersions::updateVersion()
{
    // With no version selected, Save acts as New, so the first version can be made with either
    // button.
    if (m_version == 0) return insertVersion();
    QDateTime date;
    if (!readDate(&date)) return false;
    // Keeps the id for the reload, which sets m_version anew.
    const int id = m_version;
    if (!guarded(m_a,
                 [&] { exchange::updateSyncVersion(m_a, id, edtName->text().trimmed(), date); }))
        return false;
    fillVersions(id);
    return true;
}

// Asks first, then deletes the selected version and shows the first remaining one.
void TFrmSyncVersions::deleteVersion()
{
    if (m_version == 0) return;
    if (PersianMessageDlg(QStringLiteral("آيا نسخه حذف شود؟"), MsgDlgType::Confirmation,
                          MsgDlgButton::Yes | MsgDlgButton::No) != ModalResult::Yes)
        return;
    const int id = m_version;
    if (guarded(m_a, [&] { exchange::deleteSyncVersion(m_a, id); })) fillVersions(0);
}

void TFrmSyncVersions::addOne()
{
    QListWidgetItem* item = lstRemaining->currentItem();
    // Without a current entry the first one is taken, so repeated clicks on the button move the
    // tables over one by one.
    if (!item && lstRemaining->count()) item = lstRemaining->item(0);
    if (!item || m_version == 0) return;
    const int table = item->data(Qt::UserRole).toInt();
    // The lists are read again only after success; on an error they stay as they were.
    if (guarded(m_a, [&] { exchange::addVersionTables(m_a, m_version, {table}); })) fillLists();
}

// Collects the ids of the remaining tables and adds them in one call, so an empty list ends here
// without touching the database.
void TFrmSyncVersions::addAll()
{
    QList<int> tables;
    for (int i = 0; i < lstRemaining->count(); ++i)
        tables << lstRemaining->item(i)->data(Qt::UserRole).toInt();
    if (tables.isEmpty() || m_version == 0) return;
    if (guarded(m_a, [&] { exchange::addVersionTables(m_a, m_version, tables); })) fillLists();
}

void TFrmSyncVersions::removeOne()
{
    int row = grdChosen->currentRow();
    // Takes the first row when none is current, in the same way as addOne.
    if (row < 0 && grdChosen->rowCount()) row = 0;
    if (row < 0 || m_version == 0) return;
    // The table's id is the text of column 1, which fillLists keeps from being edited.
    const int table = grdChosen->item(row, 1)->text().toInt();
    if (guarded(m_a, [&] { exchange::removeVersionTables(m_a, m_version, {table}); })) fillLists();
}

// Takes all chosen tables out of the version in one call; the refill then shows them as the
// database returns them.
void TFrmSyncVersions::removeAll()
{
    QList<int> tables;
    for (int i = 0; i < grdChosen->rowCount(); ++i)
        tables << grdChosen->item(i, 1)->text().toInt();
    if (tables.isEmpty() || m_version == 0) return;
    if (guarded(m_a, [&] { exchange::removeVersionTables(m_a, m_version, tables); })) fillLists();
}

} // namespace orgs
