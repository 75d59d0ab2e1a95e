/*
 * Builds the standard report designer dialog, loads a stored definition into its controls and
 * saves the edited one. The controls hold the design while the user works: design() copies them
 * into a StdDesign and setDesign() puts the files, aliases, grids and tab captions back. The
 * constructor builds the panels, and the first show runs FormShow, which fills them and takes the
 * signatures that later reveal unsaved changes. A save normalises and checks a copy, writes it,
 * then runs the stored report's count query. Keys pass through one event filter on the window and
 * its children, which tries window-wide keys before those of a single control.
 */
#include "reports/report_design_std_form.h"

#include "core/persian_dialog_layout.h"
#include "core/session.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "reports/report_design_grid.h"
#include "reports/report_runner.h"
#include "reports/report_value_pick.h"
#include "widgets/calendar_form.h"
#include "widgets/keyboard_layout.h"
#include "widgets/keyboard_service.h"
#include "widgets/persian_dialogs.h"
#include "widgets/small_routines.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDrag>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextOption>
#include <QToolButton>
#include <QVBoxLayout>

namespace reports
{

namespace
{

// The type column keeps its code and shows the name of the type.
class TypeNameDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Changes the painted text and leaves the model alone, so the cell still holds the code that
    // design() reads. The code is trimmed before the lookup, and a code missing from the table is
    // shown as it stands.
    QString displayText(const QVariant& value, const QLocale& locale) const override
    {
        static const QHash<QString, QString> names{
            {QStringLiteral("N"), QStringLiteral("عددي")},
            {QStringLiteral("A"), QStringLiteral("متني")},
            {QStringLiteral("dte"), QStringLiteral("تاريخ")},
            {QStringLiteral("d"), QStringLiteral("شرح کد")},
            {QStringLiteral("H"), QStringLiteral("کد و شرح")},
        };
        const QString code = value.toString().trimmed();
        return names.value(code, QStyledItemDelegate::displayText(value, locale));
    }
};

// Meant for users who are not administrators. btnSaveClick shows it when the number is 10000 or
// more and the definition differs from the opened one; quickSave shows it for such a number even
// when nothing changed.
const QString kNumberLimit = QStringLiteral("شماره گزارش بايد کمتر از 10000 باشد");
const QString kSaved = QStringLiteral("ذخيره سازي با موفقيت انجام شد");
// Shown when the report is stored but its count test failed or was cancelled; the failed test does
// not undo the save.
const QString kSavedFaulty = QStringLiteral("ذخيره سازي با موفقيت انجام شد اما گزارش شما داراي "
                                            "خطا مي باشد");

// The grid hides cells without a header, so this decides how many cells are visible. The first
// eight header texts are taken even when blank, which keeps cell numbers and columns aligned;
// after those only named ones count. Blanks at the end are then cut: four titles followed by
// blanks first give eight entries, then four visible cells.
ReportDesignGrid* makeGrid(QWidget* parent, const QString& name, const QStringList& header)
{
    auto* g = new ReportDesignGrid(parent);
    g->setObjectName(name);
    QStringList visible;
    for (const QString& h : header)
        if (!h.isEmpty() || visible.size() < 8) visible << h;
    while (!visible.isEmpty() && visible.last().isEmpty())
        visible.removeLast();
    g->setHeaders(visible);
    // Row 1 has to exist from the start, because the window selects and reads cells of the first
    // data row without asking whether there is one.
    g->setDataRows(1);
    return g;
}

// Returns a copy in the form the window-free rules expect: row 0 is the given header and at least
// one data row follows, blank if need be. Rules that mend or drop rows change this copy alone, so
// a caller that wants the result on screen must write it back with setAllRows.
DesignRows rowsOf(const ReportDesignGrid* g, const QStringList& header)
{
    DesignRows d(header);
    d.rows = g->allRows();
    if (d.rows.isEmpty()) d.rows << DesignRows::blankRow();
    d.rows[0] = DesignRows(header).rows[0];
    if (d.rowCount() < 2) d.rows << DesignRows::blankRow();
    return d;
}

} // namespace

// The panels are built first because the later steps depend on them: the layouts take the finished
// frames, findChildren finds just the widgets that exist at that moment, and wireAreas connects to
// the grids.
TfrmRpgDetails2::TfrmRpgDetails2(db::Connection& a, const foundation::Session& s, QWidget* parent)
    : QDialog(parent), a(a), s(s)
{
    setObjectName(QStringLiteral("frmRpgDetails2"));
    setWindowTitle(QStringLiteral("جزييات گزارش"));
    setLayoutDirection(Qt::RightToLeft);
    setWindowFlag(Qt::Tool, true);
    setFixedSize(992, 713);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    buildTitlePanel();
    buildFieldPanel();
    buildConditionPanel();
    buildRelationPanel();
    buildBottomPanel();
    auto* middle = new QHBoxLayout;
    middle->addWidget(pnlShowFields, 3);
    auto* right = new QVBoxLayout;
    right->addWidget(pnlConditions, 1);
    right->addWidget(pnlRelation, 1);
    middle->addLayout(right, 2);
    layout->addWidget(pnlTitleReport);
    layout->addLayout(middle, 1);
    layout->addWidget(pnlMain);

    pnlHelp = new QLabel(this);
    pnlHelp->setObjectName(QStringLiteral("pnlHelp"));
    pnlHelp->hide();
    pnlHelp->installEventFilter(this);

    // FormCreate
    Permission = 7;
    // These are starting values. FormShow reads them at the first show, so whatever is set between
    // construction and that show is what counts.
    FileReportNo = 0;
    EditMode = false;
    // Matches the store mode box, which starts at index 0; rows per page can be edited at index 1.
    txtMaxCount->setEnabled(false);
    pnlRelation->hide();
    lblCalculate->clear();
    installEventFilter(this);
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
    // Enter belongs to the area that has the focus: it never presses a button (a help button
    // would show the help of another area).
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setAutoDefault(false);
    wireAreas();
}

