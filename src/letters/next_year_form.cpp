/*
 * Edits next year's letters in two linked grids, the persons' headers above and the rows of the
 * current header below. NextYearSets holds the data and the rules for saving; the form builds the
 * widgets, binds them to its sets and turns keys, double clicks and buttons into calls on it.
 * Opening, saving, copying, filtering and storing a picked key run inside runGuarded, so an Abort
 * thrown by a check in the sets ends up there. The sets must exist before layOut(), which asks
 * them for the year, and the grids must let go of them before they are destroyed.
 */
#include "letters/next_year_form.h"

#include "core/session.h"
#include "db/connection.h"
#include "letters/next_year_sets.h"
#include "letters/row_pickers.h"
#include "widgets/data_grid.h"
#include "widgets/data_navigator.h"
#include "widgets/data_prompts.h"
#include "widgets/form_helpers.h"
#include "widgets/persian_dialogs.h"
#include "widgets/search_dialog.h"
#include "widgets/window_fit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QVBoxLayout>

namespace letters
{

namespace
{

// Which lookup of the row a name column opens, and the row column that takes its key.
const RowPicker kPickers[] = {{"org_name", "org_id"},
                              {"post_name", "post_id"},
                              {"train_field_name", "train_field_id"},
                              {"train_type_name", "train_type_id"},
                              {"hokm_name", "status_in_hokm"},
                              {"personeli_name", "status_in_personeli"},
                              {"tovra_name", "status_in_tovra"}};

// Keeps the order of the columns, as orderGridColumns takes the wanted order from the order of
// these names.
QStringList names(const QList<ShownColumn>& columns)
{
    QStringList out;
    for (const ShownColumn& c : columns)
        out << c.name;
    return out;
}

} // namespace

// Holds references to the connection and the session, so both must outlive the form. The sets are
// built in the initializer list because layOut() already needs them.
TFrmSignificationNextYear::TFrmSignificationNextYear(db::Connection& a,
                                                     const foundation::Session& session,
                                                     QWidget* parent)
    : QWidget(parent), m_a(a), m_session(session),
      m_sets(std::make_unique<NextYearSets>(a, session))
{
    setObjectName(QStringLiteral("FrmSignificationNextYear"));
    setWindowTitle(QStringLiteral("ساماندهي ابلاغ سال بعد"));
    setLayoutDirection(Qt::RightToLeft);
    // Closing the form deletes it, so it must be created with new, and a pointer to it is no
    // longer valid after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    layOut();

    dataprompts::runGuarded(this, m_a, [this] { m_sets->open(); });
    m_headerGrid->setDataSet(&m_sets->header());
    m_rowsGrid->setDataSet(&m_sets->rows());
    m_headerNav->setDataSet(&m_sets->header());
    m_rowsNav->setDataSet(&m_sets->rows());
    // Runs again after each rowsReset. NextYearSets connected its own handler to the same signal
    // in its constructor, and Qt calls slots in the order of connection, so the columns are cut
    // down to the shown ones before they are put in order here.
    const auto orderHeader = [this] {
        orderGridColumns(m_headerGrid, names(NextYearSets::headerColumns()));
    };
    const auto orderRows = [this] {
        orderGridColumns(m_rowsGrid, names(NextYearSets::rowColumns()));
    };
    orderHeader();
    orderRows();
    connect(&m_sets->header(), &DataSet::rowsReset, this, orderHeader);
    connect(&m_sets->rows(), &DataSet::rowsReset, this, orderRows);

    m_headerGrid->installEventFilter(this);
    m_rowsGrid->installEventFilter(this);
    connect(m_headerGrid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
        if (i.column() == m_headerGrid->columnOfField(QStringLiteral("personnel_lastname")))
            pickPerson();
    });
    // The column of the model index serves as the field index of the rows set; the field's name
    // then decides which lookup opens.
    connect(m_rowsGrid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
        const DataSet& r = m_sets->rows();
        if (i.column() >= 0 && i.column() < r.fieldCount()) pickRowLookup(r.field(i.column()).name);
    });
    // With this context a shortcut acts only while the focus is in this form or one of its
    // children, so another form in the same window can use the same keys for itself.
    const auto key = [this](const QKeySequence& k, auto slot) {
        auto* s = new QShortcut(k, this);
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, slot);
    };
    key(QKeySequence(Qt::CTRL | Qt::Key_S), [this] { save(); });
    // From anywhere but the header grid, the search box included, F5 leads to the header grid; a
    // second press goes on to the rows.
    key(QKeySequence(Qt::Key_F5), [this] {
        if (m_headerGrid->hasFocus())
            m_rowsGrid->setFocus();
        else
            m_headerGrid->setFocus();
    });
}

