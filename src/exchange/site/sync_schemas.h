#pragma once

// Sync schemas (al_sync_schemas: one table copied from a level of the site, which columns and
// rows, how and when) and data versions (al_sync_versions), apart from their windows.

#include "exchange/site/sync_where.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

namespace db
{
class Connection;
class Row;
} // namespace db
namespace foundation
{
struct Session;
}

namespace exchange
{

// One row of al_sync_schemas; a null QVariant is a NULL column.
struct SyncSchema {
    int id = 0; // 0 before its first save
    QString name;
    int tableId = 0;
    QVariant seq;
    int schemaType = 1;   // 1 headquarters, 2 province, 3 regions
    int importExport = 1; // 1 receive
    QVariant targetType;  // 1 headquarters, 2 province
    QVariant runType;     // 1 by data versions, 2 by period, 3 real time
    bool startup = false;
    QVariant periodType; // 1 hour .. 6 year
    QVariant periodCount;
    QVariant forceDate;
    QVariant lastSync;
    bool starFields = true;
    QString whereSql;
    QString whereTitle;
    QVariant importType; // 1 delete then insert, 2 update or insert
    QVariant masterField[3];
    // Who saved it: his al_users.id (null: the administrator, as every schema saved before the
    // column was) and the region his session reached (0: every region). A schema runs with its
    // saver's reach, never further.
    QVariant savedBy;
    int savedRegion = 0;

    static SyncSchema fromRow(const db::Row& row);
};

// The schemas of a level (receive schemas only), in run order.
QList<SyncSchema> loadSyncSchemas(db::Connection& a, int schemaType);
SyncSchema loadSyncSchema(db::Connection& a, int id);
// The chosen columns (al_fields ids) of a schema.
QList<int> syncSchemaFields(db::Connection& a, int schemaId);

// The rules before a save, in order; sets what the save fixes (import_export 1, target_type 1
// below the regions, schema_type the window's). Returns the Persian refusal, empty to save.
QString prepareSyncSchema(SyncSchema& s, int windowType, int fieldCount);
// A schema that deletes before it writes (import type 1) over a table whose rows keep no region
// is run and saved only by a session that reaches every region (foundation::dataRegionOf): the
// Persian refusal for a region's session, empty otherwise.
QString syncSchemaReachRefusal(db::Connection& a, const foundation::Session& session,
                               const SyncSchema& s);
// Writes the schema (a new one takes its id from ALSYNCSCHEMAS) after prepareSyncSchema; the
// caller has checked it, and its saver is the one it names. Returns the id.
int saveSyncSchema(db::Connection& a, SyncSchema& s);
// The schema with its columns and runs, in one transaction.
void deleteSyncSchema(db::Connection& a, int id);
// Adds or removes one chosen column of a saved schema.
void addSyncSchemaField(db::Connection& a, int schemaId, int fieldId);
void removeSyncSchemaField(db::Connection& a, int schemaId, int fieldId);

// Why the session may not change or delete the stored schema `id` (empty: it may): a session of
// one region changes only the schemas saved by a session of that region, never the
// administrator's nor another region's; a session of every region changes every schema. A new
// schema (id 0) is anyone's to save.
QString syncSchemaEditRefusal(db::Connection& a, const foundation::Session& session, int id);
// The same as the editor's writes: the rights of the stored row are read again in the write's
// transaction (an Abort with the Persian refusal), and a saved schema becomes the session's
// (its user and the region it reaches).
int saveSyncSchema(db::Connection& a, const foundation::Session& session, SyncSchema& s);
void deleteSyncSchema(db::Connection& a, const foundation::Session& session, int id);
void addSyncSchemaField(db::Connection& a, const foundation::Session& session, int schemaId,
                        int fieldId);
void removeSyncSchemaField(db::Connection& a, const foundation::Session& session, int schemaId,
                           int fieldId);
// The region a run of the schema by the session keeps to: the session's (dataRegionOf) when it
// is a region's, else the region of the schema's saver (0: every region).
int syncSchemaRunRegion(db::Connection& a, const foundation::Session& session, const SyncSchema& s);

// A stored condition (the formula editor's text) as a copy's condition: every quoted value
// taken out and bound, comments dropped. A text with parameters, dollar quotes, quoted names
// or a statement separator gives an empty condition and the Persian refusal in *error.
SyncWhere syncWhereFromCondition(const QString& condition, QString* error);

// A schema's condition over its table (alias F) as a copy's condition: read by the typed
// conditions' grammar (server/common/typed_condition.h), one expression (a region's term then
// stands beside it as a conjunct), and written again from its reading for the site and for the
// local database (its nested queries kept to `regionId`, 0: every region), each also without
// the alias; its values bound. The Persian refusal in *error otherwise.
SyncWhere syncSchemaCondition(db::Connection& a, const QString& table, const QString& condition,
                              int regionId, QString* error);

// Why the schema does not run for the session (empty: it runs): its table is not in the
// dictionary or the session's copies may not write it (foundation::InboundGate), a replace over
// a table of no region for a region's session, a condition the grammar refuses, or a replace
// without a condition (error -8859; a save takes that one, the run refuses it).
QString syncSchemaRunRefusal(db::Connection& a, const foundation::Session& session,
                             const SyncSchema& s, bool toRun = true);

// The tables (al_tables id and "id - title") a schema editor offers its user: those the
// session's copies may write.
QList<QPair<int, QString>> syncSchemaTables(db::Connection& a, const foundation::Session& session);

// The key column names of a schema: the dictionary names of master_field1..3, an empty entry
// for each unset one.
QStringList syncSchemaKeys(db::Connection& a, const SyncSchema& s);

// The headquarters receive schemas that do not run at start, with their last run and their
// table's "id title" text, for the data window.
struct OverdueSchema {
    SyncSchema schema;
    QDateTime lastUpdate; // null: never run
    QString tableName;
    QString savedByText; // who saved it: "مدير سيستم" or the user's name and region
};
QList<OverdueSchema> loadOverdueSchemas(db::Connection& a);

// Data versions.
struct SyncVersionTable {
    int tableId = 0;
    QString title;
    QVariant seq;
};
// Versioned receive schemas' tables not yet in the version.
QList<SyncVersionTable> remainingVersionTables(db::Connection& a, int versionId);
QList<SyncVersionTable> chosenVersionTables(db::Connection& a, int versionId);
// Adds tables to the version (after its last seq) or removes them; each call one transaction.
void addVersionTables(db::Connection& a, int versionId, const QList<int>& tableIds);
void removeVersionTables(db::Connection& a, int versionId, const QList<int>& tableIds);
void setVersionTableSeq(db::Connection& a, int versionId, int tableId, const QVariant& seq);
// A new version (id from SYNCVERSION); returns the id.
int insertSyncVersion(db::Connection& a, const QString& name, const QDateTime& date);
void updateSyncVersion(db::Connection& a, int id, const QString& name, const QDateTime& date);
// The version with its tables.
void deleteSyncVersion(db::Connection& a, int id);

} // namespace exchange
