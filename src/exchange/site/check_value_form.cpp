/*
 * Drives the checking of local data and then its sending to a chosen target, with SendRegion
 * (m_run) doing the work and this window showing it. The checks run first, and only a pass without
 * blocking errors opens the send page and its button. m_params and m_rows mirror the rows of
 * grdParam and grdSend index for index, so a grid row is used directly as a list index. Long loops
 * run on the window's own thread and call keepResponsive between steps. Database errors are caught
 * in the handlers, and m_filling separates the window's own cell changes from the user's.
 */
#include "exchange/site/check_value_form.h"

#include "core/session.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "exchange/site/site_wait.h"
#include "platform/jalali.h"
#include "platform/xlsx_writer.h"
#include "widgets/calendar_form.h"
#include "widgets/grid_tools.h"
#include "widgets/persian_dialogs.h"
#include "widgets/read_only_table.h"
#include "widgets/small_routines.h"
#include "widgets/window_fit.h"
#include "widgets/window_notice.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolTip>
#include <QVBoxLayout>

namespace exchange
{

namespace
{

// The item has no owner until setItem hands it to a table, which then deletes it.
QTableWidgetItem* cell(const QString& text)
{
    auto* i = new QTableWidgetItem(text);
    i->setFlags(i->flags() & ~Qt::ItemIsEditable);
    return i;
}

// Repaints and timers run, while clicks and keys wait in the queue, so no button handler can start
// from here in the middle of a running check or send.
void keepResponsive()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Doubles as a marker: BtnCalculationClick compares its failure text with this one to tell a
// cancelled check from a database error.
const QString kChecksCancelled = QStringLiteral("بررسي اطلاعات به درخواست كاربر لغو شد");
const QString kParallelHint =
    QStringLiteral("بدليل جلوگيري از ارسال موازي اطلاعات ،دكمه ارسال غيرفعال ميباشد");

} // namespace

TFrmCheckValue::TFrmCheckValue(db::Connection& a, foundation::Session& s, QWidget* parent)
    : QWidget(parent), m_a(a), m_s(s), m_run(std::make_unique<SendRegion>(a, s))
{
    setObjectName(QStringLiteral("FrmCheckValue"));
    setAttribute(Qt::WA_DeleteOnClose);
    setLayoutDirection(Qt::RightToLeft);
    setWindowTitle(QStringLiteral("ارسال اطلاعات"));
    resize(900, 600);

    RzPageControl = new QTabWidget(this);
    auto* checkPage = new QWidget(RzPageControl);
    grdParam = makeReadOnlyTable(
        checkPage, {QStringLiteral("عنوان بررسي"), QStringLiteral("وضعيت")}, "grdParam");
    grdParam->setColumnWidth(0, 320);
    grdError = makeReadOnlyTable(
        checkPage, {QStringLiteral("كد واحد"), QStringLiteral("نام واحد"), QStringLiteral("پيام")},
        "grdError");
    grdError->setColumnWidth(1, 200);
    mmoHelp = new QPlainTextEdit(checkPage);
    mmoHelp->setReadOnly(true);
    mmoHelp->setMaximumHeight(60);
    lblUsers = new QLabel(checkPage);
    lblUsers->setObjectName(QStringLiteral("lblUsers"));
    auto* cv = new QVBoxLayout(checkPage);
    // the checks and the units they found side by side, each as high as the page
    auto* split = new QSplitter(Qt::Horizontal, checkPage);
    split->addWidget(grdParam);
    split->addWidget(grdError);
    split->setChildrenCollapsible(false);
    cv->addWidget(split, 1);
    cv->addWidget(mmoHelp);
    cv->addWidget(lblUsers);
    RzPageControl->addTab(checkPage, QStringLiteral("بررسي"));

    auto* sendPage = new QWidget(RzPageControl);
    grdSend = makeReadOnlyTable(sendPage,
                                {QStringLiteral("جداول ارسالي"), QStringLiteral("وضعيت"),
                                 QStringLiteral("انتقال"), QStringLiteral("شرط تاريخ"),
                                 QStringLiteral("تاريخ ارسال"), QStringLiteral("ارسال مجدد")},
                                "grdSend");
    grdSend->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    grdSend->setColumnWidth(0, 220);
    grdSend->setColumnWidth(1, 170);
    grdSend->setColumnWidth(2, 110);
    grdSend->setColumnWidth(3, 90);
    grdSend->setColumnWidth(4, 90);
    mmoLog = new QPlainTextEdit(sendPage);
    mmoLog->setObjectName(QStringLiteral("mmoLog"));
    mmoLog->setReadOnly(true);
    letters::setPersianMemo(mmoLog);
    prgTable = new QProgressBar(sendPage);
    prgTotal = new QProgressBar(sendPage);
    prgTotal->setRange(0, 1);
    prgTotal->setValue(0);
    auto* sv = new QVBoxLayout(sendPage);
    auto* ssplit = new QSplitter(Qt::Vertical, sendPage);
    ssplit->addWidget(grdSend);
    ssplit->addWidget(mmoLog);
    ssplit->setChildrenCollapsible(false);
    foundation::keepRowsShown(grdSend);
    ssplit->setStretchFactor(0, 2);
    ssplit->setStretchFactor(1, 1);
    sv->addWidget(ssplit, 1);
    sv->addWidget(prgTable);
    sv->addWidget(prgTotal);
    RzPageControl->addTab(sendPage, QStringLiteral("ارسال"));

    // Radio buttons exclude one another within one parent, so the target and the send type each
    // need a group box of their own.
    auto* rgTarget = new QGroupBox(QStringLiteral("ارسال به"), this);
    rdoDataCenter = new QRadioButton(QStringLiteral("پايگاه"), rgTarget);
    rdoState = new QRadioButton(QStringLiteral("استان"), rgTarget);
    rdoSetad = new QRadioButton(QStringLiteral("سايت"), rgTarget);
    rdoDataCenter->setChecked(true);
    auto* tl = new QHBoxLayout(rgTarget);
    tl->addWidget(rdoDataCenter);
    tl->addWidget(rdoState);
    tl->addWidget(rdoSetad);
    auto* rgSendType = new QGroupBox(QStringLiteral("نوع ارسال"), this);
    auto* rdoOnline = new QRadioButton(QStringLiteral("Online"), rgSendType);
    rdoOnline->setChecked(true);
    (new QHBoxLayout(rgSendType))->addWidget(rdoOnline);

    pnlButtons = new QWidget(this);
    // With tracking on, move events arrive without a mouse button held down; eventFilter needs
    // them to show the hint over a disabled BtnSend.
    pnlButtons->setMouseTracking(true);
    pnlButtons->installEventFilter(this);
    BtnCalculation = new QPushButton(QStringLiteral("بررسي اطلاعات"), pnlButtons);
    BtnSend = new QPushButton(QStringLiteral("ارسال اطلاعات"), pnlButtons);
    BtnExcel = new QPushButton(QStringLiteral("Excel"), pnlButtons);
    BtnBack = new QPushButton(QStringLiteral("خروج"), pnlButtons);
    auto* bl = new QHBoxLayout(pnlButtons);
    bl->addWidget(BtnCalculation);
    bl->addWidget(BtnSend);
    bl->addWidget(BtnExcel);
    bl->addStretch();
    bl->addWidget(BtnBack);

    auto* v = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(rgTarget);
    top->addWidget(rgSendType);
    top->addStretch();
    v->addLayout(top);
    v->addWidget(RzPageControl, 1);
    v->addWidget(pnlButtons);

    connect(BtnCalculation, &QPushButton::clicked, this, &TFrmCheckValue::BtnCalculationClick);
    connect(BtnSend, &QPushButton::clicked, this, &TFrmCheckValue::BtnSendClick);
    connect(BtnExcel, &QPushButton::clicked, this, &TFrmCheckValue::BtnExcelClick);
    connect(BtnBack, &QPushButton::clicked, this, &QWidget::close);
    connect(RzPageControl, &QTabWidget::currentChanged, this, [this] { RzPageControlChange(); });
    // clicked comes only from the user and once per choice; toggled would fire for the button
    // going off as well as for the one going on, and refill the send table twice.
    for (QRadioButton* r : {rdoDataCenter, rdoState, rdoSetad})
        connect(r, &QRadioButton::clicked, this, &TFrmCheckValue::rgTargetClick);
    connect(rdoOnline, &QRadioButton::clicked, this, &TFrmCheckValue::rgTargetClick);
    connect(grdParam, &QTableWidget::currentCellChanged, this, [this] { showErrors(); });
    // Help is shown only once a check run has begun, which is when BtnCalculation is off. The text
    // travels in the UserRole of the message cell, where showErrors puts it; a row without help
    // leaves the previous text standing.
    connect(grdError, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (BtnCalculation->isEnabled() || row < 0) return;
        const QTableWidgetItem* i = grdError->item(row, 2);
        const QString help = i ? i->data(Qt::UserRole).toString() : QString();
        if (!help.isEmpty()) mmoHelp->setPlainText(help);
    });
    connect(grdSend, &QTableWidget::cellChanged, this, &TFrmCheckValue::sendRowEdited);
    connect(grdSend, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
        if (column == 3) pickSendDate(row);
    });
    grdSend->installEventFilter(this);
    connect(grdSend, &QTableWidget::currentCellChanged, this, [this](int row) {
        mmoLog->setPlainText(row >= 0 && row < m_rows.size() ? m_rows[row].log : QString());
    });

    // The region is opened before anything is read from it. A database error is shown and the
    // window still opens, since showParams and showSendRows fall back to empty lists when their
    // own reads fail.
    try {
        m_run->open();
        m_run->fillSendTable(target());
    } catch (const db::DbError& e) {
        FormatDbError(m_a, e.text());
    }
    showParams();
    showSendRows();
    setSendEnabled(false);
}

