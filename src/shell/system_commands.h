#pragma once

namespace shell
{

class MainActions;
class Tadmin;

// The program's own commands: users and roles, passwords, access elements, online users, the
// system parameters, backup, restore and index rebuild, the version history and about box.
void registerSystemForms(MainActions& actions, Tadmin& window);

} // namespace shell
