/*
 * Checks the unconfirmed rows of a region and filter one step() at a time, then numbers the
 * complete headers and recomputes their flags. open() counts the rows and reads a first chunk,
 * start() creates the lookup memo that holds checks made ahead and confirmations not yet written,
 * and step() moves from Checking through Numbering to Completed. The count, the chunks and the
 * pass at the end all take their conditions from addRange, so they cover the same range.
 * Confirmations must reach the database before that last pass, because it decides from the stored
 * flags which headers can be numbered.
 */
#include "letters/check_signs_run.h"

#include "core/session.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "db/deferred_checkpoints.h"
#include "db/row_cells.h"
#include "db/transaction.h"
#include "db/values.h"
#include "letters/letter_numbers.h"
#include "platform/jalali.h"
#include "server/common/lookup_memo.h"
#include "server/common/school_year.h"
#include "server/letters/proc_letters.h"
#include "server/letters/sign_check.h"

#include <QDateTime>
#include <algorithm>

namespace letters
{

namespace
{

// Put in front of the error's own text in the line that checkRow lists for a row whose check
// threw.
const char* const kCheckFailed = "کنترل ابلاغ با مشکل مواجه شد";

// What a chunk reads of b_significations_v: what SP_CheckRules reads of a row, and the keys.
const char* const kChunkColumns =
    "id, did, letterno, letterdate, year_id, region_id, state_id, personnel_id, hours, "
    "mainorg_id, maintrain_field_id, maintrain_type_id, maintrain_group_id, mainpost_id, "
    "mainpost_date, isconfirmed, org_id, post_id, train_field_id, train_group_id, train_type_id, "
    "dhours, start_date, end_date, status_in_hokm, status_in_personeli, status_in_tovra, "
    "taraz_group, grp";

QString dateText(const QVariant& v)
{
    return DateTimeToDateText(db::toDate(v));
}

QString text(const db::Row& r, const char* column)
{
    return r.text(QLatin1String(column));
}

qint64 integer(const db::Row& r, const char* column)
{
    return r.integer(QLatin1String(column));
}

} // namespace

// The values go in by position, and the members they fill are all int, so a changed order would
// compile and mix up the ids.
CheckSignsContext CheckSignsContext::fromSession(const foundation::Session& s)
{
    return {s.RegionId, s.YearId, s.YearNumber, s.UserId};
}

CheckSignsRun::CheckSignsRun(db::Connection& a, const CheckSignsContext& context, SignFilter filter)
    : m_a(a), m_ctx(context), m_filter(std::move(filter))
{
    // When the year number has no bounds, the texts stay empty and the dates null, and the checks
    // receive them like that. The dates are read back from the texts, so that both forms stand for
    // the same day.
    if (const auto year = server::schoolYearBounds(m_ctx.yearNumber)) {
        m_yearStart = DateTimeToDateText(year->first);
        m_yearEnd = DateTimeToDateText(year->last);
        m_yearStartDate = server::dateFromText(m_yearStart);
        m_yearEndDate = server::dateFromText(m_yearEnd);
    }
}

// Defaulted here because the header only declares the types behind the two unique_ptr members. The
// object moved from is left with a null m_lookups, so its destructor writes nothing.
CheckSignsRun::CheckSignsRun(CheckSignsRun&&) noexcept = default;

// Uses the quiet form, as an exception leaving a destructor would end the program.
CheckSignsRun::~CheckSignsRun()
{
    writeConfirmations(true);
}

// Adds to a WHERE clause that already has a condition, since the parts begin with AND. A region of
// 0 or less sets no limit. The placeholders are positional, so the values must be added in the
// same order as the conditions.
void CheckSignsRun::addRange(QString& sql, QVariantList& params) const
{
    if (m_ctx.regionId > 0) {
        sql += QStringLiteral(" AND region_id = ?");
        params << m_ctx.regionId;
    }
    sql += m_filter.sql;
    params += m_filter.params;
}

// The count comes first because readFirstChunk asks for rows only when m_total is above zero.
void CheckSignsRun::open()
{
    QVariantList params;
    QString range;
    addRange(range, params);
    if (m_a.dialect().isPostgres()) {
        m_total = m_a.scalar(QStringLiteral("SELECT COUNT(*) FROM b_significations_v WHERE "
                                            "COALESCE(disconfirmed, 0) = 0") +
                                 range,
                             params)
                      .toInt();
    } else {
        // SQLite leaves out the view's joins for names in a plain select only, not under
        // COUNT(*): the rows are counted as they are stepped through.
        m_total = 0;
        m_a.readCells(
            QStringLiteral("SELECT did FROM b_significations_v WHERE "
                           "COALESCE(disconfirmed, 0) = 0") +
                range,
            params, [](const QStringList&, int) {}, [&](const db::RowCells&) { ++m_total; });
    }
    readFirstChunk();
}

// Forgets the last keys, so that readChunk begins at the top of the range again. With no rows left
// the query is skipped and the chunk stays empty.
void CheckSignsRun::readFirstChunk()
{
    m_haveLast = false;
    m_chunk = {};
    m_chunkPos = 0;
    m_prepared = false;
    if (m_total > 0) readChunk();
}

// Replaces the chunk by the rows that follow the last keys in (id, did) order, and moves the keys
// on to the end of the new chunk.
bool CheckSignsRun::readChunk()
{
    // Written so that PostgreSQL estimates the unconfirmed rows from its statistics and walks
    // both tables from the last header on (the row's hid is its header's id), instead of
    // sorting the whole region for every chunk.
    QString sql = QStringLiteral("SELECT ") + QLatin1String(kChunkColumns) +
                  QStringLiteral(" FROM b_significations_v WHERE (disconfirmed IS NULL OR "
                                 "disconfirmed = 0)");
    QVariantList params;
    addRange(sql, params);
    if (m_haveLast) {
        // Goes on by key and not by offset, as rows confirmed meanwhile drop out of the selection
        // and would shift an offset. With the last row at id 10 and did 55, did 56 of header 10
        // and the rows of header 11 are let in, but did 55 is not read again.
        sql += QStringLiteral(" AND id >= ? AND hid >= ? AND (id > ? OR did > ?)");
        params << m_lastHead << m_lastHead << m_lastHead << m_lastRow;
    }
    sql += QStringLiteral(" ORDER BY id, did LIMIT %1").arg(m_chunkRows);
    m_chunkPos = 0;
    m_prepared = false;
    // The column places and inputs belong to the old chunk and would be applied to the wrong rows
    // if they stayed.
    m_columns.reset();
    m_inputs.clear();
    m_chunkInputs.clear();
    if (!server::checkRulesIsOwn()) {
        // A procedure of its own takes every column of the row as its arguments.
        m_chunk = m_a.queryCached(sql, params);
    } else {
        // The check's values are read in place; the chunk keeps the keys and what an error
        // line names.
        m_chunk = {};
        // These names stand in the same order as the values appended for each row below; a column
        // added to one list must be added to the other at the same place.
        m_chunk.columns = QStringList{QStringLiteral("id"),           QStringLiteral("did"),
                                      QStringLiteral("letterno"),     QStringLiteral("year_id"),
                                      QStringLiteral("personnel_id"), QStringLiteral("org_id"),
                                      QStringLiteral("post_id")};
        // Filled by the callback for the names and dereferenced for each row, so the names have to
        // arrive before the first row.
        std::optional<BatchColumns> columns;
        m_chunkInputs.reserve(m_chunkRows);
        m_a.readCells(
            sql, params, [&](const QStringList& names, int) { columns.emplace(names); },
            [&](const db::RowCells& cells) {
                const BatchColumns& c = *columns;
                m_chunkInputs << batchCheckInput(c, cells, m_ctx.userId, m_ctx.regionId,
                                                 m_yearStartDate, m_yearEndDate);
                m_chunk.values << QVariantList{cells.value(c.headId),      cells.value(c.signId),
                                               cells.value(c.letterNo),    cells.value(c.yearId),
                                               cells.value(c.personnelId), cells.value(c.orgId),
                                               cells.value(c.dPostId)};
            });
    }
    // An empty result leaves the last keys as they were and tells step() that the checking is
    // over.
    if (m_chunk.isEmpty()) return false;
    const db::Row last = m_chunk.at(m_chunk.size() - 1);
    m_haveLast = true;
    m_lastHead = integer(last, "id");
    m_lastRow = integer(last, "did");
    return true;
}

// Works from m_chunkPos on, not from the chunk's start. After a pause at place 100 of a chunk of
// 4096 rows, m_inputsFrom becomes 100 and m_inputs holds the 3996 rows left, so place 100 is found
// at input 0. Needs m_lookups, which start() creates.
void CheckSignsRun::prepareChunk()
{
    // Set before the work, so that a failure is not tried again at each step of the same chunk.
    m_prepared = true;
    server::LookupMemo& memo = m_lookups->memo();
    memo.dropChecks();
    m_inputs.clear();
    m_inputsFrom = m_chunkPos;
    try {
        // The inputs were already made while the chunk was read; only a chunk that holds the full
        // columns has to build them here.
        if (!m_chunkInputs.isEmpty()) {
            m_inputs = m_chunkInputs.mid(m_chunkPos);
        } else {
            if (!m_columns) m_columns.emplace(m_chunk);
            const BatchColumns& columns = *m_columns;
            m_inputs.reserve(m_chunk.size() - m_chunkPos);
            for (int i = m_chunkPos; i < m_chunk.size(); ++i)
                m_inputs << batchCheckInput(columns, m_chunk.at(i), m_ctx.userId, m_ctx.regionId,
                                            m_yearStartDate, m_yearEndDate);
        }
        // checkRow later hands these same inputs to server::checkRules one by one.
        memo.keepChecks(m_inputs, server::checkSignRows(m_a, m_inputs, &memo));
    } catch (const std::exception&) {
        // Each row is checked on its own, and what fails is listed with it.
        memo.dropChecks();
    }
}

// Without lookups no confirmations are being held, so there is nothing to write. In the form that
// throws, the exception leaves step() before the next chunk is read, with the position unchanged.
void CheckSignsRun::writeConfirmations(bool quiet)
{
    if (!m_lookups) return;
    if (!quiet) {
        m_lookups->memo().writeConfirmations(m_a);
        return;
    }
    try {
        m_lookups->memo().writeConfirmations(m_a);
    } catch (...) {
        // The rows stay unconfirmed; the next run checks them again.
    }
}

// The confirmations are kept in the memo that m_lookups owns, so they are written before it is
// reset. The checks made ahead go with it, which is why the rest of the chunk has to be prepared
// again after a pause.
void CheckSignsRun::dropLookups()
{
    writeConfirmations(true);
    m_lookups.reset();
    m_prepared = false;
}

bool CheckSignsRun::start()
{
    if (isBusy()) return false;
    // Only a paused run keeps its place and results. From Idle or Completed the chunk that open()
    // or close() read is dropped as well, so the first step reads the range afresh from its first
    // row.
    if (m_state != State::Paused) {
        m_pos = m_checked = m_failed = 0;
        m_errors.clear();
        m_passed.clear();
        m_headers.clear();
        m_headerPos = m_numbered = 0;
        m_haveLast = false;
        m_chunk = {};
        m_chunkPos = 0;
    }
    m_state = State::Checking;
    m_prepared = false;
    if (!m_checkpoints) m_checkpoints = std::make_unique<db::DeferredCheckpoints>(m_a);
    // Made anew for a resumed run too, as pause() has dropped the earlier one.
    m_lookups = std::make_unique<server::BatchLookupScope>(m_a);
    // Has to be set before the first check, so that confirmations are held for writeConfirmations
    // from the first row on.
    m_lookups->memo().setDeferConfirmations(true);
    return true;
}

// Does nothing unless rows are being checked, so a second call or one during the numbering is
// harmless to the state.
void CheckSignsRun::pause()
{
    if (m_state != State::Checking) return;
    m_state = State::Paused;
    // Writes the confirmations still held while the checkpoints are deferred; only then is the
    // deferral ended.
    dropLookups();
    m_checkpoints.reset();
}

// Works from any state. The counters and the error list stay readable until the next start(),
// which clears them because the state is Idle and not Paused.
void CheckSignsRun::abandon()
{
    m_state = State::Idle;
    dropLookups();
    m_checkpoints.reset();
}

// Idle, Paused and Completed fall to the default case, so a late timer tick does nothing.
void CheckSignsRun::step()
{
    switch (m_state) {
    case State::Checking:
        if (m_chunkPos >= m_chunk.size()) {
            // The rows of the used-up chunk are confirmed before anything more is read.
            // readRangeAtEnd looks at the stored flags, and rows still waiting in the memo would
            // make their headers look incomplete and keep them from being numbered.
            writeConfirmations(false);
            if (!readChunk()) {
                // The step that finds no more rows checks none; it only gathers what the numbering
                // and the closing step need.
                dropLookups();
                readRangeAtEnd();
                m_headerPos = m_numbered = 0;
                m_numberingMessage.clear();
                m_state = State::Numbering;
                return;
            }
        }
        if (!m_prepared) prepareChunk();
        // m_pos counts over the whole run while m_chunkPos starts again with each chunk: with
        // chunks of 4096, the first row of the second chunk has position 4097 and place 0.
        ++m_pos;
        checkRow(m_chunkPos++);
        return;
    case State::Numbering:
        // Closing takes a step of its own after the last batch. With no headers to number, the
        // first step in this state closes the run.
        if (m_headerPos < m_headers.size()) {
            numberHeaders();
            return;
        }
        close();
        return;
    default:
        return;
    }
}

db::ProcArgs CheckSignsRun::checkArgs(const db::Row& r) const
{
    return batchCheckArgs(r, m_ctx.userId, m_ctx.regionId, m_yearStart, m_yearEnd);
}

// Looks up the column places by name for this single row; for many rows of one chunk, build
// BatchColumns once and use the other overload.
db::ProcArgs batchCheckArgs(const db::Row& r, int userId, int regionId, const QVariant& yearStart,
                            const QVariant& yearEnd)
{
    return batchCheckArgs(BatchColumns(r.rows()), r, userId, regionId, yearStart, yearEnd);
}

db::ProcArgs batchCheckArgs(const BatchColumns& c, const db::Row& r, int userId, int regionId,
                            const QVariant& yearStart, const QVariant& yearEnd)
{
    // Null and text that is not a whole number both become 0, as in wholeNumber.
    const auto i = [&](int column) -> qint64 {
        bool ok = false;
        const qint64 v = r[column].toLongLong(&ok);
        return ok ? v : 0;
    };
    const auto date = [&](int column) { return dateText(r[column]); };
    // checkInput builds the same values in typed form for the program's own check, so a change to
    // an argument here has to be made there as well, or the two ways would judge a row
    // differently.
    return {{QStringLiteral("@letterNo"), r[c.letterNo].toString()},
            {QStringLiteral("@letterDate"), date(c.letterDate)},
            {QStringLiteral("@Year_id"), i(c.yearId)},
            {QStringLiteral("@region_id"), i(c.regionId)},
            {QStringLiteral("@personnel_id"), i(c.personnelId)},
            {QStringLiteral("@hours"), i(c.hours)},
            {QStringLiteral("@mainOrg_id"), i(c.mainOrgId)},
            {QStringLiteral("@mainTrain_Field_id"), i(c.mainTrainFieldId)},
            {QStringLiteral("@mainTrain_Type_id"), i(c.mainTrainTypeId)},
            {QStringLiteral("@mainTrain_Group_id"), i(c.mainTrainGroupId)},
            {QStringLiteral("@post_id"), i(c.postId)},
            {QStringLiteral("@post_date"), date(c.postDate)},
            {QStringLiteral("@org_id"), i(c.orgId)},
            {QStringLiteral("@train_field_id"), i(c.trainFieldId)},
            {QStringLiteral("@train_type_id"), i(c.trainTypeId)},
            {QStringLiteral("@start_date"), date(c.startDate)},
            {QStringLiteral("@end_date"), date(c.endDate)},
            {QStringLiteral("@train_group_id"), i(c.trainGroupId)},
            {QStringLiteral("@Dhours"), i(c.dHours)},
            {QStringLiteral("@status_in_hokm"), i(c.statusInHokm)},
            {QStringLiteral("@Dpost_id"), i(c.dPostId)},
            {QStringLiteral("@status_in_personeli"), i(c.statusInPersoneli)},
            {QStringLiteral("@status_in_tovra"), i(c.statusInTovra)},
            {QStringLiteral("@taraz_group"), i(c.tarazGroup)},
            {QStringLiteral("@isconfirmed"), i(c.isConfirmed) != 0},
            {QStringLiteral("@state_id"), i(c.stateId)},
            {QStringLiteral("@grp"), i(c.grp)},
            {QStringLiteral("@SignDQ_State"), 0},
            {QStringLiteral("@SignId"), double(i(c.signId))},
            {QStringLiteral("@User_id"), userId},
            {QStringLiteral("@StartDateYear"), yearStart},
            {QStringLiteral("@EndDateYear"), yearEnd},
            {QStringLiteral("@SignificationForm"), 2},
            {QStringLiteral("@ThisRegion_multi"), regionId},
            {QStringLiteral("@IsMultiRegion"), 1}};
}

// Wraps the names in a Rows without values, so that both constructors find columns by the same
// rule.
BatchColumns::BatchColumns(const QStringList& names)
    : BatchColumns([&] {
          db::Rows named;
          named.columns = names;
          return named;
      }())
{
}

// The members have no initial values, so a new one must be set here. A name missing from the
// columns gives a place below zero, which checkInput turns into 0, an empty text or a null date.
BatchColumns::BatchColumns(const db::Rows& rows)
{
    const auto at = [&](const char* name) { return rows.columnIndex(QLatin1String(name)); };
    headId = at("id");
    letterNo = at("letterno");
    letterDate = at("letterdate");
    yearId = at("year_id");
    regionId = at("region_id");
    personnelId = at("personnel_id");
    hours = at("hours");
    mainOrgId = at("mainorg_id");
    mainTrainFieldId = at("maintrain_field_id");
    mainTrainTypeId = at("maintrain_type_id");
    mainTrainGroupId = at("maintrain_group_id");
    // postId is the place of mainpost_id, while the row's own post_id goes to dPostId. hours and
    // dhours are paired in the same way.
    postId = at("mainpost_id");
    postDate = at("mainpost_date");
    orgId = at("org_id");
    trainFieldId = at("train_field_id");
    trainTypeId = at("train_type_id");
    startDate = at("start_date");
    endDate = at("end_date");
    trainGroupId = at("train_group_id");
    dHours = at("dhours");
    statusInHokm = at("status_in_hokm");
    dPostId = at("post_id");
    statusInPersoneli = at("status_in_personeli");
    statusInTovra = at("status_in_tovra");
    tarazGroup = at("taraz_group");
    isConfirmed = at("isconfirmed");
    stateId = at("state_id");
    grp = at("grp");
    signId = at("did");
}

namespace
{

// What SP_CheckRules reads from batchCheckArgs, without the arguments' texts: `text(column)`
// gives a column's text, `day(column)` its date, `whole(column)` its whole number (0 when it
// has none).
template <class Text, class Day, class Whole>
server::SignCheckInput checkInput(const BatchColumns& c, const Text& text, const Day& day,
                                  const Whole& whole, int userId, int regionId,
                                  const QDate& yearStart, const QDate& yearEnd)
{
    // A missing column is caught here, so the readers are called only with real places.
    const auto i = [&](int column) -> qint64 { return column < 0 ? 0 : whole(column); };
    // Of the years 1 to 9999 only, compared as days.
    static const qint64 first = QDate(1, 1, 1).toJulianDay(),
                        last = QDate(9999, 12, 31).toJulianDay();
    const auto date = [&](int column) {
        const QDate d = column < 0 ? QDate() : day(column);
        return d.isValid() && d.toJulianDay() >= first && d.toJulianDay() <= last ? d : QDate();
    };
    server::SignCheckInput in;
    in.letterNo = c.letterNo < 0 ? QString() : text(c.letterNo);
    in.letterDate = date(c.letterDate);
    // Most numbers are narrowed to int; the ids of the person, the two organisations and the row
    // are passed on at 64 bits.
    in.yearId = int(i(c.yearId));
    in.regionId = int(i(c.regionId));
    in.personnelId = i(c.personnelId);
    in.hours = int(i(c.hours));
    in.mainOrgId = i(c.mainOrgId);
    in.mainTrainFieldId = int(i(c.mainTrainFieldId));
    in.mainTrainTypeId = int(i(c.mainTrainTypeId));
    in.mainTrainGroupId = int(i(c.mainTrainGroupId));
    in.postId = int(i(c.postId));
    in.postDate = date(c.postDate);
    in.orgId = i(c.orgId);
    in.trainFieldId = int(i(c.trainFieldId));
    in.trainTypeId = int(i(c.trainTypeId));
    in.startDate = date(c.startDate);
    in.endDate = date(c.endDate);
    in.trainGroupId = int(i(c.trainGroupId));
    in.dHours = int(i(c.dHours));
    in.statusInHokm = int(i(c.statusInHokm));
    in.dPostId = int(i(c.dPostId));
    in.statusInPersoneli = int(i(c.statusInPersoneli));
    in.statusInTovra = int(i(c.statusInTovra));
    in.tarazGroup = int(i(c.tarazGroup));
    in.isConfirmed = i(c.isConfirmed) != 0;
    in.stateId = int(i(c.stateId));
    in.grp = int(i(c.grp));
    in.signDqState = 0;
    in.signId = i(c.signId);
    in.userId = userId;
    in.startDateYear = yearStart;
    in.endDateYear = yearEnd;
    in.mode = server::BatchMode;
    in.thisRegion = regionId;
    // A row whose region is null or 0 is checked as one of the run's region. This has to follow
    // the setting of thisRegion.
    if (in.regionId == 0) in.regionId = in.thisRegion;
    return in;
}

// A text such as "12" gives 12; a null value or "abc" gives 0, with no sign that the conversion
// failed.
qint64 wholeNumber(const QVariant& v)
{
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    return ok ? n : 0;
}

} // namespace

server::SignCheckInput batchCheckInput(const BatchColumns& c, const db::Row& r, int userId,
                                       int regionId, const QDate& yearStart, const QDate& yearEnd)
{
    return checkInput(
        c, [&](int column) { return r[column].toString(); },
        [&](int column) { return db::toDate(r[column]); },
        [&](int column) { return wholeNumber(r[column]); }, userId, regionId, yearStart, yearEnd);
}

server::SignCheckInput batchCheckInput(const BatchColumns& c, const db::RowCells& cells, int userId,
                                       int regionId, const QDate& yearStart, const QDate& yearEnd)
{
    using Kind = db::RowCells::Kind;
    // Texts and dates are read from their UTF-8 without a value made of them first.
    return checkInput(
        c,
        [&](int column) {
            return cells.kind(column) == Kind::Text ? QString::fromUtf8(cells.utf8(column))
                                                    : cells.value(column).toString();
        },
        [&](int column) {
            return cells.kind(column) == Kind::Text ? db::toDateFromUtf8(cells.utf8(column))
                                                    : db::toDate(cells.value(column));
        },
        [&](int column) -> qint64 {
            // Null and integer cells are answered without making a QVariant. Other kinds go
            // through wholeNumber, so both overloads agree on what counts as a number.
            switch (cells.kind(column)) {
            case Kind::Null:
                return 0;
            case Kind::Integer:
                return cells.integer(column);
            default:
                return wholeNumber(cells.value(column));
            }
        },
        userId, regionId, yearStart, yearEnd);
}

// Lists the errors of one row and counts it once, as passed or failed. An exception of the check
// is turned into an error line, so the run goes on with the next row.
void CheckSignsRun::checkRow(int place)
{
    const db::Row r = m_chunk.at(place);
    const qint64 rowId = integer(r, "did");
    bool failedRow = false;
    const auto list = [&](const db::Rows& errors) {
        // A result without this column carries no error lines, so the row can still pass.
        if (errors.columnIndex(QStringLiteral("Number")) < 0) return;
        for (int i = 0; i < errors.size(); ++i) {
            const db::Row e = errors.at(i);
            CheckSignsError line;
            line.number = e.text(QStringLiteral("Number"));
            line.personCode = e[QStringLiteral("PersonCode")];
            line.personName = e.text(QStringLiteral("PersonName"));
            line.orgCode = e[QStringLiteral("OrgCode")];
            line.orgName = e.text(QStringLiteral("orgname"));
            line.postTitle = e.text(QStringLiteral("posttitle"));
            line.message = e.text(QStringLiteral("Message"));
            line.type = int(e.integer(QStringLiteral("Type")));
            line.id = e.integer(QStringLiteral("id"));
            // A row with nothing but warnings has lines in m_errors and is in m_passed too; a
            // single line of another type fails it.
            if (line.type != kWarningType) failedRow = true;
            m_errors << line;
        }
    };
    try {
        // The first way that fits is taken: the database's own procedure, the input prepared
        // ahead, the input read with the chunk, or one built now from the row. The last two cover
        // rows that the preparation did not reach.
        const int ahead = place - m_inputsFrom;
        if (m_chunkInputs.isEmpty() && !m_columns) m_columns.emplace(m_chunk);
        if (m_chunkInputs.isEmpty() && !server::checkRulesIsOwn())
            list(m_a.call(QStringLiteral("SP_CheckRules"),
                          batchCheckArgs(*m_columns, r, m_ctx.userId, m_ctx.regionId, m_yearStart,
                                         m_yearEnd))
                     .rows());
        else if (ahead >= 0 && ahead < m_inputs.size())
            // What the procedure does, on the values it would read from the row's arguments.
            list(server::checkRules(m_a, m_inputs.at(ahead)));
        else if (!m_chunkInputs.isEmpty())
            list(server::checkRules(m_a, m_chunkInputs.at(place)));
        else
            list(
                server::checkRules(m_a, batchCheckInput(*m_columns, r, m_ctx.userId, m_ctx.regionId,
                                                        m_yearStartDate, m_yearEndDate)));
    } catch (const std::exception& ex) {
        // Only a DbError has a text() of its own; for other exceptions what() is read in the local
        // 8-bit encoding.
        const auto* dbError = dynamic_cast<const db::DbError*>(&ex);
        CheckSignsError line;
        line.number = text(r, "letterno");
        line.personCode = r[QStringLiteral("personnel_id")];
        line.orgCode = r[QStringLiteral("org_id")];
        // The names are not in the chunk, so they are read just for a row that failed. The read
        // has its own catch because a database error here would otherwise leave checkRow before
        // the line is listed and the row counted.
        try {
            const db::Rows names =
                m_a.query(QStringLiteral("SELECT personnel_name, org_name, post_name FROM "
                                         "b_significations_v WHERE did = ?"),
                          {rowId});
            if (!names.isEmpty()) {
                line.personName = text(names.at(0), "personnel_name");
                line.orgName = text(names.at(0), "org_name");
                line.postTitle = text(names.at(0), "post_name");
            }
        } catch (const db::DbError&) {
            // The line keeps the codes without the names.
        }
        line.message = QString::fromUtf8(kCheckFailed) +
                       (dbError ? dbError->text() : QString::fromLocal8Bit(ex.what()));
        line.type = kCheckFailedType;
        line.id = rowId;
        m_errors << line;
        failedRow = true;
    }
    // Goes up for failed rows too, since correct() is the difference between the two counters.
    ++m_checked;
    if (failedRow) {
        ++m_failed;
        return;
    }
    m_passed << rowId;
}

void CheckSignsRun::readRangeAtEnd()
{
    // The headers: every header of the run's range without a number whose rows in the range are
    // all confirmed, also those that an earlier run confirmed but could not number (closed,
    // failed or killed meanwhile); the numbering numbers those that are complete. The years:
    // every year the range reaches, not only those of the rows checked (a filter without a year
    // reaches other years, whose rows a run cut short may have confirmed). The rows are stepped
    // through, as under COUNT(*) or DISTINCT SQLite would join the view's names for every row,
    // and the headers put in order here, not sorted by the database with every row of the range.
    QString sql = QStringLiteral(
        "SELECT id, year_id, CASE WHEN COALESCE(disconfirmed, 0) = 0 THEN 1 ELSE 0 END, "
        "CASE WHEN COALESCE(TRIM(letterno), '') = '' THEN 1 ELSE 0 END FROM b_significations_v "
        "WHERE 1 = 1");
    QVariantList params;
    addRange(sql, params);
    m_rangeYears.clear();
    m_unconfirmedLeft = 0;
    // Each header without a number, and whether a row of it in the range is unconfirmed.
    QHash<qint64, bool> unnumbered;
    // The cells are read by their place in the select list: 0 the header, 1 the year, 2 whether
    // the row is unconfirmed, 3 whether the number is blank. The list and these places must change
    // together.
    m_a.readCells(
        sql, params, [](const QStringList&, int) {},
        [&](const db::RowCells& cells) {
            if (cells.kind(1) != db::RowCells::Kind::Null)
                m_rangeYears.insert(int(cells.integer(1)));
            const bool unconfirmed = cells.integer(2) == 1;
            m_unconfirmedLeft += unconfirmed ? 1 : 0;
            // A new key starts as false, and one unconfirmed row turns it true for good. A header
            // with a confirmed, an unconfirmed and a confirmed row ends as true and is left out
            // below.
            if (cells.integer(3) == 1) unnumbered[cells.integer(0)] |= unconfirmed;
        });
    std::vector<qint64> headers;
    headers.reserve(unnumbered.size());
    for (auto it = unnumbered.cbegin(); it != unnumbered.cend(); ++it)
        if (!it.value()) headers.push_back(it.key());
    // QHash has no fixed order, so the sort is what gives the numbering its id order.
    std::sort(headers.begin(), headers.end());
    m_headers = QList<qint64>(headers.begin(), headers.end());
}

void CheckSignsRun::numberHeaders()
{
    // mid() cuts the last batch short: 5000 headers make one batch of 4096 and one of 904.
    const QList<qint64> batch = m_headers.mid(m_headerPos, kNumberingBatch);
    const server::HeaderNumbering done = server::numberHeaders(m_a, batch, m_ctx.regionId);
    // Moves on by what was really dealt with, which may be less than the batch; the next step goes
    // on from there.
    m_headerPos += done.done;
    m_numbered += done.numbered;
    // A counter that gives no more numbers stops the numbering and is told to the user.
    if (!done.stopped || m_ctx.regionId <= 0) return;
    m_numberingMessage = letterCounterMessage(m_a, m_ctx.regionId);
    // Moving to the end makes the next step() close the run. Without a message the position stays,
    // and the next step tries the remaining headers.
    if (!m_numberingMessage.isEmpty()) m_headerPos = int(m_headers.size());
}

void CheckSignsRun::close()
{
    // The years and the rows left unconfirmed were read when the checking ended; the recompute
    // changes only the headers' flags, which neither the range nor the count reads.
    QSet<int> years = m_rangeYears;
    // The run's own year is recomputed even when the range held no row of it.
    years.insert(m_ctx.yearId);
    QList<int> ordered(years.begin(), years.end());
    std::sort(ordered.begin(), ordered.end());
    // Each year is its own transaction. If one throws, the years before it stay done and the state
    // is still Numbering, so another step() goes through them all again.
    for (int year : ordered)
        recomputeHeaderFlags(m_a, m_ctx.regionId, year);
    m_checkpoints.reset();
    // Set before the rows are read again, so an error in that read finds the run already
    // completed.
    m_state = State::Completed;
    // From here rowCount() and rows() describe what is still unconfirmed, while the counters and
    // errors of the finished run stay until the next start().
    m_total = m_unconfirmedLeft;
    readFirstChunk();
}

// A database error is answered with false like a return value other than 0, so a failing log does
// not throw a DbError at the caller.
bool CheckSignsRun::writeLog()
{
    try {
        const db::ProcResult r =
            m_a.call(QStringLiteral("Stp_InsertLog"), {{"@Type", QStringLiteral("CheckSigns")},
                                                       {"@UserID", m_ctx.userId},
                                                       {"@SystemID", 7},
                                                       {"@LogDate", QDateTime::currentDateTime()},
                                                       {"@ThisRegion_id", m_ctx.regionId}});
        return r.returnValue.toInt() == 0;
    } catch (const db::DbError&) {
        return false;
    }
}

void recomputeHeaderFlags(db::Connection& a, int regionId, int yearId)
{
    db::Tx tx(a);
    // A header without rows is left unconfirmed too; only the region's headers are touched.
    server::updateHeaderConfirmation(a, regionId, yearId);
    tx.commit();
}

void updateIsConfirmed(db::Connection& a, int regionId)
{
    // The name has to match the procedure's letter for letter, odd spelling included.
    a.call(QStringLiteral("Sp_UpdateIsConfiremd"), {{"@region_id", regionId}});
}

} // namespace letters
