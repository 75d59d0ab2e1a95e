/*
 * Copies one table between the local database and a site, in either direction, and records the
 * result for the caller. A request passes the refusal checks, gets its column list, and then goes
 * to the receive or the send step between the opening and closing of a schema log row. Receiving
 * checks the reply's shape and hands a filled plan to applyReceivedRows; sending stages its
 * statements at the site and commits them together. The steps share state through members: the
 * column list with its parallel entries, Failed, LastError and the growing log lists.
 */
#include "exchange/site/sync_class.h"

#include "core/inbound_gate.h"
#include "core/region_scope.h"
#include "core/session.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "db/error_text.h"
#include "db/transaction.h"
#include "db/values.h"
#include "exchange/site/error_texts.h"
#include "exchange/site/inbound_reach.h"
#include "exchange/site/input_hold.h"
#include "exchange/site/sync_apply.h"
#include "exchange/site/sync_statements.h"
#include "exchange/site/web_connection.h"
#include "platform/config_paths.h"
#include "platform/data_packet.h"
#include "platform/result_set.h"
#include "platform/trim.h"
#include "widgets/persian_dialogs.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>

namespace exchange
{

namespace
{

const QString kNoWholeTable = QStringLiteral("خطا در بروز رساني کد -8859. با پشتيبان تماس بگيريد");
const QString kBadTable = QStringLiteral("نام جدول نامعتبر است: ");
const QString kBadKey = QStringLiteral("کليد در ستونهاي جدول نيست: ");

// Left out of the column list when B_ORGS is sent (direction 2) with all columns to endpoint kind
// 1, so such a send does not touch these values at the site.
const char* const kHeadquartersColumns[] = {
    "ORG_CODE", "SECTION_ID", "ORGAN_TYPE_ID", "ORG_TYPES_ID", "SEX_ID", "NAME", "ADDRESS_TYPE_ID"};

// Added to the condition of an organisation copy. It is wrapped in parentheses so that it stays
// one conjunct after the " and " that transfer puts before it when the request has a condition of
// its own.
const QString kOrgsClause = QStringLiteral(" ( ID  is not null   ") +
                            QStringLiteral("   and NAME  is not null      ") +
                            QStringLiteral("   and ORGAN_TYPE_ID  is not null ") +
                            QStringLiteral("   and SECTION_ID  is not null   ") +
                            QStringLiteral("   and ORG_TYPES_ID  is not null   ) ");

bool sameName(const QString& a, const QString& b)
{
    return trimText(a).compare(trimText(b), Qt::CaseInsensitive) == 0;
}

// The limit of three counts positions, blanks included: "A", "", "B", "C" gives "A" and "B",
// because "C" stands fourth.
QStringList usedKeys(const QStringList& keys)
{
    QStringList out;
    for (int i = 0; i < keys.size() && i < 3; ++i)
        if (!trimText(keys[i]).isEmpty()) out << trimText(keys[i]);
    return out;
}

} // namespace

// One row-by-row copy under way.
struct TSyncClass::Copy {
    // A copy, since transfer extends the condition of an organisation copy and must leave the
    // caller's request as it was. Its Log still points at the caller's own list.
    TransferRequest r;
    bool orgs = false;
    QString table;
    QString title;
    QStringList keys;
    // Set when receive or send ran to its end, with or without success; transfer closes the schema
    // log row only then. A return on a failed request or an unreadable reply leaves it false.
    bool reachedEnd = false;
};

namespace
{
// One set of callbacks for the whole process. A TSyncClass copies it when built, so a later change
// does not reach objects that already exist.
SyncTray g_tray;
// Serves only as an identity to compare; it is not dereferenced here.
const void* g_trayOwner = nullptr;
} // namespace

void setTransferTray(const SyncTray& tray, const void* owner)
{
    g_tray = tray;
    g_trayOwner = owner;
}

// Clears the callbacks only for the owner that set them last. If A sets, B sets and A then clears,
// B's callbacks stay in place.
void clearTransferTray(const void* owner)
{
    if (g_trayOwner != owner) return;
    g_tray = {};
    g_trayOwner = nullptr;
}

SyncTray transferTray()
{
    return g_tray;
}

TSyncClass::TSyncClass(db::Connection& a, const foundation::Session& session)
    : m_a(a), m_session(session)
{
    Tray = transferTray();
    // A default the caller can replace or empty; transfer tests it before the call.
    ShowMessage = [](const QString& text) { ShowPersianMessage(text); };
}

TSyncClass::~TSyncClass() = default;

QString TSyncClass::logFolder()
{
    return platform::dataFolder() + QStringLiteral("/transfer_logs");
}

// Each copy gets a connection of its own, so the stage a send opens belongs to that copy's
// connection.
std::unique_ptr<TWebConnectionEx> TSyncClass::site(quint8 endpointKind)
{
    return std::make_unique<TWebConnectionEx>(endpointKind, m_session);
}

// Falls back to the table's own name when the dictionary has no title, so messages have a subject
// either way.
QString TSyncClass::tableTitle(const QString& table)
{
    const QString title = dictionaryTableTitle(m_a, table);
    return title.isEmpty() ? table : title;
}

// Turns a raw error into the text shown to the user. When the two differ, the raw text is kept in
// LogLines and the error detail log, since the shown text alone would lose the database's or the
// site's own wording.
QString TSyncClass::userText(const QString& raw, const QString& table)
{
    const QString shown = userErrorText(m_a, raw, table);
    if (shown != raw.trimmed()) {
        LogLines << table + QStringLiteral(" : ") + raw;
        logErrorDetail(table, raw);
    }
    return shown;
}

// A DbError gives its own text; other exceptions give what(), read as UTF-8.
QString TSyncClass::userText(const std::exception& e, const QString& table)
{
    const auto* dbError = dynamic_cast<const db::DbError*>(&e);
    return userText(dbError ? dbError->text() : QString::fromUtf8(e.what()), table);
}

void TSyncClass::trayShow(const QString& hint, int images)
{
    if (TrayAnimation && Tray.show) Tray.show(hint, images, true);
}

// Does not look at TrayAnimation, unlike trayShow, so an animation already running still stops if
// the flag was switched off meanwhile.
void TSyncClass::trayStop()
{
    if (Tray.stop) Tray.stop();
}

// Prefers the tray's begin callback and falls back to a plain show when there is none. EndTransfer
// is its counterpart and calls end whatever TrayAnimation says.
void TSyncClass::BeginTransfer()
{
    if (!TrayAnimation) return;
    const QString hint = QStringLiteral("بروز رساني اطلاعات ...");
    if (Tray.begin)
        Tray.begin(hint);
    else if (Tray.show)
        Tray.show(hint, 0, true);
}

void TSyncClass::EndTransfer()
{
    if (Tray.end) Tray.end();
}

// Writes LogLines to a file named by time and table. LogLines is not cleared here, so the file
// also holds the lines of earlier copies by the same object unless the caller emptied the list.
void TSyncClass::saveLog(const QString& table)
{
    QString name = QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")) +
                   QLatin1Char('_') + table;
    // Takes out characters that would split the path or are not allowed in a file name:
    // "2024/05/06 07:08:09_B_ORGS" becomes "20240506 070809_B_ORGS".
    for (const QChar c : {QLatin1Char('\\'), QLatin1Char('/'), QLatin1Char(':'), QLatin1Char('-')})
        name.remove(c);
    // A log that cannot be written does not fail the copy; m_lastLogFile then keeps its earlier
    // value.
    if (!platform::ensureFolder(logFolder())) return;
    QFile f(logFolder() + QLatin1Char('/') + name);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) return;
    f.write(LogLines.join(QLatin1Char('\n')).toUtf8());
    f.write("\n");
    m_lastLogFile = f.fileName();
}

