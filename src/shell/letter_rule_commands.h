#pragma once

namespace shell
{

class MainActions;
class Tadmin;

// The letter rule editors, the letter templates and the letter wizard, as forms of the main
// window's actions.
void registerLetterRuleForms(MainActions& actions, Tadmin& window);

} // namespace shell
