/*
 * Connects the letters' form names and action names to the code that runs them on the main window.
 * A form is registered with its meta object, a factory that builds it and, for some, a step for a
 * form that is already open. Commands that need more than a form factory, such as asking for a
 * year first, are set as handlers instead. The stored lambdas hold the window, and a few the
 * action table, by reference, so both must outlive the registrations. Nothing is opened here:
 * connection and session are read from the window when a command runs.
 */
#include "shell/letter_commands.h"

#include "core/access.h"
#include "letters/check_signs_open.h"
#include "letters/group_trans_form.h"
#include "letters/letter_history_forms.h"
#include "letters/letter_no_form.h"
#include "letters/next_year_commands.h"
#include "letters/next_year_form.h"
#include "letters/next_year_view_form.h"
#include "letters/non_sign_personnel_form.h"
#include "letters/open_letter_form.h"
#include "letters/org_signs_form.h"
#include "letters/print_signs_form.h"
#include "letters/print_signs_next_year_form.h"
#include "letters/sign_rule_form.h"
#include "letters/sign_templates_form.h"
#include "letters/sign_wizard_form.h"
#include "letters/signers_form.h"
#include "letters/year_letters_form.h"
#include "shell/main_actions.h"
#include "shell/main_commands.h"
#include "shell/main_window.h"
#include "widgets/child_window.h"

#include <QMdiArea>
#include <QMdiSubWindow>

