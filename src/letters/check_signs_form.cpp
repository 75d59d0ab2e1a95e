/*
 * Drives a batch check from a zero-interval timer, so the window stays responsive without a
 * thread. The constructor opens the run and shows its row count; runClick starts or resumes it and
 * arms the timer. Each tick performs steps for a short slice, copies errors and counters to the
 * widgets and arms the timer again, until the run is paused, completed or stopped by a database
 * error. The run object holds the state, and the buttons, bar and list follow it. Activation can
 * start a run by itself, guarded by a flag that is set again when the window is left.
 */
#include "letters/check_signs_form.h"

#include "core/session.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "db/error_text.h"
#include "letters/check_signs_errors.h"
#include "platform/config_paths.h"
#include "platform/xlsx_writer.h"
#include "widgets/persian_dialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLCDNumber>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace letters
{

namespace
{

const char* const kTrayTitle = "سيستم كلوپا - کنترل ابلاغهاي موجود";

// A double click where the list has no row (an empty list) does what one on a row does.
class EmptyAreaDoubleClick : public QObject
{
public:
    // The view is the parent and deletes this object, so the caller keeps no pointer. The filter
    // sits on the viewport because that is the widget which receives an item view's mouse events.
    EmptyAreaDoubleClick(QAbstractItemView* view, std::function<void()> action)
        : QObject(view), m_view(view), m_action(std::move(action))
    {
        view->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_view->viewport() && event->type() == QEvent::MouseButtonDblClick) {
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            // A valid index is left to the view's own doubleClicked signal; acting on it here too
            // would run the action twice.
            if (!m_view->indexAt(at).isValid()) m_action();
        }
        // The event is not consumed, so the view still handles the double click itself.
        return false;
    }

private:
    QAbstractItemView* m_view;
    std::function<void()> m_action;
};

} // namespace

TfrmCheckSigns::TfrmCheckSigns(QWidget* owner, db::Connection& a,
                               const foundation::Session& session, const SignFilter& filter,
                               bool logRun, bool autoRun, CheckSignsHooks hooks)
    : QWidget(owner), m_a(a), m_session(session), m_hooks(std::move(hooks)),
      m_run(std::make_unique<CheckSignsRun>(a, CheckSignsContext::fromSession(session), filter)),
      m_logRun(logRun), m_autoRun(autoRun)
{
    // Closing destroys the window together with its run, so a pointer to it must not be used after
    // that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("كنترل ابلاغها"));
    setLayoutDirection(Qt::RightToLeft);
    buildUi();
    m_timer = new QTimer(this);
    // Single shot: tick() arms the timer again only when there is more to do, so a tick cannot
    // start while messages of an earlier one are still open. With interval 0 it fires once waiting
    // events are handled.
    m_timer->setSingleShot(true);
    m_timer->setInterval(0);
    connect(m_timer, &QTimer::timeout, this, &TfrmCheckSigns::tick);

    m_run->open();
    // With no rows the log is written as soon as the window is built, whatever m_logRun says.
    if (m_run->rowCount() == 0 && !m_run->writeLog()) showLogFailure();
    m_leds[0]->display(m_run->rowCount());
    // A maximum of 0 would turn the bar into an endless busy indicator, so an empty run uses 1.
    m_progress->setMaximum(qMax(1, m_run->rowCount()));
    m_progress->setValue(0);
    showCounters();
}

TfrmCheckSigns::~TfrmCheckSigns() = default;

