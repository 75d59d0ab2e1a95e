/*
 * Builds the letter templates window, with the templates and their notes above and the rows of the
 * current template below. The constructor makes the widgets and pickers but opens no data;
 * ShowTemplates opens the sets, attaches them to the grids and navigators, sets up the columns on
 * its first call and then applies the rights. Rights come from an access function asked by unit
 * number, and an empty function allows everything. The sets keep rows and templates in step by
 * themselves.
 */
#include "letters/sign_templates_form.h"

#include "core/data_set.h"
#include "core/session_guard.h"
#include "widgets/base_form.h"
#include "widgets/data_grid.h"
#include "widgets/data_navigator.h"
#include "widgets/data_prompts.h"
#include "widgets/data_set_mapper.h"
#include "widgets/grid_tools.h"
#include "widgets/window_fit.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace letters
{

namespace
{
constexpr int kInsertTemplateUnit = 120;
constexpr int kEditTemplateUnit = 121;
constexpr int kDeleteTemplateUnit = 122;
} // namespace

TSignTemlates::TSignTemlates(db::Connection& a, std::function<bool(int)> access, QWidget* parent)
    : QWidget(parent), m_access(std::move(access)), m_sets(new SignTemplateSets(a, this))
{
    setObjectName(QStringLiteral("SignTemlates"));
    setWindowTitle(QStringLiteral("نمونه هاي ابلاغ"));
    foundation::setWriteUnits(this, {kInsertTemplateUnit, kEditTemplateUnit, kDeleteTemplateUnit});
    setLayoutDirection(Qt::RightToLeft);
    resize(980, 620);

    auto* main = new QVBoxLayout(this);
    auto* split = new QSplitter(Qt::Vertical, this);

    // A widget created with the splitter as its parent joins it by itself, so `top` becomes index
    // 0 and `bottom` index 1. The stretch factors set further down rely on this order of creation.
    auto* top = new QWidget(split);
    auto* topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    auto* list = new QVBoxLayout;
    m_templateGrid = new DataGrid(top);
    m_templateGrid->setObjectName(QStringLiteral("GrdTemplates"));
    foundation::keepRowsShown(m_templateGrid);
    m_templateNav = new DataNavigator(top);
    m_templateNav->setObjectName(QStringLiteral("NavTemplates"));
    list->addWidget(m_templateGrid, 1);
    list->addWidget(m_templateNav);
    // The form runs right to left, so the template list, added first, stands at the right; it
    // takes three parts of the width against two for the notes.
    topLayout->addLayout(list, 3);
    auto* notesBox = new QGroupBox(QStringLiteral("ملاحظات"), top);
    auto* notesLayout = new QVBoxLayout(notesBox);
    m_notes = new QPlainTextEdit(notesBox);
    m_notes->setObjectName(QStringLiteral("memNotes"));
    setPersianMemo(m_notes);
    notesLayout->addWidget(m_notes);
    topLayout->addWidget(notesBox, 2);

    auto* bottom = new QGroupBox(QStringLiteral("رديفهاي نمونه ابلاغ"), split);
    auto* rowsLayout = new QVBoxLayout(bottom);
    m_rowGrid = new DataGrid(bottom);
    m_rowGrid->setObjectName(QStringLiteral("GrdTemplateRows"));
    foundation::keepRowsShown(m_rowGrid);
    m_rowNav = new DataNavigator(bottom);
    m_rowNav->setObjectName(QStringLiteral("NavTemplateRows"));
    rowsLayout->addWidget(m_rowGrid, 1);
    rowsLayout->addWidget(m_rowNav);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    main->addWidget(split, 1);

    m_exit = new QPushButton(QStringLiteral("خروج"), this);
    m_exit->setObjectName(QStringLiteral("btnExit"));
    connect(m_exit, &QPushButton::clicked, this, [this] {
        // Inside an MDI area the parent is the subwindow frame, and the frame is what gets closed;
        // elsewhere the form closes itself. The class is tested by name, so no MDI header is
        // needed.
        if (auto* sub = parentWidget(); sub && sub->inherits("QMdiSubWindow"))
            sub->close();
        else
            close();
    });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_exit);
    main->addLayout(buttons);

    // Tied to the templates only. The notes field is mapped in ShowTemplates, after the set has
    // been opened.
    m_mapper = new DataSetMapper(&m_sets->templates(), this);
    connect(m_mapper, &DataSetMapper::actionFailed, this,
            [this](const QString& message, const QString& details) {
                dataprompts::showFailure(this, message, details);
            });

    QList<LookupPick> picks;
    // A pick joins the name column on show with the code column behind it: for the first entry
    // these are post_name and post_id, matched to the id of the Posts list.
    for (const SignTemplateSets::CodedColumn& c : SignTemplateSets::codedColumns()) {
        LookupPick p{.column = c.name,
                     .list = &m_sets->list(c.list),
                     .keyField = c.code,
                     .listKey = QStringLiteral("id")};
        setCodeListColumns(p, SignTemplateSets::listTable(c.list), c.title);
        picks << p;
    }
    // The function looks at the rows when it is called, not now. An empty grid has no row to edit,
    // so the insert right decides there: a user holding only unit 121 can pick in an existing row
    // but not in an empty grid.
    installLookupPicks(m_rowGrid, picks, [this] {
        DataSet& rows = m_sets->rows();
        return rows.isEmpty() ? !m_access || m_access(kInsertTemplateUnit)
                              : !m_access || m_access(kEditTemplateUnit);
    });
}

