#pragma once

#include <QFont>

// The interface font of the Persian forms: "Tahoma" as the forms name it, resolved to a
// Persian-capable font (Noto Sans Arabic) where Tahoma is not installed. The substitution is
// registered once per process.
QFont persianFont(int pixelSize = 11);
void installPersianFontFallback();