// The data centre is the answer whenever neither of the other two buttons is checked.
SendTarget TFrmCheckValue::target() const
{
    return rdoState->isChecked()   ? SendTarget::State
           : rdoSetad->isChecked() ? SendTarget::Setad
                                   : SendTarget::DataCenter;
}

// The button and the send tab are switched together. BtnSendClick later turns off the button
// alone, and eventFilter relies on that difference.
void TFrmCheckValue::setSendEnabled(bool enabled)
{
    m_sendEnabled = enabled;
    BtnSend->setEnabled(enabled);
    RzPageControl->setTabEnabled(1, enabled);
}

// Handles two things: the keys that open the calendar on the date column of grdSend, and the hint
// over the button panel. Other events go on to QWidget.
bool TFrmCheckValue::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == grdSend && event->type() == QEvent::KeyPress && grdSend->currentColumn() == 3) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_F2 || key == Qt::Key_Space || key == Qt::Key_Return ||
            key == Qt::Key_Enter) {
            pickSendDate(grdSend->currentRow());
            // The key is consumed, so the table does not act on it as well.
            return true;
        }
    }
    // The button being off while the tab is on means that a send has begun in this window. Before
    // the checks pass both are off, and no hint appears.
    if (watched == pnlButtons && event->type() == QEvent::MouseMove && !BtnSend->isEnabled() &&
        RzPageControl->isTabEnabled(1))
        QToolTip::showText(QCursor::pos(), kParallelHint, pnlButtons);
    return QWidget::eventFilter(watched, event);
}

