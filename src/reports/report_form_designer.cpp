/*
 * Edits a report layout in a dialog and runs or designs the template files of a report. The
 * toolbar, the property and page panels and the canvas all work on one copy, m_layout; a change
 * marks it modified and, where fields may be affected, checks them against the columns of the data
 * source. showProperties() carries the selection into the panel and applyProperties() carries the
 * panel back, with m_loading keeping the two from calling each other. Storing is left to the Saver
 * callback, so the same dialog serves templates in the database and in files. The static functions
 * at the end find a template file, tie it to the report and open the viewer or the dialog.
 */
#include "reports/report_form_designer.h"

#include "db/connection.h"
#include "db/db_error.h"
#include "platform/private_files.h"
#include "reports/report_layout_canvas.h"
#include "reports/report_layout_renderer.h"
#include "reports/report_quick_print.h"
#include "reports/report_result_settings.h"
#include "reports/report_template.h"
#include "reports/report_template_store.h"
#include "reports/report_viewer.h"
#include "widgets/persian_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>

namespace reports
{

namespace
{

// One table gives both the toolbar buttons and the captions of the property panel, so an element
// kind left out here has no button and an empty caption.
struct KindButton {
    const char* name;
    const char16_t* caption;
    LayoutElementKind kind;
};
const KindButton kAdd[] = {
    {"btnAddText", u"متن", LayoutElementKind::Text},
    {"btnAddField", u"فيلد", LayoutElementKind::Field},
    {"btnAddPage", u"شماره صفحه", LayoutElementKind::PageNumber},
    {"btnAddPages", u"تعداد صفحات", LayoutElementKind::PageCount},
    {"btnAddRow", u"شماره رديف", LayoutElementKind::RowNumber},
    {"btnAddLine", u"خط", LayoutElementKind::Line},
    {"btnAddFrame", u"کادر", LayoutElementKind::Frame},
};

QString kindCaption(LayoutElementKind kind)
{
    for (const KindButton& k : kAdd)
        if (k.kind == kind) return QString::fromUtf16(k.caption);
    return {};
}

// Sizes are shown left to right even though the dialog runs right to left. The box keeps one
// decimal and clamps to its range, so a size of 12.34 comes back as 12.3 when the panel is
// applied.
QDoubleSpinBox* spin(QWidget* parent, double low, double high, double step = 0.5)
{
    auto* s = new QDoubleSpinBox(parent);
    s->setRange(low, high);
    s->setDecimals(1);
    s->setSingleStep(step);
    s->setLayoutDirection(Qt::LeftToRight);
    return s;
}

// The list is never empty, and its first folder is the one the callers save to; the program's
// folder comes second and is only read.
QStringList templateFolders(const QStringList& folders)
{
    return folders.isEmpty() ? QStringList{reportTemplateFolder(), programTemplateFolder()}
                             : folders;
}

} // namespace

// The side panels are built before the canvas, so their handlers must not run until it exists:
// values are set first and signals connected afterwards. The columns are loaded last, when the
// field list, the label for missing fields and the canvas are all in place.
TFrmRPGFormDesigner::TFrmRPGFormDesigner(db::Connection& a, const ReportLayout& layout, Saver save,
                                         bool sqlEditable, QWidget* parent)
    : QDialog(parent), a(a), m_layout(layout), m_save(std::move(save))
{
    setObjectName(QStringLiteral("FrmRPGFormDesigner"));
    setWindowTitle(QStringLiteral("طراحي گزارش"));
    setLayoutDirection(Qt::RightToLeft);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    resize(1100, 720);

    auto* root = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    root->addLayout(bar);
    for (const KindButton& k : kAdd) {
        auto* b = new QPushButton(QString::fromUtf16(k.caption), this);
        b->setObjectName(QLatin1String(k.name));
        b->setAutoDefault(false);
        b->setToolTip(QStringLiteral("افزودن ") + QString::fromUtf16(k.caption) +
                      QStringLiteral(" به باند انتخاب شده"));
        const LayoutElementKind kind = k.kind;
        connect(b, &QPushButton::clicked, this, [this, kind] {
            QString field;
            // A field element needs a column chosen in the list first; the other kinds are added
            // with an empty field name.
            if (kind == LayoutElementKind::Field) {
                QListWidgetItem* item = m_fields->currentItem();
                if (!item) {
                    ShowPersianMessage(QStringLiteral("ابتدا يک فيلد از فهرست فيلدها انتخاب کنيد"));
                    return;
                }
                field = item->data(Qt::UserRole).toString();
            }
            addElement(kind, m_canvas->selectedBand(), field);
        });
        bar->addWidget(b);
    }
    auto* remove = new QPushButton(QStringLiteral("حذف"), this);
    remove->setObjectName(QStringLiteral("btnRemove"));
    remove->setAutoDefault(false);
    bar->addWidget(remove);
    bar->addStretch(1);
    auto* saveButton = new QPushButton(QStringLiteral("ذخيره"), this);
    saveButton->setObjectName(QStringLiteral("btnSave"));
    saveButton->setAutoDefault(false);
    auto* exit = new QPushButton(QStringLiteral("خروج"), this);
    exit->setObjectName(QStringLiteral("btnExit"));
    exit->setAutoDefault(false);
    bar->addWidget(saveButton);
    bar->addWidget(exit);

    auto* split = new QSplitter(Qt::Horizontal, this);
    root->addWidget(split, 1);
    // The side panel scrolls when the window is low.
    auto* sideScroll = new QScrollArea(split);
    sideScroll->setWidgetResizable(true);
    sideScroll->setFrameShape(QFrame::NoFrame);
    auto* side = new QWidget;
    auto* sideBox = new QVBoxLayout(side);
    sideBox->setContentsMargins(0, 0, 0, 0);
    auto* fieldsBox = new QGroupBox(QStringLiteral("فيلدها"), side);
    auto* fieldsLayout = new QVBoxLayout(fieldsBox);
    m_fields = new QListWidget(fieldsBox);
    m_fields->setObjectName(QStringLiteral("lstFields"));
    fieldsLayout->addWidget(m_fields);
    m_missing = new QLabel(fieldsBox);
    m_missing->setObjectName(QStringLiteral("lblMissing"));
    m_missing->setWordWrap(true);
    m_missing->setStyleSheet(QStringLiteral("color: #b00000"));
    fieldsLayout->addWidget(m_missing);
    sideBox->addWidget(fieldsBox, 1);
    sideBox->addWidget(buildProperties());
    sideBox->addWidget(buildPage());
    // Tables can be picked only for a layout that reads no report, because a report brings its own
    // columns.
    if (m_layout.data.reportId <= 0) {
        auto* tablesBox = new QGroupBox(QStringLiteral("جداول فرهنگ داده ها"), side);
        auto* tablesLayout = new QVBoxLayout(tablesBox);
        m_tables = new QListWidget(tablesBox);
        m_tables->setObjectName(QStringLiteral("lstTables"));
        m_tables->setMaximumHeight(110);
        tablesLayout->addWidget(m_tables);
        sideBox->addWidget(tablesBox);
        // When the dictionary can't be read the box is only disabled and no message is shown: the
        // rest of the designer works without it.
        try {
            for (const auto& [name, title] : dictionaryTables(a)) {
                auto* item = new QListWidgetItem(title.isEmpty() ? name : title, m_tables);
                // The row may show the title, so the table's name is kept apart as its data; the
                // layout stores names. Check states are set before the signal is connected, so
                // filling the list doesn't count as a change.
                item->setData(Qt::UserRole, name);
                item->setCheckState(m_layout.data.tables.contains(name) ? Qt::Checked
                                                                        : Qt::Unchecked);
            }
        } catch (const db::DbError&) {
            tablesBox->setEnabled(false);
        }
        connect(m_tables, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
            // Removing the name first keeps it from standing twice and puts it last when it is
            // checked again. With A and B checked, unchecking A leaves B, and checking A again
            // gives B, A, so B is now the main table.
            const QString name = item->data(Qt::UserRole).toString();
            // The first table checked is the main one; the others join it in the order checked.
            m_layout.data.tables.removeAll(name);
            if (item->checkState() == Qt::Checked) m_layout.data.tables << name;
            markModified();
            reloadColumns();
        });
    }
    // Without this right m_sql stays null, which save() tests before it reads the text.
    if (sqlEditable) {
        auto* sqlBox = new QGroupBox(QStringLiteral("دستور داده ها (فقط خواندني)"), side);
        auto* sqlLayout = new QVBoxLayout(sqlBox);
        m_sql = new QPlainTextEdit(sqlBox);
        m_sql->setObjectName(QStringLiteral("memSql"));
        m_sql->setLayoutDirection(Qt::LeftToRight);
        m_sql->setPlainText(m_layout.data.sql);
        m_sql->setMaximumHeight(90);
        auto* apply = new QPushButton(QStringLiteral("خواندن فيلدها"), sqlBox);
        apply->setObjectName(QStringLiteral("btnReadFields"));
        apply->setAutoDefault(false);
        sqlLayout->addWidget(m_sql);
        sqlLayout->addWidget(apply);
        sideBox->addWidget(sqlBox);
        // The typed text reaches the layout only on this button or on saving, so the database
        // isn't asked for columns at each keystroke.
        connect(apply, &QPushButton::clicked, this, [this] {
            m_layout.data.sql = m_sql->toPlainText().trimmed();
            markModified();
            reloadColumns();
        });
    }
    auto* scroll = new QScrollArea(split);
    scroll->setObjectName(QStringLiteral("scrCanvas"));
    // The canvas works on m_layout itself and not on a copy. Code here that changes the layout
    // directly has to tell it through layoutChanged().
    m_canvas = new ReportLayoutCanvas(m_layout, scroll);
    scroll->setWidget(m_canvas);
    scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    sideScroll->setWidget(side);
    sideScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The horizontal scroll bar is off, so the panel must never be narrower than its contents ask
    // for. The hint is right only now, after the last box was added.
    sideScroll->setMinimumWidth(side->minimumSizeHint().width() + 20);
    split->addWidget(sideScroll);
    split->addWidget(scroll);
    split->setStretchFactor(1, 1);
    split->setSizes({300, 800});

