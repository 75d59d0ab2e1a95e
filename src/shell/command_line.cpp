/*
 * Runs the commands that need no window and turns each into an exit code. The argument scan stops
 * at the first option it recognises and hands over to that option's handler; apart from the usage
 * text, a handler creates its own QCoreApplication before it touches settings or data. Results go
 * to stdout and errors to stderr. The codes are 0 for success, 1 for work that failed and 2 for
 * server arguments that are missing.
 */
#include "shell/command_line.h"

#include "core/ini_config.h"
#include "exchange/site/link_settings.h"
#include "platform/config_paths.h"
#include "shell/app_setup.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <termios.h>
#include <unistd.h>

namespace shell
{

namespace
{

void say(std::FILE* to, const QString& text)
{
    // The text is an argument and not the format, so a percent sign in a path or message is
    // printed as it stands.
    std::fprintf(to, "%s\n", text.toUtf8().constData());
}

// Needs no application object, and returns 0 because help that was asked for is a success.
int usage()
{
    say(stdout,
        QStringLiteral(
            "نحوه اجراي برنامه:\n"
            "  rezaroruzu\n"
            "      برنامه را با پنجره ورود به سيستم باز مي کند.\n"
            "  rezaroruzu --init-demo\n"
            "      پايگاه داده نمونه را در جايي که فايل تنظيمات نام برده است مي سازد (فايل SQLite "
            "در پوشه داده ها، يا پايگاه داده خالي روي سرور PostgreSQL) و پايگاه داده اي را که "
            "ساخته شده است تغيير نمي دهد.\n"
            "  rezaroruzu --use-server SERVER:PORT DATABASE LOGIN\n"
            "      سرور، پايگاه داده و کاربر پايگاه داده را در فايل تنظيمات مي نويسد؛ کلمه عبور "
            "کاربر از ورودي خوانده و به شکل رمز شده نوشته مي شود.\n"
            "  rezaroruzu --use-demo-site PORT\n"
            "      نشاني هاي خالي سايت را به سايت نمونه روي همين رايانه مي دهد.\n"
            "  rezaroruzu --help\n"
            "      همين راهنما.\n"
            "پوشه فايل تنظيمات: REZARORUZU_CONFIG؛ پوشه داده ها: REZARORUZU_DATA."));
    return 0;
}

// Creates the demo installation without a display, for scripts/run.
int initDemo(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // An empty string means success; other text is the message to print.
    const QString error = ensureDemoInstallation();
    if (!error.isEmpty()) {
        say(stderr, error);
        return 1;
    }
    return 0;
}

// Points the installation's empty site endpoints at the demo site, for scripts/site.
int useDemoSite(int argc, char** argv, int port)
{
    QCoreApplication app(argc, argv);
    // The folder has to exist before the ini can be written; when it cannot be made, the second
    // call is not reached.
    if (!platform::ensureFolder(platform::configFolder()) ||
        !exchange::pointEmptyEndpointsAt(platform::datIniPath(), QStringLiteral("127.0.0.1"),
                                         port)) {
        say(stderr, QStringLiteral("فايل تنظيمات %1 نوشته نشد").arg(platform::datIniPath()));
        return 1;
    }
    return 0;
}

// One line of standard input, not echoed when it is a terminal.
QString readPassword()
{
    // Only a terminal gets the prompt and the echo change. Piped input goes straight to the read,
    // so a script can supply the password.
    const bool terminal = isatty(STDIN_FILENO);
    termios kept{};
    if (terminal) {
        std::fprintf(stderr, "%s", QStringLiteral("کلمه عبور کاربر پايگاه داده: ").toUtf8().data());
        // The current settings are kept for the restore after the read; without it the user's
        // terminal would stay without echo.
        tcgetattr(STDIN_FILENO, &kept);
        termios quiet = kept;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    char line[1024] = {};
    // End of input leaves an empty line, which useServer refuses.
    if (!std::fgets(line, sizeof line, stdin)) line[0] = 0;
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &kept);
        // The user's Enter was not echoed either, so the line break is written here.
        std::fprintf(stderr, "\n");
    }
    QByteArray text(line);
    // Only the line end is cut: "ab c\r\n" becomes "ab c", with its inner space kept.
    while (text.endsWith('\n') || text.endsWith('\r'))
        text.chop(1);
    return QString::fromLocal8Bit(text);
}

// Writes the server, the database and its login, the password scrambled, into the ini.
int useServer(int argc, char** argv, const QStringList& args)
{
    QCoreApplication app(argc, argv);
    // value() gives an empty string past the end of the list, so missing arguments fall into the
    // check below.
    const QString server = args.value(0).trimmed();
    const QString database = args.value(1).trimmed();
    const QString login = args.value(2).trimmed();
    if (server.isEmpty() || database.isEmpty() || login.isEmpty()) {
        say(stderr, QStringLiteral("سرور، پايگاه داده و کاربر پايگاه داده را نام ببريد "
                                   "(rezaroruzu --help)"));
        return 2;
    }
    // Read only after the names have passed, so a wrong command line never prompts.
    const QString password = readPassword();
    if (password.trimmed().isEmpty()) {
        say(stderr, QStringLiteral("کلمه عبوري خوانده نشد؛ فايل تنظيمات تغيير نکرد"));
        return 1;
    }
    // The refusal is asked for before anything is written; its text becomes the reason in the
    // message.
    if (const QString refusal = foundation::iniLoginRefusal(login, password); !refusal.isEmpty()) {
        say(stderr, QStringLiteral("فايل تنظيمات %1 نوشته نشد: %2.\nنام يا کلمه عبور ديگري "
                                   "برگزينيد؛ اگر کاربر پايگاه داده با آن ساخته شده است، آن را "
                                   "روي سرور عوض کنيد (ALTER ROLE ... PASSWORD '...').")
                        .arg(platform::datIniPath(), refusal));
        return 1;
    }
    foundation::DemoIniSettings ini;
    ini.user = login;
    ini.password = password;
    ini.servers = {server};
    ini.databases = {{database, QStringLiteral("پايگاه داده ") + database}};
    const QString path = platform::datIniPath();
    if (!platform::ensureFolder(platform::configFolder()) ||
        !foundation::writeDemoIniConfig(path, ini)) {
        say(stderr,
            QStringLiteral("فايل تنظيمات %1 نوشته نشد (نام سرور و پايگاه داده نبايد «;» داشته "
                           "باشند).")
                .arg(path));
        return 1;
    }
    say(stdout, QStringLiteral("فايل تنظيمات %1 نوشته شد").arg(path));
    return 0;
}

} // namespace

std::optional<int> runCommandLine(int argc, char** argv)
{
    // Unknown arguments are passed over, so "--x --help" still prints the usage.
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) return usage();
        if (std::strcmp(arg, "--init-demo") == 0) return initDemo(argc, argv);
        if (std::strcmp(arg, "--use-demo-site") == 0 && i + 1 < argc)
            return useDemoSite(argc, argv, std::atoi(argv[i + 1]));
        if (std::strcmp(arg, "--use-server") == 0) {
            QStringList rest;
            // Takes at most three arguments. For "--use-server host:5432 school" argc is 4 and i
            // is 1, so j runs over 2 and 3; the login stays empty and useServer returns 2.
            for (int j = i + 1; j < argc && j <= i + 3; ++j)
                rest << QString::fromLocal8Bit(argv[j]);
            return useServer(argc, argv, rest);
        }
    }
    return std::nullopt;
}

} // namespace shell
