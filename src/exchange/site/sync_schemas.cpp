/*
 * Stores, checks and runs the schemas that say how one table is brought over in an exchange with a
 * site, and keeps the versions that group such tables. Rows of al_sync_schemas become SyncSchema
 * values through fromRow and go back through saveSyncSchema. The overloads that take a session
 * wrap the plain ones in a check of the saver's region; the plain ones write without asking.
 * RunSchema fills a TransferRequest, asks syncSchemaRunRefusal, turns the stored condition into
 * bound text and hands over to TransferTable. Refusals travel as text, an empty string meaning
 * allowed, until a checked write turns one into an Abort.
 */
#include "exchange/site/sync_schemas.h"

#include "core/abort.h"
#include "core/inbound_gate.h"
#include "core/region_scope.h"
#include "core/session.h"
#include "db/catalogue.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "db/id_sequences.h"
#include "db/rows.h"
#include "db/sql_tokenizer.h"
#include "db/transaction.h"
#include "exchange/site/sync_class.h"
#include "server/common/typed_condition.h"

#include <type_traits>

namespace exchange
{

namespace
{

// Folds an empty string into a null QVariant, so that later code can test an optional column with
// isNull() alone, as prepareSyncSchema does.
QVariant nullable(const QVariant& v)
{
    return v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty()) ? QVariant()
                                                                                      : v;
}

// Null, zero and text that is not a number all read as false, since toInt() gives 0 for the last.
bool flag(const QVariant& v)
{
    return !v.isNull() && v.toInt() != 0;
}

// Shared by the two plain loaders. fromRow looks columns up by name, so a column it starts to read
// must be added here too; loadOverdueSchemas selects s.* and does not use this list.
const QString kColumns = QStringLiteral(
    "id, name, table_id, seq, schema_type, import_export, target_type, run_type, startup, "
    "period_type, period_count, forcedate, lastsync, star_fields, where_condition_sql, "
    "where_condition_title, import_type, master_field1, master_field2, master_field3, saved_by, "
    "saved_region");

} // namespace

// Needs a row that carries all the columns in kColumns; extra columns, such as those of
// loadOverdueSchemas, are ignored. Optional columns go through nullable() and stay QVariant, so
// that "not set" remains distinct from 0.
SyncSchema SyncSchema::fromRow(const db::Row& r)
{
    SyncSchema s;
    s.id = int(r.integer(QStringLiteral("id")));
    s.name = r.text(QStringLiteral("name"));
    s.tableId = int(r.integer(QStringLiteral("table_id")));
    s.seq = nullable(r[QStringLiteral("seq")]);
    s.schemaType = int(r.integer(QStringLiteral("schema_type"), 1));
    s.importExport = int(r.integer(QStringLiteral("import_export"), 1));
    s.targetType = nullable(r[QStringLiteral("target_type")]);
    s.runType = nullable(r[QStringLiteral("run_type")]);
    s.startup = flag(r[QStringLiteral("startup")]);
    s.periodType = nullable(r[QStringLiteral("period_type")]);
    s.periodCount = nullable(r[QStringLiteral("period_count")]);
    s.forceDate = nullable(r[QStringLiteral("forcedate")]);
    s.lastSync = nullable(r[QStringLiteral("lastsync")]);
    s.starFields = flag(r[QStringLiteral("star_fields")]);
    s.whereSql = r.text(QStringLiteral("where_condition_sql"));
    s.whereTitle = r.text(QStringLiteral("where_condition_title"));
    s.importType = nullable(r[QStringLiteral("import_type")]);
    // The array counts from 0 and the columns from 1: masterField[0] comes from master_field1 and
    // masterField[2] from master_field3.
    for (int k = 0; k < 3; ++k)
        s.masterField[k] = nullable(r[QStringLiteral("master_field%1").arg(k + 1)]);
    s.savedBy = nullable(r[QStringLiteral("saved_by")]);
    s.savedRegion = int(r.integer(QStringLiteral("saved_region"), 0));
    return s;
}

