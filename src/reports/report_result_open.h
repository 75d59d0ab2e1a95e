#pragma once

class QWidget;

namespace db
{
class Connection;
}
namespace foundation
{
struct Session;
}

namespace reports
{

// Runs the stored report whose P_RPG key is rpgId in the result window its store mode asks
// for (0 and 1: the result grid; 2: the drill-down viewer). Modal; messages go to the user.
void runReport(QWidget* parent, db::Connection& a, const foundation::Session& session, int rpgId);

} // namespace reports
