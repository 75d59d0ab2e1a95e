#include "core/data_errors.h"

#include "db/db_error.h"
#include "db/error_text.h"
#include "core/abort.h"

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
    const QString headline = QStringLiteral("خطا در بروز رساني پايگاه داده");
    QString description;
    // The server echoes a text it has no description for: only a Persian one is shown.
    if (db::DescribeDbError(a, text, description) && persian(description))
        return {headline + QStringLiteral(" : ") + description.trimmed(), text};
    return {headline, text};
}

DataActionFailure describeDataFailure(db::Connection& a, std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Abort& e) {
        return {e.message(), {}};
    } catch (const db::DbError& e) {
        return describeDbError(a, e.text());
    } catch (const std::exception& e) {
        // Our own errors speak Persian; a library's English text goes to the details only.
        const QString text = QString::fromUtf8(e.what());
        if (persian(text)) return {text, {}};
        return {unexpectedFailure(), text};
    } catch (...) {
        return {unexpectedFailure(), {}};
    }
}

QString invalidDateMessage()
{
    return QStringLiteral("تاريخ وارد شده صحيح نمي باشد");
}
