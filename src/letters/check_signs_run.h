#pragma once

#include "db/procedures.h"
#include "db/rows.h"
#include "letters/check_signs_filter.h"
#include "server/letters/sign_check.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

namespace db
{
class Connection;
class DeferredCheckpoints;
class RowCells;
} // namespace db
namespace foundation
{
struct Session;
}
namespace server
{
class BatchLookupScope;
}

namespace letters
{

// Error type of a row whose check itself failed.
constexpr int kCheckFailedType = 5;
// Error type that is listed but does not fail the row.
constexpr int kWarningType = 8;

// One line of the error list.
struct CheckSignsError {
    QString number;
    QVariant personCode;
    QString personName;
    QVariant orgCode;
    QString orgName;
    QString postTitle;
    QString message;
    int type = 0;
    qint64 id = 0;
};

// What the run needs of the session.
struct CheckSignsContext {
    int regionId = 0;
    int yearId = 0;
    int yearNumber = 0; // al_education_years.item_id of the school year
    int userId = 0;

    static CheckSignsContext fromSession(const foundation::Session& s);
};

// Places of the columns that SP_CheckRules reads in a chunk of b_significations_v.
struct BatchColumns {
    explicit BatchColumns(const db::Rows& rows);
    explicit BatchColumns(const QStringList& names);
    int headId, letterNo, letterDate, yearId, regionId, personnelId, hours, mainOrgId,
        mainTrainFieldId, mainTrainTypeId, mainTrainGroupId, postId, postDate, orgId, trainFieldId,
        trainTypeId, startDate, endDate, trainGroupId, dHours, statusInHokm, dPostId,
        statusInPersoneli, statusInTovra, tarazGroup, isConfirmed, stateId, grp, signId;
};

// The batch check of unconfirmed letter rows: every row goes through SP_CheckRules in batch
// mode (which confirms a row that passes), then every fully confirmed header of the run's
// range that has no number yet is numbered as Usp_Sign_head_Get_Next_Letter numbers one, and
// the header flags are recomputed. The work is done in steps (one row, or a batch of headers,
// per step) so that a window can drive it from a timer and stay responsive.
//
// Rows are read in chunks, never all at once. The rows of a chunk are checked together ahead
// of their steps (each rule, limit and need read once for the chunk), and the confirmations of
// the rows that passed are written together, in one transaction, when the chunk is done, the
// run pauses or is dropped. Each batch of headers numbered (with their counter steps) and the
// flag recompute are each one transaction, so a run cut short leaves every header numbered
// with its counter step or untouched; rows whose confirmation was not yet written are checked again
// by the next run.
//
// A pause keeps the position, the counters, the error list and the passed rows: resuming
// goes on at the next row, and the numbering at the end covers the rows that passed before
// the pause too. A run after a completed run starts clean over the rows still unconfirmed.
// While rows are checked, rules, limits and other reference data are read once (a pause lets
// go of them and of the checks made ahead; the resumed run reads them again).
class CheckSignsRun
{
public:
    enum class State { Idle, Checking, Paused, Numbering, Completed };

    CheckSignsRun(db::Connection& a, const CheckSignsContext& context, SignFilter filter);
    CheckSignsRun(CheckSignsRun&&) noexcept;
    // Writes the confirmations of the rows that passed and are not written yet.
    ~CheckSignsRun();

    // Counts the unconfirmed rows of the region that the filter selects and reads the first
    // chunk of them.
    void open();
    int rowCount() const { return m_total; }
    // The chunk of rows being checked (after open(), the first one): of b_significations_v,
    // the keys (id, did) and letterno, year_id, personnel_id, org_id and post_id; every column
    // the check reads when SP_CheckRules is not this program's own.
    const db::Rows& rows() const { return m_chunk; }
    // Rows read and checked together; a test may read fewer, before the run starts.
    static constexpr int kChunkRows = 4096;
    void setChunkRows(int rows) { m_chunkRows = qMax(1, rows); }
    int chunkRows() const { return m_chunkRows; }
    // Headers numbered together, in one transaction.
    static constexpr int kNumberingBatch = 4096;

    State state() const { return m_state; }
    bool isBusy() const { return m_state == State::Checking || m_state == State::Numbering; }

    // Starts a run, or resumes a paused one; false (and nothing changes) while one is busy.
    bool start();
    // Pauses a run that is checking rows; the numbering is not paused.
    void pause();
    // Drops a run that failed: the next start is clean.
    void abandon();
    // One row checked, or a batch of headers numbered, or the closing step (flags recomputed and
    // the rows read again). Throws db::DbError from the numbering and the closing step; an error
    // while a row is checked becomes an error-list line instead.
    void step();

