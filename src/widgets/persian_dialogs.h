#pragma once

// The program's message boxes, one-line input box and small progress window: right to left,
// Persian captions, built for one call each.

#include "core/persian_dialog_layout.h"

class QProgressBar;
class QWidget;

// Asks with the given buttons and returns the button's result; Escape and the close box give
// Cancel whether or not a Cancel button is shown, so destructive callers go on only on Yes.
// An empty caption shows the application's title.
ModalResult PersianMessageDlg(const QString& text, MsgDlgType type, MsgDlgButtons buttons,
                              int helpContext = 0, bool focusCancel = false,
                              const QString& caption = QString());
// A question whose yes removes or replaces data: the same box, opened with the focus on "خير"
// (on "انصراف" when there is no "خير"), so that Enter alone removes nothing.
ModalResult PersianRemovalDlg(const QString& text, MsgDlgType type = MsgDlgType::Confirmation,
                              MsgDlgButtons buttons = MsgDlgButtons(MsgDlgButton::Yes) |
                                                      MsgDlgButton::No,
                              const QString& caption = QString());
// The removal question with "بلي" and "خير"; true on Yes.
bool AskBeforeRemoving(const QString& text, MsgDlgType type = MsgDlgType::Confirmation);
// The plain message box: information icon, OK alone.
void ShowPersianMessage(const QString& text);
void ShowPersianMessageButtons(const QString& text, MsgDlgButtons buttons);

// True when the user accepted; value then holds the typed text, otherwise it is unchanged.
bool PersianInputQuery(const QString& caption, const QString& prompt, QString& value);

// A message with its technical text in a memo that the "»" button shows and hides; the error
// icon unless another type is given.
ModalResult ShowMessageWithDetails(const QString& message, const QString& details,
                                   MsgDlgButtons buttons = MsgDlgButton::OK,
                                   MsgDlgType type = MsgDlgType::Error);

// A small stay-on-top window with the returned bar, its percentage and the estimated time left;
// the caller steps the bar from 0 to maximum and then hands it to CloseWaitProgress, which
// frees the window. Opening a second one restarts the clock.
QProgressBar* CreateWaitProgress(int maximum, QWidget* owner = nullptr);
void CloseWaitProgress(QProgressBar* progress);
