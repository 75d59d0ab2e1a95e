#pragma once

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

} // namespace foundation
