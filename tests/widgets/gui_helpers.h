#pragma once

#include "support/typing.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace rztest
{

// What a modal dialog showed before it was answered.
struct SeenDialog {
    QString title;
    QStringList texts; // texts of its labels
    bool shown = false;
};

// Waits for the next modal dialog and clicks its button with the given caption (or runs
// `act` on it); records what it showed.
inline std::shared_ptr<SeenDialog> answerNextDialog(const QString& buttonCaption,
                                                    std::function<void(QWidget*)> act = {})
{
    auto seen = std::make_shared<SeenDialog>();
    auto poll = std::make_shared<std::function<void(int)>>();
    *poll = [seen, buttonCaption, act, poll](int tries) {
        QWidget* dlg = QApplication::activeModalWidget();
        if (!dlg) {
            if (tries < 200) QTimer::singleShot(10, [poll, tries] { (*poll)(tries + 1); });
            return;
        }
        seen->shown = true;
        seen->title = dlg->windowTitle();
        for (QLabel* l : dlg->findChildren<QLabel*>())
            if (!l->text().isEmpty()) seen->texts << l->text();
        if (act) {
            act(dlg);
            return;
        }
        for (QAbstractButton* b : dlg->findChildren<QAbstractButton*>())
            if (b->text() == buttonCaption) {
                b->click();
                return;
            }
        dlg->close();
    };
    QTimer::singleShot(0, [poll] { (*poll)(0); });
    return seen;
}

} // namespace rztest