    connect(m_canvas, &ReportLayoutCanvas::selectionChanged, this,
            &TFrmRPGFormDesigner::showProperties);
    // Dragging on the canvas changes the element directly, so the panel is filled again to show
    // the new sizes.
    connect(m_canvas, &ReportLayoutCanvas::changed, this, [this] {
        markModified();
        showProperties();
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        if (!m_canvas->selected()) return;
        m_layout.band(m_canvas->selectedBand()).elements.removeAt(m_canvas->selectedIndex());
        // The old index would now point at the element that followed, or past the end of the list.
        // -1 keeps the band selected with no element in it.
        m_canvas->select(m_canvas->selectedBand(), -1);
        markModified();
        checkMissing();
    });
    connect(saveButton, &QPushButton::clicked, this, &TFrmRPGFormDesigner::save);
    connect(exit, &QPushButton::clicked, this, &QDialog::close);
    // A double click puts the field into the detail band whichever band is selected; the toolbar
    // button uses the selected one.
    connect(m_fields, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        addElement(LayoutElementKind::Field, LayoutBandKind::Detail,
                   item->data(Qt::UserRole).toString());
    });

    reloadColumns();
    showProperties();
}

// Builds the panel for the selected element and its band. The boxes stay empty here and are filled
// by showProperties().
QWidget* TFrmRPGFormDesigner::buildProperties()
{
    auto* box = new QGroupBox(QStringLiteral("ويژگيها"), this);
    box->setObjectName(QStringLiteral("grpProperties"));
    auto* form = new QFormLayout(box);
    m_kind = new QLabel(box);
    m_text = new QLineEdit(box);
    m_text->setObjectName(QStringLiteral("edtText"));
    m_field = new QComboBox(box);
    m_field->setObjectName(QStringLiteral("cmbField"));
    const char* names[] = {"spnRight", "spnTop", "spnWidth", "spnHeight"};
    const char16_t* captions[] = {u"فاصله از راست (م.م)", u"فاصله از بالا (م.م)", u"پهنا (م.م)",
                                  u"ارتفاع (م.م)"};
    form->addRow(QStringLiteral("نوع:"), m_kind);
    form->addRow(QStringLiteral("متن:"), m_text);
    form->addRow(QStringLiteral("فيلد:"), m_field);
    // The order right, top, width, height is shared with showProperties() and applyProperties(),
    // which address the boxes by index. Distances run from the right edge of the page.
    for (int i = 0; i < 4; ++i) {
        m_geometry[i] = spin(box, 0, 500);
        m_geometry[i]->setObjectName(QLatin1String(names[i]));
        form->addRow(QString::fromUtf16(captions[i]) + u':', m_geometry[i]);
    }
    m_font = spin(box, 4, 96);
    m_font->setObjectName(QStringLiteral("spnFont"));
    form->addRow(QStringLiteral("اندازه قلم:"), m_font);
    m_bold = new QCheckBox(QStringLiteral("پررنگ"), box);
    m_bold->setObjectName(QStringLiteral("chkBold"));
    m_frame = new QCheckBox(QStringLiteral("کادر"), box);
    m_frame->setObjectName(QStringLiteral("chkFrame"));
    m_wrap = new QCheckBox(QStringLiteral("شکستن سطر"), box);
    m_wrap->setObjectName(QStringLiteral("chkWrap"));
    auto* checks = new QHBoxLayout;
    checks->addWidget(m_bold);
    checks->addWidget(m_frame);
    checks->addWidget(m_wrap);
    form->addRow(checks);
    m_align = new QComboBox(box);
    m_align->setObjectName(QStringLiteral("cmbAlign"));
    // The item's data is the alignment that gets stored, and showProperties() picks the item by
    // position: 0 right, 1 centre, 2 left. A change of order has to be made in both places.
    m_align->addItem(QStringLiteral("راست"), int(Qt::AlignRight | Qt::AlignVCenter));
    m_align->addItem(QStringLiteral("وسط"), int(Qt::AlignHCenter | Qt::AlignVCenter));
    m_align->addItem(QStringLiteral("چپ"), int(Qt::AlignLeft | Qt::AlignVCenter));
    form->addRow(QStringLiteral("ترازبندي:"), m_align);
    m_bandHeight = spin(box, 0, 250);
    m_bandHeight->setObjectName(QStringLiteral("spnBandHeight"));
    form->addRow(QStringLiteral("ارتفاع باند (م.م):"), m_bandHeight);

    // textEdited comes only from typing, but the value, toggle and index signals below also fire
    // when code sets them; applyProperties() therefore tests m_loading.
    connect(m_text, &QLineEdit::textEdited, this, &TFrmRPGFormDesigner::applyProperties);
    connect(m_field, &QComboBox::currentIndexChanged, this, &TFrmRPGFormDesigner::applyProperties);
    for (QDoubleSpinBox* s :
         {m_geometry[0], m_geometry[1], m_geometry[2], m_geometry[3], m_font, m_bandHeight})
        connect(s, &QDoubleSpinBox::valueChanged, this, &TFrmRPGFormDesigner::applyProperties);
    for (QCheckBox* c : {m_bold, m_frame, m_wrap})
        connect(c, &QCheckBox::toggled, this, &TFrmRPGFormDesigner::applyProperties);
    connect(m_align, &QComboBox::currentIndexChanged, this, &TFrmRPGFormDesigner::applyProperties);
    return box;
}

