#pragma once

#include "support/file_dialog_answer.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStringList>
#include <QTimer>

namespace rztest
{

// Answers the modal dialogs that open while it lives: file dialogs with the next of `files`
// (an empty entry cancels), every other dialog with accept, after noting what it showed.
class ModalAnswerer : public QObject
{
public:
    struct Seen {
        QStringList labels;
        QString details;
    };
    QStringList files;
    QList<Seen> seen;
    int fileDialogs = 0;

    ModalAnswerer()
    {
        m_clock.start();
        connect(&m_timer, &QTimer::timeout, this, &ModalAnswerer::check);
        m_timer.start(10);
    }

    // The texts of every dialog seen, one string per dialog.
    QStringList messages() const
    {
        QStringList out;
        for (const Seen& s : seen)
            out << s.labels.join(u'|');
        return out;
    }

private:
    // Each dialog is recorded once; one still on screen half a second after its answer (it
    // was answered before its loop started) is answered again.
    void check()
    {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) return;
        const QVariant at = w->property("rzAnsweredAt");
        const qint64 now = m_clock.elapsed();
        if (at.isValid() && now - at.toLongLong() < 500) return;
        const bool first = !at.isValid();
        w->setProperty("rzAnsweredAt", now);
        if (auto* fd = qobject_cast<QFileDialog*>(w)) {
            if (first) {
                ++fileDialogs;
                fd->setProperty("rzFile", files.isEmpty() ? QString() : files.takeFirst());
            }
            const QString file = fd->property("rzFile").toString();
            if (file.isEmpty()) {
                fd->reject();
            } else {
                answerFileDialog(fd, file);
            }
            return;
        }
        auto* dialog = qobject_cast<QDialog*>(w);
        if (!dialog) return;
        if (first) {
            Seen s;
            for (QLabel* label : dialog->findChildren<QLabel*>()) {
                if (!label->text().isEmpty()) s.labels << label->text();
            }
            if (auto* memo = dialog->findChild<QPlainTextEdit*>()) s.details = memo->toPlainText();
            seen << s;
        }
        dialog->accept();
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
};

} // namespace rztest
