/*
 * Wraps the restore and the index rebuild in dialogs, and tells the main window through a
 * CommandOutcome how they ended. The restore asks before it touches anything: right, file and
 * confirmation must all pass before the progress window opens. Database errors become messages
 * here. After a failed restore the connection `a` decides, except for the master database case:
 * still open means Failed, closed means EndProgram.
 */
#include "shell/maintenance_commands.h"

#include "core/abort.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "platform/config_paths.h"
#include "shell/maintenance/database_maintenance.h"
#include "shell/maintenance/maintenance_texts.h"
#include "shell/path_dialog.h"
#include "shell/session_rank.h"
#include "widgets/persian_dialogs.h"

#include <QApplication>
#include <QProgressBar>
#include <QWidget>

namespace shell
{

using namespace maintenance;

namespace
{

// A tray notice carries no severity, so `type` counts only for the message box.
void tell(const TrayNotice& notice, const QString& text, MsgDlgType type)
{
    if (notice)
        notice(texts::noticeTitle(), text);
    else
        PersianMessageDlg(text, type, MsgDlgButton::OK);
}

// The progress window, closed on every way out.
class Progress
{
public:
    Progress(int maximum, QWidget* owner) : m_bar(CreateWaitProgress(maximum, owner)) {}
    ~Progress() { close(); }
    void step()
    {
        // Stops at the maximum, so a surplus step changes nothing: a bar at 5 of 5 stays at 5.
        if (m_bar) m_bar->setValue(qMin(m_bar->maximum(), m_bar->value() + 1));
    }
    void close()
    {
        CloseWaitProgress(m_bar);
        // Makes a later step() do nothing.
        m_bar = nullptr;
    }

private:
    QProgressBar* m_bar;
};

} // namespace

CommandOutcome restoreDatabaseCommand(db::Connection& a, const foundation::Session& s,
                                      QWidget* parent, const TrayNotice& notice)
{
    try {
        checkWholeDatabaseRight(s);
    } catch (const Abort& e) {
        PersianMessageDlg(e.message(), MsgDlgType::Error, MsgDlgButton::OK);
        return CommandOutcome::Cancelled;
    }
    const QString file =
        chooseMaintenanceFile(parent, texts::restorePrompt(), platform::dialogStartPath(), false);
    if (file.trimmed().isEmpty()) return CommandOutcome::Cancelled;
    if (PersianRemovalDlg(texts::restoreQuestion(file), MsgDlgType::Warning) != ModalResult::Yes)
        return CommandOutcome::Cancelled;

    Progress progress(kRestoreSteps, parent);
    RestoreOptions options;
    // `progress` is captured by reference; it is declared before `options` and so outlives it.
    options.advance = [&progress] { progress.step(); };
    // Lets the progress window repaint while the restore keeps this thread busy; other pending
    // events are handled here too.
    options.idle = [] { QApplication::processEvents(); };
    try {
        restoreDatabase(a, file, options);
    } catch (const MaintenanceError& e) {
        // Closed before a message opens, as the destructor would run only after the user has
        // answered it.
        progress.close();
        switch (e.failure()) {
        case Failure::InUse:
            tell(notice, e.text(), MsgDlgType::Warning);
            break;
        case Failure::MasterDatabase:
            PersianMessageDlg(e.text(), MsgDlgType::Error, MsgDlgButton::OK);
            // Ends the program even if `a` is open, unlike the other failures.
            return CommandOutcome::EndProgram;
        default:
            ShowMessageWithDetails(e.text(), e.details(), MsgDlgButton::OK);
            break;
        }
        return a.isOpen() ? CommandOutcome::Failed : CommandOutcome::EndProgram;
    } catch (const db::DbError& e) {
        // Reopening the connection failed (its afterConnect checks included).
        progress.close();
        ShowMessageWithDetails(texts::restoreFailed(), e.text(), MsgDlgButton::OK);
        return a.isOpen() ? CommandOutcome::Failed : CommandOutcome::EndProgram;
    } catch (const std::exception& e) {
        progress.close();
        ShowMessageWithDetails(texts::restoreFailed(), QString::fromLocal8Bit(e.what()),
                               MsgDlgButton::OK);
        return a.isOpen() ? CommandOutcome::Failed : CommandOutcome::EndProgram;
    }
    progress.close();
    tell(notice, texts::restoreDone(), MsgDlgType::Information);
    return CommandOutcome::Done;
}

CommandOutcome rebuildIndexesCommand(db::Connection& a, QWidget* waitLabel)
{
    if (!a.isOpen()) return CommandOutcome::Cancelled;
    if (waitLabel) waitLabel->show();
    // Paints the label now, as rebuildIndexes() keeps this thread busy until it returns.
    QApplication::processEvents();
    bool ok = true;
    try {
        rebuildIndexes(a);
    } catch (const db::DbError&) {
        // Only noted here, so that the label is hidden before the message box opens.
        ok = false;
    }
    if (waitLabel) waitLabel->hide();
    if (ok) {
        PersianMessageDlg(texts::reindexDone(), MsgDlgType::Confirmation, MsgDlgButton::OK);
        return CommandOutcome::Done;
    }
    PersianMessageDlg(texts::reindexFailed(), MsgDlgType::Warning, MsgDlgButton::OK);
    return CommandOutcome::Failed;
}

} // namespace shell
