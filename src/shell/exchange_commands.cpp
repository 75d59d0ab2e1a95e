/*
 * Fills the main window's command table with the data exchange entries. Forms are registered as a
 * key, the form's meta-object and a function that builds the form when it is asked for; commands
 * without a form of their own here get a handler that runs directly. Nothing is opened during
 * registration. The functions run later and reach the database connection and the session through
 * the main window, so the window must outlive the table's entries.
 */
#include "shell/exchange_commands.h"

#include "core/access.h"
#include "exchange/files/code_file_form.h"
#include "exchange/files/export_form.h"
#include "exchange/files/import_form.h"
#include "exchange/files/import_map_form.h"
#include "exchange/files/import_schema_form.h"
#include "exchange/files/offline_data_form.h"
#include "exchange/site/check_value_form.h"
#include "exchange/site/form_completion_form.h"
#include "exchange/site/haghtad_download.h"
#include "exchange/site/haghtadris_form.h"
#include "exchange/site/link_manager_form.h"
#include "exchange/site/site_tester_form.h"
#include "exchange/site/surplus_forms.h"
#include "exchange/site/sync_data_form.h"
#include "exchange/site/sync_schema_form.h"
#include "exchange/site/sync_versions_form.h"
#include "exchange/site/transfer_status_form.h"
#include "exchange/site/unit_details_form.h"
#include "exchange/site/unit_exchange_forms.h"
#include "exchange/site/unit_passwords_form.h"
#include "letters/open_letter_form.h"
#include "platform/config_paths.h"
#include "platform/ini_file.h"
#include "shell/main_actions.h"
#include "shell/main_commands.h"
#include "shell/main_window.h"

