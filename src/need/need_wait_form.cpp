/*
 * Runs a long computation in a worker thread while a dialog shows its steps, the elapsed time and
 * the outcome. startRun creates the thread, and toWindow turns each report of its run() into a
 * queued call, so the widgets are touched on the main thread alone. A run ends in FinishNeedRun,
 * after a failure by way of runFailed. Leaving the dialog depends on m_canClose together with
 * running(), which closeEvent and reject both test. The dialog can be shown again, but prepare()
 * must first bring it back to idle.
 */
#include "need/need_wait_form.h"

#include "core/session.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "server/need/need_run.h"
#include "widgets/persian_dialogs.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace need
{

namespace
{
// The arrow stands at kArrowTop + step * kStepHeight: 7 for step 0, 32 for step 1 and 157 for step
// 6. The check boxes use the same height per step, so the arrow stays level with its box.
constexpr int kArrowTop = 7;
constexpr int kStepHeight = 25;
constexpr int kProgressStart = 50;
constexpr int kProgressPoints = 8;
} // namespace

// The source is held by reference and cloned later in run(), so it must outlive the thread.
RunNeedThread::RunNeedThread(const db::Connection& source, int regionId, int yearId,
                             TFRMwait_Need* form)
    : QThread(form), m_source(source), m_region(regionId), m_year(yearId), m_form(form)
{
}

void RunNeedThread::toWindow(std::function<void()> call)
{
    // Queued with the window as context: a call to a window that is gone is dropped.
    QMetaObject::invokeMethod(m_form, std::move(call), Qt::QueuedConnection);
}

void RunNeedThread::run()
{
    m_success = false;
    TFRMwait_Need* form = m_form;
    try {
        std::unique_ptr<db::Connection> a = m_source.clone();
        server::NeedRunEvents events;
        events.progress = [&] { toWindow([form] { form->StepNeedProgress(); }); };
        events.effectiveDate = [&](const QString& date) {
            m_effectiveDate = date;
            // The inner lambda takes its own copy of the date, since the queued call may run after
            // this callback has returned.
            toWindow([form, date] { form->ShowEffectiveDate(date); });
        };
        events.stepBegins = [&](int step) { toWindow([form, step] { form->stepBegins(step); }); };
        events.stepEnds = [&](int step, const QString& line) {
            toWindow([form, step, line] { form->stepEnds(step, line); });
        };
        server::runNeed(*a, m_region, m_year, events);
        m_success = true;
        // Both calls travel in one queued call, so the indicator is refreshed after FinishNeedRun
        // has closed the window and shown its message.
        toWindow([form] {
            form->FinishNeedRun(true);
            form->RefreshChangeIndicator();
        });
    } catch (const db::DbError& e) {
        // The text is copied out because e is gone by the time the queued call runs. An exception
        // that left run() would end the program.
        const QString text = e.text();
        toWindow([form, text] {
            form->runFailed(text);
            form->FinishNeedRun(false);
        });
    } catch (const std::exception& e) {
        const QString text = QString::fromStdString(e.what());
        toWindow([form, text] {
            form->runFailed(text);
            form->FinishNeedRun(false);
        });
    }
}

TFRMwait_Need::TFRMwait_Need(db::Connection& a, foundation::Session& s, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowStaysOnTopHint),
      m_a(a), m_s(s)
{
    setObjectName(QStringLiteral("FRMwait_Need"));
    setWindowTitle(QStringLiteral("محاسبه نياز"));
    setLayoutDirection(Qt::RightToLeft);
    setFixedSize(620, 400);

    auto* main = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("pnlSteps"));
    // The height is written for seven steps: 7 * 25 + 12 = 187, with the last box reaching from
    // 155 to 177. A further caption in stepCaptions() needs a higher panel.
    panel->setFixedSize(300, 7 * kStepHeight + 12);
    const QStringList captions = stepCaptions();
    for (int i = 0; i < captions.size(); ++i) {
        auto* box = new QCheckBox(captions[i], panel);
        box->setObjectName(QStringLiteral("chkStep%1").arg(i + 1));
        box->setGeometry(10, 5 + i * kStepHeight, 260, 22);
        box->setEnabled(false);
        // A box is enabled once its step begins, so being disabled does not keep the user from
        // ticking it; ignoring the mouse and the focus does.
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        box->setFocusPolicy(Qt::NoFocus);
        steps << box;
    }
    arrow = new QLabel(QStringLiteral("◄"), panel);
    arrow->setObjectName(QStringLiteral("imgArrow"));
    arrow->setGeometry(272, kArrowTop, 24, 20);
    arrow->hide();
    top->addWidget(panel);

    auto* right = new QVBoxLayout;
    log = new QPlainTextEdit(this);
    log->setObjectName(QStringLiteral("memLog"));
    log->setReadOnly(true);
    right->addWidget(log, 1);
    busy = new QProgressBar(this);
    busy->setObjectName(QStringLiteral("aniBusy"));
    // An empty range makes the bar move without showing a share done.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setMaximumHeight(10);
    busy->hide();
    right->addWidget(busy);
    top->addLayout(right, 1);
    main->addLayout(top, 1);

    lblDate = new QLabel(this);
    lblDate->setObjectName(QStringLiteral("lblDate"));
    lblDate->hide();
    lblTime = new QLabel(this);
    lblTime->setObjectName(QStringLiteral("lblTime"));
    lblError = new QLabel(this);
    lblError->setObjectName(QStringLiteral("lblError"));
    lblError->setWordWrap(true);
    lblError->setStyleSheet(QStringLiteral("color: #c00000"));
    lblError->hide();
    main->addWidget(lblDate);
    main->addWidget(lblTime);
    main->addWidget(lblError);
    progress = new QProgressBar(this);
    progress->setObjectName(QStringLiteral("pbProgress"));
    // The run advances the bar from 50 by one at each of its eight points: the bar spans those,
    // so it shows nothing done before the run and all done at its end.
    progress->setRange(kProgressStart, kProgressStart + kProgressPoints);
    progress->setValue(kProgressStart);
    main->addWidget(progress);

    auto* buttons = new QHBoxLayout;
    btnCalc = new QPushButton(QStringLiteral("محاسبه"), this);
    btnCalc->setObjectName(QStringLiteral("btnCalc"));
    btnCancel = new QPushButton(QStringLiteral("انصراف"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnExit = new QPushButton(QStringLiteral("خروج"), this);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    btnExit->hide();
    buttons->addStretch();
    buttons->addWidget(btnCalc);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnExit);
    main->addLayout(buttons);

    connect(btnCalc, &QPushButton::clicked, this, [this] { startRun(); });
    // The permission is set before close(), since closeEvent would otherwise ignore the request.
    const auto leave = [this] {
        m_canClose = true;
        close();
    };
    connect(btnCancel, &QPushButton::clicked, this, leave);
    connect(btnExit, &QPushButton::clicked, this, leave);
    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, [this] { tickTime(); });
    m_timer->start();
}