// Opens the log row of a schema copy with terminated = 0. Open rows left by a copy that did not
// reach its end are deleted first, so a schema has one open row at most after this. An id of zero
// or less means the copy has no schema and nothing is logged.
void TSyncClass::schemaLogStart(int schemaId)
{
    if (schemaId <= 0) return;
    m_a.exec(
        QStringLiteral("DELETE FROM al_sync_schema_logs WHERE schema_id = ? AND terminated = 0"),
        {schemaId});
    // The dialect's current time goes in as SQL text because it is an expression the database
    // evaluates, not a value to bind.
    m_a.exec(QStringLiteral(
                 "INSERT INTO al_sync_schema_logs (schema_id, logdate, terminated) VALUES (?, ") +
                 m_a.dialect().now() + QStringLiteral(", 0)"),
             {schemaId});
}

// Reads Failed, so it must run after the copy has settled it: a failed copy loses its open row, a
// good one has it marked terminated. Rows of earlier good copies already carry 1, so the update
// leaves them as they are.
void TSyncClass::schemaLogEnd(int schemaId)
{
    if (schemaId <= 0) return;
    if (Failed)
        m_a.exec(QStringLiteral(
                     "DELETE FROM al_sync_schema_logs WHERE schema_id = ? AND terminated = 0"),
                 {schemaId});
    else
        m_a.exec(
            QStringLiteral("UPDATE al_sync_schema_logs SET terminated = 1 WHERE schema_id = ?"),
            {schemaId});
}