// The sets are a member and die before QWidget's destructor deletes the child widgets. Unbinding
// first keeps the grids and navigators from holding pointers to destroyed sets in between.
TFrmSignificationNextYear::~TFrmSignificationNextYear()
{
    m_headerGrid->setDataSet(nullptr);
    m_rowsGrid->setDataSet(nullptr);
    m_headerNav->setDataSet(nullptr);
    m_rowsNav->setDataSet(nullptr);
}

void TFrmSignificationNextYear::layOut()
{
    auto* main = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* year = new QComboBox(this);
    year->setObjectName(QStringLiteral("CmbYear"));
    // Without a next year the box stays empty. Both boxes are disabled because the year and the
    // region are fixed by the sets and the session, not chosen here.
    const QVariant next = m_sets->nextYearId();
    if (!next.isNull())
        year->addItem(
            m_a.scalar(QStringLiteral("SELECT name FROM al_education_years WHERE id = ?"), {next})
                .toString());
    year->setEnabled(false);
    auto* region = new QComboBox(this);
    region->setObjectName(QStringLiteral("CmbRegion"));
    region->addItem(m_session.RegionName);
    region->setEnabled(false);
    top->addWidget(new QLabel(QStringLiteral("سال تحصيلي:"), this));
    top->addWidget(year);
    top->addWidget(new QLabel(QStringLiteral("منطقه:"), this));
    top->addWidget(region);
    top->addStretch();
    main->addLayout(top);

    auto* split = new QSplitter(Qt::Vertical, this);
    auto* upper = new QWidget(split);
    auto* ul = new QVBoxLayout(upper);
    ul->setContentsMargins(0, 0, 0, 0);
    m_headerGrid = new DataGrid(upper);
    m_headerGrid->setObjectName(QStringLiteral("GrdSignH"));
    foundation::keepRowsShown(m_headerGrid);
    m_headerNav = new DataNavigator(upper);
    ul->addWidget(m_headerGrid, 1);
    ul->addWidget(m_headerNav);
    auto* lower = new QWidget(split);
    auto* ll = new QVBoxLayout(lower);
    ll->setContentsMargins(0, 0, 0, 0);
    m_rowsGrid = new DataGrid(lower);
    m_rowsGrid->setObjectName(QStringLiteral("GrdSignD"));
    foundation::keepRowsShown(m_rowsGrid);
    m_rowsNav = new DataNavigator(lower);
    ll->addWidget(m_rowsGrid, 1);
    ll->addWidget(m_rowsNav);
    split->addWidget(upper);
    split->addWidget(lower);
    // Extra height is shared about 2 to 3: of 500 more pixels the headers get some 200 and the
    // rows 300.
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    main->addWidget(split, 1);

    auto* bottom = new QHBoxLayout;
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("EdtSearch"));
    m_search->setLayoutDirection(Qt::LeftToRight);
    // textChanged fires for setText() as well as for typing, so the search button below needs no
    // filter call of its own.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& t) {
        dataprompts::runGuarded(this, m_a, [&] { m_sets->filterByCode(t); });
    });
    auto* find = new QPushButton(QStringLiteral("جستجوي پرسنل"), this);
    connect(find, &QPushButton::clicked, this, [this] {
        TFarsiSearchDLG dlg(this);
        dlg.ShowWithColumns(
            &m_sets->persons(), QStringLiteral("name"), QStringLiteral("code"),
            {QStringLiteral("code"), QStringLiteral("name"), QStringLiteral("lastname"),
             QStringLiteral("national_code"), QStringLiteral("father_name")},
            {QStringLiteral("کد پرسنلي"), QStringLiteral("نام"), QStringLiteral("نام خانوادگي"),
             QStringLiteral("شماره ملي"), QStringLiteral("نام پدر")});
        // An empty key or "0" counts as nothing picked and leaves the present filter as it is.
        if (!dlg.SelectedKey.isEmpty() && dlg.SelectedKey != QLatin1String("0"))
            m_search->setText(dlg.SelectedKey);
    });
    m_copy = new QPushButton(QStringLiteral("کپي ابلاغهاي اين پرسنل از  سال قبل"), this);
    m_copy->setObjectName(QStringLiteral("BtnCopyPerson"));
    connect(m_copy, &QPushButton::clicked, this, &TFrmSignificationNextYear::copyPersonRows);
    bottom->addWidget(new QLabel(QStringLiteral("كد پرسنلي:"), this));
    bottom->addWidget(m_search);
    bottom->addWidget(find);
    bottom->addStretch();
    bottom->addWidget(m_copy);
    main->addLayout(bottom);
}

