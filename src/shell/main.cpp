#include "db/kept_connections.h"
#include "exchange/site/link_settings.h"
#include "platform/config_paths.h"
#include "platform/heap_tuning.h"
#include "platform/private_files.h"
#include "shell/app_setup.h"
#include "shell/main_window.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// Creates the demo installation without a display, for scripts/run.
int initDemo(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString error = shell::ensureDemoInstallation();
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    return 0;
}

// Points the installation's empty site endpoints at the demo site, for scripts/site.
int useDemoSite(int argc, char** argv, int port)
{
    QCoreApplication app(argc, argv);
    if (!platform::ensureFolder(platform::configFolder()) ||
        !exchange::pointEmptyEndpointsAt(platform::datIniPath(), QStringLiteral("127.0.0.1"),
                                         port)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(platform::datIniPath()));
        return 1;
    }
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    platform::tuneHeap();
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--init-demo") == 0) return initDemo(argc, argv);
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--use-demo-site") == 0)
            return useDemoSite(argc, argv, std::atoi(argv[i + 1]));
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
