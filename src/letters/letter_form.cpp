/*
 * The editing form for letters: a header grid, the person panel and the rows of the current
 * letter, all fed by the data sets that LetterSets owns. The constructor creates those sets first,
 * then the widgets, and binds grids and signals last; SetSignHeadFilter afterwards reads the
 * letters. Buttons, shortcuts and pickers mostly change the sets inside runGuarded. An unsaved row
 * is settled through settlePendingRow before its letter is left, and through queryClose before the
 * form closes. The form can move into a FullScreenHost and back, so its parent and its window
 * change during its life.
 */
#include "letters/letter_form.h"

#include "core/abort.h"
#include "core/data_errors.h"
#include "core/session.h"
#include "core/session_guard.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "db/values.h"
#include "letters/detail_hours_form.h"
#include "letters/letter_archive_form.h"
#include "letters/letter_history_forms.h"
#include "letters/letter_print.h"
#include "letters/letter_sheet_painter.h"
#include "letters/need_meter_view.h"
#include "letters/org_signs_form.h"
#include "letters/person_panel.h"
#include "letters/personnel_info_form.h"
#include "letters/row_pickers.h"
#include "letters/sign_rule_errors_form.h"
#include "letters/trace_sign_rules_form.h"
#include "platform/jalali.h"
#include "widgets/calendar_form.h"
#include "widgets/data_grid.h"
#include "widgets/data_navigator.h"
#include "widgets/data_prompts.h"
#include "widgets/persian_dialogs.h"
#include "widgets/search_dialog.h"

