/*
 * Supplies the diagram's fonts and its small field type icons. diagramFont registers the
 * substitutes before it builds a font, so callers need no set-up call. Colour and icon clamp the
 * type alike, so an out-of-range type still gets a matching pair.
 */
#include "need/diagram/diagram_fonts.h"

#include <QPainter>
#include <QPolygon>

namespace diagram
{

void installDiagramFontSubstitutes()
{
    // The initialiser of a local static runs once, even with several threads, so later calls add
    // no duplicate entries.
    static const bool installed = [] {
        QFont::insertSubstitutions(QStringLiteral("Tahoma"), {QStringLiteral("Noto Sans Arabic"),
                                                              QStringLiteral("DejaVu Sans")});
        QFont::insertSubstitutions(QStringLiteral("Titr"), {QStringLiteral("Noto Kufi Arabic"),
                                                            QStringLiteral("Noto Sans Arabic")});
        return true;
    }();
    Q_UNUSED(installed);
}

QFont diagramFont(const QString& family, int pointSize, bool bold)
{
    installDiagramFontSubstitutes();
    QFont f(family, pointSize);
    f.setBold(bold);
    return f;
}

QColor fieldTypeColor(int type)
{
    // Types 0 and 4 share a colour; only the disc and ring shapes tell them apart.
    static const QColor colors[] = {QColor(164, 164, 0), QColor(132, 0, 66), QColor(120, 61, 0),
                                    QColor(0, 128, 128), QColor(164, 164, 0)};
    return colors[std::clamp(type, 0, 4)];
}

QPixmap fieldTypeIcon(int type, int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = fieldTypeColor(type);
    p.setPen(QPen(c.darker(130), 1));
    p.setBrush(c);
    const int s = size - 1;
    switch (std::clamp(type, 0, 4)) {
    case 0:
        p.drawEllipse(QRectF(1, 1, s - 2, s - 2));
        break; // disc
    case 1:
        // The half-pixel inset lets the 1-pixel outline cover whole pixels despite antialiasing.
        p.drawRect(QRectF(1.5, 1.5, s - 3, s - 3));
        break; // square
    case 2:
        p.drawPolygon(QPolygon({{s / 2, 0}, {s, s / 2}, {s / 2, s}, {0, s / 2}}));
        break;
    case 3:
        p.drawPolygon(QPolygon({{s / 2, 1}, {s, s}, {0, s}}));
        break; // triangle
    case 4:    // ring
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(c, 2));
        // The 2-pixel pen reaches one pixel beyond this rectangle, hence the wider inset.
        p.drawEllipse(QRectF(2, 2, s - 4, s - 4));
        break;
    }
    return pm;
}

} // namespace diagram
