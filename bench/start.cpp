// How long the login window takes to appear, and the memory the process holds then, beside a
// program of its own that shows an empty QMainWindow (bench_start_empty, the same build flags).
// Each is started as a process of its own and timed from its start to its window's first
// paint; the best of the rounds counts. Argument: rounds (default 10). Ends with
//   start-ratio <the empty window's time over the login's> (baseline: empty QMainWindow)
//   start-memory <the login's peak resident MB over the empty window's>
//   start-memory-linked, start-ratio-linked: the same beside an empty window shown by this
//   binary, which loads every library the program links (what a start cannot shed)
//   start-ratio-text, start-memory-text: beside that window showing one Persian line in the
//   program's font (the fonts loaded, as any Persian window must)
//
// The login side runs the program's own start (as main() does) on a demo installation in a
// folder of its own, and ends at the login window's first paint.
#include "shell/app_setup.h"
#include "shell/main_window.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace
{

// Peak resident kilobytes of this process.
long peakKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    long peak = 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) peak = line.mid(6).trimmed().split(' ')[0].toLong();
    }
    return peak;
}

// Ends the process at the first paint of the login window, saying so with its peak memory.
class FirstPaint : public QObject
{
public:
    explicit FirstPaint(QString name = QStringLiteral("frmLogin")) : m_name(std::move(name)) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!m_seen && event->type() == QEvent::Paint && watched->objectName() == m_name) {
            m_seen = true;
            // Once this paint is done.
            QMetaObject::invokeMethod(
                qApp,
                [] {
                    std::printf("painted %ld\n", peakKb());
                    std::fflush(stdout);
                    _exit(0);
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    QString m_name;
    bool m_seen = false;
};

int loginChild(int argc, char** argv)
{
    QApplication app(argc, argv);
    FirstPaint first;
    app.installEventFilter(&first);
    shell::setupApplication();
    shell::Tadmin admin;
    admin.FormCreate();
    admin.FormShow();
    std::printf("no login window\n");
    return 1;
}

// An empty QMainWindow in this program's own binary: what the libraries the program links
// cost by themselves. With `text`, the window shows a Persian line in the program's font, so
// that the font database and shaping are counted too.
int emptyChild(int argc, char** argv, bool text)
{
    QApplication app(argc, argv);
    FirstPaint first(QStringLiteral("empty"));
    app.installEventFilter(&first);
    if (text) shell::setupApplication();
    QMainWindow w;
    w.setObjectName(QStringLiteral("empty"));
    w.resize(800, 600);
    if (text) w.setCentralWidget(new QLabel(QStringLiteral("ورود به سيستم"), &w));
    w.show();
    return app.exec();
}

int prepare(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString error = shell::ensureDemoInstallation();
    if (!error.isEmpty()) std::printf("%s\n", qPrintable(error));
    return error.isEmpty() ? 0 : 1;
}

struct Start {
    double ms = 0;
    long peakKb = 0;
};

// Starts the program and waits for its "painted" line.
bool timeStart(const QString& program, const QStringList& arguments, Start* start)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer t;
    t.start();
    p.start(program, arguments);
    QByteArray out;
    while (!out.contains('\n') && p.waitForReadyRead(60000))
        out += p.readAllStandardOutput();
    start->ms = t.nsecsElapsed() / 1e6;
    p.waitForFinished(10000);
    if (!out.startsWith("painted ")) {
        std::printf("%s: %s\n", qPrintable(program), out.constData());
        return false;
    }
    start->peakKb = out.mid(8).trimmed().toLong();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--login-child") == 0) return loginChild(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--prepare") == 0) return prepare(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--empty-child") == 0)
        return emptyChild(argc, argv, false);
    if (argc > 1 && std::strcmp(argv[1], "--text-child") == 0) return emptyChild(argc, argv, true);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");

    QTemporaryDir folder;
    qputenv("REZARORUZU_CONFIG", QDir(folder.path()).filePath(QStringLiteral("config")).toUtf8());
    qputenv("REZARORUZU_DATA", QDir(folder.path()).filePath(QStringLiteral("data")).toUtf8());
    const QString self = QString::fromLocal8Bit(argv[0]);
    const QString empty = QFileInfo(self).dir().filePath(QStringLiteral("bench_start_empty"));
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(self, {QStringLiteral("--prepare")});
        if (!p.waitForFinished(120000) || p.exitCode() != 0) {
            std::printf("the demo installation was not made\n");
            return 1;
        }
    }

    Start bestEmpty{1e12, 0}, bestLogin{1e12, 0}, bestLinked{1e12, 0}, bestText{1e12, 0};
    for (int r = 0; r < rounds; ++r) {
        Start e, l, k, t;
        if (!timeStart(empty, {}, &e) || !timeStart(self, {QStringLiteral("--login-child")}, &l) ||
            !timeStart(self, {QStringLiteral("--empty-child")}, &k) ||
            !timeStart(self, {QStringLiteral("--text-child")}, &t))
            return 1;
        if (e.ms < bestEmpty.ms) bestEmpty = e;
        if (l.ms < bestLogin.ms) bestLogin = l;
        if (k.ms < bestLinked.ms) bestLinked = k;
        if (t.ms < bestText.ms) bestText = t;
    }
    std::printf("empty QMainWindow:                   first paint after %6.1f ms, peak %.1f MB\n",
                bestEmpty.ms, bestEmpty.peakKb / 1024.0);
    std::printf("the same, linking the program's libraries: %6.1f ms, peak %.1f MB\n",
                bestLinked.ms, bestLinked.peakKb / 1024.0);
    std::printf("the same, with the program's font and one Persian line: %6.1f ms, peak %.1f MB\n",
                bestText.ms, bestText.peakKb / 1024.0);
    std::printf("login window:                        first paint after %6.1f ms, peak %.1f MB\n",
                bestLogin.ms, bestLogin.peakKb / 1024.0);
    std::printf("start-ratio %.2f (baseline: empty QMainWindow; goal at least 0.5)\n",
                bestEmpty.ms / bestLogin.ms);
    std::printf("start-memory %.2f (login's peak over the empty window's; goal at most 1.5)\n",
                double(bestLogin.peakKb) / double(qMax(1L, bestEmpty.peakKb)));
    // The libraries the program links are loaded before main(); beside an empty window that
    // links them too, what remains is the program's own start.
    std::printf("start-memory-linked %.2f (login's peak over an empty window linking the same "
                "libraries)\n",
                double(bestLogin.peakKb) / double(qMax(1L, bestLinked.peakKb)));
    std::printf("start-ratio-linked %.2f (an empty window linking the same libraries, over the "
                "login)\n",
                bestLinked.ms / bestLogin.ms);
    std::printf("start-ratio-text %.2f (baseline: an empty window linking the same libraries that "
                "shows one Persian line in the program's font; goal at least 0.8)\n",
                bestText.ms / bestLogin.ms);
    std::printf("start-memory-text %.2f (login's peak over that window's; goal at most 1.5)\n",
                double(bestLogin.peakKb) / double(qMax(1L, bestText.peakKb)));
    return 0;
}