#include <QAbstractItemDelegate>
#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace letters
{

namespace
{

// Access units of the letter form.
constexpr int kInsertUnit = 117;
constexpr int kEditUnit = 118;
constexpr int kDeleteUnit = 119;
constexpr int kPrintUnit = 37;
constexpr int kHistoryUnit = 148;

// Pairs the name column seen in the rows grid with the key column a pick is written to. The
// constructor also takes the ellipsis columns from this table.
const RowPicker kRowPickers[] = {{"org_name", "org_id"},
                                 {"post_name", "post_id"},
                                 {"train_fields_name", "train_field_id"},
                                 {"train_hour_type_name", "train_type_id"},
                                 {"employee_states_name", "status_in_hokm"},
                                 {"tovra_state_name", "status_in_tovra"}};

// The header grid: the person is picked by name (or through the search), never typed as a code.
class HeaderGrid : public DataGrid
{
public:
    using DataGrid::DataGrid;

protected:
    // Answering false before the base class is asked keeps an editor from opening on the code
    // column, whatever the trigger; other columns behave as usual.
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override
    {
        if (index.isValid() && index.column() == columnOfField(QStringLiteral("personnel_id")))
            return false;
        return DataGrid::edit(index, trigger, event);
    }
};

// Hands the text of a grid's open cell editor to its data set and closes the editor.
void commitOpenEditor(DataGrid* grid)
{
    // commitData and closeEditor are protected slots of the item view, hence the calls by name.
    // The text has to be committed first, since closing the editor discards it. NoHint keeps the
    // view from moving on to another cell.
    if (!grid->isEditingCell()) return;
    QWidget* editor = grid->indexWidget(grid->currentIndex());
    if (!editor) return;
    QMetaObject::invokeMethod(grid, "commitData", Q_ARG(QWidget*, editor));
    QMetaObject::invokeMethod(
        grid, "closeEditor", Q_ARG(QWidget*, editor),
        Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
}

} // namespace

// The borderless window of the full screen: closing it closes the form it holds.
class FullScreenHost : public QWidget
{
public:
    explicit FullScreenHost(TFrmSignification* form)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), m_form(form)
    {
        setObjectName(QStringLiteral("FullScreenHost"));
        setLayoutDirection(Qt::RightToLeft);
        setWindowTitle(form->windowTitle());
        auto* l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        // the form gone (closed where it stands), its window goes too
        connect(form, &QObject::destroyed, this, [this] {
            // deleteLater, because this signal comes from inside the destructor of a widget that
            // is still this window's child.
            m_form = nullptr;
            deleteLater();
        });
    }

protected:
    // Closing the window, with Alt+F4 for example, is passed to the form, whose closeEvent asks
    // about unsaved data. If it refuses, this window stays as well; if it agrees, WA_DeleteOnClose
    // deletes the form and the destroyed handler above removes the window.
    void closeEvent(QCloseEvent* event) override
    {
        if (m_form && !m_form->close()) event->ignore();
    }

private:
    QPointer<TFrmSignification> m_form;
};

namespace
{

// Lines as high as the font's letters (its line spacing leaves room for marks no cell shows),
// so that a small screen shows more of them.
void linesOfFontHeight(DataGrid* grid)
{
    // The sample text holds tall and deep letters, and its ink height plus 6 pixels makes the
    // line: 14 gives 20. The same value as minimum keeps lines from being dragged thinner than
    // their letters.
    const QFontMetrics fm = grid->fontMetrics();
    const int line = fm.tightBoundingRect(QStringLiteral("آگچژيج۱۹|")).height() + 6;
    grid->verticalHeader()->setMinimumSectionSize(line);
    grid->verticalHeader()->setDefaultSectionSize(line);
}

// Shares the splitter's height: the panel what it asks, and the headers and the rows alike
// many lines once their headings, bars and buttons have their room; until the user moves a
// handle.
class SplitShares : public QObject
{
public:
    // Owned by the splitter, so nobody has to keep the pointer. splitterMoved comes from a dragged
    // handle and not from setSizes, which is why the filter survives the sharing done here and is
    // removed by the user's first drag.
    SplitShares(QSplitter* split, QAbstractScrollArea* headers, QAbstractScrollArea* rows)
        : QObject(split), m_split(split), m_headers(headers), m_rows(rows)
    {
        split->installEventFilter(this);
        connect(split, &QSplitter::splitterMoved, this,
                [this] { m_split->removeEventFilter(this); });
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // First estimate, from the panel's size hint. With 701 pixels left beside the handles and
        // a panel of 100, half is 300 and the sizes become 300, 100 and 301; the last part takes
        // the odd pixel.
        if (event->type() == QEvent::Resize && m_split->count() == 3) {
            const int total = m_split->height() - 2 * m_split->handleWidth();
            const int panel = m_split->widget(1)->sizeHint().height();
            const int half = (total - panel) / 2;
            m_split->setSizes({half, panel, total - panel - half});
            // once laid out, what each part takes beside its lines is known
            if (!m_pending) {
                // A burst of resizes queues one shareLines, which runs when the event loop gets
                // back to it and clears the flag.
                m_pending = true;
                QTimer::singleShot(0, this, [this] { shareLines(); });
            }
        }
        return false;
    }

    // Evens out the visible line areas instead of the parts. Say 700 pixels in all and a panel of
    // 100; the header part is 300 with a viewport of 220, so 80 lie around it, and the rows part
    // is 300 with a viewport of 180, so 120 lie around it. That leaves 400 for lines, 200 each,
    // and the sizes become 280, 100 and 320.
    void shareLines()
    {
        m_pending = false;
        if (!m_split->isVisible()) return;
        const int total = m_split->height() - 2 * m_split->handleWidth();
        const int panel = m_split->widget(1)->height();
        const int aroundHeaders = m_split->widget(0)->height() - m_headers->viewport()->height();
        const int aroundRows = m_split->widget(2)->height() - m_rows->viewport()->height();
        const int lines = qMax(0, total - panel - aroundHeaders - aroundRows) / 2;
        m_split->setSizes({aroundHeaders + lines, panel, total - panel - aroundHeaders - lines});
    }

private:
    QSplitter* m_split;
    QAbstractScrollArea* m_headers;
    QAbstractScrollArea* m_rows;
    bool m_pending = false;
};

} // namespace

// Moves the listed columns to the front in the order of the list. A name the grid lacks takes no
// place: with A, B and C listed and B absent, A lands on 0 and C on 1. moveSection wants visual
// positions, which each move can shift, so the position is looked up afresh every time. Columns
// keep their logical numbers, so a model column still means the same field.
void orderLetterColumns(DataGrid* grid, const QList<ShownColumn>& shown)
{
    QHeaderView* h = grid->horizontalHeader();
    int visual = 0;
    for (const ShownColumn& f : shown) {
        const int c = grid->columnOfField(f.name);
        if (c >= 0) h->moveSection(h->visualIndex(c), visual++);
    }
}

void setLetterRowBands(DataGrid* grid)
{
    grid->setColumnBands(
        {{QStringLiteral("واحد سازماني"),
          {QStringLiteral("org_id"), QStringLiteral("org_name"), QStringLiteral("org_section"),
           QStringLiteral("org_shift")}},
         {QStringLiteral("پست سازماني"), {QStringLiteral("post_id"), QStringLiteral("post_name")}},
         {QStringLiteral("رشته تدريس"),
          {QStringLiteral("train_field_id"), QStringLiteral("train_fields_name")}},
         {QStringLiteral("نوع ساعت تدريس"),
          {QStringLiteral("train_type_id"), QStringLiteral("train_hour_type_name")}},
         {QStringLiteral("تاريخ ابلاغ"),
          {QStringLiteral("start_date"), QStringLiteral("end_date")}},
         {QStringLiteral("وضعيت  حقوق"),
          {QStringLiteral("status_in_hokm"), QStringLiteral("employee_states_name")}},
         {QStringLiteral("وضعيت کلوپا"),
          {QStringLiteral("status_in_tovra"), QStringLiteral("tovra_state_name")}}});
}

// Session and connection are kept by reference and must outlive the form. The order inside
// matters: the sets exist before the widgets that use them, and the grids exist before they are
// bound and wired.
TFrmSignification::TFrmSignification(db::Connection& a, const foundation::Session& session,
                                     const AccessCheck& access, QWidget* parent)
    : QWidget(parent), m_a(a), m_session(session)
{
    setObjectName(QStringLiteral("FrmSignification"));
    setWindowTitle(QStringLiteral("ابلاغ"));
    setLayoutDirection(Qt::RightToLeft);
    // An accepted close deletes the form, so it has to be created on the heap and outside pointers
    // to it must allow for that.
    setAttribute(Qt::WA_DeleteOnClose);

    LetterRights rights;
    // Asked once, while the form is built. Without an access function the rights keep their
    // defaults, and the print button and the change log are withheld.
    if (access) {
        rights.insert = access(kInsertUnit);
        rights.edit = access(kEditUnit);
        rights.remove = access(kDeleteUnit);
    }
    m_sets = std::make_unique<LetterSets>(a, session, rights);
    for (DataSet* set : {&m_sets->header(), &m_sets->rows()})
        foundation::setWriteUnits(set, {kInsertUnit, kEditUnit, kDeleteUnit});
    wirePrompts();
    // Held as a function so that nextLetterNumber works with whatever source of dates is set; the
    // calendar is the one set here.
    pickLetterDate = [this] { return calendarDate(); };

    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(2, 2, 2, 2);
    main->setSpacing(2);
    buildTop(main);
    // Headers, the person panel and the rows, one above the other; the user moves the splits.
    m_split = new QSplitter(Qt::Vertical, this);
    m_split->setObjectName(QStringLiteral("SplitSign"));
    m_split->setChildrenCollapsible(false);
    auto* headerPart = new QWidget(m_split);
    auto* hl = new QVBoxLayout(headerPart);
    hl->setContentsMargins(0, 0, 0, 0);
    hl->setSpacing(1);
    m_headerGrid = new HeaderGrid(headerPart);
    m_headerGrid->setObjectName(QStringLiteral("GrdSignH"));
    m_headerGrid->setConfirmDelete(false);
    hl->addWidget(m_headerGrid, 1);
    m_headerNav = new DataNavigator(headerPart);
    m_headerNav->setObjectName(QStringLiteral("NavSignH"));
    m_headerNav->setConfirmDelete(false);
    m_print = new QPushButton(QStringLiteral("پرينت"), headerPart);
    m_print->setObjectName(QStringLiteral("BtnPrint"));
    // without the print right the button stays hidden; Ctrl+P prints for every user
    m_print->setVisible(access && access(kPrintUnit));
    connect(m_print, &QPushButton::clicked, this, [this] { print(); });
    // no taller than the navigator's buttons
    m_print->setMaximumHeight(m_headerNav->sizeHint().height());
    auto* navLine = new QHBoxLayout;
    navLine->setContentsMargins(0, 0, 0, 0);
    navLine->addWidget(m_headerNav);
    navLine->addStretch();
    navLine->addWidget(m_print);
    hl->addLayout(navLine);
    // The order of adding is a rule: the stretch factors and SplitShares address header part,
    // panel and rows as 0, 1 and 2.
    m_split->addWidget(headerPart);
    buildPanel(m_split);
    buildRows(m_split);
    // the rows get the larger share, the panel what it needs
    m_split->setStretchFactor(0, 2);
    m_split->setStretchFactor(1, 0);
    m_split->setStretchFactor(2, 3);
    new SplitShares(m_split, m_headerGrid, m_rowsGrid);
    main->addWidget(m_split, 1);

    m_sets->openLookups();
    m_headerGrid->setDataSet(&m_sets->header());
    m_rowsGrid->setDataSet(&m_sets->rows());
    m_headerNav->setDataSet(&m_sets->header());
    m_rowsNav->setDataSet(&m_sets->rows());
    linesOfFontHeight(m_headerGrid);
    linesOfFontHeight(m_rowsGrid);
    // Has to follow linesOfFontHeight, which sets the size it starts from; a line of 20 pixels
    // gives headings of 24.
    m_headerGrid->horizontalHeader()->setFixedHeight(
        m_headerGrid->verticalHeader()->defaultSectionSize() + 4);
    applyRights(access);
    // the grid of the navigator whose "درج" was clicked takes the keys, on the new line
    connect(m_headerNav->button(DataNavigator::Insert), &QToolButton::clicked, this,
            [this] { focusNewLine(m_headerGrid); });
    connect(m_rowsNav->button(DataNavigator::Insert), &QToolButton::clicked, this,
            [this] { focusNewLine(m_rowsGrid); });
    // a pending row is saved or dropped as the user answers before its letter is left
    m_sets->header().addUpdateHook(this, [this] { settlePendingRow(); });

    connect(&m_sets->header(), &DataSet::currentChanged, this, [this] { showPanel(); });
    // a new letter shows its own person (none until one is picked)
    connect(&m_sets->header(), &DataSet::stateChanged, this, [this] { showPanel(); });
    // Needed beside currentChanged because picking another person changes a field without leaving
    // the record; outside an edit such a change is ignored.
    connect(&m_sets->header(), &DataSet::rowChanged, this, [this] {
        if (m_sets->header().isEditing()) showPanel();
    });
    // lookups stand among the table's columns in the grids' order
    connect(&m_sets->header(), &DataSet::rowsReset, this, [this] {
        orderLetterColumns(m_headerGrid, LetterSets::headerColumns());
        showPanel();
    });
    connect(&m_sets->rows(), &DataSet::rowsReset, this,
            [this] { orderLetterColumns(m_rowsGrid, LetterSets::rowColumns()); });

    m_headerGrid->installEventFilter(this);
    m_rowsGrid->installEventFilter(this);
    m_yearPicker->installEventFilter(this);
    m_regionPicker->installEventFilter(this);
    // The clicked column's logical number serves as the field number, so it still holds after
    // orderLetterColumns has moved columns about on screen.
    connect(m_rowsGrid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
        const DataSet& r = m_sets->rows();
        if (i.column() >= 0 && i.column() < r.fieldCount()) pickRowLookup(r.field(i.column()).name);
    });
    connect(m_headerGrid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
        if (m_headerGrid->columnOfField(QStringLiteral("personnel_lastname")) == i.column())
            pickPerson();
    });
    // the pickers' columns carry the ellipsis button, as the date columns do
    QStringList pickerColumns;
    for (const RowPicker& p : kRowPickers)
        pickerColumns << QLatin1String(p.nameField);
    m_rowsGrid->setEllipsisFields(pickerColumns);
    m_rowsGrid->onEllipsisClick = [this](const QString& field) { pickRowLookup(field); };
    m_headerGrid->setEllipsisFields({QStringLiteral("personnel_lastname")});
    m_headerGrid->onEllipsisClick = [this](const QString&) { pickPerson(); };

    // These shortcuts work only while the focus is inside this form, so another open window may
    // use the same keys.
    auto key = [this](const QKeySequence& k, auto slot) {
        auto* s = new QShortcut(k, this);
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, slot);
    };
    key(QKeySequence(Qt::CTRL | Qt::Key_S), [this] { save(); });
    key(QKeySequence(Qt::ALT | Qt::Key_Backspace), [this] { cancelEdits(); });
    key(QKeySequence(Qt::CTRL | Qt::Key_L), [this] { nextLetterNumber(); });
    key(QKeySequence(Qt::CTRL | Qt::Key_P), [this] { print(); });
    key(QKeySequence(Qt::Key_F1), [this] { traceRow(); });
    key(QKeySequence(Qt::ALT | Qt::Key_F2), [this] { previousLetters(); });
    key(QKeySequence(Qt::ALT | Qt::Key_F3), [this] { serviceHistory(); });
    key(QKeySequence(Qt::ALT | Qt::Key_F5), [this] { personnelDetails(); });
    m_historyAllowed = access && access(kHistoryUnit);
    for (DataGrid* g : {m_headerGrid, m_rowsGrid}) {
        if (!m_historyAllowed) break;
        auto* log = new QAction(QStringLiteral("مشاهده سوابق تغييرات"), g);
        log->setObjectName(QStringLiteral("ActShowLog"));
        connect(log, &QAction::triggered, this, [this] { showChangeLog(); });
        g->addAction(log);
    }
    key(QKeySequence(Qt::Key_F5), [this] {
        if (m_headerGrid->hasFocus())
            m_rowsGrid->setFocus();
        else
            m_headerGrid->setFocus();
    });
}

