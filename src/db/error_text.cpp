#include "db/error_text.h"

#include "db/connection.h"
#include "db/db_error.h"

namespace db
{

bool DescribeDbError(Connection& a, const QString& message, QString& description)
{
    try {
        const ProcResult r =
            a.call(QStringLiteral("getErrorDesc"), {{QStringLiteral("@message"), message}});
        description = r.returnValue.toString();
        return true;
    } catch (...) {
        return false;
    }
}

QString FormatDbErrorText(Connection& a, const QString& message)
{
    QString description;
    if (DescribeDbError(a, message, description))
        return QStringLiteral("خطا در بروز رساني پايگاه داده  : ") + description;
    return QStringLiteral("خطا در بروز رساني پايگاه داده : ") + message;
}

QString FormatExceptionDbError(Connection& a, const std::exception& e, QString& out)
{
    const auto* dbError = dynamic_cast<const DbError*>(&e);
    const QString message = dbError ? dbError->text() : QString::fromUtf8(e.what());
    out = FormatDbErrorText(a, message);
    return out;
}

} // namespace db