// Schemas with another import_export value are left out. The id settles the order between schemas
// that share a seq.
QList<SyncSchema> loadSyncSchemas(db::Connection& a, int schemaType)
{
    const db::Rows rows =
        a.query(QStringLiteral("SELECT ") + kColumns +
                    QStringLiteral(" FROM al_sync_schemas WHERE schema_type = ? AND "
                                   "import_export = 1 ORDER BY seq, id"),
                {schemaType});
    QList<SyncSchema> out;
    for (int i = 0; i < rows.size(); ++i)
        out << SyncSchema::fromRow(rows[i]);
    return out;
}

SyncSchema loadSyncSchema(db::Connection& a, int id)
{
    const db::Rows rows = a.query(QStringLiteral("SELECT ") + kColumns +
                                      QStringLiteral(" FROM al_sync_schemas WHERE id = ?"),
                                  {id});
    // An unknown id gives a default-constructed schema, not an error, so the caller has to tell
    // the two apart.
    return rows.isEmpty() ? SyncSchema() : SyncSchema::fromRow(rows[0]);
}

// The order is that of the link rows' own ids, not of the field ids.
QList<int> syncSchemaFields(db::Connection& a, int schemaId)
{
    QList<int> out;
    for (const QVariantList& r :
         a.query(QStringLiteral(
                     "SELECT field_id FROM al_sync_schema_fields WHERE schema_id = ? ORDER BY id"),
                 {schemaId})
             .values)
        out << r[0].toInt();
    return out;
}

// Returns the message for the first thing missing, or an empty string when the schema may be
// saved. It also writes to s on the way: a refusal can leave importExport and targetType already
// changed, while schemaType is set once everything has passed.
QString prepareSyncSchema(SyncSchema& s, int windowType, int fieldCount)
{
    // A schema that runs at startup needs no period. Any other needs both halves: a period type
    // without a count is refused just like neither.
    if (!s.startup && (s.periodType.isNull() || s.periodCount.isNull()))
        return QStringLiteral("دوره زماني بروز رساني را مشخص كنيد");
    s.importExport = 1;
    // Window type 3 is the one where the target type is the user's choice; for the others whatever
    // was there is overwritten with 1.
    if (windowType == 3) {
        if (s.targetType.isNull()) return QStringLiteral("نوع پايگاه داده مقصد را مشخص كنيد");
    } else {
        s.targetType = 1;
    }
    if (s.importType.isNull()) return QStringLiteral("نوع بروز رساني داده ها را مشخص كنيد");
    // With starFields set no field list is needed, so fieldCount is looked at only without it.
    if (!s.starFields && fieldCount < 1)
        return QStringLiteral("فيلدهايي كه بايد در بروزرساني شركت كنند را مشخص كنيد");
    s.schemaType = windowType;
    return {};
}

// Import type 1 clears the table before inserting, as the message says, so a run bound to a region
// may use it only on a table whose rows can be limited to that region. Other import types, and
// runs with region 0, pass without the table being looked at.
QString syncSchemaReachRefusal(db::Connection& a, const foundation::Session& session,
                               const SyncSchema& s)
{
    if (s.importType.toInt() != 1 || s.importExport != 1) return {};
    const int region = syncSchemaRunRegion(a, session, s);
    if (region == 0) return {};
    const QString table =
        a.scalar(QStringLiteral("SELECT table_name FROM al_tables WHERE id = ?"), {s.tableId})
            .toString();
    // limited() tells whether the table's rows can be narrowed to the region; if so, the
    // replacement stays within it.
    if (foundation::RegionRows(a, table, region).limited()) return {};
    return QStringLiteral("رديفهاي اين جدول منطقه ندارند؛ شمايي که کل جدول را حذف و مقادير جديد "
                          "را درج مي کند فقط توسط مدير سيستم ثبت و اجرا مي شود");
}