TFrmSignification::~TFrmSignification()
{
    // the child window left empty while the form was shown full screen goes with it
    if (m_home && !m_home->widget()) m_home->deleteLater();
    // The sets are deleted with the members, ahead of the child widgets, so the views are detached
    // first.
    m_headerGrid->setDataSet(nullptr);
    m_rowsGrid->setDataSet(nullptr);
    m_headerNav->setDataSet(nullptr);
    m_rowsNav->setDataSet(nullptr);
}

void TFrmSignification::buildTop(QVBoxLayout* main)
{
    auto* top = new QHBoxLayout;
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("EdtSearch"));
    connect(m_search, &QLineEdit::textChanged, this, &TFrmSignification::filterBySearch);
    auto* find = new QPushButton(QStringLiteral("جستجوي پرسنل"), this);
    connect(find, &QPushButton::clicked, this, [this] {
        TFarsiSearchDLG dlg(this);
        dlg.ShowWithColumns(
            &m_sets->personSearch(), QStringLiteral("f_nam"), QStringLiteral("f_cod"),
            {QStringLiteral("f_cod"), QStringLiteral("f_nam"), QStringLiteral("f_fam"),
             QStringLiteral("f_shm"), QStringLiteral("f_shn"), QStringLiteral("f_fat")},
            {QStringLiteral("کد پرسنلي"), QStringLiteral("نام"), QStringLiteral("نام خانوادگي"),
             QStringLiteral("شماره ملي"), QStringLiteral("شماره شناسنامه"),
             QStringLiteral("نام پدر")});
        // Setting the text is enough to filter, since textChanged leads to filterBySearch. A key
        // of 0 is treated as nothing chosen.
        if (!dlg.SelectedKey.isEmpty() && dlg.SelectedKey != QLatin1String("0"))
            m_search->setText(dlg.SelectedKey);
    });
    auto* year = m_yearPicker = new QComboBox(this);
    year->setObjectName(QStringLiteral("CmbYear"));
    year->addItem(m_session.YearName.isEmpty() ? QString::number(m_session.YearId)
                                               : m_session.YearName);
    year->setEnabled(false);
    auto* region = m_regionPicker = new QComboBox(this);
    region->setObjectName(QStringLiteral("CmbRegion"));
    region->addItem(m_session.RegionName.isEmpty() ? QString::number(m_session.RegionId)
                                                   : m_session.RegionName);
    region->setEnabled(false);
    // the filter's caption beside its boxes, on the search line
    auto* filter = new QFrame(this);
    filter->setObjectName(QStringLiteral("GrpSignFilter"));
    filter->setFrameShape(QFrame::StyledPanel);
    auto* fl = new QHBoxLayout(filter);
    fl->setContentsMargins(4, 1, 4, 1);
    fl->addWidget(new QLabel(QStringLiteral("فيلتر ابلاغها"), filter));
    m_confirmed = new QCheckBox(QStringLiteral("تاييد شده"), filter);
    m_unconfirmed = new QCheckBox(QStringLiteral("تاييد نشده"), filter);
    m_confirmed->setChecked(true);
    m_unconfirmed->setChecked(true);
    fl->addWidget(m_confirmed);
    fl->addWidget(m_unconfirmed);
    // clicked reports the user's clicks only, so the setChecked calls above run no filter. Either
    // box sends the state of both.
    for (QCheckBox* b : {m_confirmed, m_unconfirmed})
        connect(b, &QCheckBox::clicked, this, [this] {
            dataprompts::runGuarded(this, m_a, [this] {
                m_sets->setConfirmationFilter(m_confirmed->isChecked(), m_unconfirmed->isChecked());
            });
        });
    top->addWidget(m_search);
    top->addWidget(find);
    top->addWidget(new QLabel(QStringLiteral("سال"), this));
    top->addWidget(year);
    top->addWidget(new QLabel(QStringLiteral("منطقه:"), this));
    top->addWidget(region);
    top->addWidget(filter);
    m_fullScreen = new QAction(QStringLiteral("تمام صفحه"), this);
    m_fullScreen->setObjectName(QStringLiteral("ActFullScreen"));
    m_fullScreen->setCheckable(true);
    m_fullScreen->setShortcut(QKeySequence(Qt::Key_F8));
    m_fullScreen->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(m_fullScreen);
    // triggered and not toggled: toggleFullScreen calls setChecked itself, which can emit toggled
    // and would then start it again.
    connect(m_fullScreen, &QAction::triggered, this, [this] { toggleFullScreen(); });
    auto* full = new QToolButton(this);
    full->setObjectName(QStringLiteral("BtnFullScreen"));
    full->setDefaultAction(m_fullScreen);
    full->setToolButtonStyle(Qt::ToolButtonTextOnly);
    top->addWidget(full);
    top->addStretch();
    main->addLayout(top);
}