void TFrmCheckValue::notice(const QString& text)
{
    if (!text.trimmed().isEmpty()) WindowNotice::showIn(window(), windowTitle(), text.trimmed());
}

// Reloads the checks and puts the selection back on the same row number if it still exists. A
// failed read empties the list without a message.
void TFrmCheckValue::showParams()
{
    try {
        m_params = m_run->params();
    } catch (const db::DbError&) {
        m_params.clear();
    }
    const int current = grdParam->currentRow();
    grdParam->setRowCount(int(m_params.size()));
    for (int i = 0; i < m_params.size(); ++i) {
        grdParam->setItem(i, 0, cell(m_params[i].paramName));
        grdParam->setItem(i, 1, cell(checkStatusText(m_params[i].status)));
    }
    if (current >= 0 && current < m_params.size()) grdParam->setCurrentCell(current, 0);
}

void TFrmCheckValue::showErrors()
{
    const int row = grdParam->currentRow();
    grdError->setRowCount(0);
    // With no current row, or one beyond the reloaded list, the error grid stays empty.
    if (row < 0 || row >= m_params.size()) return;
    const ParamRow& p = m_params[row];
    QList<ErrorRow> errors;
    try {
        errors = m_run->errorsOf(p.id);
    } catch (const db::DbError& e) {
        FormatDbError(m_a, e.text());
        return;
    }
    // Checks of type 0 show their messages alone, without the unit's code and name.
    grdError->setColumnHidden(0, p.type == 0);
    grdError->setColumnHidden(1, p.type == 0);
    grdError->setRowCount(int(errors.size()));
    for (int i = 0; i < errors.size(); ++i) {
        grdError->setItem(i, 0, cell(errors[i].orgId.toString()));
        grdError->setItem(i, 1, cell(errors[i].orgName));
        QTableWidgetItem* m = cell(errors[i].messages);
        m->setData(Qt::UserRole, errors[i].messHelp);
        grdError->setItem(i, 2, m);
    }
}

