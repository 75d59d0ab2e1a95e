#include "db/connection.h"
#include "server/schema/schema.h"
#include "server/schema/upgrades.h"

namespace server
{

// Users administration: the person a user stands for, and the date and inactive flag of a
// user's role.
void upgrade030Users(db::Connection& a)
{
    execAll(a,
            {
                QStringLiteral("ALTER TABLE al_users ADD COLUMN personnel_id BIGINT"),
                QStringLiteral("ALTER TABLE al_usersroles ADD COLUMN assign_date TIMESTAMP"),
                QStringLiteral("ALTER TABLE al_usersroles ADD COLUMN inactive INTEGER DEFAULT 0"),
            });
}

} // namespace server
