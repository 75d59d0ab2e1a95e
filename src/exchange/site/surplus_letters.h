#pragma once

// Surplus letters and committee permits moved between the region's database and the data
// centre: the region's incoming surplus letters sent, the letters other regions issued for its
// outgoing staff received, and the committee's permits received. The windows are
// surplus_forms.h.

#include "exchange/site/sync_class.h"

#include <QList>
#include <QString>
#include <QStringList>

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

// The personnel codes of an "IN(...)" text as SP_CreateWhereCondFromSignificationsSurplus gives
// it; false when the text is not that form or a code is not a whole number.
bool surplusCodes(const QString& whereCond, QList<qint64>* codes);

// Sends the region's surplus letters of the session's year in place of the site's. True when
// the copy succeeded.
bool sendSurplusLetters(db::Connection& a, const foundation::Session& s, QStringList* log,
                        const SyncProgress& progress);

enum class SurplusReceive { NoLetters, Failed, Done };
// Receives the surplus letters issued for the region's outgoing staff (letters of status 49).
SurplusReceive receiveSurplusLetters(db::Connection& a, const foundation::Session& s,
                                     QStringList* log, const SyncProgress& progress);

// Receives the committee's permits of the region and year. True when the copy succeeded.
bool receiveLetterLicenses(db::Connection& a, const foundation::Session& s, QStringList* log,
                           const SyncProgress& progress);

// The copies these make (no log or progress set); the receive of the letters of `codes`.
TransferRequest surplusSendRequest(const foundation::Session& s);
TransferRequest surplusReceiveRequest(const foundation::Session& s, const QList<qint64>& codes);
TransferRequest letterLicensesRequest(const foundation::Session& s);

} // namespace exchange
