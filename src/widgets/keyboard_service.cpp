/*
 * Keeps one pointer to the keyboard layout in use and one to a label, and rewrites the label's
 * text when either is set or the layout reports a language change.
 */
#include "widgets/keyboard_service.h"

#include "widgets/keyboard_layout.h"

#include <QLabel>
#include <QPointer>

namespace foundation
{
namespace
{
platform::KeyboardLayout* g_keyboard = nullptr;
// Turns null by itself when the label is destroyed, so a later language change finds no label and
// does nothing.
QPointer<QLabel> g_indicator;

void showLanguage()
{
    if (!g_indicator) return;
    const bool persian = g_keyboard && g_keyboard->active() == platform::KeyboardLanguage::Persian;
    g_indicator->setText(persian ? QStringLiteral("فا") : QStringLiteral("EN"));
}
} // namespace

platform::KeyboardLayout* applicationKeyboard()
{
    return g_keyboard;
}

void setApplicationKeyboard(platform::KeyboardLayout* layout)
{
    g_keyboard = layout;
    if (layout) layout->onChanged = [](platform::KeyboardLanguage) { showLanguage(); };
    showLanguage();
}

QLabel* makeKeyboardIndicator(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("keyboardIndicator"));
    label->setAlignment(Qt::AlignCenter);
    label->setToolTip(QStringLiteral("زبان صفحه کليد؛ تغيير با Alt+Shift يا Ctrl+Space"));
    g_indicator = label;
    showLanguage();
    return label;
}

} // namespace foundation
