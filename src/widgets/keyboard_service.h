#pragma once

class QLabel;
class QWidget;

namespace platform
{
class KeyboardLayout;
}

namespace foundation
{

// The application's one keyboard layout service, set by the main window that owns it; null
// before. Controls that switch the layout take it from here unless they were given their own.
platform::KeyboardLayout* applicationKeyboard();
void setApplicationKeyboard(platform::KeyboardLayout* layout);

// The status bar's label of the service's active language, "فا" or "EN", kept up to date as
// the language changes (by a form or by the user's switch key). One label at a time.
QLabel* makeKeyboardIndicator(QWidget* parent);

} // namespace foundation