void TfrmRpgDetails2::buildTitlePanel()
{
    pnlTitleReport = new QFrame(this);
    pnlTitleReport->setObjectName(QStringLiteral("pnlTitleReport"));
    pnlTitleReport->setFrameShape(QFrame::StyledPanel);
    auto* g = new QGridLayout(pnlTitleReport);
    auto* heading = new QLabel(QStringLiteral("مشخصات گزارش"), pnlTitleReport);
    heading->setStyleSheet(QStringLiteral("font-weight: bold"));
    g->addWidget(heading, 0, 0, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("شماره"), pnlTitleReport), 1, 0);
    txtRepID = new QLineEdit(pnlTitleReport);
    txtRepID->setObjectName(QStringLiteral("txtRepID"));
    // The validator lets 0 through and keeps the value within an int. SaveReport makes the final
    // test and refuses a blank or a 0.
    txtRepID->setValidator(new QIntValidator(0, 999999999, txtRepID));
    txtRepID->setMaximumWidth(90);
    g->addWidget(txtRepID, 1, 1);
    chkSetDistinct = new QCheckBox(QStringLiteral("حذف سطرهاي تکراري"), pnlTitleReport);
    chkSetDistinct->setObjectName(QStringLiteral("chkSetDistinct"));
    g->addWidget(chkSetDistinct, 1, 2);
    chkReport = new QCheckBox(QStringLiteral("فايل گزارش؟"), pnlTitleReport);
    chkReport->setObjectName(QStringLiteral("chkReport"));
    g->addWidget(chkReport, 1, 3);
    g->addWidget(new QLabel(QStringLiteral("توضيحات"), pnlTitleReport), 2, 0);
    txtComment = new QLineEdit(pnlTitleReport);
    txtComment->setObjectName(QStringLiteral("txtComment"));
    g->addWidget(txtComment, 2, 1, 1, 3);
    g->addWidget(new QLabel(QStringLiteral("عنوان"), pnlTitleReport), 3, 0);
    mmoReportTitle = new QPlainTextEdit(pnlTitleReport);
    mmoReportTitle->setObjectName(QStringLiteral("mmoReportTitle"));
    mmoReportTitle->setFixedHeight(44);
    g->addWidget(mmoReportTitle, 3, 1, 1, 3);
    lbxInputFile = new QListWidget(pnlTitleReport);
    lbxInputFile->setObjectName(QStringLiteral("lbxInputFile"));
    lbxJoinType = new QListWidget(pnlTitleReport);
    lbxJoinType->setObjectName(QStringLiteral("lbxJoinType"));
    lbxJoinType->setMaximumWidth(60);
    lbxTableID = new QListWidget(pnlTitleReport);
    lbxTableID->setObjectName(QStringLiteral("lbxTableID"));
    // The table ids stay out of sight but run parallel to the two visible lists: entry i of all
    // three belongs to the same file, so an entry added, replaced or removed in one must be
    // matched in the others.
    lbxTableID->hide();
    auto* files = new QLabel(QStringLiteral("پرونده ها"), pnlTitleReport);
    g->addWidget(files, 0, 4);
    g->addWidget(lbxInputFile, 1, 4, 3, 1);
    g->addWidget(lbxJoinType, 1, 5, 3, 1);
    btnFileHelp = new QPushButton(QStringLiteral("?"), pnlTitleReport);
    btnFileHelp->setObjectName(QStringLiteral("btnFileHelp"));
    btnFileHelp->setFixedWidth(24);
    g->addWidget(btnFileHelp, 0, 5);
    g->setColumnStretch(3, 1);
    g->setColumnStretch(4, 1);
    pnlTitleReport->setFixedHeight(130);
    connect(btnFileHelp, &QPushButton::clicked, this, [this] { showHelp(QStringLiteral("File")); });
}

void TfrmRpgDetails2::buildFieldPanel()
{
    pnlShowFields = new QFrame(this);
    pnlShowFields->setObjectName(QStringLiteral("pnlShowFields"));
    auto* v = new QVBoxLayout(pnlShowFields);
    v->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("ستونهاي گزارش"), pnlShowFields));
    top->addStretch(1);
    btnFieldHelp = new QPushButton(QStringLiteral("?"), pnlShowFields);
    btnFieldHelp->setObjectName(QStringLiteral("btnFieldHelp"));
    btnFieldHelp->setFixedWidth(24);
    top->addWidget(btnFieldHelp);
    v->addLayout(top);
    stgFieldList = makeGrid(pnlShowFields, QStringLiteral("stgFieldList"), fieldGridHeader());
    // Width and level are the two columns typed directly into the grid. The others are changed
    // through fieldGridKey or the formula button.
    stgFieldList->setEditableCells({fWidth, fLevel});
    stgFieldList->setAppendOnDown(true);
    // One width for each of the twelve cells from fSerial to fLevel, in cell order; the cells from
    // fKind on hold codes and ids.
    const int fieldWidths[] = {32, 70, 92, 60, 66, 76, 62, 48, 36, 54, 34, 34};
    for (int c = 0; c < 12; ++c)
        stgFieldList->setCellWidth(c, fieldWidths[c]);
    stgFieldList->setItemDelegateForColumn(fType, new TypeNameDelegate(stgFieldList));
    stgFieldList->addCellButton(QStringLiteral("btnCalculate"), QStringLiteral("فرمول"));
    stgFieldList->setAcceptDrops(true);
    stgFieldList->viewport()->setAcceptDrops(true);
    v->addWidget(stgFieldList, 1);
    connect(btnFieldHelp, &QPushButton::clicked, this,
            [this] { showHelp(QStringLiteral("Fields")); });
    connect(stgFieldList, &ReportDesignGrid::cellButtonClicked, this,
            [this](const QString&, int, int) { openFormula(); });
    stgFieldList->onKey = [this](QKeyEvent* k) { return fieldGridKey(k); };
    // A double click is handed on as a Return key, so mouse and keyboard share one path. The event
    // can live on the stack because fieldGridKey runs before the lambda returns.
    connect(stgFieldList, &QTableWidget::cellDoubleClicked, this, [this] {
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        fieldGridKey(&enter);
    });
    // The formula text and its button belong to the current row, so both are refreshed whenever
    // the current cell moves.
    connect(stgFieldList, &QTableWidget::currentCellChanged, this, [this] {
        lblCalculate->setText(stgFieldList->cell(stgFieldList->row(), fFormula));
        placeFormulaButton();
    });
}

// Tab 0 holds the main conditions and tab k holds group k, while m_groups counts from 0, so group
// k is m_groups[k - 1]. Code that goes from a tab to its grid, or back, relies on this shift.
void TfrmRpgDetails2::buildConditionPanel()
{
    pnlConditions = new QFrame(this);
    pnlConditions->setObjectName(QStringLiteral("pnlConditions"));
    auto* v = new QVBoxLayout(pnlConditions);
    v->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout;
    lblLogic = new QLabel(pnlConditions);
    lblLogic->setObjectName(QStringLiteral("lblLogic"));
    lblLogic->setAutoFillBackground(true);
    lblLogic->hide();
    lblCalculate = new QLabel(pnlConditions);
    lblCalculate->setObjectName(QStringLiteral("lblCalculate"));
    top->addWidget(lblCalculate, 1);
    top->addWidget(lblLogic);
    btnCondHelp = new QPushButton(QStringLiteral("?"), pnlConditions);
    btnCondHelp->setObjectName(QStringLiteral("btnCondHelp"));
    btnCondHelp->setFixedWidth(24);
    top->addWidget(btnCondHelp);
    v->addLayout(top);
    PageControl1 = new QTabWidget(pnlConditions);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    stgCondition = makeGrid(PageControl1, QStringLiteral("stgCondition"), conditionGridHeader());
    PageControl1->addTab(stgCondition, QStringLiteral("شرايط انتخاب"));
    QList<ReportDesignGrid*> grids{stgCondition};
    for (int k = 1; k <= kConditionGroups; ++k) {
        auto* g = makeGrid(PageControl1, QStringLiteral("GrdCond%1").arg(k), conditionGridHeader());
        // The grid carries its group number, counted from 1 like the tabs; the main condition grid
        // gets no such property.
        g->setProperty("group", k);
        m_groups << g;
        grids << g;
        PageControl1->addTab(g, QStringLiteral("گروه") + QString::number(k));
    }
    // WireGroupGrids: every condition grid shares the keys of the first.
    for (ReportDesignGrid* g : grids) {
        g->setEditableCells({cValue});
        g->setAppendOnDown(true);
        const int widths[] = {28, 64, 84, 76, 64, 56, 56, 24};
        for (int c = 0; c < 8; ++c)
            g->setCellWidth(c, widths[c]);
        g->addCellButton(QStringLiteral("btnCalendar"), QStringLiteral("..."));
        // The grid is captured by value, so every handler stays bound to the grid of its own loop
        // pass.
        g->onKey = [this, g](QKeyEvent* k) { return conditionGridKey(g, k); };
        // A value is typed only for a field without a master; coded values are picked.
        g->canEditCell = [this, g](int row, int cell) {
            // The value cell opens once the row has a field id and an operator. A blank or
            // unreadable id converts to 0 and keeps the cell closed, and isCodedField is asked
            // last, for rows that passed both tests.
            if (cell != cValue) return true;
            const qint64 field = g->cell(row, cFieldId).trimmed().toLongLong();
            return field != 0 && !g->cell(row, cOperator).trimmed().isEmpty() &&
                   !isCodedField(a, field);
        };
        // The table signal counts data rows from 0 while the designer rules count the header as
        // row 0, hence the + 1. The grid's own cellButtonClicked signal below is used without that
        // shift.
        connect(g, &QTableWidget::cellClicked, this,
                [this, g](int row, int cell) { conditionBracketClick(g, row + 1, cell); });
        connect(g, &QTableWidget::currentCellChanged, this, [this, g] { placeCalendar(g); });
        connect(g, &ReportDesignGrid::cellButtonClicked, this,
                [this, g](const QString&, int row, int) {
                    if (g != stgCondition) m_lastGroupGrid = g;
                    Tcalendarfrm calendar(this);
                    calendar.exec();
                    // An empty pick leaves the value cell as it was instead of blanking it.
                    if (!calendar.PickedJalaliDate.isEmpty())
                        g->setCell(row, cValue, calendar.PickedJalaliDate);
                });
    }
    v->addWidget(PageControl1, 1);
    connect(btnCondHelp, &QPushButton::clicked, this, [this] { showHelp(QStringLiteral("Cond")); });
}