void TFrmCheckValue::showSendRows()
{
    // Every setItem below raises cellChanged. Without this flag sendRowEdited would take the date
    // and retry cells for the user's edits, and check them or save them back while the grid is
    // still being filled.
    m_filling = true;
    try {
        m_rows = m_run->sendRows();
    } catch (const db::DbError&) {
        m_rows.clear();
    }
    grdSend->setRowCount(int(m_rows.size()));
    for (int i = 0; i < m_rows.size(); ++i) {
        const SendRow& r = m_rows[i];
        grdSend->setItem(i, 0, cell(r.description));
        grdSend->setItem(i, 1, cell(sendStatusText(r.status)));
        // The bars survive a reload, so only rows that are new to the grid get one. The table owns
        // it once it is set.
        auto* bar = qobject_cast<QProgressBar*>(grdSend->cellWidget(i, 2));
        if (!bar) {
            bar = new QProgressBar;
            bar->setRange(0, 100);
            grdSend->setCellWidget(i, 2, bar);
        }
        bar->setValue(r.sended);
        // Picked from the calendar (pickSendDate), never typed.
        auto* date = new QTableWidgetItem(r.dateValue);
        date->setFlags(date->flags() & ~Qt::ItemIsEditable);
        grdSend->setItem(i, 3, date);
        grdSend->setItem(i, 4, cell(r.sendDate));
        auto* retry = new QTableWidgetItem;
        // Without the editable flag the cell offers its check box and no text editor.
        retry->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        retry->setCheckState(r.retrySend ? Qt::Checked : Qt::Unchecked);
        grdSend->setItem(i, 5, retry);
    }
    m_filling = false;
}

// Only rows with a date condition take a date, and none can be picked while the grid is disabled
// for a send.
void TFrmCheckValue::pickSendDate(int row)
{
    if (row < 0 || row >= m_rows.size() || !m_rows[row].dateCondition || !grdSend->isEnabled())
        return;
    Tcalendarfrm calendar(this);
    calendar.PrepareCalendar();
    calendar.exec();
    // Empty when the calendar was closed without a choice; the old date stays.
    if (calendar.PickedJalaliDate.isEmpty()) return;
    grdSend->item(row, 3)->setText(calendar.PickedJalaliDate); // saved by sendRowEdited
}

