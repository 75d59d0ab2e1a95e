#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

namespace db
{
class Connection;
}
namespace foundation
{
struct Session;
}

// The region's side of the unit exchange with the central site: sending and fetching a unit
// and its annexes, receiving approved new units, requesting a new unit, and requesting and
// receiving the re-activation of dissolved units. Window-free: the windows show the results.
namespace exchange
{

// What an exchange asks of its window. Questions are asked before anything is written.
struct UnitExchangePrompts {
    std::function<bool(const QString&)> ask; // Yes/No; true on Yes
    // A Yes/No question whose yes replaces data (ask when unset); true on Yes.
    std::function<bool(const QString&)> askReplace;
    std::function<void(const QString&)> message;                 // a plain message
    std::function<void(const QString&, const QString&)> details; // message and details
    std::function<void(const QString&)> balloon;                 // a notice of the program
};

// The outcome of a step: whether it succeeded and the message to show (may be empty).
struct UnitExchangeResult {
    bool ok = false;
    QString message;
};

// ---- the unit register's four site buttons (unit `unitId` of the session's region) ----
// `beforeHistory` runs between the unit's copy and its yearly properties' copy.
UnitExchangeResult SendUnitToSite(db::Connection& a, const foundation::Session& s, qint64 unitId,
                                  const std::function<void()>& beforeHistory = {});
UnitExchangeResult FetchUnitFromSite(db::Connection& a, const foundation::Session& s,
                                     qint64 unitId);
UnitExchangeResult SendUnitAppends(db::Connection& a, const foundation::Session& s, qint64 unitId);
// Replaces the unit's local annexes by the site's in one transaction once the whole reply has
// come; a failed reply, or one that brings no annex, changes nothing. The window asks
// UnitAppendsQuestion first.
UnitExchangeResult FetchUnitAppends(db::Connection& a, const foundation::Session& s, qint64 unitId);
QString UnitAppendsQuestion(qint64 unitId);

// The receive of annexes every annex fetch makes: the local annexes of the copy's condition, in
// the session's regions, replaced in one transaction by those received; a reply that brings
// none (or only other regions' rows) changes nothing. False when the copy failed; the count of
// rows written is sync.RowCount.
struct TransferRequest;
class TSyncClass;
bool ReceiveAppends(TSyncClass& sync, TransferRequest r);
// The text of a fetch that brought no annex.
QString NoAppendsReceivedText();

// The copies these make: the unit's head (b_orgs, by the unit's orgs form) and its yearly
// properties by their keys, its annexes (delete then insert); direction 1 receives, 2 sends.
TransferRequest UnitHeadCopy(const foundation::Session& s, qint64 unitId, quint8 direction);
TransferRequest UnitHistoryCopy(const foundation::Session& s, qint64 unitId, quint8 direction);
TransferRequest UnitAppendsCopy(const foundation::Session& s, qint64 unitId, quint8 direction);
// The properties of an approved new unit, received with it.
TransferRequest NewOrgPropertiesCopy(const foundation::Session& s, qint64 id);

// ---- approved new units ----
struct NewOrgRow {
    qint64 id = 0;
    QString name;
    QVariant addressTypeId; // null when empty
    QVariant regionId;      // null when empty
    int proceed = 0;
};
struct NewOrgsReply {
    qint64 result = 0; // the site's answer: bytes received, or a negative code
    QString error;     // the message to show when result is negative
    QList<NewOrgRow> rows;
};
// The approved rows of Kx_new_orgs of the region; a reply with a row of another region is
// refused as a whole.
NewOrgsReply FetchApprovedNewOrgs(const foundation::Session& s);

struct NewOrgsReception {
    bool ok = false;
    QString message;
    QString details;
    QList<qint64> received;
};
// Writes the chosen rows into b_orgs and receives their properties in one transaction, tells
// the site which were received, then sets every complex of the region to state 3.
NewOrgsReception ReceiveNewOrgs(db::Connection& a, const foundation::Session& s,
                                const QList<NewOrgRow>& rows);

// ---- a new unit's request ----
struct NewOrgChoice {
    QString name;
    QVariantList organs, sections, sexes, shifts; // ids of the checked items
    QVariant location;                            // null when none is chosen
};
// The first failing check's message, or empty.
QString CheckNewOrgChoice(const NewOrgChoice& c);
// The request batch sent to the site, its lines joined by line breaks.
QString NewOrgRequestBatch(const foundation::Session& s, const NewOrgChoice& c);
// Checks, asks the site whether the name was requested before and sends the request.
UnitExchangeResult RequestNewOrg(const foundation::Session& s, const NewOrgChoice& c);

// ---- dissolved units ----
// The units that may be re-activated: dissolved in the previous school year or later and not
// split off, of the region. The statement and its values.
QString DestroyedOrgCandidatesSql();
QVariantList DestroyedOrgCandidatesParams(const foundation::Session& s);
// The request for the unit of `key` (the picked key; empty or "0": nothing picked).
void RequestDestroyedOrg(db::Connection& a, const foundation::Session& s, const QString& key,
                         const UnitExchangePrompts& p);
// Applies the province's confirmations at the site and then locally.
void ReceiveMonhalOrgs(db::Connection& a, const foundation::Session& s,
                       const UnitExchangePrompts& p);

// A text for a literal of the site's statements: quotes doubled.
QString doubledQuotes(const QString& text);

} // namespace exchange