void TfrmRpgDetails2::buildRelationPanel()
{
    pnlRelation = new QGroupBox(QStringLiteral("ارتباط پرونده ها"), this);
    pnlRelation->setObjectName(QStringLiteral("pnlRelation"));
    auto* v = new QVBoxLayout(pnlRelation);
    stgRelation = makeGrid(pnlRelation, QStringLiteral("stgRelation"), relationGridHeader());
    stgRelation->setAppendOnDown(true);
    for (int c = 0; c < 4; ++c)
        stgRelation->setCellWidth(c, 86);
    stgRelation->onKey = [this](QKeyEvent* k) { return relationGridKey(k); };
    // As in the field grid, a double click takes the same path as Return.
    connect(stgRelation, &QTableWidget::cellDoubleClicked, this, [this] {
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        relationGridKey(&enter);
    });
    v->addWidget(stgRelation, 1);
    chkAuto = new QCheckBox(QStringLiteral("انتخاب خودکار"), pnlRelation);
    chkAuto->setObjectName(QStringLiteral("chkAuto"));
    chkAuto->setChecked(true);
    v->addWidget(chkAuto);
}

void TfrmRpgDetails2::buildBottomPanel()
{
    pnlMain = new QFrame(this);
    pnlMain->setObjectName(QStringLiteral("pnlMain"));
    auto* h = new QHBoxLayout(pnlMain);
    auto* load = new QGroupBox(QStringLiteral("نوع بارگذاري"), pnlMain);
    load->setObjectName(QStringLiteral("rdoLoad"));
    auto* lv = new QHBoxLayout(load);
    rdoLoadAll = new QRadioButton(QStringLiteral("يکجا"), load);
    rdoLoadLevels = new QRadioButton(QStringLiteral("پلکاني"), load);
    rdoLoadAll->setChecked(true);
    lv->addWidget(rdoLoadAll);
    lv->addWidget(rdoLoadLevels);
    h->addWidget(load);
    cmbStoreMode = new QComboBox(pnlMain);
    cmbStoreMode->setObjectName(QStringLiteral("cmbStoreMode"));
    // The order of the items matters: design() stores the index itself as the store mode, and
    // index 1, page by page, is the one that enables the row count.
    cmbStoreMode->addItems({QStringLiteral("کل اطلاعات"), QStringLiteral("صفحه به صفحه")});
    h->addWidget(cmbStoreMode);
    txtMaxCount = new QLineEdit(QStringLiteral("100"), pnlMain);
    txtMaxCount->setObjectName(QStringLiteral("txtMaxCount"));
    // The validator restrains typing but not setText, so FormShow brings a stored count into the
    // same 100 to 100000 range itself.
    txtMaxCount->setValidator(new QIntValidator(100, 100000, txtMaxCount));
    txtMaxCount->setMaximumWidth(70);
    h->addWidget(txtMaxCount);
    // The box's own state is tested too, so an index change on a locked store mode box cannot open
    // the row count for editing.
    connect(cmbStoreMode, &QComboBox::currentIndexChanged, this,
            [this](int i) { txtMaxCount->setEnabled(i == 1 && cmbStoreMode->isEnabled()); });
    GrpPermission = new QGroupBox(QStringLiteral("دسترسي ديگر کاربران به اين گزارش"), pnlMain);
    GrpPermission->setObjectName(QStringLiteral("GrpPermission"));
    auto* pv = new QHBoxLayout(GrpPermission);
    chkVisible = new QCheckBox(QStringLiteral("قابل رويت"), GrpPermission);
    chkVisible->setObjectName(QStringLiteral("chkVisible"));
    chkCopy = new QCheckBox(QStringLiteral("قابل کپي"), GrpPermission);
    chkCopy->setObjectName(QStringLiteral("chkCopy"));
    chkChange = new QCheckBox(QStringLiteral("قابل تغيير"), GrpPermission);
    chkChange->setObjectName(QStringLiteral("chkChange"));
    pv->addWidget(chkVisible);
    pv->addWidget(chkCopy);
    pv->addWidget(chkChange);
    h->addWidget(GrpPermission, 1);
    btnSave = new QPushButton(QStringLiteral("ذخيره"), pnlMain);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnExit = new QPushButton(QStringLiteral("خروج"), pnlMain);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    h->addWidget(btnSave);
    h->addWidget(btnExit);
    connect(btnSave, &QPushButton::clicked, this, &TfrmRpgDetails2::btnSaveClick);
    // close() leads through closeEvent to mayClose, so the exit button can still bring up the
    // question about unsaved changes.
    connect(btnExit, &QPushButton::clicked, this, &QDialog::close);
}

