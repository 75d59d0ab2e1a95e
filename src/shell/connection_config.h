#pragma once

#include "db/connection_settings.h"

namespace foundation
{
struct Session;
}

namespace shell
{

// The connection the session fields describe (see connectionSettingsFor for the rule).
db::ConnectionSettings connectionSettings(const foundation::Session& s, int connectTimeoutSec = 10);

} // namespace shell