void TFrmSignification::buildPanel(QSplitter* split)
{
    m_personPanel = new PersonPanel(m_a, split);
    split->addWidget(m_personPanel);
}

void TFrmSignification::buildRows(QSplitter* split)
{
    m_tabs = new QTabWidget(split);
    auto* list = new QWidget(m_tabs);
    auto* l = new QVBoxLayout(list);
    m_rowsGrid = new DataGrid(list);
    m_rowsGrid->setObjectName(QStringLiteral("GrdSignD"));
    m_rowsGrid->setConfirmDelete(false);
    setLetterRowBands(m_rowsGrid);
    // the rows' navigator and the weekday hours stand on the row of the tabs, beside them
    auto* tools = new QWidget(m_tabs);
    m_rowsNav = new DataNavigator(tools);
    m_rowsNav->setObjectName(QStringLiteral("NavSignD"));
    m_rowsNav->setConfirmDelete(false);
    auto* weekdays = new QPushButton(QStringLiteral("ساعت حضور در روزهاي هفته"), tools);
    weekdays->setObjectName(QStringLiteral("BtnDetailHours"));
    connect(weekdays, &QPushButton::clicked, this, [this] { showDetailHours(); });
    auto* navRow = new QHBoxLayout(tools);
    navRow->setContentsMargins(0, 0, 0, 0);
    navRow->addWidget(m_rowsNav);
    navRow->addSpacing(12);
    navRow->addWidget(weekdays);
    m_tabs->setCornerWidget(tools, Qt::TopRightCorner);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(m_rowsGrid);
    auto* need = new QWidget(m_tabs);
    auto* nl = new QVBoxLayout(need);
    m_meterText = new QLabel(need);
    m_meter = new QProgressBar(need);
    m_meter->setRange(0, 100);
    nl->addWidget(m_meterText);
    nl->addWidget(m_meter);
    nl->addStretch();
    m_tabs->addTab(list, QStringLiteral("ليست"));
    m_tabs->addTab(need, QStringLiteral("ابلاغ اين پست براي اين واحد"));
    connect(m_tabs, &QTabWidget::currentChanged, this, &TFrmSignification::onTabChange);
    connect(m_tabs, &QTabWidget::currentChanged, tools,
            [tools](int tab) { tools->setVisible(tab == 0); });
    split->addWidget(m_tabs);
}