void TfrmCheckSigns::buildUi()
{
    auto* top = new QHBoxLayout;
    const char* const captions[3] = {"تعداد ابلاغها:", "ابلاغهاي داراي خطا:", "ابلاغهاي صحيح:"};
    for (int i = 0; i < 3; ++i) {
        top->addWidget(new QLabel(QString::fromUtf8(captions[i]), this));
        m_leds[i] = new QLCDNumber(7, this);
        m_leds[i]->setSegmentStyle(QLCDNumber::Flat);
        m_leds[i]->setMinimumSize(110, 36);
        top->addWidget(m_leds[i]);
        top->addSpacing(16);
    }
    top->addStretch();

    m_progress = new QProgressBar(this);
    m_progress->setTextVisible(true);

    m_model = new CheckSignsErrorModel(this);
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("GrErrorList"));
    m_grid->setModel(m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setAlternatingRowColors(true);
    m_grid->verticalHeader()->setDefaultSectionSize(24);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    const int widths[] = {110, 80, 150, 80, 170, 120};
    for (int c = 0; c < 6; ++c)
        m_grid->setColumnWidth(c, widths[c]);
    connect(m_grid, &QTableView::doubleClicked, this, &TfrmCheckSigns::errorListDblClick);
    new EmptyAreaDoubleClick(m_grid, [this] { errorListDblClick(); });
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TfrmCheckSigns::showCurrentMessage);
    // A model reset drops the current row without a currentRowChanged signal, so the memo is
    // refreshed from here as well.
    connect(m_model, &QAbstractItemModel::modelReset, this, &TfrmCheckSigns::showCurrentMessage);

    m_memo = new QPlainTextEdit(this);
    m_memo->setReadOnly(true);
    m_memo->setMaximumHeight(70);

    auto* nav = new QHBoxLayout;
    // A delta of -1 or 1 moves by one row; -2 and 2 are codes for the first and last row, not
    // distances.
    const auto navButton = [&](const char* text, const QString& tip, int delta) {
        auto* b = new QToolButton(this);
        b->setText(QString::fromUtf8(text));
        b->setToolTip(tip);
        connect(b, &QToolButton::clicked, this, [this, delta] {
            const int rows = m_model->rowCount();
            if (rows == 0) return;
            // With no current row the move counts from row 0. The bounds hold at the ends: with 10
            // rows and row 9 current, a delta of 1 gives 10, which is cut back to 9.
            const int cur = m_grid->currentIndex().isValid() ? m_grid->currentIndex().row() : 0;
            int row = delta == -2 ? 0 : delta == 2 ? rows - 1 : qBound(0, cur + delta, rows - 1);
            m_grid->setCurrentIndex(m_model->index(row, 0));
        });
        nav->addWidget(b);
    };
    // Right to left: first is at the right, and the arrows point the way the list reads.
    navButton("⏭", QStringLiteral("اولين"), -2);
    navButton("▶", QStringLiteral("قبلي"), -1);
    navButton("◀", QStringLiteral("بعدي"), 1);
    navButton("⏮", QStringLiteral("آخرين"), 2);
    m_export = new QToolButton(this);
    m_export->setText(QStringLiteral("اکسل"));
    m_export->setToolTip(QStringLiteral("انتقال به اکسل"));
    connect(m_export, &QToolButton::clicked, this, &TfrmCheckSigns::onExportClick);
    nav->addWidget(m_export);
    nav->addStretch();

    auto* buttons = new QHBoxLayout;
    m_runButton = new QPushButton(QStringLiteral("كنترل"), this);
    m_stopButton = new QPushButton(QStringLiteral("توقف"), this);
    m_stopButton->setVisible(false);
    m_cancelButton = new QPushButton(QStringLiteral("انصراف"), this);
    connect(m_runButton, &QPushButton::clicked, this, &TfrmCheckSigns::runClick);
    connect(m_stopButton, &QPushButton::clicked, this, &TfrmCheckSigns::stopClick);
    // Inside the main window the whole child window closes, not only the form in its frame.
    connect(m_cancelButton, &QPushButton::clicked, this, [this] {
        if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
            frame->close();
        else
            close();
    });
    buttons->addWidget(m_runButton);
    buttons->addWidget(m_stopButton);
    buttons->addStretch();
    buttons->addWidget(m_cancelButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_progress);
    layout->addWidget(m_grid, 1);
    layout->addWidget(m_memo);
    layout->addLayout(nav);
    layout->addLayout(buttons);
}

int TfrmCheckSigns::shownCount(int led) const
{
    return m_leds[led]->intValue();
}

void TfrmCheckSigns::showCounters()
{
    m_leds[1]->display(m_run->failed());
    m_leds[2]->display(m_run->correct());
    // In other states the bar keeps its value; finishRun fills it itself. The position is capped
    // because QProgressBar ignores values outside its range.
    if (m_run->state() == CheckSignsRun::State::Checking ||
        m_run->state() == CheckSignsRun::State::Paused)
        m_progress->setValue(qMin(m_run->position(), m_progress->maximum()));
}

