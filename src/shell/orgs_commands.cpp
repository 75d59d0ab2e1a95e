/*
 * Registers the forms of the units module with the main window's actions, each under its class
 * name with a meta-object and a factory. Most factories only construct the form, while others also
 * open its content or hand it callbacks into the shell. The units list alone supplies a third
 * function, which acts on a form that already exists. The lambdas that use the main window or the
 * actions object hold them by reference, so both must outlive the registrations.
 */
#include "shell/orgs_commands.h"

#include "orgs/capacity_forms.h"
#include "orgs/create_table_form.h"
#include "orgs/design_org_forms.h"
#include "orgs/org_form.h"
#include "orgs/org_stat_list_forms.h"
#include "orgs/sql_console_form.h"
#include "orgs/table_browser_form.h"
#include "shell/main_actions.h"
#include "shell/main_commands.h"
#include "shell/main_window.h"

namespace shell
{

void registerOrgsForms(MainActions& actions, Tadmin& w)
{
    actions.registerForm(QStringLiteral("TFrmtables"),
                         {&orgs::TFrmtables::staticMetaObject,
                          [&w](const CommandDef&, QWidget* parent) -> QWidget* {
                              return new orgs::TFrmtables(w.a, w.s, parent);
                          },
                          {}});
    // Unlike the other factories here, this one ignores the offered parent and builds the form
    // without one, so the form has no QObject owner until the code that receives it gives it one.
    actions.registerForm(QStringLiteral("TOrgForm"),
                         {&orgs::TOrgForm::staticMetaObject,
                          [&w](const CommandDef&, QWidget*) -> QWidget* {
                              auto* form = new orgs::TOrgForm(w.a, w.s);
                              // Lets the form have the main window's indicator refreshed without
                              // knowing the window's type. It is set before the list opens, so it
                              // is already in place during that call.
                              form->refreshOrgChangeIndicator = [&w] {
                                  w.RefreshOrgChangeIndicator();
                              };
                              form->OpenOrgList();
                              return form;
                          },
                          [](QWidget* open, const CommandDef&) {
                              // Opens the list again on the existing form instead of building
                              // another. The cast relies on the widget being of the class
                              // registered under this name.
                              static_cast<orgs::TOrgForm*>(open)->OpenOrgList();
                          }});
    actions.registerForm(QStringLiteral("TDesignOrgForms"),
                         {&orgs::TDesignOrgForms::staticMetaObject,
                          [&w](const CommandDef&, QWidget* parent) -> QWidget* {
                              auto* form = new orgs::TDesignOrgForms(w.a, w.s, parent);
                              // The designer is opened here, as the constructor is followed by a
                              // separate opening step.
                              form->OpenFormDesigner();
                              return form;
                          },
                          {}});
    actions.registerForm(QStringLiteral("TFrmListOrgHasDetails"),
                         {&orgs::TFrmListOrgHasDetails::staticMetaObject,
                          [&w](const CommandDef&, QWidget* parent) -> QWidget* {
                              return new orgs::TFrmListOrgHasDetails(w.a, w.s, parent);
                          },
                          {}});
    // This list and the one before it are separate classes with separate names, so each needs its
    // own registration.
    actions.registerForm(QStringLiteral("TFrmListOrgNotHasDetails"),
                         {&orgs::TFrmListOrgNotHasDetails::staticMetaObject,
                          [&w](const CommandDef&, QWidget* parent) -> QWidget* {
                              return new orgs::TFrmListOrgNotHasDetails(w.a, w.s, parent);
                          },
                          {}});
    actions.registerForm(QStringLiteral("TFrmRepOrgStatistic"),
                         {&orgs::TFrmRepOrgStatistic::staticMetaObject,
                          [&w](const CommandDef&, QWidget* parent) -> QWidget* {
                              return new orgs::TFrmRepOrgStatistic(w.a, w.s, parent);
                          },
                          {}});
    actions.registerForm(QStringLiteral("TFrmOrgCapacityNorms"),
                         {&orgs::TFrmOrgCapacityNorms::staticMetaObject,
                          [&w](const CommandDef&, QWidget* parent) -> QWidget* {
                              return new orgs::TFrmOrgCapacityNorms(w.a, w.s, parent);
                          },
                          {}});
    actions.registerForm(QStringLiteral("TFrmOrgsClassCapacity"),
                         {&orgs::TFrmOrgsClassCapacity::staticMetaObject,
                          [&w](const CommandDef&, QWidget* parent) -> QWidget* {
                              return new orgs::TFrmOrgsClassCapacity(w.a, w.s, parent);
                          },
                          {}});
    // This factory reads the command itself: its param tells the designer what to open, so
    // commands with different params can share this one form class.
    actions.registerForm(
        QStringLiteral("TFrmCreateTable"),
        {&orgs::TFrmCreateTable::staticMetaObject,
         [&w, &actions](const CommandDef& c, QWidget* parent) -> QWidget* {
             auto* form = new orgs::TFrmCreateTable(
                 w.a, w.s,
                 [&actions](const QStringList& names) { return actions.chooseFromList(names); },
                 parent);
             // Called after construction, when the form already holds the function for choosing
             // from a list of names, which it may need while opening.
             form->OpenTableDesigner(c.param);
             return form;
         },
         {}});
    // This form takes only w.a and the parent; w.s is not passed to it.
    actions.registerForm(QStringLiteral("TSQLFrm"),
                         {&orgs::TSQLFrm::staticMetaObject,
                          [&w](const CommandDef&, QWidget* parent) -> QWidget* {
                              return new orgs::TSQLFrm(w.a, parent);
                          },
                          {}});
}

} // namespace shell
