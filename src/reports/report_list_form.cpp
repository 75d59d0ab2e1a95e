/*
 * Shows the reports of one system and region in a read-only grid and runs what the user picks by
 * button or key. The constructor builds the controls but reads no rows: the owner sets the system
 * id and then calls OpenReportList, and until then the actions on a row return at once. These
 * actions work on the current row of m_list, and those that change the rows open the list again
 * and place the cursor anew. Database and transfer errors caught by guarded become a message and a
 * false result, on which the caller can stop. Keys arrive through a filter on the whole
 * application, which narrows them to this form.
 */
#include "reports/report_list_form.h"

#include "core/data_set.h"
#include "core/session.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "reports/report_list_advanced.h"
#include "reports/report_list_standard.h"
#include "reports/report_result_open.h"
#include "reports/report_template_actions.h"
#include "reports/report_transfer_form.h"
#include "widgets/data_grid.h"
#include "widgets/key_grid.h"
#include "widgets/persian_dialogs.h"
#include "widgets/search_edit.h"
#include "widgets/small_routines.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace reports
{

namespace
{

// One visible column: the field's name in the data set, its heading and its least width in pixels.
struct ListColumn {
    const char* name;
    const char16_t* title;
    int width;
};

// Fields not named here are hidden, yet the code still reads some of them from the current row,
// such as ID and OwnerID. The order of the entries does not move columns; that order stays the
// data set's.
const ListColumn kShown[] = {
    {"RepNO", u"شماره گزارش", 80}, {"RepName", u"نام گزارش", 339}, {"Comment", u"توضيحات", 240},
    {"IsRep", u"فايل گزارش", 90},  {"Region_Id", u"منطقه", 64},
};

// Shows its columns centred.
class CentredDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        // The base class fills the option from the model, alignment included, so the centring must
        // come after it or it would be overwritten.
        QStyledItemDelegate::initStyleOption(option, index);
        option->displayAlignment = Qt::AlignCenter;
    }
};

// Runs a database action; an error reaches the user as the application's error message.
bool guarded(db::Connection& a, const std::function<void()>& action)
{
    // Only these two exception types become messages; others pass through to the caller. False
    // means the action stopped part way, so variables it was to fill may still hold their old
    // values.
    try {
        action();
        return true;
    } catch (const db::DbError& e) {
        FormatDbError(a, e.text());
    } catch (const TransferError& e) {
        ShowPersianMessage(e.text());
    }
    return false;
}

} // namespace

