/*
 * Shows the download dialog for unit data, its busy indicator and the list of letters the
 * comparison affected. The dialog turns its check boxes into options, hands OrgDetailsDownload a
 * set of callbacks, and reads the memo, flags and report back from that object when the run ends.
 * Choices downloaded too recently are locked on opening, and the comparison box follows the heads
 * and statistics boxes. The letters window runs its own query and passes the selected personnel
 * code to a hook that opens the letters.
 */
#include "exchange/site/unit_details_form.h"

#include "core/session.h"
#include "db/connection.h"
#include "db/error_text.h"
#include "exchange/site/unit_exchange_forms.h"
#include "server/exchange/proc_import_org_detail.h"
#include "widgets/persian_dialogs.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QtMath>

namespace exchange
{

namespace
{
// Heights of the download dialog without and with the report grid.
constexpr int kShortHeight = 320;
constexpr int kTallHeight = 505;
} // namespace

// ---- BusyIndicator ----

BusyIndicator::BusyIndicator(QWidget* parent) : QWidget(parent), m_timer(new QTimer(this))
{
    setFixedSize(32, 32);
    m_timer->setInterval(50);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // Steps through 1 to 12 and wraps: 11 gives 12, and 12 gives 12 % 12 + 1 = 1. At 50 ms a
        // step, one turn takes 600 ms.
        m_position = m_position % 12 + 1;
        update();
    });
    hide();
}

void BusyIndicator::start()
{
    // Starts are not counted: after two starts a single stop hides the indicator.
    show();
    m_timer->start();
}

void BusyIndicator::stop()
{
    // The timer is stopped as well as the widget hidden, so no repaints are requested while
    // nothing shows.
    m_timer->stop();
    hide();
}

void BusyIndicator::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(width() / 2.0, height() / 2.0);
    for (int i = 1; i <= 12; ++i) {
        // Dots lie 30 degrees apart, clockwise from the top because y grows downwards: i = 1 gives
        // (0, -1), the top, and i = 4 gives (1, 0), the right. At 32 pixels the radius is 16 - 5 =
        // 11, so dots of radius 3 reach 14 and stay inside the widget.
        const double angle = (i - 1) * M_PI / 6;
        const QPointF at = c + QPointF(std::sin(angle), -std::cos(angle)) * (width() / 2.0 - 5);
        QColor color(0x3d, 0x6a, 0xa8);
        // The current dot is opaque and the others are faint, which makes the movement visible.
        color.setAlpha(i == m_position ? 255 : 70);
        p.setBrush(color);
        p.setPen(Qt::NoPen);
        p.drawEllipse(at, 3, 3);
    }
}

// ---- TFrmGetOrgDetailsFromWeb ----

