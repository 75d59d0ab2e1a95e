/*
 * Opens the result window for one report. runReport() reads the report's row, turns away those
 * with nothing to run, and picks the window by store mode; the window then loads the data itself
 * while exec() runs.
 */
#include "reports/report_result_open.h"

#include "core/session.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "reports/report_drill_form.h"
#include "reports/report_region.h"
#include "reports/report_result_form.h"
#include "server/reports/report_sql.h"
#include "widgets/persian_dialogs.h"
#include "widgets/small_routines.h"
#include "widgets/window_fit.h"

namespace reports
{

// Blocks until the result window is closed. Exceptions derived from std::exception end in a
// message here and do not reach the caller.
void runReport(QWidget* parent, db::Connection& a, const foundation::Session& s, int rpgId)
{
    try {
        const db::Rows rows =
            a.query(QStringLiteral(
                        "SELECT ID, RepNO, StoreMode, MaxCount, RepQuery FROM P_RPG WHERE ID = ?"),
                    {rpgId});
        if (rows.isEmpty()) {
            ShowPersianMessage(QStringLiteral("خطا"));
            return;
        }
        // A separator row has a number and a title only; a report without its statement has
        // not been saved by a designer.
        if (rows[0].text(QStringLiteral("RepQuery")).trimmed().isEmpty()) {
            // Asked only when the statement is blank, to choose the message: a row without any
            // fields is a separator, one with fields is a report whose statement is still to be
            // built.
            const bool separator =
                a.query(QStringLiteral("SELECT 1 FROM P_RPG_Fields WHERE RPG_ID = ?"), {rpgId})
                    .isEmpty();
            ShowPersianMessage(
                separator ? QStringLiteral("اين سطر جدا کننده است و گزارشي براي اجرا ندارد")
                          : QStringLiteral("دستور اين گزارش ساخته نشده است؛ آن را در "
                                           "طراحي گزارش ذخيره کنيد"));
            return;
        }
        const int storeMode = int(rows[0].integer(QStringLiteral("StoreMode")));
        const int maxCount = int(rows[0].integer(QStringLiteral("MaxCount")));
        // Modes above 1 open the drill window, which also needs the report's number. Others open
        // the plain result window, which gets the id as text and pages only when the mode is
        // exactly 1.
        if (storeMode > 1) {
            TfrmRpgResault view(a, rpgId, int(rows[0].integer(QStringLiteral("RepNO"))), storeMode,
                                maxCount, parent);
            view.setRegionId(foundation::reportRegionOf(a, s));
            foundation::maximiseOnScreen(&view);
            view.exec();
        } else {
            TfrmRpgResault2 view(a, storeMode, maxCount, QString::number(rpgId), parent);
            // The region must be set before exec(), because showing the window starts the load
            // that uses it.
            view.setRegionId(foundation::reportRegionOf(a, s));
            foundation::maximiseOnScreen(&view);
            view.exec();
        }
    } catch (const db::DbError& e) {
        // The specific handlers stand before the general one, which would otherwise take any of
        // them that derive from std::exception and lose their text.
        FormatDbError(a, e.text());
    } catch (const server::ReportSqlError& e) {
        ShowPersianMessage(e.text());
    } catch (const std::exception&) {
        // Nothing but Persian reaches the user.
        ShowPersianMessage(QStringLiteral("اجراي گزارش ممکن نشد"));
    }
}

} // namespace reports