    int position() const { return m_pos; }
    int checked() const { return m_checked; }
    int failed() const { return m_failed; }
    int correct() const { return m_checked - m_failed; }
    const QList<CheckSignsError>& errors() const { return m_errors; }
    const QList<qint64>& passedRows() const { return m_passed; }
    // Why the numbering stopped short (the counter's limit, or no automatic counter); empty
    // when it did not.
    const QString& numberingMessage() const { return m_numberingMessage; }
    // Headers to number, in id order: every header of the run's range without a number whose
    // rows in the range are all confirmed (the numbering numbers those fully confirmed); filled
    // when the checking ends.
    const QList<qint64>& headersToNumber() const { return m_headers; }
    int headersDone() const { return m_headerPos; }
    int numbered() const { return m_numbered; }

    // The "CheckSigns" row of the shared log; false when the log refused it.
    bool writeLog();

    // The arguments of SP_CheckRules for one row of the letter view.
    db::ProcArgs checkArgs(const db::Row& row) const;

private:
    void checkRow(int place);
    // Reads the next chunk after the last row read; false when no row is left.
    bool readChunk();
    // Checks the rows of the chunk that are left, ahead of their steps.
    void prepareChunk();
    // Writes the confirmations kept by the checks; with `quiet`, a failure leaves the rows
    // unconfirmed instead of throwing.
    void writeConfirmations(bool quiet);
    void dropLookups();
    // Numbers the next headers, up to kNumberingBatch of them in one transaction.
    void numberHeaders();
    // One pass over the range when the checking ends: the headers to number, and for the
    // closing step the school years of its headers and its rows left unconfirmed (the
    // numbering changes neither).
    void readRangeAtEnd();
    // The region and the filter: the run's range over b_significations_v.
    void addRange(QString& sql, QVariantList& params) const;
    // Reads the first chunk of the m_total rows left.
    void readFirstChunk();
    void close();

    db::Connection& m_a;
    CheckSignsContext m_ctx;
    SignFilter m_filter;
    QString m_yearStart;
    QString m_yearEnd;
    QDate m_yearStartDate;
    QDate m_yearEndDate;
    db::Rows m_chunk;
    int m_chunkPos = 0;
    int m_chunkRows = kChunkRows;
    bool m_prepared = false;
    bool m_haveLast = false;
    qint64 m_lastHead = 0;
    qint64 m_lastRow = 0;
    int m_total = 0;
    State m_state = State::Idle;
    int m_pos = 0;
    int m_checked = 0;
    int m_failed = 0;
    QList<CheckSignsError> m_errors;
    QList<qint64> m_passed;
    std::optional<BatchColumns> m_columns; // of m_chunk
    // The check's values of every row of the chunk, read with it (empty when the chunk holds
    // every column instead, for a procedure of its own).
    QList<server::SignCheckInput> m_chunkInputs;
    QList<server::SignCheckInput> m_inputs; // of the chunk's rows from m_inputsFrom on
    int m_inputsFrom = 0;
    QList<qint64> m_headers;
    QSet<int> m_rangeYears;
    int m_unconfirmedLeft = 0;
    int m_headerPos = 0;
    int m_numbered = 0;
    QString m_numberingMessage;
    std::unique_ptr<server::BatchLookupScope> m_lookups;
    // From the start of a run to its end or pause: its many small transactions sync the
    // database file a few times only.
    std::unique_ptr<db::DeferredCheckpoints> m_checkpoints;
};

// The arguments of SP_CheckRules in batch mode for one row of b_significations_v.
db::ProcArgs batchCheckArgs(const db::Row& row, int userId, int regionId, const QVariant& yearStart,
                            const QVariant& yearEnd);
db::ProcArgs batchCheckArgs(const BatchColumns& columns, const db::Row& row, int userId,
                            int regionId, const QVariant& yearStart, const QVariant& yearEnd);

// What SP_CheckRules reads from batchCheckArgs of the row, built straight from the row.
server::SignCheckInput batchCheckInput(const BatchColumns& columns, const db::Row& row, int userId,
                                       int regionId, const QDate& yearStart, const QDate& yearEnd);
// The same from a row being read in place.
server::SignCheckInput batchCheckInput(const BatchColumns& columns, const db::RowCells& row,
                                       int userId, int regionId, const QDate& yearStart,
                                       const QDate& yearEnd);

// Recomputes the confirmed flag of the headers: a header of the region and year is confirmed
// exactly when it has rows and all of them are confirmed; a header without rows, of any
// region and year, is not. One transaction.
void recomputeHeaderFlags(db::Connection& a, int regionId, int yearId);

// The server's recompute of the region's header flags (the filter dialog runs it first).
void updateIsConfirmed(db::Connection& a, int regionId);

} // namespace letters
