/*
 * Builds the transfer requests for one person's records and for two permit lists, runs them
 * through TSyncClass and turns its Failed and RowCount into result enums. For a person, the site
 * is first asked which regions sent the data; fetchPerson() then checks that the local row may be
 * rewritten, reads the name at the site and copies five tables in a fixed order with one shared
 * sync object. The lists take a shorter path: a request builder, listReplace() for the replace
 * settings, and replaceList() for the run.
 */
#include "exchange/site/haghtadris.h"

#include "core/inbound_gate.h"
#include "core/region_scope.h"
#include "core/session.h"
#include "db/connection.h"
#include "db/transaction.h"
#include "exchange/site/site_queries.h"
#include "exchange/site/web_connection.h"
#include "platform/result_set.h"

namespace exchange
{

namespace
{

const QString kReadError = QStringLiteral("خطا در دريافت اطلاعات ");

// The builders pass a null log and an empty progress, so a request depends on the session and its
// key values alone. Whoever runs the request sets the log, and the progress if wanted, just before
// the transfer.
TransferRequest copyRequest(const foundation::Session& s, const QString& table, quint8 importType,
                            const QStringList& keys, const SyncWhere& where, QStringList* log,
                            const SyncProgress& progress)
{
    TransferRequest r;
    r.SchemaId = 0;
    r.TableName = table;
    r.Direction = 1;
    r.LogAtSite = 0;
    r.EndpointKind = 4;
    r.AllColumns = true;
    r.UseIndy = s.UseIndyClient;
    r.Log = log;
    r.Progress = progress;
    r.IdOffset = 10000000;
    r.ImportType = importType;
    r.Keys = keys;
    r.WhereText = where;
    return r;
}

// A list of the site replaced here by the rule of every replace from the site.
TransferRequest listReplace(TransferRequest r)
{
    r.Keys = {QStringLiteral("id")};
    r.KeepWhenNoneWritten = true;
    r.ReplaceRule = true;
    return r;
}

// Replaces a list from the site by the rule of every replace from the site: in one local
// transaction opened once the reply has come (a failure rolls back), never another region's
// rows, nothing on a reply that brings none, and rows not brought back only after a yes.
ListRefresh replaceList(db::Connection& a, const foundation::Session& s, TransferRequest r,
                        QStringList* log, const SyncProgress& progress,
                        const std::function<bool(const QString&)>& askReplace)
{
    TSyncClass sync(a, s);
    sync.OfflineMode = false;
    sync.AskReplace = askReplace;
    r.Log = log;
    r.Progress = progress;
    sync.TransferTable(r);
    // Failed is tested before RowCount, so a copy that broke off is never reported as Done or
    // Unchanged, whatever count it left.
    if (sync.Failed) return ListRefresh::Failed;
    return sync.RowCount > 0 ? ListRefresh::Done : ListRefresh::Unchanged;
}

} // namespace

// The order of the table list matters. fetchPerson() sets the source region after the first copy,
// so p_master_1 must stay first. The pay items are chosen through p_events, so they come after it.
// Each condition takes the person's code as its single value.
QList<TransferRequest> personCopyRequests(const foundation::Session& s, qint64 code)
{
    struct Copy {
        const char* table;
        QStringList keys;
        const char* where;
        quint8 importType;
    };
    const Copy copies[] = {
        {"p_master_1", {QStringLiteral("f_cod")}, "f_cod = ?", 2},
        {"p_master_1_mad",
         {QStringLiteral("f_p_master_1_code"), QStringLiteral("inx")},
         "f_p_master_1_code = ?",
         1},
        {"p_events", {QStringLiteral("id")}, "f_prs= ?", 1},
        {"p_events_pays",
         {QStringLiteral("event_id"), QStringLiteral("pay_type_id")},
         "event_id in (select id from p_events where f_prs = ?)",
         1},
        {"p_event_org_histories", {QStringLiteral("f_num")}, "f_num= ?", 1},
    };
    QList<TransferRequest> out;
    for (const Copy& c : copies) {
        // The size is read after the append: it is 1 for p_master_1, which leaves the flag false,
        // and 2 to 5 for the other tables, which sets it.
        out << copyRequest(s, QLatin1String(c.table), c.importType, c.keys,
                           SyncWhere(QLatin1String(c.where), {code}), nullptr, {});
        // A reply that brings none of the person's rows leaves those here.
        out.last().KeepWhenNoneWritten = out.size() > 1;
    }
    return out;
}

TransferRequest haghtadRequest(const foundation::Session& s)
{
    // Year 17 still reads admin_confirmed and year 18 reads admin_confirmed_89. The name is joined
    // into the text because a placeholder can stand for a value but not for a column.
    const QString column =
        s.YearId > 17 ? QStringLiteral("admin_confirmed_89") : QStringLiteral("admin_confirmed");
    TransferRequest r =
        copyRequest(s, QStringLiteral("b_haghtad"), 1, {},
                    SyncWhere(QStringLiteral("  ") + column +
                                  QStringLiteral(" = 1 and region_id  in (select code from "
                                                 "b_regions where state_id =  ?)"),
                              {s.StateId}),
                    nullptr, {});
    r.EmptyTable = true;
    return listReplace(r);
}

TransferRequest contractPermitsRequest(const foundation::Session& s)
{
    return listReplace(copyRequest(s, QStringLiteral("p_gharardari_mojavez"), 1, {},
                                   SyncWhere(QStringLiteral("  region_id =  ?"), {s.RegionId}),
                                   nullptr, {}));
}

// A negative result from the site is a failure, while zero rows is a valid answer that leads to
// the second query. The list is cleared first and filled last, so a failure leaves it empty. NULL
// regions are skipped, so true with an empty list is possible and the caller has to handle it.
bool personSourceRegions(TWebConnectionEx& site, qint64 code, QList<int>* regions, QString* error)
{
    regions->clear();
    platform::ResultSet rows;
    if (site.SelectAtSite(personRegionsQuery(code), rows) < 0) {
        *error = kReadError + site.GetConnectionLastError();
        return false;
    }
    if (rows.rowCount() == 0 && site.SelectAtSite(personHomeRegionQuery(code), rows) < 0) {
        *error = kReadError + site.GetConnectionLastError();
        return false;
    }
    for (int i = 0; i < rows.rowCount(); ++i)
        if (!rows.value(i, 0).isNull()) *regions << rows.value(i, 0).toInt();
    return true;
}

bool personOfAnotherRegion(db::Connection& a, const foundation::Session& s, qint64 code)
{
    const int region = foundation::dataRegionOf(a, s);
    // Region 0 means the session is not bound to one region, so no person counts as another's.
    if (region == 0) return false;
    const foundation::RegionRows persons(a, QStringLiteral("p_master_1"), region);
    if (!persons.limited()) return false;
    const db::Rows rows = a.query(QStringLiteral("SELECT %1 FROM p_master_1 WHERE f_cod = ?")
                                      .arg(a.dialect().quoteIdentifier(persons.column().toLower())),
                                  {code});
    // No local row, or one the session's region holds, is free to be fetched. A row of some other
    // region, say 15, is refused when b_regions lists 15 under the session's state or under no
    // state, and also when its region is NULL. If 15 is listed under a different state, the fetch
    // may go on.
    if (rows.isEmpty() || persons.holds(rows.value(0, 0))) return false;
    // A person copied earlier from a region outside the province is the copy's to refresh.
    return rows.value(0, 0).isNull() ||
           !a.scalar(QStringLiteral("SELECT code FROM b_regions WHERE code = ? AND (state_id = ? "
                                    "OR state_id IS NULL)"),
                     {rows.value(0, 0), s.StateId})
                .isNull();
}

QVariant personRegionHere(db::Connection& a, const foundation::Session& s, qint64 code)
{
    const QVariant here =
        a.scalar(QStringLiteral("SELECT f_mna FROM p_master_1 WHERE f_cod = ?"), {code});
    // A region already stored wins. A new person and a row with a NULL region both go on to the
    // session's region below.
    if (!here.isNull()) return here;
    const foundation::InboundGate gate(a, s);
    return gate.reachesEveryRegion() ? s.RegionId : gate.region();
}

PersonFetch fetchPerson(db::Connection& a, const foundation::Session& s, TWebConnectionEx& site,
                        qint64 code, int region, QStringList* log,
                        const std::function<void(int copied)>& copied, QString* error)
{
    // Tested before the site is contacted, so a refused person costs no request and changes
    // nothing here.
    if (personOfAnotherRegion(a, s, code)) return PersonFetch::OtherRegion;
    platform::ResultSet person;
    if (site.SelectAtSite(personNameQuery(code), person) < 0) {
        *error = kReadError + site.GetConnectionLastError();
        return PersonFetch::ReadFailed;
    }
    if (person.rowCount() == 0) return PersonFetch::NotAtSite;
    // The old log is cleared only once the person is found, so the earlier returns leave it as it
    // was.
    if (log) {
        log->clear();
        *log << QStringLiteral("دريافت اطلاعات براي  ") + person.value(0, 0).toString() +
                    QLatin1Char(' ') + person.value(0, 1).toString() +
                    QStringLiteral(" از منطقه ") + QString::number(region);
    }
    // Read before the loop, because the first copy writes the very row this looks at.
    const QVariant home = personRegionHere(a, s, code);
    TSyncClass sync(a, s);
    sync.OfflineMode = false;
    sync.ShowDbErrors = true;
    bool failed = false;
    int k = 0;
    for (TransferRequest r : personCopyRequests(s, code)) {
        r.Log = log;
        if (r.TableName == QLatin1String("p_master_1")) r.RegionValue = home;
        sync.TransferTable(r);
        // The loop goes on after a failed copy, and the flag is kept so that a later success
        // cannot hide the failure.
        failed = failed || sync.Failed;
        ++k;
        if (copied) copied(k);
        // The master row is taken whoever sent it; the other rows only from the chosen region.
        sync.SyncRegionId = region;
    }
    // Comes after the copies so that the mark lands on the row they leave. It runs even when one
    // of them failed.
    a.exec(QStringLiteral("UPDATE p_master_1 SET f_vah = 4 WHERE f_cod = ?"), {code});
    if (failed) *error = sync.LastError;
    return failed ? PersonFetch::CopyFailed : PersonFetch::Done;
}

ListRefresh refreshHaghtad(db::Connection& a, const foundation::Session& s, QStringList* log,
                           const SyncProgress& progress,
                           const std::function<bool(const QString&)>& askReplace)
{
    return replaceList(a, s, haghtadRequest(s), log, progress, askReplace);
}

ListRefresh refreshContractPermits(db::Connection& a, const foundation::Session& s,
                                   QStringList* log, const SyncProgress& progress,
                                   const std::function<bool(const QString&)>& askReplace)
{
    return replaceList(a, s, contractPermitsRequest(s), log, progress, askReplace);
}

} // namespace exchange
