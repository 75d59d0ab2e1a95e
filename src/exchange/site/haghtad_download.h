#pragma once

#include "exchange/site/sync_class.h"

#include <QString>
#include <functional>

namespace db
{
class Connection;
}
namespace foundation
{
struct Session;
}

namespace exchange
{

// Asks first, then receives the permitted non-staff of the session's region and year from the
// data centre into b_haghtad_allowed (replacing the rows in one transaction once the whole reply
// has come) and shows the copy's log as a notice titled "سيستم ورناس".
void RieciveHaghtadAllowed(
    db::Connection& a, const foundation::Session& session,
    const std::function<void(const QString& title, const QString& text)>& notice);
// The XML download it makes (no log set).
TransferRequest haghtadAllowedRequest(const foundation::Session& session);

} // namespace exchange
