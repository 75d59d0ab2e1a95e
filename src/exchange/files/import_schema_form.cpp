/*
 * Edits record layouts and their fields as a master and detail pair of data sets, with the stored
 * rows bound to widgets through two mappers. The constructor builds the widgets, installs the data
 * set hooks and applies the user's rights, but loads no rows; OpenSchemas does that. From then on
 * a scroll or post in the layouts runs schemaChanged, which reloads the fields and leads through
 * showKindControls to showFieldControls. The kind of the current layout, import or export, decides
 * which file types and which controls are shown. The rules themselves come from the functions of
 * import_schema_logic.
 */
#include "exchange/files/import_schema_form.h"

#include "core/abort.h"
#include "core/access.h"
#include "core/data_columns.h"
#include "core/data_set.h"
#include "core/session.h"
#include "db/connection.h"
#include "db/id_sequences.h"
#include "exchange/files/import_fields.h"
#include "exchange/files/import_formula_form.h"
#include "exchange/files/import_schema_logic.h"
#include "platform/private_files.h"
#include "platform/xlsx_writer.h"
#include "widgets/data_grid.h"
#include "widgets/data_navigator.h"
#include "widgets/data_prompts.h"
#include "widgets/data_set_mapper.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace exchange
{

namespace
{

// A combo box of type captions bound to a 1-based type code.
void mapTypeCombo(DataSetMapper* mapper, QComboBox* combo, const QString& field)
{
    // Stored codes start at 1 and combo indexes at 0, so code 3 shows index 2 and index 2 is
    // stored as 3. A null code selects nothing (-1), and an index of -1 goes back as a null of
    // integer type, not as code 0.
    mapper->addMapping(
        combo, field, "currentIndex",
        [](const QVariant& v) { return QVariant(v.isNull() ? -1 : v.toInt() - 1); },
        [](const QVariant& i) {
            return i.toInt() < 0 ? QVariant(QMetaType(QMetaType::Int)) : QVariant(i.toInt() + 1);
        });
}

QLabel* caption(const char16_t* text, QWidget* parent)
{
    return new QLabel(QString::fromUtf16(text), parent);
}

} // namespace

TImportSchemaFrm::TImportSchemaFrm(db::Connection& a, const foundation::Session& s, QWidget* parent)
    : QWidget(parent), m_a(a), m_s(s)
{
    setWindowTitle(QStringLiteral("تعريف شماي ورود و خروج داده "));
    setLayoutDirection(Qt::RightToLeft);
    // Closing the window deletes it, so a pointer kept elsewhere must not be used after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    openFile = [](const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    // The sheets hold the layouts: written where no other account reads them.
    spreadsheetFolder = platform::privateTempFolder();

    QSchemas = new DataSet(a, this);
    QSchemas->setSql(QStringLiteral("SELECT * FROM al_import_schemas ORDER BY id"));
    QSchemas->setUpdateTable(QStringLiteral("al_import_schemas"), {QStringLiteral("id")});
    // The -1 stands in for a layout id until schemaChanged binds the current one. schemaChanged
    // binds the same -1 again when there is no id to use.
    QFields = new DataSet(a, this);
    QFields->setSql(QStringLiteral("SELECT * FROM al_import_schema_fields WHERE schema_id = ? "
                                   "ORDER BY seq"),
                    {-1});
    QFields->setUpdateTable(QStringLiteral("al_import_schema_fields"), {QStringLiteral("id")});
    foundation::keepColumns(QFields, {{QStringLiteral("seq"), QStringLiteral("ترتيب")},
                                      {QStringLiteral("name"), QStringLiteral("نام")},
                                      {QStringLiteral("length"), QStringLiteral("طول(بايت)")},
                                      {QStringLiteral("arrlen"), QStringLiteral("طول آرايه")}});
    foundation::keepColumnWidths(QFields, {{QStringLiteral("seq"), 50},
                                           {QStringLiteral("name"), 150},
                                           {QStringLiteral("length"), 70},
                                           {QStringLiteral("arrlen"), 70}});

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buildLayoutPart());
    auto* fieldsRow = new QHBoxLayout;
    auto* fieldsLeft = new QVBoxLayout;
    navFields = new DataNavigator(this);
    navFields->setDataSet(QFields);
    fieldsLeft->addWidget(navFields);
    gridFields = new DataGrid(this);
    gridFields->setDataSet(QFields);
    fieldsLeft->addWidget(gridFields);
    fieldsRow->addLayout(fieldsLeft, 1);
    fieldsRow->addWidget(buildFieldPages(), 1);
    layout->addLayout(fieldsRow, 1);

    // The hooks and applyRights reach into widgets of both halves of the window, so these calls
    // must follow buildLayoutPart, the grid and navigator, and buildFieldPages.
    wireSchemas();
    wireFields();
    applyRights();
    resize(900, 620);
}

