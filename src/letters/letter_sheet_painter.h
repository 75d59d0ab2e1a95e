#pragma once

#include "letters/letter_sheet.h"

#include <QImage>
#include <QPageLayout>

class QPagedPaintDevice;
class QPainter;
class QWidget;

namespace letters
{

// Letter paper, right and bottom margins 6.35 mm.
QPageLayout letterPageLayout();

// Paints the sheets on the painter's paged device (a printer or a PDF writer), each sheet
// from a new page, right to left. Returns the number of pages painted.
int paintLetterSheets(QPainter& painter, QPagedPaintDevice& device,
                      const QList<LetterSheet>& sheets);

// The sheets painted as pages of the given resolution (as the PDF has them).
QList<QImage> letterSheetImages(const QList<LetterSheet>& sheets, int dpi);

// Writes the sheets to a PDF file; false when it cannot be written.
bool writeLetterSheetsPdf(const QString& path, const QList<LetterSheet>& sheets);

// Qt's print preview of the sheets, maximised at page width; the user prints from it (also
// to a PDF file). Returns when the preview is closed.
void previewLetterSheets(QWidget* parent, const QList<LetterSheet>& sheets, const QString& title);

} // namespace letters
