/*
 * Reads, checks, archives, logs and deletes letter headers and their rows through the caller's
 * connection. Most functions hand named parameters to a stored procedure and turn its outputs,
 * rows or return value into plain C++ values, while the person check and the deletion run SQL
 * directly. The summary struct filled by findSignHInfo is also the type that checkRules takes
 * inside its row. Nothing is kept here between calls; the state lives in the database.
 */
#include "letters/letter_store.h"

#include "db/connection.h"
#include "db/procedures.h"
#include "db/transaction.h"
#include "db/values.h"
#include "platform/jalali.h"
#include "server/letters/deleted_letters.h"

namespace letters
{

namespace
{

// An invalid QDate becomes a null variant, so an unset date reaches the procedure as null.
QVariant dateOrNull(const QDate& d)
{
    return d.isValid() ? QVariant(d) : QVariant();
}

} // namespace

// Sends the row's values with the header id and reads the summary back from the procedure's output
// parameters by name.
SignHInfo findSignHInfo(db::Connection& a, const SignHInfoInput& in)
{
    const db::ProcResult r =
        a.call(QStringLiteral("FindSignHInfo"), {{"@Hid", in.hid},
                                                 {"@hours", in.hours},
                                                 {"@Orgid", in.orgId},
                                                 {"@trainFieldId", in.trainFieldId},
                                                 {"@trainGroupId", in.trainGroupId},
                                                 {"@trainTypeId", in.trainTypeId},
                                                 {"@StartDate", dateOrNull(in.startDate)},
                                                 {"@PostId", in.postId},
                                                 {"@state_in_hokm", in.statusInHokm},
                                                 {"@Did", in.rowId},
                                                 {"@EndDate", dateOrNull(in.endDate)}});
    SignHInfo s;
    // An output that is null or not a number converts to 0, so a caller cannot tell a missing
    // value from a real zero.
    s.hours = r.output(QStringLiteral("@hoursOut")).toInt();
    s.mainOrgId = r.output(QStringLiteral("@MainOrgId")).toLongLong();
    s.mainTrainFieldId = r.output(QStringLiteral("@MainTrainFieldId")).toInt();
    s.mainTrainGroupId = r.output(QStringLiteral("@MainTrainGroupId")).toInt();
    s.mainPostId = r.output(QStringLiteral("@MainPostId")).toInt();
    s.mainPostDate = db::toDate(r.output(QStringLiteral("@MainPostDate")));
    return s;
}

void updateSignHInfo(db::Connection& a, qint64 hid)
{
    a.call(QStringLiteral("UpdateSignHInfo"), {{"@Hid", hid}});
}

QList<RuleError> checkRules(db::Connection& a, const RuleCheckRow& row)
{
    // Two sets of values travel together: the header summary (@hours, @post_id, the main ids) and
    // the row's own (@Dhours, @Dpost_id, @org_id). Swapping a pair still compiles but checks the
    // wrong figures. SignHInfo has no training type, so @mainTrain_Type_id is sent as 0. Dates go
    // as text here, unlike in findSignHInfo.
    const db::ProcResult r = a.call(QStringLiteral("SP_CheckRules"),
                                    {{"@letterNo", row.letterNo},
                                     {"@letterDate", DateTimeToDateText(row.letterDate)},
                                     {"@Year_id", row.yearId},
                                     {"@region_id", row.regionId},
                                     {"@personnel_id", row.personnelId},
                                     {"@hours", row.summary.hours},
                                     {"@mainOrg_id", row.summary.mainOrgId},
                                     {"@mainTrain_Field_id", row.summary.mainTrainFieldId},
                                     {"@mainTrain_Type_id", 0},
                                     {"@mainTrain_Group_id", row.summary.mainTrainGroupId},
                                     {"@post_id", row.summary.mainPostId},
                                     {"@post_date", DateTimeToDateText(row.summary.mainPostDate)},
                                     {"@org_id", row.orgId},
                                     {"@train_field_id", row.trainFieldId},
                                     {"@train_type_id", row.trainTypeId},
                                     {"@start_date", DateTimeToDateText(row.startDate)},
                                     {"@end_date", DateTimeToDateText(row.endDate)},
                                     {"@train_group_id", row.trainGroupId},
                                     {"@Dhours", row.hours},
                                     {"@status_in_hokm", row.statusInHokm},
                                     {"@Dpost_id", row.postId},
                                     {"@status_in_personeli", row.statusInPersoneli},
                                     {"@status_in_tovra", row.statusInTovra},
                                     {"@taraz_group", row.tarazGroup},
                                     {"@isconfirmed", false},
                                     {"@state_id", row.stateId},
                                     {"@grp", row.grp},
                                     {"@SignDQ_State", row.existing ? 1 : 0},
                                     {"@SignId", row.id},
                                     {"@User_id", row.userId},
                                     {"@StartDateYear", QVariant()},
                                     {"@EndDateYear", QVariant()},
                                     {"@SignificationForm", 1},
                                     {"@ThisRegion_multi", row.thisRegion},
                                     {"@IsMultiRegion", 1}});
    QList<RuleError> out;
    // A call without a result set counts as no errors, the same as an empty one; this test must
    // come before rows() is read.
    if (r.resultSets.isEmpty()) return out;
    const db::Rows& rows = r.rows();
    // Longer texts are cut, not refused: a 120-character unit name keeps its first 100 characters.
    for (int i = 0; i < rows.size(); ++i)
        out << RuleError{rows[i].text(QStringLiteral("OrgName")).left(100),
                         rows[i].text(QStringLiteral("Message")).left(250)};
    return out;
}

bool copySignificationsToArchive(db::Connection& a, qint64 headerId)
{
    const db::ProcResult r =
        a.call(QStringLiteral("SP_CopySignificationsToArchive"), {{"@ID", headerId}});
    // A null return value converts to 0 and so reports failure too.
    return r.returnValue.toLongLong() != 0;
}

void recTableLog(db::Connection& a, const QString& table, qint64 id, const QString& type,
                 int userId)
{
    // The key column is always named id, so the table passed in must be keyed by a column of that
    // name.
    a.call(QStringLiteral("RecTableLog"), {{"@TableName", table},
                                           {"@TableIdName", QStringLiteral("id")},
                                           {"@TableIdVal", id},
                                           {"@LogType", type},
                                           {"@UserId", userId}});
}

bool personInRegion(db::Connection& a, const QVariant& personnelId, int regionId)
{
    bool ok = false;
    // Accepts a code held as number or text: " 1234 " gives 1234, while an empty value or "12a"
    // fails the conversion and returns false without a query.
    const qint64 code = personnelId.toString().trimmed().toLongLong(&ok);
    if (!ok) return false;
    // A person with a null f_mna is treated as region 0. The query selects the constant 1, so a
    // null scalar can only mean that no row matched.
    return !a.scalar(QStringLiteral("SELECT 1 FROM p_master_1 WHERE f_cod = ? AND "
                                    "COALESCE(f_mna, 0) = ?"),
                     {code, regionId})
                .isNull();
}

void deleteLetter(db::Connection& a, qint64 headerId, int userId)
{
    // One transaction covers the copy and both deletes; the commit is reached only after all three
    // have returned without throwing.
    db::Tx tx(a);
    // The copy has to come first, because the header and its rows are gone after the next two
    // statements.
    server::keepDeletedLetter(a, headerId, userId);
    // Rows go before their header, so no row is left pointing at a deleted header between the
    // statements.
    a.exec(QStringLiteral("DELETE FROM b_significations_detail WHERE hid = ?"), {headerId});
    a.exec(QStringLiteral("DELETE FROM b_significations_head WHERE id = ?"), {headerId});
    tx.commit();
}

} // namespace letters