// Needs QSchemas to exist, because the mapper and the navigator are attached to it here. The text
// boxes and the check box are bound through the mapper; the two radio buttons share the
// import_export column and are handled by their own toggled handler and by showKindControls.
QWidget* TImportSchemaFrm::buildLayoutPart()
{
    auto* part = new QWidget(this);
    auto* grid = new QFormLayout(part);
    m_schemaMapper = new DataSetMapper(QSchemas, this);
    edName = new QLineEdit(part);
    m_schemaMapper->addMapping(edName, QStringLiteral("name"));
    grid->addRow(caption(u"نام", part), edName);
    memDescription = new QPlainTextEdit(part);
    memDescription->setMaximumHeight(60);
    m_schemaMapper->addMapping(memDescription, QStringLiteral("description"), "plainText");
    grid->addRow(caption(u"توضيحات", part), memDescription);
    edFileName = new QLineEdit(part);
    edFileName->setLayoutDirection(Qt::LeftToRight);
    m_schemaMapper->addMapping(edFileName, QStringLiteral("filename"));
    grid->addRow(caption(u"نام فايل DAT", part), edFileName);
    edPkField = new QLineEdit(part);
    edPkField->setLayoutDirection(Qt::LeftToRight);
    m_schemaMapper->addMapping(edPkField, QStringLiteral("pkfieldname"));
    grid->addRow(caption(u"نام فيلد pk براي فيلدهاي آرايه اي", part), edPkField);

    auto* row = new QHBoxLayout;
    chkActive = new QCheckBox(QStringLiteral("فعال"), part);
    m_schemaMapper->addMapping(chkActive, QStringLiteral("active"));
    row->addWidget(chkActive);
    rbImport = new QRadioButton(QStringLiteral("ورود از فايل DAT"), part);
    rbExport = new QRadioButton(QStringLiteral("خروج به فايل DAT"), part);
    row->addWidget(rbImport);
    row->addWidget(rbExport);
    row->addStretch();
    grid->addRow(row);

    auto* bar = new QHBoxLayout;
    navSchemas = new DataNavigator(part);
    navSchemas->setDataSet(QSchemas);
    bar->addWidget(navSchemas);
    btnExcel = new QPushButton(QStringLiteral("کپي به اکسل"), part);
    connect(btnExcel, &QPushButton::clicked, this,
            [this] { guarded([this] { copyToSpreadsheet(); }); });
    bar->addWidget(btnExcel);
    lblLength = new QLabel(part);
    bar->addWidget(lblLength);
    bar->addStretch();
    grid->addRow(bar);

    // Choosing one button also switches the other off, so a single click emits toggled twice.
    // Dropping the signal with `on` false leaves one pass per choice, and the other tests keep the
    // handler from touching a data set without a current row.
    for (QRadioButton* rb : {rbImport, rbExport})
        connect(rb, &QRadioButton::toggled, this, [this, rb](bool on) {
            if (!on || !QSchemas->isActive() || QSchemas->isEmpty()) return;
            guarded([this, rb] {
                const int kind = rb == rbImport ? kImportLayout : kExportLayout;
                // The column is written just when the choice differs from it, so a choice that
                // matches the stored kind leaves the row as it is.
                if (QSchemas->value(QStringLiteral("import_export")).toInt() != kind)
                    QSchemas->set(QStringLiteral("import_export"), kind);
                // Must come after the write: importExport reads the kind back from QSchemas, not
                // from the buttons.
                showKindControls();
            });
        });
    return part;
}