// Fills ColumnList and m_entries in step, one entry for each list item at the same index;
// ColumnText and the later reply check rely on that pairing. Returns false when no column is left,
// which is also the case with neither allColumns nor a schema id.
bool TSyncClass::BuildColumnList(int schemaId, bool allColumns, const QString& table,
                                 quint8 endpointKind, quint8 direction, const QString& offsetColumn,
                                 qint64 offset)
{
    ColumnList.clear();
    m_entries.clear();
    ColumnText.clear();
    m_columns = syncTableColumns(m_a, table);
    // True only for B_ORGS going out to endpoint kind 1; a receive of the same table keeps all
    // these columns.
    const bool headquartersOrgs =
        table.compare(QLatin1String("B_ORGS"), Qt::CaseInsensitive) == 0 && endpointKind == 1 &&
        direction == 2;
    auto addPlain = [&](int i) {
        const SyncColumn& c = m_columns[i];
        ColumnList << c.name;
        m_entries.append({c.name, c.kind, false, false, i});
        // A received date is asked for twice, as itself and as text in style 111 (yyyy/mm/dd),
        // which localValue prefers. The text follows its date directly and has column index -1
        // because no local column stands behind it.
        if (direction == 1 && c.kind == SyncKind::DateTime) {
            ColumnList << QStringLiteral("convert(varchar , ") + c.name +
                              QStringLiteral(" , 111) as ") + c.name + QStringLiteral("_strdate");
            m_entries.append({c.name + QStringLiteral("_strdate"), SyncKind::Text, true, true, -1});
        }
    };
    if (allColumns) {
        for (int i = 0; i < m_columns.size(); ++i) {
            const SyncColumn& c = m_columns[i];
            if (isUntransferredColumn(c.name)) continue;
            // Values below the offset are moved up by it in the query itself. With offset 1000, 5
            // comes back as 1005 and 1200 stays 1200. The entry becomes BigInt to match the cast,
            // and the alias keeps the column's name so the reply can still be matched by name.
            if (!offsetColumn.isEmpty() && sameName(c.name, offsetColumn)) {
                const QString o = QString::number(offset);
                ColumnList << QStringLiteral("CASE when ") + c.name + QStringLiteral(" < ") + o +
                                  QStringLiteral(" then  cast( ") + c.name + QStringLiteral(" + ") +
                                  o + QStringLiteral(" as bigint )  else ") + c.name +
                                  QStringLiteral(" end  as ") + c.name;
                m_entries.append({c.name, SyncKind::BigInt, true, false, i});
                continue;
            }
            if (headquartersOrgs && std::any_of(std::begin(kHeadquartersColumns),
                                                std::end(kHeadquartersColumns), [&](const char* n) {
                                                    return c.name.compare(QLatin1String(n),
                                                                          Qt::CaseInsensitive) == 0;
                                                }))
                continue;
            addPlain(i);
        }
    } else if (schemaId > 0) {
        const db::Rows rows =
            m_a.query(QStringLiteral("SELECT DISTINCT f.field_name FROM al_fields f, "
                                     "al_sync_schema_fields sf WHERE sf.field_id = f.id AND "
                                     "sf.schema_id = ?"),
                      {schemaId});
        QStringList names;
        for (int i = 0; i < rows.size(); ++i)
            names << trimText(rows[i][0].toString());
        // Walks the table's columns rather than the query's rows, whose order is not fixed, so the
        // list follows the table. A schema field the table does not have drops out. Columns go in
        // plain here, without date texts or offset.
        for (int i = 0; i < m_columns.size(); ++i)
            if (names.contains(m_columns[i].name, Qt::CaseInsensitive)) {
                ColumnList << m_columns[i].name;
                m_entries.append({m_columns[i].name, m_columns[i].kind, false, false, i});
            }
    }
    // Plain names are bracketed; expressions are not, since brackets would turn the whole
    // expression into one name. A date gives "[D], convert(varchar , D , 111) as D_strdate".
    QStringList parts;
    for (int i = 0; i < ColumnList.size(); ++i)
        parts << (m_entries[i].expression ? QLatin1Char(' ') + ColumnList[i]
                                          : QLatin1Char('[') + ColumnList[i] + QLatin1Char(']'));
    ColumnText = parts.join(QLatin1Char(','));
    return !ColumnList.isEmpty();
}

