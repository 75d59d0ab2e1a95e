#pragma once

namespace reports
{

class TfrmRPG;

// Opens the advanced designer from the report list: a new report, or the list's current report
// (whose IsAdvanced is 0) for editing, read-only when the user may only copy it. The list is
// read again afterwards and stands on the saved report.
void openAdvancedDesigner(TfrmRPG& list, bool edit, bool copyOnly = false);
// Edit of the list's current report when it is an advanced one (IsAdvanced 0): the copy-only
// notice for a number of 10000 or more (not for the admin), the store's clean-up, the designer.
// False when the current report is not an advanced one.
bool editAdvancedReport(TfrmRPG& list);

} // namespace reports