// Entering and leaving the grids, the group tabs dragged onto the field grid, and the title of
// a group column shown on its tab.
void TfrmRpgDetails2::wireAreas()
{
    // The signal reports focus changes of the whole application, which is why the handler filters
    // by window. Giving this as context drops the connection when the dialog is destroyed.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        // Only moves inside the window: a picker closing gives the focus back, nothing more.
        if (!now || !old || now->window() != this || old->window() != this || !isVisible()) return;
        // The viewport and an open cell editor are children of the grid and count as inside, so
        // starting to type in a cell is not taken for leaving the grid.
        const auto inside = [](QWidget* grid, QWidget* w) {
            return w && (w == grid || grid->isAncestorOf(w));
        };
        if (inside(stgFieldList, old) && !inside(stgFieldList, now)) leaveFieldGrid();
        QList<ReportDesignGrid*> grids{stgCondition};
        grids << m_groups;
        for (ReportDesignGrid* g : grids) {
            if (inside(g, old) && !inside(g, now)) leaveConditionGrid(g);
            if (!inside(g, old) && inside(g, now)) {
                // Counting from row 2 keeps the first data row even when it is incomplete. With
                // row 1 complete and row 2 half filled, row 2 goes and a fresh blank row takes its
                // place; with a single incomplete row nothing changes, and that row is the one to
                // fill.
                g->RemoveIncompleteRows(2);
                if (!g->RowIncomplete(g->dataRows()) || g->dataRows() == 0) g->AppendBlankRow();
            }
        }
        if (!inside(stgRelation, old) && inside(stgRelation, now)) {
            // The calendar buttons belong to the condition grids and would otherwise stay over
            // their cells while the user works on relations.
            stgCondition->hideCellButton(QStringLiteral("btnCalendar"));
            for (ReportDesignGrid* g : std::as_const(m_groups))
                g->hideCellButton(QStringLiteral("btnCalendar"));
            if (stgRelation->dataRows() == 0) stgRelation->setDataRows(1);
            if (!stgRelation->RowIncomplete(stgRelation->dataRows())) stgRelation->AppendBlankRow();
            // Entry starts at the last row, which is now an incomplete one, with the first file's
            // field selected.
            stgRelation->selectCell(stgRelation->dataRows(), rField1);
        }
        if (inside(stgRelation, old) && !inside(stgRelation, now))
            stgRelation->RemoveIncompleteRows(2);
    });
    PageControl1->tabBar()->installEventFilter(this);
    stgFieldList->viewport()->installEventFilter(this);
    // Kind -2 marks a group column and fGroupNo names its group, counted from 1 like the tabs. A
    // number outside the groups is ignored, so tab 0, the main conditions, keeps its caption.
    connect(stgFieldList, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        const int r = item->row() + 1;
        if (item->column() != fTitle ||
            stgFieldList->cell(r, fKind).trimmed() != QLatin1String("-2"))
            return;
        const int k = stgFieldList->cell(r, fGroupNo).toInt();
        if (k >= 1 && k <= kConditionGroups) PageControl1->setTabText(k, item->text());
    });
}

// Handles both ends of dragging a group tab onto the field grid. A press on the tab bar starts the
// drag with the group number as its data; the field grid's viewport accepts that format and turns
// the drop into a group column. True consumes the event; false lets eventFilter go on with it.
bool TfrmRpgDetails2::groupDragEvent(QObject* watched, QEvent* event)
{
    static const QString kMime = QStringLiteral("application/x-rz-condition-group");
    if (watched == PageControl1->tabBar() && event->type() == QEvent::MouseButtonPress) {
        auto* m = static_cast<QMouseEvent*>(event);
        // tabAt gives -1 beside the tabs, and tab 0 is not a group. Testing tab < 1 first also
        // protects the index tab - 1 in the same condition. A group whose first row names no file
        // starts no drag, and its press reaches the tab bar as an ordinary click.
        const int tab = PageControl1->tabBar()->tabAt(m->position().toPoint());
        if (m->button() != Qt::LeftButton || tab < 1 ||
            m_groups[tab - 1]->cell(1, cFile).trimmed().isEmpty())
            return false;
        // The press is consumed below, so the tab bar never sees it and the page has to be
        // switched here.
        PageControl1->setCurrentIndex(tab);
        auto* drag = new QDrag(PageControl1);
        auto* data = new QMimeData;
        data->setData(kMime, QByteArray::number(tab));
        // The drag takes ownership of the mime data, and exec returns once the drag has ended.
        drag->setMimeData(data);
        drag->exec(Qt::CopyAction);
        return true;
    }
    if (watched != stgFieldList->viewport()) return false;
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
        // Drag enter and drag move events both derive from QDropEvent, so one cast serves them.
        auto* d = static_cast<QDropEvent*>(event);
        if (!d->mimeData()->hasFormat(kMime)) return false;
        d->acceptProposedAction();
        return true;
    }
    if (event->type() == QEvent::Drop) {
        auto* d = static_cast<QDropEvent*>(event);
        if (!d->mimeData()->hasFormat(kMime)) return false;
        const int k = d->mimeData()->data(kMime).toInt();
        // The position is relative to the viewport and rowAt counts from 0, with -1 below the last
        // row. A drop on the third row gives 2 and is passed on as row 3; with five data rows, a
        // drop in the empty space below passes 5.
        const int row = stgFieldList->rowAt(d->position().toPoint().y());
        d->acceptProposedAction();
        // The number comes back from bytes and unreadable ones convert to 0, so the range is
        // checked before it serves as a tab index.
        if (k >= 1 && k <= kConditionGroups)
            AddGroupColumn(row < 0 ? stgFieldList->dataRows() : row + 1, PageControl1->tabText(k),
                           k);
        return true;
    }
    return false;
}

// ---- the design as the rules see it ----

void TfrmRpgDetails2::showFileList(const DesignFiles& files)
{
    // Refills all three lists together to keep them parallel. The trailing blank entry is not part
    // of DesignFiles, so FormShow and SaveReport add it themselves.
    lbxInputFile->clear();
    lbxJoinType->clear();
    lbxTableID->clear();
    lbxInputFile->addItems(files.alias);
    lbxJoinType->addItems(files.join);
    lbxTableID->addItems(files.tableId);
}

// The inverse of showFileList. A blank alias is skipped together with its join and table id, which
// drops the trailing entry, and a missing partner becomes an empty text, so the three result lists
// have equal length.
DesignFiles TfrmRpgDetails2::fileList() const
{
    DesignFiles f;
    for (int i = 0; i < lbxInputFile->count(); ++i) {
        if (lbxInputFile->item(i)->text().trimmed().isEmpty()) continue;
        f.alias << lbxInputFile->item(i)->text();
        f.join << (i < lbxJoinType->count() ? lbxJoinType->item(i)->text() : QString());
        f.tableId << (i < lbxTableID->count() ? lbxTableID->item(i)->text() : QString());
    }
    return f;
}

// Takes a snapshot; changing the result does not touch the window. The number and the row count
// stay text, so unreadable input survives until SaveReport can refuse it. Signatures are built
// from this snapshot as well.
StdDesign TfrmRpgDetails2::design() const
{
    StdDesign d;
    d.number = txtRepID->text();
    d.comment = txtComment->text();
    d.title = mmoReportTitle->toPlainText();
    d.distinct = chkSetDistinct->isChecked();
    d.reportFile = chkReport->isChecked();
    d.visible = chkVisible->isChecked();
    d.copy = chkCopy->isChecked();
    d.change = chkChange->isChecked();
    d.loadKind = rdoLoadLevels->isChecked() ? 1 : 0;
    d.storeMode = cmbStoreMode->currentIndex();
    d.maxCount = txtMaxCount->text();
    d.maxCountEnabled = txtMaxCount->isEnabled();
    d.files = fileList();
    d.aliases = m_aliases;
    d.fields = rowsOf(stgFieldList, fieldGridHeader());
    d.conditions = rowsOf(stgCondition, conditionGridHeader());
    d.relations = rowsOf(stgRelation, relationGridHeader());
    // Arrays count groups from 0 and tabs from 1, because tab 0 is the main condition grid.
    for (int k = 0; k < kConditionGroups; ++k) {
        d.groups[k] = rowsOf(m_groups[k], conditionGridHeader());
        d.groupCaptions[k] = PageControl1->tabText(k + 1);
    }
    return d;
}

