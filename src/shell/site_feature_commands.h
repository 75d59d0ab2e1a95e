#pragma once

namespace shell
{

class MainActions;
class Tadmin;

// The site windows of form completion ticks, teaching-fee personnel, surplus letters and
// committee permits as the forms of their main-window commands.
void registerSiteFeatureForms(MainActions& actions, Tadmin& window);

} // namespace shell