// Saves a change of the date (column 3) or of the retry box (column 5). BtnSendClick also writes
// to columns 1 and 4 without setting m_filling, and those changes end in the plain return below.
void TFrmCheckValue::sendRowEdited(int row, int column)
{
    if (m_filling || row < 0 || row >= m_rows.size()) return;
    SendRow& r = m_rows[row];
    if (column == 5) {
        r.retrySend = grdSend->item(row, 5)->checkState() == Qt::Checked;
    } else if (column == 3) {
        const QString text = grdSend->item(row, 3)->text().trimmed();
        if (!IsValidJalaliDate(text)) {
            ShowPersianMessage(QStringLiteral("تاريخ وارد شده معتبر نيست"));
            // Putting the old date back raises cellChanged again; the flag keeps that from being
            // checked as a new edit.
            m_filling = true;
            grdSend->item(row, 3)->setText(r.dateValue);
            m_filling = false;
            return;
        }
        r.dateValue = text;
    } else {
        return;
    }
    try {
        m_run->saveSendRow(r);
    } catch (const db::DbError& e) {
        FormatDbError(m_a, e.text());
    }
}

// Prepares the checks, runs them one after another, then opens or shuts the send page by the
// result. Messages about the run wait until the grids are up to date.
void TFrmCheckValue::BtnCalculationClick()
{
    QString siteNotice;
    QString refusal;
    // "انصراف" on a wait for the site ends the whole check.
    const int cancels = exchange::SiteWait::cancels();
    // Compares the running count of cancels with its value at the click: if it was 2 then and is 3
    // now, the user has cancelled since. Earlier cancels do not count.
    const auto cancelled = [cancels] { return exchange::SiteWait::cancels() != cancels; };
    try {
        refusal = m_run->prepareChecks(target(), &siteNotice);
    } catch (const db::DbError& e) {
        FormatDbError(m_a, e.text());
        return;
    }
    // One box says all that failed, each with its reason.
    QStringList said;
    for (const QString& text : {siteNotice, refusal})
        if (!text.trimmed().isEmpty()) said << text.trimmed();
    if (!said.isEmpty()) ShowPersianMessage(said.join(u'\n'));
    // A site notice alone only informs, and the checks go on; a refusal or a cancel ends here.
    if (!refusal.isEmpty() || cancelled()) return;
    // The returns above come before this, so the user can try again after a refusal. Once a run
    // has begun the button stays off, which also lets grdError show its help texts.
    BtnCalculation->setEnabled(false);
    grdParam->setEnabled(false);
    QString failure;
    for (int i = 0; i < m_params.size(); ++i) {
        ParamRow& p = m_params[i];
        grdParam->item(i, 1)->setText(checkStatusText(1));
        // Moving the selection makes showErrors load this check's errors as they stand before it
        // runs; the call after the loop brings them up to date.
        grdParam->setCurrentCell(i, 0);
        // Paints the new status before runCheck blocks the window.
        keepResponsive();
        try {
            m_run->runCheck(p);
        } catch (const db::DbError& e) {
            failure = e.text();
        }
        grdParam->item(i, 1)->setText(checkStatusText(p.status));
        // A database error ends the loop, and the checks after it are not run. It is looked at
        // before the cancel, so its text is the one reported when both happen.
        if (!failure.isEmpty()) break;
        if (cancelled()) {
            failure = kChecksCancelled;
            break;
        }
    }
    // Starts as true, so that an error while asking for blocking errors leaves the send page shut.
    bool blocking = true;
    bool param8 = false;
    try {
        // After a failed or cancelled run the database is not asked at all; the run counts as
        // blocking.
        blocking = !failure.isEmpty() || m_run->hasBlockingErrors();
        param8 = m_run->hasErrorsOf(8);
        if (blocking) m_run->forgetFailedSteps();
    } catch (const db::DbError& e) {
        if (failure.isEmpty()) failure = e.text();
    }
    if (!blocking) {
        setSendEnabled(true);
        // Errors of check 8 do not shut the send page, but they keep the user on the check page
        // with the last check selected. Otherwise the switch to the send page fires
        // RzPageControlChange, which reads the send window and the logs.
        if (!param8)
            RzPageControl->setCurrentIndex(1);
        else if (!m_params.isEmpty())
            grdParam->setCurrentCell(int(m_params.size()) - 1, 0);
    } else {
        setSendEnabled(false);
    }
    grdParam->setEnabled(true);
    showParams();
    // Called directly because the selection may not have moved, and then no signal would reload
    // the errors found by the check just run.
    showErrors();
    lblUsers->setText(m_run->activeUsersText(target()));
    // A cancel is the user's own doing and gets a plain message instead of the database error
    // dialog.
    if (failure == kChecksCancelled)
        ShowPersianMessage(failure);
    else if (!failure.isEmpty())
        FormatDbError(m_a, failure);
}

