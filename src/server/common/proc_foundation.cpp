/*
 * Turns database error messages into Persian text for users and appends entries to the action log,
 * al_logs. Both are registered as procedures: getErrorDesc passes its message to describeDbError
 * and returns the text, and Stp_InsertLog writes one row on the caller's connection.
 * describeDbError needs no connection, so C++ code can call it directly.
 */
#include "server/common/proc_foundation.h"

#include "db/connection.h"
#include "db/procedures.h"

namespace server
{

// The first needle found in the lowercased message decides the text. A message with no match, an
// empty one included, comes back unchanged.
QString describeDbError(const QString& message)
{
    struct Pattern {
        const char* needle;
        const char* text;
    };
    // Needles must be lower case, since they are compared with the lowercased message. Order
    // matters: "connection" is the broadest and stays last, so a message naming both a deadlock
    // and a connection gets the lock text. SQLite's "NOT NULL constraint failed" and PostgreSQL's
    // "null value in column ... violates not-null constraint" need separate entries, as the hyphen
    // keeps the first needle from matching the second message.
    static const Pattern patterns[] = {
        {"unique constraint", "اطلاعات تكراري است و قبلا ثبت شده است"},
        {"duplicate key", "اطلاعات تكراري است و قبلا ثبت شده است"},
        {"foreign key", "اين اطلاعات به اطلاعات ديگري وابسته است و تغيير آن ممكن نيست"},
        {"not null constraint", "مقدار يكي از فيلدهاي اجباري وارد نشده است"},
        {"null value in column", "مقدار يكي از فيلدهاي اجباري وارد نشده است"},
        {"check constraint", "مقدار وارد شده مجاز نيست"},
        {"value too long", "متن وارد شده از اندازه فيلد آن بلندتر است"},
        {"database is locked", "پايگاه داده در اختيار كاربر ديگري است ، دوباره سعي كنيد"},
        {"lock timeout", "پايگاه داده در اختيار كاربر ديگري است ، دوباره سعي كنيد"},
        {"deadlock", "پايگاه داده در اختيار كاربر ديگري است ، دوباره سعي كنيد"},
        {"no such table", "جدول مورد نظر در پايگاه داده وجود ندارد"},
        {"does not exist", "جدول يا ستون مورد نظر در پايگاه داده وجود ندارد"},
        {"connection", "ارتباط با پايگاه داده برقرار نيست"},
    };
    const QString lower = message.toLower();
    for (const Pattern& p : patterns)
        if (lower.contains(QLatin1String(p.needle))) return QString::fromUtf8(p.text);
    return message;
}

void registerFoundationProcedures(db::ProcedureRegistry& registry)
{
    db::Procedure errorDesc{
        QStringLiteral("getErrorDesc"),
        {{QStringLiteral("@message"), QStringLiteral("text"), QString(), false, true}},
        [](db::Connection&, db::ProcCall& call) {
            call.result.returnValue = describeDbError(call[QStringLiteral("@message")].toString());
        }};
    errorDesc.returnType = QStringLiteral("text");
    registry.add(std::move(errorDesc));

    // The shared log of important actions.
    registry.add(
        {QStringLiteral("Stp_InsertLog"),
         {{QStringLiteral("@Type"), QStringLiteral("text"), QString(), false, true},
          {QStringLiteral("@UserID"), QStringLiteral("int"), 0},
          {QStringLiteral("@SystemID"), QStringLiteral("int"), 7},
          {QStringLiteral("@LogDate"), QStringLiteral("datetime"), QVariant()},
          {QStringLiteral("@Target"), QStringLiteral("text"), QString()},
          {QStringLiteral("@St_online"), QStringLiteral("int"), 0},
          {QStringLiteral("@ThisRegion_id"), QStringLiteral("int"), 0}},
         [](db::Connection& a, db::ProcCall& call) {
             QVariant when = call[QStringLiteral("@LogDate")];
             // A caller that gives no date, or a null one, gets the current local time.
             if (when.isNull()) when = QDateTime::currentDateTime();
             // The values are bound by position, so their order must follow the column list. The
             // type is cut to its first 50 characters.
             a.exec(QStringLiteral("INSERT INTO al_logs (type, userid, systemid, logdate, target, "
                                   "online, region_id) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                    {call[QStringLiteral("@Type")].toString().left(50),
                     call[QStringLiteral("@UserID")], call[QStringLiteral("@SystemID")], when,
                     call[QStringLiteral("@Target")], call[QStringLiteral("@St_online")],
                     call[QStringLiteral("@ThisRegion_id")]});
         }});
}

} // namespace server