// Builds the page settings from the layout. The boxes are filled before their signals are
// connected, so opening the designer changes nothing in the layout.
QWidget* TFrmRPGFormDesigner::buildPage()
{
    auto* box = new QGroupBox(QStringLiteral("تنظيم صفحه"), this);
    box->setObjectName(QStringLiteral("grpPage"));
    auto* form = new QFormLayout(box);
    m_title = new QLineEdit(m_layout.title, box);
    m_title->setObjectName(QStringLiteral("edtTitle"));
    form->addRow(QStringLiteral("عنوان:"), m_title);
    m_paper = new QComboBox(box);
    m_paper->setObjectName(QStringLiteral("cmbPaper"));
    m_paper->addItems({QStringLiteral("A4"), QStringLiteral("Letter")});
    m_paper->setCurrentIndex(m_layout.letter ? 1 : 0);
    m_orientation = new QComboBox(box);
    m_orientation->setObjectName(QStringLiteral("cmbOrientation"));
    m_orientation->addItems({QStringLiteral("عمودي"), QStringLiteral("افقي")});
    m_orientation->setCurrentIndex(m_layout.landscape ? 1 : 0);
    form->addRow(QStringLiteral("کاغذ:"), m_paper);
    form->addRow(QStringLiteral("جهت:"), m_orientation);
    auto* margins = new QHBoxLayout;
    // The order right, top, left, bottom must match the row's label and the second array in the
    // handler below, since the boxes are matched to the margins by index.
    double* values[] = {&m_layout.marginRight, &m_layout.marginTop, &m_layout.marginLeft,
                        &m_layout.marginBottom};
    for (int i = 0; i < 4; ++i) {
        m_margins[i] = spin(box, 0, 60);
        m_margins[i]->setValue(*values[i]);
        margins->addWidget(m_margins[i]);
    }
    form->addRow(QStringLiteral("حاشيه (راست، بالا، چپ، پايين):"), margins);

    // Takes over all page settings at once whichever box changed. They are stored before the
    // content width is asked for, so that the width is that of the new page.
    const auto apply = [this] {
        m_layout.title = m_title->text();
        m_layout.letter = m_paper->currentIndex() == 1;
        m_layout.landscape = m_orientation->currentIndex() == 1;
        double* values[] = {&m_layout.marginRight, &m_layout.marginTop, &m_layout.marginLeft,
                            &m_layout.marginBottom};
        for (int i = 0; i < 4; ++i)
            *values[i] = m_margins[i]->value();
        // Elements that no longer fit are drawn back onto the page.
        const double width = m_layout.contentWidth();
        for (LayoutBand* b : {&m_layout.header, &m_layout.detail, &m_layout.footer})
            for (LayoutElement& e : b->elements) {
                // The width is cut first, so the room left for the distance can't be negative. On
                // a page 190 wide an element 60 wide at 150 moves to 130, and one 200 wide becomes
                // 190 at 0. Going back to a wider page doesn't restore the old sizes.
                e.width = qMin(e.width, width);
                e.right = qMin(e.right, width - e.width);
            }
        m_canvas->layoutChanged();
        markModified();
    };
    connect(m_title, &QLineEdit::textEdited, this, apply);
    connect(m_paper, &QComboBox::currentIndexChanged, this, apply);
    connect(m_orientation, &QComboBox::currentIndexChanged, this, apply);
    for (QDoubleSpinBox* s : m_margins)
        connect(s, &QDoubleSpinBox::valueChanged, this, apply);
    return box;
}