void TFrmSignificationNextYear::save()
{
    dataprompts::runGuarded(this, m_a, [this] { m_sets->saveAll(); });
}

// The number of copied rows that the sets return is not used here.
void TFrmSignificationNextYear::copyPersonRows()
{
    dataprompts::runGuarded(this, m_a, [this] { m_sets->copyPersonRows(); });
}

// Only personnel_id is stored; the surname, name and father's name are lookup fields of the header
// set that follow from it. Nothing is posted here, so the choice still has to be saved.
void TFrmSignificationNextYear::pickPerson()
{
    TFarsiSearchDLG dlg(this);
    dlg.ShowWithColumns(&m_sets->persons(), QStringLiteral("lastname"), QStringLiteral("code"),
                        {QStringLiteral("code"), QStringLiteral("lastname"), QStringLiteral("name"),
                         QStringLiteral("father_name")},
                        {QStringLiteral("کد پرسنلي"), QStringLiteral("نام خانوادگي"),
                         QStringLiteral("نام"), QStringLiteral("نام پدر")});
    if (dlg.SelectedKey.isEmpty() || dlg.SelectedKey == QLatin1String("0")) return;
    dataprompts::runGuarded(this, m_a, [&] {
        setOnCurrentRow(m_sets->header(), QStringLiteral("personnel_id"),
                        dlg.SelectedKey.toLongLong(), NewRow::Append);
    });
}

void TFrmSignificationNextYear::pickRowLookup(const QString& field)
{
    // The sets stand in the same order as the entries of kPickers, units for org_name first and
    // tovraStatuses for tovra_name last. Keep the two lists in step when one changes.
    const RowLookups lookups{&m_sets->units(),        &m_sets->posts(),
                             &m_sets->fields(),       &m_sets->hourTypes(),
                             &m_sets->payStatuses(),  &m_sets->personeliStatuses(),
                             &m_sets->tovraStatuses()};
    const PickedKey picked = pickRowKey(this, kPickers, lookups, field);
    if (picked.key.isEmpty()) return;
    // picked.field is the key column, not the column that was clicked: for post_name with the
    // picked key "12", post_id is set to 12 and the name follows through the lookup.
    dataprompts::runGuarded(this, m_a, [&] {
        setOnCurrentRow(m_sets->rows(), picked.field, picked.key.toLongLong(), NewRow::Append);
    });
}

// Sees the keys of the two grids before they do. Returning true swallows a key; what is not
// handled here goes on to the grid.
bool TFrmSignificationNextYear::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        // The modifiers are compared as a whole, so Ctrl+Shift+F1 does not match.
        if (watched == m_headerGrid && k->key() == Qt::Key_F1 &&
            k->modifiers() == Qt::ControlModifier) {
            m_rowsGrid->setFocus();
            return true;
        }
        if (watched == m_rowsGrid && k->key() == Qt::Key_F11) {
            const QModelIndex i = m_rowsGrid->currentIndex();
            const DataSet& r = m_sets->rows();
            if (i.isValid() && i.column() < r.fieldCount()) pickRowLookup(r.field(i.column()).name);
            // F11 is swallowed even when there is no current cell to open a lookup for.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace letters
