#pragma once

namespace shell
{

class MainActions;
class Tadmin;

// The units register's commands: the units, the statistics forms' designer and lists, the
// capacity norms and figures, the tables, the table designer and the SQL console.
void registerOrgsForms(MainActions& actions, Tadmin& window);

} // namespace shell