void TSyncClass::TransferTable(const TransferRequest& request)
{
    transfer(request, false);
}

void TSyncClass::TransferOrgsTable(const TransferRequest& request)
{
    transfer(request, true);
}

// Common path of both public calls. Checks run first and return with Failed set; the work after
// them runs inside a try block, so errors thrown there end up in the logs and in Failed instead of
// reaching the caller.
void TSyncClass::transfer(const TransferRequest& request, bool orgs)
{
    Copy c;
    c.r = request;
    c.orgs = orgs;
    c.table = trimText(request.TableName);
    if (orgs)
        c.r.WhereText = request.WhereText.extended(
            request.WhereText.isEmpty() ? QString() : QStringLiteral(" and "), kOrgsClause);
    QStringList* log = c.r.Log;

    // Stands before the input hold below, because its message box needs the user to be able to
    // answer.
    if (c.r.ImportType == 1 && c.r.WhereText.isEmpty()) {
        // Never a whole table: refused, and the caller is told so.
        Failed = true;
        LastError = kNoWholeTable;
        if (ShowMessage) ShowMessage(kNoWholeTable);
        return;
    }
    // The copy pumps events; no user input meanwhile (a question or message box never shows
    // while this lives: nobody could answer it).
    const UserInputHold hold;
    // Only the error text and the flag start afresh for a copy. LogLines, ErrorLines, RowCount and
    // BytesReceived go on growing over the copies of one object.
    LastError.clear();
    Failed = false;
    c.title = tableTitle(c.table);
    if (log) *log << QStringLiteral("-------------------------");
    const QString connecting = c.title + QStringLiteral(" : در حال اتصال به سايت ...");
    LogLines << connecting;
    if (log) *log << connecting;

    // Collects one refusal text; an empty one means go on. The table name must be a plain
    // identifier because it is joined into SQL text, where it cannot be bound as a value.
    QString refusal = c.r.WhereText.check();
    if (!db::Dialect::isPlainIdentifier(c.table)) refusal = kBadTable + c.table;
    // Every receive asks the gate whether the session's copies may write the table.
    if (refusal.isEmpty() && c.r.Direction == 1)
        refusal = inboundTableRefusal(foundation::InboundGate(m_a, m_session, c.r.ReachRegion),
                                      c.table, !c.r.WhereText.isEmpty());
    // Runs only for a request not yet refused, since it reads the local table's columns by that
    // name.
    if (refusal.isEmpty() &&
        !BuildColumnList(c.r.SchemaId, c.r.AllColumns, c.table, c.r.EndpointKind, c.r.Direction)) {
        const QString line = c.title + QStringLiteral(" : ليست فيلدها خالي است");
        ErrorLines << line;
        if (log) *log << line;
        Failed = true;
        return;
    }
    // Checked after BuildColumnList, which fills m_columns. The keys are looked up in the whole
    // table, so a key need not be among the columns being copied.
    c.keys = usedKeys(c.r.Keys);
    for (const QString& k : c.keys)
        if (refusal.isEmpty() && findSyncColumn(m_columns, k) < 0) refusal = kBadKey + k;
    if (!refusal.isEmpty()) {
        Failed = true;
        LastError = refusal;
        ErrorLines << c.title + QStringLiteral(" : ") + refusal;
        if (log) *log << c.title + QStringLiteral(" : ") + refusal;
        return;
    }

    try {
        schemaLogStart(c.r.SchemaId);
        if (c.r.Direction == 1)
            receive(c);
        else
            send(c);
        // On an exception this line is skipped and the open schema log row stays until the next
        // schemaLogStart for that schema removes it.
        if (c.reachedEnd) schemaLogEnd(c.r.SchemaId);
    } catch (const std::exception& e) {
        Failed = true;
        const QString text = userText(e, c.table);
        const QString line = c.title + QStringLiteral(" : خطاي درج در پايگاه داده :") + text;
        LogLines << line;
        ErrorLines << line;
        // LastError gets the text only when the caller gave a Log; Failed and ErrorLines report
        // the error in either case.
        if (log) {
            LastError += text;
            *log << line;
        }
    }
    // Both outcomes of the try block come here. The earlier returns need no stop, because the tray
    // is first shown in receive and send.
    trayStop();
}