// The columns a layout can print, from the first source that is set: a report, then a typed
// statement, then dictionary tables. No source gives an empty list. Database and layout errors are
// left to the caller, and the region matters only for a typed statement.
QList<DesignerColumn> TFrmRPGFormDesigner::dataColumns(db::Connection& a, const LayoutData& data,
                                                       int regionId, bool administrator)
{
    QList<DesignerColumn> columns;
    if (data.reportId > 0) {
        const ReportResultHeader header = readResultHeader(a, data.reportId);
        // A report that is gone or has no statement has no columns, which is not an error here;
        // the layout's fields then count as missing.
        if (!header.found || header.repQuery.trimmed().isEmpty()) return columns;
        const QStringList names = statementColumns(a, header.repQuery);
        // A report's fields are named by their titles, which a reorder of its columns keeps.
        for (const QuickPrintColumn& c : quickPrintColumns(a, data.reportId, names))
            columns << DesignerColumn{c.title.trimmed().isEmpty() ? c.field : c.title, c.title,
                                      c.field};
    } else if (!data.sql.trimmed().isEmpty()) {
        // The columns are asked of the statement after it was limited to the region, not of the
        // text as typed.
        for (const QString& name :
             statementColumns(a, keepSqlToRegion(a, data.sql, regionId, administrator)))
            columns << DesignerColumn{name, name, QString()};
    } else if (!data.tables.isEmpty()) {
        const DictionaryQuery q = dictionaryQuery(a, data.tables);
        // Names and titles are parallel lists: entry i of one belongs to entry i of the other.
        for (int i = 0; i < q.columns.size(); ++i)
            columns << DesignerColumn{q.columns.at(i), q.titles.at(i), QString()};
    }
    return columns;
}

