#pragma once

#include "core/access.h"
#include "core/session.h"
#include "db/connection.h"

#include <QList>
#include <functional>

namespace rztest
{

// The letter forms' own units and the commands that open them.
inline const QList<int>& letterUnits()
{
    static const QList<int> units = {20,  24,  37,  117, 118, 119, 120, 121, 122,
                                     148, 102, 103, 111, 112, 113, 142, 143, 144};
    return units;
}

// Gives the session's user (never the admin) a role that grants every letter unit but the
// refused ones, which it refuses explicitly, and returns the program's own access check for
// that user.
inline std::function<bool(int)> letterAccess(db::Connection& a, const foundation::Session& s,
                                             const QList<int>& refused = {})
{
    constexpr int role = 77;
    a.exec(QStringLiteral("DELETE FROM al_rolesunits WHERE role_id = ?"), {role});
    a.exec(QStringLiteral("DELETE FROM al_usersroles WHERE role_id = ?"), {role});
    a.exec(QStringLiteral("DELETE FROM al_roles WHERE id = ?"), {role});
    a.exec(QStringLiteral("INSERT INTO al_roles (id, code, name, system_id) VALUES (?, 'L', ?, 1)"),
           {role, QStringLiteral("ابلاغ")});
    a.exec(QStringLiteral("INSERT INTO al_usersroles (id, user_id, role_id) VALUES (?, ?, ?)"),
           {role, s.UserId, role});
    for (int unit : letterUnits())
        a.exec(QStringLiteral("INSERT INTO al_rolesunits (role_id, unit_id, hasaccess) VALUES "
                              "(?, (SELECT id FROM al_units WHERE code = ?), ?)"),
               {role, unit, refused.contains(unit) ? 0 : 1});
    const foundation::Session* session = &s;
    db::Connection* c = &a;
    return [c, session](int unit) { return foundation::HasAccess(*c, *session, unit); };
}

} // namespace rztest
