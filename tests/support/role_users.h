#pragma once

// Users made for a test: each with a role of his own and the regions he holds.

#include "core/password_service.h"
#include "db/connection.h"

#include <QStringList>

namespace rztest
{

// A user `id` with a role `id` granting the access units `unitWhere` picks of al_units (its
// values `unitValues`), holding `regions`; password "pw".
inline int makeRoleUser(db::Connection& a, int id, const QString& code, const QString& unitWhere,
                        const QVariantList& unitValues, const QList<int>& regions)
{
    a.exec(QStringLiteral("INSERT INTO al_users (id, usercode, name, password, "
                          "must_change_password) VALUES (?, ?, ?, ?, 0)"),
           {id, code, QStringLiteral("كاربر ") + code,
            foundation::PasswordService::hash(QStringLiteral("pw"))});
    a.exec(QStringLiteral("INSERT INTO al_roles (id, code, name, system_id) VALUES (?, ?, ?, 1)"),
           {id, QString::number(id), QStringLiteral("نقش ") + code});
    a.exec(QStringLiteral("INSERT INTO al_rolesunits (role_id, unit_id, hasaccess) SELECT ?, id, "
                          "1 FROM al_units WHERE ") +
               unitWhere,
           QVariantList{id} + unitValues);
    a.exec(QStringLiteral("INSERT INTO al_usersroles (id, user_id, role_id) VALUES (?, ?, ?)"),
           {id, id, id});
    for (int region : regions)
        a.exec(QStringLiteral("INSERT INTO al_user_regions (user_id, region_id) VALUES (?, ?)"),
               {id, region});
    return id;
}

// The same with the units named by their codes.
inline int makeRoleUser(db::Connection& a, int id, const QString& code, const QList<int>& units,
                        const QList<int>& regions)
{
    QVariantList values;
    for (int unit : units)
        values << unit;
    const QString where = units.isEmpty()
                              ? QStringLiteral("1 = 0")
                              : QStringLiteral("code IN (%1)")
                                    .arg(QStringList(units.size(), QStringLiteral("?")).join(u','));
    return makeRoleUser(a, id, code, where, values, regions);
}

} // namespace rztest
