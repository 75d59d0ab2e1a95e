#include "reports/report_result_open.h"

#include "widgets/persian_dialogs.h"

namespace reports
{

// Stands in until the result windows land.
void runReport(QWidget*, db::Connection&, const foundation::Session&, int)
{
    ShowPersianMessage(QStringLiteral("نمايش نتيجه گزارش هنوز در اين نسخه نيست"));
}

} // namespace reports
