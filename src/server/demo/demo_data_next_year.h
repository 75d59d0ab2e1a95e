#pragma once

namespace db
{
class Connection;
}

namespace server
{

// The demo rows the next-year letters, the letter group switch and the year letter table
// read: which employment states need a letter, the persons' pay status, an exempted person
// and a few rows of the year letter table.
void buildNextYearDemoData(db::Connection& a);

} // namespace server
