#pragma once

#include <functional>

class QWidget;

namespace db
{
class Connection;
}

namespace orgs
{

// Runs a data action; a failure is shown in Persian (a database error with its own text in the
// details) after the action has unwound. False when it failed.
bool guardedAction(QWidget* parent, db::Connection& a, const std::function<void()>& action);

} // namespace orgs
