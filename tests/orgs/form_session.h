#pragma once

#include "core/session.h"

namespace rztest
{

// The admin's session in the first demo region, current year and first statistics period.
inline foundation::Session demoAdminSession()
{
    foundation::Session s;
    s.RegionId = 1301;
    s.StateId = 1;
    s.YearId = 6;
    s.StatisticId = 1;
    s.UserId = 1;
    s.UserCode = QStringLiteral("admin");
    s.IsAdmin = true;
    return s;
}

} // namespace rztest