namespace shell
{

namespace
{

// Serves the forms that are built from connection, session and parent alone and need no call
// afterwards. A form with a further argument, a hook or a loading step needs its own entry. The
// Form type must be a QObject class with its own Q_OBJECT, or staticMetaObject would be that of
// its base.
template <class Form> FormFactory factory(Tadmin& w)
{
    // The window is captured by reference, so w.a and w.s are read when the form is built, not
    // when it is registered.
    return {
        &Form::staticMetaObject,
        [&w](const CommandDef&, QWidget* parent) -> QWidget* { return new Form(w.a, w.s, parent); },
        {}};
}

} // namespace

void registerExchangeForms(MainActions& actions, Tadmin& w)
{
    // Shared by the two handlers below that report under this fixed title. They capture it by
    // copy, because this local is gone by the time they run.
    const auto balloon = [&w](const QString& text) {
        w.ShowTrayBalloon(QStringLiteral("سيستم ورناس"), text);
    };
    // Written out in full because the form needs a hook set after construction.
    actions.registerForm(QStringLiteral("TFrmupdateorg"),
                         {&exchange::TFrmupdateorg::staticMetaObject,
                          [&w](const CommandDef&, QWidget* parent) -> QWidget* {
                              auto* form = new exchange::TFrmupdateorg(w.a, w.s, parent);
                              // Lends the form the window's year check as a function, so that the
                              // form can call it at the moment it needs the answer. The capture
                              // refers to the window itself and stays valid after this factory has
                              // returned.
                              form->EnsureYearUnchanged = [&w] { return w.EnsureYearUnchanged(); };
                              return form;
                          },
                          {}});
    // The same shape as factory builds: connection, session and parent, with nothing to load here.
    actions.registerForm(QStringLiteral("TFrmRequestNewOrg"),
                         {&exchange::TFrmRequestNewOrg::staticMetaObject,
                          [&w](const CommandDef&, QWidget* parent) -> QWidget* {
                              return new exchange::TFrmRequestNewOrg(w.a, w.s, parent);
                          },
                          {}});
    // This form opens other windows through hooks, so its factory captures the command table as
    // well as the main window. Both must live as long as a form that may still call its hooks.
    actions.registerForm(
        QStringLiteral("TFrmGetOrgDetailsFromWeb"),
        {&exchange::TFrmGetOrgDetailsFromWeb::staticMetaObject,
         [&w, &actions](const CommandDef&, QWidget* parent) -> QWidget* {
             // The hooks are filled in before the form is created, because they are passed to its
             // constructor.
             exchange::SignDecompletedHooks hooks;
             // Opens the letters for the given code in the main window's MDI area. The access
             // question is passed along as a function of the unit, answered by HasAccess with the
             // current connection and session.
             hooks.openLetters = [&w](const QVariant& code) {
                 return letters::openLettersOfPerson(
                     w.mdiArea(), w.a, w.s,
                     [&w](int unit) { return foundation::HasAccess(w.a, w.s, unit); }, code);
             };
             // Goes through the command table instead of building the status window here, so the
             // command's own registration stays the one place that decides how it opens.
             hooks.openSendStatus = [&actions] {
                 actions.execute(QStringLiteral("cmdStatusTransfer"));
             };
             return new exchange::TFrmGetOrgDetailsFromWeb(w.a, w.s, hooks, parent);
         },
         {}});
    // A handler and not a form entry: the work starts at once, and the balloon carries its
    // messages.
    actions.setHandler(QStringLiteral("ActReqDestroyedOrg"), [&w, balloon] {
        // The year check comes first, on every run; when it answers false, the command ends before
        // the exchange is started.
        if (!w.EnsureYearUnchanged()) return;
        exchange::ActReqDestroyedOrg(w.a, w.s, &w, balloon);
    });
    // Follows the same order as the handler above, but the routine takes no window, only the
    // balloon.
    actions.setHandler(QStringLiteral("ActRecieveMonhalOrgs"), [&w, balloon] {
        if (!w.EnsureYearUnchanged()) return;
        exchange::ActRecieveMonhalOrgs(w.a, w.s, balloon);
    });

    // These five entries differ only in key and class, so the template builds them all.
    actions.registerForm(QStringLiteral("TFrmStatus_Form600"),
                         factory<exchange::TFrmStatus_Form600>(w));
    actions.registerForm(QStringLiteral("TfrmReciveHaghTadris"),
                         factory<exchange::TfrmReciveHaghTadris>(w));
    actions.registerForm(QStringLiteral("TFrmSendSignifications_Surplus"),
                         factory<exchange::TFrmSendSignifications_Surplus>(w));
    actions.registerForm(QStringLiteral("TFrmReceiveSignifications_Surplus"),
                         factory<exchange::TFrmReceiveSignifications_Surplus>(w));
    actions.registerForm(QStringLiteral("TFrmGetLicenseFromWeb"),
                         factory<exchange::TFrmGetLicenseFromWeb>(w));

    // A two-step form: the constructor makes it, and OpenSchemas is called before the form is
    // handed back. Leaving out the second call would return the form without that step.
    actions.registerForm(QStringLiteral("TImportSchemaFrm"),
                         {&exchange::TImportSchemaFrm::staticMetaObject,
                          [&w](const CommandDef&, QWidget* parent) -> QWidget* {
                              auto* form = new exchange::TImportSchemaFrm(w.a, w.s, parent);
                              form->OpenSchemas();
                              return form;
                          },
                          {}});
    // Built in two steps as well, with OpenExportTables run before the return.
    actions.registerForm(QStringLiteral("TExportFrm"),
                         {&exchange::TExportFrm::staticMetaObject,
                          [&w](const CommandDef&, QWidget* parent) -> QWidget* {
                              auto* form = new exchange::TExportFrm(w.a, w.s, parent);
                              form->OpenExportTables();
                              return form;
                          },
                          {}});
    // The import counterpart of the entry above, with OpenImportTables as its second step.
    actions.registerForm(QStringLiteral("TImportFrm"),
                         {&exchange::TImportFrm::staticMetaObject,
                          [&w](const CommandDef&, QWidget* parent) -> QWidget* {
                              auto* form = new exchange::TImportFrm(w.a, w.s, parent);
                              form->OpenImportTables();
                              return form;
                          },
                          {}});
    // The command's own param goes to the constructor, so commands with different params can share
    // this one form class. The template cannot serve here, as it ignores the command.
    actions.registerForm(QStringLiteral("TfrmSendExams"),
                         {&exchange::TfrmSendExams::staticMetaObject,
                          [&w](const CommandDef& c, QWidget* parent) -> QWidget* {
                              return new exchange::TfrmSendExams(w.a, w.s, c.param, parent);
                          },
                          {}});
    // Takes the command's param in the constructor too, like the exam form above.
    actions.registerForm(QStringLiteral("TfrmSendPayment"),
                         {&exchange::TfrmSendPayment::staticMetaObject,
                          [&w](const CommandDef& c, QWidget* parent) -> QWidget* {
                              return new exchange::TfrmSendPayment(w.a, w.s, c.param, parent);
                          },
                          {}});
    // Another form with a loading step, here OpenImportMaps.
    actions.registerForm(QStringLiteral("TimportMapFrm"),
                         {&exchange::TimportMapFrm::staticMetaObject,
                          [&w](const CommandDef&, QWidget* parent) -> QWidget* {
                              auto* form = new exchange::TimportMapFrm(w.a, w.s, parent);
                              form->OpenImportMaps();
                              return form;
                          },
                          {}});
    // Gets the session but no database connection; the empty braces pass a default value for the
    // second argument.
    actions.registerForm(QStringLiteral("TfrmSiteTester"),
                         {&exchange::TfrmSiteTester::staticMetaObject,
                          [&w](const CommandDef&, QWidget* parent) -> QWidget* {
                              return new exchange::TfrmSiteTester(w.s, {}, parent);
                          },
                          {}});
    // Here the command's param goes to the loading call and not to the constructor, so OpenSchemas
    // must be given it before the form is returned.
    actions.registerForm(QStringLiteral("TFrmSyncSchema"),
                         {&orgs::TFrmSyncSchema::staticMetaObject,
                          [&w](const CommandDef& c, QWidget* parent) -> QWidget* {
                              auto* form = new orgs::TFrmSyncSchema(w.a, w.s, parent);
                              form->OpenSchemas(c.param);
                              return form;
                          },
                          {}});
    // Uses no param: OpenOverdueSchemas takes no argument, unlike the loading call of the schema
    // form above.
    actions.registerForm(QStringLiteral("TFrmSyncData"),
                         {&orgs::TFrmSyncData::staticMetaObject,
                          [&w](const CommandDef&, QWidget* parent) -> QWidget* {
                              auto* form = new orgs::TFrmSyncData(w.a, w.s, parent);
                              form->OpenOverdueSchemas();
                              return form;
                          },
                          {}});
    // Calls OpenSyncVersions on the new form before returning it.
    actions.registerForm(QStringLiteral("TFrmSyncVersions"),
                         {&orgs::TFrmSyncVersions::staticMetaObject,
                          [&w](const CommandDef&, QWidget* parent) -> QWidget* {
                              auto* form = new orgs::TFrmSyncVersions(w.a, w.s, parent);
                              form->OpenSyncVersions();
                              return form;
                          },
                          {}});
    // Calls OpenRegionOrgs on the new form before returning it.
    actions.registerForm(QStringLiteral("TGeneratePassword"),
                         {&exchange::TGeneratePassword::staticMetaObject,
                          [&w](const CommandDef&, QWidget* parent) -> QWidget* {
                              auto* form = new exchange::TGeneratePassword(w.a, w.s, parent);
                              form->OpenRegionOrgs();
                              return form;
                          },
                          {}});
    // Nothing is added after construction, so this entry does the same as one made by the
    // template.
    actions.registerForm(QStringLiteral("TFrm_status_Transfer"),
                         {&exchange::TFrm_status_Transfer::staticMetaObject,
                          [&w](const CommandDef&, QWidget* parent) -> QWidget* {
                              return new exchange::TFrm_status_Transfer(w.a, w.s, parent);
                          },
                          {}});
    // Also of the template's shape, written out by hand.
    actions.registerForm(QStringLiteral("TFrmCheckValue"),
                         {&exchange::TFrmCheckValue::staticMetaObject,
                          [&w](const CommandDef&, QWidget* parent) -> QWidget* {
                              return new exchange::TFrmCheckValue(w.a, w.s, parent);
                          },
                          {}});
    // Needs only connection, session and parent, like the entry above.
    actions.registerForm(QStringLiteral("TFrmGetOfflineData"),
                         {&exchange::TFrmGetOfflineData::staticMetaObject,
                          [&w](const CommandDef&, QWidget* parent) -> QWidget* {
                              return new exchange::TFrmGetOfflineData(w.a, w.s, parent);
                          },
                          {}});
    // Works on the ini file and not on the database, so it receives a path and the addresses read
    // from it, with no connection.
    actions.registerForm(QStringLiteral("TFrmLinkManager"),
                         {&exchange::TFrmLinkManager::staticMetaObject,
                          [&w](const CommandDef&, QWidget* parent) -> QWidget* {
                              // The path is worked out and the addresses are read each time the
                              // form is built, so a newly opened form starts from what the file
                              // holds then.
                              const QString ini = platform::datIniPath();
                              return new exchange::TFrmLinkManager(
                                  ini, w.s.KoluRegion,
                                  exchange::readSiteAddresses(platform::IniFile(ini)), parent);
                          },
                          {}});
    // The routine supplies its own title with each message, so the shared balloon with its fixed
    // title does not fit here.
    actions.setHandler(QStringLiteral("ActRieciveHaghtadAllowed"), [&w] {
        exchange::RieciveHaghtadAllowed(w.a, w.s, [&w](const QString& title, const QString& text) {
            w.ShowTrayBalloon(title, text);
        });
    });
}

} // namespace shell
