#pragma once

// Reports laid out as HTML and printed through QTextDocument: right to left, a footer on every
// page with a text of the caller's and "صفحه n از N".

#include <QString>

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
