#pragma once

#include "core/session.h"
#include "support/demo_session.h"

namespace rztest
{

// The admin's session in the first demo region, current year and first statistics period.
inline foundation::Session demoAdminSession()
{
    foundation::Session s = demoSession(DemoUser::Admin);
    s.StateId = demo::kState;
    s.StatisticId = 1;
    return s;
}

} // namespace rztest
