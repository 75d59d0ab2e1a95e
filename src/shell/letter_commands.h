#pragma once

namespace shell
{

class MainActions;
class Tadmin;

// The letters' commands: the letter form and its year table, the print lists, the batch check,
// the rule editors, templates and wizard, the signers, the secretariat numbers, the lists of
// deleted and units' letters, and the next-year letters with the letter group switch.
void registerLetterForms(MainActions& actions, Tadmin& window);

} // namespace shell
