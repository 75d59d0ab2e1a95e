// libFuzzer harness for the diagram stream reader (built by scripts/fuzz-diagram).
//
// Input: a diagram stream. It is read into a fresh diagram; a stream that is accepted is written
// again, and what was written must be read back into another diagram with as many objects and
// bands, and painted. A refused stream must leave the diagram empty. Anything else, and every
// sanitizer report, is a finding.

#include "need/diagram/diagram.h"

#include <QApplication>
#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{

QApplication& application()
{
    static int argc = 1;
    static char name[] = "diagram_fuzz";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    application();
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    diagram::TDiagram d;
    d.resize(300, 200);
    if (!d.ReadObjects(input)) {
        if (d.ObjectCount() != 0 || d.BandCount() != 0) std::abort();
        return 0;
    }
    const QByteArray written = d.WriteObjects(false, true);
    diagram::TDiagram again;
    again.resize(300, 200);
    if (!again.ReadObjects(written) || again.ObjectCount() != d.ObjectCount() ||
        again.BandCount() != d.BandCount())
        std::abort();
    QImage image(300, 200, QImage::Format_RGB32);
    QPainter p(&image);
    again.DrawBackground(p, QRect(0, 0, 300, 200));
    again.DrawObjects(p);
    return 0;
}
