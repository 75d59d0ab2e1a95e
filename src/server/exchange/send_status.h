#pragma once

#include <QDate>
#include <QVariant>

namespace db
{
class Connection;
class ProcedureRegistry;
} // namespace db

namespace server
{

// A date value as the send tables keep it: a date, a date-time or yyyy/MM/dd (or yyyy-MM-dd) text.
QDate sendDateOf(const QVariant& v);

// The region's last successful send to the site: the newest LastSendData of
// al_parameter_details for the region (where the send writes it), else LastSendData of
// al_parameters; an invalid date when there is none.
QDate lastSendDate(db::Connection& a, int regionId);

// Stp_WorkPermit: @st of the region's send state on @ServerDate (Gregorian yyyy/MM/dd; else
// @LocalDate, else today) with its window @StartDay..@EndDay (days of the Jalali month):
// 0 sent in this Jalali month, or within the last 30 days outside the window; 2 inside the
// window and not yet sent this month; 3 never sent; 1 last send more than 30 days ago.
void registerSendStatusProcedures(db::ProcedureRegistry& registry);

} // namespace server
