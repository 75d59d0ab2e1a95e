#include "reports/report_result_open.h"

#include "core/session.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "reports/report_drill_form.h"
#include "reports/report_region.h"
#include "reports/report_result_form.h"
#include "widgets/persian_dialogs.h"
#include "widgets/small_routines.h"

namespace reports
{

void runReport(QWidget* parent, db::Connection& a, const foundation::Session& s, int rpgId)
{
    try {
        const db::Rows rows = a.query(
            QStringLiteral("SELECT ID, RepNO, StoreMode, MaxCount FROM P_RPG WHERE ID = ?"),
            {rpgId});
        if (rows.isEmpty()) {
            ShowPersianMessage(QStringLiteral("خطا"));
            return;
        }
        const int storeMode = int(rows[0].integer(QStringLiteral("StoreMode")));
        const int maxCount = int(rows[0].integer(QStringLiteral("MaxCount")));
        if (storeMode > 1) {
            TfrmRpgResault view(a, rpgId, int(rows[0].integer(QStringLiteral("RepNO"))),
                                storeMode, maxCount, parent);
            view.setRegionId(reportRegionFor(a, s));
            view.setWindowState(Qt::WindowMaximized);
            view.exec();
        } else {
            TfrmRpgResault2 view(a, storeMode, maxCount, QString::number(rpgId), parent);
            view.setRegionId(reportRegionFor(a, s));
            view.setWindowState(Qt::WindowMaximized);
            view.exec();
        }
    } catch (const db::DbError& e) {
        FormatDbError(a, e.text());
    } catch (const std::exception& e) {
        ShowPersianMessage(QString::fromStdString(e.what()));
    }
}

} // namespace reports
