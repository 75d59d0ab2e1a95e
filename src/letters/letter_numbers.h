#pragma once

#include <QString>

namespace db
{
class Connection;
}

namespace letters
{

// Shown when the region's counter has reached its limit.
QString letterNumberLimitMessage();

// Why the batch numbering gave no number: the limit text, or the counter missing or switched
// off; empty when the counter can give numbers.
QString letterCounterMessage(db::Connection& a, int regionId);

// The next secretariat number of the region's counter (al_letter_mng), as text; empty when
// no number was given. `message` receives the text to show the user, if any (the limit was
// reached); a missing counter or a counter without automatic numbering gives none. The
// counter moves on atomically, shared with the batch numbering of letter headers.
QString NextLetterNumber(db::Connection& a, int regionId, QString* message = nullptr);

} // namespace letters
