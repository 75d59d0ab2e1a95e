/*
 * Ties the next-year letter commands to the main window. The copy and delete commands are plain
 * handlers that call straight into the letters module and report through a tray balloon, while the
 * others are factories that build a form on demand. Two of those factories load their list before
 * returning the form. The lambdas refer to the main window by reference, so it has to outlive the
 * actions.
 */
#include "shell/next_year_commands.h"

#include "letters/group_trans_form.h"
#include "letters/next_year_commands.h"
#include "letters/next_year_form.h"
#include "letters/next_year_view_form.h"
#include "letters/non_sign_personnel_form.h"
#include "letters/print_signs_next_year_form.h"
#include "shell/main_actions.h"
#include "shell/main_commands.h"
#include "shell/main_window.h"

namespace shell
{

void registerNextYearCommands(MainActions& actions, Tadmin& w)
{
    // Adapts the main window's balloon to a function of title and text, so the letters module
    // needs no knowledge of the window.
    const auto notice = [&w](const QString& title, const QString& text) {
        w.ShowTrayBalloon(title, text);
    };
    // The notice is captured by value because the local variable is gone by the time the command
    // runs. The copy still refers to the main window itself.
    actions.setHandler(QStringLiteral("ActCopyToNextYear"),
                       [&w, notice] { letters::copyToNextYearCommand(w.a, w.s, notice); });
    actions.setHandler(QStringLiteral("ActDeleteSamandehi"),
                       [&w, notice] { letters::deleteNextYearCommand(w.a, w.s, notice); });
    actions.registerForm(QStringLiteral("TFrmSignificationNextYear"),
                         {&letters::TFrmSignificationNextYear::staticMetaObject,
                          [&w](const CommandDef&, QWidget* parent) -> QWidget* {
                              return new letters::TFrmSignificationNextYear(w.a, w.s, parent);
                          },
                          {}});
    actions.registerForm(QStringLiteral("TFrmPrintSignsNextYear"),
                         {&letters::TFrmPrintSignsNextYear::staticMetaObject,
                          [&w](const CommandDef&, QWidget* parent) -> QWidget* {
                              auto* form = new letters::TFrmPrintSignsNextYear(w.a, w.s, parent);
                              // The constructor call alone does not open the print list here, so
                              // it is opened before the form is handed over.
                              form->OpenNextYearPrintList();
                              return form;
                          },
                          {}});
    actions.registerForm(QStringLiteral("TFrmSignificationNextYearView"),
                         {&letters::TFrmSignificationNextYearView::staticMetaObject,
                          [&w](const CommandDef&, QWidget* parent) -> QWidget* {
                              return new letters::TFrmSignificationNextYearView(w.a, w.s, parent);
                          },
                          {}});
    actions.registerForm(QStringLiteral("TfrmGroupTrans"),
                         {&letters::TfrmGroupTrans::staticMetaObject,
                          [&w](const CommandDef&, QWidget* parent) -> QWidget* {
                              // The form gets a callback that ends the program through
                              // terminate(0), which leaves the decision when to call it to the
                              // form.
                              return new letters::TfrmGroupTrans(
                                  w.a, w.s, [&w] { w.terminate(0); }, parent);
                          },
                          {}});
    actions.registerForm(QStringLiteral("TfrmNonSignPersonnel"),
                         {&letters::TfrmNonSignPersonnel::staticMetaObject,
                          [&w](const CommandDef&, QWidget* parent) -> QWidget* {
                              auto* form = new letters::TfrmNonSignPersonnel(w.a, w.s, parent);
                              // As with the print list, the list is opened as a separate step
                              // after construction and before the form is returned.
                              form->openList();
                              return form;
                          },
                          {}});
}

} // namespace shell
