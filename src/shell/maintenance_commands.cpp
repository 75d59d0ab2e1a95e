#include "shell/maintenance_commands.h"

#include "db/connection.h"
#include "db/db_error.h"
#include "shell/maintenance/database_maintenance.h"
#include "shell/maintenance/maintenance_texts.h"

#include <QApplication>
#include <QFileDialog>
#include <QWidget>

namespace shell
{

using namespace maintenance;

namespace
{

void tell(const TrayNotice& notice, QWidget* parent, const QString& text, MessageKind kind)
{
    if (notice)
        notice(texts::noticeTitle(), text);
    else
        showMaintenanceMessage(parent, text, kind);
}

} // namespace

CommandOutcome restoreDatabaseCommand(db::Connection& a, QWidget* parent, const TrayNotice& notice)
{
    const QString file = QFileDialog::getOpenFileName(parent, texts::restorePrompt());
    if (file.trimmed().isEmpty()) return CommandOutcome::Cancelled;

    WaitProgress progress(parent, kRestoreSteps);
    RestoreOptions options;
    options.advance = [&progress] { progress.step(); };
    options.idle = [] { QApplication::processEvents(); };
    try {
        restoreDatabase(a, file, options);
    } catch (const MaintenanceError& e) {
        progress.close();
        switch (e.failure()) {
        case Failure::InUse:
            tell(notice, parent, e.text(), MessageKind::Warning);
            break;
        case Failure::MasterDatabase:
            showMaintenanceMessage(parent, e.text(), MessageKind::Error);
            return CommandOutcome::EndProgram;
        default:
            showMaintenanceMessageWithDetails(parent, e.text(), e.details());
            break;
        }
        return a.isOpen() ? CommandOutcome::Failed : CommandOutcome::EndProgram;
    } catch (const db::DbError& e) {
        // Reopening the connection failed (its afterConnect checks included).
        progress.close();
        showMaintenanceMessageWithDetails(parent, texts::restoreFailed(), e.text());
        return a.isOpen() ? CommandOutcome::Failed : CommandOutcome::EndProgram;
    } catch (const std::exception& e) {
        progress.close();
        showMaintenanceMessageWithDetails(parent, texts::restoreFailed(),
                                          QString::fromLocal8Bit(e.what()));
        return a.isOpen() ? CommandOutcome::Failed : CommandOutcome::EndProgram;
    }
    progress.close();
    tell(notice, parent, texts::restoreDone(), MessageKind::Information);
    return CommandOutcome::Done;
}

CommandOutcome rebuildIndexesCommand(db::Connection& a, QWidget* parent, QWidget* waitLabel)
{
    if (!a.isOpen()) return CommandOutcome::Cancelled;
    if (waitLabel) waitLabel->show();
    QApplication::processEvents();
    bool ok = true;
    try {
        rebuildIndexes(a);
    } catch (const db::DbError&) {
        ok = false;
    }
    if (waitLabel) waitLabel->hide();
    if (ok) {
        showMaintenanceMessage(parent, texts::reindexDone(), MessageKind::Confirmation);
        return CommandOutcome::Done;
    }
    showMaintenanceMessage(parent, texts::reindexFailed(), MessageKind::Warning);
    return CommandOutcome::Failed;
}

} // namespace shell
