#pragma once

// Where a character of a text is drawn, for tests of the reading order a user sees.

#include <QFont>
#include <QGlyphRun>
#include <QRawFont>
#include <QString>
#include <QTextLayout>
#include <QTextOption>

namespace rztest
{

// The x of the first glyph of `c` when `text` is laid out in a paragraph of `direction`; -1
// when the character is not drawn.
inline qreal shownX(const QString& text, QChar c, const QFont& font,
                    Qt::LayoutDirection direction = Qt::RightToLeft)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setTextDirection(direction);
    layout.setTextOption(option);
    layout.beginLayout();
    layout.createLine().setLineWidth(400);
    layout.endLayout();
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QList<quint32> wanted = run.rawFont().glyphIndexesForString(QString(c));
        const QList<quint32> glyphs = run.glyphIndexes();
        for (int i = 0; i < glyphs.size(); ++i)
            if (!wanted.isEmpty() && glyphs[i] == wanted[0]) return run.positions()[i].x();
    }
    return -1;
}

} // namespace rztest