void TfrmCheckSigns::setRunning(bool running)
{
    m_runButton->setEnabled(!running);
    m_stopButton->setVisible(running);
    m_stopButton->setEnabled(running);
}

// Starts a new run or continues a paused one. The work itself begins with the first tick, after
// this method has returned.
void TfrmCheckSigns::runClick()
{
    if (m_run->isBusy()) return;
    // Asked before anything is reset, so a refusal leaves the counters and the bar as they were.
    // An empty hook lets the run go on.
    if (m_hooks.ensureYearUnchanged && !m_hooks.ensureYearUnchanged()) return;
    // Read before start(), which may change the state. A resumed run keeps its row count and bar;
    // a new one resets both.
    const bool resuming = m_run->state() == CheckSignsRun::State::Paused;
    if (!resuming) {
        // A finished run read the rows again: the next one goes over what is left.
        m_leds[0]->display(m_run->rowCount());
        m_progress->setMaximum(qMax(1, m_run->rowCount()));
        m_progress->setValue(0);
    }
    if (!m_run->start()) return;
    m_model->sync(m_run->errors());
    m_noticeShown = false;
    setRunning(true);
    showCounters();
    m_timer->start();
}

void TfrmCheckSigns::stopClick()
{
    // Only the run is told. The buttons and the caption change when the next tick finds the state
    // Paused.
    m_run->pause();
}

// One time slice of the run. The exits for pause, completion and a database error leave the timer
// unarmed, which is what ends the ticking.
void TfrmCheckSigns::tick()
{
    try {
        QElapsedTimer clock;
        clock.start();
        do {
            // Read again before every step, since a step can move the run into another state.
            const auto state = m_run->state();
            // The rest of the slice is given up here; runClick arms the timer again.
            if (state == CheckSignsRun::State::Paused) {
                setRunning(false);
                m_runButton->setText(QStringLiteral("ادامه"));
                m_model->sync(m_run->errors());
                showCounters();
                return;
            }
            if (state == CheckSignsRun::State::Completed) {
                finishRun();
                return;
            }
            // The flag is set even when there are no headers to number, so the list is looked at
            // once after each start. The notice goes out before the first numbering step of that
            // start.
            if (state == CheckSignsRun::State::Numbering && !m_noticeShown) {
                m_noticeShown = true;
                if (!m_run->headersToNumber().isEmpty() && m_hooks.trayNotice)
                    m_hooks.trayNotice(
                        QString::fromUtf8(kTrayTitle),
                        QStringLiteral("سيستم درحال ثبت شماره دبيرخانه سربرگ هاي تاييد شده "
                                       "ميباشد  . لطفا صبر كنيد...."));
            }
            m_run->step();
        } while (clock.elapsed() < m_sliceMs);
    } catch (const db::DbError& e) {
        // The run is abandoned and the buttons are restored before the message appears, so the
        // window behind it already shows the stopped state.
        m_run->abandon();
        setRunning(false);
        m_runButton->setText(QStringLiteral("كنترل"));
        m_model->sync(m_run->errors());
        showCounters();
        ShowMessageWithDetails(db::FormatDbErrorText(m_a, e.text()), e.text());
        return;
    }
    // The list and counters are refreshed once per slice rather than once per row, which keeps
    // drawing cheap on long runs.
    m_model->sync(m_run->errors());
    showCounters();
    m_timer->start();
}

void TfrmCheckSigns::finishRun()
{
    m_model->sync(m_run->errors());
    showCounters();
    if (!m_run->headersToNumber().isEmpty() && m_hooks.trayNotice)
        m_hooks.trayNotice(QString::fromUtf8(kTrayTitle),
                           QStringLiteral(" شماره دبيرخانه  %1 عدد از سربرگهاي ابلاغ بروزآوري شد ")
                               .arg(m_run->numbered()));
    setRunning(false);
    // Kept disabled until the closing messages are done, so a new run cannot be started from the
    // button in between.
    m_runButton->setEnabled(false);
    m_runButton->setText(QStringLiteral("كنترل"));
    m_cancelButton->setText(QStringLiteral("خروج"));
    // the bar shows the whole run done until the next run begins
    m_progress->setValue(m_progress->maximum());
    if (!m_run->numberingMessage().isEmpty()) ShowPersianMessage(m_run->numberingMessage());
    ShowPersianMessage(QStringLiteral("کنترل ابلاغها تمام شد"));
    m_runButton->setEnabled(true);
    // Comes last, so the log row is written after the closing messages, and only when the caller
    // asked for it.
    if (m_logRun && !m_run->writeLog()) showLogFailure();
}