// Puts back the files, the aliases, the grids and the tab captions. Number, title, check boxes,
// load kind and store mode are not touched; they have their own setters or are filled by FormShow.
void TfrmRpgDetails2::setDesign(const StdDesign& d)
{
    showFileList(d.files);
    m_aliases = d.aliases;
    stgFieldList->setAllRows(d.fields.rows);
    stgCondition->setAllRows(d.conditions.rows);
    stgRelation->setAllRows(d.relations.rows);
    for (int k = 0; k < kConditionGroups; ++k) {
        m_groups[k]->setAllRows(d.groups[k].rows);
        // The captions come after the field grid because a changed title of a group column also
        // writes to its tab; set in this order, the captions of the design have the last word.
        PageControl1->setTabText(k + 1, d.groupCaptions[k]);
    }
    // An empty row list would leave a grid without a data row, and later code selects and reads
    // row 1.
    for (ReportDesignGrid* g : {stgFieldList, stgCondition, stgRelation})
        if (g->dataRows() == 0) g->setDataRows(1);
    for (ReportDesignGrid* g : m_groups)
        if (g->dataRows() == 0) g->setDataRows(1);
}

// To be called before the window is first shown: FormShow takes the signature of what the boxes
// hold then, and a value set afterwards could look like an unsaved edit.
void TfrmRpgDetails2::setHeaderBoxes(const QString& number, const QString& comment,
                                     const QString& title, bool reportFile, bool distinct)
{
    txtRepID->setText(number);
    txtComment->setText(comment);
    mmoReportTitle->setPlainText(title);
    chkReport->setChecked(reportFile);
    chkSetDistinct->setChecked(distinct);
}

// The rights build on one another: 1 is visible, 3 adds copying and 7 adds changing. For 3 the
// remainders are 1, 3 and 3, so the first two boxes are checked; for 5 they are 1, 1 and 5, so
// just the first is.
void TfrmRpgDetails2::setPermissionBoxes(int value)
{
    chkVisible->setChecked(value % 2 == 1);
    chkCopy->setChecked(value % 4 == 3);
    chkChange->setChecked(value % 8 == 7);
}

// ---- opening ----

void TfrmRpgDetails2::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog gets a show event each time it reappears. Without this mark a later one would load
    // the stored definition over the user's edits and add another blank file entry.
    if (property("rzShown").toBool()) return;
    setProperty("rzShown", true);
    FormShow();
}

void TfrmRpgDetails2::FormShow()
{
    // m_state is what the write, number and finishing routines receive. It starts from the values
    // given to the window and moves on with each save, while OpenedRepNo keeps the number the
    // window was opened with.
    m_state.reportId = ReportId;
    m_state.openedRepNo = OpenedRepNo;
    m_state.systemId = SystemId;
    m_state.fileReportNo = FileReportNo;
    m_state.editMode = EditMode;
    m_state.allRegions = AllRegions;
    // 1. load kind and store mode
    if (InitialStoreMode == 2) {
        rdoLoadLevels->setChecked(true);
    } else {
        rdoLoadAll->setChecked(true);
        cmbStoreMode->setCurrentIndex(InitialStoreMode == 1 ? 1 : 0);
    }
    // Rows per page lie in the box's range; a stored 0 (no pages) shows the default.
    txtMaxCount->setText(QString::number(InitialMaxCount >= 100 && InitialMaxCount <= 100000
                                             ? InitialMaxCount
                                         : InitialMaxCount > 100000 ? 100000
                                                                    : 100));
    // Set directly because an index that does not change sends no signal: with a stored mode of 0
    // the box already stands at 0 and the handler would not run.
    txtMaxCount->setEnabled(InitialStoreMode == 1);
    // 2. permission: only a stored 7 follows the region
    if (Permission == 7 && s.RegionIdText.trimmed().toInt() != ReportRegionId) Permission = 3;
    setPermissionBoxes(Permission);
    // 3. the stored definition
    if (ReportId != 0) {
        try {
            // The design starts from the boxes as they now stand. When loading throws, setDesign
            // is not reached: the grids keep their blank rows and the window opens after the
            // message.
            StdDesign d = design();
            loadStdDesign(a, ReportId, d);
            setDesign(d);
        } catch (const db::DbError& e) {
            FormatDbError(a, e.text());
        }
    }
    // The last entry is a blank line and not a file; fileList() skips it, so it does not show up
    // in the signatures below.
    lbxInputFile->addItem(QString());
    // 4.
    stgCondition->selectCell(1, cFile);
    // 5. read-only lock
    const bool owner = !OwnerId.isNull() && OwnerId.toInt() == s.UserId;
    // A report without an owner counts as someone else's. Permission 1 hides saving and locks the
    // design. Permission 3 locks the same controls but leaves saving, number, comment and title
    // usable, which is what a copy under a new number needs.
    if (!owner) {
        if (Permission == 1) btnSave->hide();
        if (Permission == 1 || Permission == 3) {
            for (QWidget* w : std::initializer_list<QWidget*>{
                     pnlShowFields, pnlConditions, pnlRelation, lbxInputFile, lbxJoinType,
                     chkSetDistinct, chkReport, GrpPermission, rdoLoadAll->parentWidget(),
                     cmbStoreMode, txtMaxCount})
                w->setEnabled(false);
        }
    }
    // With this set, mayClose lets the window go without asking.
    if (Permission == 1) m_closeAllowed = true;
    // 6.
    ShowLogicState();
    // Both are taken after everything is loaded, so opening a report does not count as editing it.
    // Signature stays at the opened state for btnSaveClick, while m_cleanSignature advances with
    // each successful save and tells mayClose whether anything is unsaved.
    Signature = DefinitionSignature(design());
    m_cleanSignature = Signature;
    ApplyGroupTabsByRegion();
}

bool TfrmRpgDetails2::ShowLogicState()
{
    const DesignRows c = rowsOf(stgCondition, conditionGridHeader());
    const QString open = c.trimmed(1, cOpen);
    // The label depends on the opening cell of the first row. When that cell is blank the label is
    // hidden and the result is true without a bracket check.
    if (c.dataRows() < 1 || open.isEmpty()) {
        lblLogic->hide();
        return true;
    }
    const bool ok = CheckParentheses(c);
    lblLogic->setText(ok ? QStringLiteral("  درست") : QStringLiteral(" نادرست"));
    QPalette p = lblLogic->palette();
    p.setColor(QPalette::Window, ok ? Qt::green : Qt::red);
    lblLogic->setPalette(p);
    lblLogic->show();
    return ok;
}

void TfrmRpgDetails2::ApplyGroupTabsByRegion()
{
    const bool shown = groupTabsVisible(s.RegionId, s.RegionIdText);
    // The tabs are hidden, not removed, so tab k still belongs to group k and design() still reads
    // the groups' conditions.
    for (int k = 1; k <= kConditionGroups; ++k)
        PageControl1->setTabVisible(k, shown);
}

// The relation panel is left out on purpose of its callers' needs: it must stay usable when the
// relations are what has to be completed.
void TfrmRpgDetails2::setEditingEnabled(bool on)
{
    pnlShowFields->setEnabled(on);
    pnlConditions->setEnabled(on);
    pnlTitleReport->setEnabled(on);
}

// ---- saving ----

