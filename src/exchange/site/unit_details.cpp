/*
 * Brings a region's unit heads, annexes and statistics from the headquarters into the local
 * database and logs each successful copy. PrepareDownload comes first: it makes sure the helper
 * tables exist, reads the last downloads and decides which choices are open. Download then probes
 * the headquarters and runs the chosen steps in a fixed order through one TSyncClass, with
 * requests made by the three builder functions. The statistics step stores the headquarters' rows
 * and the local rows in two copy tables before it overwrites the local ones, because the final
 * comparison needs both states. Memo lines, flags and the report stay in the object for the caller
 * to show.
 */
#include "exchange/site/unit_details.h"

#include "core/session.h"
#include "db/bulk_copy.h"
#include "db/connection.h"
#include "db/error_text.h"
#include "db/procedures.h"
#include "db/transaction.h"
#include "exchange/site/site_queries.h"
#include "exchange/site/sync_class.h"
#include "exchange/site/web_connection.h"
#include "platform/jalali.h"
#include "platform/result_set.h"
#include "server/exchange/proc_import_org_detail.h"

namespace exchange
{

namespace
{

const QString kRule = QStringLiteral("-----------------------------------------------------");
constexpr qint64 kOneHourSecs = 3600;

// Gives an invalid QDateTime for null or unreadable values, so callers test isValid. A value that
// does not convert directly, such as text from the database, gets a second try as ISO text with
// milliseconds.
QDateTime toDateTime(const QVariant& v)
{
    if (v.isNull()) return {};
    QDateTime t = v.toDateTime();
    if (!t.isValid()) t = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    return t;
}

QString jalaliWithTime(const QDateTime& t)
{
    return DateTimeToJalali(t.date()) + QStringLiteral(" ساعت ") +
           t.time().toString(QStringLiteral("hh:mm:ss"));
}

// Holds the settings the three requests share; each builder then sets its own filter and, where
// needed, import type and keys. The log is kept as a pointer, so the list must outlive the
// transfer.
TransferRequest headquartersCopy(const foundation::Session& s, const QString& table,
                                 QStringList* log,
                                 const std::function<void(qint64, qint64)>& progress)
{
    TransferRequest r;
    r.SchemaId = 0;
    r.TableName = table;
    r.Direction = 1;
    r.LogAtSite = 0;
    r.EndpointKind = 1;
    r.AllColumns = true;
    r.UseIndy = s.UseIndyClient;
    r.Log = log;
    if (progress) r.Progress = progress;
    r.IdOffset = 10000000;
    return r;
}

// Asks a question whose yes replaces the region's rows.
bool askReplace(const UnitExchangePrompts& p, const QString& question)
{
    // Prefers the special replace question and falls back to the general one. With neither set the
    // answer is no, so nothing is replaced without consent.
    const auto& ask = p.askReplace ? p.askReplace : p.ask;
    return ask && ask(question);
}

} // namespace

TransferRequest unitHeadsRequest(const foundation::Session& s, const QVariantList& splitUnits)
{
    QStringList marks;
    QVariantList values = splitUnits;
    // Runs one past the end on purpose: the extra mark is for the -100 added below. Split units 5
    // and 9 give "?,?,?" with the values 5, 9, -100, followed by the region for the last
    // condition. With no split units there is still one mark, so "not in ()" cannot arise.
    for (qsizetype i = 0; i <= splitUnits.size(); ++i)
        marks << QStringLiteral("?");
    values << -100 << s.RegionId;
    TransferRequest r = headquartersCopy(s, QStringLiteral("b_orgs"), nullptr, {});
    r.ImportType = 2;
    r.Keys = {QStringLiteral("id")};
    r.WhereText = {QStringLiteral("id not in (") + marks.join(QLatin1Char(',')) +
                       QStringLiteral(") and region_id = ?"),
                   values};
    return r;
}

TransferRequest unitAppendsRequest(const foundation::Session& s)
{
    TransferRequest r = headquartersCopy(s, QStringLiteral("b_org_appends"), nullptr, {});
    r.ImportType = 1;
    // Both columns form the key, so the same id may appear with different org_id values.
    r.Keys = {QStringLiteral("id"), QStringLiteral("org_id")};
    r.WhereText = {QStringLiteral("id in (select id from b_orgs where region_id = ?)"),
                   {s.RegionId}};
    return r;
}

TransferRequest unitStatisticsRequest(const foundation::Session& s)
{
    // The source table carries the state's number, so StateId 12 reads b_org_details12. Download
    // must point the sync at the local b_org_details before it uses this request. Split units are
    // filtered out, as in fillLocalCopy.
    TransferRequest r = headquartersCopy(
        s, QStringLiteral("b_org_details") + QString::number(s.StateId), nullptr, {});
    r.WhereText = {
        QStringLiteral("org_id in (select id from b_orgs where coalesce(tajzie , 0 ) = 0 and "
                       "region_id = ?) and year_id = ? and statistic_id = ?"),
        {s.RegionId, s.YearId, s.StatisticId}};
    return r;
}

OrgDetailsDownload::OrgDetailsDownload(db::Connection& a, const foundation::Session& s)
    : m_a(a), m_s(s)
{
    // The values follow the field order of Choice; the empty fourth one leaves the last download
    // invalid until PrepareDownload reads it. The log type is both written by insertLog and
    // searched by lastDownload, so changing it would hide the earlier log rows from the one-hour
    // check.
    heads = {QStringLiteral("مشخصات واحدهاي سازماني"),
             QStringLiteral("DownloadOrgHead"),
             QStringLiteral("مشخصات واحدهاي سازماني کمتر از يک ساعت پيش دريافت شده است."),
             {},
             true};
    appends = {QStringLiteral("واحدهاي ضميمه"),
               QStringLiteral("DownloadOrgAttachment"),
               QStringLiteral("واحدهاي ضميمه کمتر از يک ساعت پيش دريافت شده است."),
               {},
               true};
    details = {QStringLiteral("امار واحدهاي سازماني"),
               QStringLiteral("DownloadOrgDetail"),
               QStringLiteral("امار واحدهاي سازماني کمتر از يک ساعت پيش دريافت شده است."),
               {},
               true};
    members = {QStringLiteral("اعضاي مجتمع آموزشي و پرورشي"),
               QStringLiteral("DownloadOrgMojtama"),
               QStringLiteral("اعضاي مجتمع آموزشي و پرورشيکمتر از يک ساعت پيش دريافت شده است."),
               {},
               true};
}

QDateTime OrgDetailsDownload::lastDownload(const QString& logType)
{
    return toDateTime(
        m_a.scalar(QStringLiteral("select logdate from al_logs where type = ? and region_id = ? "
                                  "order by logdate desc limit 1"),
                   {logType, m_s.RegionId}));
}

void OrgDetailsDownload::PrepareDownload()
{
    // Must come before the delete, which works on one of these tables.
    server::ensureOrgDetailTables(m_a);
    m_a.exec(QStringLiteral("delete from %1 where region_id = ? and year_id = ? and state_id = ?")
                 .arg(server::kSignHeadDecompletedTable),
             {m_s.RegionId, m_s.YearId, m_s.StateId});
    // The database clock is used because Download also stamps its log rows from it, so the age
    // check does not depend on this computer's clock. The local clock is just a fallback when no
    // valid time comes back.
    serverNow = toDateTime(m_a.scalar(QStringLiteral("select ") + m_a.dialect().now()));
    if (!serverNow.isValid()) serverNow = QDateTime::currentDateTime();
    memo.clear();
    for (Choice* c : {&heads, &appends, &details, &members}) {
        c->last = lastDownload(c->logType);
        if (c->last.isValid())
            memo << QStringLiteral("آخرين دريافت  ") + c->caption + QStringLiteral(" : ") +
                        jalaliWithTime(c->last);
    }
    memo << QStringLiteral("تاريخ جاري سرور : ") + jalaliWithTime(serverNow);
    // A download at 10:00:00 is still blocked at 10:59:59 (3599 seconds) and open again at
    // 11:00:00 (3600). A log time ahead of the server clock gives a negative age and blocks too. A
    // choice without a last download stays open.
    for (Choice* c : {&heads, &appends, &details, &members})
        c->enabled = !c->last.isValid() || c->last.secsTo(serverNow) >= kOneHourSecs;
    // The comparison uses both heads and statistics, so one recent download of either closes it.
    // Annexes play no part.
    compareEnabled = heads.enabled && details.enabled;
}

void OrgDetailsDownload::line(const QString& text, const Hooks& hooks)
{
    memo << text;
    if (hooks.memoChanged) hooks.memoChanged();
}

// Succeeds when the procedure returns 0. Any other code, or a standard exception, ends in the same
// message and false. Download ignores the result, so a failed log entry does not undo the data
// already received, but the one-hour check will not know of that download.
bool OrgDetailsDownload::insertLog(const QString& type, const QDateTime& when, const Hooks& hooks)
{
    try {
        const db::ProcResult r = m_a.call(QStringLiteral("Stp_InsertLog"),
                                          {{QStringLiteral("@Type"), type},
                                           {QStringLiteral("@UserID"), m_s.UserId},
                                           {QStringLiteral("@SystemID"), 7},
                                           {QStringLiteral("@LogDate"), when},
                                           {QStringLiteral("@ThisRegion_id"), m_s.RegionId}});
        if (r.returnValue.toInt() == 0) return true;
    } catch (const std::exception&) {
    }
    hooks.prompts.message(QStringLiteral("خطا در درج Log"));
    return false;
}

void OrgDetailsDownload::fillSiteCopy(const platform::ResultSet& rows)
{
    const QStringList& columns = server::orgDetailCopyColumns();
    QList<int> at;
    // Columns are matched by name, so the order of the received columns does not matter; a
    // negative index marks one that was not received.
    for (const QString& c : columns)
        at << rows.indexOf(c);
    // Emptying and refilling share one transaction, and the commit waits until the bulk insert is
    // finished.
    db::Tx tx(m_a);
    m_a.exec(QStringLiteral("delete from ") + server::kOrgDetailsSiteTable);
    db::BulkInsert insert(m_a, server::kOrgDetailsSiteTable, columns);
    QVariantList values;
    for (int r = 0; r < rows.rowCount(); ++r) {
        values.clear();
        // A missing column or a null becomes 0, just as coalesce does in fillLocalCopy. Otherwise
        // a null on one side and a 0 on the other would look like a difference.
        for (int c : at)
            values << (c < 0 || rows.isNull(r, c) ? qint64(0) : rows.value(r, c).toLongLong());
        insert.put(values);
    }
    insert.finish();
    tx.commit();
}

void OrgDetailsDownload::fillLocalCopy()
{
    const QStringList& columns = server::orgDetailCopyColumns();
    QStringList read;
    // Reads the same columns in the same order as the insert list, so the values stay aligned. A
    // column x is read as coalesce(x, 0).
    for (const QString& c : columns)
        read << QStringLiteral("coalesce(%1, 0)").arg(c);
    db::Tx tx(m_a);
    m_a.exec(QStringLiteral("delete from ") + server::kOrgDetailsLocalTable);
    m_a.exec(QStringLiteral(
                 "insert into %1 (%2) select %3 from b_org_details where org_id in (select id from "
                 "b_orgs where coalesce(tajzie, 0) = 0 and region_id = ?) and year_id = ? and "
                 "statistic_id = ?")
                 .arg(server::kOrgDetailsLocalTable, columns.join(QStringLiteral(", ")),
                      read.join(QStringLiteral(", "))),
             {m_s.RegionId, m_s.YearId, m_s.StatisticId});
    tx.commit();
}

int OrgDetailsDownload::countAffectedLetters()
{
    // PrepareDownload clears the list for the session's region, year and state, so earlier entries
    // of that scope do not count.
    return m_a
        .scalar(QStringLiteral("select count(*) from %1 where coalesce(region_id,0) = ? and "
                               "coalesce(year_id,0) = ?")
                    .arg(server::kSignHeadDecompletedTable),
                {m_s.RegionId, m_s.YearId})
        .toInt();
}

bool OrgDetailsDownload::Download(const Options& o, const Hooks& hooks)
{
    const auto busy = [&](bool on) {
        if (hooks.busy) hooks.busy(on);
    };
    {
        // A small query tests the connection before any local data is touched. A negative result
        // is a failure; zero rows still count as contact.
        TWebConnectionEx hq(1, m_s);
        platform::ResultSet rs;
        busy(true);
        const qint64 r = hq.SelectAtSite(activeUsersQuery(), rs);
        busy(false);
        if (r < 0) {
            hooks.prompts.message(
                QStringLiteral("اتصال به ستاد برقرار نميباشد.لطفا تست اتصال را انجام دهيد ") +
                hq.GetConnectionLastError());
            return false;
        }
    }
    TSyncClass sync(m_a, m_s);
    sync.OfflineMode = false;
    sync.TrayAnimation = false;
    sync.ShowDbErrors = true;
    sync.Failed = false;
    sync.ShowMessage = hooks.prompts.message;
    // Taken once before the steps and used for each log row, so the one-hour wait runs from the
    // start of the download.
    const QDateTime start = toDateTime(m_a.scalar(QStringLiteral("select ") + m_a.dialect().now()));
    headsFailed = appendsFailed = detailsFailed = false;

    if (o.heads) {
        // The split units are read from the local table and kept out of the request, so this
        // transfer does not fetch their heads.
        QVariantList split;
        for (const auto& row :
             m_a.query(QStringLiteral("select id from b_orgs where coalesce(tajzie , 0 ) = 1 and "
                                      "region_id = ?"),
                       {m_s.RegionId})
                 .values)
            split << row.value(0);
        line(kRule, hooks);
        line(QStringLiteral("در حال دريافت اطلاعات شناسنامه اي واحدهاي سازماني..."), hooks);
        TransferRequest r = unitHeadsRequest(m_s, split);
        // The transfer writes straight into the memo and bypasses line(), which is why memoChanged
        // is called by hand afterwards.
        r.Log = &memo;
        if (hooks.progress) r.Progress = hooks.progress;
        busy(true);
        sync.TransferTable(r);
        busy(false);
        // Saved now because the next steps reset sync.Failed. A failed transfer writes no log row,
        // so the choice is not blocked for an hour.
        headsFailed = sync.Failed;
        if (hooks.memoChanged) hooks.memoChanged();
        if (!sync.Failed) insertLog(heads.logType, start, hooks);
        m_a.exec(QStringLiteral(
                     " update b_orgs set destroy_types_id = null  where destroy_types_id <=0 and "
                     "region_id = ?"),
                 {m_s.RegionId});
    }

    // The question appears only when the step was chosen. A no skips this step alone, and the
    // download goes on with the next one.
    if (o.appends &&
        askReplace(hooks.prompts,
                   QStringLiteral(" دريافت اطلاعات واحدهاي ضميمه از سايت سبب خواهد شد اطلاعات "
                                  "ضميمه هايي که در سايت است به جاي کليه ضميمه ها قرار گيرد . "
                                  "آيا ادامه مي دهيد ؟ "))) {
        sync.Failed = false;
        line(kRule, hooks);
        line(QStringLiteral("در حال دريافت اطلاعات  ضميمه هاي واحدهاي سازماني....."), hooks);
        TransferRequest r = unitAppendsRequest(m_s);
        r.Log = &memo;
        if (hooks.progress) r.Progress = hooks.progress;
        busy(true);
        const bool received = ReceiveAppends(sync, r);
        busy(false);
        appendsFailed = !received;
        // A successful transfer of zero rows gets its own memo line, so that it is not mistaken
        // for a failure.
        if (received && sync.RowCount == 0)
            line(NoAppendsReceivedText(), hooks);
        else if (hooks.memoChanged)
            hooks.memoChanged();
        if (received) insertLog(appends.logType, start, hooks);
    }

    if (o.details &&
        askReplace(hooks.prompts,
                   QStringLiteral(" داده هاي روي پايگاه داده محل شما پاک شده و داده هاي جديد "
                                  "براي سال و دوره جاري جايگزين مي شود . آيا ادامه مي دهيد ؟"))) {
        // Stays false until both copies are filled, so an earlier run's copies cannot be compared
        // by mistake.
        comparisonReady = false;
        TWebConnectionEx hq(1, m_s);
        platform::ResultSet rs;
        busy(true);
        const qint64 got =
            hq.SelectAtSite(regionStatisticsQuery(m_s.RegionId, m_s.YearId, m_s.StatisticId), rs);
        busy(false);
        // A failure here costs only the comparison; the statistics themselves are still downloaded
        // below. Zero rows also leave comparisonReady false, but without a message.
        if (got < 0)
            hooks.prompts.message(
                QStringLiteral("خطا در دريافت اطلاعات آمار سازماني به منظور كنترل واحدها ") +
                hq.GetConnectionLastError());
        else if (rs.rowCount() > 0) {
            try {
                fillSiteCopy(rs);
                // Has to run before DownloadTableXml, which replaces the rows that this copy
                // preserves as the earlier state.
                fillLocalCopy();
                comparisonReady = true;
            } catch (const std::exception& e) {
                QString text;
                db::FormatExceptionDbError(m_a, e, text);
                hooks.prompts.message(
                    QStringLiteral("خطا در دريافت اطلاعات آمار سازماني به منظور كنترل واحدها ") +
                    text);
            }
        }
        sync.Failed = false;
        line(kRule, hooks);
        line(QStringLiteral("در حال دريافت اطلاعات  آمار واحدهاي سازماني..."), hooks);
        // Redirects the rows of the state's table into the common local table. The setting stays
        // on the sync object, so a step added after this one must set its own target.
        sync.TargetTable = QStringLiteral("b_org_details");
        TransferRequest r = unitStatisticsRequest(m_s);
        r.Log = &memo;
        busy(true);
        sync.DownloadTableXml(r);
        busy(false);
        detailsFailed = sync.Failed;
        if (hooks.memoChanged) hooks.memoChanged();
        if (!sync.Failed) insertLog(details.logType, start, hooks);
        // One row per unit, field, course and base with its number of records; a count of 2 means
        // two records share that combination.
        receivedReport = m_a.query(
            QStringLiteral(
                "select org_id , field_id , course_id , base_id , count(*) from b_org_details "
                "where "
                "org_id in (select id from b_orgs where region_id = ?) and year_id = ? and "
                "statistic_id "
                "= ? group by org_id , field_id , course_id , base_id order by org_id , field_id , "
                "course_id , base_id"),
            {m_s.RegionId, m_s.YearId, m_s.StatisticId});
        // Says that the step ran, not that it succeeded; detailsFailed holds the outcome.
        detailsFetched = true;
    }

    if (o.compare && compareEnabled) {
        // Without both copies the procedure is skipped, yet the letters are still counted so that
        // the number is current.
        if (comparisonReady) {
            line(kRule, hooks);
            line(QStringLiteral(
                     "كنترل آمار واحدهاي سازماني به همراه ابلاغ هاي صادره در دوره آماري جاري ..."),
                 hooks);
            busy(true);
            try {
                m_a.call(QStringLiteral("Usp_ImportOrgDetail"),
                         {{QStringLiteral("@region_id"), m_s.RegionId}});
            } catch (const std::exception& e) {
                // An error in the comparison is shown but does not end the download, whose data is
                // already stored.
                QString text;
                db::FormatExceptionDbError(m_a, e, text);
                hooks.prompts.details(QStringLiteral("خطا در ثبت اطلاعات"), text);
            }
            busy(false);
        }
        affectedLetters = countAffectedLetters();
    }
    // Reached whatever the outcome of the single steps, so true means the headquarters answered;
    // the failed flags tell how heads, annexes and statistics went.
    hooks.prompts.message(QStringLiteral("دريافت داده ها از سايت تمام شد"));
    return true;
}

} // namespace exchange
