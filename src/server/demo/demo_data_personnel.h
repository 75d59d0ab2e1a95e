#pragma once

namespace db
{
class Connection;
}

namespace server
{

// Service records, employment details and photos of the demo persons (two with a photo, one
// without), with the code lists they name.
void buildPersonnelDemoData(db::Connection& a);

} // namespace server