// Decides how far the delete of import type 1 goes, before anything is changed. True means go on
// with the plan; false means the copy ends here, either failed or with nothing to do. countReplace
// leaves the reply at its start, so applyReceivedRows can read it again.
bool TSyncClass::replacePlanned(Copy& c, ReceivePlan& plan, platform::DataPacketRows& reply)
{
    QStringList* log = c.r.Log;
    foundation::ReplaceCount count;
    QString damage;
    if (!countReplace(m_a, plan, reply, &count, &damage)) {
        const QString line = c.title + QStringLiteral(" : خطا در دريافت داده ها رخ داد : ") +
                             TWebConnectionEx::unreadableReplyText();
        ErrorLines << line;
        LogLines << line;
        Failed = true;
        if (log) {
            LastError += TWebConnectionEx::unreadableReplyText();
            *log << line;
        }
        return false;
    }
    if (count.incomingOfReach == 0) {
        // Nothing of the rows it would delete comes back: nothing changes.
        const QString line = c.title + QStringLiteral(" : پاسخ سايت رديفي براي جايگزيني در اين "
                                                      "پايگاه داده نداشت و چيزي تغيير نكرد");
        LogLines << line;
        if (log) *log << line;
        // This counts as a completed copy: Failed stays false, so the schema log row is marked
        // terminated.
        c.reachedEnd = true;
        saveLog(c.table);
        return false;
    }
    // The cautious choice is the default: local rows the reply does not bring back stay. If 4 such
    // rows exist and the question is answered yes, the delete takes them too; on no, or with no
    // AskReplace set, those 4 stay and the copy still goes on.
    plan.deleteOnlyReplaced = true;
    if (count.notBroughtBack > 0 && AskReplace)
        plan.deleteOnlyReplaced =
            !AskReplace(foundation::replaceQuestion(c.title, count.notBroughtBack));
    return true;
}