// Blocks until a run in progress has ended, because destroying a running QThread aborts the
// program. The base class then deletes the thread as a child of the window.
TFRMwait_Need::~TFRMwait_Need()
{
    if (m_thread) m_thread->wait();
}

// The position in this list is the step number the run reports, and the length of the list tells
// stepEnds which step is the last.
QStringList TFRMwait_Need::stepCaptions()
{
    return {QStringLiteral("حذف تراز جاري"),
            QStringLiteral("محاسبه نياز بر اساس درجه بندي"),
            QStringLiteral("محاسبه نياز ساعات تدريس آموزشي"),
            QStringLiteral("محاسبه نياز قوانين جديد ساماندهي"),
            QStringLiteral("محاسبه نياز قوانين ساماندهي منطقه اي"),
            QStringLiteral("محاسبه نياز موارد ديگر"),
            QStringLiteral("ساخت گزارش تراز")};
}

bool TFRMwait_Need::running() const
{
    return m_thread && m_thread->isRunning();
}

void TFRMwait_Need::prepare()
{
    if (running()) return;
    // Withdraws the permission left from the previous closing.
    m_canClose = false;
    m_timing = false;
    for (QCheckBox* box : steps) {
        box->setChecked(false);
        box->setEnabled(false);
    }
    log->clear();
    lblDate->hide();
    lblTime->clear();
    lblError->hide();
    progress->setValue(kProgressStart);
    arrow->hide();
    busy->hide();
    btnCalc->show();
    btnCalc->setEnabled(true);
    btnCancel->show();
    btnCancel->setEnabled(true);
    btnExit->hide();
}

