#pragma once

// "اجراي طراحي" of the demo's report 3 "پرسنل شاغل", run from the report list that the main
// window opens, as the administrator runs it.

#include "core/data_set.h"
#include "reports/report_list_form.h"
#include "shell/main_actions.h"
#include "shell/main_window.h"
#include "support/modal_answers.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>

namespace rztest
{

// The class of the first window the run opens (the report viewer, or a message box whose
// labels go to `said`); it is closed again.
inline QString runDesignOfDemoReport(shell::Tadmin& w, QString* said)
{
    w.actions()->action(QStringLiteral("act_RPG"))->trigger();
    QTest::qWait(30);
    reports::TfrmRPG* form = nullptr;
    for (QMdiSubWindow* sub : w.mdiArea()->subWindowList())
        if (auto* f = qobject_cast<reports::TfrmRPG*>(sub->widget())) form = f;
    if (!form) return QStringLiteral("no report list");
    if (!form->list()->locate(QStringLiteral("RepNO"), 3)) return QStringLiteral("no report 3");
    QString first;
    answerModals({[&first, said](QWidget* m) {
        first = QString::fromLatin1(m->metaObject()->className());
        for (QLabel* l : m->findChildren<QLabel*>())
            *said += l->text();
        auto* dialog = qobject_cast<QDialog*>(m);
        if (auto* ok = m->findChild<QPushButton*>(QStringLiteral("OK")))
            QMetaObject::invokeMethod(ok, "click", Qt::QueuedConnection);
        else if (dialog)
            QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
        return true;
    }});
    QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("btnRunDesign")),
                      Qt::LeftButton);
    return first;
}

} // namespace rztest