// An id of 0 means a new schema: it takes the next id, writes it back into s and inserts. Any
// other id updates that row, and the id is returned even when no such row exists.
int saveSyncSchema(db::Connection& a, SyncSchema& s)
{
    db::Tx tx(a);
    const bool isNew = s.id == 0;
    if (isNew)
        s.id = int(db::GetNextSeqId(a, QStringLiteral("ALSYNCSCHEMAS"),
                                    QStringLiteral("al_sync_schemas"), QStringLiteral("id")));
    // One list serves both statements, so its order must match the INSERT columns and the UPDATE
    // assignments alike. The id stands last because it is the last INSERT column and also the
    // UPDATE's WHERE value. Empty texts are stored as null.
    const QVariantList values{s.name.isEmpty() ? QVariant() : QVariant(s.name),
                              s.tableId,
                              s.seq,
                              s.schemaType,
                              s.importExport,
                              s.targetType,
                              s.runType,
                              s.startup ? 1 : 0,
                              s.periodType,
                              s.periodCount,
                              s.forceDate,
                              s.lastSync,
                              s.starFields ? 1 : 0,
                              s.whereSql.isEmpty() ? QVariant() : QVariant(s.whereSql),
                              s.whereTitle.isEmpty() ? QVariant() : QVariant(s.whereTitle),
                              s.importType,
                              s.masterField[0],
                              s.masterField[1],
                              s.masterField[2],
                              s.savedBy,
                              s.savedRegion,
                              s.id};
    if (isNew)
        a.exec(
            QStringLiteral(
                "INSERT INTO al_sync_schemas (name, table_id, seq, schema_type, import_export, "
                "target_type, run_type, startup, period_type, period_count, forcedate, lastsync, "
                "star_fields, where_condition_sql, where_condition_title, import_type, "
                "master_field1, master_field2, master_field3, saved_by, saved_region, id) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            values);
    else
        a.exec(
            QStringLiteral(
                "UPDATE al_sync_schemas SET name = ?, table_id = ?, seq = ?, schema_type = ?, "
                "import_export = ?, target_type = ?, run_type = ?, startup = ?, period_type = ?, "
                "period_count = ?, forcedate = ?, lastsync = ?, star_fields = ?, "
                "where_condition_sql = ?, where_condition_title = ?, import_type = ?, "
                "master_field1 = ?, master_field2 = ?, master_field3 = ?, saved_by = ?, "
                "saved_region = ? WHERE id = ?"),
            values);
    tx.commit();
    return s.id;
}

// The field and log rows go before the schema they point to, and one transaction keeps a failure
// from leaving a schema stripped of them.
void deleteSyncSchema(db::Connection& a, int id)
{
    db::Tx tx(a);
    a.exec(QStringLiteral("DELETE FROM al_sync_schema_fields WHERE schema_id = ?"), {id});
    a.exec(QStringLiteral("DELETE FROM al_sync_schema_logs WHERE schema_id = ?"), {id});
    a.exec(QStringLiteral("DELETE FROM al_sync_schemas WHERE id = ?"), {id});
    tx.commit();
}

void addSyncSchemaField(db::Connection& a, int schemaId, int fieldId)
{
    db::Tx tx(a);
    // Counting first makes adding the same field twice harmless: the second call finds 1 and
    // inserts nothing.
    if (a.scalar(
             QStringLiteral(
                 "SELECT COUNT(*) FROM al_sync_schema_fields WHERE schema_id = ? AND field_id = ?"),
             {schemaId, fieldId})
            .toInt() == 0)
        a.exec(
            QStringLiteral("INSERT INTO al_sync_schema_fields (schema_id, field_id) VALUES (?, ?)"),
            {schemaId, fieldId});
    tx.commit();
}

void removeSyncSchemaField(db::Connection& a, int schemaId, int fieldId)
{
    a.exec(QStringLiteral("DELETE FROM al_sync_schema_fields WHERE schema_id = ? AND field_id = ?"),
           {schemaId, fieldId});
}

// Decides by the region stored in the table, not by a SyncSchema in memory, so a caller cannot
// change the outcome by altering savedRegion. New schemas (id 0) and sessions with region 0 are
// let through. For a session of region 5, a schema saved with 5 is allowed, one with 0 gets the
// administrator message and one with 7 the other-region message.
QString syncSchemaEditRefusal(db::Connection& a, const foundation::Session& session, int id)
{
    if (id == 0) return {};
    const int region = foundation::dataRegionOf(a, session);
    if (region == 0) return {};
    const QVariant saved = a.scalar(
        QStringLiteral("SELECT COALESCE(saved_region, 0) FROM al_sync_schemas WHERE id = ?"), {id});
    // COALESCE turns a stored null into 0, so a null here means that the schema row does not
    // exist.
    if (saved.isNull() || saved.toInt() == region) return {};
    if (saved.toInt() == 0)
        return QStringLiteral("اين شماي بروز رساني را مدير سيستم ثبت كرده است و كاربر منطقه آن را "
                              "تغيير نمي دهد");
    return QStringLiteral("اين شماي بروز رساني را كاربر منطقه ديگري ثبت كرده است و تغيير داده "
                          "نمي شود");
}

namespace
{

// `write` in one transaction with the check that the session may change the schema `id`.
template <class Write>
auto editChecked(db::Connection& a, const foundation::Session& session, int id, Write write)
{
    // Opened before the check, so that the check and the write share one transaction. Most of the
    // writes passed in open a db::Tx of their own on the same connection, so this relies on
    // transactions nesting.
    db::Tx tx(a);
    // Throwing leaves the function before write() is called and before any commit.
    if (const QString refused = syncSchemaEditRefusal(a, session, id); !refused.isEmpty())
        throw Abort(refused);
    // A void result cannot be held in a variable, so the two cases need separate branches. In
    // both, the commit comes after write() has returned, and an exception from it skips the
    // commit.
    if constexpr (std::is_void_v<decltype(write())>) {
        write();
        tx.commit();
    } else {
        auto result = write();
        tx.commit();
        return result;
    }
}

} // namespace

int saveSyncSchema(db::Connection& a, const foundation::Session& session, SyncSchema& s)
{
    return editChecked(a, session, s.id, [&] {
        // Set inside the lambda so that a refused save leaves s untouched. Each save takes over
        // the ownership: if a session with region 0 saves a schema of region 5, savedRegion
        // becomes 0 and users of region 5 can no longer change it.
        s.savedBy = session.UserId > 0 ? QVariant(session.UserId) : QVariant();
        s.savedRegion = foundation::dataRegionOf(a, session);
        return saveSyncSchema(a, s);
    });
}

void deleteSyncSchema(db::Connection& a, const foundation::Session& session, int id)
{
    // The call without a session picks the unchecked overload; passing the session on would
    // recurse.
    editChecked(a, session, id, [&] { deleteSyncSchema(a, id); });
}

void addSyncSchemaField(db::Connection& a, const foundation::Session& session, int schemaId,
                        int fieldId)
{
    editChecked(a, session, schemaId, [&] { addSyncSchemaField(a, schemaId, fieldId); });
}

void removeSyncSchemaField(db::Connection& a, const foundation::Session& session, int schemaId,
                           int fieldId)
{
    editChecked(a, session, schemaId, [&] { removeSyncSchemaField(a, schemaId, fieldId); });
}

// The session's own region wins, and the saved one counts only when the session has none. Session
// 5 with saved 7 gives 5, session 0 with saved 7 gives 7, and a negative saved region gives 0,
// which means no limit.
int syncSchemaRunRegion(db::Connection& a, const foundation::Session& session, const SyncSchema& s)
{
    const int region = foundation::dataRegionOf(a, session);
    return region != 0 ? region : qMax(0, s.savedRegion);
}

// Rewrites a condition so that its string literals become bound values: each is replaced by a
// question mark and its content appended to values, in the same order. The result is usable only
// if *error comes back empty, since a refusal also returns a plain default SyncWhere. error must
// not be null.
SyncWhere syncWhereFromCondition(const QString& condition, QString* error)
{
    const QString refused = QStringLiteral("شرط شماي بروز رساني قابل استفاده نيست");
    QString text;
    QVariantList values;
    for (const db::SqlToken& t : db::tokenizeSql(condition, db::SqlDialect::Postgres)) {
        const QStringView piece = t.text(condition);
        switch (t.kind) {
        case db::SqlTokenKind::LineComment:
        case db::SqlTokenKind::BlockComment:
            // An unclosed comment would swallow whatever is later put after the condition.
            if (!t.closed) {
                *error = refused;
                return {};
            }
            // A space takes the comment's place, because dropping it outright would join the words
            // on either side into one.
            text += u' ';
            break;
        case db::SqlTokenKind::String: {
            // 'x' or N'x'; other prefixes carry escapes of one backend only.
            QStringView body = piece;
            // Only the N prefix is taken off. A literal with another prefix then does not start
            // with a quote and is refused just below.
            if (body.startsWith(u'N') || body.startsWith(u'n')) body = body.mid(1);
            if (!t.closed || !body.startsWith(u'\'') || body.size() < 2) {
                *error = refused;
                return {};
            }
            // The value is bound, not pasted into SQL, so the quoting has to be undone: N'a''b'
            // loses its prefix, then its outer quotes, and a''b becomes a'b.
            values << body.mid(1, body.size() - 2)
                          .toString()
                          .replace(QStringLiteral("''"), QStringLiteral("'"));
            text += u'?';
            break;
        }
        // These refuse the whole condition. A parameter already in the text would have no entry in
        // values and shift the others, and a semicolon could end the statement early.
        case db::SqlTokenKind::Parameter:
        case db::SqlTokenKind::DollarString:
        case db::SqlTokenKind::QuotedName:
        case db::SqlTokenKind::Semicolon:
            *error = refused;
            return {};
        default:
            text += piece;
        }
    }
    SyncWhere w(text.trimmed(), values);
    const QString problem = w.check();
    if (!problem.isEmpty()) {
        *error = problem;
        return {};
    }
    // Clears what an earlier call may have left, because callers judge success by this string.
    error->clear();
    return w;
}

// Reads the condition against the given table and region, then builds one SyncWhere holding both
// the site's form and the local one. As in syncWhereFromCondition, *error decides: an empty
// condition and a refused one both return a default SyncWhere, but only the refused one sets a
// message.
SyncWhere syncSchemaCondition(db::Connection& a, const QString& table, const QString& condition,
                              int regionId, QString* error)
{
    const QString refused = QStringLiteral("شرط شماي بروز رساني قابل استفاده نيست");
    // The name goes to the condition reader as a table with the alias F, so it has to be a plain
    // identifier once trimmed and lowercased.
    const QString name = table.trimmed().toLower();
    if (!db::Dialect::isPlainIdentifier(name)) {
        *error = refused;
        return {};
    }
    // What runs, at the site and here, is the condition as read, written again for each.
    server::ConditionGrammar grammar;
    grammar.exchangeForms = true;
    server::ConditionRead read;
    // A database error while reading counts as an unusable condition and becomes a refusal; other
    // exceptions pass through.
    try {
        read =
            server::readCondition(a, {{name, QStringLiteral("F")}}, condition, regionId, grammar);
    } catch (const db::DbError&) {
        *error = refused;
        return {};
    }
    if (!read.ok()) {
        *error = refused + QStringLiteral(": ") + read.refusal;
        return {};
    }
    // Nothing left after reading means no condition, which is a success, so the error is cleared.
    if (read.sql.isEmpty()) {
        error->clear();
        return {};
    }
    SyncWhere w(read.siteSql, read.values, read.localPlainSql);
    w.bareText = read.bareSiteSql;
    w.bareLocalText = read.bareLocalSql;
    // Checked only after the bare forms are set, so that w is complete by then.
    if (const QString problem = w.check(); !problem.isEmpty()) {
        *error = problem;
        return {};
    }
    error->clear();
    return w;
}

// Asks in turn whether the table is known, whether the inbound gate admits it, whether the import
// type may reach it and whether the condition can be read; the first refusal is returned. The
// gate, the reach check and the condition all use the region from syncSchemaRunRegion, the same
// one RunSchema puts in its request.
QString syncSchemaRunRefusal(db::Connection& a, const foundation::Session& session,
                             const SyncSchema& s, bool toRun)
{
    const QString table =
        a.scalar(QStringLiteral("SELECT table_name FROM al_tables WHERE id = ?"), {s.tableId})
            .toString()
            .trimmed();
    if (table.isEmpty()) return QStringLiteral("جدول شماي بروز رساني در فرهنگ داده ها نيست");
    if (s.importExport == 1)
        if (const QString refused =
                foundation::InboundGate(a, session, syncSchemaRunRegion(a, session, s))
                    .tableRefusal(table);
            !refused.isEmpty())
            return refused;
    if (const QString refused = syncSchemaReachRefusal(a, session, s); !refused.isEmpty())
        return refused;
    // Trimmed first, so a condition of spaces counts as none. With toRun set, import type 1
    // without a condition is refused; with toRun false the same schema passes.
    if (s.whereSql.trimmed().isEmpty()) {
        if (toRun && s.importType.toInt() == 1)
            return QStringLiteral("خطا در بروز رساني کد -8859. با پشتيبان تماس بگيريد");
        return {};
    }
    // The built condition is thrown away, as only the message matters here; it is empty when the
    // condition is usable.
    QString error;
    syncSchemaCondition(a, table, s.whereSql, syncSchemaRunRegion(a, session, s), &error);
    return error;
}

// Lists the tables with an id below 1000 that the inbound gate admits for this session. The label
// is the id and the title, such as "12 - Title", with the table name standing in for a null title.
QList<QPair<int, QString>> syncSchemaTables(db::Connection& a, const foundation::Session& session)
{
    const foundation::InboundGate gate(a, session);
    QList<QPair<int, QString>> out;
    const db::Rows rows = a.query(QStringLiteral(
        "SELECT id, table_name, CAST(id AS VARCHAR(20)) || ' - ' || COALESCE(table_title, "
        "table_name) FROM al_tables WHERE id < 1000 ORDER BY id"));
    for (const QVariantList& r : rows.values)
        if (gate.tableRefusal(r.value(1).toString()).isEmpty())
            out.append({r.value(0).toInt(), r.value(2).toString()});
    return out;
}

// Keeps one entry per master field slot, in order. An unset slot gives an empty string instead of
// being skipped, so a key in the second slot stays second even when the first is empty.
QStringList syncSchemaKeys(db::Connection& a, const SyncSchema& s)
{
    QStringList keys;
    for (const QVariant& field : s.masterField) {
        keys << (field.isNull()
                     ? QString()
                     : a.scalar(QStringLiteral("SELECT field_name FROM al_fields WHERE id = ?"),
                                {field})
                           .toString());
    }
    return keys;
}

// Both counters restart even if the run is then refused. On a refusal Failed and LastError are set
// and the function returns before TransferTable, so no data moves.
void TSyncClass::RunSchema(const SyncSchema& r, const SyncProgress& progress, QStringList* log)
{
    BytesReceived = 0;
    RowCount = 0;
    TransferRequest t;
    t.SchemaId = r.id;
    t.TableName =
        m_a.scalar(QStringLiteral("SELECT table_name FROM al_tables WHERE id = ?"), {r.tableId})
            .toString();
    t.Direction = quint8(r.importExport);
    // An import type that is not set becomes 0 here, because toInt() of a null QVariant is 0.
    t.ImportType = quint8(r.importType.toInt());
    t.LogAtSite = 0;
    t.EndpointKind = quint8(r.targetType.toInt());
    t.AllColumns = r.starFields;
    t.UseIndy = false;
    t.Keys = syncSchemaKeys(m_a, r);
    t.Log = log;
    t.Progress = progress;
    t.IdOffset = 10000000;
    t.ReplaceRule = true;
    // A schema keeps to its saver's region, whoever runs it.
    t.ReachRegion = syncSchemaRunRegion(m_a, m_session, r);
    // Comes before the condition is built and before any transfer. The log is optional, so the
    // refusal is added only when the caller passed a list.
    if (const QString refused = syncSchemaRunRefusal(m_a, m_session, r); !refused.isEmpty()) {
        Failed = true;
        LastError = refused;
        if (log) *log << tableTitle(t.TableName) + QStringLiteral(" : ") + refused;
        return;
    }
    // The refusal check discards the condition it reads, so it is built again here for the
    // request. Without a condition WhereText keeps its default.
    if (!r.whereSql.trimmed().isEmpty()) {
        QString error;
        t.WhereText = syncSchemaCondition(m_a, t.TableName, r.whereSql, t.ReachRegion, &error);
        if (!error.isEmpty()) {
            Failed = true;
            LastError = error;
            return;
        }
    }
    TransferTable(t);
}

// Returns every import schema of type 1 that does not run at startup, with the time of its latest
// log entry. No period is compared here, so picking out those that are due is left to the caller.
QList<OverdueSchema> loadOverdueSchemas(db::Connection& a)
{
    const db::Rows rows = a.query(QStringLiteral(
        "SELECT s.*, (SELECT MAX(logdate) FROM al_sync_schema_logs WHERE schema_id = s.id) AS "
        "lastupdate, "
        "(SELECT CAST(id AS VARCHAR(20)) || ' ' || table_title FROM al_tables WHERE "
        "id = s.table_id) "
        "AS table_name, (SELECT u.name FROM al_users u WHERE u.id = s.saved_by) AS saver_name "
        "FROM al_sync_schemas s WHERE COALESCE(s.startup, 0) = 0 AND "
        "s.schema_type = 1 AND s.import_export = 1 ORDER BY s.seq, s.id"));
    QList<OverdueSchema> out;
    for (int i = 0; i < rows.size(); ++i) {
        OverdueSchema o;
        o.schema = SyncSchema::fromRow(rows[i]);
        // A schema that has never been logged has a null MAX(logdate), which gives an invalid
        // QDateTime.
        o.lastUpdate = rows[i][QStringLiteral("lastupdate")].toDateTime();
        // The alias table_name holds the id and title joined by a space, meant for display; it
        // cannot be used as a table name in SQL.
        o.tableName = rows[i].text(QStringLiteral("table_name"));
        const QString name = rows[i].text(QStringLiteral("saver_name"));
        // Region 0 shows the saver's name alone, or the administrator label without one. Any other
        // region adds its number after the name, or after a general user label.
        if (o.schema.savedRegion == 0)
            o.savedByText = name.isEmpty() ? QStringLiteral("مدير سيستم") : name;
        else
            o.savedByText = (name.isEmpty() ? QStringLiteral("كاربر") : name) +
                            QStringLiteral(" - منطقه ") + QString::number(o.schema.savedRegion);
        out << o;
    }
    return out;
}

// Offers the tables that have an import schema with run_type 1 and are not yet in the version. The
// COALESCE matters: a single null inside NOT IN would keep the test from ever being true and empty
// the list. The seq is left unset, as these tables have no place yet.
QList<SyncVersionTable> remainingVersionTables(db::Connection& a, int versionId)
{
    QList<SyncVersionTable> out;
    for (const QVariantList& r :
         a.query(
              QStringLiteral(
                  "SELECT id, table_title FROM al_tables WHERE id NOT IN (SELECT "
                  "COALESCE(table_id, 0) "
                  "FROM al_sync_version_tables WHERE sync_id = ?) AND id IN (SELECT table_id FROM "
                  "al_sync_schemas WHERE run_type = 1 AND import_export = 1) ORDER BY id"),
              {versionId})
             .values)
        out << SyncVersionTable{r[0].toInt(), r[1].toString(), {}};
    return out;
}

// The LEFT JOIN keeps a chosen table listed, with an empty title, even if its row in al_tables is
// gone.
QList<SyncVersionTable> chosenVersionTables(db::Connection& a, int versionId)
{
    QList<SyncVersionTable> out;
    for (const QVariantList& r :
         a.query(
              QStringLiteral(
                  "SELECT v.table_id, t.table_title, v.seq FROM al_sync_version_tables v LEFT JOIN "
                  "al_tables t ON t.id = v.table_id WHERE v.sync_id = ? ORDER BY v.seq, "
                  "v.table_id"),
              {versionId})
             .values)
        out << SyncVersionTable{r[0].toInt(), r[1].toString(), r[2]};
    return out;
}

// Appends after the highest seq of the version, starting at 1 for an empty one. With a maximum of
// 4 and tables 7 and 9 given, 7 already being present, 7 is skipped and 9 gets 5. A table given
// twice is added once, as the second count sees the first insert.
void addVersionTables(db::Connection& a, int versionId, const QList<int>& tableIds)
{
    db::Tx tx(a);
    int seq =
        a.scalar(QStringLiteral(
                     "SELECT COALESCE(MAX(seq), 0) FROM al_sync_version_tables WHERE sync_id = ?"),
                 {versionId})
            .toInt();
    for (int table : tableIds) {
        if (a.scalar(QStringLiteral("SELECT COUNT(*) FROM al_sync_version_tables WHERE sync_id = ? "
                                    "AND table_id = ?"),
                     {versionId, table})
                .toInt() > 0)
            continue;
        a.exec(QStringLiteral(
                   "INSERT INTO al_sync_version_tables (sync_id, table_id, seq) VALUES (?, ?, ?)"),
               {versionId, table, ++seq});
    }
    tx.commit();
}

// Tables not in the version are passed over without an error. The remaining seq values are not
// renumbered, so gaps can stay.
void removeVersionTables(db::Connection& a, int versionId, const QList<int>& tableIds)
{
    db::Tx tx(a);
    for (int table : tableIds)
        a.exec(
            QStringLiteral("DELETE FROM al_sync_version_tables WHERE sync_id = ? AND table_id = ?"),
            {versionId, table});
    tx.commit();
}

// Changes this one row and does not shift the others. Two tables may therefore share a seq, and
// chosenVersionTables then orders them by table id.
void setVersionTableSeq(db::Connection& a, int versionId, int tableId, const QVariant& seq)
{
    a.exec(QStringLiteral(
               "UPDATE al_sync_version_tables SET seq = ? WHERE sync_id = ? AND table_id = ?"),
           {seq, versionId, tableId});
}

// An invalid date is stored as null, so a version can exist without one. Taking the id and
// inserting the row happen in one transaction.
int insertSyncVersion(db::Connection& a, const QString& name, const QDateTime& date)
{
    db::Tx tx(a);
    const int id = int(db::GetNextSeqId(a, QStringLiteral("SYNCVERSION"),
                                        QStringLiteral("al_sync_versions"), QStringLiteral("id")));
    a.exec(QStringLiteral("INSERT INTO al_sync_versions (id, name, verdate) VALUES (?, ?, ?)"),
           {id, name, date.isValid() ? QVariant(date) : QVariant()});
    tx.commit();
    return id;
}

void updateSyncVersion(db::Connection& a, int id, const QString& name, const QDateTime& date)
{
    a.exec(QStringLiteral("UPDATE al_sync_versions SET name = ?, verdate = ? WHERE id = ?"),
           {name, date.isValid() ? QVariant(date) : QVariant(), id});
}

// The version's table rows are removed before the version itself, in one transaction, so that none
// is left pointing to a missing version.
void deleteSyncVersion(db::Connection& a, int id)
{
    db::Tx tx(a);
    a.exec(QStringLiteral("DELETE FROM al_sync_version_tables WHERE sync_id = ?"), {id});
    a.exec(QStringLiteral("DELETE FROM al_sync_versions WHERE id = ?"), {id});
    tx.commit();
}

} // namespace exchange