// The sets are children of this form like the grids and navigators, and the base class destructor
// may delete them while those views still exist. Detaching first keeps the views from reaching a
// deleted set.
TSignTemlates::~TSignTemlates()
{
    for (DataGrid* g : {m_templateGrid, m_rowGrid})
        g->setDataSet(nullptr);
    m_templateNav->setDataSet(nullptr);
    m_rowNav->setDataSet(nullptr);
}

int TSignTemlates::ShowTemplates(bool)
{
    m_templateGrid->guarded([this] { m_sets->open(); });
    m_templateGrid->setDataSet(&m_sets->templates());
    m_templateNav->setDataSet(&m_sets->templates());
    m_rowGrid->setDataSet(&m_sets->rows());
    m_rowNav->setDataSet(&m_sets->rows());
    // Done once, because a second call of ShowTemplates would otherwise add the notes mapping
    // again.
    if (!m_columnsShown) {
        m_mapper->addMapping(m_notes, QStringLiteral("notes"), "plainText");
        showGridColumns(m_templateGrid, {{QStringLiteral("id"), QStringLiteral("شماره")},
                                         {QStringLiteral("name"), QStringLiteral("نام")}});
        QList<GridColumn> rows;
        // Plain columns are slipped in beside the coded ones they go with. The result is
        // post_name, train_field_name, hours, hour_type_name, start_date, end_date, hokm_name,
        // personeli_name, tovra_name.
        for (const SignTemplateSets::CodedColumn& c : SignTemplateSets::codedColumns()) {
            if (c.list == SignTemplateSets::PayStates) {
                rows.append({QStringLiteral("start_date"), QStringLiteral("تاريخ شروع")});
                rows.append({QStringLiteral("end_date"), QStringLiteral("تاريخ پايان")});
            }
            rows.append({c.name, c.title});
            if (c.list == SignTemplateSets::Fields)
                rows.append({QStringLiteral("hours"), QStringLiteral("ساعت")});
        }
        showGridColumns(m_rowGrid, rows);
        m_columnsShown = true;
    }
    applyRights();
    return 0;
}

// Templates and their rows share one set of rights, so a user who may insert templates may also
// insert rows.
void TSignTemlates::applyRights()
{
    foundation::DataRights rights;
    rights.insert = !m_access || m_access(kInsertTemplateUnit);
    rights.edit = !m_access || m_access(kEditTemplateUnit);
    rights.remove = !m_access || m_access(kDeleteTemplateUnit);
    for (DataGrid* g : {m_templateGrid, m_rowGrid})
        foundation::applyGridRights(g, rights);
    for (DataNavigator* n : {m_templateNav, m_rowNav})
        foundation::applyNavigatorRights(n, rights);
    // Insert alone keeps the notes writable, since a new template needs its notes typed too; they
    // are locked only when both rights are missing.
    m_notes->setReadOnly(!rights.edit && !rights.insert);
}

} // namespace letters