// The navigators follow the rights the sets were built with. Moving, posting and cancelling are
// offered to everybody, as insert, delete and edit alone depend on a right.
void TFrmSignification::applyRights(const AccessCheck&)
{
    const LetterRights& r = m_sets->rights();
    for (DataNavigator* n : {m_headerNav, m_rowsNav}) {
        QList<DataNavigator::Button> shown = {DataNavigator::First, DataNavigator::Prior,
                                              DataNavigator::Next, DataNavigator::Last};
        if (r.insert) shown << DataNavigator::Insert;
        if (r.remove) shown << DataNavigator::Delete;
        if (r.edit) shown << DataNavigator::Edit;
        shown << DataNavigator::Post << DataNavigator::Cancel;
        n->setVisibleButtons(shown);
    }
}

// LetterSets asks and reports through these functions, which supply the dialogs. In ask, an answer
// other than Yes counts as no.
void TFrmSignification::wirePrompts()
{
    LetterPrompts& p = m_sets->prompts;
    p.ask = [](const QString& text) {
        return PersianMessageDlg(text, MsgDlgType::Confirmation,
                                 MsgDlgButton::Yes | MsgDlgButton::No) == ModalResult::Yes;
    };
    p.askRemoval = [](const QString& text) { return AskBeforeRemoving(text); };
    p.inform = [](const QString& text) { ShowPersianMessage(text); };
    p.showDetails = [](const QString& text) { ShowMessageWithDetails(text, QString()); };
    p.showRuleErrors = [this](const QList<RuleError>& errors) {
        // window() is asked at the moment of showing, because the form sits in another window
        // while it is full screen.
        TFrmSignCheckRulesErr form(errors, window());
        form.exec();
    };
}

void TFrmSignification::SetSignHeadFilter(const SqlCondition& condition)
{
    dataprompts::runGuarded(this, m_a, [&] {
        m_sets->SetSignHeadFilter(condition);
        m_headersFresh = true;
    });
}

QLabel* TFrmSignification::twentyYearsMarker() const
{
    return m_personPanel->twentyYearsMarker();
}

QLabel* TFrmSignification::panelLabel(const QString& field) const
{
    return m_personPanel->label(field);
}

// Shows the current letter with the person it belongs to. If the letter names person 1201 while
// the list stands on 1187, the list is moved; the codes are compared again afterwards because
// locate may find nobody, and the panel then gets the letter alone. Called on moves, on state
// changes and on edits, so it has to cope with an empty or closed header.
void TFrmSignification::showPanel()
{
    DataSet& h = m_sets->header();
    DataSet& p = m_sets->persons();
    const bool any = h.isActive() && !h.isEmpty();
    // the panel may be drawn before the header's own scroll handler has moved the person list
    if (any && p.isActive() && !p.isEmpty() &&
        p.value(QStringLiteral("code")) != h.value(QStringLiteral("personnel_id")))
        p.locate(QStringLiteral("code"), h.value(QStringLiteral("personnel_id")));
    const bool person = any && p.isActive() && !p.isEmpty() &&
                        p.value(QStringLiteral("code")) == h.value(QStringLiteral("personnel_id"));
    m_personPanel->showValues(any ? &h : nullptr, person ? &p : nullptr);
}

