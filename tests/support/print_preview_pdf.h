#pragma once

// The next print preview a window shows, printed to a PDF file and closed, as a user prints a
// preview to a file.

#include "support/modal_answers.h"
#include "support/wait_for.h"

#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>

namespace rztest
{

inline void printNextPreviewTo(const QString& pdf)
{
    onModal<QPrintPreviewDialog>([pdf](QPrintPreviewDialog* preview) {
        auto* view = preview->findChild<QPrintPreviewWidget*>();
        waitFor([view] { return view && view->pageCount() > 0; }, 5000);
        preview->printer()->setOutputFormat(QPrinter::PdfFormat);
        preview->printer()->setOutputFileName(pdf);
        if (view) view->print();
        preview->reject();
    });
}

} // namespace rztest
