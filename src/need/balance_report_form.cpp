/*
 * Shows the balance report in a window of three tabs, all for the region of the session. The
 * balance is computed only when the user asks for it, after the criterion date has passed a check;
 * the personnel and the units are read when their tab is first shown. On the units tab, a chosen
 * unit brings up its letter rows in a second grid, which closes again when the current unit
 * changes. The queries live in the balance report functions, and the form turns their database
 * errors into messages.
 */
#include "need/balance_report_form.h"

#include "core/edit_mask.h"
#include "core/session.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "need/balance_report.h"
#include "need/need_entry.h"
#include "platform/config_paths.h"
#include "platform/xlsx_writer.h"
#include "server/common/school_year.h"
#include "server/need/need_balance.h"
#include "widgets/calendar_form.h"
#include "widgets/grouped_grid.h"
#include "widgets/persian_dialogs.h"
#include "widgets/small_routines.h"

#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

namespace need
{

// WA_DeleteOnClose makes the window delete itself when it closes, so it has to be created with
// new, and a pointer to it must not be used afterwards.
TFrmBalanceRep::TFrmBalanceRep(db::Connection& a_, const foundation::Session& s_, QWidget* parent)
    : QWidget(parent), a(a_), s(s_), m_pages(new QTabWidget(this))
{
    setObjectName(QStringLiteral("FrmBalanceRep"));
    setWindowTitle(QStringLiteral("گزارش تراز"));
    setLayoutDirection(Qt::RightToLeft);
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1200, 700);
    auto* v = new QVBoxLayout(this);
    v->addWidget(m_pages);
    // The order of the three pages matters twice: pageShown goes by the tab index, and unitsPage
    // also sets up the grids created by the two pages before it.
    m_pages->addTab(balancePage(), QStringLiteral("گزارش تراز"));
    m_pages->addTab(personnelPage(), QStringLiteral("گزارش تراز پرسنل بر اساس سربرگ ابلاغ"));
    m_pages->addTab(unitsPage(), QStringLiteral("وضعيت تراز مدارس"));
    m_pages->setCurrentIndex(0);
    // Connected after the tabs are in, because adding the first tab to a QTabWidget already emits
    // currentChanged.
    connect(m_pages, &QTabWidget::currentChanged, this, &TFrmBalanceRep::pageShown);
}

QWidget* TFrmBalanceRep::balancePage()
{
    auto* page = new QWidget(m_pages);
    auto* v = new QVBoxLayout(page);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("تاريخ ملاك محاسبه"), page));
    m_date = new QLineEdit(page);
    m_date->setObjectName(QStringLiteral("date_melak"));
    m_date->setLayoutDirection(Qt::LeftToRight);
    // The century stays fixed, as the school year has it; the user types the rest.
    const auto year = server::schoolYearBoundsOf(a, s.YearId);
    // The first two digits of the school year's first day become literals of the mask. A year that
    // starts in 1403 gives "14" and the mask !1400/99/99;1;_, which leaves two year digits, the
    // month and the day to type. Without known bounds the century is 13.
    const QString century = year ? server::jalaliText(year->first).left(2) : QStringLiteral("13");
    m_date->setInputMask(
        parseEditMask(QStringLiteral("!") + century + QStringLiteral("00/99/99;1;_")).qtInputMask);
    m_date->setMaximumWidth(110);
    m_date->installEventFilter(this);
    // A database error here leaves the date blank and lets the window open; recompute checks
    // whatever date is in the field by then.
    try {
        m_date->setText(server::defaultCriterionDate(a, s.YearId, s.RegionId));
    } catch (const db::DbError&) {
    }
    top->addWidget(m_date);
    m_recompute = new QPushButton(QStringLiteral("محاسبه دوباره گزارش"), page);
    connect(m_recompute, &QPushButton::clicked, this, &TFrmBalanceRep::recompute);
    top->addWidget(m_recompute);
    auto* columns = new QPushButton(QStringLiteral("ستون ها"), page);
    top->addWidget(columns);
    auto* excel = new QPushButton(QStringLiteral("Excel"), page);
    top->addWidget(excel);
    m_wait = new QLabel(QStringLiteral("لطفاً صبر كنيد، در حال محاسبه گزارش..."), page);
    m_wait->setStyleSheet(QStringLiteral("color: #a00000; font-weight: bold"));
    m_wait->hide();
    top->addWidget(m_wait);
    top->addStretch();
    v->addLayout(top);

    m_balance = new GroupedGrid(page);
    m_balance->setObjectName(QStringLiteral("BalanceGrid"));
    m_balance->setColumns(balanceColumns());
    m_balance->setGroupFields(balanceGroupFields());
    m_balance->setGroupCaptionsSpanned(true);
    // Looked up once, after setColumns has filled the model, and captured by value below. Setting
    // other columns later would need a new lookup, or the colours would land on the wrong column.
    const int deviation = m_balance->model()->columnOf(QStringLiteral("rejectempty"));
    m_balance->model()->cellStyle = [deviation](const GroupedRowsModel& m, int row, int column,
                                                int role) -> QVariant {
        // An empty QVariant leaves the cell to its normal look, both for the other columns and for
        // an empty deviation.
        if (column != deviation) return {};
        const auto colours = deviationColours(m.value(row, column));
        if (!colours) return {};
        return role == Qt::BackgroundRole ? colours->background : colours->text;
    };
    connect(columns, &QPushButton::clicked, m_balance, &GroupedGrid::showColumnChooser);
    connect(excel, &QPushButton::clicked, this, [this] { exportGrid(m_balance); });
    connect(m_balance, &GroupedGrid::currentDataRowChanged, this, &TFrmBalanceRep::showTrace);
    m_trace = new QPlainTextEdit(page);
    m_trace->setObjectName(QStringLiteral("traceMemo"));
    m_trace->setReadOnly(true);
    m_trace->setMaximumHeight(70);
    v->addWidget(m_balance, 1);
    v->addWidget(m_trace);
    return page;
}

