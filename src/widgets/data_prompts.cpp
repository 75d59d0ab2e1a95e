/*
 * Puts the program's Persian dialogs behind small functions that give the data controls a plain
 * bool or text. The message functions leave their parent argument unused; the calendar is the one
 * dialog opened on it.
 */
#include "widgets/data_prompts.h"

#include "core/data_errors.h"
#include "widgets/calendar_form.h"
#include "widgets/persian_dialogs.h"

namespace dataprompts
{

bool confirmYesNo(QWidget*, const QString& text)
{
    return AskBeforeRemoving(text);
}

bool confirmOkCancel(QWidget*, const QString& text)
{
    // Anything but OK counts as a refusal, including a dialog closed in another way.
    return PersianRemovalDlg(text, MsgDlgType::Confirmation,
                             MsgDlgButtons(MsgDlgButton::OK) | MsgDlgButton::Cancel) ==
           ModalResult::OK;
}

void showMessage(QWidget*, const QString& text)
{
    ShowPersianMessage(text);
}

void showInformation(QWidget*, const QString& title, const QString& text)
{
    PersianMessageDlg(text, MsgDlgType::Information, MsgDlgButton::OK, 0, false, title);
}

bool runGuarded(QWidget* parent, db::Connection& a, const std::function<void()>& action)
{
    try {
        action();
        return true;
    } catch (...) {
        // The action's locals are already destroyed when the handler runs, so the message box
        // doesn't hold them open while it waits for the user.
        const DataActionFailure f = describeDataFailure(a, std::current_exception());
        showFailure(parent, f.message, f.details);
        return false;
    }
}

void showFailure(QWidget*, const QString& message, const QString& details)
{
    // An empty message shows nothing, even when there are details.
    if (message.isEmpty()) return;
    if (details.isEmpty())
        ShowPersianMessage(message);
    else
        ShowMessageWithDetails(message, details);
}

QString pickGregorianDate(QWidget* parent)
{
    Tcalendarfrm calendar(parent);
    calendar.PrepareCalendar();
    calendar.exec();
    // Whether a day was picked is read from PickedJalaliDate, not from the result of exec.
    return calendar.PickedJalaliDate.isEmpty() ? QString() : calendar.PickedGregorianDate;
}

} // namespace dataprompts