// Entering the send page (index 1) reads the send window and the logs for the current target. The
// rows are shown afterwards even when that fails.
void TFrmCheckValue::RzPageControlChange()
{
    if (RzPageControl->currentIndex() != 1) {
        mmoHelp->setVisible(true);
        return;
    }
    try {
        const QString n = m_run->readSendWindow();
        notice(n);
        m_run->readSendLogs(target());
    } catch (const db::DbError& e) {
        FormatDbError(m_a, e.text());
    }
    showSendRows();
}

// Refills the send table for the newly chosen target. If that fails, the grid keeps the rows it
// had.
void TFrmCheckValue::rgTargetClick()
{
    try {
        m_run->fillSendTable(target());
    } catch (const db::DbError& e) {
        FormatDbError(m_a, e.text());
        return;
    }
    showSendRows();
    // No page change happens here, so the send window and logs of the new target have to be read
    // by a direct call.
    if (RzPageControl->currentIndex() == 1) RzPageControlChange();
}

// Sends the rows that need it in grid order and closes with finishSend. The clock and the access
// are checked first, and a refusal there returns before a single control is disabled.
void TFrmCheckValue::BtnSendClick()
{
    RzPageControl->setCurrentIndex(1);
    // Asked before the clock check, which compares the local time with the session's SiteDate and
    // SiteTime. A notice from it is shown but does not itself stop the send.
    const QString siteNotice = m_run->readSiteDateTime();
    if (!siteNotice.isEmpty()) ShowPersianMessage(siteNotice);
    QStringList refusal;
    try {
        const QString clock = clockRefusal(m_run->localNow(), m_s.SiteDate, m_s.SiteTime);
        if (!clock.isEmpty()) {
            ShowPersianMessage(clock);
            return;
        }
        refusal = m_run->accessRefusal();
    } catch (const db::DbError& e) {
        FormatDbError(m_a, e.text());
        return;
    }
    // A refusal has to carry two texts: the first goes into an error box, the second into the
    // message after it.
    if (!refusal.isEmpty()) {
        PersianMessageDlg(refusal[0], MsgDlgType::Error, MsgDlgButton::OK, 0, false,
                          QStringLiteral("خطا"));
        ShowPersianMessage(refusal[1]);
        return;
    }
    BtnSend->setEnabled(false);
    // Closing deletes the window, and the loop below still uses it, so the exit button is off
    // until the loop ends.
    BtnBack->setEnabled(false);
    grdSend->setEnabled(false);
    // A range of 0 to 0 would turn the bar into a busy indicator, hence at least 1 when there are
    // no rows.
    prgTotal->setRange(0, qMax(1, int(m_rows.size())));
    prgTotal->setValue(0);
    QString failure;
    // Read once, so that every row and finishSend work with the same target.
    const SendTarget t = target();
    for (int i = 0; i < m_rows.size(); ++i) {
        SendRow& row = m_rows[i];
        if (shouldSend(row.status, row.retrySend, row.unfinished)) {
            grdSend->setCurrentCell(i, 0);
            grdSend->item(i, 1)->setText(sendStatusText(1));
            mmoLog->clear();
            prgTable->setRange(0, 1);
            prgTable->setValue(0);
            auto* bar = qobject_cast<QProgressBar*>(grdSend->cellWidget(i, 2));
            QStringList log;
            // No list has -1 lines, so the first progress call always writes the log, even an
            // empty one. After that the memo is rewritten only when the number of lines has
            // changed.
            qint64 shown = -1;
            const auto progress = [&](qint64 position, qint64 maximum) {
                // Adding half the maximum rounds to the nearest percent: 2 of 3 gives (200 + 1) /
                // 3 = 67 where plain division gives 66. A maximum of 0 counts as 0 percent and
                // avoids dividing by zero.
                const int percent = maximum > 0 ? int((position * 100 + maximum / 2) / maximum) : 0;
                prgTable->setRange(0, 100);
                prgTable->setValue(percent);
                if (bar) bar->setValue(percent);
                if (log.size() != shown) {
                    shown = log.size();
                    mmoLog->setPlainText(log.join(u'\n'));
                }
                keepResponsive();
            };
            try {
                m_run->sendRow(row, t, &log, progress);
            } catch (const db::DbError& e) {
                failure = e.text();
            }
            // Shows the lines added since the last progress call. The status, date and percentage
            // below are likewise taken from the row after the call, also when it threw.
            mmoLog->setPlainText(log.join(u'\n'));
            grdSend->item(i, 1)->setText(sendStatusText(row.status));
            grdSend->item(i, 4)->setText(row.sendDate);
            if (bar) bar->setValue(row.sended);
            prgTable->setRange(0, 100);
            prgTable->setValue(row.sended);
            // A database error stops the send here: the remaining rows are not tried, and prgTotal
            // does not count this one.
            if (!failure.isEmpty()) break;
        }
        // Rows that shouldSend passes over count too, so the bar reaches its end.
        prgTotal->setValue(i + 1);
        keepResponsive();
    }
    // BtnSend is left off on purpose of the hint in eventFilter: the tab stays on while the button
    // does not.
    grdSend->setEnabled(true);
    BtnBack->setEnabled(true);
    if (!failure.isEmpty()) {
        FormatDbError(m_a, failure);
        return;
    }
    QString done;
    try {
        // Reached only when no row ended in a database error.
        done = m_run->finishSend(t);
    } catch (const db::DbError& e) {
        FormatDbError(m_a, e.text());
        return;
    }
    showSendRows();
    ShowPersianMessage(done);
}