// Reads the columns again after the data source changed and refreshes what depends on them: the
// field list, the titles on the canvas, the missing fields and the field box of the panel.
void TFrmRPGFormDesigner::reloadColumns()
{
    // Emptied first, so a failed read doesn't leave the columns of the previous source behind.
    // After the message the field list is empty and the layout's fields are all reported as
    // missing.
    m_columns.clear();
    try {
        m_columns = dataColumns(a, m_layout.data, m_typedRegion, m_administrator);
    } catch (const db::DbError& e) {
        ShowMessageWithDetails(QStringLiteral("فيلدهاي داده ها خوانده نشد"), e.text());
    } catch (const ReportLayoutError& e) {
        ShowPersianMessage(e.text());
    }
    m_fields->clear();
    QHash<QString, QString> titles;
    for (const DesignerColumn& c : m_columns) {
        const QString title = c.title.trimmed().isEmpty() ? c.name : c.title;
        auto* item = new QListWidgetItem(title, m_fields);
        item->setData(Qt::UserRole, c.name);
        titles.insert(c.name, title);
        // A report's column can be named in a layout by its title or by its own column name, so
        // both lead to the same caption.
        if (!c.column.isEmpty()) titles.insert(c.column, title);
    }
    m_canvas->setFieldTitles(titles);
    checkMissing();
    showProperties();
}