// Builds the grid without rows; pageShown fills it, so opening the window does not wait for this
// query.
QWidget* TFrmBalanceRep::personnelPage()
{
    auto* page = new QWidget(m_pages);
    auto* v = new QVBoxLayout(page);
    auto* top = new QHBoxLayout;
    auto* excel = new QPushButton(QStringLiteral("Excel"), page);
    top->addWidget(excel);
    top->addStretch();
    v->addLayout(top);
    m_personnel = new GroupedGrid(page);
    m_personnel->setObjectName(QStringLiteral("PersonnelGrid"));
    m_personnel->setColumns(personnelColumns());
    m_personnel->setGroupFields({QStringLiteral("section_name"), QStringLiteral("org_name")});
    // a group's caption runs along its line; the codes under two group levels stay whole
    m_personnel->setGroupCaptionsSpanned(true);
    v->addWidget(m_personnel, 1);
    connect(excel, &QPushButton::clicked, this, [this] { exportGrid(m_personnel); });
    return page;
}

QWidget* TFrmBalanceRep::unitsPage()
{
    auto* page = new QWidget(m_pages);
    auto* v = new QVBoxLayout(page);
    auto* top = new QHBoxLayout;
    auto* show = new QPushButton(QStringLiteral("نمايش ابلاغها"), page);
    auto* excelUnits = new QPushButton(QStringLiteral("Excel"), page);
    auto* excelLetters = new QPushButton(QStringLiteral("Excel"), page);
    top->addWidget(show);
    top->addWidget(excelUnits);
    top->addStretch();
    top->addWidget(excelLetters);
    v->addLayout(top);
    auto* split = new QSplitter(Qt::Vertical, page);
    m_units = new GroupedGrid(split);
    m_units->setObjectName(QStringLiteral("UnitsGrid"));
    m_units->setColumns(needUnitColumns());
    m_units->setGroupFields({QStringLiteral("section_name")});
    // a unit's name stands whole, and its section's caption along the line
    m_units->setGroupCaptionsSpanned(true);
    m_letters = new GroupedGrid(split);
    m_letters->setObjectName(QStringLiteral("LettersGrid"));
    m_letters->setColumns(unitLetterColumns());
    // This loop reaches back to the balance and personnel grids, so their pages have to be built
    // before this one.
    for (GroupedGrid* g : {m_balance, m_personnel, m_units, m_letters})
        g->setColumnsFitted(true);
    // Stays hidden until showUnitLetters has rows for a unit.
    m_letters->hide();
    v->addWidget(split, 1);
    connect(show, &QPushButton::clicked, this, &TFrmBalanceRep::showUnitLetters);
    connect(m_units->view(), &QTreeView::clicked, this, &TFrmBalanceRep::showUnitLetters);
    // m_lettersOf holds the unit whose letters are shown, with -1 for none. With the letters of
    // unit 120 open, moving to unit 121 or to no data row (-1) clears them, while a signal for 120
    // itself leaves them. Moving only closes letters; a click or the button opens them.
    connect(m_units, &GroupedGrid::currentDataRowChanged, this, [this](int row) {
        // Another unit closes the letters of the one before.
        const qint64 org = row < 0 ? -1 : m_units->model()->value(row, 0).toLongLong();
        if (org != m_lettersOf) {
            m_letters->hide();
            m_letters->clear();
            m_lettersOf = -1;
        }
    });
    connect(excelUnits, &QPushButton::clicked, this, [this] { exportGrid(m_units); });
    connect(excelLetters, &QPushButton::clicked, this, [this] { exportGrid(m_letters); });
    return page;
}

// The mask shows untyped places as underscores, which become spaces before the ends are trimmed.
// An untouched field reading 14__/__/__ therefore gives the century and the slashes, not an empty
// string, so emptiness alone does not tell a missing date.
QString TFrmBalanceRep::dateText() const
{
    return m_date->displayText().replace(u'_', u' ').trimmed();
}

