#include "widgets/keyboard_service.h"

namespace foundation
{
namespace
{
platform::KeyboardLayout* g_keyboard = nullptr;
}

platform::KeyboardLayout* applicationKeyboard()
{
    return g_keyboard;
}

void setApplicationKeyboard(platform::KeyboardLayout* layout)
{
    g_keyboard = layout;
}

} // namespace foundation
