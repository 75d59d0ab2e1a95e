#pragma once

namespace db
{
class Connection;
}

namespace server
{

// Breakdown lists, two designed statistical forms (a plain one and one entered in the
// formatted grid by grade, with a checksum and error rules), their views and trigger, and
// statistics of some units of the first region.
void buildFormDemoData(db::Connection& a);

} // namespace server
