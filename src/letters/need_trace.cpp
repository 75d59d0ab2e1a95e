/*
 * Turns a computed row need into the texts of the trace display, and passes the computation and
 * the deletion of rows on to the server functions. needTraceTexts works only on its arguments and
 * touches no database, so traceSignRow has to supply the need first. Its memo is built in display
 * order: need lines, purchased hours, a separator, then assigned hours.
 */
#include "letters/need_trace.h"

#include "db/connection.h"
#include "db/transaction.h"
#include "letters/letter_store.h"
#include "server/letters/letter_writes.h"

namespace letters
{

namespace
{

QString hours(double h)
{
    // Default formatting drops trailing zeros: 24.0 gives "24" and 7.5 gives "7.5".
    return QString::number(h);
}

// The outside-system status that region-level lump-sum rows of a teaching group carry.
QString lumpSumHint(int group)
{
    QString ending;
    switch (group) {
    case 83:
        ending = QStringLiteral("برابر 92 باشد");
        break;
    case 87:
        ending = QStringLiteral("برابر 93 باشد");
        break;
    case 53:
        ending = QStringLiteral("برابر91 باشد");
        break;
    case 1:
        ending = QStringLiteral("برابر10 باشد");
        break;
    default:
        // Other groups get an empty hint, without the sentence built below.
        return {};
    }
    return QStringLiteral("براي ثبت ابلاغهاي سرجمع منطقه اي براي اين گروه تدريس بايد وضعيت "
                          "کلوپاي ابلاغ ") +
           ending;
}

} // namespace

server::RowNeed traceSignRow(db::Connection& a, const server::RowNeedInput& row)
{
    return server::computeRowNeed(a, row, true);
}

NeedTraceTexts needTraceTexts(const server::RowNeed& need, bool newRow, const QString& unitName,
                              const QString& postName, const QString& fieldName)
{
    NeedTraceTexts t;
    t.unitLabel = QStringLiteral("واحد سازماني : ") + unitName;
    t.postLabel = QStringLiteral("پست : ") + postName;
    t.fieldLabel = QStringLiteral("رشته تدريس : ") + fieldName;
    t.groupLabel = QStringLiteral("گروه تدريس : ") + need.groupName;
    for (const server::NeedLine& line : need.needLines) {
        if (line.regionLevel) {
            t.memo << QStringLiteral("نياز :") + hours(line.hours) +
                          QStringLiteral(" ساعت (نياز منطقه اي)در گروه") + line.grp.toString();
            // The hint depends on the group alone, so several region-level lines set the same
            // text; without such a line it stays empty.
            t.hint = lumpSumHint(need.groupId);
        } else {
            t.memo << QStringLiteral("نياز :") + hours(line.hours) +
                          QStringLiteral(" ساعت در گروه") + line.grp.toString();
        }
    }
    // Tests whether a value is present, not its size, so purchased hours of 0 still get a line.
    if (need.purchased)
        t.memo << QStringLiteral("خريد خدمات اين گروه تدريس :") + hours(*need.purchased) +
                      QStringLiteral("ساعت");
    t.memo << QStringLiteral("_____________________");
    // Status 92 is totalled over the region as well, under the unit's wording.
    if (need.lumpSum && need.statusInTovra != 92)
        t.memo << QStringLiteral("ساعت تخصيص داده شده سر جمع منطقه اي : ") + hours(need.assigned);
    else
        t.memo << QStringLiteral(
                      "ساعت تخصيص داده شده در اين گروه تدريس درسال جاري براي اين واحد : ") +
                      hours(need.assigned);
    // Irrelevance is tested first, so such a row shows no figure and raises no warning even if
    // remaining is negative.
    if (!need.relevant()) {
        t.result = QStringLiteral("نياز بي ربط");
    } else if (newRow) {
        // For a new row, remaining -2 gives the warning text without a number, while exactly 0 is
        // still accepted and shown as 0.
        t.resultWarning = need.remaining < 0;
        t.result = t.resultWarning ? QStringLiteral("عدم نياز !! اين سطر ذخيره نخواهد شد ")
                                   : QStringLiteral("نياز واحد اگر اين سطر ذخيره شود :  ") +
                                         hours(need.remaining);
    } else {
        // For a stored row a negative remainder is displayed as 0; with -2 only resultWarning
        // tells that the need is exceeded.
        t.resultWarning = need.remaining < 0;
        t.result = t.resultWarning ? QStringLiteral("نياز واحد (پست) با احتساب اين ابلاغ:0 ")
                                   : QStringLiteral("نياز واحد (پست) با احتساب اين ابلاغ: ") +
                                         hours(need.remaining);
    }
    return t;
}

int deleteTracedRows(db::Connection& a, const QList<qint64>& rowIds, int userId)
{
    return server::deleteLetterRows(a, rowIds, userId);
}

} // namespace letters
