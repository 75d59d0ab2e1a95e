/*
 * Turns a database error into the Persian text shown to the user. FormatExceptionDbError takes the
 * message out of the exception and passes it to FormatDbErrorText, which tests for a standing
 * refusal and the region rule's reason first, since those need no further database call. Other
 * messages go to DescribeDbError, and when that fails the raw message follows the prefix instead.
 */
#include "db/error_text.h"

#include "db/connection.h"
#include "db/db_error.h"

#include <QRegularExpression>

namespace db
{

bool DescribeDbError(Connection& a, const QString& message, QString& description)
{
    try {
        const ProcResult r =
            a.call(QStringLiteral("getErrorDesc"), {{QStringLiteral("@message"), message}});
        description = r.returnValue.toString();
        // messages raised by the statistical forms' trigger break their lines with <br>
        static const QRegularExpression br(QStringLiteral("\\s*<br\\s*/?>\\s*"),
                                           QRegularExpression::CaseInsensitiveOption);
        description = description.replace(br, QStringLiteral("\n")).trimmed();
        return true;
    } catch (...) {
        // A failed lookup, for example on a lost connection, must not replace the error being
        // described, so it is reported as false and the caller uses the raw message.
        return false;
    }
}

QString userGoneRefusal()
{
    return QStringLiteral("كاربر شما ديگر در سيستم وجود ندارد");
}

QString regionGoneRefusal()
{
    return QStringLiteral("دسترسي شما به منطقه اين جلسه گرفته شده است");
}

QString unitGoneRefusal()
{
    return QStringLiteral("دسترسي شما به اين بخش گرفته شده است");
}

bool isStandingRefusal(const QString& text)
{
    // Matched by prefix, so a refusal still counts when more text, such as an SQLSTATE in
    // brackets, follows it.
    return text.startsWith(userGoneRefusal()) || text.startsWith(regionGoneRefusal()) ||
           text.startsWith(unitGoneRefusal());
}

QString FormatDbErrorText(Connection& a, const QString& message)
{
    if (isStandingRefusal(message)) return message;
    // The region rule's reason is the user's whole answer.
    if (message.contains(regionRefusalText())) return regionRefusalText();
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
