/*
 * Drives the advanced report designer dialog: file and join lists, a field grid, a condition grid,
 * nine condition group boxes and a floating relation grid. The constructor builds the parts, and
 * the first show fills them from the stored definition when a report id is set. Keys reach the
 * handlers through an event filter and a window key preview. Groups live in m_groups as lists of
 * condition numbers, and the grid's mark cells and the boxes are redrawn from them. Saving checks
 * the grids, copies them into one definition record, writes it and then runs a count query as a
 * test.
 */
#include "reports/report_design_adv_form.h"

#include "core/data_set.h"
#include "core/session.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "platform/jalali.h"
#include "platform/trim.h"
#include "reports/report_design_grid.h"
#include "reports/report_region.h"
#include "reports/report_relations_dialog.h"
#include "reports/report_runner.h"
#include "reports/report_table_contents_dialog.h"
#include "server/reports/report_sql.h"
#include "widgets/calendar_form.h"
#include "widgets/keyboard_layout.h"
#include "widgets/keyboard_service.h"
#include "widgets/persian_dialogs.h"
#include "widgets/search_dialog.h"
#include "widgets/small_routines.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

// The help pictures live in this library's resources.
static void initHelpPictures()
{
    // Q_INIT_RESOURCE declares a function of its own, so it must be expanded outside any
    // namespace. That is why this helper stands before namespace reports opens and the constructor
    // calls it from inside.
    Q_INIT_RESOURCE(report_help);
}

namespace reports
{

using namespace adv;

namespace
{

// Shared by the save button and by Ctrl+End, which both refuse numbers from 10000 up unless the
// user is an administrator.
const QString kTooHigh = QStringLiteral("شماره گزارش بايد کمتر از 10000 باشد");

QColor winColor(quint32 v)
{
    return ReportDesignGrid::windowsColor(v);
}

// Focus colours of the header boxes and lists.
void colourOnFocus(QWidget* w)
{
    w->setStyleSheet(QStringLiteral("QLineEdit, QPlainTextEdit, QListWidget { background: %1; } "
                                    "QLineEdit:focus, QPlainTextEdit:focus, QListWidget:focus "
                                    "{ background: %2; }")
                         .arg(winColor(0xFFF0E8).name(), winColor(0xB5FBFD).name()));
}

} // namespace

// ---------------------------------------------------------------- group boxes

GroupListBox::GroupListBox(TfrmRpgDetails3* form, int group, QWidget* parent)
    : QListWidget(parent), m_form(form), m_group(group)
{
    // The box keeps its group number counted from 1, while the arrays behind it count from 0.
    // Group 3, for example, is groupBoxes[2] and m_groups.numbers[2].
    setObjectName(QStringLiteral("RzListBox%1").arg(group));
    setProperty("Tag", group);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setLayoutDirection(Qt::RightToLeft);
}

void GroupListBox::dragEnterEvent(QDragEnterEvent* event)
{
    // GroupDragOver: only rows dragged from the condition grid.
    if (event->source() == m_form->stgCondition)
        event->acceptProposedAction();
    else
        event->ignore();
}

// Acceptance has to be repeated here, because the list's own move handler would otherwise decide
// from the item under the pointer and could refuse the drop.
void GroupListBox::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->source() == m_form->stgCondition)
        event->acceptProposedAction();
    else
        event->ignore();
}

// The dragged data itself is not read. The form takes the condition from the current row of the
// condition grid, so the drop only has to say which group was hit. The base handler is left out,
// so the list inserts no item by itself and shows only what refreshGroupBoxes puts there.
void GroupListBox::dropEvent(QDropEvent* event)
{
    if (event->source() != m_form->stgCondition) return;
    event->acceptProposedAction();
    m_form->GroupDrop(m_group);
}

// Ctrl+Backspace takes the selected condition out of this group only; the condition stays in the
// grid and in its other groups. The form refills the boxes while doing so, hence the focus is set
// here again. With no selected entry the key is still consumed.
void GroupListBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Backspace && (event->modifiers() & Qt::ControlModifier)) {
        if (currentRow() >= 0) m_form->RemoveFromGroup(m_group, currentRow());
        setFocus();
        return;
    }
    QListWidget::keyPressEvent(event);
}

// ---------------------------------------------------------------- window

TfrmRpgDetails3::TfrmRpgDetails3(db::Connection& a, const foundation::Session& s, QWidget* parent)
    : QDialog(parent), a(a), s(s)
{
    // Has to run before a help picture is opened from its ":/reports/help" path.
    initHelpPictures();
    setObjectName(QStringLiteral("frmRpgDetails3"));
    setWindowTitle(QStringLiteral("جزييات گزارش"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setLayoutDirection(Qt::RightToLeft);
    setFixedSize(992, 713);

    // The parts come first because the layouts below take the panels they create, and SetGroupMode
    // and the event filter further down use their buttons, labels and grids. A part moved behind
    // those lines would be used as an unset pointer.
    buildHeader();
    buildFields();
    buildConditions();
    buildGroups();
    buildBottom();
    buildRelations();

    auto* right = new QVBoxLayout;
    right->addWidget(pnlTitleReport);
    auto* left = new QVBoxLayout;
    left->addWidget(pnlShowFields, 5);
    left->addWidget(pnlConditions, 4);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("sbxGroups"));
    // The strip was created without a parent; setWidget hands it to the scroll area, which owns it
    // from here. It is not resizable, so it keeps the width that adjustSize gave it and is
    // scrolled sideways.
    scroll->setWidget(m_groupStrip);
    scroll->setWidgetResizable(false);
    scroll->setFixedHeight(150);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    left->addWidget(scroll);
    auto* top = new QHBoxLayout;
    top->addLayout(right, 3);
    top->addLayout(left, 8);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(top, 1);
    layout->addWidget(pnlMain);

    // Stays outside the layouts, so it can lie over the whole window when shown. The filter lets a
    // mouse press on the picture close it.
    pnlHelp = new QLabel(this);
    pnlHelp->setObjectName(QStringLiteral("pnlHelp"));
    pnlHelp->hide();
    pnlHelp->installEventFilter(this);

    SetGroupMode(0);
    stgRelation->installEventFilter(this);
    // Enter belongs to the area that has the focus: it never presses a button.
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setAutoDefault(false);
    // The window keys (F5, F6, Ctrl+End) are seen from every area and every control, a cell
    // being typed in included.
    new WindowKeyPreview(
        this,
        [](const QKeyEvent* k) {
            // The keypad flag is masked out so that Ctrl+End works from the numeric keypad as
            // well. The remaining modifiers must match exactly: Shift+F5 or Ctrl+Shift+End are not
            // taken and go on to the focused control.
            const Qt::KeyboardModifiers m = k->modifiers() & ~Qt::KeypadModifier;
            return (m == Qt::NoModifier && (k->key() == Qt::Key_F5 || k->key() == Qt::Key_F6)) ||
                   (m == Qt::ControlModifier && k->key() == Qt::Key_End);
        },
        [this](QWidget* from, QKeyEvent* k) { windowKey(from, k); });
}

// Receives just the three keys the preview lets through, so the last branch can only be Ctrl+End.
// F5 needs the control it was pressed in, because the next area depends on the present one. F6
// raises the relation panel since it floats above the laid out panels and could otherwise open
// beneath them.
void TfrmRpgDetails3::windowKey(QWidget* from, QKeyEvent* key)
{
    if (key->key() == Qt::Key_F6) {
        pnlRelation->setVisible(!pnlRelation->isVisible());
        if (pnlRelation->isVisible()) pnlRelation->raise();
    } else if (key->key() == Qt::Key_F5) {
        PanelKeys(from);
    } else {
        quickSave();
    }
}

TfrmRpgDetails3::~TfrmRpgDetails3() = default;

// Builds the header box and the two parallel lists, files and join texts. The five inputs get the
// window's event filter, which is how Enter, the arrows and the file keys reach their handlers.
void TfrmRpgDetails3::buildHeader()
{
    pnlTitleReport = new QGroupBox(QStringLiteral("مشخصات گزارش"), this);
    pnlTitleReport->setObjectName(QStringLiteral("pnlTitleReport"));
    txtRepID = new QLineEdit(pnlTitleReport);
    txtRepID->setObjectName(QStringLiteral("txtRepID"));
    // The upper bound of nine digits fits an int, so the toInt in SaveReport cannot overflow on a
    // typed number. An empty box is still possible and is refused there as 0.
    txtRepID->setValidator(new QIntValidator(0, 999999999, txtRepID));
    chkSetDistinct = new QCheckBox(QStringLiteral("حذف سطرهاي تکراري"), pnlTitleReport);
    chkSetDistinct->setObjectName(QStringLiteral("chkSetDistinct"));
    chkReport = new QCheckBox(QStringLiteral("فايل گزارش؟"), pnlTitleReport);
    chkReport->setObjectName(QStringLiteral("chkReport"));
    // Hidden until Ctrl+Shift+1 is pressed in the number box. Its state is saved even while it is
    // hidden, so a value given through setHeader survives.
    chkReport->hide();
    txtComment = new QLineEdit(pnlTitleReport);
    txtComment->setObjectName(QStringLiteral("txtComment"));
    mmoReportTitle = new QPlainTextEdit(pnlTitleReport);
    mmoReportTitle->setObjectName(QStringLiteral("mmoReportTitle"));
    mmoReportTitle->setFixedHeight(70);
    lbxInputFile = new QListWidget(pnlTitleReport);
    lbxInputFile->setObjectName(QStringLiteral("lbxInputFile"));
    lbxJoinType = new QListWidget(pnlTitleReport);
    lbxJoinType->setObjectName(QStringLiteral("lbxJoinType"));
    lbxJoinType->setFixedWidth(60);
    btnFileHelp = new QPushButton(QStringLiteral("راهنما"), pnlTitleReport);
    btnFileHelp->setObjectName(QStringLiteral("btnFileHelp"));
    // A help button that took the focus would count as leaving the current grid and run its leave
    // work. The other help buttons refuse the focus for the same reason.
    btnFileHelp->setFocusPolicy(Qt::NoFocus);

    auto* g = new QGridLayout(pnlTitleReport);
    g->addWidget(new QLabel(QStringLiteral("شماره"), pnlTitleReport), 0, 0);
    g->addWidget(txtRepID, 0, 1);
    g->addWidget(chkSetDistinct, 1, 0, 1, 2);
    g->addWidget(chkReport, 2, 0, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("توضيحات"), pnlTitleReport), 3, 0);
    g->addWidget(txtComment, 3, 1);
    g->addWidget(new QLabel(QStringLiteral("عنوان"), pnlTitleReport), 4, 0, 1, 2);
    g->addWidget(mmoReportTitle, 5, 0, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("پرونده ها"), pnlTitleReport), 6, 0, 1, 2);
    auto* lists = new QHBoxLayout;
    lists->addWidget(lbxInputFile, 1);
    lists->addWidget(lbxJoinType);
    g->addLayout(lists, 7, 0, 1, 2);
    g->addWidget(btnFileHelp, 8, 0, 1, 2);
    g->setRowStretch(7, 1);

    for (QWidget* w : {static_cast<QWidget*>(txtRepID), static_cast<QWidget*>(txtComment),
                       static_cast<QWidget*>(mmoReportTitle), static_cast<QWidget*>(lbxInputFile),
                       static_cast<QWidget*>(lbxJoinType)}) {
        colourOnFocus(w);
        w->installEventFilter(this);
    }
    // The application may have no keyboard service; the title is then typed in whatever layout is
    // active.
    if (platform::KeyboardLayout* k = foundation::applicationKeyboard())
        k->activateOnFocus(mmoReportTitle, platform::KeyboardLanguage::Persian);
    connect(btnFileHelp, &QPushButton::clicked, this, [this] { showHelp(0); });
    // Keeps the join text of the selected file selected. The trailing blank file has no join
    // entry, hence the bound check: with two files and the blank, row 2 is left alone because the
    // join list ends at row 1.
    connect(lbxInputFile, &QListWidget::currentRowChanged, this, [this](int r) {
        if (r >= 0 && r < lbxJoinType->count()) lbxJoinType->setCurrentRow(r);
    });
}

