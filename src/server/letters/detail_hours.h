#pragma once

#include <QString>
#include <QStringList>

namespace db
{
class ProcedureRegistry;
}

namespace server
{

// The twelve mark columns of a weekday: first and second hour of the six periods, in order.
const QStringList& timepieceColumns();

// The mark column of a timepiece number as the procedures number them (2 is the first hour of
// the first period, 13 the second hour of the sixth); empty for any other number.
QString timepieceColumn(int timepiece);

// The name of a window's working table of weekday marks; throws DbError for a name that is
// not one (the procedures take it from the caller).
QString checkedDetailHoursTable(const QString& name);

// Sp_FillTempTable_DetailHours, SP_InsertUpdate_b_significations_detail_hours and
// SP_CheckValidTimepiece.
void registerDetailHoursProcedures(db::ProcedureRegistry& registry);

} // namespace server
