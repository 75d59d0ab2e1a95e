/*
 * Builds the copy requests for surplus letters and committee permits and runs them through
 * TSyncClass. Each public operation first makes a request without log or progress, then sets those
 * two and hands it to one shared transfer step, whose Failed flag becomes the result. Sending and
 * receiving surplus letters each call a stored procedure before the copy; the receive also turns
 * that procedure's text into a list of codes, and stops early when there are none.
 */
#include "exchange/site/surplus_letters.h"

#include "core/session.h"
#include "db/connection.h"
#include "db/procedures.h"

#include <QRegularExpression>

namespace exchange
{

namespace
{

// Holds the settings the three copies have in common, so that a request differs just in table,
// direction, site logging and condition. The sending request passes direction 2, the two receiving
// ones pass 1.
TransferRequest letterCopy(const foundation::Session& s, const QString& table, quint8 direction,
                           quint8 logAtSite, const SyncWhere& where, QStringList* log,
                           const SyncProgress& progress)
{
    TransferRequest r;
    r.SchemaId = 0;
    r.TableName = table;
    r.Direction = direction;
    r.LogAtSite = logAtSite;
    r.EndpointKind = 4;
    r.AllColumns = true;
    r.UseIndy = s.UseIndyClient;
    r.Log = log;
    r.Progress = progress;
    r.IdOffset = 0;
    r.ImportType = 1;
    r.WhereText = where;
    return r;
}

bool transfer(db::Connection& a, const foundation::Session& s, const TransferRequest& r)
{
    // A new TSyncClass for each copy, so the Failed read below belongs to this transfer alone.
    TSyncClass sync(a, s);
    sync.OfflineMode = false;
    sync.TransferTable(r);
    return !sync.Failed;
}

} // namespace

TransferRequest surplusSendRequest(const foundation::Session& s)
{
    return letterCopy(
        s, QStringLiteral("b_significations_Surplus"), 2, 1,
        SyncWhere(QStringLiteral(" Year_Id = ? and region_id = ? and Status_In_Tovra = 59"),
                  {s.YearId, s.RegionId}),
        nullptr, {});
}

TransferRequest surplusReceiveRequest(const foundation::Session& s, const QList<qint64>& codes)
{
    // The codes go into the text as digits and the year stays a bound value: codes 12 and 34 give
    // "personnel_id IN(12,34)" with one placeholder. An empty list would give "IN()", so the
    // caller must pass at least one code.
    QStringList list;
    for (const qint64 c : codes)
        list << QString::number(c);
    TransferRequest r = letterCopy(s, QStringLiteral("b_significations_Surplus"), 1, 1,
                                   SyncWhere(QStringLiteral(" Year_Id = ? and personnel_id IN(") +
                                                 list.join(QLatin1Char(',')) +
                                                 QStringLiteral(") and Status_In_Tovra = 59"),
                                             {s.YearId}),
                                   nullptr, {});
    return r;
}

TransferRequest letterLicensesRequest(const foundation::Session& s)
{
    // The region comes before the year here, the reverse of the surplus send; the values must
    // follow the order of the placeholders.
    return letterCopy(
        s, QStringLiteral("b_significations_License"), 1, 0,
        SyncWhere(QStringLiteral("region_id =  ? and year_id = ?"), {s.RegionId, s.YearId}),
        nullptr, {});
}

bool surplusCodes(const QString& whereCond, QList<qint64>* codes)
{
    // The list is emptied first and filled as the parts are read, so it counts only when the
    // result is true: "IN (12, 34)" gives 12 and 34, while "IN (12, x)" returns false with 12
    // already in it.
    codes->clear();
    static const QRegularExpression form(QStringLiteral("^\\s*IN\\s*\\((.*)\\)\\s*$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = form.match(whereCond);
    if (!m.hasMatch()) return false;
    const QString list = m.captured(1).trimmed();
    // "IN ()" is a well-formed text without codes: true with an empty list.
    if (list.isEmpty()) return true;
    for (const QString& part : list.split(QLatin1Char(','))) {
        bool ok = false;
        const qint64 code = part.trimmed().toLongLong(&ok);
        if (!ok) return false;
        *codes << code;
    }
    return true;
}

bool sendSurplusLetters(db::Connection& a, const foundation::Session& s, QStringList* log,
                        const SyncProgress& progress)
{
    // Runs before the copy, so the copy reads the table as the procedure leaves it.
    a.call(QStringLiteral("SP_Insert_Significations_Surplus"),
           {{QStringLiteral("@region_id"), s.RegionId}});
    if (log)
        *log << QStringLiteral("#############################") << QStringLiteral(" ")
             << QStringLiteral("ارسال اطلاعات ") << QStringLiteral(" ");
    TransferRequest request = surplusSendRequest(s);
    request.Log = log;
    request.Progress = progress;
    const bool ok = transfer(a, s, request);
    if (log) *log << QStringLiteral(" ");
    return ok;
}

SurplusReceive receiveSurplusLetters(db::Connection& a, const foundation::Session& s,
                                     QStringList* log, const SyncProgress& progress)
{
    // The condition text comes back through the @WhereCond output parameter. A text that does not
    // parse and one without codes both end as NoLetters, before a log line is written or a
    // transfer starts.
    const db::ProcResult r = a.call(QStringLiteral("SP_CreateWhereCondFromSignificationsSurplus"),
                                    {{QStringLiteral("@status_in_tovra"), 49},
                                     {QStringLiteral("@WhereCond"), QString()},
                                     {QStringLiteral("@region_id"), s.RegionId}});
    QList<qint64> codes;
    // Every code is a checked whole number before it is written into the condition.
    if (!surplusCodes(r.output(QStringLiteral("@WhereCond")).toString(), &codes) || codes.isEmpty())
        return SurplusReceive::NoLetters;
    if (log)
        *log << QStringLiteral("#############################") << QStringLiteral(" ")
             << QStringLiteral("دريافت اطلاعات ") << QStringLiteral(" ");
    TransferRequest request = surplusReceiveRequest(s, codes);
    request.Log = log;
    request.Progress = progress;
    const bool ok = transfer(a, s, request);
    if (log) *log << QStringLiteral(" ");
    return ok ? SurplusReceive::Done : SurplusReceive::Failed;
}

bool receiveLetterLicenses(db::Connection& a, const foundation::Session& s, QStringList* log,
                           const SyncProgress& progress)
{
    TransferRequest request = letterLicensesRequest(s);
    request.Log = log;
    request.Progress = progress;
    return transfer(a, s, request);
}

} // namespace exchange
