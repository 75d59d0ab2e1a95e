/*
 * Gathers the procedures of the server's areas into one registry and hooks that up, together with
 * three further groups of functions, once per process. The overload without arguments is the
 * entry: it hands the other one to db::fillProceduresOnFirstUse() as a callback, so a new area
 * needs its include and its line in the overload that takes a registry.
 */
#include "server/procedures.h"

#include "db/procedures.h"
#include "server/form_views.h"
#include "server/persian_date.h"
#include "server/proc_reports.h"
#include "server/proc_site_features.h"
#include "server/deleted_letters.h"
#include "server/detail_hours.h"
#include "server/need_balance.h"
#include "server/need_forms.h"
#include "server/need_rules.h"
#include "server/proc_foundation.h"
#include "server/proc_letter_history.h"
#include "server/proc_letters.h"
#include "server/proc_org_statistics.h"
#include "server/proc_next_year.h"
#include "server/proc_parameters.h"
#include "server/proc_sys.h"
#include "server/need_second.h"
#include "server/send_region.h"
#include "server/send_status.h"
#include "server/unit_register.h"
#include "server/proc_import_org_detail.h"

namespace server
{

void registerProcedures(db::ProcedureRegistry& registry)
{
    registerFoundationProcedures(registry);
    registerLetterProcedures(registry);
    registerLetterHistoryProcedures(registry);
    registerDeletedLetterProcedures(registry);
    registerDetailHoursProcedures(registry);
    registerNextYearProcedures(registry);
    registerParameterProcedures(registry);
    registerSysProcedures(registry);
    registerUnitProcedures(registry);
    registerOrgStatisticProcedures(registry);
    registerBalanceProcedures(registry);
    registerNeedFormProcedures(registry);
    registerNeedRuleProcedures(registry);
    registerNeedSecondProcedures(registry);
    registerReportProcedures(registry);
    registerSendStatusProcedures(registry);
    registerSendRegionProcedures(registry);
    registerSiteFeatureProcedures(registry);
    registerImportOrgDetailProcedures(registry);
}

void registerProcedures()
{
    // A function-local static is initialised once, also when several threads arrive together, so a
    // repeated call registers nothing again.
    static const bool done = [] {
        // The lambda calls the overload that takes a registry, not this function again.
        db::fillProceduresOnFirstUse([](db::ProcedureRegistry& r) { registerProcedures(r); });
        registerFormFunctions();
        registerPersianDate();
        registerValidateNin();
        return true;
    }();
    (void)done;
}

} // namespace server
