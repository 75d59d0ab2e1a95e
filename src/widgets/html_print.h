#pragma once

// Reports laid out as HTML and printed through QTextDocument: right to left, a footer on every
// page with a text of the caller's and "صفحه n از N".

#include <QList>
#include <QString>
#include <QStringList>

class QPagedPaintDevice;
class QPrinter;
class QWidget;

// A printer that prints to a file writes it for the user alone (called before painting).
void keepPrintFilePrivate(QPrinter& printer);

// Paints the document on the device's pages; returns the number of pages.
int printHtmlPages(QPagedPaintDevice& device, const QString& html, const QString& footer);
// Writes the document to a PDF file (A4); false when the file cannot be written.
bool writeHtmlPdf(const QString& path, const QString& html, const QString& footer);
// Qt's print preview of the document, maximised at page width; returns when it closes.
void previewHtml(QWidget* parent, const QString& title, const QString& html, const QString& footer);

// The rows of a table of a right-to-left page, titles first, each given in reading order (its
// first cell the rightmost). QTextDocument lays a table's cells left to right whatever its
// direction, so each row is written in the order its cells stand on the page. Texts are escaped.
QString rightToLeftTableRows(const QStringList& titles, const QList<QStringList>& rows);
