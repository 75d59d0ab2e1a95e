#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QThread>
#include <QTime>
#include <atomic>
#include <functional>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace db
{
class Connection;
}
namespace foundation
{
struct Session;
}

namespace need
{

class TFRMwait_Need;

// The need run of one region and year on a connection of its own (a clone of the session's,
// opened in the thread); every change to the window is handed to the main thread.
class RunNeedThread : public QThread
{
    Q_OBJECT

public:
    RunNeedThread(const db::Connection& source, int regionId, int yearId, TFRMwait_Need* form);

    bool success() const { return m_success; }
    QString effectiveDate() const { return m_effectiveDate; }

protected:
    void run() override; // Execute

private:
    void toWindow(std::function<void()> call);

    const db::Connection& m_source;
    int m_region, m_year;
    TFRMwait_Need* m_form;
    std::atomic_bool m_success{false};
    QString m_effectiveDate;
};

// "محاسبه نياز": runs the region's need computation and shows its steps, their durations, the
// effective date and any error. Closing is refused while a run has not ended.
class TFRMwait_Need : public QDialog
{
    Q_OBJECT

public:
    TFRMwait_Need(db::Connection& a, foundation::Session& s, QWidget* parent = nullptr);
    ~TFRMwait_Need() override;

    // Refreshes the main window's change indicator after a successful run (its message
    // included); set by the shell.
    std::function<void(bool changed)> indicatorRefreshed;

    static QStringList stepCaptions();

    QPushButton* btnCalc = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnExit = nullptr;
    QList<QCheckBox*> steps;
    QLabel* arrow = nullptr;
    QProgressBar* busy = nullptr;
    QPlainTextEdit* log = nullptr;
    QLabel* lblDate = nullptr;
    QLabel* lblTime = nullptr;
    QLabel* lblError = nullptr;
    QProgressBar* progress = nullptr;

    bool running() const;
    bool canClose() const { return m_canClose; }
    RunNeedThread* thread() const { return m_thread; }

    // Back to idle for the next showing (the window is kept); nothing while a run goes on.
    void prepare();
    // "محاسبه"
    void startRun();

    // Calls of the run, on the main thread.
    void StepNeedProgress();
    void ShowEffectiveDate(const QString& date);
    void FinishNeedRun(bool success);
    void RefreshChangeIndicator();
    void stepBegins(int step);
    void stepEnds(int step, const QString& line);
    void runFailed(const QString& message);

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    void showEvent(QShowEvent* event) override;

private:
    void tickTime();

    db::Connection& m_a;
    foundation::Session& m_s;
    RunNeedThread* m_thread = nullptr;
    QTimer* m_timer = nullptr;
    QTime m_stepStart;
    bool m_timing = false;
    bool m_canClose = false;
};

} // namespace need
