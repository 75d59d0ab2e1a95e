#pragma once

#include <QFont>
#include <QStringList>

// The interface font of the Persian forms: "Tahoma" as the forms name it, resolved to a
// Persian-capable font (Noto Sans Arabic) where Tahoma is not installed. The substitution is
// registered once per process.
QFont persianFont(int pixelSize = 11);
// Those of the families that are installed, in their order (all of them when none is).
QStringList installedFontFamilies(const QStringList& wanted);
void installPersianFontFallback();
// The Persian Naskh face of printed pages (fonts-noto-core), else the Persian sans face.
QString persianPrintFamily();
