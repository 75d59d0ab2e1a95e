#pragma once

// Whether a label shows its text whole: each line, laid out in the label's font and direction
// at the width of its contents rect, stands inside that rect.

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QLabel>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>

namespace rztest
{

// The widest line of a plain label's text as it is drawn: a wrapped line is drawn with the
// blank it breaks after, so it counts, unless the line is justified (every line but the last of
// a justified text), which drops it.
inline qreal widestPlainLine(const QLabel& label, int width)
{
    const bool justified = label.alignment() & Qt::AlignJustify;
    const QString text = label.text();
    if (!label.wordWrap()) return QFontMetricsF(label.font()).horizontalAdvance(text);
    QTextLayout layout(text, label.font());
    QTextOption option;
    option.setTextDirection(label.layoutDirection());
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal widest = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        const bool last = line.textStart() + line.textLength() >= text.size();
        widest = qMax(widest,
                      justified && !last
                          ? line.naturalTextWidth()
                          : QFontMetricsF(label.font())
                                .horizontalAdvance(text.mid(line.textStart(), line.textLength())));
    }
    layout.endLayout();
    return widest;
}

// The widest line of a rich-text label, laid out as the label lays it out.
inline qreal widestRichLine(const QLabel& label, int width)
{
    QTextDocument doc;
    doc.setDefaultFont(label.font());
    QTextOption option = doc.defaultTextOption();
    option.setTextDirection(label.layoutDirection());
    option.setWrapMode(label.wordWrap() ? QTextOption::WordWrap : QTextOption::NoWrap);
    doc.setDefaultTextOption(option);
    doc.setDocumentMargin(0);
    doc.setHtml(label.text());
    doc.setTextWidth(label.wordWrap() ? width : -1);
    qreal widest = 0;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (int i = 0; b.layout() && i < b.layout()->lineCount(); ++i)
            widest = qMax(widest, b.layout()->lineAt(i).naturalTextWidth());
    return widest;
}

// What is cut of the shown labels of `window`; empty when every one stands whole.
inline QStringList cutLabels(QWidget* window)
{
    QStringList out;
    for (QLabel* l : window->findChildren<QLabel*>()) {
        if (!l->isVisible() || l->text().isEmpty() || !l->pixmap().isNull()) continue;
        const int width = l->contentsRect().width() - 2 * l->margin();
        const bool rich = l->textFormat() == Qt::RichText ||
                          (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text()));
        const qreal widest = rich ? widestRichLine(*l, width) : widestPlainLine(*l, width);
        if (widest > width)
            out << QStringLiteral("%1 wide in %2: %3").arg(widest).arg(width).arg(l->text());
    }
    return out;
}

} // namespace rztest
