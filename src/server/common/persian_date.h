#pragma once

namespace db
{
class Connection;
}

namespace server
{

// persian_date(date): the Jalali text "yyyy/MM/dd" of a date, null outside 1300..1500, with
// the calendar of jalaliText. PostgreSQL holds it as a function (written by the upgrade);
// SQLite gets it on every connection (registerPersianDate).
void installPersianDate(db::Connection& a);
void registerPersianDate();

} // namespace server