// Builds the field grid, the formula label and the help button. Only cells 0 to 10 get a header
// and a width here; the ids and raw formulas of a row sit in higher cells of the same row, so grid
// rows must be passed on whole.
void TfrmRpgDetails3::buildFields()
{
    pnlShowFields = new QWidget(this);
    pnlShowFields->setObjectName(QStringLiteral("pnlShowFields"));
    stgFieldList = new ReportDesignGrid(pnlShowFields);
    stgFieldList->setObjectName(QStringLiteral("stgFieldList"));
    stgFieldList->setHeaders(
        {QStringLiteral("رديف"), QStringLiteral("نام پرونده"), QStringLiteral("عنوان اطلاعات"),
         QStringLiteral("نوع"), QStringLiteral("مرتب سازي اطلاعات"),
         QStringLiteral("نوع مرتب سازي"), QStringLiteral("دسته بندي"), QStringLiteral("تابع"),
         QStringLiteral("عرض"), QStringLiteral("محاسبات"), QStringLiteral("مخفي")});
    const int widths[] = {32, 80, 104, 32, 64, 58, 56, 50, 36, 106, 36};
    for (int c = 0; c < 11; ++c)
        stgFieldList->setCellWidth(c, widths[c]);
    stgFieldList->horizontalHeader()->setDefaultAlignment(
        Qt::Alignment(Qt::AlignCenter | Qt::TextWordWrap));
    stgFieldList->horizontalHeader()->setMinimumHeight(50);
    // The width is typed on selection; the title only after F2, until its edit ends.
    stgFieldList->setEditableCells({afWidth});
    connect(stgFieldList->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
            [this] { stgFieldList->setEditableCells({afWidth}); });
    stgFieldList->setEditTriggers(QAbstractItemView::EditKeyPressed |
                                  QAbstractItemView::SelectedClicked);
    stgFieldList->setDataRows(1);
    stgFieldList->setAppendOnDown(true);
    stgFieldList->addCellButton(QStringLiteral("btnCalculate"), QStringLiteral("فرمول"));
    // The grid offers its keys to the window first through this hook; the condition and relation
    // grids are wired the same way.
    stgFieldList->onKey = [this](QKeyEvent* k) { return fieldGridKey(k); };
    stgFieldList->installEventFilter(this);
    connect(stgFieldList, &ReportDesignGrid::cellButtonClicked, this,
            [this](const QString& name, int, int) {
                if (name == QLatin1String("btnCalculate")) btnCalculateClick();
            });
    connect(stgFieldList, &QTableWidget::currentCellChanged, this,
            [this] { placeFormulaButton(); });
    connect(stgFieldList, &QTableWidget::cellDoubleClicked, this,
            [this](int, int c) { fieldCellAction(c); });
    lblCalculate = new QLabel(pnlShowFields);
    lblCalculate->setObjectName(QStringLiteral("lblCalculate"));
    btnFieldHelp = new QPushButton(QStringLiteral("راهنما"), pnlShowFields);
    btnFieldHelp->setObjectName(QStringLiteral("btnFieldHelp"));
    btnFieldHelp->setFocusPolicy(Qt::NoFocus);
    connect(btnFieldHelp, &QPushButton::clicked, this, [this] { showHelp(1); });
    auto* l = new QVBoxLayout(pnlShowFields);
    l->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    row->addWidget(lblCalculate, 1);
    row->addWidget(btnFieldHelp);
    l->addLayout(row);
    l->addWidget(stgFieldList, 1);
}