void TSyncClass::receive(Copy& c)
{
    const TransferRequest& r = c.r;
    QStringList* log = r.Log;
    trayShow(QStringLiteral("در حال دريافت اطلاعات ") + c.title, 0);
    auto transport = site(r.EndpointKind);
    platform::DataPacketRows reply;
    // A negative count means the request failed, and the reason is then on the connection. Zero or
    // more goes on to the shape check.
    const qint64 bytes = transport->SelectRowsAtSite(
        receiveQuery(ColumnText, c.table, r.WhereText.siteText(), SyncRegionId), reply);
    QString damage;
    // Done before any local change: the values are matched to columns by position, so a missing or
    // reordered column has to stop the copy here.
    if (bytes >= 0) damage = replyShapeError(reply.fields(), ColumnList, m_entries);
    auto failReceive = [&](const QString& raw) {
        const QString error = userText(raw, c.table);
        const QString line = c.title + QStringLiteral(" : خطا در دريافت داده ها رخ داد : ") + error;
        ErrorLines << line;
        LogLines << line;
        Failed = true;
        if (log) {
            LastError += QLatin1Char(' ') + error;
            *log << line;
        }
    };
    if (bytes < 0 || !damage.isEmpty()) {
        failReceive(bytes < 0 ? transport->GetConnectionLastError() : damage);
        return;
    }
    // The rows are read as they are applied: the count of bytes goes in its place in the logs
    // once the whole reply has been read.
    const qsizetype receivedAt = LogLines.size();
    const qsizetype receivedLogAt = log ? log->size() : 0;

    ReceivePlan plan;
    plan.table = c.table;
    plan.columns = m_columns;
    plan.entries = m_entries;
    plan.keys = c.keys;
    plan.importType = r.ImportType;
    plan.where = r.WhereText.withoutAlias();
    // The plan holds a pointer to this object, so it must live until applyReceivedRows has
    // returned.
    const foundation::InboundGate gate(m_a, m_session, r.ReachRegion);
    // Only a session that reaches every region empties a whole table; a region's empties its
    // region's rows.
    plan.emptyTable = r.EmptyTable;
    if (r.EmptyTable && !gate.reachesEveryRegion()) {
        plan.emptyOf = gate.rows(c.table);
        // A limited session and a table without a region limit: emptying would then take every
        // row, so it is given up and the delete falls back to the copy's condition.
        if (!plan.emptyOf.limited()) plan.emptyTable = false;
    }
    // Every row passes the gate, and the deletes and updates keep to the session's regions; a
    // row the copy's condition does not cover here is not written.
    plan.gate = &gate;
    plan.region = gate.rows(c.table);
    plan.reach = hangingReach(m_a, gate, c.table);
    // A copy that empties its table takes what its list holds, the condition's rows or not.
    plan.coverByCondition = r.AllColumns && !r.EmptyTable;
    plan.keepWhenNoneWritten = r.KeepWhenNoneWritten;
    // RegionRows is used here just to learn the table's region column. If that name is empty, the
    // plan leaves the received values as they came.
    if (r.RegionValue.isValid()) {
        plan.regionColumn = foundation::RegionRows(m_a, c.table, r.RegionValue.toInt()).column();
        plan.regionValue = r.RegionValue;
    }
    plan.progress = r.Progress;
    // Needs the gate, region and reach set above, as the count covers just the rows the delete
    // could touch.
    if (r.ImportType == 1 && r.ReplaceRule && !replacePlanned(c, plan, reply)) return;
    if (r.ImportType == 1)
        LogLines << c.title + QStringLiteral(" : delete   from ") + c.table +
                        QStringLiteral(" where ") + plan.where.siteText();
    const ReceiveOutcome out = applyReceivedRows(m_a, plan, reply);
    if (out.unreadable) {
        // Cuts off the lines added since the reply arrived, such as the delete line, because none
        // of that work was kept.
        LogLines.resize(receivedAt);
        failReceive(TWebConnectionEx::unreadableReplyText());
        return;
    }
    const QString received =
        c.title + QStringLiteral(" : تعداد بايت دريافت شده :") + QString::number(bytes);
    // Goes in at the remembered position, so the log shows the byte count before the delete line
    // although it is written later.
    LogLines.insert(receivedAt, received);
    if (log) log->insert(receivedLogAt, received);
    BytesReceived += bytes;
    // A refused row does not set Failed: the other rows are kept, and the copy still counts as
    // done.
    for (const RefusedRow& refused : out.refused) {
        const QString error = userText(refused.error, c.table);
        const QString line = c.title + QLatin1Char(' ') + error + QStringLiteral(" (") +
                             refused.key + QLatin1Char(')');
        LogLines << line;
        ErrorLines << line;
        if (ShowDbErrors && log) {
            LastError += error;
            *log << line;
        }
    }
    if (out.otherRegion > 0) {
        const QString line = c.title + QStringLiteral(" : تعداد ") +
                             QString::number(out.otherRegion) +
                             QStringLiteral(" سطر از منطقه ديگر بود و ثبت نشد");
        LogLines << line;
        if (log) *log << line;
    }
    if (out.outsideCondition > 0) {
        const QString line = c.title + outsideConditionText(out.outsideCondition);
        LogLines << line;
        if (log) *log << line;
    }
    if (!out.refused.isEmpty()) {
        const QString line = c.title + QStringLiteral(" : تعداد ") +
                             QString::number(out.refused.size()) +
                             QStringLiteral(" سطر در پايگاه داده پذيرفته نشد");
        LogLines << line;
        if (log) *log << line;
    }
    if (!out.failure.isEmpty()) {
        Failed = true;
        const QString failure = userText(out.failure, c.table);
        const QString line = c.title + QStringLiteral(" : خطاي درج در پايگاه داده :") + failure;
        LogLines << line;
        ErrorLines << line;
        if (log) {
            LastError += failure;
            *log << line;
        }
    }
    if (!Failed) {
        // Counts rows taken, while the log line below gives the reply's full size. With 100 rows,
        // 3 refused, 5 of another region and 2 outside the condition, RowCount grows by 90 and the
        // line says 100.
        RowCount += out.rows - out.refused.size() - out.otherRegion - out.outsideCondition;
        const QString line = c.title + QStringLiteral(" : تعداد ") + QString::number(out.rows) +
                             QStringLiteral(" سطر از سايت دريافت شد.");
        LogLines << line;
        if (log) *log << line;
    }
    // Set after a failure to apply as well, so schemaLogEnd runs, sees Failed and deletes the open
    // row.
    c.reachedEnd = true;
    saveLog(c.table);
}

