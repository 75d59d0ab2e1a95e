#include "db/connection.h"
#include "server/schema/dictionary_rows.h"
#include "server/schema/schema.h"

namespace server
{

// Who saved each sync schema and the region his session reached: a region's user changes only
// his region's schemas, and a schema runs with its saver's reach. The schemas saved before are
// the administrator's (no user, every region).
void upgrade371SyncSchemaSavers(db::Connection& a)
{
    const QStringList have =
        a.query(QStringLiteral("SELECT * FROM al_sync_schemas WHERE 1 = 0")).columns;
    if (!have.contains(QStringLiteral("saved_by"), Qt::CaseInsensitive))
        a.exec(QStringLiteral("ALTER TABLE al_sync_schemas ADD COLUMN saved_by INTEGER"));
    if (!have.contains(QStringLiteral("saved_region"), Qt::CaseInsensitive))
        a.exec(QStringLiteral(
            "ALTER TABLE al_sync_schemas ADD COLUMN saved_region INTEGER NOT NULL DEFAULT 0"));
    describeTables(a, {{1270,
                        u"al_sync_schemas",
                        u"شماي بروز رساني",
                        {{u"saved_by", u"ثبت كننده", u"int", 0, u"al_users.id"},
                         {u"saved_region", u"منطقه ثبت كننده", u"int"}}}});
}

} // namespace server
