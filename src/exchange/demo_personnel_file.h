#pragma once

#include <QByteArray>
#include <QString>

namespace exchange
{

// Records of the demo personnel layout (a DAT file of five people, two of them already in
// the demo personnel master), for trying the import and for tests.
QByteArray demoPersonnelDat();

// Name of the file that the demo installation writes beside its database.
inline constexpr const char* kDemoPersonnelFileName = "personnel_demo.dat";

// Writes the demo file; false when it cannot be written.
bool writeDemoPersonnelDat(const QString& path);

} // namespace exchange