bool TfrmRpgDetails2::fail(const DesignCheck& c)
{
    // Shows the message, then moves the focus to the place the check names. The result is false in
    // every case, so SaveReport can leave with return fail(check).
    PersianMessageDlg(c.message, MsgDlgType::Error, MsgDlgButton::OK);
    switch (c.area) {
    case DesignArea::Fields:
        stgFieldList->setFocus();
        // Data rows start at 1, so a row of -1 or 0 means no particular cell and just the grid
        // gets the focus. A missing column, -1, becomes cell 0.
        if (c.row > 0) stgFieldList->selectCell(c.row, std::max(c.col, 0));
        break;
    case DesignArea::Conditions:
        PageControl1->setCurrentIndex(0);
        stgCondition->setFocus();
        if (c.row > 0) stgCondition->selectCell(c.row, std::max(c.col, 0));
        break;
    case DesignArea::Group:
        // The group number counts from 1 and so equals the tab index; the list needs one less.
        PageControl1->setCurrentIndex(c.group);
        m_groups[c.group - 1]->setFocus();
        if (c.row > 0) m_groups[c.group - 1]->selectCell(c.row, std::max(c.col, 0));
        break;
    case DesignArea::Relations:
        // The panel may be hidden, and a hidden grid cannot take the focus, so it is shown first.
        pnlRelation->show();
        stgRelation->setFocus();
        break;
    case DesignArea::Files:
        lbxInputFile->setFocus();
        break;
    case DesignArea::Permission:
        chkVisible->setFocus();
        break;
    case DesignArea::None:
        mmoReportTitle->setFocus();
        break;
    }
    return false;
}

// Works on a snapshot in numbered steps. A failed check returns false before anything is written
// to the database. Once the report is written, a failed count test changes the message but not the
// result, so true means stored, not tested.
bool TfrmRpgDetails2::SaveReport()
{
    StdDesign d = design();
    // 1.
    CompactSortNumbers(d.fields);
    RenumberSerials(d.fields);
    DropEmptyGroupColumns(d.fields, d.groups);
    // The tidied columns go back to the grid before the checks, because a check reports a row
    // number and fail() selects that row in the grid.
    stgFieldList->setAllRows(d.fields.rows);
    // 2.
    const int empty = FindEmptyTitleRow(d.fields);
    if (empty > 0) {
        ShowPersianMessage(kEmptyTitle);
        stgFieldList->setCell(empty, fTitle, QStringLiteral("#"));
        stgFieldList->selectCell(empty, fTitle);
        stgFieldList->setFocus();
        return false;
    }
    // 3.
    DesignCheck check =
        ValidateDefinition(d.permission(), d.files, d.fields, d.conditions, d.relations);
    // The order decides which message the user sees first: the definition, then the groups, then
    // the text lengths. Warnings are shown once the definition has passed and do not stop the
    // save.
    if (!check.ok) return fail(check);
    for (const QString& w : check.warnings)
        PersianMessageDlg(w, MsgDlgType::Warning, MsgDlgButton::OK);
    check = ValidateGroupConditions(d.groups);
    if (!check.ok) return fail(check);
    check = checkStoredLengths(d.title, d.comment, d.fields, d.conditions, d.groups);
    if (!check.ok) return fail(check);
    // 4.
    ComputeTempTags(d.fields);
    // 5.
    bool numberOk = false;
    const int number = d.number.trimmed().toInt(&numberOk);
    // Recorded before the tests below, so it also holds the number of a save that is then refused;
    // it is 0 when the text is not a number.
    SavedRepNo = numberOk ? number : 0;
    if (!numberOk || number <= 0) {
        ShowPersianMessage(QStringLiteral("شماره گزارش را صحيح وارد کنيد"));
        txtRepID->setFocus();
        return false;
    }
    if (d.title.trimmed().isEmpty()) {
        ShowPersianMessage(QStringLiteral("عنوان گزارش را صحيح وارد کنيد"));
        mmoReportTitle->setFocus();
        return false;
    }
    // 6.
    if (number == OpenedRepNo && d.permission() < 7) {
        // With less than full permission the opened number cannot be saved again. Another number
        // passes this step and goes on to the check for duplicates.
        ShowPersianMessage(
            QStringLiteral("جهت کپي برداري از اين گزارش بايد يک شماره گزارش جديدي را وارد کنيد"));
        return false;
    }
    // 7.
    if (DatesValid(d.conditions) >= 0 || IntegersValid(d.conditions) >= 0) {
        // A bad date takes precedence over a bad whole number when both occur. Asking again is
        // harmless, since the first call has already padded the short dates.
        ShowPersianMessage(DatesValid(d.conditions) >= 0 ? kDateInvalid : kIntegerInvalid);
        PageControl1->setCurrentIndex(0);
        stgCondition->setFocus();
        return false;
    }
    for (int k = 0; k < kConditionGroups; ++k)
        if (DatesValid(d.groups[k]) >= 0 || IntegersValid(d.groups[k]) >= 0) {
            ShowPersianMessage(DatesValid(d.groups[k]) >= 0 ? kDateInvalid : kIntegerInvalid);
            // Tab 0 is the main grid, so the group at index k is on tab k + 1.
            PageControl1->setCurrentIndex(k + 1);
            return false;
        }
    // 8. the number, asked before anything is written
    const bool overItself = m_state.reportId != 0 && number == m_state.openedRepNo;
    try {
        // A report saved under its own number would find itself, so the test is skipped then. A
        // report opened as 120 and saved as 120 is not asked about; saved as 121, or as a new
        // report, it is.
        if (!overItself && reportNumberTaken(a, s, m_state, number)) {
            ShowPersianMessage(QStringLiteral("شماره گزارش تکراري است "));
            txtRepID->setFocus();
            return false;
        }
        // Has to be set before the write, which receives it in m_state. It holds for a user who is
        // not an administrator and saves a report of number 10000 or more over itself.
        m_state.keepOwner = !s.IsAdmin && number >= 10000 && overItself;
        const StdSaveResult r = writeStdReport(a, s, m_state, d);
        ReportId = m_state.reportId;
        // From now on the window edits the report it saved: a second save updates it.
        m_state.openedRepNo = number;
        // What was mended on the copy, such as trimmed levels and padded dates, appears in the
        // grids after the write has succeeded.
        stgFieldList->setAllRows(d.fields.rows);
        stgCondition->setAllRows(d.conditions.rows);
        const bool tested = countTest(r);
        // The outcome is kept in m_state, which goes to finishStdReport next and to the saves that
        // follow; the report id is kept just for a failed test.
        m_state.failedTest = !tested;
        m_state.failedNumber = number;
        m_state.failedReportId = tested ? 0 : m_state.reportId;
        // A quick save closes the window straight away, so it leaves out the success message; a
        // failed test is reported either way.
        if (tested && !m_quickSave) ShowPersianMessage(kSaved);
        if (!tested) ShowPersianMessage(kSavedFaulty);
        finishStdReport(a, s, m_state, d);
    } catch (const server::ReportSqlError& e) {
        ShowPersianMessage(e.text());
        return false;
    } catch (const db::DbError& e) {
        FormatDbError(a, e.text());
        return false;
    }
    // 22.
    if (lbxInputFile->count() == 0 ||
        !lbxInputFile->item(lbxInputFile->count() - 1)->text().isEmpty())
        lbxInputFile->addItem(QString());
    // Taken from the controls and not from d, because mayClose compares against a signature of the
    // controls as well.
    m_cleanSignature = DefinitionSignature(design());
    return true;
}

