/*
 * Connects the report list's print buttons to the explorer, the quick print preview and the form
 * designer. Each click reads the report under the list cursor at that moment and does nothing when
 * there is none. The region is also asked for at the click, not when the buttons are wired.
 */
#include "reports/report_template_actions.h"

#include "core/access.h"
#include "core/data_set.h"
#include "core/session.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "reports/report_explorer.h"
#include "reports/report_form_designer.h"
#include "reports/report_list_form.h"
#include "reports/report_quick_print.h"
#include "reports/report_region.h"
#include "widgets/small_routines.h"

#include <QPushButton>
#include <functional>

namespace reports
{

// The handlers keep references to form, a and s, so these must live as long as the buttons can be
// clicked. The helper lambdas are captured by copy, because they are locals that end with this
// function.
void wireReportTemplateButtons(TfrmRPG& form, db::Connection& a, const foundation::Session& s)
{
    // Rows keep to the user's region; the shared templates are the report management's.
    const auto region = [&a, &s] { return foundation::dataRegionOf(a, s); };
    // False means no report: no list, a closed one or an empty one; id and repNo are then left
    // untouched.
    const auto current = [&form](int* id, int* repNo) {
        DataSet* list = form.list();
        if (!list || !list->isActive() || list->isEmpty()) return false;
        *id = list->value(QStringLiteral("ID")).toInt();
        *repNo = list->value(QStringLiteral("RepNO")).toInt();
        return true;
    };
    const auto wire = [&form](const char* name, std::function<void()> action) {
        auto* b = form.findChild<QPushButton*>(QLatin1String(name));
        if (!b) return;
        b->setEnabled(true);
        // The form is the context object, so the connection ends with it.
        QObject::connect(b, &QPushButton::clicked, &form, std::move(action));
    };
    wire("btnPrintForm", [&form, &a, &s, current, region] {
        int id = 0, repNo = 0;
        if (!current(&id, &repNo)) return;
        TReportDesignerFrm management(a);
        management.OpenReportDictionary();
        const int item = management.showExplorer(
            &form, id, region(), foundation::HasAccess(a, s, ReportManagementUnit), s.IsAdmin);
        // No item was chosen, so the report keeps its Print_ID.
        if (item <= 0) return;
        try {
            a.exec(QStringLiteral("UPDATE P_RPG SET Print_ID = ? WHERE ID = ?"), {item, id});
        } catch (const db::DbError& e) {
            FormatDbError(a, e.text());
        }
    });
    wire("btnQuickPrint", [&form, &a, current, region] {
        int id = 0, repNo = 0;
        if (current(&id, &repNo)) TfrmRPG_Preview::preview(&form, a, id, region());
    });
    wire("btnDesign", [&form, &a, current] {
        int id = 0, repNo = 0;
        if (current(&id, &repNo)) TFrmRPGFormDesigner::DesignReportTemplate(&form, a, id, repNo);
    });
    wire("btnRunDesign", [&form, &a, current, region] {
        int id = 0, repNo = 0;
        if (current(&id, &repNo))
            TFrmRPGFormDesigner::RunReportTemplate(&form, a, id, repNo, {}, region());
    });
}

} // namespace reports
