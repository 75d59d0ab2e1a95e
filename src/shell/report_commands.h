#pragma once

namespace shell
{

class MainActions;
class Tadmin;

// The report generator's list as the form of its main-window action.
void registerReportForms(MainActions& actions, Tadmin& window);

} // namespace shell