// Runs the count query through an asynchronous runner but returns its outcome like an ordinary
// call, by waiting in nested event loops. True means the query finished; a failure, a cancel or a
// refused start gives false.
bool TfrmRpgDetails2::countTest(const StdSaveResult& r)
{
    ReportQueryRunner runner(a.settings());
    QEventLoop loop;
    bool ok = false;
    bool ended = false;
    // ended is kept apart from ok because ok alone cannot tell a failed test from one that has not
    // reported yet.
    const auto end = [&](bool passed) {
        ok = passed;
        ended = true;
        loop.quit();
    };
    connect(&runner, &ReportQueryRunner::finished, &loop, [&] { end(true); });
    connect(&runner, &ReportQueryRunner::failed, &loop, [&] { end(false); });
    connect(&runner, &ReportQueryRunner::cancelled, &loop, [&] { end(false); });
    // The wait panel: "لغو" cancels the test, which then counts as failed.
    QDialog wait(this);
    wait.setObjectName(QStringLiteral("pnlWait"));
    wait.setLayoutDirection(Qt::RightToLeft);
    wait.setWindowTitle(QStringLiteral("لطفا صبر کنيد"));
    auto* v = new QVBoxLayout(&wait);
    v->addWidget(new QLabel(QStringLiteral("آزمون گزارش ..."), &wait));
    auto* cancel = new QPushButton(QStringLiteral("لغو"), &wait);
    cancel->setObjectName(QStringLiteral("btnCancelTest"));
    v->addWidget(cancel);
    connect(cancel, &QPushButton::clicked, &runner, &ReportQueryRunner::cancel);
    // The same three signals also close the wait panel, so it disappears by itself when the query
    // ends.
    connect(&runner, &ReportQueryRunner::finished, &wait, &QDialog::accept);
    connect(&runner, &ReportQueryRunner::failed, &wait, &QDialog::reject);
    connect(&runner, &ReportQueryRunner::cancelled, &wait, &QDialog::reject);
    if (!runner.start(r.bound.countTest.text, r.bound.countTest.params)) return false;
    // The end comes as a queued signal, after the worker is no longer running: the result is
    // known only once it has been delivered, however the wait panel was closed.
    if (runner.isRunning()) wait.exec();
    // Reached with ended still false when the panel was closed early, by Esc for instance, or was
    // not opened at all. When the result has already come the loop is skipped, since nothing would
    // be left to end it.
    if (!ended) loop.exec();
    // The runner is a local object, so its work has to be over before the function returns and
    // destroys it.
    runner.wait();
    return ok;
}

bool TfrmRpgDetails2::btnSaveClick()
{
    // Text that is not a number becomes 0, passes the limit and is refused later by SaveReport.
    // For a user who is not an administrator 9999 passes freely, while 10000 passes if the
    // definition still equals the opened one.
    const int number = txtRepID->text().trimmed().toInt();
    if (!s.IsAdmin && number >= 10000 && DefinitionSignature(design()) != Signature) {
        ShowPersianMessage(kNumberLimit);
        return false;
    }
    return SaveReport();
}

void TfrmRpgDetails2::quickSave()
{
    const bool owner = !OwnerId.isNull() && OwnerId.toInt() == s.UserId;
    // A reader without the right to change anything has nothing to save, so the shortcut simply
    // closes the window.
    if (Permission == 1 && !owner) {
        m_closeAllowed = true;
        close();
        return;
    }
    m_quickSave = true;
    // Moving the focus away first lets an open cell editor commit its text and the grids run their
    // leaving steps, so the snapshot in SaveReport contains the last edit.
    btnSave->setFocus();
    if (!s.IsAdmin && txtRepID->text().trimmed().toInt() >= 10000) {
        ShowPersianMessage(kNumberLimit);
        return;
    }
    // After a successful save the clean signature is up to date, so close() raises no question; a
    // refused save keeps the window open.
    if (SaveReport()) close();
}

// Decides whether the window may go. It asks when saving is possible and the design differs from
// the last clean state: Cancel keeps the window, No discards the edits, and Yes closes after a
// successful save.
bool TfrmRpgDetails2::mayClose()
{
    if (m_closeAllowed || m_closeAnswered || !btnSave->isVisible()) return true;
    if (DefinitionSignature(design()) == m_cleanSignature) return true;
    const ModalResult r = PersianMessageDlg(
        QStringLiteral("گزارش مورد نظر شما ذخيره نشده است آيا ذخيره شود ?"), MsgDlgType::Warning,
        MsgDlgButton::Yes | MsgDlgButton::No | MsgDlgButton::Cancel);
    if (r == ModalResult::Cancel) return false;
    // A refused save keeps the window and its definition.
    if (r == ModalResult::Yes && !btnSaveClick()) return false;
    // One closing can come here twice, first from closeEvent and then from reject. The stored
    // answer keeps the question from appearing a second time.
    m_closeAnswered = true;
    return true;
}

// Esc and every other way of closing go through the same question.
void TfrmRpgDetails2::reject()
{
    if (mayClose()) QDialog::reject();
}