// Matches part of the personnel code, not the name: 12 finds 1205 and 3127. The old filter is
// switched off before the new test is set, which also leaves the full list when the text is blank.
// The test keeps its own copy of the text, as it is used after this method returns.
void TFrmSignification::filterBySearch(const QString& text)
{
    DataSet& h = m_sets->header();
    if (!h.isActive()) return;
    const QString t = text.trimmed();
    dataprompts::runGuarded(this, m_a, [&] {
        h.setFiltered(false);
        if (t.isEmpty()) return;
        h.filterRecord = [t](const Record& r) {
            return r.value(QStringLiteral("personnel_id")).toString().contains(t);
        };
        h.setFiltered(true);
    });
}

void TFrmSignification::save()
{
    // what an open cell editor holds is saved too, as after Enter
    for (DataGrid* grid : {m_rowsGrid, m_headerGrid})
        commitOpenEditor(grid);
    dataprompts::runGuarded(this, m_a, [this] { m_sets->saveAll(); });
}

// Does nothing unless the insert really started, as the click may have been refused. The search
// goes by visual position and skips hidden sections, but the model index needs the logical number:
// if position 0 is hidden and position 1 holds column 5, the cell is in column 5.
void TFrmSignification::focusNewLine(DataGrid* grid)
{
    const DataSet* set = grid->dataSet();
    if (!set || set->state() != DataSetState::Insert) return;
    QHeaderView* columns = grid->horizontalHeader();
    int first = -1;
    for (int v = 0; v < columns->count() && first < 0; ++v)
        if (!columns->isSectionHidden(columns->logicalIndex(v))) first = columns->logicalIndex(v);
    grid->setFocus();
    if (first >= 0) grid->setCurrentIndex(grid->model()->index(set->recNo(), first));
}

// Runs as an update hook of the header set. The open editor is committed before the question, so
// that Yes saves its text too. An answer other than Yes or No throws Abort, which leaves the row
// pending and keeps the header's step from going on.
void TFrmSignification::settlePendingRow()
{
    DataSet& r = m_sets->rows();
    if (!r.isActive() || !r.isEditing()) return;
    commitOpenEditor(m_rowsGrid);
    const ModalResult answer = PersianMessageDlg(
        QStringLiteral("آيا اطلاعات وارد شده ذخيره گردد؟"), MsgDlgType::Confirmation,
        MsgDlgButton::Yes | MsgDlgButton::No | MsgDlgButton::Cancel);
    if (answer == ModalResult::Yes)
        m_sets->saveAll();
    else if (answer == ModalResult::No)
        r.cancel();
    else
        throw Abort();
}

void TFrmSignification::cancelEdits()
{
    dataprompts::runGuarded(this, m_a, [this] { m_sets->cancelAll(); });
}

void TFrmSignification::nextLetterNumber()
{
    dataprompts::runGuarded(this, m_a, [this] { m_sets->nextLetterNumber(pickLetterDate); });
}

void TFrmSignification::print()
{
    DataSet& h = m_sets->header();
    // A letter that was never saved has no id, and there is nothing stored to print.
    if (!h.isActive() || h.isEmpty() || h.isNull(QStringLiteral("id"))) return;
    const qint64 id = h.value(QStringLiteral("id")).toLongLong();
    LetterFormPrint job;
    if (!dataprompts::runGuarded(this, m_a, [&] { job = letterFormSheets(m_a, m_session, id); }))
        return;
    m_lastPrinted = job.sheets;
    if (job.sheets.isEmpty()) {
        ShowPersianMessage(QStringLiteral("ابلاغي براي چاپ يافت نشد"));
        return;
    }
    previewLetterSheets(this, job.sheets, windowTitle());
    // An unconfirmed letter can be previewed but is not marked as printed. After marking, the
    // header is read again to show it, unless an edit is open that a new read would disturb.
    if (!job.confirmed) return;
    dataprompts::runGuarded(this, m_a, [&] {
        markLetterPrinted(m_a, id);
        if (!h.isEditing()) h.refresh();
    });
}

// Gives today when the calendar is closed without a choice or its text cannot be split into a
// date, so the caller is not left without one.
QDate TFrmSignification::calendarDate()
{
    Tcalendarfrm calendar(this);
    calendar.PrepareCalendar();
    calendar.exec();
    QString picked = calendar.PickedJalaliDate;
    if (picked.isEmpty()) return QDate::currentDate();
    const auto j = splitDateText(picked);
    return j ? jalaliToDate(*j) : QDate::currentDate();
}

void TFrmSignification::pickPerson()
{
    DataSet& ps = m_sets->personSearch();
    // Read anew so that people added since the last time can be found; if this fails, the dialog
    // still opens on what is there.
    dataprompts::runGuarded(this, m_a, [&] { ps.refresh(); });
    TFarsiSearchDLG dlg(this);
    dlg.ShowWithColumns(
        &ps, QStringLiteral("f_fam"), QStringLiteral("f_cod"),
        {QStringLiteral("f_cod"), QStringLiteral("f_nam"), QStringLiteral("f_fam")},
        {QStringLiteral("کد پرسنلي"), QStringLiteral("نام"), QStringLiteral("نام خانوادگي")});
    if (dlg.SelectedKey.isEmpty() || dlg.SelectedKey == QLatin1String("0")) return;
    dataprompts::runGuarded(this, m_a, [&] {
        setOnCurrentRow(m_sets->header(), QStringLiteral("personnel_id"),
                        dlg.SelectedKey.toLongLong(), NewRow::Insert);
    });
}

