/*
 * Registers three unit exchange windows and two direct requests with the action registry. Where
 * the exchange needs something from the main window, such as a balloon, the year check or the
 * letters window, it is handed a function for it. Those functions hold w or actions by reference,
 * so both must outlive the registered entries.
 */
#include "shell/unit_exchange_commands.h"

#include "core/access.h"
#include "exchange/site/unit_details_form.h"
#include "exchange/site/unit_exchange_forms.h"
#include "letters/open_letter_form.h"
#include "shell/main_actions.h"
#include "shell/main_window.h"

namespace shell
{

void registerUnitExchangeForms(MainActions& actions, Tadmin& w)
{
    // Fixes the title so that the exchange supplies the text alone. The handlers below capture
    // this lambda by copy, since the local is gone when they run.
    const auto balloon = [&w](const QString& text) {
        w.ShowTrayBalloon(QStringLiteral("سيستم ورناس"), text);
    };
    actions.registerForm(QStringLiteral("TFrmupdateorg"),
                         {&exchange::TFrmupdateorg::staticMetaObject,
                          [&w](const CommandDef&, QWidget* parent) -> QWidget* {
                              auto* form = new exchange::TFrmupdateorg(w.a, w.s, parent);
                              // The form calls this check itself when it needs it, whereas the two
                              // handlers below check before they do anything.
                              form->EnsureYearUnchanged = [&w] { return w.EnsureYearUnchanged(); };
                              return form;
                          },
                          {}});
    actions.registerForm(QStringLiteral("TFrmRequestNewOrg"),
                         {&exchange::TFrmRequestNewOrg::staticMetaObject,
                          [&w](const CommandDef&, QWidget* parent) -> QWidget* {
                              return new exchange::TFrmRequestNewOrg(w.a, w.s, parent);
                          },
                          {}});
    actions.registerForm(
        QStringLiteral("TFrmGetOrgDetailsFromWeb"),
        {&exchange::TFrmGetOrgDetailsFromWeb::staticMetaObject,
         [&w, &actions](const CommandDef&, QWidget* parent) -> QWidget* {
             exchange::SignDecompletedHooks hooks;
             // The access test is handed on as a function too, so the letters code can ask about
             // whichever unit it meets.
             hooks.openLetters = [&w](const QVariant& code) {
                 return letters::openLettersOfPerson(
                     w.mdiArea(), w.a, w.s,
                     [&w](int unit) { return foundation::HasAccess(w.a, w.s, unit); }, code);
             };
             // Goes through the registry by name, so the send status opens just as its own command
             // would open it.
             hooks.openSendStatus = [&actions] {
                 actions.execute(QStringLiteral("cmdStatusTransfer"));
             };
             return new exchange::TFrmGetOrgDetailsFromWeb(w.a, w.s, hooks, parent);
         },
         {}});
    actions.setHandler(QStringLiteral("ActReqDestroyedOrg"), [&w, balloon] {
        // A false answer ends the command before any request is made; the handler below keeps the
        // same rule.
        if (!w.EnsureYearUnchanged()) return;
        exchange::ActReqDestroyedOrg(w.a, w.s, &w, balloon);
    });
    actions.setHandler(QStringLiteral("ActRecieveMonhalOrgs"), [&w, balloon] {
        if (!w.EnsureYearUnchanged()) return;
        exchange::ActRecieveMonhalOrgs(w.a, w.s, balloon);
    });
}

} // namespace shell
