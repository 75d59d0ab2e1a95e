#pragma once

namespace db
{
class Connection;
}
namespace server
{
struct ReportStatement;
}

namespace reports
{

// The rows a save keeps of the lookups its statement made for coded columns: each coded
// column's TableName_2 (the lookup's alias) and F_name_2 (its first describing column), and
// one P_RPG_AlTables row (w 2) per lookup, listed after the report's files. Runs inside the
// save's transaction, after the definition rows were written.
void writeLookupRows(db::Connection& a, int reportId, const server::ReportStatement& statement);

} // namespace reports