TFrmGetOrgDetailsFromWeb::TFrmGetOrgDetailsFromWeb(db::Connection& a, const foundation::Session& s,
                                                   SignDecompletedHooks hooks, QWidget* parent)
    : QDialog(parent), m_a(a), m_s(s), m_hooks(std::move(hooks)), m_download(a, s)
{
    setObjectName(QStringLiteral("FrmGetOrgDetailsFromWeb"));
    setWindowTitle(QStringLiteral("دريافت اطلاعات مشخصات مراکز از سايت"));
    setLayoutDirection(Qt::RightToLeft);
    auto* v = new QVBoxLayout(this);
    auto* head = new QHBoxLayout;
    lblTop = new QLabel(this);
    lblTop->setObjectName(QStringLiteral("lblTop"));
    busy = new BusyIndicator(this);
    busy->setObjectName(QStringLiteral("busy"));
    head->addWidget(lblTop, 1);
    head->addWidget(busy);
    v->addLayout(head);
    progress = new QProgressBar(this);
    progress->setObjectName(QStringLiteral("progress"));
    v->addWidget(progress);
    chkHeads =
        new QCheckBox(QStringLiteral("دريافت اطلاعات شناسنامه اي واحد هاي سازماني از سايت"), this);
    chkAppends = new QCheckBox(QStringLiteral("دريافت اطلاعات واحدهاي ضميمه از سايت"), this);
    chkDetails = new QCheckBox(
        QStringLiteral("دريافت آمار واحدهاي سازماني براي دوره آماري جاري از سايت"), this);
    chkMembers =
        new QCheckBox(QStringLiteral("دريافت آمار واحدهاي عضو مجتمع آموزشي و پرورشي"), this);
    chkMembers->hide();
    chkCompare = new QCheckBox(
        QStringLiteral("كنترل آمار و مشخصات واحدهاي سازماني براي دوره آماري جاري"), this);
    // The user cannot click or focus this box; syncCompare sets it. It is not disabled for that
    // purpose, because downloadClick reads a disabled box as not chosen.
    chkCompare->setAttribute(Qt::WA_TransparentForMouseEvents);
    chkCompare->setFocusPolicy(Qt::NoFocus);
    chkHeads->setObjectName(QStringLiteral("chkHeads"));
    chkAppends->setObjectName(QStringLiteral("chkAppends"));
    chkDetails->setObjectName(QStringLiteral("chkDetails"));
    chkCompare->setObjectName(QStringLiteral("chkCompare"));
    for (QCheckBox* c : {chkHeads, chkAppends, chkDetails, chkMembers, chkCompare})
        v->addWidget(c);
    // Only heads and statistics drive the comparison, so the annex box is left unconnected.
    connect(chkHeads, &QCheckBox::toggled, this, &TFrmGetOrgDetailsFromWeb::syncCompare);
    connect(chkDetails, &QCheckBox::toggled, this, &TFrmGetOrgDetailsFromWeb::syncCompare);
    memo = new QPlainTextEdit(this);
    memo->setObjectName(QStringLiteral("memo"));
    memo->setReadOnly(true);
    v->addWidget(memo, 1);
    auto* buttons = new QHBoxLayout;
    btnDownload = new QPushButton(QStringLiteral("دريافت"), this);
    btnDownload->setObjectName(QStringLiteral("btnDownload"));
    btnReport = new QPushButton(QStringLiteral("گزارش داده هاي دريافت شده"), this);
    btnReport->setObjectName(QStringLiteral("btnReport"));
    btnReport->hide();
    btnLetters = new QPushButton(QStringLiteral("گزارش ابلاغهاي ويرايش شده"), this);
    btnLetters->setObjectName(QStringLiteral("btnLetters"));
    btnLetters->setEnabled(false);
    buttons->addWidget(btnDownload);
    buttons->addWidget(btnReport);
    buttons->addWidget(btnLetters);
    buttons->addStretch();
    v->addLayout(buttons);
    reportGrid = new QTableWidget(this);
    reportGrid->setObjectName(QStringLiteral("reportGrid"));
    reportGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    reportGrid->hide();
    v->addWidget(reportGrid, 2);
    connect(btnDownload, &QPushButton::clicked, this, &TFrmGetOrgDetailsFromWeb::downloadClick);
    connect(btnReport, &QPushButton::clicked, this, &TFrmGetOrgDetailsFromWeb::reportClick);
    connect(btnLetters, &QPushButton::clicked, this, &TFrmGetOrgDetailsFromWeb::lettersClick);
    resize(620, kShortHeight);
    // Comes last because it writes to the boxes and the memo created above, and because the
    // connections must exist for its unchecking to reach syncCompare.
    PrepareDownload();
}

TFrmGetOrgDetailsFromWeb::~TFrmGetOrgDetailsFromWeb()
{
    // Child widgets are deleted later, by the base class, so the indicator still exists here and
    // its timer can be stopped.
    busy->stop();
}