// The base class calls reject() for a visible dialog, so the question has to be settled here
// first, and a refusal must ignore the event to keep the window open.
void TfrmRpgDetails2::closeEvent(QCloseEvent* event)
{
    if (!mayClose()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// ---- help overlays ----

namespace
{

// The help pictures: the keys of one area, drawn over the window's picture.
QStringList helpLines(const QString& area)
{
    // The first text of each list is the heading. An area other than "File" and "Fields" gets the
    // condition keys, which is how "Cond" is served.
    if (area == QLatin1String("File"))
        return {QStringLiteral("پرونده ها"),
                QStringLiteral("Enter يا فاصله: انتخاب پرونده (روي پرونده: جايگزيني آن)"),
                QStringLiteral("Enter در نوع اتصال: تغيير AND و OR"),
                QStringLiteral("F11: ارتباط جدول با ساير جداول"),
                QStringLiteral("Ctrl+F1: محتويات پرونده"),
                QStringLiteral("Ctrl+Backspace: حذف آخرين پرونده"),
                QStringLiteral("F5: رفتن به شرايط انتخاب    F6: ارتباط پرونده ها")};
    if (area == QLatin1String("Fields"))
        return {QStringLiteral("ستونهاي گزارش"),
                QStringLiteral("Enter در رديف، نام پرونده يا عنوان: انتخاب فيلدها"),
                QStringLiteral("F2: ويرايش عنوان    Delete: پاک کردن فرمول"),
                QStringLiteral("Enter در نوع، مرتب سازي، دسته بندي، تابع و مخفي: تغيير مقدار"),
                QStringLiteral("Ctrl+بالا و Ctrl+پايين: جابجايي سطر    Ctrl+Backspace: حذف سطر"),
                QStringLiteral("کشيدن برگه گروه روي ستونها: ستون گروه")};
    return {QStringLiteral("شرايط انتخاب"),
            QStringLiteral("Enter در نام پرونده يا عنوان: انتخاب فيلد    در شرط: انتخاب عملگر"),
            QStringLiteral("Enter در مقدار: انتخاب از ليست يا نوشتن مقدار"),
            QStringLiteral("کليک روي ( و ): باز و بسته کردن پرانتز"),
            QStringLiteral("Ctrl+C: کپي سطر    F11: مقايسه با ستون جدول ديگر"),
            QStringLiteral("Ctrl+End: ذخيره و خروج    Alt+X: خروج بدون ذخيره")};
}

} // namespace

// The height follows the text: 34 pixels per line plus 40 for the margins. Seven lines give 278
// pixels, and the last one starts at 14 + 34 * 6 = 218 and ends within the frame.
QPixmap standardHelpPicture(const QString& area)
{
    const QStringList lines = helpLines(area);
    QPixmap pm(620, 40 + 34 * int(lines.size()));
    pm.fill(QColor(255, 255, 225, 235));
    QPainter p(&pm);
    p.setPen(QPen(QColor(90, 90, 140), 2));
    p.drawRect(pm.rect().adjusted(1, 1, -2, -2));
    QFont f = p.font();
    f.setPointSize(12);
    for (int i = 0; i < lines.size(); ++i) {
        f.setBold(i == 0);
        p.setFont(f);
        const QRect line(16, 14 + 34 * i, pm.width() - 32, 30);
        // For right-to-left text Qt mirrors a plain AlignRight to the left; AlignAbsolute keeps
        // the lines at the right edge.
        QTextOption o(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
        o.setTextDirection(Qt::RightToLeft);
        p.drawText(line, lines[i], o);
    }
    return pm;
}

bool TfrmRpgDetails2::helpShown() const
{
    return pnlHelp->isVisible();
}

// Works as a switch: a call while the help is shown hides it, whichever area it is for. Otherwise
// it covers the upper 650 pixels of the window with a picture of themselves and the help drawn on
// top, so the controls below stay reachable.
void TfrmRpgDetails2::showHelp(const QString& picture)
{
    if (pnlHelp->isVisible()) {
        pnlHelp->hide();
        return;
    }
    QPixmap shot = grab(QRect(0, 0, width(), 650));
    QPainter p(&shot);
    // A picture from the resources takes precedence; the drawn one is used when none can be
    // loaded. A drawn picture of 620 pixels in the 992 wide window starts at (992 - 620) / 2 =
    // 186.
    QPixmap help(QStringLiteral(":/reports/help/") + picture + QStringLiteral(".png"));
    if (help.isNull()) help = standardHelpPicture(picture);
    p.drawPixmap((shot.width() - help.width()) / 2, 40, help);
    // Painting has to end before the pixmap is handed to the label.
    p.end();
    pnlHelp->setPixmap(shot);
    pnlHelp->setGeometry(0, 0, width(), 650);
    pnlHelp->raise();
    pnlHelp->show();
}

// ---- window keys ----

bool TfrmRpgDetails2::PanelKeys(QKeyEvent* key, QWidget* f)
{
    // Handles plain F5 and F6; with a modifier they are left to others. F6 shows or hides the
    // relations, and F5 moves from the title panel to the conditions, then to the columns, then
    // back to the files.
    if (key->modifiers() != Qt::NoModifier) return false;
    if (key->key() == Qt::Key_F6) {
        pnlRelation->setVisible(!pnlRelation->isVisible());
        return true;
    }
    if (key->key() != Qt::Key_F5) return false;
    if (f && pnlTitleReport->isAncestorOf(f)) {
        // The check may drop incomplete relation rows; it does so on this copy, and the visible
        // grid keeps them.
        DesignRows rel = rowsOf(stgRelation, relationGridHeader());
        const DesignRows fields = rowsOf(stgFieldList, fieldGridHeader());
        if (RelationsComplete(fileList(), rel, fields)) {
            // Enabling comes before setFocus because a disabled grid cannot take the focus.
            setEditingEnabled(true);
            pnlRelation->hide();
            PageControl1->setCurrentIndex(0);
            stgCondition->setFocus();
        } else {
            // Until the relations are complete, columns and conditions are locked and the user is
            // taken to the relation grid. The title panel stays enabled, so F5 can be pressed
            // there again to repeat the check.
            pnlShowFields->setEnabled(false);
            pnlConditions->setEnabled(false);
            pnlRelation->show();
            stgRelation->setFocus();
        }
    } else if (f && pnlConditions->isAncestorOf(f)) {
        stgFieldList->setFocus();
    } else if (f && pnlShowFields->isAncestorOf(f)) {
        lbxInputFile->setFocus();
    }
    // F5 is consumed even when the focus was in none of the three areas.
    return true;
}

// Moves the focus in a ring: number, comment, title, file list and back to the number. Down and Up
// leave the title or the file list just at its last or first line, so within them the arrows work
// as usual; Return in the title is not taken and stays a line break.
bool TfrmRpgDetails2::MoveFocusUpDown(QKeyEvent* key, QWidget* w)
{
    const int k = key->key();
    const bool enter = k == Qt::Key_Return || k == Qt::Key_Enter;
    if (key->modifiers() != Qt::NoModifier) return false;
    QWidget* next = nullptr;
    if (k == Qt::Key_Down || enter) {
        if (w == txtRepID)
            next = txtComment;
        else if (w == txtComment)
            next = mmoReportTitle;
        else if (!enter && w == mmoReportTitle &&
                 mmoReportTitle->textCursor().blockNumber() ==
                     mmoReportTitle->document()->blockCount() - 1)
            next = lbxInputFile;
        else if (!enter && w == lbxInputFile &&
                 (lbxInputFile->count() == 0 ||
                  lbxInputFile->currentRow() >= lbxInputFile->count() - 1))
            next = txtRepID;
    } else if (k == Qt::Key_Up) {
        if (w == txtRepID)
            next = lbxInputFile;
        else if (w == txtComment)
            next = txtRepID;
        else if (w == mmoReportTitle && mmoReportTitle->textCursor().blockNumber() == 0)
            next = txtComment;
        else if (w == lbxInputFile &&
                 (lbxInputFile->count() == 0 || lbxInputFile->currentRow() <= 0))
            next = mmoReportTitle;
    }
    // No target means the key was not for moving between controls, and the control itself receives
    // it.
    if (!next) return false;
    next->setFocus();
    return true;
}

// Sees the events of the window and of the children present at construction. The order is a
// precedence: dragging, closing the help, window keys, then the keys of the single controls. An
// event handled here returns true and does not reach its control.
bool TfrmRpgDetails2::eventFilter(QObject* watched, QEvent* event)
{
    if (groupDragEvent(watched, event)) return true;
    if (watched == pnlHelp && event->type() == QEvent::MouseButtonPress) {
        pnlHelp->hide();
        return true;
    }
    // Entering the title switches the keyboard to Persian when a keyboard service exists. The
    // event is not consumed, so the box still receives its focus.
    if (event->type() == QEvent::FocusIn && watched == mmoReportTitle) {
        if (platform::KeyboardLayout* kb = foundation::applicationKeyboard())
            kb->activate(platform::KeyboardLanguage::Persian);
    }
    // While another modal window is open, the designer's keys are left alone; otherwise Alt+X or
    // Ctrl+End could act on the window behind it.
    QWidget* modal = QApplication::activeModalWidget();
    if (event->type() != QEvent::KeyPress || (modal && modal != this))
        return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || w->window() != this) return QDialog::eventFilter(watched, event);
    // The End key of the numeric pad carries an extra modifier flag; removing it lets Ctrl+End
    // work from there too.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if (PanelKeys(key, w)) return true;
    if (mods == Qt::AltModifier && key->key() == Qt::Key_X) {
        // This is the exit without saving: the flag makes mayClose agree without a question.
        m_closeAllowed = true;
        close();
        return true;
    }
    if (mods == Qt::ControlModifier && key->key() == Qt::Key_End) {
        quickSave();
        return true;
    }
    // The lists get their own keys first. Up and Down in the file list reach MoveFocusUpDown when
    // fileListKey has not consumed them.
    if (w == lbxInputFile && fileListKey(key)) return true;
    if (w == lbxJoinType && joinListKey(key)) return true;
    if ((w == txtRepID || w == txtComment || w == mmoReportTitle || w == lbxInputFile) &&
        MoveFocusUpDown(key, w))
        return true;
    return QDialog::eventFilter(watched, event);
}

} // namespace reports
