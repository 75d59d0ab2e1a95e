/*
 * Fills the standard designer from the list's current row or, for a new report, mainly from the
 * session, and shows it modally. The row's values are copied into the form before it opens; the
 * list is read again only after it closes. A database error caught along the way ends the whole
 * sequence with one message.
 */
#include "reports/report_list_standard.h"

#include "core/access.h"
#include "core/data_set.h"
#include "core/session.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "reports/report_design_std_form.h"
#include "reports/report_list.h"
#include "reports/report_list_form.h"
#include "widgets/persian_dialogs.h"
#include "widgets/small_routines.h"

namespace reports
{

void openStandardDesigner(TfrmRPG& list, bool edit)
{
    DataSet* rows = list.list();
    const bool empty = !rows->isActive() || rows->isEmpty();
    // A new report can start from an empty list, but an edit needs a row.
    if (edit && empty) return;
    db::Connection& a = list.connection();
    const foundation::Session& s = list.session();
    // Without a row this is 0; otherwise relocate falls back on it when the form brings no saved
    // number.
    const qint64 previous = empty ? 0 : rows->value(QStringLiteral("RepNO")).toLongLong();
    try {
        TfrmRpgDetails2 form(a, s, &list);
        form.SystemId = list.systemId();
        form.AllRegions = foundation::HasAccess(a, s, 4105);
        form.InitialStoreMode = empty ? 0 : rows->value(QStringLiteral("StoreMode")).toInt();
        form.InitialMaxCount = empty ? 0 : rows->value(QStringLiteral("MaxCount")).toInt();
        if (edit) {
            // The notice does not stop the edit. For a user who is not the admin, 9999 opens
            // silently and 10000 shows it first.
            if (!s.IsAdmin && previous >= 10000) ShowPersianMessage(editStandardReportMessage());
            a.call(QStringLiteral("USP_RPT_Initialize"));
            const QVariant permission = rows->value(QStringLiteral("Permission"));
            // A null permission counts as 7, while a stored 0 stays 0.
            form.Permission = permission.isNull() ? 7 : permission.toInt();
            form.OwnerId = rows->value(QStringLiteral("OwnerID"));
            form.ReportId = rows->value(QStringLiteral("ID")).toInt();
            form.OpenedRepNo = int(previous);
            form.FileReportNo = rows->value(QStringLiteral("FileReportNO")).toInt();
            form.EditMode = true;
            form.ReportRegionId = rows->value(QStringLiteral("Region_Id")).toInt();
            form.setHeaderBoxes(QString::number(previous), rows->text(QStringLiteral("Comment")),
                                rows->text(QStringLiteral("RepName")),
                                rows->text(QStringLiteral("IsRep")) == QLatin1String("*"),
                                rows->value(QStringLiteral("SetDistinct")).toInt() == 1);
        } else {
            form.ReportRegionId = s.RegionIdText.trimmed().toInt();
        }
        form.exec();
        list.relocate(form.SavedRepNo, previous);
    } catch (const db::DbError& e) {
        FormatDbError(a, e.text());
    }
}

} // namespace reports
