/*
 * Moves organisational units between the local database and the site. Whole-table copies are
 * described by a TransferRequest and run by a TSyncClass, whose Failed, LastError, RowCount and
 * ErrorLines are read after the transfer; single queries and statements go through a
 * TWebConnectionEx. Direction 1 brings rows here and direction 2 sends them. Ids and regions in
 * the site's replies are checked before they are used for writing, and units of regions the
 * session doesn't reach are set aside. Steps run in a fixed order and stop at the first failure,
 * so work finished at the other side before that point stays done.
 */
#include "exchange/site/unit_exchange.h"

#include "core/inbound_gate.h"
#include "core/region_scope.h"
#include "core/session.h"
#include "db/connection.h"
#include "db/error_text.h"
#include "db/transaction.h"
#include "exchange/site/site_queries.h"
#include "exchange/site/sync_class.h"
#include "exchange/site/web_connection.h"
#include "platform/jalali.h"
#include "platform/result_set.h"
#include "server/common/region_reach.h"

#include <QDateTime>
#include <memory>
#include <optional>

namespace exchange
{

namespace
{

// Holds one placeholder, so a condition built with it must bind the region id at exactly that
// position among its values.
const QString kRegionUnits =
    QStringLiteral("org_id in (select id from b_orgs where region_id = ?)");
const QString kForeignRows = QStringLiteral("پاسخ سايت رديفي از منطقه ديگري دارد");
const QString kForeignUnit = QStringLiteral("اين واحد از منطقه ديگري است");
const QString kNoAppendsReceived =
    QStringLiteral("ضميمه اي از سايت دريافت نشد . ضميمه هاي اين پايگاه داده تغيير نکرد");

// A table copy of this feature: no schema, offset 10000000, no offset columns, no progress,
// no log lines, all columns, endpoint 1, no log at the site.
TransferRequest unitCopy(const foundation::Session& s, const QString& table,
                         const QStringList& keys, SyncWhere where, quint8 importType,
                         quint8 direction)
{
    // The copy keeps its lines in a list of its own, which nobody shows: with a list the copy
    // also keeps the site's error text in LastError.
    thread_local QStringList unseenLog;
    // One list serves every request built on this thread: building the next request wipes the
    // lines of the one before, and the pointer in r.Log is valid only while this thread lives. Run
    // a request on the thread that built it.
    unseenLog.clear();
    TransferRequest r;
    r.Log = &unseenLog;
    r.SchemaId = 0;
    r.TableName = table;
    r.Keys = keys;
    r.WhereText = std::move(where);
    r.ImportType = importType;
    r.Direction = direction;
    r.EndpointKind = 1;
    r.LogAtSite = 0;
    r.AllColumns = true;
    r.UseIndy = s.UseIndyClient;
    r.IdOffset = 10000000;
    return r;
}

// Gives each operation a TSyncClass of its own, so Failed and LastError left by an earlier
// operation can't be mistaken for the result of this one. The caller owns it.
std::unique_ptr<TSyncClass> syncFor(db::Connection& a, const foundation::Session& s)
{
    auto sync = std::make_unique<TSyncClass>(a, s);
    sync->OfflineMode = false;
    sync->TrayAnimation = false;
    return sync;
}

UnitExchangeResult failed(const QString& text)
{
    return {false, text};
}

// An id received from the site: a whole number, or nothing.
std::optional<qint64> siteId(const QVariant& v)
{
    // Going through text accepts both numeric and textual values: " 42 " gives 42, while null, ""
    // and "12a" give nothing. Callers can therefore tell an unreadable id from a real 0.
    bool ok = false;
    const qint64 id = v.toString().trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return id;
}

QString joinIds(const QList<qint64>& ids)
{
    // Ids 5 and 7 give "5,7"; an empty list gives an empty text.
    QStringList parts;
    for (qint64 id : ids)
        parts << QString::number(id);
    return parts.join(QLatin1Char(','));
}

QDateTime serverNow(db::Connection& a)
{
    // The database's clock is preferred. A driver may hand the time over as text, which is then
    // parsed as ISO; only when both readings fail does this machine's clock stand in.
    const QVariant v = a.scalar(QStringLiteral("SELECT ") + a.dialect().now());
    QDateTime t = v.toDateTime();
    if (!t.isValid()) t = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    return t.isValid() ? t : QDateTime::currentDateTime();
}

// The ids whose unit here belongs to a region the session does not reach (a unit not here is
// nobody's yet). The site may name any id: these are never written from it.
QList<qint64> unitsOfOtherRegions(db::Connection& a, const foundation::Session& s,
                                  const QList<qint64>& ids)
{
    QList<qint64> out;
    const foundation::InboundGate gate(a, s);
    // A session that reaches every region has no foreign units, so the query per id is skipped.
    if (gate.reachesEveryRegion()) return out;
    const QString units = QStringLiteral("b_orgs");
    for (qint64 id : ids) {
        const db::Rows here =
            a.query(QStringLiteral("select region_id from b_orgs where id = ?"), {id});
        // An id without a local row is left out of the result, which is what lets ReceiveNewOrgs
        // insert it as a new unit.
        if (here.isEmpty()) continue;
        const QVariant region = here.value(0, 0);
        if (!gate.admitsRow(units, region, true, region)) out << id;
    }
    return out;
}

QString otherRegionUnitsText(const QList<qint64>& ids)
{
    return QStringLiteral("واحدهاي %1 در اين پايگاه داده از منطقه ديگري است و دريافت نشد")
        .arg(joinIds(ids));
}

} // namespace

QString doubledQuotes(const QString& text)
{
    // QString::replace changes the string in place, hence the copy. O'Neil becomes O''Neil.
    QString out = text;
    return out.replace(QLatin1Char('\''), QStringLiteral("''"));
}

// ---- register buttons ----

TransferRequest UnitHeadCopy(const foundation::Session& s, qint64 unitId, quint8 direction)
{
    // Both the id and the session's region must match, in either direction, so an id from another
    // region selects no row.
    return unitCopy(s, QStringLiteral("b_orgs"), {QStringLiteral("id")},
                    {QStringLiteral("id = ? and region_id = ?"), {unitId, s.RegionId}}, 2,
                    direction);
}

// Copies the unit's properties for the session's year only. Sending selects by unit and year;
// receiving also demands that the unit belongs to the session's region.
TransferRequest UnitHistoryCopy(const foundation::Session& s, qint64 unitId, quint8 direction)
{
    const QStringList keys{QStringLiteral("org_id"), QStringLiteral("year_id")};
    if (direction == 2)
        return unitCopy(s, QStringLiteral("b_org_properties_history"), keys,
                        {QStringLiteral("org_id = ? and year_id = ?"), {unitId, s.YearId}}, 2, 2);
    // The region's placeholder sits between the other two, so the values must stay in the order
    // unit, region, year.
    return unitCopy(
        s, QStringLiteral("b_org_properties_history"), keys,
        {QStringLiteral("org_id = ? and ") + kRegionUnits + QStringLiteral(" and year_id = ?"),
         {unitId, s.RegionId, s.YearId}},
        2, 1);
}

// No key columns and import type 1, unlike the head and history copies: annexes are handled as a
// whole set for the unit, not matched row by row. There is no year condition either.
TransferRequest UnitAppendsCopy(const foundation::Session& s, qint64 unitId, quint8 direction)
{
    return unitCopy(s, QStringLiteral("b_org_appends"), {},
                    {QStringLiteral("org_id = ? and ") + kRegionUnits, {unitId, s.RegionId}}, 1,
                    direction);
}

// Receives only, and its condition names no region. The caller must have ruled out units of other
// regions first, as ReceiveNewOrgs does.
TransferRequest NewOrgPropertiesCopy(const foundation::Session& s, qint64 id)
{
    return unitCopy(s, QStringLiteral("Kx_org_properties"),
                    {QStringLiteral("org_id"), QStringLiteral("type"), QStringLiteral("master_id")},
                    {QStringLiteral("org_id = ?"), {id}}, 1, 1);
}

// Sends the unit's own row, then its history for the year. If the history fails, the row already
// sent isn't taken back, so a failed result can still mean that the site has the new head data.
UnitExchangeResult SendUnitToSite(db::Connection& a, const foundation::Session& s, qint64 unitId,
                                  const std::function<void()>& beforeHistory)
{
    auto sync = syncFor(a, s);
    sync->TransferOrgsTable(UnitHeadCopy(s, unitId, 2));
    if (sync->Failed)
        return failed(QStringLiteral("خطا در بروز رساني مشخصات واحد سازماني : ") + sync->LastError);
    // The callback is optional and runs only after the head has gone through, between the two
    // transfers.
    if (beforeHistory) beforeHistory();
    sync->TransferTable(UnitHistoryCopy(s, unitId, 2));
    if (sync->Failed)
        return failed(QStringLiteral("خطا در بروز رساني تاريخچه مشخصات واحد سازماني : ") +
                      sync->LastError);
    return {true, {}};
}

// Mirrors SendUnitToSite in the other direction, with the same order and the same stop at the
// first failure: the history is not requested when the head could not be received.
UnitExchangeResult FetchUnitFromSite(db::Connection& a, const foundation::Session& s, qint64 unitId)
{
    auto sync = syncFor(a, s);
    sync->TransferOrgsTable(UnitHeadCopy(s, unitId, 1));
    if (sync->Failed)
        return failed(QStringLiteral("خطا در بروزرساني مشخصات واحد سازماني : ") + sync->LastError);
    sync->TransferTable(UnitHistoryCopy(s, unitId, 1));
    if (sync->Failed)
        return failed(QStringLiteral("خطا در بروز رساني تاريخچه مشخصات واحد سازماني : ") +
                      sync->LastError);
    return {true, {}};
}

UnitExchangeResult SendUnitAppends(db::Connection& a, const foundation::Session& s, qint64 unitId)
{
    auto sync = syncFor(a, s);
    sync->TransferTable(UnitAppendsCopy(s, unitId, 2));
    if (sync->Failed) return failed(QStringLiteral("خطا در بروز رساني : ") + sync->LastError);
    return {true, QStringLiteral("بروز رساني انجام شد")};
}

// Only builds the text. FetchUnitAppends doesn't ask anything itself, so the caller has to put
// this question before calling it.
QString UnitAppendsQuestion(qint64 unitId)
{
    return QStringLiteral("ضميمه هاي واحد %1 که در اين پايگاه داده است با ضميمه هاي دريافتي از "
                          "سايت جايگزين مي شود . آيا ادامه مي دهيد ؟")
        .arg(unitId);
}

QString NoAppendsReceivedText()
{
    return kNoAppendsReceived;
}

bool ReceiveAppends(TSyncClass& sync, TransferRequest r)
{
    // The local annexes go in the transaction that writes the received ones, opened once the
    // whole reply has come; a reply that brings none leaves them.
    r.ImportType = 1;
    // The request is taken by value, so these settings hold whatever the caller built and don't
    // leak back into the caller's copy.
    r.KeepWhenNoneWritten = true;
    // Failed and RowCount are cleared because the caller may pass a TSyncClass that has already
    // run a transfer; a leftover count would make an empty reply look like a received one.
    sync.Failed = false;
    sync.RowCount = 0;
    sync.TransferTable(r);
    return !sync.Failed;
}

UnitExchangeResult FetchUnitAppends(db::Connection& a, const foundation::Session& s, qint64 unitId)
{
    // A region's session replaces the annexes of its own units only.
    try {
        // Region 0 means the session's data isn't tied to one region, so the ownership check is
        // skipped. The check must come before the transfer, since that is what replaces the local
        // annexes.
        const int region = foundation::dataRegionOf(a, s);
        if (region != 0 && !server::unitOfRegion(a, unitId, region))
            return failed(QStringLiteral("خطا در بروز رساني : ") + kForeignUnit);
    } catch (const std::exception& e) {
        QString text;
        db::FormatExceptionDbError(a, e, text);
        return failed(QStringLiteral("خطا در بروز رساني : ") + text);
    }
    auto sync = syncFor(a, s);
    if (!ReceiveAppends(*sync, UnitAppendsCopy(s, unitId, 1)))
        return failed(QStringLiteral("خطا در بروز رساني : ") + sync->LastError);
    // Rows the database refused are named.
    const QString refused = sync->ErrorLines.join(QLatin1Char('\n'));
    // Three outcomes are told apart. No rows and no error lines means that nothing came; no rows
    // with error lines is a failure naming them; a RowCount of 3 with two error lines still counts
    // as success, with those two lines below the message.
    if (sync->RowCount == 0)
        return failed(refused.isEmpty() ? NoAppendsReceivedText()
                                        : QStringLiteral("خطا در بروز رساني : ") + refused);
    if (!refused.isEmpty())
        return {true, QStringLiteral("بروز رساني انجام شد") + QLatin1Char('\n') + refused};
    return {true, QStringLiteral("بروز رساني انجام شد")};
}

// ---- approved new units ----

NewOrgsReply FetchApprovedNewOrgs(const foundation::Session& s)
{
    // The reply is taken whole or not at all. A negative result marks failure: either the
    // connection's own code, or -3 when a row's content is refused.
    NewOrgsReply out;
    TWebConnectionEx site(4, s);
    platform::ResultSet rs;
    out.result = site.SelectAtSite(approvedNewOrgsQuery(s.RegionId), rs);
    if (out.result < 0) {
        out.error = QStringLiteral("خطا در دريافت اطلاعات ") + site.GetConnectionLastError();
        return out;
    }
    for (int r = 0; r < rs.rowCount(); ++r) {
        NewOrgRow row;
        const auto id = siteId(rs.value(r, QStringLiteral("id")));
        const QVariant region = rs.value(r, QStringLiteral("region_id"));
        // For a session of region 12, a region of "12" passes, while "13", an empty value or an
        // unreadable id refuses the entire reply. Rows already collected are cleared so that the
        // caller can't store part of it.
        if (!id || region.isNull() || siteId(region) != std::optional<qint64>(s.RegionId)) {
            out.result = -3;
            out.error = QStringLiteral("خطا در دريافت اطلاعات ") + kForeignRows;
            out.rows.clear();
            return out;
        }
        row.id = *id;
        row.name = rs.value(r, QStringLiteral("name")).toString();
        row.addressTypeId = rs.value(r, QStringLiteral("address_type_id"));
        // An unreadable address type is softened to null and doesn't refuse the row, unlike an
        // unreadable id. The text "7" is stored as the number 7.
        if (!row.addressTypeId.isNull()) {
            const auto v = siteId(row.addressTypeId);
            row.addressTypeId = v ? QVariant(*v) : QVariant();
        }
        row.regionId = s.RegionId;
        row.proceed = rs.value(r, QStringLiteral("proceed")).toInt();
        out.rows << row;
    }
    return out;
}

// Works in stages: check the regions, set aside foreign units, store the rest in one transaction,
// report them to the site, then update the region's statuses. ok becomes true only after the last
// stage, while received is filled right after the commit, so both must be read to know how far a
// failed run got.
NewOrgsReception ReceiveNewOrgs(db::Connection& a, const foundation::Session& s,
                                const QList<NewOrgRow>& rows)
{
    NewOrgsReception out;
    // The rows come from the caller and are checked again here, before anything is written. One
    // row of another region refuses the whole list.
    for (const NewOrgRow& row : rows)
        if (row.regionId.isNull() || row.regionId.toLongLong() != s.RegionId) {
            out.message = QStringLiteral("خطا در ثبت اطلاعات");
            out.details = kForeignRows;
            return out;
        }
    // Inside this method the lambda hides the file's failed() function. It fills the shared out,
    // so whatever received already holds is kept in the result.
    const auto failed = [&out, &a](const std::exception& e) {
        QString text;
        db::FormatExceptionDbError(a, e, text);
        out.message = QStringLiteral("خطا در ثبت اطلاعات");
        out.details = text;
        return out;
    };
    // A unit here of a region the session does not reach is never moved, renamed or given
    // other properties from the site.
    QList<qint64> foreign;
    try {
        QList<qint64> ids;
        for (const NewOrgRow& row : rows)
            ids << row.id;
        foreign = unitsOfOtherRegions(a, s, ids);
    } catch (const std::exception& e) {
        return failed(e);
    }
    // Declared outside the try block because the ids are still needed after the transaction has
    // ended.
    QList<qint64> received;
    try {
        db::Tx tx(a);
        // The current year is stored as found_year of new units and also limits which existing
        // units may be changed.
        const QVariant year = a.scalar(QStringLiteral(
            "select paramvalue as paramvalue_sal from al_parameters where paramname='THISYEAR'"));
        auto sync = syncFor(a, s);
        for (const NewOrgRow& row : rows) {
            if (foreign.contains(row.id)) continue;
            // Makes a repeated reception possible: a missing unit is inserted, and one already
            // here is updated only if it was founded in the current year and lies in the row's
            // region. An update that matches no row is not an error, and the properties are copied
            // in either case.
            if (a.scalar(QStringLiteral("select count(*) from b_orgs where id = ?"), {row.id})
                    .toLongLong() == 0)
                a.exec(
                    QStringLiteral(
                        "insert into b_orgs(id,name,address_type_id,region_id, active, found_year) "
                        "values (?, ?, ?, ?, 1, ?)"),
                    {row.id, row.name, row.addressTypeId, row.regionId, year.toLongLong()});
            else
                a.exec(QStringLiteral("update b_orgs set name = ?, address_type_id = ? where id = "
                                      "? and found_year = ? and region_id = ?"),
                       {row.name, row.addressTypeId, row.id, year.toLongLong(), row.regionId});
            sync->TransferTable(NewOrgPropertiesCopy(s, row.id));
            if (sync->Failed) {
                // One unit whose properties fail undoes the units handled before it in this loop
                // too, so the message names a single id but none of the list is kept.
                tx.rollback();
                out.message = QStringLiteral("خطا در دريافت مشخصات اصلي واحد سازماني به شماره : ") +
                              QString::number(row.id) + QStringLiteral("    ") + sync->LastError;
                return out;
            }
            // Prepending reverses the order: units 5, 6, 7 are reported as 7, 6, 5.
            received.prepend(row.id);
        }
        tx.commit();
    } catch (const std::exception& e) {
        return failed(e);
    }
    // Set only after the commit, so the caller never sees an id as received that was rolled back.
    out.received = received;
    // The site is told only once the units are stored here. If telling it fails, the local units
    // stay, received still lists them, and the status update below is not run.
    if (!received.isEmpty()) {
        const QString day = serverNow(a).date().toString(QStringLiteral("yyyy/MM/dd"));
        TWebConnectionEx site(4, s);
        const qint64 r = site.ExecuteListAtSite({newOrgsReceivedStatement(received, day)});
        if (r < 0) {
            out.message = QStringLiteral("خطا در بروز رساني");
            return out;
        }
    }
    try {
        // Covers the whole region, not just the units received now, and runs even when the list
        // was empty or entirely foreign. It lies outside the transaction above.
        a.exec(QStringLiteral(
                   "update b_orgs set status_id = 3 where org_types_id = 35 and region_id = ?"),
               {s.RegionId});
    } catch (const std::exception& e) {
        return failed(e);
    }
    out.ok = true;
    out.message = QStringLiteral("اطلاعات با موفقيت ثبت گرديد");
    // Units set aside don't make the reception fail: ok stays true and details names them.
    if (!foreign.isEmpty()) out.details = otherRegionUnitsText(foreign);
    return out;
}

// ---- a new unit's request ----

QString CheckNewOrgChoice(const NewOrgChoice& c)
{
    // The checks run in this order and the first gap decides the message; an empty return text
    // means that the choice is complete.
    if (c.name.trimmed().isEmpty()) return QStringLiteral("نام مرکز را وارد نماييد");
    if (c.sections.isEmpty()) return QStringLiteral("مقطع را مشخص کنيد");
    if (c.shifts.isEmpty()) return QStringLiteral("نوبت را مشخص کنيد");
    if (c.sexes.isEmpty()) return QStringLiteral("جنسيت را مشخص کنيد");
    if (c.organs.isEmpty()) return QStringLiteral("نوع مرکز را مشخص کنيد");
    if (c.location.isNull()) return QStringLiteral("محل استقرار را مشخص کنيد");
    return {};
}

// Builds the SQL batch that stores the request under the next NEWORG number. A quote in the name
// passes through two literals: O'Neil is written with four quotes, the outer literal reduces them
// to two and the inner one to a single quote.
QString NewOrgRequestBatch(const foundation::Session& s, const NewOrgChoice& c)
{
    // The batch is one N'...' text: the inner literal's quotes are doubled once more.
    const QString name = doubledQuotes(doubledQuotes(c.name.trimmed()));
    QStringList lines;
    // The number is read from al_seqs first, used for every insert, and advanced at the end of the
    // same batch. Old properties under that number are deleted before the new ones go in. Region
    // and location are written as numbers, so they need no quoting.
    lines << QStringLiteral(" exec sp_executesql  N'")
          << QStringLiteral("declare @next_id as bigint")
          << QStringLiteral("select @next_id = nextval from al_seqs where seqname = ''NEWORG''")
          << QString()
          << QStringLiteral(
                 "insert into Kx_new_orgs (id , name , region_id , address_type_id ,Request_date)")
          << QStringLiteral("select @next_id, ")
          << QStringLiteral("''") + name + QStringLiteral("''") + QStringLiteral(" , ")
          << QString::number(s.RegionId) + QStringLiteral(" , ")
          << QString::number(c.location.toLongLong()) + QStringLiteral("  , getdate()")
          << QStringLiteral("delete from kx_org_Properties where org_id = @next_id ");
    // Ties each type name stored in Kx_org_properties to its list of ids. The pointers refer to
    // the caller's choice and are used only within this call.
    const struct {
        const char* type;
        const QVariantList* ids;
    } groups[] = {
        {"organ", &c.organs}, {"section", &c.sections}, {"sex", &c.sexes}, {"nobat", &c.shifts}};
    for (const auto& g : groups)
        for (const QVariant& id : *g.ids) {
            // One insert per chosen id: one organ, two sections, one sex and one shift make five.
            // toLongLong lets only a number reach the text, and a value that isn't one becomes 0.
            lines
                << QStringLiteral("/*---- %1 ---*/").arg(QLatin1String(g.type))
                << QStringLiteral(
                       "insert into Kx_org_properties(org_id,type,master_id,description) values ( "
                       "@next_id,''%1'',")
                           .arg(QLatin1String(g.type)) +
                       QString::number(id.toLongLong()) + QStringLiteral(",NULL)")
                << QString();
        }
    // Advances the counter past the number just used, then closes the outer literal opened in the
    // first line; text added after this would fall outside the batch.
    lines << QStringLiteral(" SET @next_id = @next_id + 1")
          << QStringLiteral(" update al_seqs set nextval =@next_id  where seqname = ''NEWORG''")
          << QStringLiteral("'");
    return lines.join(QLatin1Char('\n'));
}

UnitExchangeResult RequestNewOrg(const foundation::Session& s, const NewOrgChoice& c)
{
    // An incomplete choice is refused before any connection to the site is made.
    const QString refusal = CheckNewOrgChoice(c);
    if (!refusal.isEmpty()) return failed(refusal);
    TWebConnectionEx site(4, s);
    platform::ResultSet rs;
    // The name is trimmed here as it is in the batch, so the text looked up is the text that would
    // be stored.
    const qint64 r = site.SelectAtSite(requestedNameQuery(s.RegionId, c.name.trimmed()), rs);
    if (r < 0)
        return failed(QStringLiteral("خطا در دريافت اطلاعات ") + site.GetConnectionLastError());
    // Only a count of 0 lets the request go on. A reply without a row or column is treated like a
    // name already requested, so an unclear answer never leads to a second request.
    if (rs.fieldCount() < 1 || rs.rowCount() < 1 || rs.value(0, 0).toLongLong() > 0)
        return failed(QStringLiteral(
            "واحد جديد درخواست شده اي با مشخصات مدرسه بالا در سايت وجود دارد . قبلا اين "
            "واحد درخواست شده است"));
    if (site.ExecuteAtSite(NewOrgRequestBatch(s, c)) < 0)
        return failed(QStringLiteral("خطا در ثبت اطلاعات ") + site.GetConnectionLastError());
    return {true,
            QStringLiteral(
                "مشخصات واحد جديد در سايت ذخيره شد . بعد از تاييد آن در سايت مي توانيد از منوي "
                "دريافت اطلاعات واحد سازماني جديد آن را دريافت نماييد")};
}

// ---- dissolved units ----

QString DestroyedOrgCandidatesSql()
{
    // Null counts as 0 in both columns, so a unit with no destroy type falls below any positive
    // bound. The two placeholders are filled by DestroyedOrgCandidatesParams.
    return QStringLiteral("select * from b_orgs where coalesce(destroy_types_id,0) >= ? and "
                          "coalesce(tajzie , 0 ) = 0 and region_id = ?");
}

// The order must follow the placeholders: the lower bound first, then the region. The bound is the
// session's year less one, so year 10 gives 9.
QVariantList DestroyedOrgCandidatesParams(const foundation::Session& s)
{
    return {s.YearId - 1, s.RegionId};
}

// Asks the site to approve re-activating a dissolved unit. The outcome is reported only through
// the callbacks in p, and an earlier request at the site decides whether a new one is sent,
// replaces the old one or is refused.
void RequestDestroyedOrg(db::Connection& a, const foundation::Session& s, const QString& key,
                         const UnitExchangePrompts& p)
{
    bool isNumber = false;
    const qint64 id = key.trimmed().toLongLong(&isNumber);
    if (key.trimmed().isEmpty() || key.trimmed() == QLatin1String("0") || !isNumber) {
        p.balloon(QStringLiteral("واحدي براي ارسال انتخاب نشد"));
        return;
    }
    // Besides proving that the unit exists, this row supplies the section, region and name written
    // into the request further down.
    const db::Rows unit = a.query(QStringLiteral("select * from b_orgs where id = ?"), {id});
    if (unit.isEmpty()) {
        p.balloon(QStringLiteral("واحدي براي ارسال انتخاب نشد"));
        return;
    }
    TWebConnectionEx site(4, s);
    platform::ResultSet rs;
    site.SelectAtSite(monhalRequestQuery(id), rs);
    // The columns are read by position below, so a reply of any other width is refused together
    // with a reported error.
    if (!site.GetConnectionLastError().isEmpty() || rs.fieldCount() != 6) {
        p.details(QStringLiteral("خطا در دريافت اطلاعات "), site.GetConnectionLastError());
        return;
    }
    // Only the first row counts. Confirmed but unprocessed, or neither, ends here with a message;
    // both set asks whether to request again; processed but unconfirmed falls through and is
    // replaced below.
    if (rs.rowCount() > 0) {
        const bool confirmed = rs.value(0, 1).toInt() == 1;
        const bool processed = rs.value(0, 2).toInt() == 1;
        if (confirmed && !processed) {
            p.message(QStringLiteral(
                "اين واحد قبلا درخواست شده و توسط استان تاييد شده است فقط کافي است آن را دريافت "
                "نماييد. احتياجي به ارسال مجدد نيست"));
            return;
        }
        if (!confirmed && !processed) {
            p.message(QStringLiteral(
                "اين واحد قبلا درخواست شده و توسط استان تاييد نشده است بعد از تاييد استان مي "
                "توانيد آن را دريافت نماييد. احتياجي به ارسال مجدد نيست"));
            return;
        }
        if (confirmed && processed) {
            QString q = QStringLiteral("اين واحد قبلا");
            const QString user = rs.value(0, 3).toString();
            const QString requested = rs.value(0, 5).toString();
            const QString done = rs.value(0, 4).toString();
            // User and dates are added only when the site gave them, so the question still reads
            // as a sentence without them.
            if (!user.isEmpty()) q += QStringLiteral(" توسط کاربر ") + user;
            if (!requested.isEmpty())
                q += QStringLiteral(" درتاريخ ") + requested + QStringLiteral(" درخواست شده و ");
            if (!done.isEmpty()) q += QStringLiteral(" درتاريخ ") + done;
            q += QStringLiteral(" از سايت دريافت شده و رفع انحلال شده است . و سپس دوباره در منطقه "
                                "منحل شده است آيا مي "
                                "خواهيد دوباره درخواست رفع انحلال ثبت شود؟");
            if (!p.ask(q)) return;
            // The finished request is withdrawn first, and the new one is sent only if that
            // worked. The replace flag below then stays false, because this request was confirmed.
            if (site.ExecuteAtSite(monhalWithdrawStatement(id)) < 0) {
                p.details(QStringLiteral("خطا در ارسال اطلاعات "), site.GetConnectionLastError());
                return;
            }
        }
    }
    const db::Row u = unit[0];
    // A request processed but never confirmed is stale: it is replaced in the same batch, as
    // its id would refuse a second row.
    const bool replace =
        rs.rowCount() > 0 && rs.value(0, 1).toInt() != 1 && rs.value(0, 2).toInt() == 1;
    const QString sql = monhalRequestStatement(
        replace, u[QStringLiteral("id")], u[QStringLiteral("section_id")],
        u[QStringLiteral("region_id")], u.text(QStringLiteral("name")), TodayJalali());
    if (site.ExecuteAtSite(sql) < 0) {
        p.details(QStringLiteral("ارسال اطلاعات با مشکل مواجه شد , "),
                  site.GetConnectionLastError());
        return;
    }
    p.balloon(QStringLiteral(
        "درخواست براي استان ارسال شد . بعد از تاييد استان مي توانيد از طريق منوي دريافت "
        "واحدهاي منحله اقدام نماييد"));
}

// Re-activates the units whose requests were confirmed, first at the site and then here. Nothing
// is written until the user agrees.
void ReceiveMonhalOrgs(db::Connection& a, const foundation::Session& s,
                       const UnitExchangePrompts& p)
{
    TWebConnectionEx site4(4, s);
    platform::ResultSet rs;
    if (site4.SelectAtSite(confirmedMonhalQuery(s.RegionId), rs) < 0) {
        p.balloon(QStringLiteral("خطا در دريافت اطلاعات ") + site4.GetConnectionLastError());
        return;
    }
    QList<qint64> ids;
    for (int r = 0; r < rs.rowCount(); ++r) {
        // One unreadable id stops the whole reception, before the user is asked anything.
        const auto id = siteId(rs.value(r, 0));
        if (!id) {
            p.balloon(QStringLiteral("خطا در دريافت اطلاعات ") +
                      QStringLiteral("کد نامعتبر در پاسخ سايت"));
            return;
        }
        ids << *id;
    }
    if (ids.isEmpty()) {
        p.balloon(QStringLiteral("واحد تاييد شده اي براي دريافت وجود ندارد"));
        return;
    }
    // Only units of the session's regions are re-activated; the others are named.
    QList<qint64> foreign;
    try {
        foreign = unitsOfOtherRegions(a, s, ids);
    } catch (const std::exception& e) {
        QString text;
        db::FormatExceptionDbError(a, e, text);
        p.details(QStringLiteral("خطا در دريافت اطلاعات "), text);
        return;
    }
    // Taken out before the question and before every statement, so the list the user agrees to is
    // exactly the list that is activated.
    for (qint64 id : foreign)
        ids.removeAll(id);
    if (ids.isEmpty()) {
        p.message(otherRegionUnitsText(foreign));
        return;
    }
    const QString list = joinIds(ids) + QLatin1Char(' ');
    QString question =
        QStringLiteral("واحد هاي زير توسط استان تاييد شده اند آيا در سيستم فعال شوند؟") +
        QChar(12) + QChar(10) + list;
    if (!foreign.isEmpty()) question += QChar(10) + otherRegionUnitsText(foreign);
    if (!p.ask(question)) return;
    const QString activate = reactivateUnitsStatement(ids);
    TWebConnectionEx site1(1, s);
    // Runs one statement and shows its error itself, so the chain below only needs to know whether
    // to go on.
    const auto step = [&](TWebConnectionEx& site, const QString& sql) {
        if (site.ExecuteAtSite(sql) >= 0) return true;
        p.details(QStringLiteral("در ثبت تغييرات در سايت خطا به وجود آمد"),
                  site.GetConnectionLastError());
        return false;
    };
    // The || chain stops at the first failure. The units are activated at both endpoints before
    // their requests are marked as processed, so a failed activation leaves the requests unmarked,
    // and the local database is touched only after all three steps.
    if (!step(site1, activate) || !step(site4, activate) ||
        !step(site4, monhalProcessedStatement(ids, s.UserFullName, TodayJalali())))
        return;
    // One placeholder per id: three ids give "?,?,?". The list can't be empty here, as that case
    // returned earlier; "in ()" would not be valid SQL.
    try {
        QStringList marks;
        QVariantList values;
        for (qint64 id : ids) {
            marks << QStringLiteral("?");
            values << id;
        }
        a.exec(QStringLiteral(
                   "update b_orgs set active = 1 , destroy_types_id = null , destroy_reason = null "
                   ",tajzie_region_id =null, tajzie_date =null where id in (") +
                   marks.join(QLatin1Char(',')) + QLatin1Char(')'),
               values);
    } catch (const std::exception& e) {
        // By now the site has already activated the units and closed their requests; this error
        // concerns only the local update.
        QString text;
        db::FormatExceptionDbError(a, e, text);
        p.details(QStringLiteral("خطا در ثبت اطلاعات"), text);
        return;
    }
    p.balloon(QStringLiteral("کد هاي زير فعال شدند") + list +
              QStringLiteral(" براي کار در سايت بايد رمز واحدها ساخته شده وبروز رساني سايت در "
                             "پنجره رمز تصادفي انجام "
                             "شود"));
}

} // namespace exchange
