#pragma once

namespace reports
{

class TfrmRPG;

// Opens the advanced designer from the report list: a new report, or the list's current report
// (whose IsAdvanced is 0) for editing, read-only when the user may only copy it. The list is
// read again afterwards and stands on the saved report.
void openAdvancedDesigner(TfrmRPG& list, bool edit, bool copyOnly = false);

} // namespace reports
