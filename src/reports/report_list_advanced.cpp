/*
 * Opens the modal designer TfrmRpgDetails3 for the list's current row or for a new report, then
 * has the list find its place again. An edit first goes through editAdvancedReport, which decides
 * whether this designer takes the row and whether it opens read-only.
 */
#include "reports/report_list_advanced.h"

#include "core/access.h"
#include "core/data_set.h"
#include "core/session.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "reports/report_design_adv_form.h"
#include "reports/report_list_form.h"
#include "widgets/persian_dialogs.h"
#include "widgets/small_routines.h"

namespace reports
{

void openAdvancedDesigner(TfrmRPG& list, bool edit, bool copyOnly)
{
    DataSet* rows = list.list();
    const bool any = rows && rows->isActive() && !rows->isEmpty();
    if (edit && !any) return;
    // Read before the dialog runs, so the list can return to this report afterwards.
    const qint64 previous = any ? rows->value(QStringLiteral("RepNO")).toLongLong() : 0;
    TfrmRpgDetails3 designer(list.connection(), list.session(), &list);
    designer.SystemId = list.systemId();
    designer.AllRegions = foundation::HasAccess(list.connection(), list.session(), 4105);
    // A new report starts with the current row's store mode and maximum count; without a row it
    // starts with 0 and 100.
    designer.InitialStoreMode = any ? rows->value(QStringLiteral("StoreMode")).toInt() : 0;
    designer.InitialMaxCount = any ? rows->value(QStringLiteral("MaxCount")).toInt() : 100;
    if (edit) {
        designer.ReadOnly = copyOnly;
        designer.ReportId = rows->value(QStringLiteral("ID")).toInt();
        designer.OpenedRepNo = int(previous);
        designer.FileReportNo = rows->value(QStringLiteral("FileReportNO")).toInt();
        designer.EditMode = true;
        designer.setHeader(int(previous), rows->text(QStringLiteral("RepName")),
                           rows->text(QStringLiteral("Comment")),
                           rows->text(QStringLiteral("IsRep")).trimmed() == QLatin1String("*"),
                           rows->value(QStringLiteral("SetDistinct")).toInt() == 1);
    }
    designer.exec();
    list.relocate(designer.SavedRepNo, previous);
}

// False comes back only for a row whose IsAdvanced is NULL or not 0; exactly 0 opens the designer
// here. An empty list and a database error give true as well.
bool editAdvancedReport(TfrmRPG& list)
{
    DataSet* rows = list.list();
    if (!rows || !rows->isActive() || rows->isEmpty()) return true;
    const QVariant advanced = rows->value(QStringLiteral("IsAdvanced"));
    if (advanced.isNull() || advanced.toInt() != 0) return false;
    // The same rule as isCopyOnlyForUser, so a change of the limit concerns both.
    const bool copyOnly =
        !list.session().IsAdmin && rows->value(QStringLiteral("RepNO")).toLongLong() >= 10000;
    if (copyOnly)
        ShowPersianMessage(QStringLiteral("شما قادر به اصلاح اين گزارش نمي باشيد و فقط ميتوانيد از "
                                          "اين گزارش يک کپي تهيه کنيد"));
    try {
        // Has to succeed before the designer opens; on an error the message is shown and the edit
        // ends.
        list.connection().call(QStringLiteral("USP_RPT_Initialize"));
    } catch (const db::DbError& e) {
        FormatDbError(list.connection(), e.text());
        return true;
    }
    openAdvancedDesigner(list, true, copyOnly);
    return true;
}

} // namespace reports
