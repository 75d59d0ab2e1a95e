/*
 * Binds procedure names of the letters area to C++ bodies and holds the work behind them: checking
 * a letter row, numbering headers and recomputing their confirmed flag. registerLetterProcedures()
 * fills the registry, and a body reads its arguments by name and answers through result sets,
 * outputs or the return value. The confirmed flags link the steps: checkRules() confirms a row
 * that passes in batch mode, numberHeaders() numbers only headers whose rows are all confirmed,
 * and updateHeaderConfirmation() derives the header flag from the rows. numberHeaders() opens its
 * own transaction, while updateHeaderConfirmation() leaves that to its caller.
 */
#include "server/letters/proc_letters.h"

#include "db/connection.h"
#include "db/procedures.h"
#include "db/rows_table.h"
#include "db/transaction.h"
#include "server/common/condition_sql.h"
#include "server/common/lookup_memo.h"
#include "server/common/proc_args.h"
#include "server/letters/letter_numbers.h"
#include "server/letters/sign_check.h"
#include "server/letters/sign_summary.h"

#include <QSet>
#include <map>

namespace server
{

namespace
{

// signCheckInput() looks these arguments up by name, so a name changed here must change there too.
// Dates arrive as text: dateFromText() takes the first ten characters and turns slashes into
// dashes, and a shorter text becomes an invalid date.
QList<db::ProcParam> checkRulesParams()
{
    return {
        in("@letterNo", "text", QString()),
        in("@letterDate", "text", QString()),
        in("@Year_id", "int", 0),
        in("@region_id", "int", 0),
        in("@personnel_id", "int", 0),
        in("@hours", "int", 0),
        in("@mainOrg_id", "int", 0),
        in("@mainTrain_Field_id", "int", 0),
        in("@mainTrain_Type_id", "int", 0),
        in("@mainTrain_Group_id", "int", 0),
        in("@post_id", "int", 0),
        in("@post_date", "text", QString()),
        in("@org_id", "int", 0),
        in("@train_field_id", "int", 0),
        in("@train_type_id", "int", 0),
        in("@start_date", "text", QString()),
        in("@end_date", "text", QString()),
        in("@train_group_id", "int", 0),
        in("@Dhours", "int", 0),
        in("@status_in_hokm", "int", 0),
        in("@Dpost_id", "int", 0),
        in("@status_in_personeli", "int", 0),
        in("@status_in_tovra", "int", 0),
        in("@taraz_group", "int", 0),
        in("@isconfirmed", "bit", false),
        in("@state_id", "int", 0),
        in("@grp", "int", 0),
        in("@SignDQ_State", "int", 0),
        in("@SignId", "int", 0),
        in("@User_id", "int", 0),
        in("@StartDateYear", "text"),
        in("@EndDateYear", "text"),
        in("@SignificationForm", "int", 1),
        in("@ThisRegion_multi", "int", 0),
        in("@IsMultiRegion", "int", 1),
    };
}

// One result schema for every caller; no row means the row passed.
db::Rows checkResult(db::Connection& a, const SignCheckInput& row,
                     const QList<SignCheckError>& errors)
{
    db::Rows rows;
    // The names pair by position with the nine values appended for each error below, so a new
    // column needs its value at the same place in that list.
    rows.columns = {
        QStringLiteral("Number"),  QStringLiteral("PersonCode"), QStringLiteral("PersonName"),
        QStringLiteral("OrgCode"), QStringLiteral("OrgName"),    QStringLiteral("PostTitle"),
        QStringLiteral("Message"), QStringLiteral("Type"),       QStringLiteral("id")};
    // The columns are already set, so a row that passed still returns the full schema, and the
    // three name lookups are spared.
    if (errors.isEmpty()) return rows;
    // Each part of the name is coalesced on its own because in SQL a null operand makes the whole
    // concatenation null: a person with only a family name would otherwise show no name.
    const QVariant person = a.scalarCached(
        QStringLiteral("SELECT COALESCE(f_nam, '') || ' ' || COALESCE(f_fam, '') FROM p_master_1 "
                       "WHERE f_cod = ?"),
        {row.personnelId});
    const QVariant org =
        a.scalarCached(QStringLiteral("SELECT name FROM b_orgs WHERE id = ?"), {row.orgId});
    // This is the post of the letter row (dPostId), not the header's post (postId), which the
    // input carries as well.
    const QVariant post = a.scalarCached(
        QStringLiteral("SELECT name FROM al_organ_posts WHERE id = ?"), {row.dPostId});
    // One output row for each error, in the order the check listed them; only message and type
    // differ between them.
    for (const SignCheckError& e : errors)
        rows.values << QVariantList{row.letterNo, row.personnelId, person.toString(),
                                    row.orgId,    org.toString(),  post.toString(),
                                    e.message,    e.type,          row.signId};
    return rows;
}

// This must stay a plain function registered by its address, since checkRulesIsOwn() recognises it
// by comparing that address.
void spCheckRules(db::Connection& a, db::ProcCall& call)
{
    call.result.resultSets << checkRules(a, signCheckInput(call));
}

// Null tells the caller that the summary found no main row, which an id of 0 would not make clear.
QVariant orNull(bool has, const QVariant& v)
{
    return has ? v : QVariant();
}

void findSignHInfo(db::Connection& a, db::ProcCall& call)
{
    // The arguments describe one row as it is being edited; FindSignHInfo(), spelled with a
    // capital F, combines it with the header given by @Hid. The hours are returned in either case,
    // while the five main values become null together when the summary has no main row.
    SignRowFacts row;
    row.id = call[QStringLiteral("@Did")].toLongLong();
    row.hours = call[QStringLiteral("@hours")].toInt();
    row.orgId = call[QStringLiteral("@Orgid")].toLongLong();
    row.trainFieldId = call[QStringLiteral("@trainFieldId")].toInt();
    row.trainGroupId = call[QStringLiteral("@trainGroupId")].toInt();
    row.trainTypeId = call[QStringLiteral("@trainTypeId")].toInt();
    row.postId = call[QStringLiteral("@PostId")].toInt();
    row.startDate = dateFromText(call[QStringLiteral("@StartDate")]);
    row.endDate = dateFromText(call[QStringLiteral("@EndDate")]);
    const SignSummary s = FindSignHInfo(a, call[QStringLiteral("@Hid")].toLongLong(), row);
    call.setOutput(QStringLiteral("@hoursOut"), s.hours);
    call.setOutput(QStringLiteral("@MainOrgId"), orNull(s.hasMain, s.mainOrgId));
    call.setOutput(QStringLiteral("@MainTrainFieldId"), orNull(s.hasMain, s.mainTrainFieldId));
    call.setOutput(QStringLiteral("@MainTrainGroupId"), orNull(s.hasMain, s.mainTrainGroupId));
    call.setOutput(QStringLiteral("@MainPostDate"), orNull(s.hasMain, s.postDate));
    call.setOutput(QStringLiteral("@MainPostId"), orNull(s.hasMain, s.postId));
}

void nextLetter(db::Connection& a, db::ProcCall& call)
{
    // A list of one header makes @returned_value 1 when it got a number and 0 when it was passed
    // over or its counter gave none. With @region_id left at 0 the header's region is not compared
    // with the caller's.
    const HeaderNumbering done = numberHeaders(a, {call[QStringLiteral("@Hid")].toLongLong()},
                                               call[QStringLiteral("@region_id")].toInt());
    call.setOutput(QStringLiteral("@returned_value"), done.numbered);
}

} // namespace

bool checkRulesIsOwn()
{
    using Body = void (*)(db::Connection&, db::ProcCall&);
    // The registered body is a callable wrapper: target() gives a pointer only when the wrapper
    // holds exactly this function pointer type. A missing procedure, a lambda or another function
    // therefore all answer false.
    const db::Procedure* p = db::procedures().find(QStringLiteral("SP_CheckRules"));
    const Body* body = p ? p->body.target<Body>() : nullptr;
    return body && *body == &spCheckRules;
}

// Outside batch mode the memo stays null and the row is only checked, never confirmed. In batch
// mode a result prepared ahead replaces the check, and the confirmation is either left to the memo
// or written here.
db::Rows checkRules(db::Connection& a, const SignCheckInput& row)
{
    // A batch run reads the reference data once (see BatchLookupScope), may have checked the
    // row ahead with others, and may write the confirmations of its rows together.
    LookupMemo* memo = row.mode == BatchMode ? BatchLookupScope::of(a) : nullptr;
    std::optional<QList<SignCheckError>> ahead = memo ? memo->takeCheck(row) : std::nullopt;
    // This path opens no transaction: the result comes from the prepared errors, and the id is
    // only noted for a later joint write. Until that write the row's isconfirmed in the database
    // is unchanged by this call.
    if (ahead && memo->defersConfirmations()) {
        db::Rows result = checkResult(a, row, *ahead);
        // A row with id 0 is not stored yet, so there is nothing to confirm. Warnings alone do not
        // hold a confirmation back, because failsRow() ignores them.
        if (row.signId > 0 && !failsRow(*ahead)) memo->deferConfirmation(row.signId);
        return result;
    }
    db::Tx tx(a);
    // A prepared result is used here too when the memo does not defer confirmations; an empty
    // prepared list means the row passed, not that the check is still to be done.
    const QList<SignCheckError> errors = ahead ? *ahead : checkSignRow(a, row, memo);
    if (row.mode == BatchMode && row.signId > 0 && !failsRow(errors))
        a.execCached(
            QStringLiteral("UPDATE b_significations_detail SET isconfirmed = 1 WHERE id = ?"),
            {row.signId});
    db::Rows result = checkResult(a, row, errors);
    tx.commit();
    return result;
}

HeaderNumbering numberHeaders(db::Connection& a, const QList<qint64>& headers, int callerRegion)
{
    HeaderNumbering out;
    // Leaves before any transaction is opened or a rows table is built from no values.
    if (headers.isEmpty()) return out;
    const db::Dialect& dialect = a.dialect();
    db::Tx tx(a);
    QVariantList ids;
    for (qint64 id : headers)
        ids << id;
    const db::RowsTable asked =
        db::rowsTable(dialect, QStringLiteral("rz_h"), {{"id", "BIGINT"}}, ids);
    const db::Rows found = a.queryCached(
        QStringLiteral("WITH ") + asked.sql +
            // Complete: it has rows and every one is confirmed (null without rows), read in
            // one pass over its rows.
            QStringLiteral(" SELECT id, region_id, letterno, (SELECT MIN(CASE WHEN d.isconfirmed "
                           "= 1 THEN 1 ELSE 0 END) FROM b_significations_detail d WHERE d.hid = "
                           "h.id) AS complete FROM b_significations_head h WHERE id IN (SELECT "
                           "id FROM rz_h)") +
            dialect.forUpdate(QStringLiteral("h")),
        asked.params);
    // The query returns rows in no promised order and leaves out unknown ids, while numbers must
    // follow the order of the caller's list. The map leads from a header id to its place in the
    // result.
    QHash<qint64, int> place;
    for (int i = 0; i < found.size(); ++i)
        place.insert(found[i].integer(QStringLiteral("id")), i);

    // One counter for each region met, kept for the whole run so that later headers of that region
    // continue from the same draws.
    std::map<int, LetterCounterDraws> counters;
    QVariantList numbers; // id, text of each numbered header
    QSet<qint64> numbered;
    for (qint64 hid : headers) {
        // Counted before any test, so the header that stops the run is included: with three
        // headers, the first numbered and the second refused by its counter, done is 2 and
        // numbered is 1.
        ++out.done;
        const auto at = place.constFind(hid);
        // The rows were read before the loop, so a header numbered a moment ago still shows an
        // empty letterno there. Without the set, an id listed twice would draw a second number.
        if (at == place.constEnd() || numbered.contains(hid)) continue;
        const db::Row head = found[*at];
        if (!head.text(QStringLiteral("letterno")).trimmed().isEmpty()) continue;
        const QVariant headRegion = head[QStringLiteral("region_id")];
        // A header without a region is not turned away: it draws from the caller's region. A
        // caller region of 0 accepts headers of every region.
        if (!headRegion.isNull() && callerRegion > 0 && headRegion.toInt() != callerRegion)
            continue;
        const int region = headRegion.isNull() ? callerRegion : headRegion.toInt();
        // Flags 1, 1 and null give 1, 1 and 0, whose minimum is 0, so one unconfirmed row is
        // enough to pass the header over.
        if (head.integer(QStringLiteral("complete")) != 1) continue;
        // Drawing comes after all the tests, so a header passed over uses up no number.
        // try_emplace() builds the counter only at the first header of its region.
        const LetterNumberDraw draw = counters.try_emplace(region, a, region).first->second.draw();
        if (draw.status != LetterNumberDraw::Given) {
            // A caller of one region stops at its counter; headers of other regions go on.
            if (callerRegion > 0) {
                // Leaving the loop rather than the function lets the numbers already drawn reach
                // the write below.
                out.stopped = true;
                break;
            }
            continue;
        }
        numbered.insert(hid);
        numbers << hid << draw.text;
    }
    // When no header took a number, neither the counters nor the headers are written.
    if (!numbers.isEmpty()) {
        for (auto& [region, counter] : counters)
            counter.finish();
        // The flat list is read two values at a time, as id and letter number, so the loop above
        // must append both together. All numbered headers get today's date by this process's
        // clock.
        const db::RowsTable given = db::rowsTable(
            dialect, QStringLiteral("rz_no"), {{"id", "BIGINT"}, {"letterno", "TEXT"}}, numbers);
        // A header numbered is complete: its flag is set with its number, and the recompute
        // after a batch finds nothing left to change for it.
        a.execCached(QStringLiteral("WITH ") + given.sql +
                         QStringLiteral(" UPDATE b_significations_head SET letterno = "
                                        "rz_no.letterno, letterdate = ?, isconfirmed = 1 FROM "
                                        "rz_no WHERE b_significations_head.id = rz_no.id"),
                     given.params + QVariantList{QDate::currentDate()});
        out.numbered = int(numbered.size());
    }
    // Counters and headers are committed together, so a number cannot be used up without its
    // header, nor given to a header while its counter stays behind.
    tx.commit();
    return out;
}

void updateHeaderConfirmation(db::Connection& a, int regionId, std::optional<int> yearId)
{
    // 1 when the header has rows and none is unconfirmed, read in one pass over its rows; only
    // the headers whose flag changes are written.
    const QString complete = QStringLiteral(
        "COALESCE((SELECT MIN(CASE WHEN COALESCE(d.isconfirmed, 0) = 0 THEN 0 ELSE 1 END) FROM "
        "b_significations_detail d WHERE d.hid = b_significations_head.id), 0)");
    // The expression is used twice, for the new value and in the filter. It holds no placeholder,
    // so the bound values remain just the region and then the year.
    QString sql = QStringLiteral("UPDATE b_significations_head SET isconfirmed = ") + complete +
                  QStringLiteral(" WHERE region_id = ?");
    QVariantList params{regionId};
    // The test is whether a year was given, not its value: a year of 0 would still narrow the
    // update.
    if (yearId) {
        sql += QStringLiteral(" AND year_id = ?");
        params << *yearId;
    }
    // A null flag counts as 2, which differs from both 0 and 1, so it is always written. Compared
    // directly, null would satisfy no condition and the header would keep its null.
    sql += QStringLiteral(" AND COALESCE(isconfirmed, 2) <> ") + complete;
    a.exec(sql, params);
}

void registerLetterProcedures(db::ProcedureRegistry& registry)
{
    registry.add({QStringLiteral("SP_CheckRules"), checkRulesParams(), spCheckRules});

    // 1 once the day of twenty years of service has come; the birth date is taken and not used.
    db::Procedure twentyYears{QStringLiteral("Check20years"),
                              {in("@twentyyears_date", "date"), in("@birth_date", "date")},
                              [](db::Connection&, db::ProcCall& call) {
                                  // The day itself already counts: the day before gives 0, that
                                  // day and later ones give 1. A missing or unreadable date gives
                                  // 0.
                                  const QDate day =
                                      call[QStringLiteral("@twentyyears_date")].toDate();
                                  call.result.returnValue =
                                      day.isValid() && day <= QDate::currentDate() ? 1 : 0;
                              }};
    // The answer travels in returnValue, not in an output argument, so the type of that value is
    // declared here.
    twentyYears.returnType = QStringLiteral("int");
    registry.add(std::move(twentyYears));

    // @Did and @EndDate name the row being changed; without them the row counts as new and
    // open-ended.
    registry.add({QStringLiteral("FindSignHInfo"),
                  {in("@Hid", "bigint", 0), in("@hours", "int", 0), in("@Orgid", "int", 0),
                   in("@trainFieldId", "int", 0), in("@trainGroupId", "int", 0),
                   in("@trainTypeId", "int", 0), in("@StartDate", "date"), in("@PostId", "int", 0),
                   in("@state_in_hokm", "int", 0), out("@hoursOut", "int"),
                   out("@MainOrgId", "int"), out("@MainTrainFieldId", "int"),
                   out("@MainTrainGroupId", "int"), out("@MainPostDate", "date"),
                   out("@MainPostId", "int"), in("@Did", "bigint", 0), in("@EndDate", "date")},
                  findSignHInfo});

    registry.add({QStringLiteral("UpdateSignHInfo"),
                  {in("@Hid", "int", 0)},
                  [](db::Connection& a, db::ProcCall& call) {
                      // The body shares its name with the function that does the work; the
                      // transaction around it keeps the changes made for one header together.
                      db::Tx tx(a);
                      UpdateSignHInfo(a, call[QStringLiteral("@Hid")].toLongLong());
                      tx.commit();
                  }});

    registry.add(
        {QStringLiteral("Usp_Sign_head_Get_Next_Letter"),
         {in("@Hid", "bigint", 0), in("@region_id", "int", 0), out("@returned_value", "int")},
         nextLetter});

    registry.add({QStringLiteral("Sp_UpdateIsConfiremd"),
                  {in("@region_id", "int", 0)},
                  [](db::Connection& a, db::ProcCall& call) {
                      db::Tx tx(a);
                      // No year is passed, so headers of all school years in the region are
                      // recomputed.
                      updateHeaderConfirmation(a, call[QStringLiteral("@region_id")].toInt());
                      tx.commit();
                  }});
}

} // namespace server