void TFrmGetOrgDetailsFromWeb::PrepareDownload()
{
    resize(width(), kShortHeight);
    lblTop->clear();
    // A database error goes into the memo instead of leaving the constructor, so the dialog still
    // opens; the choices then keep the state they had when the error came.
    try {
        m_download.PrepareDownload();
    } catch (const std::exception& e) {
        QString text;
        db::FormatExceptionDbError(m_a, e, text);
        m_download.memo << text;
    }
    const QList<QPair<QCheckBox*, OrgDetailsDownload::Choice*>> choices = {
        {chkHeads, &m_download.heads},
        {chkAppends, &m_download.appends},
        {chkDetails, &m_download.details},
        {chkMembers, &m_download.members}};
    // Only locks boxes and does not unlock them. The caption is replaced by the reason, so the
    // user sees why the choice is closed.
    for (const auto& [box, choice] : choices)
        if (!choice->enabled) {
            box->setEnabled(false);
            box->setChecked(false);
            box->setText(choice->recentText);
        }
    // May be disabled while still getting ticked: if heads are recent and the user ticks
    // statistics, syncCompare checks this box, but downloadClick leaves the comparison out.
    chkCompare->setEnabled(m_download.compareEnabled);
    showMemo();
}

void TFrmGetOrgDetailsFromWeb::syncCompare()
{
    // Either box is enough, so unticking one keeps the comparison ticked while the other remains.
    chkCompare->setChecked(chkHeads->isChecked() || chkDetails->isChecked());
}

void TFrmGetOrgDetailsFromWeb::showMemo()
{
    memo->setPlainText(m_download.memo.join(QLatin1Char('\n')));
    // Setting the text puts the view back at the top, so it is moved to the end to keep the newest
    // line in sight.
    memo->verticalScrollBar()->setValue(memo->verticalScrollBar()->maximum());
}

void TFrmGetOrgDetailsFromWeb::downloadClick()
{
    OrgDetailsDownload::Options o;
    // A box counts only when it is both enabled and ticked, so a locked choice cannot start a
    // step.
    o.heads = chkHeads->isEnabled() && chkHeads->isChecked();
    o.appends = chkAppends->isEnabled() && chkAppends->isChecked();
    o.details = chkDetails->isEnabled() && chkDetails->isChecked();
    o.compare = chkCompare->isEnabled() && chkCompare->isChecked();
    OrgDetailsDownload::Hooks h;
    h.prompts = unitExchangeDialogs({});
    h.progress = [this](qint64 at, qint64 max) {
        // QProgressBar works with int, so larger 64-bit values are capped: 3000000000 becomes
        // 2147483647 instead of overflowing.
        progress->setMaximum(int(qMin<qint64>(max, INT_MAX)));
        progress->setValue(int(qMin<qint64>(at, INT_MAX)));
    };
    // The callbacks capture this dialog and are used during the Download call below, so the dialog
    // must live until it returns.
    h.busy = [this](bool on) { on ? busy->start() : busy->stop(); };
    h.memoChanged = [this] { showMemo(); };
    // Prevents a second start during the run. It is enabled again only when the download did not
    // complete its call; after a normal end the button stays off for the life of this dialog.
    btnDownload->setEnabled(false);
    bool reached = false;
    try {
        reached = m_download.Download(o, h);
    } catch (const std::exception& e) {
        // An exception can skip the busy(false) that Download would send, so the indicator is
        // stopped here.
        busy->stop();
        QString text;
        db::FormatExceptionDbError(m_a, e, text);
        ShowMessageWithDetails(QStringLiteral("خطا در ثبت اطلاعات"), text);
    }
    showMemo();
    // Also true after an exception, since reached was not assigned. In both cases the user may try
    // again, and the report and letters buttons stay as they were.
    if (!reached) {
        btnDownload->setEnabled(true);
        return;
    }
    if (m_download.detailsFetched) {
        const db::Rows& rows = m_download.receivedReport;
        // Clears the items and the header labels too, so the labels must be set again below.
        reportGrid->clear();
        reportGrid->setColumnCount(int(rows.columns.size()));
        reportGrid->setRowCount(rows.size());
        const QStringList titles = {QStringLiteral("واحد"), QStringLiteral("رشته"),
                                    QStringLiteral("درس"), QStringLiteral("پايه"),
                                    QStringLiteral("تعداد")};
        // Cuts the titles to the number of columns: five columns use all five titles, three would
        // use the first three.
        reportGrid->setHorizontalHeaderLabels(titles.mid(0, rows.columns.size()));
        for (int c = 0; c < rows.columns.size(); ++c) {
            reportGrid->setColumnWidth(c, 80);
            // Columns past the fifth have no title and are hidden.
            reportGrid->setColumnHidden(c, c >= 5);
        }
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < rows.columns.size(); ++c)
                reportGrid->setItem(r, c, new QTableWidgetItem(rows.value(r, c).toString()));
        btnReport->show();
    }
    // Without a comparison the count was not renewed, so the button is left alone. With one, at
    // least one letter is needed to open the list.
    if (o.compare) btnLetters->setEnabled(m_download.affectedLetters >= 1);
}

