#pragma once

#include "letters/check_signs_hooks.h"
#include "letters/check_signs_run.h"

#include <QWidget>
#include <memory>

class QLCDNumber;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class QTimer;
class QToolButton;

namespace letters
{

class CheckSignsErrorModel;

// The batch check window: counters, progress, the error list and the run, pause and close
// buttons. The run goes on in timer steps, so the window repaints and "توقف" is heard
// between rows without nested event processing.
class TfrmCheckSigns : public QWidget
{
    Q_OBJECT

public:
    // `filter` selects rows of b_significations_v beyond the unconfirmed rows of the
    // session's region; `logRun` asks for the "CheckSigns" log row after a completed run;
    // `autoRun` starts a run when the window is activated.
    TfrmCheckSigns(QWidget* owner, db::Connection& a, const foundation::Session& session,
                   const SignFilter& filter, bool logRun, bool autoRun, CheckSignsHooks hooks = {});
    ~TfrmCheckSigns() override;

    CheckSignsRun& run() { return *m_run; }
    CheckSignsErrorModel* errorModel() const { return m_model; }
    QTableView* errorGrid() const { return m_grid; }
    QPushButton* runButton() const { return m_runButton; }
    QPushButton* stopButton() const { return m_stopButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    QToolButton* exportButton() const { return m_export; }
    QPlainTextEdit* messageMemo() const { return m_memo; }
    QProgressBar* progress() const { return m_progress; }
    int shownCount(int led) const; // 0 rows, 1 with errors, 2 correct

    // Writes the error list to an .xlsx file; false (and a message) when it failed.
    bool exportErrors(const QString& path);
    // The activation of the window (the MDI area's or its own).
    void FormActivate();
    void FormDeactivate();
    // Steps of one timer tick: rows are checked for about this long before the window
    // repaints (0 checks one row per tick).
    void setSliceMs(int ms) { m_sliceMs = ms; }

public slots:
    void runClick();
    void stopClick();
    void errorListDblClick();

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void buildUi();
    void tick();
    void finishRun();
    void showCounters();
    void setRunning(bool running);
    void showLogFailure();
    void onExportClick();
    void showCurrentMessage();

    db::Connection& m_a;
    const foundation::Session& m_session;
    CheckSignsHooks m_hooks;
    std::unique_ptr<CheckSignsRun> m_run;
    bool m_logRun;
    bool m_autoRun;
    bool m_autoRunArmed = true;
    bool m_noticeShown = false;
    int m_sliceMs = 30;

    QLCDNumber* m_leds[3] = {};
    QProgressBar* m_progress = nullptr;
    QPushButton* m_runButton = nullptr;
    QPushButton* m_stopButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QTableView* m_grid = nullptr;
    QPlainTextEdit* m_memo = nullptr;
    QToolButton* m_export = nullptr;
    CheckSignsErrorModel* m_model = nullptr;
    QTimer* m_timer = nullptr;
};

} // namespace letters