// Needs QFields to exist. The properties page has to stay the first tab, since applyRights finds
// it as pages->widget(0).
QWidget* TImportSchemaFrm::buildFieldPages()
{
    pages = new QTabWidget(this);
    m_fieldMapper = new DataSetMapper(QFields, this);

    auto* props = new QWidget(pages);
    auto* form = new QFormLayout(props);
    // This combo is bound while still empty. Its captions depend on the layout kind, so
    // fillFileTypes supplies them once the kind is known, whereas the database types are the same
    // for both kinds and are added at once.
    cmbFileType = new QComboBox(props);
    mapTypeCombo(m_fieldMapper, cmbFileType, QStringLiteral("ex_datatype"));
    form->addRow(caption(u"نوع در فايل", props), cmbFileType);
    cmbDbType = new QComboBox(props);
    cmbDbType->addItems(databaseTypeCaptions());
    mapTypeCombo(m_fieldMapper, cmbDbType, QStringLiteral("in_datatype"));
    lblDbType = caption(u"نوع در پايگاه داده", props);
    form->addRow(lblDbType, cmbDbType);
    chkConvert = new QCheckBox(QStringLiteral("تبديل codebase بين ايرانسيستم و ويندوز"), props);
    m_fieldMapper->addMapping(chkConvert, QStringLiteral("convertdata"));
    form->addRow(chkConvert);
    // The single line and the multi-line editor below are both bound to weak_table_name.
    // showKindControls shows the line for an import layout and the larger box for an export
    // layout.
    edWeakTable = new QLineEdit(props);
    edWeakTable->setLayoutDirection(Qt::LeftToRight);
    m_fieldMapper->addMapping(edWeakTable, QStringLiteral("weak_table_name"));
    memWeakQuery = new QPlainTextEdit(props);
    memWeakQuery->setLayoutDirection(Qt::LeftToRight);
    m_fieldMapper->addMapping(memWeakQuery, QStringLiteral("weak_table_name"), "plainText");
    auto* weak = new QVBoxLayout;
    weak->addWidget(edWeakTable);
    weak->addWidget(memWeakQuery);
    form->addRow(caption(u"جدول واسطه", props), weak);
    edWeakValue = new QLineEdit(props);
    edWeakValue->setLayoutDirection(Qt::LeftToRight);
    m_fieldMapper->addMapping(edWeakValue, QStringLiteral("weak_table_value"));
    form->addRow(caption(u"فيلد مقدار", props), edWeakValue);
    edWeakPk = new QLineEdit(props);
    edWeakPk->setLayoutDirection(Qt::LeftToRight);
    m_fieldMapper->addMapping(edWeakPk, QStringLiteral("weak_table_pk"));
    lblWeakPk = caption(u"فيلد کليد", props);
    form->addRow(lblWeakPk, edWeakPk);
    pages->addTab(props, QStringLiteral("مشخصات"));

    memFieldDescription = new QPlainTextEdit(pages);
    m_fieldMapper->addMapping(memFieldDescription, QStringLiteral("description"), "plainText");
    pages->addTab(memFieldDescription, QStringLiteral("توضيحات"));

    formulaPage = new QWidget(pages);
    auto* fl = new QVBoxLayout(formulaPage);
    memFormula = new QPlainTextEdit(formulaPage);
    memFormula->setLayoutDirection(Qt::LeftToRight);
    m_fieldMapper->addMapping(memFormula, QStringLiteral("formula"), "plainText");
    fl->addWidget(memFormula);
    btnFormula =
        new QPushButton(QStringLiteral("تغيير فرمول با استفاده از فرمول ساز"), formulaPage);
    connect(btnFormula, &QPushButton::clicked, this,
            [this] { guarded([this] { editFormula(); }); });
    fl->addWidget(btnFormula);
    pages->addTab(formulaPage, QStringLiteral("Packed فرمول "));

    // Either type choice can change which extra controls apply, so they are refreshed as soon as
    // an index changes, before the record is posted.
    for (QComboBox* c : {cmbFileType, cmbDbType})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { showFieldControls(); });
    return pages;
}

