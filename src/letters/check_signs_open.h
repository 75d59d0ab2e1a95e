#pragma once

#include "letters/check_signs_hooks.h"

#include <QString>

class QWidget;

namespace db
{
class Connection;
}
namespace foundation
{
struct Session;
}

namespace letters
{

class TfrmCheckSigns;
struct SignFilter;

// The main window's "كنترل ابلاغهاي موجود" (after its year, send-window and access checks):
// the modal range dialog, which opens the check window on "تاييد".
void openCheckSignsLimit(QWidget* parent, db::Connection& a, const foundation::Session& session,
                         const CheckSignsHooks& hooks);

// Opens and shows the check window (maximised in the hooks' MDI area when there is one).
TfrmCheckSigns* openCheckSigns(QWidget* parent, db::Connection& a,
                               const foundation::Session& session, const SignFilter& filter,
                               bool logRun, bool autoRun, const CheckSignsHooks& hooks);

// The same for a fixed filter text of the program, " and <column> = <integer>" repeated (as
// the need-based letter forms pass " and year_id =" + year + " and org_id = " + unit); a text
// of another shape opens nothing and returns null.
TfrmCheckSigns* openCheckSigns(QWidget* parent, db::Connection& a,
                               const foundation::Session& session, const QString& filterText,
                               bool logRun, bool autoRun, const CheckSignsHooks& hooks);

} // namespace letters