// Writes the errors of the selected check to the given path, without a dialog of its own. False
// means that no check is selected or that a message about the failure has been shown.
bool TFrmCheckValue::exportErrorsTo(const QString& path)
{
    const int row = grdParam->currentRow();
    if (row < 0 || row >= m_params.size()) return false;
    try {
        m_run->exportErrors(path, m_params[row].id);
        return true;
    } catch (const platform::XlsxError& e) {
        ShowMessageWithDetails(QStringLiteral("فايل اكسل ساخته نشد"), e.text());
    } catch (const db::DbError& e) {
        FormatDbError(m_a, e.text());
    }
    return false;
}

void TFrmCheckValue::BtnExcelClick()
{
    const int row = grdParam->currentRow();
    if (row < 0 || row >= m_params.size()) {
        ShowPersianMessage(QStringLiteral("ابتدا يكي از بررسي ها را انتخاب نماييد"));
        return;
    }
    QString name = m_params[row].paramName.trimmed();
    // Characters that Windows forbids in file names become underscores, so a check called "A/B: C"
    // is offered as "A_B_ C.xlsx".
    name.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|]")), QStringLiteral("_"));
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("ذخيره فايل اكسل"),
                                                      name + QStringLiteral(".xlsx"),
                                                      QStringLiteral("Excel (*.xlsx)"));
    if (path.isEmpty()) return;
    exportErrorsTo(path);
}

} // namespace exchange
