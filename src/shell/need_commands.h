#pragma once

namespace shell
{

class MainActions;
class Tadmin;

// The need's commands: the need-based letter entry, the rule editors, the need run, the
// purchased-service hours, optional needs and caregiver hours, and the balance report.
void registerNeedForms(MainActions& actions, Tadmin& window);

} // namespace shell
