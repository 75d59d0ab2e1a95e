#include "shell/need_commands.h"

#include "need/need_entry_form.h"
#include "shell/main_actions.h"
#include "shell/main_window.h"

#include <QMdiArea>
#include <QMdiSubWindow>

namespace shell
{

void registerNeedForms(MainActions& actions, Tadmin& w)
{
    actions.registerForm(
        QStringLiteral("TFrmSignByOrgLimit"),
        {&need::TFrmSignByOrgLimit::staticMetaObject,
         [&w, &actions](const CommandDef&, QWidget* parent) -> QWidget* {
             need::NeedHooks hooks;
             hooks.checkSigns = actions.checkSignsHooks();
             hooks.showChild = [&w](QWidget* form) {
                 auto* sub = new QMdiSubWindow;
                 sub->setAttribute(Qt::WA_DeleteOnClose);
                 sub->setWidget(form);
                 w.mdiArea()->addSubWindow(sub);
                 form->show();
                 sub->showMaximized();
                 w.mdiArea()->setActiveSubWindow(sub);
             };
             return new need::TFrmSignByOrgLimit(w.a, w.s, hooks, parent);
         },
         {}});
}

} // namespace shell
