#pragma once

#include <QByteArray>
#include <QString>

namespace exchange
{

// Records of the demo personnel layout (a DAT file of five people, two of them already in
// the demo personnel master), for trying the import and for tests.
QByteArray demoPersonnelDat();

// Bytes of one record of the demo personnel layout.
inline constexpr int kDemoPersonnelRecordLength = 95;

// `count` made-up persons with codes from `firstCode` on, in the demo layout.
QByteArray generatedPersonnelDat(qint64 firstCode, qint64 count);
// Writes them a chunk at a time; false when the file cannot be written.
bool writeGeneratedPersonnelDat(const QString& path, qint64 firstCode, qint64 count);

// Name of the file that the demo installation writes beside its database.
inline constexpr const char* kDemoPersonnelFileName = "personnel_demo.dat";

// Writes the demo file; false when it cannot be written.
bool writeDemoPersonnelDat(const QString& path);

} // namespace exchange