// Builds the condition grid and its tools. Operator, table and field are chosen through
// conditionGridKey, and just the value cell is typed into. The grid is a drag source only; the
// group boxes are where rows are dropped.
void TfrmRpgDetails3::buildConditions()
{
    pnlConditions = new QWidget(this);
    pnlConditions->setObjectName(QStringLiteral("pnlConditions"));
    stgCondition = new ReportDesignGrid(pnlConditions);
    stgCondition->setObjectName(QStringLiteral("stgCondition"));
    stgCondition->setHeaders({QStringLiteral("نام پرونده"), QStringLiteral("عنوان اطلاعات"),
                              QStringLiteral("شرط"), QStringLiteral("مقدار"),
                              QStringLiteral("جدول 2"), QStringLiteral("ستون 2")});
    const int widths[] = {100, 140, 90, 140, 100, 100};
    for (int c = 0; c < 6; ++c)
        stgCondition->setCellWidth(c, widths[c]);
    stgCondition->setEditableCells({acValue});
    stgCondition->setDataRows(1);
    stgCondition->setAppendOnDown(true);
    stgCondition->setDragEnabled(true);
    stgCondition->setDragDropMode(QAbstractItemView::DragOnly);
    stgCondition->addCellButton(QStringLiteral("btnCalendar"), QStringLiteral("..."));
    stgCondition->onKey = [this](QKeyEvent* k) { return conditionGridKey(k); };
    // Runs while the row still exists, the last moment its condition number can be read. The
    // number leaves the groups here, and rowRemoved then redraws marks and boxes from the
    // shortened lists. Doing both after the removal would leave the number of a vanished condition
    // in the groups.
    stgCondition->canDeleteRow = [this](int row) {
        RemoveFromAllGroups(m_groups, stgCondition->cell(row, acNumber));
        return true;
    };
    connect(stgCondition, &ReportDesignGrid::rowRemoved, this, [this] {
        Rows rows = stgCondition->allRows();
        RebuildAllGroupMarks(rows, m_groups);
        stgCondition->setAllRows(rows);
        refreshGroupBoxes();
    });
    stgCondition->installEventFilter(this);
    connect(stgCondition, &ReportDesignGrid::cellButtonClicked, this,
            [this](const QString& name, int row, int) {
                if (name != QLatin1String("btnCalendar")) return;
                Tcalendarfrm calendar(this);
                calendar.PrepareCalendar();
                calendar.exec();
                // The date stays empty when the calendar is closed without a choice, and the typed
                // value is then kept.
                if (!calendar.PickedJalaliDate.isEmpty())
                    stgCondition->setCell(row, acValue, calendar.PickedJalaliDate);
            });
    connect(stgCondition, &QTableWidget::currentCellChanged, this,
            [this] { placeCalendarButton(); });
    connect(stgCondition, &QTableWidget::cellDoubleClicked, this, [this] {
        // A double click is turned into the Enter key, so both ways of opening a choice run the
        // same code. The relation grid does the same.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        conditionGridKey(&enter);
    });

    ImgAnd = new QToolButton(pnlConditions);
    ImgAnd->setObjectName(QStringLiteral("ImgAnd"));
    ImgAnd->setText(QStringLiteral("AND"));
    ImgOr = new QToolButton(pnlConditions);
    ImgOr->setObjectName(QStringLiteral("ImgOr"));
    ImgOr->setText(QStringLiteral("OR"));
    btnCondition = new QPushButton(pnlConditions);
    btnCondition->setObjectName(QStringLiteral("btnCondition"));
    btnCondition->hide();
    btnConvert = new QPushButton(QStringLiteral("تبديل به گزارش استاندارد"), pnlConditions);
    btnConvert->setObjectName(QStringLiteral("btnConvert"));
    btnCondHelp = new QPushButton(QStringLiteral("راهنما"), pnlConditions);
    btnCondHelp->setObjectName(QStringLiteral("btnCondHelp"));
    btnCondHelp->setFocusPolicy(Qt::NoFocus);
    // These buttons act on the grid the user is working in, so they leave the focus there.
    for (QWidget* b : {static_cast<QWidget*>(ImgAnd), static_cast<QWidget*>(ImgOr),
                       static_cast<QWidget*>(btnConvert)})
        b->setFocusPolicy(Qt::NoFocus);
    connect(ImgAnd, &QToolButton::clicked, this, [this] { SetGroupMode(1); });
    connect(ImgOr, &QToolButton::clicked, this, [this] { SetGroupMode(0); });
    connect(btnCondition, &QPushButton::clicked, this, [this] { SetGroupMode(1 - m_groupMode); });
    connect(btnConvert, &QPushButton::clicked, this, &TfrmRpgDetails3::btnConvertClick);
    connect(btnCondHelp, &QPushButton::clicked, this, [this] { showHelp(2); });

    auto* l = new QVBoxLayout(pnlConditions);
    l->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("شرايط انتخاب"), pnlConditions));
    row->addStretch(1);
    row->addWidget(ImgAnd);
    row->addWidget(ImgOr);
    row->addWidget(btnConvert);
    row->addWidget(btnCondHelp);
    l->addLayout(row);
    l->addWidget(stgCondition, 1);
}

// Builds nine columns, each with a caption, a box and the word joining conditions inside the
// group, with the word joining groups after it. The boxes and labels are appended in group order,
// and refreshGroupBoxes and RemoveFromGroup rely on that order when they index by group.
void TfrmRpgDetails3::buildGroups()
{
    m_groupStrip = new QWidget;
    m_groupStrip->setObjectName(QStringLiteral("pnlGroups"));
    m_groupStrip->setLayoutDirection(Qt::RightToLeft);
    auto* h = new QHBoxLayout(m_groupStrip);
    h->setContentsMargins(2, 2, 2, 2);
    for (int g = 1; g <= kGroups; ++g) {
        auto* column = new QVBoxLayout;
        auto* in = new QLabel(m_groupStrip);
        in->setObjectName(QStringLiteral("lblIn%1").arg(g));
        in->setAlignment(Qt::AlignCenter);
        in->setStyleSheet(QStringLiteral("color: #0000b0; font-weight: bold;"));
        auto* box = new GroupListBox(this, g, m_groupStrip);
        box->setFixedSize(200, 88);
        column->addWidget(new QLabel(QStringLiteral("گروه %1").arg(g), m_groupStrip));
        column->addWidget(box);
        column->addWidget(in);
        h->addLayout(column);
        groupBoxes << box;
        lblIn << in;
        auto* out = new QLabel(m_groupStrip);
        out->setObjectName(QStringLiteral("lblOut%1").arg(g));
        out->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold;"));
        out->setFixedWidth(34);
        out->setAlignment(Qt::AlignCenter);
        lblOut << out;
        h->addWidget(out);
    }
    // Sizes the strip to its contents; as the scroll area does not resize it, a strip changed
    // later would have to be sized again.
    m_groupStrip->adjustSize();
}

void TfrmRpgDetails3::buildBottom()
{
    pnlMain = new QWidget(this);
    pnlMain->setObjectName(QStringLiteral("pnlMain"));
    cmbStoreMode = new QComboBox(pnlMain);
    cmbStoreMode->setObjectName(QStringLiteral("cmbStoreMode"));
    cmbStoreMode->addItems({QStringLiteral("کل اطلاعات"), QStringLiteral("صفحه به صفحه")});
    txtMaxCount = new QSpinBox(pnlMain);
    txtMaxCount->setObjectName(QStringLiteral("txtMaxCount"));
    txtMaxCount->setRange(100, 100000);
    txtMaxCount->setValue(100);
    txtMaxCount->setEnabled(false);
    auto* load = new QGroupBox(pnlMain);
    load->setObjectName(QStringLiteral("rdoLoad"));
    rdoLoadAll = new QRadioButton(QStringLiteral("يکجا"), load);
    rdoLoadStepped = new QRadioButton(QStringLiteral("پلکاني"), load);
    rdoLoadAll->setChecked(true);
    auto* lh = new QHBoxLayout(load);
    lh->setContentsMargins(4, 0, 4, 0);
    lh->addWidget(rdoLoadAll);
    lh->addWidget(rdoLoadStepped);
    btnSave = new QPushButton(QStringLiteral("ذخيره"), pnlMain);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnExit = new QPushButton(QStringLiteral("خروج"), pnlMain);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    btnSave->setAutoDefault(false);
    btnExit->setAutoDefault(false);
    // The row count matters for the page by page mode at index 1 only, so the box is open just for
    // that one. FormShow sets the same state by hand, since setting an unchanged index sends no
    // signal.
    connect(cmbStoreMode, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int i) { txtMaxCount->setEnabled(i == 1); });
    connect(btnSave, &QPushButton::clicked, this, &TfrmRpgDetails3::btnSaveClick);
    connect(btnExit, &QPushButton::clicked, this, [this] { close(); });
    auto* h = new QHBoxLayout(pnlMain);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(new QLabel(QStringLiteral("ذخيره سازي"), pnlMain));
    h->addWidget(cmbStoreMode);
    h->addWidget(new QLabel(QStringLiteral("تعداد سطر"), pnlMain));
    h->addWidget(txtMaxCount);
    h->addWidget(load);
    h->addStretch(1);
    h->addWidget(btnSave);
    h->addWidget(btnExit);
}

// Builds the relation panel as a free child with a fixed place instead of a layout cell, which is
// why it fills its own background and has to be raised when shown. No cell can be typed into;
// relations are made through relationGridKey or by adding a file.
void TfrmRpgDetails3::buildRelations()
{
    auto* panel = new QGroupBox(QStringLiteral("ارتباط پرونده ها"), this);
    pnlRelation = panel;
    pnlRelation->setObjectName(QStringLiteral("pnlRelation"));
    stgRelation = new ReportDesignGrid(pnlRelation);
    stgRelation->setObjectName(QStringLiteral("stgRelation"));
    stgRelation->setHeaders({QStringLiteral("پرونده اول"), QStringLiteral("ستون پرونده اول"),
                             QStringLiteral("پرونده دوم"), QStringLiteral("ستون پرونده دوم")});
    for (int c = 0; c < 4; ++c)
        stgRelation->setCellWidth(c, 140);
    stgRelation->setEditableCells({});
    stgRelation->setDataRows(1);
    stgRelation->setAppendOnDown(true);
    stgRelation->onKey = [this](QKeyEvent* k) { return relationGridKey(k); };
    connect(stgRelation, &QTableWidget::cellDoubleClicked, this, [this] {
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        relationGridKey(&enter);
    });
    chkAuto = new QCheckBox(QStringLiteral("انتخاب خودکار"), pnlRelation);
    chkAuto->setObjectName(QStringLiteral("chkAuto"));
    chkAuto->setChecked(true);
    auto* l = new QVBoxLayout(pnlRelation);
    l->addWidget(stgRelation, 1);
    l->addWidget(chkAuto);
    pnlRelation->setGeometry(250, 180, 600, 300);
    pnlRelation->setAutoFillBackground(true);
    pnlRelation->hide();
}