// A field counts as present when it matches a column's name or its report column, in any letter
// case: with a column named "Total" over "amt", the fields "total" and "AMT" are both found.
QStringList TFrmRPGFormDesigner::missingFields(const ReportLayout& layout,
                                               const QList<DesignerColumn>& columns)
{
    QStringList have;
    for (const DesignerColumn& c : columns)
        have << c.name << c.column;
    // Columns that come from a statement or from tables carry no report column. The blanks they
    // add are removed, or an element with an empty field name would match them.
    have.removeAll(QString());
    QStringList missing;
    for (const QString& name : layout.fieldNames())
        if (!have.contains(name, Qt::CaseInsensitive)) missing << name;
    return missing;
}

QString TFrmRPGFormDesigner::missingFieldsText(const QStringList& missing)
{
    return QStringLiteral("فيلدهايي که در داده ها نيستند و خالي چاپ مي شوند: ") +
           missing.join(QStringLiteral("، "));
}

// Compares the layout with the columns read last and asks the database nothing, so it is cheap
// enough to run after each edit. The label and the canvas get the same list.
void TFrmRPGFormDesigner::checkMissing()
{
    const QStringList missing = missingFields(m_layout, m_columns);
    m_missing->setText(missing.isEmpty() ? QString() : missingFieldsText(missing));
    m_canvas->setMissingFields(missing);
}

// Adds an element with default sizes to the top of a band, to the left of what stands there, and
// selects it so that the panel shows it at once.
void TFrmRPGFormDesigner::addElement(LayoutElementKind kind, LayoutBandKind band,
                                     const QString& field)
{
    LayoutBand& b = m_layout.band(band);
    // A band closed to less than 4 is opened to 8, so the new element has room to be seen.
    if (b.height < 4) b.height = 8;
    LayoutElement e;
    e.kind = kind;
    e.width = kind == LayoutElementKind::Line ? 60 : 35;
    // The height never exceeds the band: in a band of 5 the element is 5 high, in one of 3, just
    // raised to 8, it is 6. A line has no height.
    e.height = kind == LayoutElementKind::Line ? 0 : qMin(6.0, b.height);
    // Next to the last element, from the right.
    double right = 0;
    // Only elements that start within the new one's height are in its way; a gap of 2 is left
    // after the furthest. Elements 35 wide thus land at 0, 37, 74, 111 and 148.
    for (const LayoutElement& other : b.elements)
        if (other.top < e.height) right = qMax(right, other.right + other.width + 2);
    // Keeps the element on the page. At a content width of 190 a sixth element of 35 would start
    // at 185 and is put at 155, where it overlaps the fifth. If the element is wider than the page
    // it starts at 0.
    e.right = qMin(right, qMax(0.0, m_layout.contentWidth() - e.width));
    e.top = 0;
    if (kind == LayoutElementKind::Text) e.text = QStringLiteral("متن");
    if (kind == LayoutElementKind::PageNumber) e.text = QStringLiteral("صفحه ");
    if (kind == LayoutElementKind::Field) {
        e.field = field;
        e.wrap = true;
    }
    b.elements << e;
    m_canvas->layoutChanged();
    // The new element is the last of the band, so its index is the size less one.
    m_canvas->select(band, int(b.elements.size()) - 1);
    markModified();
    checkMissing();
}