namespace shell
{

namespace
{
// A rule editor: opened on creation and opened again when its action shows it anew.
template <class Form, void (Form::*open)()>
FormFactory ruleEditor(Tadmin& w, const std::function<bool(int)>& access)
{
    // The access check is captured by copy because the parameter refers to a local of the
    // registering function, which is gone when the action runs; the window is captured by
    // reference. The open method is a template argument, so the lambdas use it without capturing
    // it. The cast in the last part relies on the widget being of the class named by the first
    // part.
    return {&Form::staticMetaObject,
            [&w, access](const CommandDef&, QWidget* parent) -> QWidget* {
                auto* form = new Form(w.a, w.s, access, parent);
                (form->*open)();
                return form;
            },
            [](QWidget* form, const CommandDef&) { (static_cast<Form*>(form)->*open)(); }};
}
} // namespace

void registerLetterForms(MainActions& actions, Tadmin& w)
{
    // Asks again at each call, with the window's connection and session as they are then, so a
    // check made after the login sees the user who logged in and not the state at registration.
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
    // The templates take the access check but no session. The empty last part registers no step
    // for a form that is already open, unlike the rule editors above.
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

    // Both handlers below take a copy, since this local ends with the function while they are
    // kept; the copy holds no more than the reference to the window.
    const auto notice = [&w](const QString& title, const QString& text) {
        w.ShowTrayBalloon(title, text);
    };
    // The next-year copy and the deletion are handlers because there is no form to build: each
    // hands connection, session and balloon callback to a function of the letters.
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
    // The list is opened inside the factory, so the caller receives a form on which the open call
    // has already been made; the other two next-year forms here are only constructed.
    actions.registerForm(QStringLiteral("TFrmPrintSignsNextYear"),
                         {&letters::TFrmPrintSignsNextYear::staticMetaObject,
                          [&w](const CommandDef&, QWidget* parent) -> QWidget* {
                              auto* form = new letters::TFrmPrintSignsNextYear(w.a, w.s, parent);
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
    // The form gets the means to end the program as a callback and so needs no knowledge of the
    // main window; terminate runs with 0 when the form calls it, not here.
    actions.registerForm(QStringLiteral("TfrmGroupTrans"),
                         {&letters::TfrmGroupTrans::staticMetaObject,
                          [&w](const CommandDef&, QWidget* parent) -> QWidget* {
                              return new letters::TfrmGroupTrans(
                                  w.a, w.s, [&w] { w.terminate(0); }, parent);
                          },
                          {}});
    actions.registerForm(QStringLiteral("TfrmNonSignPersonnel"),
                         {&letters::TfrmNonSignPersonnel::staticMetaObject,
                          [&w](const CommandDef&, QWidget* parent) -> QWidget* {
                              auto* form = new letters::TfrmNonSignPersonnel(w.a, w.s, parent);
                              form->openList();
                              return form;
                          },
                          {}});

    actions.registerForm(QStringLiteral("TFrmLetterNoMng"),
                         {&letters::TFrmLetterNoMng::staticMetaObject,
                          [&w](const CommandDef&, QWidget* parent) -> QWidget* {
                              return new letters::TFrmLetterNoMng(w.a, w.s, parent);
                          },
                          {}});
    // Creation makes no reload call of its own, while showing the open form again does, so that
    // deletions made in between can appear in it.
    actions.registerForm(QStringLiteral("TFrmListDeletedSigns"),
                         {&letters::TFrmListDeletedSigns::staticMetaObject,
                          [&w](const CommandDef&, QWidget* parent) -> QWidget* {
                              return new letters::TFrmListDeletedSigns(w.a, w.s, parent);
                          },
                          [](QWidget* open, const CommandDef&) {
                              static_cast<letters::TFrmListDeletedSigns*>(open)->reload();
                          }});
    // As with the deleted letters, the extra call belongs to the second showing only: the factory
    // just constructs the form, and OpenUnits runs when it is already open.
    actions.registerForm(QStringLiteral("TFrmListOrgSigns"),
                         {&letters::TFrmListOrgSigns::staticMetaObject,
                          [&w](const CommandDef&, QWidget* parent) -> QWidget* {
                              return new letters::TFrmListOrgSigns(w.a, w.s, parent);
                          },
                          [](QWidget* open, const CommandDef&) {
                              static_cast<letters::TFrmListOrgSigns*>(open)->OpenUnits();
                          }});
    // The command's own parameter reaches the form through Tag, so what the form is told depends
    // on the command that opened it. Both fields are set before OpenSigners, so that they are in
    // place when it runs; moved below it, they would come too late for that call.
    actions.registerForm(QStringLiteral("TFrmresponsiblesEvent"),
                         {&letters::TFrmresponsiblesEvent::staticMetaObject,
                          [&w](const CommandDef& c, QWidget* parent) -> QWidget* {
                              auto* form = new letters::TFrmresponsiblesEvent(w.a, w.s, parent);
                              form->fixedEvent = true;
                              form->Tag = c.param;
                              form->OpenSigners();
                              return form;
                          },
                          {}});
    // The letter form does not pass through the form table: openLetterForm gets the MDI area
    // itself, with an access check built at the moment of the command.
    actions.setHandler(QStringLiteral("ActSignification"), [&w] {
        letters::openLetterForm(w.mdiArea(), w.a, w.s,
                                [&w](int unit) { return foundation::HasAccess(w.a, w.s, unit); });
    });
    // The year is asked first, and an invalid answer leaves an open year table as it was. With a
    // valid one, a single table is reused: choosing a second year while the first is open loads
    // the new year into the same form instead of adding another.
    actions.setHandler(QStringLiteral("ActYearLetters"), [&w, &actions] {
        const QVariant year = actions.pickYear();
        if (!year.isValid()) return;
        if (auto* open = qobject_cast<letters::TeblaghFrm*>(
                actions.openFormOf(letters::TeblaghFrm::staticMetaObject))) {
            // The new year is loaded whether or not the form sits in an MDI subwindow; only
            // bringing it forward depends on that, as showChildWindow works on the MDI area.
            open->OpenYearLetters(year.toString());
            if (qobject_cast<QMdiSubWindow*>(open->parentWidget()))
                foundation::showChildWindow(w.mdiArea(), open);
            return;
        }
        // Built without a parent and handed to showForm once the year is loaded; the form is
        // reached by this branch only when none was open.
        auto* form = new letters::TeblaghFrm(w.a, w.s);
        form->OpenYearLetters(year.toString());
        actions.showForm(form, true);
    });
    // A null result means there is no form to show, and the command then ends without a further
    // step.
    actions.setHandler(QStringLiteral("ActPrintSigns"), [&w, &actions] {
        if (auto* form = letters::openPrintSigns(w.mdiArea(), w.a, w.s))
            actions.showForm(form, true);
    });
    // The hooks are fetched from the action table at each run, not kept from registration.
    actions.setHandler(QStringLiteral("ActCheckSigns"), [&w, &actions] {
        letters::openCheckSignsLimit(&w, w.a, w.s, actions.checkSignsHooks());
    });
}

} // namespace shell
