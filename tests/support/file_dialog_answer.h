#pragma once

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QEvent>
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

// Answers a file dialog polled every few milliseconds at `nowMs`: one answered before its own
// loop began stays open and is answered again after `againMs`. True the first time it is seen.
inline bool answerFileDialogPolled(QFileDialog* fd, const QString& file, qint64 nowMs,
                                   int againMs = 300)
{
    const QVariant at = fd->property("rzAnsweredAt");
    if (at.isValid() && nowMs - at.toLongLong() < againMs) return false;
    fd->setProperty("rzAnsweredAt", nowMs);
    answerFileDialog(fd, file);
    return !at.isValid();
}

// While it lives, notes the folder the first file dialog shows when it appears, before it is
// answered.
class FileDialogFolder : public QObject
{
public:
    FileDialogFolder() { qApp->installEventFilter(this); }
    ~FileDialogFolder() override { qApp->removeEventFilter(this); }
    QString folder;

    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Show && folder.isEmpty())
            if (auto* fd = qobject_cast<QFileDialog*>(o)) folder = fd->directory().absolutePath();
        return false;
    }
};

} // namespace rztest
