#include "db/kept_connections.h"
#include "platform/heap_tuning.h"
#include "platform/private_files.h"
#include "shell/app_setup.h"
#include "shell/command_line.h"
#include "shell/main_window.h"

#include <QApplication>

int main(int argc, char** argv)
{
    platform::tuneHeap();
    if (const std::optional<int> code = shell::runCommandLine(argc, argv)) return *code;
    QApplication app(argc, argv);
    // Temporary folders of instances that were killed hold personal data: gone at the next start.
    platform::removeLeftTempFolders();
    shell::setupApplication();
    shell::Tadmin admin;
    admin.FormCreate();
    // The login runs as the window is about to show, and the window appears once it is done.
    admin.FormShow();
    if (admin.terminated()) return admin.exitCode();
    admin.showMaximized();
    const int code = app.exec();
    // No worker keeps a connection past the application.
    db::closeKeptConnections();
    return code;
}
