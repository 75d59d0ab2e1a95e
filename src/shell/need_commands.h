#pragma once

namespace shell
{

class MainActions;
class Tadmin;

// The need-based letter entry as the form of its main-window action.
void registerNeedForms(MainActions& actions, Tadmin& window);

} // namespace shell