// The connection and the session are kept as references, so both must outlive the form.
TfrmRPG::TfrmRPG(db::Connection& a, const foundation::Session& s, QWidget* parent)
    : QWidget(parent), a(a), s(s)
{
    setObjectName(QStringLiteral("frmRPG"));
    // Closing the form deletes it, so it must be created with new, and a pointer to it must not be
    // used after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    setLayoutDirection(Qt::RightToLeft);
    setWindowTitle(QStringLiteral("گزارش ساز "));

    auto* layout = new QVBoxLayout(this);
    // Two rows of buttons, so that the bar fits a narrow main window too.
    auto* bar = new QGridLayout;
    layout->addLayout(bar);
    int placed = 0;
    // Places the buttons six to a row in the order of the calls: the sixth (placed = 5) lands in
    // row 0, column 5, and the seventh (placed = 6) in row 1, column 0. Moving a call therefore
    // moves its button and those after it.
    const auto add = [&](const QString& name, const QString& caption, const QString& hint = {}) {
        QPushButton* b = addButton(name, caption, hint);
        bar->addWidget(b, placed / 6, placed % 6);
        ++placed;
        return b;
    };
    QPushButton* save = add(QStringLiteral("btnTransferOut"), QStringLiteral("تسهيلات - ذخيره"),
                            QStringLiteral("ارسال گزارش به ماشين ديگر"));
    QPushButton* exit = add(QStringLiteral("btnExit"), QStringLiteral("خروج"));
    QPushButton* load = add(QStringLiteral("btnTransferIn"), QStringLiteral("تسهيلات - تغذيه"),
                            QStringLiteral("وصول گزارش از ماشين ديگر"));
    m_run = add(QStringLiteral("btnRun"), QStringLiteral("اجرا"));
    m_delete = add(QStringLiteral("btnDelete"), QStringLiteral("حذف"));
    m_new = add(QStringLiteral("btnNew"), QStringLiteral("جديد"));
    m_edit = add(QStringLiteral("btnEdit"), QStringLiteral("اصلاح"));
    // The designers, the print forms and the templates are not part of this program yet.
    for (const auto& [name, caption] :
         {std::pair{"btnPrintForm", u"تعريف فرم"}, std::pair{"btnQuickPrint", u"چاپ آماده"},
          std::pair{"btnDesign", u"طراحي "}, std::pair{"btnRunDesign", u"اجراي طراحي"}})
        add(QLatin1String(name), QString::fromUtf16(caption))->setEnabled(false);
    m_separator = add(QStringLiteral("btnSeparator"), QStringLiteral("جدا کننده(F8)"));
    auto* designers = new QMenu(m_new);
    designers->setObjectName(QStringLiteral("mnuNew"));
    connect(designers->addAction(QStringLiteral("گزارش سازي استاندارد")), &QAction::triggered, this,
            [this] { openStandardDesigner(*this, false); });
    connect(designers->addAction(QStringLiteral("گزارش سازي پيشرفته")), &QAction::triggered, this,
            [this] { openAdvancedDesigner(*this, false); });
    // With a menu attached, a click on the button only opens the menu, so the button needs no
    // clicked handler of its own.
    m_new->setMenu(designers);

    m_list = new DataSet(a, this);
    m_list->setReadOnly(true);
    // The member is written as this->a because the constructor's parameter a hides it and is not
    // captured by the lambda.
    m_list->setRowSource([this] { return loadReportList(this->a, scope()); });
    m_list->setFieldKind(QStringLiteral("RepNO"), FieldKind::Integer);
    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("grdReports"));
    m_grid->setReadOnly(true);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(m_grid, 1);
    auto* keyGrid = new TndKeyGrid(this);
    keyGrid->setGridName(m_grid);

    auto* searches = new QHBoxLayout;
    m_numberSearch = new TndSearchEdit(this);
    m_numberSearch->setObjectName(QStringLiteral("edtSearchNumber"));
    m_numberSearch->setFixedWidth(80);
    m_titleSearch = new TndSearchEdit(this);
    m_titleSearch->setObjectName(QStringLiteral("edtSearchTitle"));
    m_titleSearch->setLanguageOnEnter(TndSearchEdit::Farsi);
    searches->addWidget(m_numberSearch);
    searches->addWidget(m_titleSearch, 1);
    layout->addLayout(searches);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("prgTransfer"));
    m_progress->setVisible(false);
    layout->addWidget(m_progress);

    connect(exit, &QPushButton::clicked, this, &QWidget::close);
    connect(m_run, &QPushButton::clicked, this, &TfrmRPG::runCurrent);
    connect(m_edit, &QPushButton::clicked, this, &TfrmRPG::editCurrent);
    connect(m_delete, &QPushButton::clicked, this, &TfrmRPG::deleteCurrent);
    connect(m_separator, &QPushButton::clicked, this, &TfrmRPG::separator);
    connect(save, &QPushButton::clicked, this, &TfrmRPG::writeTransfer);
    connect(load, &QPushButton::clicked, this, &TfrmRPG::readTransfer);
    // Going through click() keeps a double click equal to the button: while the button is
    // disabled, neither does anything.
    connect(m_grid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) m_run->click();
    });
    // Key presses go to the focused control, not to the form, so the filter is installed on the
    // application. Qt removes it when the form is destroyed.
    qApp->installEventFilter(this);
    wireReportTemplateButtons(*this, a, s);

    // An error here leaves the form open with the caption set above. The two calls share one
    // action, so when the caption cannot be read the clean-up procedure is skipped.
    guarded(a, [&] {
        setWindowTitle(reportListCaption(a));
        a.call(QStringLiteral("USP_RPT_DropUnusedReportView"));
    });
}