void TfrmRpgDetails3::setHeader(int number, const QString& title, const QString& comment,
                                bool reportFile, bool distinct)
{
    // A number of 0 or less shows as an empty box, so a new report does not start with a number to
    // be deleted.
    txtRepID->setText(number > 0 ? QString::number(number) : QString());
    mmoReportTitle->setPlainText(title);
    txtComment->setText(comment);
    chkReport->setChecked(reportFile);
    chkSetDistinct->setChecked(distinct);
}

// Collects the file entries that are not blank, with table id and join text from the same
// position. The three lists run in parallel except for the trailing blank file, which has neither
// id nor join text. A missing join text comes out empty rather than shifting the later ones.
adv::Files TfrmRpgDetails3::files() const
{
    Files f;
    for (int i = 0; i < lbxInputFile->count(); ++i) {
        const QString alias = lbxInputFile->item(i)->text();
        if (trimText(alias).isEmpty()) continue;
        f.alias << alias;
        f.tableId << m_tableIds.value(i);
        f.join << (i < lbxJoinType->count() ? lbxJoinType->item(i)->text() : QString());
    }
    return f;
}

// Compares the text exactly, brackets included, and gives -1 when no entry has it.
int TfrmRpgDetails3::fileIndexOfAlias(const QString& alias) const
{
    for (int i = 0; i < lbxInputFile->count(); ++i)
        if (lbxInputFile->item(i)->text() == alias) return i;
    return -1;
}

// Two controls are folded into one number: 0 for everything, 1 for page by page, 2 for stepped
// loading. Stepped wins over the combo box, so its choice counts only while the other radio button
// is set. FormShow splits the number up again in the same way.
int TfrmRpgDetails3::storeMode() const
{
    return rdoLoadStepped->isChecked() ? 2 : cmbStoreMode->currentIndex();
}

// Mode 0 joins conditions inside a group with AND and the groups with OR; any other value becomes
// mode 1, which is the reverse. One of the two buttons is visible at a time, shows the present
// inner word and switches to the other mode. With mode 0 and groups {1,2} and {3} the labels read
// 1 AND 2, OR, 3.
void TfrmRpgDetails3::SetGroupMode(int mode)
{
    m_groupMode = mode == 0 ? 0 : 1;
    ImgAnd->setVisible(m_groupMode == 0);
    ImgOr->setVisible(m_groupMode == 1);
    const QString inside = m_groupMode == 0 ? QStringLiteral("AND") : QStringLiteral("OR");
    const QString between = m_groupMode == 0 ? QStringLiteral("OR") : QStringLiteral("AND");
    for (QLabel* l : lblIn)
        l->setText(inside);
    for (QLabel* l : lblOut)
        l->setText(between);
    btnCondition->setText(m_groupMode == 0 ? QStringLiteral("AND -> OR")
                                           : QStringLiteral("OR -> AND"));
}

// ---------------------------------------------------------------- opening

void TfrmRpgDetails3::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Qt sends a show event each time the window is shown again. Loading twice would overwrite
    // what the user has entered since.
    if (m_shown) return;
    m_shown = true;
    try {
        FormShow();
    } catch (const db::DbError& e) {
        FormatDbError(a, e.text());
    }
}

// Sets up the window from the values its caller stored in the public members, so those have to be
// set before the first show. The blank file is added after loading because loading clears the
// list, and read only comes last so that it covers the loaded state.
void TfrmRpgDetails3::FormShow()
{
    btnConvert->setVisible(EditMode);
    SetGroupMode(0);
    m_quickSave = false;
    if (InitialStoreMode == 2) {
        rdoLoadStepped->setChecked(true);
    } else {
        rdoLoadAll->setChecked(true);
        cmbStoreMode->setCurrentIndex(InitialStoreMode == 1 ? 1 : 0);
    }
    // Brings a stored count into the range of the spin box: 20 becomes 100 and 250000 becomes
    // 100000.
    txtMaxCount->setValue(qBound(100, InitialMaxCount, 100000));
    txtMaxCount->setEnabled(InitialStoreMode == 1);
    if (ReportId != 0) loadDefinition();
    ensureTrailingBlankFile();
    if (ReadOnly) applyReadOnly();
}

// Locks what makes up the query: fields, conditions, groups, relations, files and the two check
// boxes. Number, title, comment and the bottom bar are not in the list and stay usable.
void TfrmRpgDetails3::applyReadOnly()
{
    for (QWidget* w : {pnlShowFields, pnlConditions, pnlRelation, m_groupStrip,
                       static_cast<QWidget*>(lbxInputFile), static_cast<QWidget*>(lbxJoinType),
                       static_cast<QWidget*>(chkSetDistinct), static_cast<QWidget*>(chkReport)})
        w->setEnabled(false);
}

void TfrmRpgDetails3::loadDefinition()
{
    // The adv:: prefix is needed because the method of the same name hides the free function. The
    // definition is read completely before a control is touched, so a database error here leaves
    // the window as it was.
    const LoadedDefinition d = adv::loadDefinition(a, ReportId);
    SetGroupMode(d.groupMode);
    lbxInputFile->clear();
    lbxJoinType->clear();
    lbxInputFile->addItems(d.files.alias);
    lbxJoinType->addItems(d.files.join);
    // These ids must stay in step with the file list just filled; later code finds the table of a
    // file by its row alone.
    m_tableIds = d.files.tableId;
    m_register = d.aliases;
    stgFieldList->setAllRows(d.fields);
    Rows conditions = d.conditions;
    // The groups are first read from the stored marks, then the marks are written again from the
    // groups. From this point m_groups leads and the mark cells follow it.
    groupsFromMarks(conditions, m_groups);
    RebuildAllGroupMarks(conditions, m_groups);
    stgCondition->setAllRows(conditions);
    refreshGroupBoxes();
    stgRelation->setAllRows(d.relations);
}

void TfrmRpgDetails3::refreshGroupBoxes()
{
    for (int g = 0; g < kGroups; ++g) {
        groupBoxes[g]->clear();
        groupBoxes[g]->addItems(m_groups.texts[g]);
    }
}

// ---------------------------------------------------------------- files

void TfrmRpgDetails3::ensureTrailingBlankFile()
{
    // The blank last entry is the place where Enter adds a new file. Calling this again adds
    // nothing while the last entry is already blank, so callers need not check first.
    const int n = lbxInputFile->count();
    if (n == 0 || !trimText(lbxInputFile->item(n - 1)->text()).isEmpty())
        lbxInputFile->addItem(QString());
}

// Counterpart of the method above, used before appending a file and before a save. Nothing else in
// the parallel lists has to go, since the blank entry has no table id and no join text.
void TfrmRpgDetails3::dropTrailingBlankFile()
{
    const int n = lbxInputFile->count();
    if (n > 0 && trimText(lbxInputFile->item(n - 1)->text()).isEmpty())
        delete lbxInputFile->takeItem(n - 1);
}

// Appends one file to the list, the ids, the join texts and the alias register together. The blank
// entry has to go first: otherwise the new file would land one row behind its id and join text. It
// is not put back here; the key handler or the next focus on the list does that.
void TfrmRpgDetails3::AddFileEntry(int tableId, const QString& tableTitle)
{
    dropTrailingBlankFile();
    const QString id = QString::number(tableId);
    // Counts how often the table stands in the register now. A table titled X gets [X] when there
    // is none and [X_2] when there are two already.
    const int n = int(m_register.tableId.count(id));
    const QString alias =
        n == 0 ? u'[' + tableTitle + u']' : u'[' + tableTitle + u'_' + QString::number(n) + u']';
    const int position = lbxInputFile->count();
    m_register.tableId << id;
    m_register.aliasName << alias;
    m_register.w << QStringLiteral("1");
    // The register refers to a file by its place in the list, counted from 0. RemoveSelectedFile
    // has to renumber these places when a file goes.
    m_register.listNo << QString::number(position);
    lbxInputFile->addItem(alias);
    m_tableIds << id;
    lbxJoinType->addItem(defaultJoin(position));
    lbxInputFile->setFocus();
    lbxInputFile->setCurrentRow(lbxInputFile->count() - 1);
}

