#pragma once

#include <QApplication>
#include <QDialog>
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
    void check()
    {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || w == m_last) return;
        m_last = w;
        if (auto* fd = qobject_cast<QFileDialog*>(w)) {
            ++fileDialogs;
            const QString file = files.isEmpty() ? QString() : files.takeFirst();
            if (file.isEmpty()) {
                fd->reject();
            } else {
                fd->selectFile(file);
                static_cast<QDialog*>(fd)->accept();
            }
            return;
        }
        auto* dialog = qobject_cast<QDialog*>(w);
        if (!dialog) return;
        Seen s;
        for (QLabel* label : dialog->findChildren<QLabel*>()) {
            if (!label->text().isEmpty()) s.labels << label->text();
        }
        if (auto* memo = dialog->findChild<QPlainTextEdit*>()) s.details = memo->toPlainText();
        seen << s;
        dialog->accept();
    }

    QTimer m_timer;
    QPointer<QWidget> m_last;
};

} // namespace rztest
