/*
 * Gathers the procedures of the server's modules into one registry and sets up the functions that
 * go with them. The overload without arguments is the entry point: it runs its setup once per
 * process and hands the database layer a callback, which calls the other overload with the
 * registry to fill.
 */
#include "server/common/procedures.h"

#include "db/procedures.h"
#include "server/common/persian_date.h"
#include "server/common/proc_foundation.h"
#include "server/common/proc_parameters.h"
#include "server/common/proc_sys.h"
#include "server/exchange/proc_import_org_detail.h"
#include "server/exchange/proc_site_features.h"
#include "server/exchange/send_region.h"
#include "server/exchange/send_status.h"
#include "server/letters/deleted_letters.h"
#include "server/letters/detail_hours.h"
#include "server/letters/proc_letter_history.h"
#include "server/letters/proc_letters.h"
#include "server/letters/proc_next_year.h"
#include "server/need/need_balance.h"
#include "server/need/need_forms.h"
#include "server/need/need_rules.h"
#include "server/need/need_second.h"
#include "server/orgs/form_views.h"
#include "server/orgs/proc_org_statistics.h"
#include "server/orgs/unit_register.h"
#include "server/reports/proc_reports.h"

namespace server
{

// Holds no guard of its own, so each call adds the whole list to the registry it is given. A new
// module's procedures become callable by name only once its register function is called here.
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
    // The initialiser of a local static runs once, even when several threads arrive together; the
    // others wait until it has finished. If a step throws, the static stays uninitialised and the
    // next call runs all the steps again from the first.
    static const bool done = [] {
        // The argument picks the overload that takes a registry, so this is no recursion.
        db::fillProceduresOnFirstUse([](db::ProcedureRegistry& r) { registerProcedures(r); });
        registerFormFunctions();
        registerPersianDate();
        registerValidateNin();
        return true;
    }();
    (void)done;
}

} // namespace server