// Removes the current file from all the places AddFileEntry wrote to, together with its relations.
// It refuses the blank entry, and also a file that a field or condition row still names, since
// those rows would then point to nothing. The result tells whether the file was removed.
bool TfrmRpgDetails3::RemoveSelectedFile()
{
    const int i = lbxInputFile->currentRow();
    if (i < 0 || i >= lbxInputFile->count()) return false;
    const QString alias = lbxInputFile->item(i)->text();
    if (trimText(alias).isEmpty()) return false;
    if (!adv::FileUnused(alias, stgFieldList->allRows(), stgCondition->allRows())) {
        ShowPersianMessage(
            QStringLiteral("فيلد هاي اين جدول در ليست فيلدها يا شرايط بکار رفته اند"));
        return false;
    }
    // Runs backwards because removeAt moves the later entries down; a forward loop would skip the
    // one after each hit.
    for (int k = m_register.count() - 1; k >= 0; --k)
        if (m_register.listNo[k].toInt() == i) {
            m_register.tableId.removeAt(k);
            m_register.aliasName.removeAt(k);
            m_register.w.removeAt(k);
            m_register.listNo.removeAt(k);
        }
    // Closes the gap in the places. With files at 0, 1 and 2 and file 1 removed, the entry for 2
    // now says 1, matching the list after takeItem.
    for (int k = 0; k < m_register.count(); ++k)
        if (m_register.listNo[k].toInt() > i)
            m_register.listNo[k] = QString::number(m_register.listNo[k].toInt() - 1);
    delete lbxInputFile->takeItem(i);
    if (i < lbxJoinType->count()) delete lbxJoinType->takeItem(i);
    if (i < m_tableIds.size()) m_tableIds.removeAt(i);
    lbxInputFile->setCurrentRow(qMin(i, lbxInputFile->count() - 1));
    RemoveRelationsOfFile(alias);
    return true;
}

// Deletes the rows that name the file on either side, from the bottom up so that the rows still to
// be checked keep their numbers. Rows blank on both sides go along with them, but only while the
// grid has more than one data row.
void TfrmRpgDetails3::RemoveRelationsOfFile(const QString& alias)
{
    for (int r = stgRelation->dataRows(); r >= 1; --r)
        if (stgRelation->cell(r, arFile1) == alias || stgRelation->cell(r, arFile2) == alias ||
            (stgRelation->dataRows() > 1 && trimText(stgRelation->cell(r, arFile1)).isEmpty() &&
             trimText(stgRelation->cell(r, arFile2)).isEmpty()))
            stgRelation->DeleteGridRow(r);
}

// Looks for an earlier file with a field whose master field lies in the newest file, and adds that
// pair as a relation. The first file in list order that fits ends the search, so at most one
// relation is added. It expects the new file to be last in the list, as AddFileEntry leaves it.
bool TfrmRpgDetails3::addAutomaticRelation()
{
    const Files f = files();
    if (f.count() < 2) return false;
    const int newFile = f.count() - 1;
    for (int e = 0; e < newFile; ++e) {
        const db::Rows r = a.query(
            QStringLiteral("SELECT v.id, v.table_id AS Table1_id, v.field_title, m.id AS masterid, "
                           "m.table_id AS Table2_id, m.field_title AS masterTitle FROM "
                           "v_al_fields v INNER JOIN v_al_fields m ON m.id = v.masterfield WHERE "
                           "v.table_id = ? AND m.table_id = ?"),
            {f.tableId[e].toInt(), f.tableId[newFile].toInt()});
        // Exactly one linked field is wanted. With none there is nothing to relate, and with two
        // or more the choice is left to the user.
        if (r.size() != 1) continue;
        stgRelation->RemoveIncompleteRows(1);
        if (!stgRelation->AppendBlankRow()) return false;
        const int row = stgRelation->dataRows();
        // The order of this list is the cell order of AdvRelationCell, 0 to 7, because the loop
        // below uses the index as the cell number. The titles come first and then the ids.
        const QStringList cells{f.alias[e],
                                r[0].text(QStringLiteral("field_title")),
                                f.alias[newFile],
                                r[0].text(QStringLiteral("masterTitle")),
                                f.tableId[e],
                                r[0].text(QStringLiteral("id")),
                                r[0].text(QStringLiteral("Table2_id")),
                                r[0].text(QStringLiteral("masterid"))};
        for (int c = 0; c < cells.size(); ++c)
            stgRelation->setCell(row, c, cells[c]);
        // Leaves a blank row under the new relation for the next entry.
        stgRelation->setDataRows(stgRelation->dataRows() + 1);
        return true;
    }
    return false;
}

// With no file chosen there is nothing to relate, and the answer is yes without touching the grid.
// Otherwise half filled rows are dropped first, so asking this question can change the grid.
bool TfrmRpgDetails3::RelationsComplete()
{
    if (files().count() == 0) return true;
    stgRelation->RemoveIncompleteRows(2);
    return adv::RelationsComplete(files(), stgRelation->allRows(), stgFieldList->allRows());
}

// Opens a pick list over a query and returns keys and texts as two lists of matching order. Mode 2
// returns the dialog's whole selection, other modes a single pair. Both lists are empty when
// nothing was chosen, so callers test the key list before they use entry 0.
QPair<QStringList, QStringList>
TfrmRpgDetails3::pick(const QString& sql, const QVariantList& params, const QString& display,
                      const QString& key, const QStringList& fields, const QStringList& captions,
                      int mode, const QString& preset)
{
    DataSet source(a, sql, params);
    source.setReadOnly(true);
    source.open();
    TFarsiSearchDLG dialog(this);
    dialog.ShowPickList(&source, display, key, fields, captions, nullptr, mode, preset);
    QPair<QStringList, QStringList> out;
    // A choice is a row the dialog took, not a key other than "0": the operator "مساوي" and a
    // code 0 have the key 0.
    if (dialog.result() != QDialog::Accepted || dialog.SelectedKeys.isEmpty()) return out;
    if (mode == 2) {
        out.first = dialog.SelectedKeys;
        out.second = dialog.SelectedTexts;
    } else {
        out.first << dialog.SelectedKey;
        out.second << dialog.SelectedText;
    }
    return out;
}

// Lets the user choose a table for the current entry. On the blank entry the choice is added as a
// new file; on a filled one the present table is preselected and RemoveSelectedFile is called
// before the new one is appended at the end. False means the dialog gave no choice and nothing was
// changed.
bool TfrmRpgDetails3::pickTableForFile()
{
    const int i = lbxInputFile->currentRow();
    const bool onFile =
        i >= 0 && i < lbxInputFile->count() && !trimText(lbxInputFile->item(i)->text()).isEmpty();
    const auto chosen =
        pick(QStringLiteral("SELECT * FROM al_tables WHERE personneli = 1 AND "
                            "lower(table_name) <> ?"),
             {hiddenFileFor(s)}, QStringLiteral("table_title"), QStringLiteral("id"),
             {QStringLiteral("table_title"), QStringLiteral("id")},
             {QStringLiteral("نام جدول"), QStringLiteral("شناسه")}, 1,
             onFile ? m_tableIds.value(i) : QString());
    if (chosen.first.isEmpty()) return false;
    if (onFile) RemoveSelectedFile();
    AddFileEntry(chosen.first[0].toInt(), chosen.second[0]);
    addAutomaticRelation();
    lbxInputFile->setFocus();
    lbxInputFile->setCurrentRow(lbxInputFile->count() - 1);
    return true;
}

void TfrmRpgDetails3::openRelationDialogForFile()
{
    const int i = lbxInputFile->currentRow();
    // The id list is one shorter than a file list with its blank entry, so this check also turns
    // the blank entry away.
    if (i < 0 || i >= m_tableIds.size()) return;
    TfrmRptShowRelations dialog(a, this);
    dialog.setHiddenFile(hiddenFileFor(s));
    dialog.setInputs(m_tableIds[i].toInt(), SystemId);
    dialog.exec();
    if (!dialog.accepted()) return;
    const QString first = dialog.value(QStringLiteral("جدول1"));
    const QString second = dialog.value(QStringLiteral("جدول2"));
    AddFileEntry(dialog.value(QStringLiteral("کد2")).toInt(), second);
    // Reuses the last row when its first file is blank and appends a row otherwise, so an existing
    // relation is not overwritten.
    int row = stgRelation->dataRows();
    if (row < 1 || !trimText(stgRelation->cell(row, arFile1)).isEmpty()) {
        if (!stgRelation->AppendBlankRow()) return;
        row = stgRelation->dataRows();
    }
    // The two files as they stand in the list: the one the dialog was opened on, and the new one.
    stgRelation->setCell(row, arFile1, lbxInputFile->item(i)->text());
    stgRelation->setCell(row, arField1, dialog.value(QStringLiteral("فيلد1")));
    stgRelation->setCell(row, arField1Id, dialog.value(QStringLiteral("شناسه1")));
    stgRelation->setCell(row, arFile2, files().alias.constLast());
    stgRelation->setCell(row, arField2, dialog.value(QStringLiteral("فيلد2")));
    stgRelation->setCell(row, arField2Id, dialog.value(QStringLiteral("شناسه2")));
    Q_UNUSED(first);
}

