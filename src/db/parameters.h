#pragma once

#include <QString>

namespace db
{

class Connection;

// One al_parameters value read on a connection of its own; empty when there is no row.
// Database errors reach the caller.
QString GetParameterValue(const Connection& a, const QString& name);

// The same on the given connection itself (sees the caller's open transaction).
QString ParameterValue(Connection& a, const QString& name);

} // namespace db