void TImportSchemaFrm::wireSchemas()
{
    // A new layout starts as an import layout that is not active, so it has a definite kind before
    // the user picks one.
    QSchemas->afterInsert = [](DataSet& d) {
        d.set(QStringLiteral("import_export"), kImportLayout);
        d.set(QStringLiteral("active"), 0);
    };
    // The id is drawn at the post and not at the insert, so an insert cancelled before that uses
    // up no number. A row that already has an id keeps it.
    QSchemas->beforePost = [this](DataSet& d) {
        if (d.isNull(QStringLiteral("id")))
            d.set(QStringLiteral("id"),
                  db::GetNextSeqId(m_a, QStringLiteral("ALSCHEMA"),
                                   QStringLiteral("al_import_schemas"), QStringLiteral("id")));
    };
    QSchemas->afterPost = [this](DataSet&) { schemaChanged(); };
    QSchemas->afterScroll = [this](DataSet&) { schemaChanged(); };
    // A cancelled change of the choice shows the stored kind again.
    connect(QSchemas, &DataSet::stateChanged, this, [this](DataSetState st) {
        if (st == DataSetState::Browse) showKindControls();
    });
}

void TImportSchemaFrm::wireFields()
{
    // Once the insert has happened the current row is the new one, so the seq of the row the user
    // stood on has to be saved beforehand. From a row with seq 4 the new field gets 5; in an empty
    // list the saved value is null and the field gets 1.
    QFields->beforeInsert = [this](DataSet& d) {
        m_seqBeforeInsert = d.isEmpty() ? QVariant() : d.value(QStringLiteral("seq"));
    };
    QFields->afterInsert = [this](DataSet& d) {
        d.set(QStringLiteral("seq"), nextFieldSeq(m_seqBeforeInsert));
        d.set(QStringLiteral("length"), 1);
    };
    // The check comes first, so a rejected field throws before an id is drawn for it. The layout
    // id is written at each post, which ties the field to the layout that is current at that
    // moment.
    QFields->beforePost = [this](DataSet& d) {
        const QString error =
            schemaFieldError(importExport(), d.value(QStringLiteral("ex_datatype")),
                             d.text(QStringLiteral("formula")));
        if (!error.isEmpty()) throw Abort(error);
        if (d.isNull(QStringLiteral("id")))
            d.set(QStringLiteral("id"), db::GetNextSeqId(m_a, QStringLiteral("ALSCHEMAFIELDS"),
                                                         QStringLiteral("al_import_schema_fields"),
                                                         QStringLiteral("id")));
        d.set(QStringLiteral("schema_id"), QSchemas->value(QStringLiteral("id")));
        // The defaults fill in types the user left open: code 1 is the first caption of either
        // file type list, and code 2 is "int" among the database types.
        if (d.isNull(QStringLiteral("ex_datatype"))) d.set(QStringLiteral("ex_datatype"), 1);
        if (d.isNull(QStringLiteral("in_datatype"))) d.set(QStringLiteral("in_datatype"), 2);
    };
    // The record length is summed by SQL from the stored rows, so it can be refreshed only once
    // the field has been written.
    QFields->afterPost = [this](DataSet&) {
        lblLength->setText(recordLengthText(m_a, QSchemas->value(QStringLiteral("id"))));
    };
    QFields->afterScroll = [this](DataSet&) { showFieldControls(); };
}

