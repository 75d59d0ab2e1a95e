#pragma once

#include <QFont>
#include <QPixmap>

namespace diagram
{

// Fonts the diagram names ("Tahoma", "Titr") resolve to installed Persian-capable fonts where the
// named ones are missing. Registered once per process.
void installDiagramFontSubstitutes();
QFont diagramFont(const QString& family, int pointSize, bool bold = false);

// Icon of a class-node field type (0..4), drawn by the program in the type's colour.
QPixmap fieldTypeIcon(int type, int size);
QColor fieldTypeColor(int type);

} // namespace diagram
