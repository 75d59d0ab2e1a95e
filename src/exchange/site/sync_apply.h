#pragma once

#include "core/inbound_gate.h"
#include "core/region_scope.h"
#include "exchange/site/sync_class.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace platform
{
class DataPacketRows;
class ResultSet;
struct ResultField;
} // namespace platform

// The local side of a table copy: rows received applied to the local table, local rows read
// and sent as statements.
namespace exchange
{

// Empty when the reply has exactly the columns asked (by name, in order); otherwise the
// Persian reason.
QString replyShapeError(const platform::ResultSet& reply, const QStringList& columnList,
                        const QList<TSyncClass::ListEntry>& entries);
QString replyShapeError(const QList<platform::ResultField>& fields, const QStringList& columnList,
                        const QList<TSyncClass::ListEntry>& entries);

// A site value made a local value of the kind: null for a null or blank value, flags 1 for
// "TRUE" or "1", dates from their text companion when there is one. False when the value is
// no such value (a damaged reply).
bool localValue(const QVariant& site, SyncKind kind, const QVariant* dateText, QVariant* out);

// A row's key values as one text: whole numbers in their plain form, other values trimmed.
QString keyText(const QVariantList& keyValues);

// The region column's value of the local rows of `table` whose key column holds one of `keys`,
// by keyText of the key; a key without a row here is not in it. One read a few hundred keys.
QHash<QString, QVariant> localRegionsOfKeys(db::Connection& a, const QString& table,
                                            const QString& keyColumn, const QString& regionColumn,
                                            const QVariantList& keys);

struct ReceivePlan {
    QString table;
    QList<SyncColumn> columns;
    QList<TSyncClass::ListEntry> entries;
    QStringList keys;
    int importType = 1;
    SyncWhere where; // without the alias, for the delete of import type 1
    // Import type 1 deletes every row of the table; with emptyOf limited, the rows of that
    // region and the condition's rows only.
    bool emptyTable = false;
    foundation::RegionRows emptyOf;
    // The rows the copy may delete, update and write: a limited region keeps the delete and
    // the update to its rows (the whole table becomes the region's rows), and a received row of
    // another region is left out.
    foundation::RegionRows region;
    // Nothing is kept, the delete of import type 1 neither, when no row was written.
    bool keepWhenNoneWritten = false;
    // When regionColumn is set, every received row's value of it becomes regionValue.
    QString regionColumn;
    QVariant regionValue;
    // The session's gate: a received row is written only when it and the local row of its keys
    // are of the session's regions and its region stays; others are counted in otherRegion. A
    // row without its region column keeps the local row's, and a new one takes the session's
    // region (refused where the column names a unit or person). Null: every row is taken.
    const foundation::InboundGate* gate = nullptr;
    // Import type 1 deletes only the local rows in its reach whose keys the reply brings.
    bool deleteOnlyReplaced = false;
    // A further term of the rows the copy may delete, update and write (a hanging table's rows
    // of the session's regions: hangingReach), as a conjunct beside the others.
    SyncWhere reach;
    // A received row that `where` and `reach` do not cover here is not written (counted in
    // outsideCondition): the reply carries every column the condition reads.
    bool coverByCondition = false;
    SyncProgress progress;
};

struct RefusedRow {
    QString key;   // "column=value" of its keys (or of its first column)
    QString error; // the database's text, in Persian where it has one
};

struct ReceiveOutcome {
    qint64 rows = 0; // rows of the reply
    QList<RefusedRow> refused;
    qint64 otherRegion = 0;      // rows of another region, not written
    qint64 outsideCondition = 0; // rows the copy's condition does not cover here, not written
    QString failure;             // set when the reply could not be applied; nothing of it was kept
    qint64 written = 0;          // rows written
    bool unreadable = false;     // the failure is a damaged packet
};

// Applies the received rows in one local transaction (a savepoint inside the caller's), each
// row under a savepoint of its own: a refused row is left out and listed, the rest go on; a
// damaged value or packet rolls everything back. The rows are read from the reply a block at a
// time as they are applied, so a reply of any size takes the same memory; progress goes by the
// reply's bytes.
ReceiveOutcome applyReceivedRows(db::Connection& a, const ReceivePlan& plan,
                                 platform::DataPacketRows& reply);

// What import type 1 of the plan would do to the local rows in its delete's reach: the rows the
// reply's admitted rows replace (by the keys), those it would remove and not bring back (every
// one when the plan has no keys), and the reply's admitted rows. The reply is read through and
// then from its start again. False with *damage set for a damaged reply.
bool countReplace(db::Connection& a, const ReceivePlan& plan, platform::DataPacketRows& reply,
                  foundation::ReplaceCount* count, QString* damage);

struct SendPlan {
    QString table;
    QList<SyncColumn> columns;
    QList<TSyncClass::ListEntry> entries;
    QString columnText;
    QStringList keys;
    QStringList offsetColumns;
    qint64 idOffset = 0;
    int syncRegionId = 0;
    int importType = 1;
    SyncWhere where;
    bool orgs = false; // b_orgs: DEGREE stays out of the update of a row of unit type 24
    SyncProgress progress;
};

struct SendOutcome {
    qint64 rows = 0;         // local rows read
    QStringList batchErrors; // the site's text of each failed request
};

// Sends one statement per local row, 50 to a request. A failed request ends the loop and is
// sent once more after it. Local errors throw.
SendOutcome sendRows(db::Connection& a, TWebConnectionEx& site, const SendPlan& plan);

// The local rows of a table copy, read forward: the columns by name, under a condition.
class LocalRows
{
public:
    // Rows in the order of `orderBy` (columns of the table) when given.
    LocalRows(db::Connection& a, const QString& table, const QStringList& columns,
              const SyncWhere& where, const QStringList& orderBy = {});
    ~LocalRows();
    bool next();
    // The value of a column as the copy sends it (dates as QDateTime).
    QVariant value(int column) const;
    static qint64 count(db::Connection& a, const QString& table, const SyncWhere& where);

private:
    struct Data;
    std::unique_ptr<Data> d;
};

} // namespace exchange
