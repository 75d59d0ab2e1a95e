#include "shell/app_setup.h"
#include "shell/main_window.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    shell::setupApplication();
    if (app.arguments().contains(QStringLiteral("--init-demo"))) {
        const QString error = shell::ensureDemoInstallation();
        if (!error.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        return 0;
    }
    shell::Tadmin admin;
    admin.FormCreate();
    admin.show();
    admin.FormShow();
    if (admin.terminated())
        return admin.exitCode();
    return app.exec();
}
