/*
 * Rates a region's send state from three inputs: the day, its window of Jalali days and the date
 * of its last recorded send. The registered procedure settles the day, lastSendDate finds the
 * newest stored send, and workPermit compares the two. Dates pass through sendDateOf on the way
 * in, and an invalid QDate carries the meaning "none" from there to the final code.
 */
#include "server/exchange/send_status.h"

#include "db/connection.h"
#include "db/procedures.h"
#include "server/common/school_year.h"

namespace server
{

namespace
{

// Jalali year, month and day of a Gregorian day.
bool jalaliParts(const QDate& day, int* year, int* month, int* dayOfMonth)
{
    const QString text = jalaliText(day);
    // The fixed offsets below need the full yyyy/MM/dd form; another length leaves the outputs
    // untouched.
    if (text.size() != 10) return false;
    *year = text.left(4).toInt();
    *month = text.mid(5, 2).toInt();
    *dayOfMonth = text.mid(8, 2).toInt();
    return true;
}

int workPermit(const QDate& today, const QDate& lastSend, int startDay, int endDay)
{
    int y = 0, m = 0, d = 0;
    if (!jalaliParts(today, &y, &m, &d)) return 3;
    int ly = 0, lm = 0, ld = 0;
    // Tested before the window, so a send on day 3 still gives 0 on day 6 of a 5..10 window.
    if (lastSend.isValid() && jalaliParts(lastSend, &ly, &lm, &ld) && ly == y && lm == m) return 0;
    // Both ends count as inside; a start day of 0, the default, switches the window off.
    if (startDay > 0 && d >= startDay && d <= endDay) return 2;
    if (!lastSend.isValid()) return 3;
    // Exactly 30 days still gives 0; 31 gives 1.
    return lastSend.daysTo(today) > 30 ? 1 : 0;
}

} // namespace

QDate sendDateOf(const QVariant& v)
{
    if (v.isNull()) return {};
    if (v.typeId() == QMetaType::QDate) return v.toDate();
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().date();
    // Cutting to ten characters drops a time part: "2024-03-05 10:20" is read as 2024/03/05.
    const QString text = v.toString().trimmed().left(10).replace(u'-', u'/');
    return QDate::fromString(text, QStringLiteral("yyyy/MM/dd"));
}

QDate lastSendDate(db::Connection& a, int regionId)
{
    const db::Rows detail =
        a.query(QStringLiteral("SELECT paramvalue_detail FROM al_parameter_details WHERE "
                               "paramname_detail = 'LastSendData' AND region_id = ? "
                               "ORDER BY id DESC"),
                {regionId});
    QDate newest;
    for (const QVariantList& r : detail.values) {
        const QDate d = sendDateOf(r[0]);
        // Compares parsed dates, so a higher id does not win by itself and unreadable values are
        // passed over.
        if (d.isValid() && (!newest.isValid() || d > newest)) newest = d;
    }
    if (newest.isValid()) return newest;
    return sendDateOf(a.scalar(
        QStringLiteral("SELECT paramvalue FROM al_parameters WHERE paramname = 'LastSendData'")));
}

void registerSendStatusProcedures(db::ProcedureRegistry& registry)
{
    registry.add(
        {QStringLiteral("Stp_WorkPermit"),
         {{QStringLiteral("@ServerDate"), QStringLiteral("text"), QVariant()},
          {QStringLiteral("@StartDay"), QStringLiteral("int"), 0},
          {QStringLiteral("@EndDay"), QStringLiteral("int"), 0},
          {QStringLiteral("@LocalDate"), QStringLiteral("text"), QVariant()},
          {QStringLiteral("@ThisRegion_Id"), QStringLiteral("int"), 0},
          {QStringLiteral("@st"), QStringLiteral("int"), QVariant(), true}},
         [](db::Connection& a, db::ProcCall& call) {
             QDate today = sendDateOf(call[QStringLiteral("@ServerDate")]);
             if (!today.isValid()) today = sendDateOf(call[QStringLiteral("@LocalDate")]);
             if (!today.isValid()) today = QDate::currentDate();
             const QDate last = lastSendDate(a, call[QStringLiteral("@ThisRegion_Id")].toInt());
             call.setOutput(QStringLiteral("@st"),
                            workPermit(today, last, call[QStringLiteral("@StartDay")].toInt(),
                                       call[QStringLiteral("@EndDay")].toInt()));
         }});
}

} // namespace server
