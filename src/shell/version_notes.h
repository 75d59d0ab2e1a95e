#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

namespace db
{
class Connection;
}

namespace shell
{

// This system's notes in al_version_desc.
constexpr int VersionNotesSystemId = 7;

struct VersionNote {
    QString title;
    QDateTime date;
    QString relatedObject;
    QString description;
};

struct VersionNotes {
    QString version;
    QList<VersionNote> notes; // newest first
};

// The versions with notes of the system, highest first.
QList<VersionNotes> readVersionNotes(db::Connection& a, int systemId = VersionNotesSystemId);

} // namespace shell