// The form owns the button as its parent; the caller still has to put it into a layout.
QPushButton* TfrmRPG::addButton(const QString& name, const QString& caption, const QString& hint)
{
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    if (!hint.isEmpty()) b->setToolTip(hint);
    return b;
}

// Built anew at each call from the session and the current system id, so a change through
// setSystemId counts from the next opening of the list, not before.
ReportListScope TfrmRPG::scope() const
{
    return ReportListScope::of(s, m_systemId);
}

// May be called again to read the rows anew: the wiring of the grid and the search boxes is done
// only once, after the first successful open, while the column settings are applied each time.
void TfrmRPG::OpenReportList()
{
    guarded(a, [&] {
        m_list->open();
        if (!m_grid->dataSet()) {
            m_grid->setDataSet(m_list);
            m_numberSearch->setGridFind(m_grid);
            m_numberSearch->setCol(1);
            m_titleSearch->setGridFind(m_grid);
            m_titleSearch->setCol(2);
            // The grid is made the delegate's parent because setItemDelegateForColumn does not
            // take ownership.
            auto* centred = new CentredDelegate(m_grid);
            for (const char* name : {"IsRep", "Region_Id"})
                m_grid->setItemDelegateForColumn(m_list->fieldIndex(QLatin1String(name)), centred);
        }
        applyListColumns();
    });
}

// Has to follow each opening of the list. A field is hidden unless kShown names it, compared
// without regard to case. The column gets its listed width or the heading's text width plus 20
// pixels, whichever is larger: a listed 64 with a heading 70 pixels wide gives 90.
void TfrmRPG::applyListColumns()
{
    for (int c = 0; c < m_list->fieldCount(); ++c) {
        Field& f = m_list->field(c);
        f.visible = false;
        for (const ListColumn& shown : kShown)
            if (f.name.compare(QLatin1String(shown.name), Qt::CaseInsensitive) == 0) {
                f.visible = true;
                f.title = QString::fromUtf16(shown.title);
                f.displayWidth = shown.width;
            }
        m_grid->setColumnHidden(c, !f.visible);
        if (f.visible)
            m_grid->setColumnWidth(
                c, qMax(f.displayWidth, m_grid->fontMetrics().horizontalAdvance(f.title) + 20));
    }
    m_grid->horizontalHeader()->setStretchLastSection(true);
    // The titles were written straight into the fields, so the header view must be told to read
    // them again.
    m_grid->model()->headerDataChanged(Qt::Horizontal, 0, m_list->fieldCount() - 1);
}

// A negative row leaves the cursor where the opening put it, for callers that place it themselves
// afterwards. The grid gets the focus even when the reading failed.
void TfrmRPG::reopenAt(int row)
{
    guarded(a, [&] {
        m_list->open();
        applyListColumns();
        if (row >= 0) m_list->moveTo(row);
    });
    m_grid->setFocus();
}

// Looks for the report by its number, since a row position may no longer fit once the rows were
// read again. A saved number of 1 or more wins: 135 with a previous 120 looks for 135, and 0 with
// a previous 120 looks for 120.
void TfrmRPG::relocate(int savedRepNo, qint64 previousRepNo)
{
    guarded(a, [&] {
        m_list->open();
        applyListColumns();
        const qint64 wanted = savedRepNo >= 1 ? savedRepNo : previousRepNo;
        const int number = m_list->fieldIndex(QStringLiteral("RepNO"));
        // The first row with the number is taken; when there is none, the cursor stays where the
        // opening left it.
        for (int row = 0; row < m_list->recordCount(); ++row)
            if (m_list->value(row, number).toLongLong() == wanted) {
                m_list->moveTo(row);
                break;
            }
    });
    m_grid->setFocus();
}