void TFrmGetOrgDetailsFromWeb::reportClick()
{
    // isHidden looks at the grid's own state, so the toggle does not depend on whether the dialog
    // itself is visible. The width the user chose is kept; the height follows the grid.
    const bool show = reportGrid->isHidden();
    reportGrid->setVisible(show);
    resize(width(), show ? kTallHeight : kShortHeight);
}

void TFrmGetOrgDetailsFromWeb::lettersClick()
{
    // Each click creates a new window that deletes itself when closed. It is also a child of this
    // dialog, so it is destroyed with it if still open.
    auto* list = new TFrm_ViewSignDecompleted(m_a, m_s, m_hooks, this);
    list->setAttribute(Qt::WA_DeleteOnClose);
    list->show();
}

// ---- TFrm_ViewSignDecompleted ----

QString signDecompletedSql()
{
    // The join with the letter details repeats a person for each detail row, and the grouping
    // folds those into one row per person, status and reason. Someone with two different reasons
    // appears twice. The left joins keep people who have no status. The column order must match
    // the grid titles, and the personnel code must stay first because openLetters reads it from
    // column 0.
    return QStringLiteral(
               "\nSELECT pm1.f_cod cod ,pm1.f_nam nam ,pm1.f_fam family ,pm1.f_fat nam_father "
               ",js.name  "
               "status ,sd.about mess_about\n"
               "FROM %1 sd\n"
               "  INNER JOIN  b_significations_head bsh ON sd.id = bsh.id \n"
               "  INNER JOIN  p_master_1 pm1 ON bsh.personnel_id = pm1.f_cod \n"
               "  INNER JOIN  b_significations_detail bsd ON bsh.id = bsd.hid\n"
               "  LEFT JOIN     b_personnel_details pt on pt.code = pm1.f_cod \n"
               "  LEFT JOIN     p_employee_types js on js.id = pt.job_state \n"
               "where sd.region_id = ?\n"
               "GROUP BY  pm1.f_cod  ,pm1.f_nam  ,pm1.f_fam  ,pm1.f_fat  ,js.name ,sd.about \n"
               "order by 1")
        .arg(server::kSignHeadDecompletedTable);
}

