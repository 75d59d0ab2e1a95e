#pragma once

#include <QStringList>
#include <functional>
#include <vector>

namespace db
{
class Connection;
}

namespace server
{

// One step of the schema: applied in order, each in its own transaction, exactly once.
struct Upgrade {
    int version;
    const char* title;
    std::function<void(db::Connection&)> apply;
};

// Every upgrade the program knows, in version order.
const std::vector<Upgrade>& upgrades();
int programSchemaVersion();

// The version the database holds; 0 for a database without our schema.
int schemaVersion(db::Connection& a);

// Read only: the Persian reason why the program must not work on this database (one without
// our schema, or one newer than the program), or an empty text.
QString schemaRefusal(db::Connection& a);

// Brings the schema up to the program's version. A database newer than the program is
// refused with a DbError carrying a Persian text.
void ensureSchema(db::Connection& a);

// Runs each statement of a list; a helper for upgrades.
void execAll(db::Connection& a, const QStringList& statements);

} // namespace server