// Fills the panel from the selected element, or with none selected shows only the band's caption
// and height.
void TFrmRPGFormDesigner::showProperties()
{
    // Setting a box fires its signal. Without this flag the first of them would run
    // applyProperties(), which writes the whole panel, and the new element would get the old
    // values of the boxes not yet filled.
    m_loading = true;
    LayoutElement* e = m_canvas->selected();
    const bool has = e != nullptr;
    for (QWidget* w : std::initializer_list<QWidget*>{m_text, m_field, m_geometry[0], m_geometry[1],
                                                      m_geometry[2], m_geometry[3], m_font, m_bold,
                                                      m_align, m_frame, m_wrap})
        w->setEnabled(has);
    // The height belongs to the band, so this box is filled and stays enabled even when no element
    // is selected.
    m_bandHeight->setValue(m_layout.band(m_canvas->selectedBand()).height);
    m_kind->setText(has ? kindCaption(e->kind) : bandCaption(m_canvas->selectedBand()));
    m_field->clear();
    if (has) {
        m_text->setText(e->text);
        for (const DesignerColumn& c : m_columns)
            m_field->addItem(c.title, c.name);
        if (e->kind == LayoutElementKind::Field) {
            int at = m_field->findData(e->field);
            // A field the data no longer has is still added as a marked entry. A combo box selects
            // its first item by itself, so without this entry the next edit of any property would
            // quietly replace the field with another column.
            if (at < 0) {
                m_field->addItem(e->field + QStringLiteral(" (ناموجود)"), e->field);
                at = m_field->count() - 1;
            }
            m_field->setCurrentIndex(at);
        }
        // Comes after the loop that enabled the whole panel: only field elements take a column.
        m_field->setEnabled(e->kind == LayoutElementKind::Field);
        const double values[] = {e->right, e->top, e->width, e->height};
        for (int i = 0; i < 4; ++i)
            m_geometry[i]->setValue(values[i]);
        m_font->setValue(e->fontSize);
        m_bold->setChecked(e->bold);
        m_frame->setChecked(e->frame);
        m_wrap->setChecked(e->wrap);
        // Anything that is neither centred nor left shows as right.
        m_align->setCurrentIndex(e->align.testFlag(Qt::AlignHCenter) ? 1
                                 : e->align.testFlag(Qt::AlignLeft)  ? 2
                                                                     : 0);
    } else {
        m_text->clear();
    }
    m_loading = false;
}

// Writes the whole panel back, not just the box that changed. That works because showProperties()
// has filled the rest from the same element.
void TFrmRPGFormDesigner::applyProperties()
{
    if (m_loading) return;
    LayoutBand& band = m_layout.band(m_canvas->selectedBand());
    band.height = m_bandHeight->value();
    if (LayoutElement* e = m_canvas->selected()) {
        e->text = m_text->text();
        // Elements of other kinds have the box disabled, and what it shows is not theirs. With no
        // entry at all the field keeps its name.
        if (e->kind == LayoutElementKind::Field && m_field->currentIndex() >= 0)
            e->field = m_field->currentData().toString();
        e->right = m_geometry[0]->value();
        e->top = m_geometry[1]->value();
        e->width = m_geometry[2]->value();
        e->height = m_geometry[3]->value();
        e->fontSize = m_font->value();
        e->bold = m_bold->isChecked();
        e->frame = m_frame->isChecked();
        e->wrap = m_wrap->isChecked();
        e->align = Qt::Alignment(m_align->currentData().toInt());
    }
    m_canvas->layoutChanged();
    markModified();
    checkMissing();
}

void TFrmRPGFormDesigner::markModified()
{
    m_modified = true;
}

// Checks the layout and hands it to the saver. On false the layout still counts as modified, so
// reject() can keep the dialog open. Without a saver the check alone decides.
bool TFrmRPGFormDesigner::save()
{
    // Takes the statement as it stands in the box, even if the button that reads its fields was
    // not pressed after the last edit.
    if (m_sql) m_layout.data.sql = m_sql->toPlainText().trimmed();
    // What is saved must read back: sizes outside the page are refused here, not when printed.
    try {
        // The result is thrown away; the round trip is made for the error the reader throws.
        readReportLayout(writeReportLayout(m_layout));
    } catch (const ReportLayoutError& e) {
        ShowPersianMessage(e.text());
        return false;
    }
    QString error;
    if (m_save && !m_save(m_layout, &error)) {
        ShowPersianMessage(error.isEmpty() ? QStringLiteral("طرح گزارش ذخيره نشد") : error);
        return false;
    }
    m_modified = false;
    return true;
}

void TFrmRPGFormDesigner::reject()
{
    // Closing, Esc and "خروج" end here; unsaved changes are asked about before anything else.
    if (m_modified) {
        const ModalResult answer =
            PersianMessageDlg(QStringLiteral("تغييرات طرح ذخيره شود؟"), MsgDlgType::Confirmation,
                              MsgDlgButton::Yes | MsgDlgButton::No | MsgDlgButton::Cancel);
        // A failed save counts as cancel: its message has been shown, and the dialog stays open
        // with the edits.
        if (answer == ModalResult::Cancel || (answer == ModalResult::Yes && !save())) return;
        if (answer == ModalResult::No) m_modified = false;
    }
    QDialog::reject();
}

