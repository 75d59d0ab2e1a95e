// The baseline of bench_start: a program that shows an empty QMainWindow and ends at its first
// paint, printing "painted <peak resident KB>".
#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <cstdio>
#include <unistd.h>

namespace
{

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

class FirstPaint : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!m_seen && event->type() == QEvent::Paint &&
            watched->objectName() == QLatin1String("empty")) {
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
    bool m_seen = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    FirstPaint first;
    app.installEventFilter(&first);
    QMainWindow w;
    w.setObjectName(QStringLiteral("empty"));
    w.resize(800, 600);
    w.show();
    return app.exec();
}