// Each right needs both the administrator flag and access to its own unit; for other users
// HasAccess is not even asked. Both navigators get the same set of buttons, and moving and
// refreshing stay available to everybody.
void TImportSchemaFrm::applyRights()
{
    const bool admin = m_s.IsAdmin;
    const bool canInsert = admin && foundation::HasAccess(m_a, m_s, kSchemaInsertUnit);
    const bool canEdit = admin && foundation::HasAccess(m_a, m_s, kSchemaEditUnit);
    const bool canDelete = admin && foundation::HasAccess(m_a, m_s, kSchemaDeleteUnit);
    m_canEdit = canEdit && canDelete;
    QList<DataNavigator::Button> buttons = {DataNavigator::First, DataNavigator::Prior,
                                            DataNavigator::Next, DataNavigator::Last,
                                            DataNavigator::Refresh};
    if (canInsert) buttons << DataNavigator::Insert;
    if (canDelete) buttons << DataNavigator::Delete;
    if (canEdit) buttons << DataNavigator::Edit << DataNavigator::Post << DataNavigator::Cancel;
    navSchemas->setVisibleButtons(buttons);
    navFields->setVisibleButtons(buttons);
    gridFields->setReadOnly(!canEdit);
    // Disabling the first page also disables the type, conversion and weak table editors on it,
    // because Qt passes the disabled state on to child widgets. The tab widget itself stays
    // enabled, so the pages can still be turned and read.
    for (QWidget* w : std::initializer_list<QWidget*>{
             edName, memDescription, edFileName, edPkField, chkActive, rbImport, rbExport,
             pages->widget(0), memFieldDescription, memFormula, btnFormula})
        w->setEnabled(m_canEdit);
    if (!canInsert && !canEdit && !canDelete) {
        QSchemas->setReadOnly(true);
        QFields->setReadOnly(true);
    }
}

// The direct call to schemaChanged sets up the fields, the length label and the kind controls for
// an empty result too, where there is no row to move to.
void TImportSchemaFrm::OpenSchemas()
{
    guarded([this] {
        QSchemas->open();
        schemaChanged();
    });
}

// Without a current layout the form acts as for an import layout. So does any stored value other
// than kExportLayout, including null, which reads as 0; callers therefore get one of just two
// kinds.
int TImportSchemaFrm::importExport() const
{
    if (!QSchemas->isActive() || QSchemas->isEmpty()) return kImportLayout;
    const int kind = QSchemas->value(QStringLiteral("import_export")).toInt();
    return kind == kExportLayout ? kExportLayout : kImportLayout;
}

// Brings everything that depends on the current layout up to date. A null id, because the list is
// empty or the row has not yet been given one in beforePost, leaves the length blank and binds -1
// to the field query. The query text is kept and only its parameter changes, which is why the set
// is closed and opened again.
void TImportSchemaFrm::schemaChanged()
{
    const QVariant id = QSchemas->isEmpty() ? QVariant() : QSchemas->value(QStringLiteral("id"));
    lblLength->setText(recordLengthText(m_a, id));
    QFields->close();
    QFields->setSql(QFields->sql(), {id.isNull() ? QVariant(-1) : id});
    QFields->open();
    showKindControls();
}

// Clearing and refilling the combo moves its index without the user choosing anything. The blocked
// signals keep showFieldControls from running on such an index, and revert then has the mapper
// show the field's own code again. Since revert runs under the same blocker, the caller has to
// refresh the dependent controls itself, as showKindControls does at its end.
void TImportSchemaFrm::fillFileTypes()
{
    const QSignalBlocker block(cmbFileType);
    cmbFileType->clear();
    cmbFileType->addItems(importExport() == kExportLayout ? exportFileTypeCaptions()
                                                          : importFileTypeCaptions());
    m_fieldMapper->revert();
}

// Makes the radio buttons, the file type list and the visible editors agree with the kind held in
// QSchemas. It runs after scrolls, posts, cancels and choices of the user, so it must not write to
// the data set.
void TImportSchemaFrm::showKindControls()
{
    const int kind = importExport();
    {
        // Without the blockers setChecked would emit toggled, and the handler meant for the user's
        // clicks would call this method again from within itself.
        const QSignalBlocker a(rbImport), b(rbExport);
        rbImport->setChecked(kind == kImportLayout);
        rbExport->setChecked(kind == kExportLayout);
    }
    // The list is refilled only on the first call or when the kind changes. Moving between two
    // import layouts keeps the captions and leaves the field mapper alone.
    if (!m_kindShown || m_shownKind != kind) {
        m_kindShown = true;
        m_shownKind = kind;
        fillFileTypes();
    }
    const bool exportLayout = kind == kExportLayout;
    lblDbType->setVisible(!exportLayout);
    cmbDbType->setVisible(!exportLayout);
    lblWeakPk->setVisible(!exportLayout);
    edWeakPk->setVisible(!exportLayout);
    edWeakTable->setVisible(!exportLayout);
    memWeakQuery->setVisible(exportLayout);
    showFieldControls();
}

