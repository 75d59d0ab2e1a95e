#pragma once

#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>

namespace rztest
{

// Accepts a file dialog with `file` as if typed. selectFile alone leaves the name box as it is
// while the box has the focus, and the dialog would then stay open.
inline void answerFileDialog(QFileDialog* fd, const QString& file)
{
    fd->selectFile(file);
    if (auto* name = fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) name->setText(file);
    static_cast<QDialog*>(fd)->accept();
}

} // namespace rztest
