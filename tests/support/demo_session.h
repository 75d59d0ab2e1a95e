#pragma once

// The demo database's session values, in one place: its first region, the current school year
// and its two users.

#include "core/session.h"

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
} // namespace demo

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