// Copies the current row's values, so that deleteCurrent can go on using them whatever happens to
// the cursor meanwhile. The caller checks first that the list is open and has a row.
ReportRowInfo TfrmRPG::currentInfo() const
{
    ReportRowInfo info;
    info.id = m_list->value(QStringLiteral("ID")).toInt();
    info.repNo = m_list->value(QStringLiteral("RepNO")).toLongLong();
    info.regionId = m_list->value(QStringLiteral("Region_Id"));
    info.ownerId = m_list->value(QStringLiteral("OwnerID"));
    info.viewName = m_list->text(QStringLiteral("ViewRpgName"));
    return info;
}

void TfrmRPG::editCurrent()
{
    if (!m_list->isActive() || m_list->isEmpty()) return;
    const QVariant advanced = m_list->value(QStringLiteral("IsAdvanced"));
    // A null IsAdvanced counts as a standard report; only a stored 0 leads to the advanced
    // designer.
    if (advanced.isNull() || advanced.toInt() != 0)
        openStandardDesigner(*this, true);
    else
        editAdvancedReport(*this);
}

// The list is not read again after a run, so the cursor stays on the report.
void TfrmRPG::runCurrent()
{
    if (!m_list->isActive() || m_list->isEmpty()) return;
    const int id = m_list->value(QStringLiteral("ID")).toInt();
    try {
        runReport(this, a, s, id);
    } catch (const db::DbError& e) {
        FormatDbError(a, e.text());
    }
}

// The right to delete, the lookup of dependent reports and the user's answer come in this order,
// and each of them can end the action before the delete is tried.
void TfrmRPG::deleteCurrent()
{
    if (!m_list->isActive() || m_list->isEmpty()) return;
    const int remembered = m_list->recNo();
    const ReportRowInfo info = currentInfo();
    if (!mayDeleteReport(scope(), info)) {
        ShowPersianMessage(deleteRefusedMessage());
        return;
    }
    QStringList numbers;
    // A failed lookup must stop here: with numbers left empty, the question would not name the
    // dependent reports.
    if (!guarded(a, [&] { numbers = dependentReportNumbers(a, info.id); })) return;
    if (PersianRemovalDlg(deleteQuestion(numbers), MsgDlgType::Warning,
                          MsgDlgButton::OK | MsgDlgButton::Cancel) != ModalResult::OK)
        return;
    // A refused delete changed nothing: the list is not read again (a second refusal).
    if (!guarded(a, [&] { deleteReport(a, info); })) return;
    // The row to stand on depends on the new record count, which is known only after the reading,
    // so the cursor is left alone here and moved below.
    reopenAt(-1);
    const int row = rowAfterReopen(remembered, m_list->recordCount());
    if (row >= 0) m_list->moveTo(row);
}

void TfrmRPG::separator()
{
    if (!m_list->isActive() || m_list->isEmpty()) return;
    const int remembered = m_list->recNo();
    TfrmSeperatorRep dialog(this);
    dialog.exec();
    // The outcome is taken from the dialog's stored result, and number and title are used only
    // after an accepted input.
    if (dialog.accepted())
        guarded(a, [&] { createSeparator(a, scope(), dialog.title(), dialog.number()); });
    // The list is read again after a cancelled dialog too, so the cursor has to be put back in
    // either case.
    reopenAt(-1);
    const int row = rowAfterReopen(remembered, m_list->recordCount());
    if (row >= 0) m_list->moveTo(row);
}