// Called with the name column, while the key column to fill comes back in picked.field: org_name
// leads to org_id, for example. The callers pass whatever column was clicked, so a column without
// a picker is expected to return an empty key and end here.
void TFrmSignification::pickRowLookup(const QString& field)
{
    const RowLookups lookups{&m_sets->aliveUnits(),   &m_sets->posts(),       &m_sets->fields(),
                             &m_sets->hourTypes(),    &m_sets->payStatuses(), nullptr,
                             &m_sets->tovraStatuses()};
    const PickedKey picked = pickRowKey(this, kRowPickers, lookups, field);
    if (picked.key.isEmpty()) return;
    dataprompts::runGuarded(this, m_a, [&] {
        setOnCurrentRow(m_sets->rows(), picked.field, picked.key.toLongLong(), NewRow::Append);
        if (picked.field == QLatin1String("org_id")) m_sets->unitChosen(picked.key);
        if (picked.field == QLatin1String("post_id")) m_sets->postChosen(picked.key);
    });
}

// m_lastTab is the tab to return to when the need meter cannot be shown. It is updated on success
// alone, so a refused change leaves it at the tab the user came from.
void TFrmSignification::onTabChange(int index)
{
    if (index != 1) {
        m_lastTab = index;
        return;
    }
    if (!showRowNeedMeter(m_a, m_sets->rows(), m_meterText, m_meter)) {
        QSignalBlocker block(m_tabs);
        m_tabs->setCurrentIndex(m_lastTab);
        return;
    }
    m_lastTab = index;
}

// Hands the row to the rule trace as it stands in the data set, unsaved changes included, with a
// flag for a new row. A unit and both dates are required; a missing or zero unit stops with a
// message.
void TFrmSignification::traceRow()
{
    DataSet& r = m_sets->rows();
    if (!r.isActive() || r.isEmpty()) return;
    const QVariant org = r.value(QStringLiteral("org_id"));
    const QDate start = db::toDate(r.value(QStringLiteral("start_date")));
    const QDate end = db::toDate(r.value(QStringLiteral("end_date")));
    if (org.isNull() || org.toLongLong() == 0 || !start.isValid() || !end.isValid()) {
        ShowPersianMessage(QStringLiteral("ابتدا واحد و تاريخ ابتدا و انتها را مشخص کنيد "));
        return;
    }
    TTraceSignRules trace(m_a, m_session, m_sets->rights().remove, this);
    trace.TraceSignRow(r.value(QStringLiteral("id")).toLongLong(), org.toLongLong(),
                       r.value(QStringLiteral("post_id")).toInt(),
                       r.value(QStringLiteral("train_field_id")).toInt(),
                       r.text(QStringLiteral("org_name")), r.text(QStringLiteral("post_name")),
                       r.text(QStringLiteral("train_fields_name")), start, end,
                       r.value(QStringLiteral("hours")).toInt(), r.state() == DataSetState::Insert,
                       r.value(QStringLiteral("status_in_tovra")).toInt());
    trace.exec();
    // Rows deleted from within the trace may be among those shown, so the letters are read again,
    // but not over an open edit in either set.
    if (trace.deletedCount() > 0 && !r.isEditing() && !m_sets->header().isEditing())
        dataprompts::runGuarded(this, m_a, [this] { m_sets->header().refresh(); });
}

// Without a current person the key -1 is passed. The wait bar covers building and reading the
// archive and has to go before exec, which does not return until the dialog is closed.
void TFrmSignification::previousLetters()
{
    DataSet& h = m_sets->header();
    const QVariant person =
        h.isActive() && !h.isEmpty() ? h.value(QStringLiteral("personnel_id")) : QVariant();
    QProgressBar* wait = CreateWaitProgress(15, this);
    TFrmSignification_Archive archive(m_a, m_session, this);
    archive.SetArchiveFilter({QStringLiteral("AND a.personnel_id = ?"),
                              {person.isNull() ? QVariant(qint64(-1)) : person}});
    CloseWaitProgress(wait);
    archive.exec();
}

void TFrmSignification::serviceHistory()
{
    DataSet& h = m_sets->header();
    if (!h.isActive() || h.isEmpty() || h.isNull(QStringLiteral("personnel_id"))) return;
    showServiceHistory(m_a, h.value(QStringLiteral("personnel_id")).toLongLong(), this);
}

void TFrmSignification::personnelDetails()
{
    DataSet& h = m_sets->header();
    if (!h.isActive() || h.isEmpty() || h.isNull(QStringLiteral("personnel_id"))) return;
    TFrmPersonnelInfo_tovra info(m_a, this);
    info.f_cod = h.value(QStringLiteral("personnel_id")).toLongLong();
    info.LoadPersonnelInfo();
    info.exec();
}

void TFrmSignification::showChangeLog()
{
    if (!m_historyAllowed) return;
    // Which table is meant depends on the watched widget that last took the focus, as noted by
    // eventFilter. A record not yet saved has no id and ends here.
    DataSet& set = m_sets->rowsFocused ? m_sets->rows() : m_sets->header();
    if (!set.isActive() || set.isEmpty() || set.isNull(QStringLiteral("id"))) return;
    openTableLog(this, m_a,
                 m_sets->rowsFocused ? QStringLiteral("b_significations_Detail")
                                     : QStringLiteral("b_significations_Head"),
                 set.value(QStringLiteral("id")).toLongLong(), m_session.UserId);
}

void TFrmSignification::showDetailHours()
{
    DataSet& r = m_sets->rows();
    if (!r.isActive() || r.isEmpty() || r.state() == DataSetState::Insert) return;
    const qint64 id = r.value(QStringLiteral("id")).toLongLong();
    if (id < 1) return;
    const qint64 person = m_sets->header().value(QStringLiteral("personnel_id")).toLongLong();
    ShowDetailHours(m_a, m_session, person, id, r.value(QStringLiteral("hours")).toInt(), this);
}

