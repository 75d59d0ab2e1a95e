#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <functional>

namespace db
{
class Connection;
class Row;
} // namespace db

// The import engine: a DAT file of fixed-length records read through a map into one table.
namespace exchange
{

// Fixed values the personnel import relies on.
inline constexpr int kPersonnelTableId = 301;      // al_tables id of p_master_1
inline constexpr int kPersonnelCodeFieldId = 2086; // al_fields id of p_master_1.f_cod
// Events of the personnel system's files go up to these days; later ones are entered here.
inline constexpr int kEventsCutoffYear = 2009, kEventsCutoffMonth = 3, kEventsCutoffDay = 19;
inline constexpr int kPayEventsCutoffYear = 2009, kPayEventsCutoffMonth = 3,
                     kPayEventsCutoffDay = 1;

// The map row the wizard has chosen.
struct ImportMapRow {
    qint64 id = 0;
    qint64 schema_id = 0;
    int import_type = 1; // 1 append, 2 clear and insert, 3 update by keys or insert
    qint64 master_field[3] = {0, 0, 0};
    QString master_field_name[3];
};
// The map row with its key column names; a map that does not exist gives id 0.
ImportMapRow importMapRow(db::Connection& a, qint64 mapId);
ImportMapRow importMapRow(const db::Row& row);

// Counters the wizard's timer shows while an import runs.
struct ImportProgress {
    QElapsedTimer started;
    qint64 recordCount = 0;
    qint64 index = 0;
    qint64 applied = 0;
    QString label;     // the purge or rebuild step, empty while records are read
    int stepCount = 0; // steps of that label
    int step = 0;
};

// The questions the engine asks and the progress it reports. Each question is asked while no
// transaction is open: while the file is read and checked, or after the writing transaction
// was rolled back.
struct ImportHooks {
    // "the import type clears the table": true goes on and clears.
    std::function<bool()> confirmClear;
    // The purge would remove persons the file does not hold (the question names how many of
    // which region, and the records that failed their check): true removes them, false imports
    // the file's records and removes no one. Without it no one is removed.
    std::function<bool(const QString& question)> confirmPurge;
    // The user asked to stop; polled between records.
    std::function<bool()> cancelRequested;
    // "stop the import?": true stops.
    std::function<bool()> confirmStop;
    // A record could not be handled (the text as details): true goes on.
    std::function<bool(const QString& details)> continueAfterError;
    // Called often while the import runs (the counters have moved; pending events may run).
    std::function<void()> progress;
    // Called right after the import's one commit (with 1).
    std::function<void(int batches)> committed;
};

enum class ImportOutcome {
    Refused,  // the file failed its checks or holds no record to apply; nothing was written
    Declined, // the user declined clearing the table; nothing was written
    Done,     // every record was read
    Stopped,  // stopped on the user's request; nothing was written
    Failed,   // stopped after an error; nothing was written
};

struct ImportResult {
    ImportOutcome outcome = ImportOutcome::Refused;
    qint64 applied = 0;      // records applied and committed
    qint64 indexReached = 0; // index of the record the loop stopped at
    qint64 rejected = 0;     // rows the table refused (not written)
    qint64 otherRegion = 0;  // records of another region than the import's (not written)
    qint64 invalid = 0;      // records whose person code or region is no such value
    qint64 unmatched = 0;    // records the map's conditions do not take
    bool purged = false;     // the rows the file replaces were deleted
    qint64 removed = 0;      // persons not in the file that the purge removed
    qint64 kept = 0;         // persons not in the file left in place (the purge was declined)
    bool rebuilt = false;    // the derived personnel rows were rebuilt
    QString message;         // what to show the user; empty for none
};

class Timport
{
public:
    Timport() = default;

    // The whole import on `a` (the wizard's own connection): checks the file and asks the
    // clear question; reads and checks every record (the stop and error questions are asked
    // here); then purges, clears, writes the records and rebuilds the derived personnel rows in
    // one transaction. `from` -1 reads every record; `personCode` 0 takes every person.
    // `yearId` is the session's year (units alive in it become active). With `keepToRegion`
    // other than 0 (see foundation::dataRegionOf) a regional table's records of other regions
    // are refused and counted, an update reaches the region's rows only, and what the purge,
    // the clear and the rebuild delete or change is the region's rows and persons' alone.
    ImportResult RunImport(db::Connection& a, const QString& tableName, const ImportMapRow& map,
                           const QString& fileName, qint64 from, qint64 to, int personCode,
                           int yearId, int keepToRegion);

    ImportHooks hooks;
    ImportProgress progress;
    // New rows written together (0: the backend's own number, 1: one INSERT statement each); the
    // writer holds no more than these.
    int rowsPerWrite = 0;
    // The progress hook runs at most this often while records are read.
    int progressIntervalMs = 40;
    // An import that applied at least this many records has the planner analyse the tables it
    // wrote once it is committed (0: never).
    qint64 analyseAfterRecords = 10000;
};

// The file's size does not fit the layout (record length `recordLength`): the text to show.
QString fileDoesNotFitMessage(qint64 recordLength);

} // namespace exchange
