/*
 * Connects the need commands to the main window by giving MainActions a factory or a handler under
 * each command's name. Nothing is built at registration: a form comes into being when its factory
 * runs, and some factories also load the form's content before handing it back. The need run is
 * the exception, as its handler looks up and reuses one window. The lambdas keep references to the
 * main window, and one also to the actions object, so both must outlive the registrations.
 */
#include "shell/need_commands.h"

#include "core/access.h"
#include "letters/check_signs_open.h"
#include "need/balance_report_form.h"
#include "need/need_entry_form.h"
#include "need/need_wait_form.h"
#include "need/optional_needs_form.h"
#include "need/outsource_form.h"
#include "need/samandehi_form.h"
#include "need/sign_rule_mgmt_form.h"
#include "shell/main_actions.h"
#include "shell/main_window.h"
#include "widgets/child_window.h"

namespace shell
{

void registerNeedForms(MainActions& actions, Tadmin& w)
{
    actions.registerForm(
        QStringLiteral("TFrmSignByOrgLimit"),
        {&need::TFrmSignByOrgLimit::staticMetaObject,
         [&w, &actions](const CommandDef&, QWidget* parent) -> QWidget* {
             // The hooks let the form reach the letter check and the main window's child area
             // without depending on the shell. A fresh set is made for each form.
             need::NeedHooks hooks;
             hooks.checkLetters = [&w, &actions](QWidget* parent, const QString& filter) {
                 // checkSignsHooks() is asked for when the check is opened, not when the form is
                 // built.
                 letters::openCheckSigns(parent, w.a, w.s, filter, false, true,
                                         actions.checkSignsHooks());
             };
             hooks.showChild = [&w](QWidget* form) {
                 // The form goes into the main window's MDI area and starts maximised.
                 foundation::showChildWindow(w.mdiArea(), form, {.maximised = true});
             };
             return new need::TFrmSignByOrgLimit(w.a, w.s, hooks, parent);
         },
         {}});

    actions.registerForm(QStringLiteral("TSignRuleMgmt"),
                         {&need::TSignRuleMgmt::staticMetaObject,
                          [&w](const CommandDef&, QWidget* parent) -> QWidget* {
                              auto* form = new need::TSignRuleMgmt(
                                  w.a, w.s,
                                  [&w](int unit) { return foundation::HasAccess(w.a, w.s, unit); },
                                  parent);
                              // The list is opened before the form is returned, so the caller gets
                              // it already filled.
                              form->OpenRuleManagement();
                              return form;
                          },
                          {}});
    actions.registerForm(QStringLiteral("TFrmHoursHoursMgmt"),
                         {&need::TFrmHoursHoursMgmt::staticMetaObject,
                          [&w](const CommandDef&, QWidget* parent) -> QWidget* {
                              auto* form = new need::TFrmHoursHoursMgmt(w.a, w.s, parent);
                              form->OpenSamandehiRules();
                              return form;
                          },
                          {}});

    // The run window is made once and kept; the command shows it after its year check and
    // indicator refresh.
    actions.setHandler(QStringLiteral("cmdNeedCalc"), [&w] {
        // The window is a direct child of the main window, and the lookup relies on that: with
        // another parent it would not be found, and every call would make a new one.
        auto* form = w.findChild<need::TFRMwait_Need*>(QString(), Qt::FindDirectChildrenOnly);
        if (!form) {
            form = new need::TFRMwait_Need(w.a, w.s, &w);
            // The flag passed by the form is ignored; the indicator is refreshed either way.
            form->indicatorRefreshed = [&w](bool) { w.RefreshOrgChangeIndicator(); };
        }
        // Runs on every call, for a reused window as well as a new one, and before the window is
        // shown.
        form->prepare();
        form->show();
        form->raise();
        form->activateWindow();
    });

    // This registration and the two after it also stand in registerNeedSideForms with the same
    // names and factories, so a change here belongs there too.
    actions.registerForm(QStringLiteral("TfrmOutSource"),
                         {&need::TfrmOutSource::staticMetaObject,
                          [&w](const CommandDef&, QWidget* parent) -> QWidget* {
                              return new need::TfrmOutSource(w.a, w.s, parent);
                          },
                          {}});
    actions.registerForm(QStringLiteral("TParvareshiMoavenToMorabi"),
                         {&need::TParvareshiMoavenToMorabi::staticMetaObject,
                          [&w](const CommandDef&, QWidget* parent) -> QWidget* {
                              return new need::TParvareshiMoavenToMorabi(w.a, w.s, parent);
                          },
                          {}});
    actions.registerForm(QStringLiteral("TFrmBalanceRep"),
                         {&need::TFrmBalanceRep::staticMetaObject,
                          [&w](const CommandDef&, QWidget* parent) -> QWidget* {
                              return new need::TFrmBalanceRep(w.a, w.s, parent);
                          },
                          {}});
}

} // namespace shell
