#pragma once

namespace shell
{

class MainActions;
class Tadmin;

// The next-year letters, their print list and per-unit view, the letter group switch, the
// persons without letters and the year letter table.
void registerNextYearCommands(MainActions& actions, Tadmin& w);

} // namespace shell