void TfrmRPG::writeTransfer()
{
    QList<TransferRange> ranges;
    {
        // The inner block destroys this dialog before the next ones open; only the ranges outlive
        // it.
        TfrmTashilat dialog(this);
        dialog.exec();
        ranges = dialog.ranges();
    }
    const TransferScope where{m_systemId, s.RegionIdText};
    QList<int> ids;
    if (!guarded(a, [&] { ids = selectReportsForTransfer(a, where, ranges); })) return;
    // Checked before the file dialog, so that the user is not asked for a file name when there is
    // nothing to write.
    if (ids.isEmpty()) {
        ShowPersianMessage(noReportSelectedMessage());
        return;
    }
    const QString fileName = QFileDialog::getSaveFileName(this, QString(), QString(),
                                                          QStringLiteral("text file (*.txt)"));
    // The file dialog returns an empty name when the user cancels it.
    if (fileName.trimmed().isEmpty()) return;
    QString path = fileName;
    // The ending is added only when the name has none: "list" becomes "list.txt", while "list.dat"
    // stays as typed.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".txt");
    TransferProgress progress;
    progress.start = [this](int maximum) {
        m_progress->setRange(0, maximum);
        m_progress->setValue(0);
        m_progress->setVisible(true);
    };
    progress.step = [this] {
        // QProgressBar ignores a value outside its range, so the count is capped: steps beyond the
        // announced maximum leave the bar full.
        m_progress->setValue(qMin(m_progress->value() + 1, m_progress->maximum()));
        // Lets the bar repaint while the work holds the main thread. Clicks and keys are held
        // back, so that the user cannot start another action in the middle of the transfer.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    const bool written = guarded(a, [&] { writeReportTransfer(a, ids, path, progress); });
    // The bar disappears after a failure as well; the closing message appears only when the
    // writing ended without an error.
    m_progress->setVisible(false);
    if (written) ShowPersianMessage(fileWrittenMessage());
}

void TfrmRPG::readTransfer()
{
    const QString fileName = QFileDialog::getOpenFileName(this, QString(), QString(),
                                                          QStringLiteral("text file (*.txt)"));
    if (fileName.trimmed().isEmpty()) return;
    const TransferScope where{m_systemId, s.RegionIdText};
    TransferProgress progress;
    progress.start = [this](int maximum) {
        // A range from 0 to 0 would turn the bar into a busy indicator, so the maximum is at least
        // 1.
        m_progress->setRange(0, qMax(maximum, 1));
        m_progress->setValue(0);
        m_progress->setVisible(true);
    };
    progress.step = [this] {
        m_progress->setValue(qMin(m_progress->value() + 1, m_progress->maximum()));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    // Filled only when the reading returns normally. After an error it keeps its initial state,
    // and the notice below is built from that.
    TransferReadResult result;
    guarded(a, [&] {
        result = readReportTransfer(
            a, where, fileName, [](const QString& text) { ShowPersianMessage(text); }, progress);
    });
    // Done after a failed reading too. The row number is taken before reopenAt opens the list, so
    // it is the row the user stood on.
    reopenAt(m_list->recNo());
    m_progress->setVisible(false);
    const QString notice = skippedLabelsNotice(result.skippedLabels);
    if (!notice.isEmpty()) ShowPersianMessage(notice);
}

// True means the key was used and eventFilter swallows it; false lets it go on to the focused
// control. Keys that go through click() do nothing while their button is disabled.
bool TfrmRPG::handleKey(QKeyEvent* key, bool onGrid)
{
    const int k = key->key();
    // Enter on the numeric keypad arrives with the keypad flag; without dropping it, that key
    // would not count as unmodified.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::NoModifier) {
        switch (k) {
        case Qt::Key_F10:
            // Only moves the focus to the button; F3 is the key that starts the editing.
            m_edit->setFocus();
            return true;
        case Qt::Key_F5:
            m_run->click();
            return true;
        case Qt::Key_F8:
            m_separator->click();
            return true;
        case Qt::Key_F3:
            m_edit->click();
            return true;
        case Qt::Key_F2:
            // The button for a new report only opens its menu, so the key calls the designer
            // directly; Alt+F2 does the same for the advanced one.
            openStandardDesigner(*this, false);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Outside the grid, for instance in a search box, Enter is left to the control that
            // has the focus.
            if (!onGrid) return false;
            m_edit->click();
            return true;
        default:
            return false;
        }
    }
    // Deleting needs Ctrl, because Backspace alone has to stay an editing key in the search boxes.
    if (mods == Qt::ControlModifier && k == Qt::Key_Backspace) {
        m_delete->click();
        return true;
    }
    if (mods == Qt::AltModifier && k == Qt::Key_F2) {
        openAdvancedDesigner(*this, false);
        return true;
    }
    return false;
}

bool TfrmRPG::eventFilter(QObject* watched, QEvent* event)
{
    // The form sees its keys before its controls do.
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return QWidget::eventFilter(watched, event);
    auto* w = qobject_cast<QWidget*>(watched);
    // Leaves alone the widgets outside this form, and all keys while a modal dialog is open.
    // Otherwise F8 could open a second separator dialog over the first.
    if (!w || (w != this && !isAncestorOf(w)) || QApplication::activeModalWidget())
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // The event may be aimed at a child of the grid rather than the grid itself, so descendants
    // count as the grid too.
    const bool onGrid = w == m_grid || m_grid->isAncestorOf(w);
    if (event->type() == QEvent::ShortcutOverride) {
        // Claim the keys the form handles, so that no shortcut of the main window takes them.
        const int k = key->key();
        // Modifiers are not looked at, which also covers Alt+F2 and Ctrl+Backspace. A key added to
        // handleKey belongs here too if a shortcut of the main window could take it.
        const bool ours = k == Qt::Key_F10 || k == Qt::Key_F5 || k == Qt::Key_F8 ||
                          k == Qt::Key_F3 || k == Qt::Key_F2 || k == Qt::Key_Backspace;
        // An accepted override makes Qt send the key as an ordinary KeyPress, which comes through
        // this filter again and reaches handleKey.
        if (ours) event->accept();
        return false;
    }
    return handleKey(key, onGrid);
}

TfrmSeperatorRep::TfrmSeperatorRep(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSeperatorRep"));
    setLayoutDirection(Qt::RightToLeft);
    setWindowTitle(QStringLiteral("جدا کننده"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("شماره:"), this), 0, 0);
    m_numberBox = new QLineEdit(this);
    m_numberBox->setObjectName(QStringLiteral("edtNumber"));
    grid->addWidget(m_numberBox, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("عنوان:"), this), 1, 0);
    m_titleBox = new QLineEdit(this);
    m_titleBox->setObjectName(QStringLiteral("edtTitle"));
    m_titleBox->setMinimumWidth(260);
    grid->addWidget(m_titleBox, 1, 1);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("تاييد"), this);
    ok->setObjectName(QStringLiteral("btnOk"));
    // Enter in either box presses this button, so it runs the same checks as a click.
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("انصراف"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 2, 0, 1, 2);
    // The button leads to confirm and not straight to accept, so the dialog stays open until both
    // inputs pass.
    connect(ok, &QPushButton::clicked, this, &TfrmSeperatorRep::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Both values are stored before they are checked, so number() and title() are fit for use only
// once accepted() is true. The number is checked first: when both inputs are wrong, only its
// message appears.
void TfrmSeperatorRep::confirm()
{
    m_number = separatorNumber(m_numberBox->text());
    m_title = m_titleBox->text().trimmed();
    if (m_number == -1) {
        ShowPersianMessage(separatorNumberMessage());
        m_numberBox->setFocus();
        return;
    }
    // The title was trimmed above, so one made only of spaces is refused as well.
    if (m_title.isEmpty()) {
        ShowPersianMessage(separatorTitleMessage());
        m_titleBox->setFocus();
        return;
    }
    accept();
}

} // namespace reports
