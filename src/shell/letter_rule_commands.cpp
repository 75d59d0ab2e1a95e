/*
 * Registers the two rule editors, the letter templates and the letter wizard under their form
 * names, for the main window's actions to create. The editors share one template, which calls the
 * same open method after construction and again for an editor already open; the other two register
 * no such second step. The stored lambdas refer to the window, which must outlive them.
 */
#include "shell/letter_rule_commands.h"

#include "core/access.h"
#include "letters/sign_rule_form.h"
#include "letters/sign_templates_form.h"
#include "letters/sign_wizard_form.h"
#include "shell/main_actions.h"
#include "shell/main_window.h"

namespace shell
{

namespace
{
// A rule editor: opened on creation and opened again when its action shows it anew.
template <class Form, void (Form::*open)()>
FormFactory ruleEditor(Tadmin& w, const std::function<bool(int)>& access)
{
    // The access check is copied into the factory, as the parameter refers to a local of the
    // caller that is gone when the form is created.
    return {&Form::staticMetaObject,
            [&w, access](const CommandDef&, QWidget* parent) -> QWidget* {
                auto* form = new Form(w.a, w.s, access, parent);
                (form->*open)();
                return form;
            },
            [](QWidget* form, const CommandDef&) { (static_cast<Form*>(form)->*open)(); }};
}
} // namespace

void registerLetterRuleForms(MainActions& actions, Tadmin& w)
{
    // Evaluated at each call against the window's current session, so rights are those of the
    // moment of asking.
    const std::function<bool(int)> access = [&w](int unit) {
        return foundation::HasAccess(w.a, w.s, unit);
    };
    actions.registerForm(
        QStringLiteral("TFrmSignSqlRuleMgmt"),
        ruleEditor<letters::TFrmSignSqlRuleMgmt, &letters::TFrmSignSqlRuleMgmt::OpenSignRules>(
            w, access));
    actions.registerForm(
        QStringLiteral("TFrmSignHoursMgmt"),
        ruleEditor<letters::TFrmSignHoursMgmt, &letters::TFrmSignHoursMgmt::OpenSignHoursRules>(
            w, access));
    // ShowTemplates runs before the form is returned; the wizard below is only constructed.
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
