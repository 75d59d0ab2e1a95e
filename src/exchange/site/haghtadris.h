#pragma once

// Teaching-fee personnel from other regions: a person's records copied from the data centre
// with the regions that sent them, and the two permit tables refreshed from it. The window is
// haghtadris_form.h.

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

class TWebConnectionEx;

// The regions that sent the person to the site (p_master_1_region, else the person's region in
// p_master_1). False with the message when the site could not be read.
bool personSourceRegions(TWebConnectionEx& site, qint64 code, QList<int>* regions, QString* error);

enum class PersonFetch { ReadFailed, NotAtSite, OtherRegion, CopyFailed, Done };
// For a region's session (foundation::dataRegionOf), whether the person's local row belongs to
// another region of this database: then it is that region's to keep, and no fetch rewrites it.
bool personOfAnotherRegion(db::Connection& a, const foundation::Session& s, qint64 code);
// The region the person's master row keeps when it is copied: its region here, or for a new
// person the session's (foundation::dataRegionOf; the session's own region when it reaches
// every region). The site's region column never moves a person.
QVariant personRegionHere(db::Connection& a, const foundation::Session& s, qint64 code);
// Copies the person's master row (from any region, in the region personRegionHere() gives) and
// the rows region `region` sent of the
// person's degrees, statements, their pay items and service records; marks the person as
// teaching-fee staff (f_vah = 4); nothing when personOfAnotherRegion() (OtherRegion). `log` gets
// the heading and the copies' lines; copied(k) after the k-th of the five copies.
PersonFetch fetchPerson(db::Connection& a, const foundation::Session& s, TWebConnectionEx& site,
                        qint64 code, int region, QStringList* log,
                        const std::function<void(int copied)>& copied, QString* error);

// The free teaching-fee staff of the province (b_haghtad) and the contract permits of the
// session's region (p_gharardari_mojavez) are replaced by the site's, each in one local
// transaction opened once the reply has come, by the rule of every replace from the site: a
// region's session replaces its region's rows alone (foundation::dataRegionOf); a reply that
// brings none changes nothing (Unchanged, told in the log); rows the reply does not bring back
// are removed only when askReplace (asked before the transaction, naming their count) says yes.
enum class ListRefresh { Failed, Unchanged, Done };
ListRefresh refreshHaghtad(db::Connection& a, const foundation::Session& s, QStringList* log,
                           const SyncProgress& progress,
                           const std::function<bool(const QString&)>& askReplace);
ListRefresh refreshContractPermits(db::Connection& a, const foundation::Session& s,
                                   QStringList* log, const SyncProgress& progress,
                                   const std::function<bool(const QString&)>& askReplace);

// The copies these make (no log or progress set): the person's five tables in order, the
// province's free teaching-fee staff and the region's contract permits.
QList<TransferRequest> personCopyRequests(const foundation::Session& s, qint64 code);
TransferRequest haghtadRequest(const foundation::Session& s);
TransferRequest contractPermitsRequest(const foundation::Session& s);

} // namespace exchange
