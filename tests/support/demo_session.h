#pragma once

// The demo database's session values, in one place: its first region, the current school year
// and its two users.

#include "core/session.h"
#include "db/connection.h"
#include "platform/password_hash.h"

namespace rztest
{

namespace demo
{
constexpr int kRegion = 1301;     // "ناحيه يك", of state 1
constexpr int kState = 1;         //
constexpr int kYear = 6;          // the school year 1405
constexpr int kYearNumber = 1405; //
constexpr int kAdmin = 1;         // "admin"
constexpr int kClerk = 3;         // "karbar1", the region's letter clerk (password "549")
// The keys the test databases' administrator has set (the demo itself leaves them built-in).
inline const QString kAdminKey = QStringLiteral("azmoon-kelid-modir");
inline const QString kMaintenanceCode = QStringLiteral("azmoon-ramz-negahdari");
} // namespace demo

// Stores the test keys, hashed, as the administrator's first login stores his.
inline void setDemoKeys(db::Connection& a)
{
    a.exec(QStringLiteral(
        "DELETE FROM al_parameters WHERE paramname IN ('ADMINKEY', 'MAINTENANCECODE')"));
    a.exec(
        QStringLiteral("INSERT INTO al_parameters (paramname, paramvalue) VALUES "
                       "('ADMINKEY', ?), ('MAINTENANCECODE', ?)"),
        {platform::hashPassword(demo::kAdminKey), platform::hashPassword(demo::kMaintenanceCode)});
}

enum class DemoUser { Admin, Clerk };

// Puts the demo's user, region and year into a session (the rest stays as it is).
inline void setDemoSession(foundation::Session& s, DemoUser who = DemoUser::Admin)
{
    const bool admin = who == DemoUser::Admin;
    s.RegionId = demo::kRegion;
    s.YearId = demo::kYear;
    s.UserId = admin ? demo::kAdmin : demo::kClerk;
    s.UserCode = admin ? QStringLiteral("admin") : QStringLiteral("karbar1");
    s.IsAdmin = admin;
}

inline foundation::Session demoSession(DemoUser who = DemoUser::Admin)
{
    foundation::Session s;
    setDemoSession(s, who);
    return s;
}

} // namespace rztest
