#pragma once

namespace db
{
class Connection;
}
namespace foundation
{
struct Session;
}

namespace reports
{

class TfrmRPG;

// Enables and wires the report list's print buttons: "تعريف فرم", "چاپ آماده", "طراحي " and
// "اجراي طراحي", each on the report under the list cursor (nothing when the list is empty).
void wireReportTemplateButtons(TfrmRPG& form, db::Connection& a, const foundation::Session& s);

} // namespace reports
