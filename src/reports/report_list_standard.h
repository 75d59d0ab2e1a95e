#pragma once

namespace reports
{

class TfrmRPG;

// Opens the standard designer from the report list for a new report or for the report under
// the cursor, shows it modally and stands on the saved report afterwards.
void openStandardDesigner(TfrmRPG& list, bool edit);

} // namespace reports