// The same form object changes its parent both ways, so open edits and the sets carry over
// untouched. m_home remembers the child window to go back to and stays null if the form was not in
// one.
void TFrmSignification::toggleFullScreen()
{
    const bool full = !m_fullScreenShown;
    if (full) {
        // The form moves, as a plain child, into a borderless window over the whole screen;
        // it never becomes a window itself, so nothing of that window stays behind in the
        // child window when it comes back.
        m_home = qobject_cast<QMdiSubWindow*>(parentWidget());
        auto* host = new FullScreenHost(this);
        if (const QScreen* where = screen()) host->setGeometry(where->availableGeometry());
        if (m_home) {
            m_home->setProperty("letterForm", QVariant::fromValue<QObject*>(host));
            // The child window must release the form before the host's layout takes it, and is
            // hidden instead of closed so that it can be filled again.
            m_home->setWidget(nullptr);
            m_home->hide();
        }
        host->layout()->addWidget(this);
        m_fullHost = host;
        // A widget is hidden by a change of parent, so it needs its own show besides that of the
        // host.
        show();
        host->showMaximized();
        host->activateWindow();
    } else if (m_fullHost) {
        FullScreenHost* host = m_fullHost;
        m_fullHost = nullptr;
        host->layout()->removeWidget(this);
        if (m_home) {
            m_home->setWidget(this);
            m_home->setProperty("letterForm", QVariant());
            m_home->showMaximized();
            if (QMdiArea* area = m_home->mdiArea()) area->setActiveSubWindow(m_home);
            m_home = nullptr;
        } else {
            setParent(nullptr);
            setWindowFlags(Qt::Window);
            showMaximized();
        }
        show();
        host->hide();
        // By now the form has another parent or none; deleted earlier, the host would take the
        // form with it as its child.
        host->deleteLater();
        activateWindow();
    }
    m_fullScreenShown = full;
    m_fullScreen->setChecked(full);
    m_headerGrid->setFocus();
}

// Answers whether the form may close. Editors are committed first, since that can turn an
// untouched set into one being edited. An answer other than Yes or No keeps the form open.
bool TFrmSignification::queryClose()
{
    for (DataGrid* grid : {m_headerGrid, m_rowsGrid})
        commitOpenEditor(grid);
    const auto editing = [this] {
        return (m_sets->header().isActive() && m_sets->header().isEditing()) ||
               (m_sets->rows().isActive() && m_sets->rows().isEditing());
    };
    if (!editing()) return true;
    const ModalResult answer = PersianMessageDlg(
        QStringLiteral("آيا اطلاعات وارد شده ذخيره گردد؟"), MsgDlgType::Confirmation,
        MsgDlgButton::Yes | MsgDlgButton::No | MsgDlgButton::Cancel);
    if (answer == ModalResult::Yes) {
        // the row first, then the header
        const bool saved = dataprompts::runGuarded(this, m_a, [&] {
            m_sets->saveAll();
            // One saveAll may store the row and leave the header in edit, so a second one follows
            // if needed. A set still in edit afterwards counts as not saved.
            if (editing()) m_sets->saveAll();
        });
        return saved && !editing();
    }
    if (answer == ModalResult::No)
        return dataprompts::runGuarded(this, m_a, [this] { m_sets->cancelAll(); });
    return false;
}

void TFrmSignification::closeEvent(QCloseEvent* event)
{
    if (!queryClose()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void TFrmSignification::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange) return;
    if (isActiveWindow())
        FormActivate();
    else
        FormDeactivate();
}

// Reads the letters again when the user comes back to the window, because others may have changed
// them meanwhile. An open edit in header or rows forbids it, as the new read would run over
// unsaved input.
void TFrmSignification::FormActivate()
{
    DataSet& h = m_sets->header();
    if (!h.isActive() || h.isEditing() || m_sets->rows().isEditing()) return;
    // just read (the form opened or took a new filter): nothing could have changed them since
    if (m_headersFresh) return;
    m_personPanel->refreshingLabel()->show();
    // A failed read is passed over without a message; m_headersFresh then stays false, so a later
    // activation tries again. The label is hidden in either case.
    try {
        h.refresh();
        m_headersFresh = true;
    } catch (...) {
    }
    m_personPanel->refreshingLabel()->hide();
}

bool TFrmSignification::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) m_sets->rowsFocused = watched == m_rowsGrid;
    if (event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        // F11 opens the picker of the current column and is consumed even when that column has
        // none. The index check matters for an empty grid, which has no current cell.
        if (watched == m_rowsGrid && k->key() == Qt::Key_F11) {
            const QModelIndex i = m_rowsGrid->currentIndex();
            const DataSet& r = m_sets->rows();
            if (i.isValid() && i.column() < r.fieldCount()) pickRowLookup(r.field(i.column()).name);
            return true;
        }
        if (watched == m_headerGrid && k->key() == Qt::Key_F1 &&
            k->modifiers() == Qt::ControlModifier) {
            m_rowsGrid->setFocus();
            return true;
        }
        // Ctrl+F2 goes back and forth between the header grid and the year picker. The key is
        // consumed in the grid even if the picker cannot take the focus.
        if (k->key() == Qt::Key_F2 && k->modifiers() == Qt::ControlModifier) {
            if (watched == m_headerGrid) {
                // the year picker, when it can take the focus (it is shown disabled)
                if (m_yearPicker->isEnabled() && m_yearPicker->focusPolicy() != Qt::NoFocus)
                    m_yearPicker->setFocus();
                return true;
            }
            if (watched == m_yearPicker || watched == m_regionPicker) {
                m_headerGrid->setFocus();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace letters
