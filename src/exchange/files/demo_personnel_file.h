#pragma once

#include <QByteArray>
#include <QString>

namespace db
{
class Connection;
}

namespace exchange
{

// Records of the demo personnel layout (five people, two of them already in the demo
// personnel master), for tests.
QByteArray demoPersonnelDat();

// Bytes of one record of the demo personnel layout.
inline constexpr int kDemoPersonnelRecordLength = 95;

// `count` made-up persons with codes from `firstCode` on, in the demo layout.
QByteArray generatedPersonnelDat(qint64 firstCode, qint64 count);
// Writes them a chunk at a time; false when the file cannot be written.
bool writeGeneratedPersonnelDat(const QString& path, qint64 firstCode, qint64 count);

// Name of the file that the demo installation writes beside its database.
inline constexpr const char* kDemoPersonnelFileName = "personnel_demo.dat";

// Writes the five-person sample file; false when it cannot be written.
bool writeDemoPersonnelDat(const QString& path);

// Every person of the personnel master of `a`, by code, as records of the demo layout: the
// demo installation's file holds its database's persons, so that importing it gives the
// same people back.
QByteArray personnelDatOf(db::Connection& a);
// Writes them; false when the file cannot be written.
bool writePersonnelDatOf(db::Connection& a, const QString& path);

} // namespace exchange
