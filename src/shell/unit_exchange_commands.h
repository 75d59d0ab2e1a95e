#pragma once

namespace shell
{

class MainActions;
class Tadmin;

// The unit exchange with the central site: receiving new units, requesting a new unit,
// dissolved units' re-activation and the unit details download, as the main window's commands.
void registerUnitExchangeForms(MainActions& actions, Tadmin& window);

} // namespace shell
