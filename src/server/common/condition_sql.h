#pragma once

#include "db/read_only.h"
#include "db/rows.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <optional>
#include <utility>

namespace db
{
class Connection;
}

namespace server
{

// How long one stored condition may run (both backends), in a db::ReadOnlyRun.
constexpr int kConditionTimeoutMs = 5000;

// True when a stored condition can be put into a statement as it stands: every quote is
// closed, and no ';' (a second statement) and no '?' (a parameter) stands outside quotes.
bool isPlainConditionText(const QString& text);

// True when a condition can stand inside a larger statement as it does alone: its
// parentheses balance outside quotes and it has no comment, dollar quote or backslash.
bool isSelfContainedCondition(const QString& text);

} // namespace server
