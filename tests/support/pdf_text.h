#pragma once

// Reading a written PDF back: pages through pdfinfo, text through pdftotext.

#include <QList>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace rztest
{

// Shaped letters folded back to their plain forms, without direction marks and white space.
inline QString foldedPdfText(const QString& text)
{
    QString out;
    for (const QChar c : text.normalized(QString::NormalizationForm_KC)) {
        const char16_t u = c.unicode();
        if (c.isSpace() || (u >= 0x200E && u <= 0x200F) || (u >= 0x202A && u <= 0x202E) ||
            (u >= 0x2066 && u <= 0x2069))
            continue;
        out += c;
    }
    return out;
}

// The same with the lam-alef ligature left out (a bold face gives it as a blank): compare
// with a text folded the same way.
inline QString plainPdfText(const QString& text)
{
    return foldedPdfText(text).remove(QStringLiteral("لا"));
}

inline QString runTool(const QString& program, const QStringList& args)
{
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) {
        ADD_FAILURE() << program.toStdString() << " is missing (scripts/setup installs it)";
        return {};
    }
    QProcess p;
    p.start(path, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

inline QString pdfInfo(const QString& pdf, const char* key)
{
    for (const QString& line : runTool(QStringLiteral("pdfinfo"), {pdf}).split(u'\n'))
        if (line.startsWith(QLatin1String(key))) return line.mid(int(qstrlen(key))).trimmed();
    return {};
}

inline int pdfPageCount(const QString& pdf)
{
    const QString v = pdfInfo(pdf, "Pages:");
    return v.isEmpty() ? -1 : v.toInt();
}

// The whole text as pdftotext gives it.
inline QString pdfRawText(const QString& pdf)
{
    return runTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
}

// The whole text folded, lam-alef kept.
inline QString pdfText(const QString& pdf)
{
    return foldedPdfText(pdfRawText(pdf));
}

// The pages' texts, folded without lam-alef.
inline QStringList pdfPages(const QString& pdf)
{
    QStringList pages;
    for (const QString& page : runTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")})
                                   .split(QChar(u'\f'), Qt::SkipEmptyParts))
        if (!page.trimmed().isEmpty()) pages << plainPdfText(page);
    return pages;
}

// A word of a printed page and its box.
struct PdfWord {
    QString text; // folded
    QRectF box;
};

// The words of a PDF file with their boxes, through pdftotext.
inline QList<PdfWord> pdfWords(const QString& pdf)
{
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" "
                       "yMax=\"([\\d.]+)\">([^<]*)</word>"));
    QList<PdfWord> out;
    const QString html =
        runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        out << PdfWord{foldedPdfText(m.captured(5)),
                       QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                              QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))};
    }
    return out;
}

// The first word of the text, or null.
inline const PdfWord* findPdfWord(const QList<PdfWord>& words, const QString& text)
{
    for (const PdfWord& w : words)
        if (w.text == text) return &w;
    return nullptr;
}

} // namespace rztest
