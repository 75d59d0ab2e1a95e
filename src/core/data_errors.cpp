#include "core/data_errors.h"

#include "core/abort.h"
#include "db/db_error.h"
#include "db/error_text.h"

#include <algorithm>

namespace
{
QString unexpectedFailure()
{
    return QStringLiteral("خطاي پيش بيني نشده در اجراي عمل");
}

bool persian(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(),
                       [](QChar c) { return c.script() == QChar::Script_Arabic; });
}
} // namespace

DataActionFailure describeDbError(db::Connection& a, const QString& text)
{
    if (db::isStandingRefusal(text)) return {text, {}};
    const QString headline = QStringLiteral("خطا در بروز رساني پايگاه داده");
    QString description;
    // The server echoes a text it has no description for: only a Persian one is shown.
    if (db::DescribeDbError(a, text, description) && persian(description))
        return {headline + QStringLiteral(" : ") + description.trimmed(), text};
    return {headline, text};
}

namespace
{
// An error that is not the database's: an Abort's message, our own Persian text, or a
// Persian notice with a library's English text in the details.
DataActionFailure describeOtherFailure(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Abort& e) {
        return {e.message(), {}};
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        if (persian(text)) return {text, {}};
        return {unexpectedFailure(), text};
    } catch (...) {
        return {unexpectedFailure(), {}};
    }
}
} // namespace

DataActionFailure describeDataFailure(db::Connection& a, std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const db::DbError& e) {
        return describeDbError(a, e.text());
    } catch (...) {
        return describeOtherFailure(std::current_exception());
    }
}

DataActionFailure describeDataFailure(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const db::DbError& e) {
        return {QStringLiteral("خطا در بروز رساني پايگاه داده"), e.text()};
    } catch (...) {
        return describeOtherFailure(std::current_exception());
    }
}

QString invalidDateMessage()
{
    return QStringLiteral("تاريخ وارد شده صحيح نمي باشد");
}
