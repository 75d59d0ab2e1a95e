#pragma once

namespace shell
{

class MainActions;
class Tadmin;

// The data exchange's commands: the import and export files with their layouts and maps, the
// exam and payroll files, the offline data; and the central site's windows: sending and its
// status, the connection test and links, the unit exchange and unit passwords, the sync
// schemas, data and versions, form completion ticks, teaching-fee personnel, surplus letters
// and committee permits.
void registerExchangeForms(MainActions& actions, Tadmin& window);

} // namespace shell