// Opens the calendar on Space or a double click in the date field. It sees the field's events
// before the field does, through the filter installed in balancePage.
bool TFrmBalanceRep::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_date && ((event->type() == QEvent::KeyPress &&
                               static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) ||
                              event->type() == QEvent::MouseButtonDblClick)) {
        Tcalendarfrm calendar(this);
        calendar.PrepareCalendar();
        calendar.exec();
        // Closing the calendar without a pick leaves the typed date as it was.
        if (!calendar.PickedJalaliDate.isEmpty()) m_date->setText(calendar.PickedJalaliDate);
        // The event ends here even without a pick, so the space is not typed into the field and
        // the double click does not select text.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Checks the date, then runs the computation and the read in one blocking call. A failed check
// empties the grid and the trace, so no earlier balance stays beside a date it does not belong to.
void TFrmBalanceRep::recompute()
{
    const EntryCheck check = checkEntry(a, s.YearId, dateText(), true);
    if (check.problem != EntryProblem::None) {
        m_balance->clear();
        m_trace->clear();
        if (check.problem == EntryProblem::BadDate)
            ShowPersianMessage(check.message);
        else
            PersianMessageDlg(check.message, MsgDlgType::Warning, MsgDlgButton::OK);
        return;
    }
    // The former result goes before the new one is computed, so the user does not take old figures
    // for new ones during the wait.
    m_balance->clear();
    m_trace->clear();
    m_balance->setEnabled(false);
    m_wait->show();
    // The call below blocks the event loop, so the wait label has to be painted now or it would
    // not appear until the work is over.
    QApplication::processEvents();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    db::Rows rows;
    QString failure;
    try {
        rows = recomputeBalance(a, s.RegionId, s.YearId, dateText());
    } catch (const db::DbError& e) {
        // The text is only kept here, so that the cursor and the wait label are back to normal
        // before the message opens.
        failure = e.text();
    }
    QApplication::restoreOverrideCursor();
    m_wait->hide();
    if (!failure.isEmpty()) {
        FormatDbError(a, failure);
        return;
    }
    m_balance->setRows(std::move(rows));
    m_balance->setEnabled(true);
}

// Follows the current row of the balance grid. The trace is found by field name, so the column may
// move in the list; a row below 0 empties the memo.
void TFrmBalanceRep::showTrace()
{
    const int row = m_balance->currentDataRow();
    const QString text =
        row < 0 ? QString()
                : m_balance->model()
                      ->value(row, m_balance->model()->columnOf(QStringLiteral("trace")))
                      .toString();
    text.isEmpty() ? m_trace->clear() : m_trace->setPlainText(text);
}

// The numbers are the tab positions from the constructor. Tab 0 reads nothing because its rows
// come from recompute. The flags keep a return to a tab from running its query again, so the rows
// stay as first read while the window is open.
void TFrmBalanceRep::pageShown(int page)
{
    try {
        if (page == 1 && !m_personnelRead) {
            m_personnelRead = true;
            m_personnel->setRows(balancePersonnel(a, s.RegionId));
            // Done after the rows are in, since the width is taken from the contents.
            m_personnel->view()->resizeColumnToContents(0);
        } else if (page == 2 && !m_unitsRead) {
            m_unitsRead = true;
            m_units->setRows(needUnits(a, s.RegionId));
        }
    } catch (const db::DbError& e) {
        FormatDbError(a, e.text());
    }
}

// Runs for the button and for a click in the units grid, and queries again each time, so a second
// click on the same unit refreshes its letters.
void TFrmBalanceRep::showUnitLetters()
{
    const int row = m_units->currentDataRow();
    if (row < 0) return;
    const qint64 org = m_units->model()->value(row, 0).toLongLong();
    try {
        m_letters->setRows(unitLetters(a, org));
    } catch (const db::DbError& e) {
        FormatDbError(a, e.text());
        return;
    }
    // Set only after a successful read. If the read fails, the grid and m_lettersOf both keep the
    // unit before, and the row change handler still compares against what is really shown.
    m_lettersOf = org;
    m_letters->show();
}

// Shared by the export buttons of the four grids; an empty path means the dialog was cancelled.
void TFrmBalanceRep::exportGrid(GroupedGrid* grid)
{
    QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Excel"),
        platform::dialogStartPath(QStringLiteral("BalanceReport.xlsx")),
        QStringLiteral("فايلهاي Excel (*.xlsx)"));
    if (path.isEmpty()) return;
    // The name "balance" becomes "balance.xlsx", while "balance.XLSX" stays as typed because case
    // is ignored.
    if (!path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
        path += QStringLiteral(".xlsx");
    try {
        grid->exportXlsx(path);
    } catch (const platform::XlsxError& e) {
        ShowMessageWithDetails(QStringLiteral("خطا در ايجاد فايل اکسل"), e.text());
    }
}

} // namespace need
