#include "shell/app_setup.h"
#include "shell/main_window.h"

#include <QApplication>
#include <cstdio>
#include <cstring>

namespace {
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
} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--init-demo") == 0)
            return initDemo(argc, argv);
    QApplication app(argc, argv);
    shell::setupApplication();
    shell::Tadmin admin;
    admin.FormCreate();
    admin.show();
    admin.FormShow();
    if (admin.terminated())
        return admin.exitCode();
    return app.exec();
}
