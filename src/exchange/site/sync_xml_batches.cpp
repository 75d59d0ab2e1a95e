// The batch operations of TSyncClass: rows sent as XML documents inside scripts the site takes
// whole, and a site table received into a local table in one transaction.
#include "core/inbound_gate.h"
#include "core/region_scope.h"
#include "core/session.h"
#include "db/bulk_copy.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "db/error_text.h"
#include "db/locks.h"
#include "db/transaction.h"
#include "db/values.h"
#include "exchange/site/error_texts.h"
#include "exchange/site/inbound_reach.h"
#include "exchange/site/input_hold.h"
#include "exchange/site/sync_apply.h"
#include "exchange/site/sync_class.h"
#include "exchange/site/sync_statements.h"
#include "exchange/site/sync_xml.h"
#include "exchange/site/web_connection.h"
#include "platform/result_set.h"
#include "platform/trim.h"

#include <QFile>
#include <QSet>
#include <QTime>

namespace exchange
{

namespace
{

// Rows in one batch: a table of 2500 rows goes as batches of 1000, 1000 and 500.
constexpr int kXmlBatchRows = 1000;

QString now()
{
    return QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
}

// Both bounds are counted from one and inclusive, so the first full batch reads 1 to 1000 and the
// next starts at 1001.
QString rangeLine(const QString& title, qint64 from, qint64 to)
{
    return title + QStringLiteral(" :ارسال رکورد ها  ... : ") + QString::number(from) +
           QStringLiteral(" تا ") + QString::number(to) + QStringLiteral(" ...");
}

} // namespace

// Replaces rows at the site: xmlSend in export mode first stages a delete there, applies the id
// offset and adds the session's region to each row.
void TSyncClass::ExportDataEx(const TransferRequest& request)
{
    xmlSend(request, true);
}

// Merges rows into the site: xmlSend stages no delete, ignores the offset column and leaves it to
// the batch script to insert new keys and update the rest.
void TSyncClass::UpdateInsertEx(const TransferRequest& request)
{
    xmlSend(request, false);
}

// Runs both sends. It checks the request, builds the column list, opens a stage at the site,
// stages the delete in export mode, then reads the local rows and sends them a batch at a time.
// The stage is committed only when no batch reported an error; any other way out after BeginStage
// drops it. Failed tells the caller the outcome, while the texts go to LastError, LogLines,
// ErrorLines and the caller's log.
void TSyncClass::xmlSend(const TransferRequest& r, bool exportMode)
{
    // Stays alive until the method returns, so it spans the early exits as well.
    const UserInputHold hold;
    QStringList* log = r.Log;
    const QString table = trimText(r.TableName);
    const QString key = trimText(r.KeyColumn);
    auto transport = site(r.EndpointKind);
    LastError.clear();
    Failed = false;
    const QString title = tableTitle(table);
    trayShow(exportMode ? QStringLiteral(" ارسال اطلاعات ") + title
                        : QStringLiteral(" ارسال و بروز رساني اطلاعات ") + title,
             1);
    if (log) *log << QStringLiteral("-------------------------");
    const QString connecting =
        now() + QStringLiteral(" : ") + title + QStringLiteral(" : در حال اتصال به سايت ...");
    LogLines << connecting;
    if (log) *log << connecting;
    // Ends a send before the stage is opened, so it has nothing to drop at the site. With asError
    // false the text is logged but LastError stays empty. It stops the tray itself because the
    // caller returns at once.
    auto refuse = [&](const QString& text, bool asError) {
        Failed = true;
        const QString line = title + QStringLiteral(" : ") + text;
        ErrorLines << line;
        if (log) *log << line;
        if (asError) LastError += text;
        trayStop();
    };

    QString refusal = r.WhereText.check();
    // Tested after the condition, so when both are bad the table name is the one reported.
    if (!db::Dialect::isPlainIdentifier(table))
        refusal = QStringLiteral("نام جدول نامعتبر است: ") + table;
    if (!refusal.isEmpty()) return refuse(refusal, true);
    // Fills m_entries, ColumnList and ColumnText, which the rest of the method reads. The offset
    // column and its amount are passed only for an export.
    const bool listed =
        BuildColumnList(0, true, table, r.EndpointKind, 2, exportMode ? r.OffsetColumn : QString(),
                        exportMode ? r.IdOffset : 0);
    if (exportMode) {
        // The region goes in its own column: a table that has one sends the region instead.
        for (int i = int(m_entries.size()) - 1; i >= 0; --i)
            if (m_entries[i].name.compare(QLatin1String("sync_region_id"), Qt::CaseInsensitive) ==
                0) {
                m_entries.removeAt(i);
                ColumnList.removeAt(i);
            }
        // The text is rebuilt because an entry may just have gone. Plain columns are bracketed and
        // an expression is left as it is: Id and Name give "[Id],[Name],sync_region_id ".
        QStringList parts;
        for (int i = 0; i < ColumnList.size(); ++i)
            parts << (m_entries[i].expression
                          ? QLatin1Char(' ') + ColumnList[i]
                          : QLatin1Char('[') + ColumnList[i] + QLatin1Char(']'));
        ColumnText = parts.join(QLatin1Char(',')) + QStringLiteral(",sync_region_id ");
    }
    if (!listed || ColumnList.isEmpty())
        return refuse(QStringLiteral("ليست فيلدها خالي است"), false);
    // An empty key is accepted here; only a key that is given has to be one of the table's
    // columns.
    if (!key.isEmpty() && findSyncColumn(m_columns, key) < 0)
        return refuse(QStringLiteral("کليد در ستونهاي جدول نيست: ") + key, true);

    // In export mode the form without the alias serves the site's delete as well as the local
    // count and read, so the rows deleted and the rows sent are chosen by the same condition.
    const SyncWhere where = exportMode ? r.WhereText.withoutAlias() : r.WhereText;
    // The site keeps the delete and the batches aside and writes them in one transaction when
    // the last has come: a send that stops halfway leaves the site's table as it was.
    transport->BeginStage();
    if (exportMode) {
        const QString statement = batchDeleteStatement(table, where.siteText(), m_session.RegionId);
        const QString deleting = title + QStringLiteral(" :حذف داده هاي سايت ...");
        ErrorLines << deleting;
        if (log) *log << deleting;
        // A negative result is a failure. The stage is dropped and the method returns before a
        // local row is read.
        if (transport->ExecuteAtSite(statement) < 0) {
            // Sending now would double the site's rows.
            const QString error = userText(transport->GetConnectionLastError(), table);
            Failed = true;
            LastError += error;
            const QString line = title + QStringLiteral(" : خطا در حذف داده هاي سايت : ") + error;
            LogLines << line;
            ErrorLines << line;
            if (log) *log << line;
            transport->DropStage();
            trayStop();
            return;
        }
    }

    // fields describes the XML attributes and select the local columns. They run in step by index,
    // so value i read locally belongs to field i.
    QList<XmlField> fields;
    QStringList select;
    int offsetAt = -1;
    for (int i = 0; i < m_entries.size(); ++i) {
        fields.append({m_entries[i].name, m_entries[i].kind});
        select << m_entries[i].name;
        if (m_entries[i].expression) offsetAt = i;
    }
    // Added last and to fields only: the region is not read from the local table but appended to
    // every row from the session. The position must match the place where the value is appended
    // below.
    if (exportMode) fields.append({QStringLiteral("sync_region_id"), SyncKind::Integer});
    QList<bool> dates;
    for (const XmlField& f : fields)
        dates << (f.kind == SyncKind::DateTime);

    QStringList batchErrors;
    qint64 total = 0;
    try {
        // Counted ahead of the read because the progress calls and the range lines need the total
        // from the first batch on.
        total = LocalRows::count(m_a, table, where);
        if (r.Progress) r.Progress(0, total);
        const QString count = title +
                              QStringLiteral(" : تعداد کل رکوردهايي که بايد ارسال شوند : ") +
                              QString::number(total);
        ErrorLines << count;
        // The range line has to be the last one added, since sendBatch overwrites the log's last
        // line with the current range.
        if (log) *log << count << rangeLine(title, 1, qMin<qint64>(total, kXmlBatchRows));

        XmlBatchWriter writer(fields);
        qint64 start = 0;
        bool inFlight = false;
        // Reads the reply of the batch under way, and does nothing when there is none. An error is
        // collected and not thrown, so the remaining batches still go out, but a single collected
        // error is enough to withhold the commit.
        auto finishBatch = [&] {
            if (!inFlight) return;
            inFlight = false;
            transport->FinishExecuteAtSite();
            if (!transport->GetConnectionLastError().isEmpty())
                batchErrors << transport->GetConnectionLastError();
        };
        // Sends what the writer holds. At most one batch is under way at a time: the document and
        // script are made first, then the previous reply is read, then the new script is started.
        auto sendBatch = [&] {
            if (r.Progress) r.Progress(start, total);
            // Replaces the line and does not add one, so the log shows a single moving range. With
            // 2500 rows it reads 1 to 1000, 1001 to 2000, then 2001 to 2500, the upper bound being
            // cut at the total.
            if (log && !log->isEmpty())
                log->last() = now() + QLatin1Char(':') +
                              rangeLine(title, start + 1, qMin(start + kXmlBatchRows, total));
            const QString document = writer.finish();
            // A copy of the latest document, overwritten by each batch. The script is built from
            // the string in memory, so a file that cannot be opened does not stop the send.
            QFile file(TWebConnectionEx::resultFolder() + QStringLiteral("/OUT1.XML"));
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                file.write(document.toUtf8());
            const QStringList script = exportMode
                                           ? exportBatchScript(table, key, fields, document)
                                           : updateInsertBatchScript(table, key, fields, document);
            // The next batch is built while the site runs this one; its reply is read before
            // the next is sent.
            finishBatch();
            transport->StartExecuteListAtSite(script);
            inFlight = true;
            start += kXmlBatchRows;
        };
        LocalRows rows(m_a, table, select, where);
        QVariantList values;
        const qint64 offset = r.IdOffset;
        while (rows.next()) {
            values.clear();
            for (int i = 0; i < select.size(); ++i) {
                QVariant v = rows.value(i);
                if (dates[i] && !v.isNull()) v = db::toDateTime(v);
                // Only ids below the offset are moved, so one already moved is not moved twice:
                // with an offset of 5000, 12 becomes 5012 and 5012 stays. Nulls stay null, and an
                // offsetAt of -1 matches no column.
                if (i == offsetAt && !v.isNull() && v.toLongLong() < offset)
                    v = v.toLongLong() + offset;
                values << v;
            }
            // Fills the region field that was added last to fields; without it the row would be
            // one value short.
            if (exportMode) values << m_session.RegionId;
            writer.addRow(values);
            if (writer.rowCount() == kXmlBatchRows) sendBatch();
        }
        // Sends the short last batch. After exactly 2000 rows the writer is already empty and
        // nothing more goes out.
        if (writer.rowCount() > 0) sendBatch();
        // The last reply must be read before the commit is decided, as its error counts like the
        // others.
        finishBatch();
        // Reached also when no local row matched. In export mode the staged delete is then
        // committed alone, and the site's rows under the condition go.
        if (batchErrors.isEmpty() && transport->CommitStage() < 0)
            batchErrors << transport->GetConnectionLastError();
    } catch (const std::exception& e) {
        Failed = true;
        const QString text = userText(e, table);
        const QString line = title + QStringLiteral(" : خطاي درج در پايگاه داده :") + text;
        LogLines << line;
        ErrorLines << line;
        if (log) {
            LastError += text;
            *log << line;
        }
    }
    transport->DropStage(); // a stage not committed (nothing once it was)
    // Formatted after the rows were read: the database is not asked while they are.
    for (const QString& error : batchErrors) {
        Failed = true;
        const QString text = userText(error, table);
        const QString line = title + QStringLiteral(" : خطاي درج در پايگاه داده :") + text;
        LogLines << line;
        ErrorLines << line;
        if (log) {
            LastError += text;
            *log << line;
        }
    }
    if (!Failed) {
        const QString done = now() + QStringLiteral(" : ") + title + QStringLiteral(" : تعداد ") +
                             QString::number(total) + QStringLiteral(" سطر در سايت بروز رساني شد");
        LogLines << done;
        if (log) *log << done;
        // Recorded only after a send without failure, and after the stage is closed, so it is not
        // part of the staged work. Its own result is not tested and does not change the outcome.
        if (r.LogAtSite == 1)
            transport->ExecuteAtSite(
                paygahLogStatement(m_session.RegionId, table, m_session.UserCode, total, true));
    }
    trayStop();
}

// Receives a site table into TargetTable. The reply is fetched and checked in full, its rows are
// filtered by region and by condition, and only then does one transaction delete the old rows and
// insert the new ones. Failed is the sign to test for failure: the result becomes -1 only when a
// log was given, and otherwise stays 0.
int TSyncClass::DownloadTableXml(const TransferRequest& r)
{
    const UserInputHold hold;
    QStringList* log = r.Log;
    const QString siteTable = trimText(r.TableName);
    // A target set by the caller is kept; the site's table name is used only when there is none.
    if (TargetTable.isEmpty()) TargetTable = siteTable;
    const QString key = trimText(r.KeyColumn);
    auto transport = site(r.EndpointKind);
    LastError.clear();
    Failed = false;
    int result = 0;
    const QString title = tableTitle(TargetTable);
    trayShow(QStringLiteral("در حال دريافت اطلاعات ") + title, 0);
    if (log) *log << QStringLiteral("-------------------------");
    const QString connecting = title + QStringLiteral(" : در حال اتصال به سايت ...");
    LogLines << connecting;
    if (log) *log << connecting;

    QString refusal = r.WhereText.check();
    if (!db::Dialect::isPlainIdentifier(siteTable))
        refusal = QStringLiteral("نام جدول نامعتبر است: ") + siteTable;
    if (!db::Dialect::isPlainIdentifier(TargetTable))
        refusal = QStringLiteral("نام جدول نامعتبر است: ") + TargetTable;
    // Decides which rows this session may write. The same gate serves the table check, the region
    // term of the deletes and the test of each incoming row.
    const foundation::InboundGate gate(m_a, m_session, r.ReachRegion);
    if (refusal.isEmpty()) refusal = inboundTableRefusal(gate, TargetTable, !r.WhereText.isEmpty());
    // The columns come from the local target while the query reads the site's table, so the site
    // must be able to answer with the target's columns.
    if (refusal.isEmpty() && !BuildColumnList(0, true, TargetTable, r.EndpointKind, 1)) {
        const QString line = title + QStringLiteral(" : ليست فيلدها خالي است");
        ErrorLines << line;
        if (log) *log << line;
        Failed = true;
        trayStop();
        return result;
    }
    if (refusal.isEmpty() && !key.isEmpty() && findSyncColumn(m_columns, key) < 0)
        refusal = QStringLiteral("کليد در ستونهاي جدول نيست: ") + key;
    if (!refusal.isEmpty()) {
        Failed = true;
        ErrorLines << title + QStringLiteral(" : ") + refusal;
        if (log) {
            result = -1;
            LastError += refusal;
            *log << title + QStringLiteral(" : ") + refusal;
        }
        trayStop();
        return result;
    }

    const QString query = xmlReceiveQuery(ColumnText, siteTable, r.WhereText.siteText());
    platform::ResultSet reply;
    const qint64 bytes = transport->SelectAtSite(query, reply);
    // The shape is tested before any value is read, because the code below takes reply column i to
    // be m_entries[i].
    const QString damage = bytes >= 0 ? replyShapeError(reply, ColumnList, m_entries) : QString();
    if (bytes < 0 || !damage.isEmpty()) {
        const QString error =
            userText(bytes < 0 ? transport->GetConnectionLastError() : damage, TargetTable);
        const QString line = title + QStringLiteral(" : خطا در دريافت داده ها رخ داد : ") + error;
        ErrorLines << line;
        LogLines << line;
        Failed = true;
        if (log) {
            result = -1;
            LastError += error;
            *log << line;
        }
        trayStop();
        return result;
    }
    qint64 otherRegion = 0;
    qint64 outsideCondition = 0;
    const QString received =
        title + QStringLiteral(" : تعداد بايت دريافت شده :") + QString::number(bytes);
    LogLines << received;
    if (log) *log << received;
    BytesReceived += bytes;

    const SyncWhere where = r.WhereText.withoutAlias();
    const QString target = m_a.dialect().quoteIdentifier(TargetTable);
    // The copy deletes and writes the session's regions' rows only; the condition is one
    // expression and the region's term a conjunct beside it.
    const foundation::RegionRows region = gate.rows(TargetTable);
    const SyncWhere hanging = hangingReach(m_a, gate, TargetTable);
    // "1 = 1" stands in for an empty condition so that the further terms can be joined with AND.
    // The brackets keep an OR inside: "a = 1 OR b = 2" becomes "(a = 1 OR b = 2) AND ...", so the
    // region term limits both halves.
    QString reach = where.isEmpty() ? QStringLiteral("1 = 1")
                                    : QStringLiteral("(") + where.local() + QLatin1Char(')');
    if (region.limited()) reach += QStringLiteral(" AND ") + region.condition();
    if (!hanging.isEmpty()) reach += QStringLiteral(" AND (") + hanging.local() + u')';
    // The values follow the order in which the terms were joined: condition, region, hanging.
    // Changing one order without the other would bind values to the wrong terms.
    const QVariantList reachValues = where.values + region.values() + hanging.values;
    // The condition every written row meets here.
    const SyncWhere covering =
        hanging.isEmpty() ? where
        : where.isEmpty() ? hanging
                          : SyncWhere(QStringLiteral("(") + where.local() +
                                          QStringLiteral(") AND (") + hanging.local() + u')',
                                      where.values + hanging.values);
    // Positions in the reply of the columns that are written. Companion and _strdate columns are
    // skipped here, so these positions can have gaps; names runs parallel to this list.
    QList<int> inserted;
    QStringList names;
    for (int i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].companion || m_entries[i].name.contains(QLatin1String("_strdate")))
            continue;
        inserted << i;
        names << m_entries[i].name;
    }
    // Converts one reply cell to the local kind of its column and throws when it cannot. Every use
    // lies inside one of the try blocks below, so a damaged cell ends the download as an ordinary
    // failure.
    auto valueAt = [&](int row, int i) {
        QVariant v;
        if (!localValue(reply.value(row, i), m_entries[i].kind, nullptr, &v))
            throw db::DbError(QStringLiteral("پاسخ سايت خراب است: ") + m_entries[i].name);
        return v;
    };
    // Stays -1 when no key was asked for or the key is not among the written columns; the code
    // below then works without key matching.
    int keyAt = -1;
    for (int i : inserted)
        if (!key.isEmpty() && m_entries[i].name.compare(key, Qt::CaseInsensitive) == 0) keyAt = i;
    // The rows the gate takes: the row and the local row of its key of the session's regions,
    // its region kept; without the region column a new row is refused for a region's session.
    const QString regionColumn = gate.regionColumn(TargetTable);
    int regionAt = -1;
    for (int i : inserted)
        if (!regionColumn.isEmpty() &&
            m_entries[i].name.compare(regionColumn, Qt::CaseInsensitive) == 0)
            regionAt = i;
    // Keeps the admitted rows that meet the covering condition. rowsOutsideCondition answers with
    // positions in the list it was given, not with reply rows, hence the mapping through admitted:
    // for rows 0, 2, 5 and an answer of 1, row 2 is dropped.
    auto coveredRows = [&](const QList<int>& admitted) {
        QList<QVariantList> values;
        for (int row : admitted) {
            QVariantList v;
            for (int i : inserted)
                v << valueAt(row, i);
            values << v;
        }
        const QSet<int> outside = rowsOutsideCondition(m_a, TargetTable, names, values, covering);
        QList<int> out;
        for (int k = 0; k < admitted.size(); ++k)
            if (!outside.contains(k)) out << admitted[k];
        return out;
    };
    auto admittedXmlRows = [&] {
        QList<int> out;
        // A table without a region column has nothing to compare, so every row passes on to the
        // condition test.
        if (regionColumn.isEmpty()) {
            for (int row = 0; row < reply.rowCount(); ++row)
                out << row;
            return out;
        }
        // The local rows' regions of the reply's keys, read a block of keys at a time.
        QHash<QString, QVariant> locals;
        if (keyAt >= 0) {
            QVariantList keys;
            for (int row = 0; row < reply.rowCount(); ++row)
                keys << valueAt(row, keyAt);
            locals = localRegionsOfKeys(m_a, TargetTable, key, regionColumn, keys);
        }
        for (int row = 0; row < reply.rowCount(); ++row) {
            // Without a key no local row can be found, and every incoming row is judged as new.
            const auto found =
                keyAt >= 0 ? locals.constFind(keyText({valueAt(row, keyAt)})) : locals.constEnd();
            const bool localExists = found != locals.constEnd();
            const QVariant local = localExists ? *found : QVariant();
            // When the reply carries no region, the local row's region stands for it. For a new
            // row that is null, and the gate decides on that.
            const QVariant incoming = regionAt >= 0 ? valueAt(row, regionAt) : local;
            if (gate.admitsRow(TargetTable, incoming, localExists, local)) out << row;
        }
        return out;
    };
    // False clears everything within reach before the insert. True removes only local rows whose
    // key arrives again and leaves the others.
    bool deleteOnlyReplaced = false;
    QList<int> rows;
    try {
        // Both filters run before the transaction opens, so a failure here leaves the local table
        // untouched. The two differences in size are kept for the log lines at the end.
        rows = admittedXmlRows();
        otherRegion = reply.rowCount() - rows.size();
        const qsizetype admitted = rows.size();
        rows = coveredRows(rows);
        outsideCondition = admitted - rows.size();
        if (r.ReplaceRule) {
            // The replace rule: nothing changes when none of its rows come, and a question
            // names the rows it would remove and not bring back.
            QSet<QString> brought;
            // Keys are compared as trimmed text, here and in the count below, so padding does not
            // make a returned row look lost.
            for (int row : std::as_const(rows))
                if (keyAt >= 0) brought.insert(valueAt(row, keyAt).toString().trimmed());
            qint64 notBroughtBack = 0;
            // Uses the same condition and values as the full delete, so it sees the rows that
            // delete would remove. Without a key a constant is selected and each row counts as not
            // brought back.
            const db::Rows local = m_a.query(
                QStringLiteral("SELECT ") +
                    (keyAt >= 0 ? m_a.dialect().quoteIdentifier(key) : QStringLiteral("1")) +
                    QStringLiteral(" FROM ") + target + QStringLiteral(" WHERE ") + reach,
                reachValues);
            for (const QVariantList& v : local.values)
                if (keyAt < 0 || !brought.contains(v.value(0).toString().trimmed()))
                    ++notBroughtBack;
            if (rows.isEmpty()) {
                const QString line = title + QStringLiteral(" : پاسخ سايت رديفي براي جايگزيني در "
                                                            "اين پايگاه داده نداشت و چيزي تغيير "
                                                            "نكرد");
                LogLines << line;
                if (log) *log << line;
                saveLog(siteTable);
                trayStop();
                return result;
            }
            // Sparing the local rows is the starting choice under the rule. The full delete is
            // taken only when some rows would be lost, AskReplace is set and it answers true.
            deleteOnlyReplaced = true;
            if (notBroughtBack > 0 && AskReplace)
                deleteOnlyReplaced =
                    !AskReplace(foundation::replaceQuestion(title, notBroughtBack));
        }
    } catch (const std::exception& e) {
        Failed = true;
        const QString text = userText(e, TargetTable);
        const QString line = title + QStringLiteral(" : خطا در دريافت داده ها رخ داد : ") + text;
        ErrorLines << line;
        LogLines << line;
        if (log) {
            result = -1;
            LastError += text;
            *log << line;
        }
        trayStop();
        return result;
    }

    try {
        // Holds the deletes, the insert and the identity move together. The commit comes last, so
        // an exception before it leaves none of them in place.
        db::Tx tx(m_a);
        const QString deleting = title + QStringLiteral(" : حذف داده هاي موجود ...");
        LogLines << deleting;
        if (log) *log << deleting;
        if (!deleteOnlyReplaced)
            m_a.exec(QStringLiteral("DELETE FROM ") + target + QStringLiteral(" WHERE ") + reach,
                     reachValues);
        LogLines << title + QStringLiteral(" : delete   from ") + TargetTable +
                        (where.isEmpty() ? QString()
                                         : QStringLiteral(" where ") + where.siteText());
        // Needed even after the full delete: a local row with an arriving key may lie outside the
        // condition, and the insert would then meet it. The region and hanging terms stay in
        // force, so a row beyond them is not removed for sharing a key.
        if (keyAt >= 0) {
            const QString del =
                QStringLiteral("DELETE FROM ") + target + QStringLiteral(" WHERE ") +
                m_a.dialect().quoteIdentifier(key) + QStringLiteral(" = ?") +
                (region.limited() ? QStringLiteral(" AND ") + region.condition() : QString()) +
                (hanging.isEmpty() ? QString() : QStringLiteral(" AND (") + hanging.local() + u')');
            // Values go in the order of the statement's terms: the key, then the region's, then
            // the hanging ones.
            for (int row : std::as_const(rows))
                m_a.execCached(del, QVariantList{valueAt(row, keyAt)} + region.values() +
                                        hanging.values);
        }
        const QString adding = title + QStringLiteral(" : درج داده هاي جديد در پايگاه داده ...");
        LogLines << adding;
        if (log) *log << adding;
        QStringList quoted;
        for (const QString& n : names)
            quoted << m_a.dialect().quoteIdentifier(n);
        // All rows or none: written in bulk, a refused one undoes the whole table.
        db::BulkInsert insert(m_a, target, quoted);
        QVariantList values;
        for (int row : std::as_const(rows)) {
            values.clear();
            for (int i : inserted)
                values << valueAt(row, i);
            insert.put(values);
        }
        insert.finish();
        // Keys given here move the identity on, so the next local row does not meet them.
        for (const SyncColumn& c : m_columns)
            if (c.identity && names.contains(c.name))
                db::moveIdentityPast(m_a, TargetTable, c.name);
        tx.commit();
    } catch (const std::exception& e) {
        Failed = true;
        const QString text = userText(e, TargetTable);
        LogLines << title + QStringLiteral(" : خطاي درج در پايگاه داده :") + text +
                        QStringLiteral(" تغييرات داده برگشت داده شد  ");
        ErrorLines << title + QStringLiteral(" : خطاي درج در پايگاه داده :") + text +
                          QStringLiteral(" تغييرات داده برگشت داده شد ");
        if (log) {
            result = -1;
            LastError += text;
            *log << title + QStringLiteral(" : خطاي درج در پايگاه داده :") + text;
        }
    }
    if (!Failed) {
        // Counts the rows written, while the log line gives the size of the whole reply. With 100
        // received, 7 of another region and 3 outside the condition, RowCount grows by 90 and the
        // line says 100.
        RowCount += reply.rowCount() - otherRegion - outsideCondition;
        const QString line = title + QStringLiteral(" : تعداد ") +
                             QString::number(reply.rowCount()) +
                             QStringLiteral(" سطر از سايت دريافت شد.");
        LogLines << line;
        if (log) *log << line;
        if (otherRegion > 0) {
            const QString other = title + QStringLiteral(" : تعداد ") +
                                  QString::number(otherRegion) +
                                  QStringLiteral(" سطر از منطقه ديگر بود و ثبت نشد");
            LogLines << other;
            if (log) *log << other;
        }
        if (outsideCondition > 0) {
            const QString outside = title + outsideConditionText(outsideCondition);
            LogLines << outside;
            if (log) *log << outside;
        }
    }
    // Reached after a failed write too, so the log is saved in both cases.
    saveLog(siteTable);
    trayStop();
    return result;
}

} // namespace exchange