void TfrmCheckSigns::showLogFailure()
{
    ShowPersianMessage(QStringLiteral("خطا در درج Log"));
}

void TfrmCheckSigns::showCurrentMessage()
{
    // Without a current row the index gives row -1; when line() returns null the memo is emptied.
    const CheckSignsError* e = m_model->line(m_grid->currentIndex().row());
    m_memo->setPlainText(e ? e->message : QString());
}

bool TfrmCheckSigns::exportErrors(const QString& path)
{
    try {
        platform::writeXlsx(path, errorListTable(m_run->errors()));
        return true;
    } catch (const platform::XlsxError& e) {
        ShowMessageWithDetails(QStringLiteral("خطا در ايجاد فايل اکسل"), e.text());
        return false;
    }
}

void TfrmCheckSigns::onExportClick()
{
    const QString path =
        QFileDialog::getSaveFileName(this, QStringLiteral("انتقال به اکسل"),
                                     platform::dialogStartPath(QStringLiteral("ErrorList.xlsx")),
                                     QStringLiteral("Excel (*.xlsx)"));
    // A cancelled file dialog returns an empty path.
    if (path.isEmpty()) return;
    // The ending is added only when it is missing in any case: "list" becomes "list.xlsx", while
    // "LIST.XLSX" stays as it is.
    exportErrors(path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive)
                     ? path
                     : path + QStringLiteral(".xlsx"));
}

void TfrmCheckSigns::errorListDblClick()
{
    // Stays null when no row is current or the row has no person code; the hook then opens the
    // form with its default filter.
    QVariant person;
    if (const CheckSignsError* e = m_model->line(m_grid->currentIndex().row()))
        if (!e->personCode.isNull() && !e->personCode.toString().isEmpty()) person = e->personCode;
    if (!m_hooks.openLetters) return;
    QProgressBar* wait = CreateWaitProgress(15, this);
    const bool found = m_hooks.openLetters(person, m_session.YearId);
    // The wait bar is removed before the message, so it does not stay up while the user reads it.
    CloseWaitProgress(wait);
    if (!found) ShowPersianMessage(QStringLiteral("هيچ ابلاغي پيدا نشد "));
}

void TfrmCheckSigns::FormActivate()
{
    // Coming back to a paused run does not resume it; that is left to the button.
    if (!m_autoRun || !m_autoRunArmed || m_run->isBusy() ||
        m_run->state() == CheckSignsRun::State::Paused)
        return;
    // Cleared before maximising and running, since either can bring further activations that would
    // otherwise enter here again.
    m_autoRunArmed = false;
    if (QWidget* frame = parentWidget(); frame && frame->inherits("QMdiSubWindow"))
        frame->showMaximized();
    else if (isWindow())
        showMaximized();
    // Paints at once, so the window is on screen before the run begins.
    repaint();
    runClick();
}

// Sets the flag again, so with m_autoRun each later return to the window starts another run.
void TfrmCheckSigns::FormDeactivate()
{
    // Leaving for a dialog of the run (its messages) does not start another run on return.
    if (!QApplication::activeModalWidget()) m_autoRunArmed = true;
}

void TfrmCheckSigns::closeEvent(QCloseEvent* e)
{
    // A run stops between two rows (or two headers): every step is its own transaction, and
    // the headers left without a number are numbered by the next run.
    m_timer->stop();
    if (m_run->isBusy()) m_run->abandon();
    QWidget::closeEvent(e);
}

bool TfrmCheckSigns::event(QEvent* e)
{
    // Inside an MDI area the area reports activation (see openCheckSigns).
    if (!isWindow()) return QWidget::event(e);
    switch (e->type()) {
    case QEvent::WindowActivate:
        FormActivate();
        break;
    case QEvent::WindowDeactivate:
        FormDeactivate();
        break;
    default:
        break;
    }
    // The base class still receives the event, after the activation handlers have run.
    return QWidget::event(e);
}

} // namespace letters
