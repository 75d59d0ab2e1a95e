#include "shell/report_commands.h"

#include "core/access.h"
#include "reports/report_explorer.h"
#include "reports/report_list_form.h"
#include "reports/report_region.h"
#include "shell/main_actions.h"
#include "shell/main_commands.h"
#include "shell/main_window.h"

namespace shell
{

void registerReportForms(MainActions& actions, Tadmin& w)
{
    actions.registerForm(QStringLiteral("TfrmRPG"),
                         {&reports::TfrmRPG::staticMetaObject,
                          [&w](const CommandDef& c, QWidget* parent) -> QWidget* {
                              auto* form = new reports::TfrmRPG(w.a, w.s, parent);
                              form->setSystemId(c.param);
                              form->OpenReportList();
                              return form;
                          },
                          {}});
    // The report management: its own connection, then the explorer (shown even when the
    // connection failed).
    actions.setHandler(QStringLiteral("ActRepMngmt"), [&w] {
        reports::TReportDesignerFrm management(w.a);
        management.OpenReportDictionary();
        management.showExplorer(&w, 0, foundation::reportRegionOf(w.a, w.s),
                                foundation::HasAccess(w.a, w.s, reports::ReportManagementUnit),
                                w.s.IsAdmin);
        // a template made or removed there shows in the reports menu at once
        w.actions()->RebuildReportMenu();
    });
}

} // namespace shell