void TfrmRpgDetails3::showFileContents()
{
    const int i = lbxInputFile->currentRow();
    if (i < 0 || i >= m_tableIds.size()) return;
    TfrmShowContentTables dialog(a, s, this);
    dialog.setTable(m_tableIds[i].toInt(),
                    QStringLiteral("محتويات پرونده  ") + lbxInputFile->item(i)->text());
    dialog.exec();
}

// Handles the keys of the file list; true means the key is used up and the list does not see it.
// F11 or Ctrl with Enter or Space adds a related file, Enter or Space alone picks a table, Ctrl+F1
// shows the contents and Ctrl+Backspace removes. The combinations with Ctrl are tested first,
// since the plain Enter branch does not look at the modifiers.
bool TfrmRpgDetails3::fileListKey(QKeyEvent* key)
{
    const int k = key->key();
    const bool ctrl = key->modifiers() & Qt::ControlModifier;
    if (k == Qt::Key_Left || k == Qt::Key_Right) {
        const int i = lbxInputFile->currentRow();
        if (i >= 0 && i < lbxJoinType->count()) {
            lbxJoinType->setCurrentRow(i);
            lbxJoinType->setFocus();
        }
        return true;
    }
    const int i = lbxInputFile->currentRow();
    const bool onFile =
        i >= 0 && i < lbxInputFile->count() && !trimText(lbxInputFile->item(i)->text()).isEmpty();
    // Branches that leave the list unchanged clear this, so that the blank entry is brought back
    // only after a key that may have used or removed the last one.
    bool appendBlank = true;
    if (k == Qt::Key_F11 ||
        (ctrl && (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Space))) {
        if (onFile)
            openRelationDialogForFile();
        else
            appendBlank = false;
    } else if (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Space) {
        appendBlank = pickTableForFile();
    } else if (ctrl && k == Qt::Key_F1) {
        if (onFile) showFileContents();
        appendBlank = false;
    } else if (ctrl && k == Qt::Key_Backspace) {
        // Only the last file can be removed by key. files() skips the blank entry, so with three
        // files and a blank the current row has to be 2.
        if (onFile && i == files().count() - 1) RemoveSelectedFile();
    } else {
        return false;
    }
    if (appendBlank && lbxInputFile->count() > 0) ensureTrailingBlankFile();
    return true;
}

bool TfrmRpgDetails3::joinListKey(QKeyEvent* key)
{
    const int k = key->key();
    if (k == Qt::Key_Left || k == Qt::Key_Right) {
        const int i = lbxJoinType->currentRow();
        if (i >= 0 && i < lbxInputFile->count()) lbxInputFile->setCurrentRow(i);
        lbxInputFile->setFocus();
        return true;
    }
    if (k == Qt::Key_Return || k == Qt::Key_Enter) {
        const int i = lbxJoinType->currentRow();
        // Row 0 is left alone because the first file carries its own word instead of AND or OR:
        // there is no earlier file for it to be joined to.
        if (i > 0) {
            QListWidgetItem* it = lbxJoinType->item(i);
            it->setText(it->text() == QLatin1String("AND") ? QStringLiteral("OR")
                                                           : QStringLiteral("AND"));
        }
        return true;
    }
    return false;
}

// Moves the focus between number, title and file list when an arrow would run past the edge of the
// current control. Down leads from number to title to files and back to number; Up goes the other
// way. False leaves the key to the control, which then moves its own cursor or selection.
bool TfrmRpgDetails3::MoveFocusUpDown(QObject* watched, QKeyEvent* key)
{
    const int k = key->key();
    if (k != Qt::Key_Up && k != Qt::Key_Down) return false;
    const bool down = k == Qt::Key_Down;
    QWidget* to = nullptr;
    if (watched == txtRepID) {
        to = down ? static_cast<QWidget*>(mmoReportTitle) : lbxInputFile;
    } else if (watched == mmoReportTitle) {
        // Counted in paragraphs, not in wrapped screen lines. In a title of one long paragraph
        // that wraps, both arrows therefore leave the box at once.
        const QTextCursor c = mmoReportTitle->textCursor();
        if (down && c.blockNumber() == mmoReportTitle->document()->blockCount() - 1)
            to = lbxInputFile;
        else if (!down && c.blockNumber() == 0)
            to = txtRepID;
    } else if (watched == lbxInputFile) {
        const int n = lbxInputFile->count();
        const int i = lbxInputFile->currentRow();
        if (down && (n == 0 || i == n - 1))
            to = txtRepID;
        else if (!down && (n == 0 || i <= 0))
            to = mmoReportTitle;
    }
    if (!to) return false;
    to->setFocus();
    return true;
}

// ---------------------------------------------------------------- keys of the window

void TfrmRpgDetails3::setPanelsEnabled(bool on)
{
    for (QWidget* w : {pnlShowFields, pnlTitleReport, pnlConditions, pnlMain})
        w->setEnabled(on);
    // Enabling the panels would undo the read only lock, as two of them belong to it, so the lock
    // is applied again.
    if (on && ReadOnly) applyReadOnly();
}

// Steps from the header to the conditions, from there to the fields and on to the file list.
// Leaving the header requires complete relations; if they are not, the other panels are disabled
// and the relation panel takes over. A key pressed in none of the three areas changes nothing.
void TfrmRpgDetails3::PanelKeys(QWidget* from)
{
    if (pnlTitleReport->isAncestorOf(from)) {
        if (RelationsComplete()) {
            setPanelsEnabled(true);
            pnlRelation->hide();
            stgCondition->setFocus();
        } else {
            setPanelsEnabled(false);
            pnlRelation->show();
            pnlRelation->raise();
            stgRelation->setFocus();
        }
    } else if (pnlConditions->isAncestorOf(from)) {
        stgFieldList->setFocus();
    } else if (pnlShowFields->isAncestorOf(from)) {
        lbxInputFile->setFocus();
    }
}

void TfrmRpgDetails3::keyPressEvent(QKeyEvent* event)
{
    QDialog::keyPressEvent(event);
}

// Sees events before their controls do. Focus changes trigger the enter and leave work of the
// grids and lists and are then passed on; keys go to the handler of their control, whose result
// decides whether the control still gets them.
bool TfrmRpgDetails3::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == pnlHelp && event->type() == QEvent::MouseButtonPress) {
        pnlHelp->hide();
        m_helpShown = -1;
        return true;
    }
    // A grid is left when the focus goes to another part of this window; a dialog opened from
    // it (the calendar, a picker) or its own cell editor is no leaving.
    const auto leaving = [this, event](QWidget* grid) {
        // When FocusOut arrives, Qt has already recorded the new focus widget, so it can be
        // compared with the grid. A widget in another window, the grid itself or a child such as
        // the cell editor does not count as leaving; having no focus widget does.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) return false;
        QWidget* now = QApplication::focusWidget();
        return !now || (now->window() == this && now != grid && !grid->isAncestorOf(now));
    };
    if (event->type() == QEvent::FocusOut && watched == stgCondition) {
        if (leaving(stgCondition)) {
            m_inConditionGrid = false;
            leaveConditionGrid();
        }
    } else if (event->type() == QEvent::FocusIn && watched == stgCondition) {
        // The flag is cleared only on a real leave, so coming back from the calendar or a cell
        // editor while it is set does not repeat the entry work.
        if (!m_inConditionGrid) enterConditionGrid();
    } else if (event->type() == QEvent::FocusOut && watched == stgFieldList) {
        if (leaving(stgFieldList)) leaveFieldGrid();
    } else if (event->type() == QEvent::FocusIn && watched == lbxInputFile) {
        ensureTrailingBlankFile();
        if (lbxInputFile->currentRow() < 0) lbxInputFile->setCurrentRow(0);
    } else if (event->type() == QEvent::FocusIn && watched == lbxJoinType) {
        if (lbxJoinType->currentRow() < 0 && lbxJoinType->count() > 0)
            lbxJoinType->setCurrentRow(0);
    }
    if (event->type() == QEvent::FocusIn && watched == stgRelation) {
        // Coming back from another window or a popup is no new entry, which matches the test used
        // for leaving.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            enterRelationGrid();
    } else if (event->type() == QEvent::FocusOut && watched == stgRelation) {
        if (leaving(stgRelation)) stgRelation->RemoveIncompleteRows(2);
    }
    if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const bool ctrl = key->modifiers() & Qt::ControlModifier;
    if (watched == txtRepID) {
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            mmoReportTitle->setFocus();
            return true;
        }
        if (ctrl && (key->modifiers() & Qt::ShiftModifier) &&
            (key->key() == Qt::Key_1 || key->key() == Qt::Key_Exclam)) {
            chkReport->show();
            return true;
        }
    }
    // Edge moves are tried before the list keys. An arrow inside the file list is not taken here
    // and falls through to fileListKey, which declines it in turn, so the list moves its
    // selection.
    if (watched == txtRepID || watched == mmoReportTitle || watched == lbxInputFile)
        if (MoveFocusUpDown(watched, key)) return true;
    if (watched == lbxInputFile) return fileListKey(key);
    if (watched == lbxJoinType) return joinListKey(key);
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------- groups

