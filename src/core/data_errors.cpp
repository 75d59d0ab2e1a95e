#include "core/data_errors.h"

#include "db/db_error.h"
#include "db/error_text.h"
#include "core/abort.h"

DataActionFailure describeDataFailure(db::Connection& a, std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Abort& e) {
        return {e.message(), {}};
    } catch (const db::DbError& e) {
        return {db::FormatDbErrorText(a, e.text()), e.text()};
    } catch (const std::exception& e) {
        return {QString::fromUtf8(e.what()), {}};
    } catch (...) {
        return {QStringLiteral("unknown error"), {}};
    }
}

QString invalidDateMessage()
{
    return QStringLiteral("تاريخ وارد شده صحيح نمي باشد");
}