// Reads the types from the combo boxes and not from QFields, so a choice that is not yet posted
// already counts.
void TImportSchemaFrm::showFieldControls()
{
    const int kind = importExport();
    // Turns the index back into a code: index 7 of the import list is code 8, "packed datatype".
    // No selection gives null, which the rules read as 0, one below the first valid code.
    const QVariant ex =
        cmbFileType->currentIndex() < 0 ? QVariant() : QVariant(cmbFileType->currentIndex() + 1);
    const QVariant in =
        cmbDbType->currentIndex() < 0 ? QVariant() : QVariant(cmbDbType->currentIndex() + 1);
    chkConvert->setVisible(conversionApplies(kind, in, ex));
    const int formulaIndex = pages->indexOf(formulaPage);
    pages->setTabVisible(formulaIndex, formulaApplies(kind, ex));
}

// Opens the formula builder on the current field's formula. Rejecting the dialog leaves the data
// set untouched. Accepting puts the text into the record being edited without posting it, so the
// user can still cancel, and beforePost still checks the field later.
void TImportSchemaFrm::editFormula()
{
    if (!QFields->isActive()) return;
    TImportSchemaFormulaFrm dialog(this);
    dialog.OpenSchemaFormula(QFields->isEmpty() ? QString()
                                                : QFields->text(QStringLiteral("formula")));
    if (dialog.exec() != QDialog::Accepted) return;
    // The value needs a record in insert or edit state. An empty list gets a new field, a row at
    // rest is put into edit, and a row already being edited keeps its other pending changes.
    if (QFields->isEmpty())
        QFields->insert();
    else if (!QFields->isEditing())
        QFields->edit();
    QFields->set(QStringLiteral("formula"), dialog.formulaText());
}

// Does nothing without a layout or without fields. The rows come from the database through
// layoutSheet, so field changes that are not yet posted do not appear in the workbook. Failures
// leave as Abort; the button catches them through guarded, while a direct caller has to deal with
// them itself.
void TImportSchemaFrm::copyToSpreadsheet()
{
    if (QSchemas->isEmpty() || QFields->isEmpty()) return;
    // With an empty folder the path would be relative and the workbook would land in the process's
    // working directory.
    if (spreadsheetFolder.isEmpty()) throw Abort(QStringLiteral("پوشه موقت ساخته نشد"));
    const QVariant id = QSchemas->value(QStringLiteral("id"));
    // The name depends on the id alone: layout 7 goes to layout_7.xlsx, so a second copy of it
    // uses the same path as the first.
    const QString path =
        QDir(spreadsheetFolder).filePath(QStringLiteral("layout_%1.xlsx").arg(id.toString()));
    platform::XlsxTable sheet = layoutSheet(m_a, id);
    sheet.sheetName = QSchemas->text(QStringLiteral("name"));
    // A writer error is turned into Abort, the exception this form also uses for its own refusals,
    // with the writer's text on a second line.
    try {
        platform::writeXlsx(path, sheet);
    } catch (const platform::XlsxError& e) {
        throw Abort(QStringLiteral("فايل اکسل ساخته نشد") + u'\n' + e.text());
    }
    // Calling an empty std::function would throw, so clearing openFile is a way to write the
    // workbook without opening it.
    if (openFile) openFile(path);
}

// The one way by which the button and radio handlers and OpenSchemas run their work, so that
// errors are reported over this window and for this connection. The handlers here ignore the
// result.
bool TImportSchemaFrm::guarded(const std::function<void()>& action)
{
    return dataprompts::runGuarded(this, m_a, action);
}

} // namespace exchange