void TfrmRpgDetails3::AddToGroup(int row, int group)
{
    Rows rows = stgCondition->allRows();
    // The free function works on a copy of the rows and says whether anything changed. If the
    // condition is already in the group, neither the grid nor the boxes are written again.
    if (adv::AddToGroup(rows, m_groups, row, group)) {
        stgCondition->setAllRows(rows);
        stgCondition->selectCell(row, stgCondition->col());
        refreshGroupBoxes();
    }
}

// A drop carries no row of its own, so the current row is used. The header and rows without a
// field title are ignored, because they are no conditions yet.
void TfrmRpgDetails3::GroupDrop(int group)
{
    const int row = stgCondition->row();
    if (row < 1 || trimText(stgCondition->cell(row, acTitle)).isEmpty()) return;
    AddToGroup(row, group);
}

// Takes one entry out of a group, given by its position in the box and not by condition number.
// The boxes are refilled, so the selection is set again afterwards: after removing entry 2 of
// three, min(2, 1) selects the new last entry.
void TfrmRpgDetails3::RemoveFromGroup(int group, int index)
{
    Rows rows = stgCondition->allRows();
    adv::RemoveFromGroup(rows, m_groups, group, index);
    const int keep = stgCondition->row();
    stgCondition->setAllRows(rows);
    stgCondition->selectCell(keep, stgCondition->col());
    refreshGroupBoxes();
    if (group >= 1 && group <= kGroups) {
        groupBoxes[group - 1]->setFocus();
        groupBoxes[group - 1]->setCurrentRow(qMin(index, groupBoxes[group - 1]->count() - 1));
    }
}

// Inserts a copy of the current condition below it and puts the copy into the same groups.
// Dropping incomplete rows can shift the source, so its cells are remembered before and looked up
// again after. If the source was itself dropped as incomplete, nothing is copied.
void TfrmRpgDetails3::copyConditionRow()
{
    const int current = stgCondition->row();
    if (current < 1 || trimText(stgCondition->cell(current, acFile)).isEmpty()) return;
    const QStringList source = stgCondition->rowCells(current);
    stgCondition->RemoveIncompleteRows(1);
    int at = 0;
    for (int r = 1; r <= stgCondition->dataRows(); ++r)
        if (stgCondition->rowCells(r) == source) {
            at = r;
            break;
        }
    if (at == 0) return;
    const int copy = stgCondition->InsertRowAfter(at);
    if (copy < 0) return;
    stgCondition->selectCell(at, stgCondition->col());
    stgCondition->CopyRowCells(at, 20, true, copy);
    // The copy stands in its source's groups as a condition of its own: with a number of its
    // own, so that removing it leaves its source where it was.
    Rows rows = stgCondition->allRows();
    const QString number = trimText(cellOf(rows, at, acNumber));
    if (number.isEmpty()) return;
    // The new number has to be in place before the groups are filled, since membership is kept by
    // number. With the source's number still in the row, the copy would be taken as already
    // present.
    setCellOf(rows, copy, acNumber, NextConditionNumber(rows));
    for (int g = 1; g <= kGroups; ++g)
        if (m_groups.numbers[g - 1].contains(number)) adv::AddToGroup(rows, m_groups, copy, g);
    const int column = stgCondition->col();
    stgCondition->setAllRows(rows);
    stgCondition->selectCell(copy, column);
    refreshGroupBoxes();
}

// ---------------------------------------------------------------- help

void TfrmRpgDetails3::showHelp(int which)
{
    // The help works as a toggle: while a picture is open, a help button closes it, whichever of
    // the three was pressed.
    if (pnlHelp->isVisible()) {
        pnlHelp->hide();
        m_helpShown = -1;
        return;
    }
    // The window's own picture, taken in memory, with the help picture laid over it.
    QPixmap picture = grab(QRect(0, 0, width(), qMin(650, height())));
    {
        static const char* names[] = {":/reports/help/File.png", ":/reports/help/Fields.png",
                                      ":/reports/help/AdvCond.png"};
        const QImage help(QString::fromLatin1(names[qBound(0, which, 2)]));
        QPainter p(&picture);
        // The pale, partly transparent layer fades the window's own image, so that the centred
        // help picture stands out from it.
        p.fillRect(picture.rect(), QColor(255, 255, 255, 90));
        p.drawImage((picture.width() - help.width()) / 2, (picture.height() - help.height()) / 2,
                    help);
    }
    auto* label = static_cast<QLabel*>(pnlHelp);
    label->setPixmap(picture);
    pnlHelp->setGeometry(0, 0, width(), qMin(650, height()));
    pnlHelp->show();
    pnlHelp->raise();
    m_helpShown = which;
}

// ---------------------------------------------------------------- save

bool TfrmRpgDetails3::runCountTest(const server::ReportSqlText& countTest)
{
    // The runner gets the connection's settings, not the connection itself. A local event loop
    // keeps the window responsive until one of the three end signals arrives, and only finished
    // counts as success; a cancelled test is treated like a failed one.
    ReportQueryRunner runner(a.settings());
    bool ok = false;
    QEventLoop loop;
    connect(&runner, &ReportQueryRunner::finished, &loop, [&] {
        ok = true;
        loop.quit();
    });
    connect(&runner, &ReportQueryRunner::failed, &loop, [&] { loop.quit(); });
    connect(&runner, &ReportQueryRunner::cancelled, &loop, [&] { loop.quit(); });
    if (!runner.start(countTest.text, countTest.params)) return false;
    loop.exec();
    // The runner must be done before this method returns, because the runner, the loop and the
    // flag its handlers write to are all locals.
    runner.wait();
    return ok;
}

