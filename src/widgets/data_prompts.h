#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace db
{
class Connection;
}

// The questions and messages of the data controls (grid, navigator, search dialog), in one
// place so that every control asks in the program's Persian dialogs.
namespace dataprompts
{

// The delete confirmations, opened on the refusal so that Enter deletes nothing.
// "بلي" / "خير"; true on Yes.
bool confirmYesNo(QWidget* parent, const QString& text);
// "تاييد" / "انصراف"; true on OK.
bool confirmOkCancel(QWidget* parent, const QString& text);
// The plain Persian message box.
void showMessage(QWidget* parent, const QString& text);
// A message with a title and one OK button (the find box's not-found message).
void showInformation(QWidget* parent, const QString& title, const QString& text);
// A refused action; a database error keeps its own text in the details.
void showFailure(QWidget* parent, const QString& message, const QString& details);
// Runs a form's action; a refusal or database error that escapes it is shown as a failure
// (once the action's transaction has rolled back) and gives false.
bool runGuarded(QWidget* parent, db::Connection& a, const std::function<void()>& action);
// The Jalali calendar; the picked day as Gregorian "yyyy/MM/dd", empty when none was picked.
QString pickGregorianDate(QWidget* parent);

} // namespace dataprompts