// Stages the delete and the row statements at the site, then commits once. Every failure after
// BeginStage that is handled here drops the stage, and CommitStage is reached only when no request
// error was reported.
void TSyncClass::send(Copy& c)
{
    const TransferRequest& r = c.r;
    QStringList* log = r.Log;
    trayShow(QStringLiteral("درحال بروز رساني ") + c.title, 1);
    if (log) *log << c.title + QStringLiteral(" درحال بروز رساني سايت  .....");
    auto transport = site(r.EndpointKind);
    // The site keeps the requests of the send aside and changes its table only when the last
    // has come: a send that stops halfway leaves the table as it was.
    transport->BeginStage();
    // Makes the error text before DropStage, which uses the same connection the error came from.
    auto failStage = [&](const QString& raw) {
        const QString error = userText(raw, c.table);
        Failed = true;
        transport->DropStage();
        LastError += QLatin1Char(' ') + error;
        const QString line = c.title + QStringLiteral(" : خطا در بروز رساني : ") + error;
        LogLines << line;
        ErrorLines << line;
        if (log) *log << line;
    };
    // The delete is staged ahead of the rows, so that it clears the old rows and not the ones this
    // copy sends.
    if (r.ImportType == 1) {
        // A delete has no alias F: the condition goes without it.
        const QString statement =
            siteDeleteStatement(c.table, r.WhereText.withoutAlias().siteText(), SyncRegionId);
        LogLines << c.title + QStringLiteral(" : ") + statement;
        if (transport->ExecuteListAtSite({statement}) < 0) {
            failStage(transport->GetConnectionLastError());
            return;
        }
    }

    SendPlan plan;
    plan.table = c.table;
    plan.columns = m_columns;
    plan.entries = m_entries;
    plan.columnText = ColumnText;
    plan.keys = c.keys;
    plan.offsetColumns = r.OffsetColumns;
    plan.idOffset = r.IdOffset;
    plan.syncRegionId = SyncRegionId;
    plan.importType = r.ImportType;
    plan.where = r.WhereText;
    plan.orgs = c.orgs;
    plan.progress = r.Progress;
    Failed = false;
    SendOutcome out;
    // A local read error is thrown, not returned. The stage is dropped here, where the connection
    // is at hand, and the error goes on to transfer, which logs it.
    try {
        out = sendRows(m_a, *transport, plan);
    } catch (...) {
        transport->DropStage();
        throw;
    }
    for (const QString& raw : out.batchErrors) {
        const QString error = userText(raw, c.table);
        if (log) *log << c.title + QStringLiteral(" : ") + error;
        LogLines << c.title + QStringLiteral(" : ") + error;
        ErrorLines << c.title + QStringLiteral(" : ") + error;
        LastError += QLatin1Char(' ') + error;
    }
    // One reported request error is enough to give up the whole stage, even if the other requests
    // went through: the site gets all the rows or none.
    if (!out.batchErrors.isEmpty()) {
        Failed = true;
        transport->DropStage();
    } else if (transport->CommitStage() < 0) {
        failStage(transport->GetConnectionLastError());
    }
    // Comes after the commit, so the site's log tells only of copies that took effect. The result
    // is not looked at: a log entry that fails does not fail the copy.
    if (!Failed && r.LogAtSite == 1)
        transport->ExecuteAtSite(
            paygahLogStatement(m_session.RegionId, c.table, m_session.UserCode, out.rows));
    if (!Failed) {
        RowCount += out.rows;
        LogLines << c.title + QStringLiteral(" : تعداد ") + QString::number(out.rows) +
                        QStringLiteral(" سطر در سايت بروز رساني شد.");
        if (log)
            *log << c.title + QStringLiteral(" : تعداد ") + QString::number(out.rows) +
                        QStringLiteral("سطر در سايت بروز رساني شد.");
    }
    // Also set after a failed batch or commit, so the schema log row is removed; the early return
    // of a failed delete does not get here and leaves that row open.
    c.reachedEnd = true;
    saveLog(c.table);
}

} // namespace exchange
