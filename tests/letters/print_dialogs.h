#pragma once

#include <QApplication>
#include <QDialog>
#include <QGraphicsView>
#include <QLabel>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

namespace rztest
{

// Answers the modal dialogs of a print while it lives: the print preview is looked at and
// closed, any other dialog (a message) is answered with its first button.
class PrintDialogs : public QObject
{
public:
    struct Preview {
        bool maximised = false;
        bool fitToWidth = false;
        int pages = 0;
        QString title;
        bool atTop = false; // the top of the first page is in view
    };

    PrintDialogs()
    {
        connect(&m_timer, &QTimer::timeout, this, &PrintDialogs::check);
        m_timer.start(10);
    }

    QList<Preview> previews;
    QStringList messages;

private:
    void check()
    {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || dialog->property("rzReplied").toBool()) return;
        if (auto* preview = qobject_cast<QPrintPreviewDialog*>(dialog)) {
            auto* view = preview->findChild<QPrintPreviewWidget*>();
            // not painted yet: wait a little, but never leave it open
            if ((!view || view->pageCount() == 0) && ++m_waits < 100) return;
            m_waits = 0;
            preview->setProperty("rzReplied", true);
            QTest::qWait(50); // the view settles on its page
            const QGraphicsView* pages = view ? view->findChild<QGraphicsView*>() : nullptr;
            const QScrollBar* bar = pages ? pages->verticalScrollBar() : nullptr;
            previews << Preview{preview->isMaximized(),
                                view->zoomMode() == QPrintPreviewWidget::FitToWidth,
                                view ? view->pageCount() : 0, preview->windowTitle(),
                                bar && bar->value() == bar->minimum()};
            if (const QString dir = qEnvironmentVariable("REZ_SCREENSHOT_DIR"); !dir.isEmpty())
                preview->grab().save(dir + QStringLiteral("/letter_preview.png"));
            preview->reject();
            return;
        }
        dialog->setProperty("rzReplied", true);
        QStringList parts;
        for (QLabel* l : dialog->findChildren<QLabel*>())
            if (!l->text().isEmpty()) parts << l->text();
        messages << parts.join(u'|');
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->isVisible() && b->objectName() != QLatin1String("showdetail")) {
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
        dialog->accept();
    }

    QTimer m_timer;
    int m_waits = 0;
};

} // namespace rztest
