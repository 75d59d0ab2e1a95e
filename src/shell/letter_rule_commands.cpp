#include "shell/letter_rule_commands.h"

#include "core/access.h"
#include "letters/sign_rule_form.h"
#include "letters/sign_templates_form.h"
#include "letters/sign_wizard_form.h"
#include "shell/main_actions.h"
#include "shell/main_window.h"

namespace shell
{

void registerLetterRuleForms(MainActions& actions, Tadmin& w)
{
    const auto access = [&w](int unit) { return foundation::HasAccess(w.a, w.s, unit); };
    actions.registerForm(
        QStringLiteral("TFrmSignSqlRuleMgmt"),
        {&letters::TFrmSignSqlRuleMgmt::staticMetaObject,
         [&w, access](const CommandDef&, QWidget* parent) -> QWidget* {
             auto* form = new letters::TFrmSignSqlRuleMgmt(w.a, w.s, access, parent);
             form->OpenSignRules();
             return form;
         },
         [](QWidget* open, const CommandDef&) {
             static_cast<letters::TFrmSignSqlRuleMgmt*>(open)->OpenSignRules();
         }});
    actions.registerForm(
        QStringLiteral("TFrmSignHoursMgmt"),
        {&letters::TFrmSignHoursMgmt::staticMetaObject,
         [&w, access](const CommandDef&, QWidget* parent) -> QWidget* {
             auto* form = new letters::TFrmSignHoursMgmt(w.a, w.s, access, parent);
             form->OpenSignHoursRules();
             return form;
         },
         [](QWidget* open, const CommandDef&) {
             static_cast<letters::TFrmSignHoursMgmt*>(open)->OpenSignHoursRules();
         }});
    actions.registerForm(QStringLiteral("TSignTemlates"),
                         {&letters::TSignTemlates::staticMetaObject,
                          [&w, access](const CommandDef&, QWidget* parent) -> QWidget* {
                              auto* form = new letters::TSignTemlates(w.a, access, parent);
                              form->ShowTemplates(false);
                              return form;
                          },
                          {}});
    actions.registerForm(QStringLiteral("TFrmSignificationWizard2"),
                         {&letters::TFrmSignificationWizard2::staticMetaObject,
                          [&w](const CommandDef&, QWidget* parent) -> QWidget* {
                              return new letters::TFrmSignificationWizard2(w.a, w.s, parent);
                          },
                          {}});
}

} // namespace shell