// Prints a report through a template file: finds and loads the file, ties it to the report, warns
// of missing fields and opens the viewer. A failure before that shows a message and ends here.
void TFrmRPGFormDesigner::RunReportTemplate(QWidget* parent, db::Connection& a, int reportId,
                                            int repNo, const QStringList& folders, int regionId)
{
    const QStringList where = templateFolders(folders);
    const QString path = FindReportTemplate(parent, where, repNo);
    if (path.isEmpty()) return;
    // The search can return a path with no file behind it. That is an error when running a
    // template, while DesignReportTemplate() starts a new one there.
    if (!QFileInfo(path).isFile()) {
        ShowPersianMessage(templateNotFoundMessage(QFileInfo(path).fileName()));
        return;
    }
    ReportLayout layout;
    try {
        layout = loadReportTemplate(path);
    } catch (const ReportLayoutError& e) {
        ShowPersianMessage(e.text());
        return;
    }
    // The file's own data source is replaced, so one template can be run for whichever report the
    // caller names.
    layout.data = LayoutData{reportId, {}, {}};
    // Fields whose columns the report no longer has print empty: the user is told which.
    try {
        const QStringList missing = missingFields(layout, dataColumns(a, layout.data));
        // Missing fields are only a warning and the viewer still opens; columns that can't be read
        // at all end the run.
        if (!missing.isEmpty()) ShowPersianMessage(missingFieldsText(missing));
    } catch (const db::DbError& e) {
        ShowMessageWithDetails(QStringLiteral("فيلدهاي داده ها خوانده نشد"), e.text());
        return;
    } catch (const ReportLayoutError& e) {
        ShowPersianMessage(e.text());
        return;
    }
    // The file keeps its name but goes to the first folder, so a template loaded from the second
    // folder is not overwritten.
    const QString savePath = QDir(where.first()).filePath(QFileInfo(path).fileName());
    ReportViewer::showModal(
        parent, a, layout,
        [&a, savePath, parent](ReportLayout& l) {
            TFrmRPGFormDesigner designer(
                a, l,
                [savePath](const ReportLayout& saved, QString* error) {
                    return saveReportTemplate(savePath, saved, error);
                },
                false, parent);
            designer.setWindowState(Qt::WindowMaximized);
            designer.exec();
            const bool changed = designer.layout() != l && !designer.isModified();
            if (changed) l = designer.layout();
            return changed;
        },
        regionId);
}

// Opens the designer on the report's template file without the viewer. Nothing is returned: what
// the user keeps is written by the saver.
void TFrmRPGFormDesigner::DesignReportTemplate(QWidget* parent, db::Connection& a, int reportId,
                                               int repNo, const QStringList& folders)
{
    const QStringList where = templateFolders(folders);
    platform::keepFolderPrivate(where.first());
    QString path = FindReportTemplate(parent, where, repNo);
    if (path.isEmpty()) return;
    // A template found only in the program's folder is saved to the user's folder.
    const QString savePath = QDir(where.first()).filePath(QFileInfo(path).fileName());
    ReportLayout layout;
    try {
        // A new template starts on the paper of the template host, Letter; nothing is written
        // until the designer saves.
        if (!QFileInfo(path).isFile())
            layout = emptyReportLayout(readResultHeader(a, reportId).repName, true);
        else
            layout = loadReportTemplate(path);
    } catch (const ReportLayoutError& e) {
        ShowPersianMessage(e.text());
        return;
    } catch (const db::DbError& e) {
        ShowMessageWithDetails(QStringLiteral("خطا در خواندن گزارش"), e.text());
        return;
    }
    // Set for a new layout and a loaded one alike, so the designer offers the columns of this
    // report and no list of tables.
    layout.data = LayoutData{reportId, {}, {}};
    TFrmRPGFormDesigner designer(
        a, layout,
        [savePath](const ReportLayout& saved, QString* error) {
            return saveReportTemplate(savePath, saved, error);
        },
        false, parent);
    designer.setWindowState(Qt::WindowMaximized);
    designer.exec();
}

} // namespace reports
