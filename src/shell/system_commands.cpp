/*
 * Fills the action registry with the program's administration windows and its two direct database
 * commands, restore and index rebuild. A form entry pairs a class's meta-object with a factory
 * lambda that builds the window under the parent it is handed, so no window is made at
 * registration. The factories pass the main window's members on to the form's constructor at the
 * moment they run. The two handlers open no registered form and call a maintenance command
 * straight away.
 */
#include "shell/system_commands.h"

#include "shell/about_form.h"
#include "shell/access_elements_form.h"
#include "shell/all_parameters_form.h"
#include "shell/backup_form.h"
#include "shell/change_password_form.h"
#include "shell/main_action_logic.h"
#include "shell/main_actions.h"
#include "shell/main_commands.h"
#include "shell/main_window.h"
#include "shell/maintenance_commands.h"
#include "shell/online_users_form.h"
#include "shell/roles_units_form.h"
#include "shell/session_start.h"
#include "shell/users_form.h"
#include "shell/version_info_form.h"

#include <QLabel>
#include <QMdiArea>

namespace shell
{

// All lambdas here except the about box's hold w by reference and run long after this function has
// returned. The main window must therefore outlive the last moment at which actions can run one of
// them.
void registerSystemForms(MainActions& actions, Tadmin& w)
{
    actions.registerForm(QStringLiteral("TFrmChangePassword"),
                         {&TFrmChangePassword::staticMetaObject,
                          [&w](const CommandDef&, QWidget* parent) -> QWidget* {
                              return new TFrmChangePassword(w.a, w.s, w.passwords(), false, parent);
                          },
                          {}});
    actions.registerForm(QStringLiteral("TfrmOnlineUser"),
                         {&TfrmOnlineUser::staticMetaObject,
                          [&w](const CommandDef&, QWidget* parent) -> QWidget* {
                              return new TfrmOnlineUser(w.a, parent);
                          },
                          {}});
    actions.registerForm(QStringLiteral("TVersionInfo"),
                         {&TVersionInfo::staticMetaObject,
                          [&w](const CommandDef&, QWidget* parent) -> QWidget* {
                              return new TVersionInfo(w.a, parent);
                          },
                          {}});
    actions.registerForm(QStringLiteral("TfrmAbout"),
                         {&TfrmAbout::staticMetaObject,
                          [](const CommandDef&, QWidget* parent) -> QWidget* {
                              auto* about = new TfrmAbout(parent);
                              // The form's constructor takes nothing but the parent, so the
                              // version text is put into its label from here. The prefix ends in a
                              // space, which keeps it apart from the version that follows.
                              about->lblVersion->setText(QStringLiteral("نسخه ") +
                                                         programBuildVersion());
                              return about;
                          },
                          {}});
    actions.registerForm(QStringLiteral("TfrmAllParameters"),
                         {&TfrmAllParameters::staticMetaObject,
                          [&w](const CommandDef&, QWidget* parent) -> QWidget* {
                              // The form reaches the main window through these three callbacks and
                              // is not given the window itself. Each holds w by reference, so they
                              // are valid only as long as the main window lives.
                              TfrmAllParameters::Hooks hooks;
                              hooks.refreshOrgChangeIndicator = [&w] {
                                  w.RefreshOrgChangeIndicator();
                              };
                              hooks.trayNotice = [&w](const QString& title, const QString& text) {
                                  w.ShowTrayBalloon(title, text);
                              };
                              // Passes 0 to terminate, while the restore handler passes 1, so
                              // terminate can tell the two endings apart.
                              hooks.endProgram = [&w] { w.terminate(0); };
                              return new TfrmAllParameters(w.a, w.s, hooks, parent);
                          },
                          {}});
    actions.registerForm(QStringLiteral("TFrmusersroles"),
                         {&TFrmusersroles::staticMetaObject,
                          [&w](const CommandDef&, QWidget* parent) -> QWidget* {
                              return new TFrmusersroles(w.a, w.s, w.passwords(), parent);
                          },
                          {}});
    actions.registerForm(QStringLiteral("TFrmSecurityUnits"),
                         {&TFrmSecurityUnits::staticMetaObject,
                          [&w](const CommandDef&, QWidget* parent) -> QWidget* {
                              return new TFrmSecurityUnits(w.a, parent);
                          },
                          {}});
    actions.registerForm(QStringLiteral("TFrmRolesUnits"),
                         {&TFrmRolesUnits::staticMetaObject,
                          [&w](const CommandDef& c, QWidget* parent) -> QWidget* {
                              // A param that is zero or negative falls back to 1: param 2 opens
                              // the form with 2, param 0 or -3 opens it with 1.
                              return new TFrmRolesUnits(w.a, w.s, c.param > 0 ? c.param : 1,
                                                        parent);
                          },
                          {}});
    actions.registerForm(QStringLiteral("TBackupFrm"),
                         {&TBackupFrm::staticMetaObject,
                          [&w](const CommandDef&, QWidget* parent) -> QWidget* {
                              return new TBackupFrm(w.a, w.s, parent);
                          },
                          {}});
    actions.setHandler(QStringLiteral("ActRestore"), [&w] {
        const CommandOutcome outcome =
            restoreDatabaseCommand(w.a, w.s, &w, [&w](const QString& title, const QString& text) {
                w.ShowTrayBalloon(title, text);
            });
        // Restoring may make it impossible to go on with the running program; the command reports
        // that as EndProgram and leaves the ending to this handler. After another outcome the main
        // window carries on as before.
        if (outcome == CommandOutcome::EndProgram) w.terminate(1);
    });
    actions.setHandler(QStringLiteral("cmdReindex"), [&w] {
        // made at the first run and kept by the area
        auto* wait = w.mdiArea()->findChild<QLabel*>(QStringLiteral("Label_Wait"),
                                                     Qt::FindDirectChildrenOnly);
        // Later runs find the label by its object name among the area's direct children. The name
        // set below must stay equal to the one searched for, or each run would add another label.
        if (!wait) {
            wait = new QLabel(QStringLiteral("لطفا منتظر بمانيد . . . "), w.mdiArea());
            wait->setObjectName(QStringLiteral("Label_Wait"));
            wait->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
            // No layout manages the label, so it must be sized to its text by hand. This comes
            // after the style sheet, because bold text needs more width.
            wait->adjustSize();
            wait->move(12, 12);
        }
        // Done on each run and not just at creation, since other children of the area may have
        // been stacked above the label meanwhile.
        wait->raise();
        // Nothing here shows or hides the label. A widget added to a parent already on screen
        // starts hidden, so its visibility is left to the command that receives it.
        rebuildIndexesCommand(w.a, wait);
    });
}

} // namespace shell
