/*
 * Reads one system's change notes with a single sorted query and folds the flat rows into one
 * group per version.
 */
#include "shell/version_notes.h"

#include "db/connection.h"
#include "db/values.h"

namespace shell
{

QList<VersionNotes> readVersionNotes(db::Connection& a, int systemId)
{
    QList<VersionNotes> result;
    const db::Rows notes =
        a.query(QStringLiteral("SELECT version, title, adate, related_object, description "
                               "FROM al_version_desc WHERE system_id = ? "
                               "ORDER BY version DESC, adate DESC"),
                {systemId});
    for (int n = 0; n < notes.size(); ++n) {
        const QString version = notes[n].text(QStringLiteral("version"));
        // Comparing with the last group is enough because the query sorts by version first. Rows
        // 2.1, 2.1, 2.0 give two groups, of two notes and one.
        if (result.isEmpty() || result.last().version != version) result.append({version, {}});
        result.last().notes.append({notes[n].text(QStringLiteral("title")),
                                    db::toDateTime(notes[n][QStringLiteral("adate")]),
                                    notes[n].text(QStringLiteral("related_object")),
                                    notes[n].text(QStringLiteral("description"))});
    }
    return result;
}

} // namespace shell