TFrm_ViewSignDecompleted::TFrm_ViewSignDecompleted(db::Connection& a, const foundation::Session& s,
                                                   SignDecompletedHooks hooks, QWidget* parent)
    : QDialog(parent), m_a(a), m_s(s), m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("Frm_ViewSignDecompleted"));
    setWindowTitle(QStringLiteral(
        "ليست ابلاغ هاي از تاييد درآمده براساس تغيير مشخصات و آمار واحد سازماني مربوطه"));
    setLayoutDirection(Qt::RightToLeft);
    auto* v = new QVBoxLayout(this);
    grid = new QTableWidget(this);
    grid->setObjectName(QStringLiteral("grid"));
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    const QStringList titles = {
        QStringLiteral("كد پرسنلي"),    QStringLiteral("نام"),
        QStringLiteral("نام خانوادگي"), QStringLiteral("نام پدر"),
        QStringLiteral("وضعيت"),        QStringLiteral("دليل برداشتن تيك تاييد ابلاغ")};
    // The column count comes from the titles, so extra query columns would not be shown.
    grid->setColumnCount(int(titles.size()));
    grid->setHorizontalHeaderLabels(titles);
    grid->horizontalHeader()->setStretchLastSection(true);
    try {
        const db::Rows rows = m_a.query(signDecompletedSql(), {m_s.RegionId});
        grid->setRowCount(rows.size());
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < titles.size() && c < rows.columns.size(); ++c)
                grid->setItem(r, c, new QTableWidgetItem(rows.value(r, c).toString()));
    } catch (const std::exception& e) {
        QString text;
        db::FormatExceptionDbError(m_a, e, text);
        // Delays the message until the event loop runs, so the constructor can finish first. The
        // text is captured by value because the local variable is gone by then, and the call is
        // dropped if the dialog is destroyed earlier.
        QTimer::singleShot(0, this, [text] {
            ShowMessageWithDetails(QStringLiteral("خطا در دريافت اطلاعات "), text);
        });
    }
    // Selects the first row, so the enter button works without a click in the grid.
    if (grid->rowCount() > 0) grid->setCurrentCell(0, 0);
    // The slot ignores the clicked cell and uses the current row, which lets the double click and
    // the button share it.
    connect(grid, &QTableWidget::cellDoubleClicked, this, &TFrm_ViewSignDecompleted::openLetters);
    v->addWidget(grid, 1);
    auto* buttons = new QHBoxLayout;
    auto* enter = new QPushButton(QStringLiteral("ورود به بخش صدور ابلاغ"), this);
    enter->setObjectName(QStringLiteral("btnEnter"));
    auto* exit = new QPushButton(QStringLiteral("خروج"), this);
    buttons->addWidget(enter);
    buttons->addStretch();
    buttons->addWidget(exit);
    v->addLayout(buttons);
    connect(enter, &QPushButton::clicked, this, &TFrm_ViewSignDecompleted::openLetters);
    connect(exit, &QPushButton::clicked, this, &QDialog::close);
    resize(760, 420);
}

void TFrm_ViewSignDecompleted::openLetters()
{
    // Stops only when both are missing: a known site date or an open send window is enough to go
    // on.
    if (m_s.SiteDate.isEmpty() && !m_s.SendWindowOk) {
        PersianMessageDlg(QStringLiteral("ارتباط با سرور برقرار نشده است"), MsgDlgType::Error,
                          MsgDlgButton::OK, 0, false, QStringLiteral("خطا"));
        return;
    }
    // Administrators pass this lock. For others the letters stay closed whatever they answer; a
    // yes only opens the send status, if that hook is set.
    if (!m_s.WorkAllowed && !m_s.IsAdmin) {
        if (PersianMessageDlg(
                QStringLiteral(
                    "سيستم در حالت تعليق وقفل بوده و دسترسي به اين بخش غير مجاز ميباشد.آيا "
                    "تمايل داريد وضعيت ارسال را بررسي نماييد؟ "),
                MsgDlgType::Confirmation,
                MsgDlgButton::Yes | MsgDlgButton::No) == ModalResult::Yes &&
            m_hooks.openSendStatus)
            m_hooks.openSendStatus();
        return;
    }
    const int row = grid->currentRow();
    // Stays null when no row is current or its first cell is empty of an item, which skips the
    // hook below.
    const QVariant code =
        row >= 0 && grid->item(row, 0) ? QVariant(grid->item(row, 0)->text()) : QVariant();
    // Must be closed on each way out from here: in the exception branch before the error is shown,
    // and after the normal call.
    QProgressBar* wait = CreateWaitProgress(15, this);
    bool shown = false;
    if (grid->rowCount() > 0 && !code.toString().isEmpty() && m_hooks.openLetters) {
        try {
            // The hook's answer decides the rest: true closes this list, false leads to the
            // message that no letter was found.
            shown = m_hooks.openLetters(code.toLongLong());
        } catch (const std::exception& e) {
            CloseWaitProgress(wait);
            QString text;
            db::FormatExceptionDbError(m_a, e, text);
            ShowMessageWithDetails(QStringLiteral("خطا در دريافت اطلاعات "), text);
            return;
        }
    }
    CloseWaitProgress(wait);
    if (shown) {
        close();
        return;
    }
    // Also shown when the grid is empty, no code is selected or the hook is not set, since shown
    // is then still false. The list stays open.
    ShowPersianMessage(QStringLiteral("هيچ ابلاغي پيدا نشد "));
}

} // namespace exchange