// Saves in four stages: questions and checks, building the definition, writing it, then the count
// test and the follow-up work. True means the definition was written, even when the test failed.
// The early returns after the blank file entry is dropped put it back first, so a new one must do
// that too.
bool TfrmRpgDetails3::SaveReport()
{
    // Checks, asked before anything is written.
    Rows conditions = stgCondition->allRows();
    // Works on a copy of the grid. The marks are brought in line with m_groups first, because the
    // test below reads them from the rows.
    RebuildAllGroupMarks(conditions, m_groups);
    if (!AllConditionsGrouped(conditions)) {
        // With no group in use the save puts every condition into group 1 (they all apply);
        // otherwise the conditions outside the groups are left out of the query.
        const QString question =
            AllGroupsEmpty(m_groups)
                ? QStringLiteral("شرايط انتخاب در گروههاي انتخاب قرار نگرفته اند\r"
                                 "در صورت ذخيره سازي گزارش همه اين شروط در گروه 1 قرار مي گيرند و "
                                 "با هم لحاظ مي شوند\r"
                                 "آيا مايل به ذخيره سازي گزارش هستيد؟")
                : QStringLiteral("بعضي از شرايط انتخاب در گروههاي انتخاب قرار نگرفته اند\r"
                                 "در صورت ذخيره سازي گزارش اين شروط لحاظ نمي شوند\r"
                                 "آيا مايل به ذخيره سازي گزارش هستيد؟");
        const ModalResult answer = PersianMessageDlg(question, MsgDlgType::Confirmation,
                                                     MsgDlgButtons(MsgDlgButton::Yes) |
                                                         MsgDlgButton::No | MsgDlgButton::Cancel);
        if (answer != ModalResult::Yes) return false;
    }
    dropTrailingBlankFile();
    const Files f = files();
    Rows fields = stgFieldList->allRows();
    const Rows relations = stgRelation->allRows();
    // The findings come in the order of the checks. Warnings are shown and passed over; the first
    // error is shown, its place selected and the save ended, so later findings are not seen in
    // that round.
    const QList<Finding> findings = ValidateDefinition(f, fields, conditions, relations);
    for (const Finding& finding : findings) {
        if (finding.warning) {
            PersianMessageDlg(finding.message, MsgDlgType::Warning, MsgDlgButton::OK);
            continue;
        }
        PersianMessageDlg(finding.message, MsgDlgType::Error, MsgDlgButton::OK);
        switch (finding.place) {
        case Finding::Place::Field:
            stgFieldList->setFocus();
            // Row 0 is the header, so a finding without a row, which has 0, selects the first data
            // row.
            stgFieldList->selectCell(qMax(1, finding.row), afTitle);
            break;
        case Finding::Place::Condition:
            stgCondition->setFocus();
            stgCondition->selectCell(qMax(1, finding.row), acFile);
            break;
        case Finding::Place::Relation:
            pnlRelation->show();
            pnlRelation->raise();
            stgRelation->setFocus();
            stgRelation->selectCell(qMax(1, finding.row), arFile1);
            break;
        default:
            lbxInputFile->setFocus();
        }
        ensureTrailingBlankFile();
        return false;
    }
    // Having no group in use is allowed here, since the user has already agreed to the default.
    // Once a group is used, the groups must be filled from the first on without a gap.
    if (!AllGroupsEmpty(m_groups) && !GroupsFilledInOrder(m_groups)) {
        ShowPersianMessage(QStringLiteral("گروه هاي انتخاب را به ترتيب پر کنيد"));
        ensureTrailingBlankFile();
        return false;
    }
    const int number = trimText(txtRepID->text()).toInt();
    SavedRepNo = number;
    if (number <= 0) {
        ShowPersianMessage(QStringLiteral("شماره گزارش را صحيح وارد کنيد"));
        txtRepID->setFocus();
        ensureTrailingBlankFile();
        return false;
    }
    if (trimText(mmoReportTitle->toPlainText()).isEmpty()) {
        ShowPersianMessage(QStringLiteral("عنوان گزارش را صحيح وارد کنيد"));
        mmoReportTitle->setFocus();
        ensureTrailingBlankFile();
        return false;
    }
    Rows padded = conditions;
    int badRow = 0;
    // The check also pads the dates, so the rows are written back to the grid before the result is
    // looked at. The user then sees the padded values even when a later row is refused, and the
    // same rows go into the definition.
    const bool datesOk = DatesValid(padded, &badRow);
    stgCondition->setAllRows(padded);
    if (!datesOk) {
        ShowPersianMessage(QStringLiteral("تاريخ وارد شده صحيح نمي باشد"));
        stgCondition->setFocus();
        stgCondition->selectCell(badRow, acValue);
        ensureTrailingBlankFile();
        return false;
    }
    if (!IntegersValid(padded, &badRow)) {
        ShowPersianMessage(QStringLiteral("نوع وارد شده بايد عدد صحيح باشد"));
        stgCondition->setFocus();
        stgCondition->selectCell(badRow, acValue);
        ensureTrailingBlankFile();
        return false;
    }

    Definition d;
    d.reportId = ReportId;
    d.openedRepNo = OpenedRepNo;
    d.systemId = SystemId;
    d.regionId = s.RegionIdText.toInt();
    d.ownerId = s.UserId;
    d.number = number;
    d.title = mmoReportTitle->toPlainText();
    d.comment = txtComment->text();
    d.distinct = chkSetDistinct->isChecked();
    d.reportFile = chkReport->isChecked();
    d.storeMode = storeMode();
    d.maxCount = txtMaxCount->value();
    d.groupMode = m_groupMode;
    d.lastTestFailed = m_lastTestFailed;
    d.files = f;
    d.aliases = m_register;
    // A row that names a file but has no width gets 20, while blank rows stay blank. The value is
    // set in the grid, so the rows are read from there again below; the copy taken earlier does
    // not have it.
    for (int r = 1; r < fields.size(); ++r)
        if (trimText(fields[r].value(afWidth)).isEmpty() &&
            !trimText(fields[r].value(afFile)).isEmpty())
            stgFieldList->setCell(r, afWidth, QStringLiteral("20"));
    d.fields = stgFieldList->allRows();
    d.conditions = padded;
    d.relations = relations;
    d.allGroupsEmpty = AllGroupsEmpty(m_groups);
    d.regionClause = AllRegions ? 0 : s.RegionIdText.toInt();
    d.fileReportNo = EditMode ? FileReportNo : 0;
    server::ReportSqlText countTest;
    try {
        // The number is checked only when a new header row would be written. Saving an existing
        // report under its own number would otherwise find that number taken by itself.
        if (insertsHeader(d) && numberTaken(a, d)) {
            ShowPersianMessage(QStringLiteral("شماره گزارش تکراري است "));
            txtRepID->setFocus();
            ensureTrailingBlankFile();
            return false;
        }
        // If the write throws, the assignment does not happen and ReportId keeps its old value, so
        // the next attempt starts from the same state.
        ReportId = writeDefinition(a, d, &countTest);
        // From now on the window edits the report it saved: a second save updates it.
        OpenedRepNo = number;
    } catch (const db::DbError& e) {
        ensureTrailingBlankFile();
        FormatDbError(a, e.text());
        return false;
    } catch (const server::ReportSqlError& e) {
        ensureTrailingBlankFile();
        ShowPersianMessage(e.text());
        return false;
    }
    const bool tested = runCountTest(countTest);
    // Kept for the next save, where replacedReport uses it to recognise a report this window
    // stored with a failing query.
    m_lastTestFailed = !tested;
    if (tested) {
        if (!m_quickSave) ShowPersianMessage(QStringLiteral("ذخيره سازي با موفقيت انجام شد"));
    } else {
        ShowPersianMessage(
            QStringLiteral("ذخيره سازي با موفقيت انجام شد اما گزارش شما داراي خطا مي باشد"));
    }
    // The view, the field list and the report file follow, each on its own.
    try {
        // The id is passed separately because d still holds the one from before the write, which
        // is 0 for a new report. An error here is shown but does not undo the save, as the
        // definition is already stored.
        finishDefinition(a, d, ReportId);
    } catch (const db::DbError& e) {
        FormatDbError(a, e.text());
    } catch (const server::ReportSqlError& e) {
        ShowPersianMessage(e.text());
    }
    ensureTrailingBlankFile();
    // Set even after a failed count test, since the report is stored; closing then asks no
    // question about unsaved work.
    m_saved = true;
    return true;
}

// For users who are not administrators 9999 is the highest number allowed; 10000 is refused before
// any other check runs.
void TfrmRpgDetails3::btnSaveClick()
{
    if (s.IsAdmin || trimText(txtRepID->text()).toLongLong() < 10000)
        SaveReport();
    else
        ShowPersianMessage(kTooHigh);
}

void TfrmRpgDetails3::quickSave()
{
    m_quickSave = true;
    // Moving the focus makes an open cell editor hand over its text and runs the leave work of a
    // grid, so the save sees the value that was just being typed.
    btnSave->setFocus();
    if (!s.IsAdmin && trimText(txtRepID->text()).toLongLong() >= 10000) {
        ShowPersianMessage(kTooHigh);
        return;
    }
    // The window closes only after a successful save; otherwise it stays open at the place the
    // check selected.
    if (SaveReport()) close();
}

// Converts the stored report, not the contents of the window, so it needs a report that already
// has an id. The window counts as saved afterwards and closes without asking, as a save of its old
// contents would write over the converted report.
void TfrmRpgDetails3::btnConvertClick()
{
    if (!EditMode || ReportId == 0) return;
    try {
        a.call(QStringLiteral("USP_RPT_ConvertToStandart"), {{QStringLiteral("@Id"), ReportId}});
    } catch (const db::DbError& e) {
        FormatDbError(a, e.text());
        return;
    }
    ShowPersianMessage(QStringLiteral("انتقال انجام شد"));
    m_saved = true;
    close();
}

void TfrmRpgDetails3::closeEvent(QCloseEvent* event)
{
    // Cancel keeps the window open, No closes it without writing, and Yes goes through the save
    // button's path with its number limit. That path returns nothing, so success is read from
    // m_saved.
    if (!m_saved) {
        const ModalResult answer = PersianMessageDlg(
            QStringLiteral("گزارش مورد نظر شما ذخيره نشده است آيا ذخيره شود ?"),
            MsgDlgType::Confirmation,
            MsgDlgButtons(MsgDlgButton::Yes) | MsgDlgButton::No | MsgDlgButton::Cancel);
        if (answer == ModalResult::Cancel) {
            event->ignore();
            return;
        }
        if (answer == ModalResult::Yes) {
            btnSaveClick();
            if (!m_saved) {
                event->ignore();
                QTimer::singleShot(0, this, [this] { close(); });
                return;
            }
        }
    }
    event->accept();
    QDialog::closeEvent(event);
    // Ends a modal exec with Accepted whether or not a save took place; callers cannot tell from
    // the result that something was written.
    done(QDialog::Accepted);
}

// Escape ends up here and would normally hide the dialog without a close event. Going through
// close() makes sure the question about unsaved work is asked. Qt's own close handler calls
// reject() too, but a close() on a widget that is already closing returns at once, so this does
// not loop.
void TfrmRpgDetails3::reject()
{
    close();
}

} // namespace reports
