#include "shell/version_notes.h"

#include "db/connection.h"
#include "db/values.h"

namespace shell
{

QList<VersionNotes> readVersionNotes(db::Connection& a, int systemId)
{
    QList<VersionNotes> result;
    const db::Rows versions = a.query(QStringLiteral("SELECT DISTINCT version FROM al_version_desc "
                                                     "WHERE system_id = ? ORDER BY 1 DESC"),
                                      {systemId});
    for (int i = 0; i < versions.size(); ++i) {
        VersionNotes v;
        v.version = versions[i].text(QStringLiteral("version"));
        const db::Rows notes =
            a.query(QStringLiteral("SELECT title, adate, related_object, description "
                                   "FROM al_version_desc WHERE version = ? AND system_id = ? "
                                   "ORDER BY adate DESC"),
                    {v.version, systemId});
        for (int n = 0; n < notes.size(); ++n)
            v.notes.append({notes[n].text(QStringLiteral("title")),
                            db::toDateTime(notes[n][QStringLiteral("adate")]),
                            notes[n].text(QStringLiteral("related_object")),
                            notes[n].text(QStringLiteral("description"))});
        result.append(v);
    }
    return result;
}

} // namespace shell