void TFRMwait_Need::startRun()
{
    if (running()) return;
    btnCalc->setEnabled(false);
    btnCancel->setEnabled(false);
    busy->show();
    arrow->move(arrow->x(), kArrowTop);
    arrow->show();
    m_stepStart = QTime::currentTime();
    m_timing = true;
    // running() was false above, so a thread found here has ended and may be deleted. On the first
    // run the pointer is null and nothing happens.
    delete m_thread;
    m_thread = new RunNeedThread(m_a, m_s.RegionId, m_s.YearId, this);
    m_thread->start();
}

// QProgressBar ignores a value outside its range: eight points take it from 50 to 58, and a ninth
// would leave it at 58.
void TFRMwait_Need::StepNeedProgress()
{
    progress->setValue(progress->value() + 1);
}

void TFRMwait_Need::ShowEffectiveDate(const QString& date)
{
    lblDate->setText(QStringLiteral("تاريخ موثر در محاسبه بر اساس سال تحصيلي: ") + date);
    lblDate->show();
}

void TFRMwait_Need::stepBegins(int step)
{
    if (step >= 0 && step < steps.size()) steps[step]->setEnabled(true);
}

// Steps have to end in order, since the arrow moves one row down from where it stands and not to
// the row of the given step. A step outside the list is ignored.
void TFRMwait_Need::stepEnds(int step, const QString& line)
{
    if (step < 0 || step >= steps.size()) return;
    steps[step]->setChecked(true);
    if (!line.isEmpty()) log->appendPlainText(line);
    // The clock restarts here, so the time shown is that of the current step and not of the whole
    // run.
    m_stepStart = QTime::currentTime();
    if (step + 1 < steps.size()) {
        arrow->move(arrow->x(), arrow->y() + kStepHeight);
        return;
    }
    m_timing = false;
    lblTime->setText(QStringLiteral("محاسبات تمام شد"));
    busy->hide();
    arrow->hide();
}

// The arrow is left in place and so still marks the step that did not end. The last time shown
// stays too, as ticks no longer change it.
void TFRMwait_Need::runFailed(const QString& message)
{
    m_timing = false;
    busy->hide();
    lblError->setText(message);
    lblError->show();
}

// After a failure the window stays open with its error, and the exit button is what then permits
// closing.
void TFRMwait_Need::FinishNeedRun(bool success)
{
    btnCalc->hide();
    btnCancel->hide();
    btnExit->show();
    if (!success) return;
    // The window stays on top of the others: it closes before its messages, which it would
    // otherwise cover while they wait for an answer. The thread is about to end.
    if (m_thread) m_thread->wait();
    m_canClose = true;
    close();
    ShowPersianMessage(QStringLiteral("محاسبه نياز با موفقيت انجام شد"));
}

// When the query fails, the session's flag and the indicator keep their former values. The flag is
// stored before the callback, which therefore finds the new value in the session.
void TFRMwait_Need::RefreshChangeIndicator()
{
    bool changed = false;
    try {
        changed = server::needChangeIndicator(m_a, m_s.RegionId, m_s.YearId);
    } catch (const db::DbError& e) {
        ShowPersianMessage(e.text());
        return;
    }
    m_s.OrgDetailsChanged = changed;
    if (indicatorRefreshed) indicatorRefreshed(changed);
    if (changed)
        ShowPersianMessage(QStringLiteral("آمار دانش آموزي واحد هاي سازماني تغيير د اشته است "
                                          "لذا بايد محاسبات دوباره انجام شود "));
}

void TFRMwait_Need::tickTime()
{
    if (!m_timing) return;
    // A step that crosses midnight gives a negative difference, shown as 00:00:00; 75 seconds give
    // 00:01:15.
    const int s = m_stepStart.secsTo(QTime::currentTime());
    lblTime->setText(QTime(0, 0).addSecs(qMax(0, s)).toString(QStringLiteral("hh:mm:ss")));
}

void TFRMwait_Need::closeEvent(QCloseEvent* event)
{
    if (!m_canClose || running()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Escape arrives here without passing closeEvent, so the test is repeated. QDialog::closeEvent
// also calls reject() on a visible dialog, so a stricter test here would keep the window open.
void TFRMwait_Need::reject()
{
    if (m_canClose && !running()) QDialog::reject();
}

void TFRMwait_Need::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Centred at each showing, as the window may have been moved before. On a free area of 1920 by
    // 1040 at the origin, (959, 519) - (309, 199) puts it at (650, 320).
    if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    btnCalc->setFocus();
}

} // namespace need
