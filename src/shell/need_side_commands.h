#pragma once

namespace shell
{

class MainActions;
class Tadmin;

// Purchased-service hours, optional needs and caregiver hours, and the balance report as the
// forms of their main-window actions.
void registerNeedSideForms(MainActions& actions, Tadmin& window);

} // namespace shell
